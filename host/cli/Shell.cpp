// SPDX-License-Identifier: Apache-2.0
#include "cli/Shell.h"
#include <fcntl.h>
#include <histedit.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <thread>
#include "cli/CommandFns.h"
#include "cli/Commands.h"
#include "cli/Completion.h"
#include "ops/Names.h"
#include "cli/Output.h"

namespace {

// How often the watcher looks for a switch made by the sensor thread.
const std::chrono::milliseconds WATCH_PERIOD(200);
const int HISTORY_SIZE = 500;
const char* const PROMPT = "sensorctl> ";
// With changes not stored: the mark tells before each line.
const char* const PROMPT_UNSAVED = "sensorctl*> ";

// Write end of the pipe SIGINT and SIGTERM wake the shell's stopper on.
volatile sig_atomic_t g_nShellWakeFd = -1;

// The byte sent is the signal's own number, which lets the waiting thread tell SIGTERM from
// SIGINT. Zero is no signal and is kept for the shell ending by itself. As in any handler, errno
// must survive.
void onShellSignal(int p_nSignal) {
    int nSaved = errno;
    if (g_nShellWakeFd >= 0) {
        char c = static_cast<char>(p_nSignal);
        ssize_t nIgnored = ::write(g_nShellWakeFd, &c, 1);
        (void)nIgnored;
    }
    errno = nSaved;
}

// SIGINT and SIGTERM end the shell at once, after the command running
// now: a thread waits for them and tells what was not stored.
class SignalStop {
public:
    // Without a pipe neither handlers nor thread are set up, and the signals keep their former
    // effect; the destructor then finds no thread and does nothing. The counter is held by
    // reference in the thread, so the caller must keep it alive longer than this object.
    SignalStop(CtlSession& p_objSession, std::atomic<int>& p_nFailed) : m_objSession(p_objSession) {
        if (::pipe2(m_aWake, O_CLOEXEC | O_NONBLOCK) != 0) return;
        g_nShellWakeFd = m_aWake[1];
        struct sigaction stAction = {};
        stAction.sa_handler = onShellSignal;
        sigemptyset(&stAction.sa_mask);
        sigaction(SIGINT, &stAction, &m_stOldInt);
        sigaction(SIGTERM, &stAction, &m_stOldTerm);
        m_objThread = std::thread([this, &p_nFailed]() {
            pollfd stPoll{m_aWake[0], POLLIN, 0};
            char c = 0;
            for (;;) {
                while (::poll(&stPoll, 1, -1) < 0 && errno == EINTR) {}
                // The pipe is non-blocking, so a read with nothing to fetch fails at once and the
                // loop goes back to waiting.
                if (::read(m_aWake[0], &c, 1) == 1) break;
            }
            if (c == 0) return;  // the shell ended by itself
            // ctlRunShell holds this lock while a command runs; taking it is what makes the signal
            // wait for that command. It is kept until the process ends, so no other command can
            // start.
            std::lock_guard<std::mutex> objOutput(m_objSession.outputLock());
            // A context of its own, because the one in ctlRunShell belongs to the main thread.
            CtlContext stCtx;
            stCtx.pSession = &m_objSession;
            std::string strUnsaved = ctlUnsavedNote(stCtx);
            ctlLog("\nsensorctl: shell ended by %s%s%s\n", c == SIGTERM ? "SIGTERM" : "SIGINT",
                   strUnsaved.empty() ? "" : ": ", strUnsaved.c_str());
            ctlSyncOutput();
            // The main thread may be blocked reading a line and could not be joined, so the
            // process ends here without running destructors or exit handlers. That is why the
            // output is synced just before.
            std::_Exit(p_nFailed.load() == 0 ? CTL_OK : CTL_FAILED);
        });
    }
    ~SignalStop() {
        if (!m_objThread.joinable()) return;
        // Zero tells the thread to leave quietly. It must be joined before the pipe is closed,
        // since it still polls the read end.
        char c = 0;
        ssize_t nIgnored = ::write(m_aWake[1], &c, 1);
        (void)nIgnored;
        m_objThread.join();
        sigaction(SIGINT, &m_stOldInt, nullptr);
        sigaction(SIGTERM, &m_stOldTerm, nullptr);
        g_nShellWakeFd = -1;
        ::close(m_aWake[0]);
        ::close(m_aWake[1]);
    }
    SignalStop(const SignalStop&) = delete;
    SignalStop& operator=(const SignalStop&) = delete;

private:
    CtlSession& m_objSession;
    int m_aWake[2] = {-1, -1};
    struct sigaction m_stOldInt = {};
    struct sigaction m_stOldTerm = {};
    std::thread m_objThread;
};

// Shows, between commands, the scheme switches of the sensor thread and
// what they sent to the ISP.
class SchemeWatcher {
public:
    // p_pEdit is null when the input is no terminal. The thread starts in the constructor's body,
    // when the lock and the stop flag already exist.
    SchemeWatcher(CtlSession& p_objSession, EditLine* p_pEdit) : m_objSession(p_objSession), m_pEdit(p_pEdit) {
        m_objThread = std::thread([this] { run(); });
    }
    // The flag changes under the lock, so the watcher cannot miss it between testing and going to
    // sleep. Never destroy this object while holding the session's output lock: run() may be
    // waiting for that lock, and the join would not return.
    ~SchemeWatcher() {
        {
            std::lock_guard<std::mutex> objGuard(m_objLock);
            m_bStop = true;
        }
        m_objWake.notify_all();
        m_objThread.join();
    }
    SchemeWatcher(const SchemeWatcher&) = delete;
    SchemeWatcher& operator=(const SchemeWatcher&) = delete;

private:
    void run() {
        std::unique_lock<std::mutex> objLock(m_objLock);
        // wait_for gives back the flag: false after a full period means time for a look, true ends
        // the loop without waiting the period out.
        while (!m_objWake.wait_for(objLock, WATCH_PERIOD, [this] { return m_bStop; })) {
            // A running command holds this lock, so the look waits until it is done and the lines
            // do not mix.
            std::lock_guard<std::mutex> objOutput(m_objSession.outputLock());
            if (!m_objSession.isOpen()) continue;
            // Below the waiting prompt, then the prompt and the line again.
            if (m_objSession.checkScheme(m_pEdit ? "\n" : "")) {
                m_objSession.showJournal();
                if (m_pEdit) el_set(m_pEdit, EL_REFRESH);
            }
        }
    }

    CtlSession& m_objSession;
    EditLine* m_pEdit;
    std::mutex m_objLock;
    std::condition_variable m_objWake;
    bool m_bStop = false;
    std::thread m_objThread;
};

// Splits at white space only, with no quoting, so an argument cannot contain a blank. A blank line
// gives an empty list.
std::vector<std::string> words(const std::string& p_strLine) {
    std::istringstream objIn(p_strLine);
    std::vector<std::string> vecOut;
    std::string strWord;
    while (objIn >> strWord) vecOut.push_back(strWord);
    return vecOut;
}

// What the completion of the line editor needs.
struct EditState {
    CtlSession* pSession = nullptr;
    FILE* pOut = nullptr;
    bool bUnsaved = false;  // set before each line
};

// Called by libedit whenever it draws the line. The state may still be missing, because the client
// data is set after the prompt function; the plain prompt is used then.
char* prompt(EditLine* p_pEdit) {
    void* pData = nullptr;
    el_get(p_pEdit, EL_CLIENTDATA, &pData);
    bool bUnsaved = pData && static_cast<EditState*>(pData)->bUnsaved;
    return const_cast<char*>(bUnsaved ? PROMPT_UNSAVED : PROMPT);
}

// The first word is cut down by each of the others: "scheme", "schemes" and "set" leave "scheme"
// and then "s". An empty list gives an empty string.
std::string commonPrefix(const std::vector<std::string>& p_vecWords) {
    std::string strOut = p_vecWords.empty() ? "" : p_vecWords[0];
    for (const std::string& str : p_vecWords) {
        size_t n = 0;
        while (n < strOut.size() && n < str.size() && strOut[n] == str[n]) ++n;
        strOut.resize(n);
    }
    return strOut;
}

// Only the text before the cursor counts. It is split into finished words and the one being typed,
// and only the missing rest of a candidate is inserted, which relies on each candidate starting
// with the typed part.
unsigned char complete(EditLine* p_pEdit, int) {
    void* pData = nullptr;
    el_get(p_pEdit, EL_CLIENTDATA, &pData);
    EditState& st = *static_cast<EditState*>(pData);
    const LineInfo* pLine = el_line(p_pEdit);
    // The editor's buffer is not null-terminated, so the length comes from the cursor. For "set
    // bri" the last blank is at 3, so nStart is 4, the prefix is "bri" and the words before it are
    // just "set".
    std::string strBefore(pLine->buffer, static_cast<size_t>(pLine->cursor - pLine->buffer));
    size_t nStart = strBefore.find_last_of(" \t");
    nStart = nStart == std::string::npos ? 0 : nStart + 1;
    std::string strPrefix = strBefore.substr(nStart);
    std::vector<std::string> vecBefore = words(strBefore.substr(0, nStart));

    SensorControlSet stSet;
    bool bSet = false;
    // The sensor is described only from the second word on. The lock keeps the watcher away
    // meanwhile.
    if (st.pSession && st.pSession->isOpen() && !vecBefore.empty()) {
        CtlContext stCtx;
        stCtx.pSession = st.pSession;
        std::lock_guard<std::mutex> objOutput(st.pSession->outputLock());
        bSet = ctlDescribe(stCtx, stSet);
    }
    std::vector<std::string> vecCands = ctlCompletions(vecBefore, strPrefix, bSet ? &stSet : nullptr);
    if (vecCands.empty()) return CC_ERROR;
    if (vecCands.size() == 1) {
        std::string strRest = vecCands[0].substr(strPrefix.size());
        // A word ending in '=' still needs its value directly behind it, so it gets no blank.
        if (vecCands[0].back() != '=') strRest += ' ';
        el_insertstr(p_pEdit, strRest.c_str());
        return CC_REFRESH;
    }
    std::string strCommon = commonPrefix(vecCands);
    // Several candidates first extend the line by what they share, and are listed only when that
    // adds nothing. With "scheme" and "schemes", "sc" grows by "heme", and the next Tab shows
    // both.
    if (strCommon.size() > strPrefix.size()) {
        el_insertstr(p_pEdit, strCommon.substr(strPrefix.size()).c_str());
        return CC_REFRESH;
    }
    std::fprintf(st.pOut, "\n");
    for (const std::string& str : vecCands) std::fprintf(st.pOut, "%s  ", str.c_str());
    std::fprintf(st.pOut, "\n");
    std::fflush(st.pOut);
    return CC_REDISPLAY;
}

// Lines from libedit at a terminal, or from a stream.
class LineSource {
public:
    // Input that is no terminal, or a failed el_init, leaves m_pEdit null, and next() then reads
    // from the stream.
    LineSource(const CtlShellInput& p_stInput, CtlSession& p_objSession) : m_stInput(p_stInput) {
        if (!p_stInput.bTerminal) return;
        m_stEdit.pSession = &p_objSession;
        m_stEdit.pOut = ctlOut();
        m_pEdit = el_init("sensorctl", stdin, m_stEdit.pOut, stderr);
        if (!m_pEdit) return;
        m_pHistory = history_init();
        HistEvent stEvent;
        history(m_pHistory, &stEvent, H_SETSIZE, HISTORY_SIZE);
        history(m_pHistory, &stEvent, H_SETUNIQUE, 1);
        m_strHistory = ctlHistoryFile();
        if (!m_strHistory.empty()) history(m_pHistory, &stEvent, H_LOAD, m_strHistory.c_str());
        el_set(m_pEdit, EL_EDITOR, "emacs");
        el_set(m_pEdit, EL_SIGNAL, 1);
        el_set(m_pEdit, EL_PROMPT, prompt);
        el_set(m_pEdit, EL_HIST, history, m_pHistory);
        // libedit keeps this pointer to a member, so the object must stay where it is; copying is
        // deleted.
        el_set(m_pEdit, EL_CLIENTDATA, &m_stEdit);
        // The wide form keeps the texts as given (the narrow one copies them and never frees the copies).
        el_wset(m_pEdit, EL_ADDFN, L"sensorctl-complete", L"complete a command, key or menu item", complete);
        el_set(m_pEdit, EL_BIND, "^I", "sensorctl-complete", nullptr);
        // Read last, so the user's own bindings win over those set above.
        el_source(m_pEdit, nullptr);  // the user's ~/.editrc
    }
    // The history is saved before its handle is ended. For stream input both handles are null and
    // nothing is done.
    ~LineSource() {
        if (m_pHistory) {
            HistEvent stEvent;
            if (!m_strHistory.empty()) history(m_pHistory, &stEvent, H_SAVE, m_strHistory.c_str());
            history_end(m_pHistory);
        }
        if (m_pEdit) el_end(m_pEdit);
    }
    LineSource(const LineSource&) = delete;
    LineSource& operator=(const LineSource&) = delete;

    EditLine* edit() const { return m_pEdit; }

    bool next(std::string& p_strLine) {
        // Counts blank lines and comments too, so that where() agrees with the line numbers of the
        // script.
        ++m_nLine;
        if (!m_pEdit) return static_cast<bool>(std::getline(*m_stInput.pInput, p_strLine));
        {
            // Locked for the look-up only. Held across el_gets, it would block the watcher and the
            // signal thread until the user pressed Enter.
            std::lock_guard<std::mutex> objOutput(m_stEdit.pSession->outputLock());
            CtlContext stCtx;
            stCtx.pSession = m_stEdit.pSession;
            m_stEdit.bUnsaved = !ctlUnsavedKeys(stCtx).empty();
        }
        ctlSyncOutput();
        int nCount = 0;
        // Null means the end of input, such as Ctrl-D on an empty line, and ends the shell's loop.
        // The count includes the line end, which is cut off below.
        const char* szLine = el_gets(m_pEdit, &nCount);
        if (!szLine) return false;
        p_strLine.assign(szLine, static_cast<size_t>(nCount));
        while (!p_strLine.empty() && (p_strLine.back() == '\n' || p_strLine.back() == '\r')) p_strLine.pop_back();
        if (!words(p_strLine).empty()) {
            HistEvent stEvent;
            history(m_pHistory, &stEvent, H_ENTER, p_strLine.c_str());
        }
        return true;
    }

    // "script.txt:3: " when reading a script, "line 3: " for piped input.
    std::string where() const {
        if (m_pEdit) return "";
        if (!m_stInput.strName.empty()) return m_stInput.strName + ":" + std::to_string(m_nLine) + ": ";
        return "line " + std::to_string(m_nLine) + ": ";
    }

private:
    const CtlShellInput& m_stInput;
    EditState m_stEdit;
    EditLine* m_pEdit = nullptr;
    History* m_pHistory = nullptr;
    std::string m_strHistory;
    int m_nLine = 0;
};

}  // namespace

// SENSORCTL_HISTORY wins as soon as it is set, even when empty: an empty name makes LineSource
// neither load nor save. Without it, a HOME of /home/u gives /home/u/.sensorctl_history.
std::string ctlHistoryFile() {
    const char* szFile = std::getenv("SENSORCTL_HISTORY");
    if (szFile) return szFile;
    const char* szHome = std::getenv("HOME");
    return szHome && *szHome ? std::string(szHome) + "/.sensorctl_history" : "";
}

// Runs one line at a time until quit, exit or the end of the input. A failing command is reported
// and counted but does not stop the lines after it; one failure is enough to make the final status
// CTL_FAILED.
int ctlRunShell(CtlSession& p_objSession, const CtlShellInput& p_stInput) {
    // Declared before the watcher, which draws through its EditLine and so must be gone first.
    LineSource objLines(p_stInput, p_objSession);
    if (p_stInput.bTerminal) {
        ctlLog(
            "sensorctl shell on channel %d, work folder %s\n"
            "'help' lists the commands, Tab completes, 'quit' ends; the sensor thread runs a pass every second.\n",
            p_objSession.cameraId(), p_objSession.settings().strRoot.c_str());
    }
    std::unique_ptr<SchemeWatcher> pWatcher;
    if (p_objSession.settings().bRealTime) pWatcher.reset(new SchemeWatcher(p_objSession, objLines.edit()));

    CtlContext stCtx;
    stCtx.pSession = &p_objSession;
    stCtx.bJson = p_stInput.bJson;
    // Declared before objSignals, whose thread reads it until the destructor has joined it.
    std::atomic<int> nFailed{0};
    SignalStop objSignals(p_objSession, nFailed);
    std::string strLine;
    while (objLines.next(strLine)) {
        std::vector<std::string> vecWords = words(strLine);
        if (vecWords.empty() || vecWords[0][0] == '#') continue;
        const std::string& strCmd = vecWords[0];
        if (strCmd == "quit" || strCmd == "exit") break;
        // Held to the end of this turn, so the command, its journal and its error line come out in
        // one piece. It is taken only after the line was read.
        std::lock_guard<std::mutex> objOutput(p_objSession.outputLock());
        int nRet = CTL_OK;
        std::vector<std::string> vecArgs(vecWords.begin() + 1, vecWords.end());
        // Looked up ahead for "help NAME". The branches below run in order: a request for help is
        // answered before the folder lock is tested, so help on a writing command works even when
        // that lock is not usable.
        const CtlCommand* pAbout = vecArgs.empty() ? nullptr : findCtlCommand(vecArgs[0]);
        if (strCmd == "help" && vecArgs.empty()) {
            printCtlUsage("sensorctl");
        } else if (strCmd == "help" && pAbout) {
            ctlWrite(ctlCommandHelp(*pAbout));
        } else if (strCmd == "help") {
            nRet = ctlFail(stCtx, CTL_USAGE, "unknown command '" + vecArgs[0] + "' (see: help)");
        } else if (findCtlCommand(strCmd) && ctlAsksHelp(vecArgs)) {
            ctlWrite(ctlCommandHelp(*findCtlCommand(strCmd)));
        } else if (findCtlCommand(strCmd) && ctlCommandWrites(*findCtlCommand(strCmd), vecArgs) &&
                   !ctlFolderLockUsable()) {
            // The command is not run at all, but it counts as failed like any other.
            nRet = ctlFail(stCtx, CTL_FOLDER, ctlFolderLockText(": not run"));
        } else if (strCmd == "demo" || strCmd == "shell") {
            nRet = ctlFail(stCtx, CTL_USAGE, "'" + strCmd + "' cannot run inside the shell");
        } else {
            nRet = runCtlCommand(stCtx, strCmd, std::vector<std::string>(vecWords.begin() + 1, vecWords.end()));
        }
        // Also done after a failed command, since it may have sent calls before it failed.
        p_objSession.showJournal();
        p_objSession.checkScheme();
        if (nRet != CTL_OK) {
            ++nFailed;
            ctlLog("sensorctl: %s%s\n", objLines.where().c_str(), stCtx.strError.c_str());
        }
        ctlSyncOutput();
    }
    // Stops the watcher before the closing lines so that it cannot print between them. The output
    // lock of the last turn is released by now, as the join needs.
    pWatcher.reset();
    if (p_stInput.bTerminal) ctlLog("\n");
    {
        // The signal thread is still alive here, so the closing note needs the lock as well.
        std::lock_guard<std::mutex> objOutput(p_objSession.outputLock());
        std::string strUnsaved = ctlUnsavedNote(stCtx);
        if (!strUnsaved.empty()) ctlLog("sensorctl: shell ended: %s\n", strUnsaved.c_str());
    }
    ctlSyncOutput();
    return nFailed.load() == 0 ? CTL_OK : CTL_FAILED;
}
