// SPDX-License-Identifier: Apache-2.0
#include "CtlShell.h"
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <sstream>
#include <thread>
#include "CtlCommands.h"

namespace {

// How often the watcher looks for a switch made by the sensor thread.
const std::chrono::milliseconds WATCH_PERIOD(200);

// Shows, between commands, the scheme switches of the sensor thread and
// what they sent to the ISP.
class SchemeWatcher {
public:
    SchemeWatcher(CtlSession& p_objSession, bool p_bPrompt) : m_objSession(p_objSession), m_bPrompt(p_bPrompt) {
        // Started in the body, when all members are constructed, since run uses the lock and the
        // stop flag at once.
        m_objThread = std::thread([this] { run(); });
    }
    // Joins the thread, which may be waiting for the session's output lock. The caller must
    // therefore not hold that lock here, or both would wait forever.
    ~SchemeWatcher() {
        {
            std::lock_guard<std::mutex> objGuard(m_objLock);
            // Set under the lock, so the change cannot fall between the watcher's test of the flag
            // and its wait and be missed.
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
        // wait_for returns false when 200 ms pass without a stop, which starts one pass; true ends
        // the loop. m_objLock stays held during the pass and the output lock is taken second.
        while (!m_objWake.wait_for(objLock, WATCH_PERIOD, [this] { return m_bStop; })) {
            std::lock_guard<std::mutex> objOutput(m_objSession.outputLock());
            if (!m_objSession.isOpen()) continue;
            // Below the waiting prompt, then the prompt again.
            if (m_objSession.checkScheme(m_bPrompt ? "\n" : "")) {
                m_objSession.showJournal();
                if (m_bPrompt) std::printf("sensorctl> ");
                std::fflush(stdout);
            }
        }
    }

    CtlSession& m_objSession;
    bool m_bPrompt;
    std::mutex m_objLock;
    std::condition_variable m_objWake;
    bool m_bStop = false;
    std::thread m_objThread;
};

// Splits at blanks and knows no quotes, so an argument cannot contain a blank.
std::vector<std::string> words(const std::string& p_strLine) {
    std::istringstream objIn(p_strLine);
    std::vector<std::string> vecOut;
    std::string strWord;
    while (objIn >> strWord) vecOut.push_back(strWord);
    return vecOut;
}

void prompt(bool p_bPrompt) {
    if (!p_bPrompt) return;
    std::printf("sensorctl> ");
    std::fflush(stdout);
}

}  // namespace

int ctlRunShell(CtlSession& p_objSession, std::istream& p_objInput, bool p_bPrompt) {
    if (p_bPrompt) {
        std::printf("sensorctl shell on channel %d, work folder %s\n"
                    "'help' lists the commands, 'quit' ends; the sensor thread runs a pass every second.\n",
                    p_objSession.cameraId(), p_objSession.settings().strRoot.c_str());
    }
    std::unique_ptr<SchemeWatcher> pWatcher;
    if (p_objSession.settings().bRealTime) pWatcher.reset(new SchemeWatcher(p_objSession, p_bPrompt));

    CtlContext stCtx;
    stCtx.pSession = &p_objSession;
    int nFailed = 0;
    std::string strLine;
    prompt(p_bPrompt);
    while (std::getline(p_objInput, strLine)) {
        std::vector<std::string> vecWords = words(strLine);
        // Words are never empty, so reading the first character is fine. '#' starts a comment only
        // at the start of a line; later it is an ordinary argument.
        if (vecWords.empty() || vecWords[0][0] == '#') {
            prompt(p_bPrompt);
            continue;
        }
        const std::string& strCmd = vecWords[0];
        // Leaves before the output lock is taken, which lets the watcher be joined below.
        if (strCmd == "quit" || strCmd == "exit") break;
        {
            // Held for the whole command, so the watcher neither prints into its output nor checks
            // the session meanwhile.
            std::lock_guard<std::mutex> objOutput(p_objSession.outputLock());
            int nRet = CTL_OK;
            if (strCmd == "help") {
                printCtlUsage("sensorctl");
            } else if (strCmd == "demo" || strCmd == "shell") {
                nRet = ctlFail(stCtx, CTL_USAGE, "'" + strCmd + "' cannot run inside the shell");
            } else {
                nRet = runCtlCommand(stCtx, strCmd, std::vector<std::string>(vecWords.begin() + 1, vecWords.end()));
            }
            p_objSession.showJournal();
            p_objSession.checkScheme();
            // Brings the command's output out before the error text on stderr.
            std::fflush(stdout);
            if (nRet != CTL_OK) {
                // A failure does not end the shell: the remaining lines still run, and the count
                // decides the final result.
                ++nFailed;
                std::fprintf(stderr, "sensorctl: %s\n", stCtx.strError.c_str());
            }
        }
        prompt(p_bPrompt);
    }
    if (p_bPrompt) std::printf("\n");
    // Stops the watcher before the last flush, so nothing is printed after the shell returns.
    pWatcher.reset();
    std::fflush(stdout);
    return nFailed == 0 ? CTL_OK : CTL_FAILED;
}
