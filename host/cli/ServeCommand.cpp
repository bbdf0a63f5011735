// SPDX-License-Identifier: Apache-2.0
// The serve command: the session's controller, its sensor thread running in
// real time, behind the web console until SIGINT or SIGTERM.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <thread>
#include "cli/CommandFns.h"
#include "cli/Main.h"
#include "ops/Keys.h"
#include "auth/Users.h"
#include "sim/console/Server.h"

#ifndef SENSORCTL_WITH_SERVE
// The doors are left out: the tool's console refuses to start.
class SensorServerImpl {};
class CtlSimExtension {};
SensorServer::~SensorServer() {}
// cmdServe asks this before it touches signals or reopens the session; on false it calls bind only
// to fetch the reason for its error.
bool ctlServeAvailable() { return false; }
bool ctlOnvifAvailable() { return false; }
CtlServer::CtlServer(CtlSession& p_objSession) : m_objSession(p_objSession) {}
CtlServer::~CtlServer() {}
bool CtlServer::bind(const CtlServeOptions&, std::string& p_strError) {
    p_strError = "this sensorctl was built without the web console (cpp-httplib was not found)";
    return false;
}
int CtlServer::port() const { return 0; }
std::string CtlServer::url() const { return ""; }
bool CtlServer::run() { return false; }
void CtlServer::stop() {}
#endif

namespace {

// Write end of the pipe the stop signals wake the server's stopper on.
volatile sig_atomic_t g_nWakeFd = -1;

// Runs as a signal handler, so it does no more than write(), which is allowed there, and puts
// errno back for the code it interrupted. A full pipe loses the byte without harm, since one is
// enough to wake the reader. cmdServe also calls it directly.
void onStopSignal(int) {
    int nSaved = errno;
    if (g_nWakeFd >= 0) {
        ssize_t nIgnored = ::write(g_nWakeFd, "x", 1);
        (void)nIgnored;
    }
    errno = nSaved;
}

}  // namespace

// The arguments are judged completely before anything is changed, so a usage error leaves the
// session as it was. After that come the pipe, the handlers, the session opened in real time and
// the server, and the end takes them down again: server, session, handlers, pipe.
int cmdServe(CtlContext& p_stCtx, const CtlArgs& p_vecArgs) {
    CtlServeOptions stOptions;
    bool bListenGiven = false;
    const char* szUsage =
        "usage: serve [--port N] [--listen ADDR] [--login] [--cert FILE --key FILE] [--onvif [--discovery PORT]]";
    for (size_t i = 0; i < p_vecArgs.size(); ++i) {
        const std::string& strArg = p_vecArgs[i];
        if (strArg == "--onvif") {
            if (!ctlOnvifAvailable())
                return ctlFail(p_stCtx, CTL_FAILED, "serve: this sensorctl was built without the ONVIF service");
            stOptions.bOnvif = true;
            continue;
        }
        // Given last with no value, --discovery does not match here and falls through to the usage
        // text. Both 0 and 65535 are accepted, -1 and 65536 are not.
        if (strArg == "--discovery" && i + 1 < p_vecArgs.size()) {
            const std::string& strVal = p_vecArgs[++i];
            if (!ctlParseInt(strVal, stOptions.nDiscoveryPort) || stOptions.nDiscoveryPort < 0 ||
                stOptions.nDiscoveryPort > 65535)
                return ctlFail(p_stCtx, CTL_USAGE,
                               "serve: bad discovery port '" + strVal + "' (0 .. 65535; 3702 is WS-Discovery's)");
            continue;
        }
        if (strArg == "--login") {
            stOptions.bLoginOnLoopback = true;
            continue;
        }
        // An unknown word and a known option without its value end in the same usage text.
        bool bValued = strArg == "--port" || strArg == "--listen" || strArg == "--cert" || strArg == "--key";
        if (!bValued || i + 1 >= p_vecArgs.size()) return ctlFail(p_stCtx, CTL_USAGE, szUsage);
        const std::string& strVal = p_vecArgs[++i];
        if (strArg == "--port") {
            if (!ctlParseInt(strVal, stOptions.nPort) || stOptions.nPort < 0 || stOptions.nPort > 65535)
                return ctlFail(p_stCtx, CTL_USAGE, "serve: bad port '" + strVal + "' (0 .. 65535, 0 picks a free one)");
        } else if (strVal.empty()) {
            return ctlFail(p_stCtx, CTL_USAGE, "serve: " + strArg + " needs a value");
        } else if (strArg == "--listen") {
            stOptions.strListen = strVal;
            // Remembered apart from the address, because the notice about outside access is
            // printed only for an address the user gave.
            bListenGiven = true;
        } else if (strArg == "--cert") {
            stOptions.strCert = strVal;
        } else {
            stOptions.strKey = strVal;
        }
    }
    // Tested after the loop so that --discovery and --onvif may come in either order. A port of 0
    // or more counts as given.
    if (stOptions.nDiscoveryPort >= 0 && !stOptions.bOnvif)
        return ctlFail(p_stCtx, CTL_USAGE, "serve: --discovery announces the ONVIF service: give --onvif too");
    if (ctlChecking(p_stCtx)) return CTL_OK;
    if (!ctlServeAvailable()) {
        std::string strError;
        CtlServer(*p_stCtx.pSession).bind(stOptions, strError);
        return ctlFail(p_stCtx, CTL_FAILED, strError);
    }

    // SIGINT and SIGTERM stop the server: the handler (run by whichever
    // thread the signal lands on; the tool has threads of its own) only
    // wakes the thread that stops it.
    int aWake[2];
    // Non-blocking, so the handler can never hang on a full pipe; close-on-exec keeps both ends
    // out of programs started later.
    if (::pipe2(aWake, O_CLOEXEC | O_NONBLOCK) != 0) return ctlFail(p_stCtx, CTL_FAILED, "serve: no pipe");
    // Set before the handlers are installed, so that a signal arriving at once already finds the
    // pipe.
    g_nWakeFd = aWake[1];
    struct sigaction stAction = {};
    stAction.sa_handler = onStopSignal;
    sigemptyset(&stAction.sa_mask);
    struct sigaction stOldInt = {};
    struct sigaction stOldTerm = {};
    sigaction(SIGINT, &stAction, &stOldInt);
    sigaction(SIGTERM, &stAction, &stOldTerm);
    // Needed on every return from here on. The old handlers come back first, then the descriptor
    // is forgotten, and only then is the pipe closed, so a later signal does not write into a
    // closed or reused descriptor.
    auto fnRestore = [&]() {
        sigaction(SIGINT, &stOldInt, nullptr);
        sigaction(SIGTERM, &stOldTerm, nullptr);
        g_nWakeFd = -1;
        ::close(aWake[0]);
        ::close(aWake[1]);
    };

    // The sensor thread runs for real, one pass a second.
    CtlSession& objSession = *p_stCtx.pSession;
    // The session's own settings with two flags changed; the root folder and the rest carry over.
    CtlSettings stSettings = objSession.settings();
    stSettings.bRealTime = true;
    stSettings.bForceSeed = false;
    std::string strError;
    if (!objSession.open(stSettings, strError)) {
        fnRestore();
        return ctlFail(p_stCtx, CTL_FAILED, "serve: " + strError);
    }

    int nRet = CTL_OK;
    stOptions.strUsersFile = authUsersPath(objSession.settings().strRoot);
    {
        // Lives in a block of its own so that it is destroyed before the session it works on is
        // closed.
        CtlServer objServer(objSession);
        // A failed bind does not return here: it only sets the status and falls through to the
        // common clean-up below.
        if (!objServer.bind(stOptions, strError)) {
            nRet = ctlFail(p_stCtx, CTL_FAILED, "serve: " + strError);
        } else {
            // Puts earlier output ahead of the notices, which go to stderr.
            std::fflush(stdout);
            // Only one login notice is printed: with both --login and an outside --listen address,
            // the first one is used.
            if (bListenGiven && !ctlServeIsLoopback(stOptions.strListen)) {
                std::fprintf(stderr,
                             "sensorctl: listening on %s, not only on this machine: every request logs in as a user of "
                             "%s\n",
                             stOptions.strListen.c_str(), stOptions.strUsersFile.c_str());
            } else if (stOptions.bLoginOnLoopback) {
                std::fprintf(stderr, "sensorctl: every request logs in as a user of %s\n",
                             stOptions.strUsersFile.c_str());
            }
            std::fprintf(stderr, "sensorctl: web console at %s (Ctrl-C stops it)\n", objServer.url().c_str());
            // The folder is this console's: writing commands come here.
            ctlFolderOwner().announce(objServer.url());
            if (stOptions.bOnvif)
                std::fprintf(stderr, "sensorctl: ONVIF device service at %sonvif/device_service\n",
                             objServer.url().c_str());
            std::fflush(stderr);
            // Stopping the server is too much for a signal handler, so this thread does it. A byte
            // written before poll() starts stays in the pipe, so an early signal is not lost. An
            // interrupted poll() is simply repeated.
            std::thread objWaiter([&]() {
                pollfd stPoll{aWake[0], POLLIN, 0};
                while (::poll(&stPoll, 1, -1) < 0 && errno == EINTR) {}
                objServer.stop();
            });
            if (!objServer.run()) nRet = ctlFail(p_stCtx, CTL_FAILED, "serve: the server stopped with an error");
            onStopSignal(0);  // the waiter ends too when the server stopped by itself
            // The thread uses both objServer and aWake, so it must be finished before the block
            // ends and before the pipe is closed.
            objWaiter.join();
        }
    }
    // What the sensor thread sent while serving was shown on the page.
    objSession.journal().skip();
    // Must come before close(): the note is empty for a session that is not open.
    std::string strUnsaved = ctlUnsavedNote(p_stCtx);
    if (!strUnsaved.empty()) std::fprintf(stderr, "sensorctl: serve stopped: %s\n", strUnsaved.c_str());
    // The handlers are still in place while the session closes, so another Ctrl-C does not cut
    // this short.
    objSession.close();
    fnRestore();
    return nRet;
}
