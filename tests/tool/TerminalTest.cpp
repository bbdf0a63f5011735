// SPDX-License-Identifier: Apache-2.0
// The tool at a terminal, through a pseudo-terminal: the shell's line
// editing, completion and history, colour only on a terminal, and the bash
// completion in an interactive bash.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include "SensorFixture.h"

namespace {

// Long enough for a slow emulated build; a passing test never waits it out.
const int PATIENCE_MS = 20000;

// A program on the slave side of a pseudo-terminal.
class PtyRun {
public:
    PtyRun(const std::vector<std::string>& p_vecArgv, const std::vector<std::string>& p_vecEnv) {
        struct winsize stSize = {};
        stSize.ws_row = 40;
        stSize.ws_col = 200;
        m_nPid = forkpty(&m_nMaster, nullptr, nullptr, &stSize);
        if (m_nPid == 0) {
            for (const std::string& str : p_vecEnv) putenv(const_cast<char*>(str.c_str()));
            std::vector<char*> vecArgv;
            for (const std::string& str : p_vecArgv) vecArgv.push_back(const_cast<char*>(str.c_str()));
            vecArgv.push_back(nullptr);
            execv(vecArgv[0], vecArgv.data());
            _exit(127);
        }
    }
    ~PtyRun() {
        if (m_nPid > 0 && !m_bReaped) {
            kill(m_nPid, SIGKILL);
            waitpid(m_nPid, nullptr, 0);
        }
        if (m_nMaster >= 0) close(m_nMaster);
    }

    bool started() const { return m_nPid > 0 && m_nMaster >= 0; }

    void send(const std::string& p_str) {
        ASSERT_EQ(write(m_nMaster, p_str.data(), p_str.size()), static_cast<ssize_t>(p_str.size()));
    }

    // Reads until p_strText appears after what earlier waits consumed;
    // false when the program ends or stays silent too long.
    bool waitFor(const std::string& p_strText) {
        auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(PATIENCE_MS);
        for (;;) {
            size_t nAt = m_strOut.find(p_strText, m_nSeen);
            if (nAt != std::string::npos) {
                m_nSeen = nAt + p_strText.size();
                return true;
            }
            int nLeft = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(tEnd - std::chrono::steady_clock::now()).count());
            if (nLeft <= 0 || !readSome(nLeft)) return false;
        }
    }

    // Reads to the end and returns the exit status (-1 when it does not end).
    int finish() {
        auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(PATIENCE_MS);
        while (std::chrono::steady_clock::now() < tEnd && readSome(100)) {}
        int nStatus = 0;
        for (;;) {
            pid_t n = waitpid(m_nPid, &nStatus, WNOHANG);
            if (n == m_nPid) break;
            if (std::chrono::steady_clock::now() >= tEnd) return -1;
            readSome(50);
        }
        m_bReaped = true;
        return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
    }

    const std::string& output() const { return m_strOut; }

private:
    bool readSome(int p_nTimeoutMs) {
        struct pollfd stPoll = {m_nMaster, POLLIN, 0};
        if (poll(&stPoll, 1, p_nTimeoutMs) <= 0) return false;
        char arrBuf[4096];
        ssize_t n = read(m_nMaster, arrBuf, sizeof(arrBuf));
        if (n <= 0) return false;  // EIO: the slave side closed
        m_strOut.append(arrBuf, static_cast<size_t>(n));
        return true;
    }

    pid_t m_nPid = -1;
    int m_nMaster = -1;
    bool m_bReaped = false;
    std::string m_strOut;
    size_t m_nSeen = 0;
};

class TerminalTest : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
#ifdef SENSORCTL_NO_EXEC
        GTEST_SKIP() << "the tool cannot be started under user-mode emulation";
#endif
    }

    std::vector<std::string> tool(const std::vector<std::string>& p_vecArgs) const {
        std::vector<std::string> vecOut = {SENSORCTL_BINARY, "--root", m_strRoot + "/work", "--seed",
                                           SENSOR_SAMPLE_DIR};
        vecOut.insert(vecOut.end(), p_vecArgs.begin(), p_vecArgs.end());
        return vecOut;
    }
    std::vector<std::string> env(const std::string& p_strExtra = "") const {
        std::vector<std::string> vecOut = {"TERM=vt100", "HOME=" + m_strRoot,
                                           "SENSORCTL_HISTORY=" + m_strRoot + "/history"};
        if (!p_strExtra.empty()) vecOut.push_back(p_strExtra);
        return vecOut;
    }
};

std::string readAll(const std::string& p_strPath) {
    std::ifstream objIn(p_strPath);
    return std::string(std::istreambuf_iterator<char>(objIn), std::istreambuf_iterator<char>());
}

}  // namespace

TEST_F(TerminalTest, ShellEditsCompletesAndKeepsHistory) {
    unsetenv("NO_COLOR");
    PtyRun objRun(tool({"--instant", "shell"}), env("NO_COLOR="));
    ASSERT_TRUE(objRun.started());
    ASSERT_TRUE(objRun.waitFor("sensorctl> ")) << objRun.output();

    // A command completed by Tab, then a key, then a menu item by name: the
    // lines run as completed (the echo is the editor's redrawing).
    objRun.send("ge\tbrightn\t\r");
    ASSERT_TRUE(objRun.waitFor("KEY_BRIGHTNESS(34) = 50")) << objRun.output();
    ASSERT_TRUE(objRun.waitFor("sensorctl> "));
    objRun.send("set wb_mode=Ind\t\r");
    ASSERT_TRUE(objRun.waitFor("KEY_WB_MODE(768) = 2")) << objRun.output();
    // The prompt marks the change not stored.
    ASSERT_TRUE(objRun.waitFor("sensorctl*> ")) << objRun.output();

    // Several candidates: Tab lists them.
    objRun.send("set wb_mode=\t");
    ASSERT_TRUE(objRun.waitFor("wb_mode=Manual")) << objRun.output();
    objRun.send("\x15");  // kill the line

    // The line editor: up recalls the last command, which is edited.
    objRun.send("\x1b[A\x08\x08\x08\x08\x08\x08Outdoor\r");
    ASSERT_TRUE(objRun.waitFor("KEY_WB_MODE(768) = 3")) << objRun.output();
    // A refusal does not end the shell.
    objRun.send("set brightness=500\r");
    ASSERT_TRUE(objRun.waitFor("refused: 500 is out of range")) << objRun.output();
    objRun.send("quit\r");
    EXPECT_EQ(objRun.finish(), 1);  // one command failed

    // libedit's history file (blanks written as \040).
    std::string strHistory = readAll(m_strRoot + "/history");
    EXPECT_TRUE(has(strHistory, "get\\040brightness")) << strHistory;
    EXPECT_TRUE(has(strHistory, "set\\040wb_mode=Outdoor\n")) << strHistory;
}

// Ctrl-C at the prompt ends the shell at once and names what was not stored.
TEST_F(TerminalTest, CtrlCEndsTheShellNamingWhatWasNotStored) {
    PtyRun objRun(tool({"-q", "--instant", "shell"}), env());
    ASSERT_TRUE(objRun.started());
    ASSERT_TRUE(objRun.waitFor("sensorctl> ")) << objRun.output();
    objRun.send("set brightness=61\r");
    ASSERT_TRUE(objRun.waitFor("sensorctl*> ")) << objRun.output();
    objRun.send("\x03");
    ASSERT_TRUE(objRun.waitFor("sensorctl: shell ended by SIGINT: 1 change to scheme 0 not stored (brightness)"))
        << objRun.output();
    EXPECT_EQ(objRun.finish(), 0);
}

TEST_F(TerminalTest, ColourOnlyOnATerminalWithoutNoColor) {
    struct Case {
        const char* szEnv;
        bool bColour;
    };
    const Case arrCases[] = {{"NO_COLOR=", true}, {"NO_COLOR=1", false}};
    for (const Case& c : arrCases) {
        SCOPED_TRACE(c.szEnv);
        PtyRun objRun(tool({"-q", "list", "brightness"}), env(c.szEnv));
        ASSERT_TRUE(objRun.started());
        EXPECT_EQ(objRun.finish(), 0) << objRun.output();
        EXPECT_TRUE(has(objRun.output(), "brightness")) << objRun.output();
        EXPECT_EQ(objRun.output().find('\x1b') != std::string::npos, c.bColour) << objRun.output();
    }
}

TEST_F(TerminalTest, BashCompletesCommandsKeysAndMenuItems) {
    if (access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "no bash";
    std::string strDir = std::string(SENSORCTL_BINARY).substr(0, std::string(SENSORCTL_BINARY).rfind('/'));
    PtyRun objRun({"/bin/bash", "--norc", "--noprofile", "-i"}, env("PATH=" + strDir + ":/usr/bin:/bin"));
    ASSERT_TRUE(objRun.started());
    objRun.send("PS1='ready> '; source " SENSORCTL_SOURCE_DIR "/sensorctl.bash; echo sour''ced\r");
    ASSERT_TRUE(objRun.waitFor("sourced")) << objRun.output();
    std::string strTool = "sensorctl -q --root " + m_strRoot + "/work --seed " SENSOR_SAMPLE_DIR " ";

    // Command, key and menu item, each completed by Tab and then run.
    objRun.send(strTool + "flu\t\r");
    ASSERT_TRUE(objRun.waitFor("scheme 0 written to")) << objRun.output();
    objRun.send(strTool + "get max_shu\t\r");
    ASSERT_TRUE(objRun.waitFor("KEY_MAX_SHUTTER(49) = 5")) << objRun.output();
    objRun.send(strTool + "set wb_mode=Outd\t\r");
    ASSERT_TRUE(objRun.waitFor("KEY_WB_MODE(768) = 3")) << objRun.output();
    objRun.send(strTool + "--jso\t status | head -c 1; echo\r");
    ASSERT_TRUE(objRun.waitFor("{")) << objRun.output();
    objRun.send("exit\r");
    EXPECT_EQ(objRun.finish(), 0);
}
