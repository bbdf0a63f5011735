// SPDX-License-Identifier: Apache-2.0
// The serve command: the session's controller, its sensor thread running in
// real time, behind the web console until SIGINT or SIGTERM.
#include <pthread.h>
#include <signal.h>
#include <cstdio>
#include <thread>
#include "CtlCommandFns.h"
#include "CtlKeys.h"
#include "CtlServe.h"

#ifndef SENSORCTL_WITH_SERVE
class CtlServerImpl {};
bool ctlServeAvailable() { return false; }
CtlServer::CtlServer(CtlSession&) {}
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

bool isLoopbackAddress(const std::string& p_strAddr) {
    return p_strAddr == "127.0.0.1" || p_strAddr == "::1" || p_strAddr == "localhost";
}

}  // namespace

int cmdServe(CtlContext& p_stCtx, const CtlArgs& p_vecArgs) {
    CtlServeOptions stOptions;
    bool bListenGiven = false;
    for (size_t i = 0; i < p_vecArgs.size(); ++i) {
        const std::string& strArg = p_vecArgs[i];
        // An option in last place has no value to take and ends in the usage text as well.
        if ((strArg != "--port" && strArg != "--listen") || i + 1 >= p_vecArgs.size())
            return ctlFail(p_stCtx, CTL_USAGE, "usage: serve [--port N] [--listen ADDR]");
        // Steps over the value, so the loop goes on with the next option. A repeated option
        // overrides the earlier one: "--port 80 --port 81" uses 81.
        const std::string& strVal = p_vecArgs[++i];
        if (strArg == "--port") {
            if (!ctlParseInt(strVal, stOptions.nPort) || stOptions.nPort < 0 || stOptions.nPort > 65535)
                return ctlFail(p_stCtx, CTL_USAGE, "serve: bad port '" + strVal + "' (0 .. 65535, 0 picks a free one)");
        } else {
            if (strVal.empty()) return ctlFail(p_stCtx, CTL_USAGE, "serve: --listen needs an address");
            stOptions.strListen = strVal;
            bListenGiven = true;
        }
    }
    if (!ctlServeAvailable()) {
        std::string strError;
        // The temporary server exists only to fetch the error text from bind.
        CtlServer(*p_stCtx.pSession).bind(stOptions, strError);
        return ctlFail(p_stCtx, CTL_FAILED, strError);
    }

    // Signals are taken by one thread of ours: blocked before any other
    // thread (the sensor thread, the server's) starts.
    sigset_t stSignals;
    sigemptyset(&stSignals);
    sigaddset(&stSignals, SIGINT);
    sigaddset(&stSignals, SIGTERM);
    sigaddset(&stSignals, SIGUSR1);
    sigset_t stOld;
    // New threads inherit this mask, and sigwait needs its signals blocked. The old mask is kept
    // for both ways out.
    pthread_sigmask(SIG_BLOCK, &stSignals, &stOld);

    // The sensor thread runs for real, one pass a second.
    CtlSession& objSession = *p_stCtx.pSession;
    // The flags are changed in a copy and reach the session only through open.
    CtlSettings stSettings = objSession.settings();
    stSettings.bRealTime = true;
    stSettings.bForceSeed = false;
    std::string strError;
    if (!objSession.open(stSettings, strError)) {
        pthread_sigmask(SIG_SETMASK, &stOld, nullptr);
        return ctlFail(p_stCtx, CTL_FAILED, "serve: " + strError);
    }

    int nRet = CTL_OK;
    {
        // The inner block destroys the server, which was given the session, before the session is
        // closed.
        CtlServer objServer(objSession);
        if (!objServer.bind(stOptions, strError)) {
            nRet = ctlFail(p_stCtx, CTL_FAILED, "serve: " + strError);
        } else {
            std::fflush(stdout);
            if (bListenGiven && !isLoopbackAddress(stOptions.strListen)) {
                std::fprintf(stderr,
                             "sensorctl: listening on %s, not only on this machine: whoever reaches port %d there can "
                             "change the camera's settings\n",
                             stOptions.strListen.c_str(), objServer.port());
            }
            std::fprintf(stderr, "sensorctl: web console at %s (Ctrl-C stops it)\n", objServer.url().c_str());
            std::fflush(stderr);
            // Ends on any of the three signals and calls stop in each case. After the SIGUSR1 sent
            // below, run has already returned, so stop must accept a server that no longer runs.
            std::thread objWaiter([&]() {
                int nSignal = 0;
                sigwait(&stSignals, &nSignal);
                objServer.stop();
            });
            if (!objServer.run()) nRet = ctlFail(p_stCtx, CTL_FAILED, "serve: the server stopped with an error");
            // If run ended without a signal, the waiter is still in sigwait and join would block
            // forever; SIGUSR1 wakes it.
            pthread_kill(objWaiter.native_handle(), SIGUSR1);
            objWaiter.join();
        }
    }
    // What the sensor thread sent while serving was shown on the page.
    objSession.journal().skip();
    objSession.close();
    // Drops a SIGUSR1 still pending once nothing waits for it.
    timespec stNone{0, 0};
    // The zero timeout makes this a poll. It also takes a pending SIGINT or SIGTERM, such as a
    // second Ctrl-C, which would otherwise act once the mask is restored.
    while (sigtimedwait(&stSignals, nullptr, &stNone) > 0) {}
    pthread_sigmask(SIG_SETMASK, &stOld, nullptr);
    return nRet;
}
