// SPDX-License-Identifier: Apache-2.0
// One owner per work folder: a daemon holds its folder, a second one
// refuses to start naming it, a writing sensorctl command goes to it (or is
// refused when the holder serves nothing), and two processes flushing in a
// loop lose nothing either flushed.
#include <gtest/gtest.h>
#include "ops/Owner.h"
#include "SensorFixture.h"

#if defined(SENSORD_BINARY) && defined(SENSORCTL_WITH_SERVE) && !defined(SENSORCTL_NO_EXEC)
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <httplib.h>
#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

extern char** environ;

namespace {

// A program started with its output in files of the sandbox.
struct Child {
    pid_t nPid = -1;
    std::string strErrFile;
};

Child start(const std::vector<std::string>& p_vecArgs, const std::string& p_strOutDir, const std::string& p_strName) {
    Child stChild;
    stChild.strErrFile = p_strOutDir + "/" + p_strName + ".err";
    posix_spawn_file_actions_t stActions;
    posix_spawn_file_actions_init(&stActions);
    posix_spawn_file_actions_addopen(&stActions, STDOUT_FILENO, (p_strOutDir + "/" + p_strName + ".out").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&stActions, STDERR_FILENO, stChild.strErrFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> vecArgv;
    for (const std::string& str : p_vecArgs) vecArgv.push_back(const_cast<char*>(str.c_str()));
    vecArgv.push_back(nullptr);
    if (posix_spawn(&stChild.nPid, vecArgv[0], &stActions, nullptr, vecArgv.data(), environ) != 0) stChild.nPid = -1;
    posix_spawn_file_actions_destroy(&stActions);
    return stChild;
}

int wait(const Child& p_stChild) {
    int nStatus = 0;
    while (::waitpid(p_stChild.nPid, &nStatus, 0) < 0 && errno == EINTR) {}
    return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
}

std::string slurp(const std::string& p_strFile) {
    std::ifstream objIn(p_strFile);
    std::stringstream objText;
    objText << objIn.rdbuf();
    return objText.str();
}

int run(const std::vector<std::string>& p_vecArgs, const std::string& p_strOutDir, const std::string& p_strName,
        std::string* p_pErr = nullptr) {
    Child stChild = start(p_vecArgs, p_strOutDir, p_strName);
    int nRc = stChild.nPid > 0 ? wait(stChild) : -1;
    if (p_pErr) *p_pErr = slurp(stChild.strErrFile);
    return nRc;
}

}  // namespace

class OwnerTest : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        m_strOut = m_strRoot + "-out";
        ASSERT_EQ(0, ::mkdir(m_strOut.c_str(), 0755));
        m_strWork = m_strRoot + "/work";
    }
    void TearDown() override {
        if (m_stDaemon.nPid > 0) {
            ::kill(m_stDaemon.nPid, SIGTERM);
            wait(m_stDaemon);
        }
        std::string strCmd = "rm -rf '" + m_strOut + "'";
        EXPECT_EQ(0, std::system(strCmd.c_str()));
        SandboxTest::TearDown();
    }

    std::vector<std::string> tool(std::vector<std::string> p_vecArgs) const {
        std::vector<std::string> vecOut = {SENSORCTL_BINARY, "--root", m_strWork, "--seed", SENSOR_SAMPLE_DIR, "-q"};
        vecOut.insert(vecOut.end(), p_vecArgs.begin(), p_vecArgs.end());
        return vecOut;
    }

    // sensord on the work folder, until its owner file names its address.
    bool startDaemon() {
        m_stDaemon = start({SENSORD_BINARY, "--root", m_strWork, "--port", "0", "--no-onvif"}, m_strOut, "sensord");
        auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < tEnd) {
            OpsOwnerInfo stOwner;
            if (opsFolderHeld(m_strWork, stOwner) && !stOwner.strUrl.empty()) {
                m_stOwner = stOwner;
                return true;
            }
            int nStatus = 0;
            if (::waitpid(m_stDaemon.nPid, &nStatus, WNOHANG) == m_stDaemon.nPid) {
                m_stDaemon.nPid = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    int stopDaemon() {
        ::kill(m_stDaemon.nPid, SIGTERM);
        int nRc = wait(m_stDaemon);
        m_stDaemon.nPid = -1;
        return nRc;
    }

    // The daemon's value of a key, over its API.
    int daemonValue(const std::string& p_strKey) {
        std::string strHost = m_stOwner.strUrl.substr(7, m_stOwner.strUrl.size() - 8);
        httplib::Client objClient("http://" + strHost);
        httplib::Result objRes = objClient.Get(("/api/values?keys=" + p_strKey).c_str(), {{"Host", strHost}});
        if (!objRes || objRes->status != 200) return -1;
        return nlohmann::json::parse(objRes->body)["values"][0]["value"].get<int>();
    }

    bool daemonSetAndFlush(const std::string& p_strKey, int p_nValue) {
        std::string strHost = m_stOwner.strUrl.substr(7, m_stOwner.strUrl.size() - 8);
        httplib::Client objClient("http://" + strHost);
        httplib::Headers objHeaders = {{"Host", strHost}};
        std::string strBody = R"({"key": ")" + p_strKey + R"(", "value": )" + std::to_string(p_nValue) + "}";
        httplib::Result objSet = objClient.Post("/api/values", objHeaders, strBody, "application/json");
        httplib::Result objFlush = objClient.Post("/api/flush", objHeaders, "{}", "application/json");
        return objSet && objSet->status == 200 && objFlush && objFlush->status == 200;
    }

    // What a new process finds on flash.
    std::string stored(const std::string& p_strKey, const std::string& p_strOther) {
        std::string strErr;
        EXPECT_EQ(0, run(tool({"get", p_strKey, p_strOther}), m_strOut, "stored", &strErr)) << strErr;
        return slurp(m_strOut + "/stored.out");
    }

    std::string m_strOut;
    std::string m_strWork;
    Child m_stDaemon;
    OpsOwnerInfo m_stOwner;
};

TEST_F(OwnerTest, ASecondDaemonRefusesAndTheToolGoesToTheFirst) {
    ASSERT_TRUE(startDaemon()) << slurp(m_stDaemon.strErrFile);
    EXPECT_EQ("sensord", m_stOwner.strProgram);
    EXPECT_EQ(m_stDaemon.nPid, m_stOwner.nPid);

    // A second daemon names the first, its pid and address, and does not start.
    std::string strErr;
    EXPECT_EQ(1, run({SENSORD_BINARY, "--root", m_strWork, "--port", "0"}, m_strOut, "second", &strErr));
    EXPECT_NE(std::string::npos, strErr.find("is held by sensord (pid " + std::to_string(m_stDaemon.nPid) + ") at " +
                                             m_stOwner.strUrl + ": a second daemon does not start on it"))
        << strErr;

    // A writing command goes to the daemon: its controller changes, and its flush stores.
    EXPECT_EQ(0, run(tool({"set", "brightness=61", "+", "flush"}), m_strOut, "set", &strErr)) << strErr;
    EXPECT_NE(std::string::npos, strErr.find("the commands go there")) << strErr;
    EXPECT_EQ(61, daemonValue("brightness"));
    // A reading command reads the folder itself.
    EXPECT_EQ(0, run(tool({"get", "brightness"}), m_strOut, "get", &strErr)) << strErr;
    EXPECT_EQ("KEY_BRIGHTNESS(34) = 61\n", slurp(m_strOut + "/get.out"));
    EXPECT_EQ(std::string::npos, strErr.find("go there")) << strErr;

    EXPECT_EQ(0, stopDaemon());
    OpsOwnerInfo stOwner;
    EXPECT_FALSE(opsFolderHeld(m_strWork, stOwner));
}

// A holder that serves nothing (here: this test) is named, and a writing
// command refused once it has waited its turn; reading ones run.
TEST_F(OwnerTest, AHolderWithoutAddressRefusesWritersOnly) {
    std::string strErr;
    ASSERT_EQ(0, run(tool({"get", "brightness"}), m_strOut, "seed", &strErr)) << strErr;
    OpsFolderOwner objOwner;
    OpsOwnerInfo stHolder;
    ASSERT_TRUE(objOwner.take(m_strWork, "test", stHolder, strErr)) << strErr;
    struct {
        std::vector<std::string> vecArgs;
        int nRc;
    } astCases[] = {
        {{"set", "brightness=62"}, 4},
        {{"flush"}, 4},
        {{"get", "brightness"}, 0},
        {{"status"}, 0},
    };
    for (const auto& stCase : astCases) {
        EXPECT_EQ(stCase.nRc, run(tool(stCase.vecArgs), m_strOut, "case", &strErr)) << stCase.vecArgs[0] << strErr;
        if (stCase.nRc == 4)
            EXPECT_NE(std::string::npos,
                      strErr.find("is held by test (pid " + std::to_string(::getpid()) + "): nothing was run"))
                << strErr;
    }
    objOwner.release();
    EXPECT_EQ(0, run(tool({"set", "brightness=62", "+", "flush"}), m_strOut, "after", &strErr)) << strErr;
}

// The daemon and sensorctl processes flush different keys in a loop: the
// last value each flushed is what the folder keeps. (Without one owner a
// one-shot controller's flush wrote back its stale copy of the other key.)
TEST_F(OwnerTest, TwoWritersFlushingInALoopLoseNothing) {
    ASSERT_TRUE(startDaemon()) << slurp(m_stDaemon.strErrFile);
    const int ROUNDS = 8;
    std::thread objTool([&]() {
        for (int i = 0; i < ROUNDS; ++i) {
            std::string strErr;
            EXPECT_EQ(0,
                      run(tool({"set", "contrast=" + std::to_string(30 + i), "+", "flush"}), m_strOut, "tool", &strErr))
                << strErr;
        }
    });
    for (int i = 0; i < ROUNDS; ++i) EXPECT_TRUE(daemonSetAndFlush("brightness", 70 + i));
    objTool.join();
    EXPECT_EQ(0, stopDaemon());
    EXPECT_EQ("KEY_BRIGHTNESS(34) = 77\nKEY_CONTRAST(2353) = 37\n", stored("brightness", "contrast"));

    // Two sensorctl processes without a daemon take turns.
    std::thread objOther([&]() {
        for (int i = 0; i < ROUNDS; ++i) {
            std::string strErr;
            EXPECT_EQ(
                0, run(tool({"set", "saturation=" + std::to_string(40 + i), "+", "flush"}), m_strOut, "other", &strErr))
                << strErr;
        }
    });
    for (int i = 0; i < ROUNDS; ++i) {
        std::string strErr;
        EXPECT_EQ(0, run(tool({"set", "brightness=" + std::to_string(20 + i), "+", "flush"}), m_strOut, "one", &strErr))
            << strErr;
    }
    objOther.join();
    EXPECT_EQ("KEY_BRIGHTNESS(34) = 27\nKEY_SATURATION(2337) = 47\n", stored("brightness", "saturation"));
}
#endif
