// SPDX-License-Identifier: Apache-2.0
#include "daemon/Run.h"
#include <signal.h>
#include <unistd.h>
#include <atomic>
#include <thread>
#include "auth/Users.h"
#include "daemon/Log.h"
#include "daemon/Service.h"
#include "ops/Names.h"
#include "ops/SensorOps.h"

// Keeps the daemon serving until a stop signal and applies what a reload may change.
// daemonServeUntilStopped runs the server in a second thread while the calling thread waits for
// signals; if serving ends by itself, that thread sends SIGTERM to its own process so the wait
// returns. Either way the caller then calls fnStop, joins the thread and returns 1 if fnRun
// reported failure. Reloads run in the waiting thread, beside the serving one.
int daemonServeUntilStopped(const DaemonLife& p_stLife) {
    std::atomic<bool> bFailed{false};
    std::atomic<bool> bEnded{false};
    std::atomic<bool> bStopping{false};
    std::thread objServing([&]() {
        if (!p_stLife.fnRun()) bFailed = true;
        // Set before the signal is sent, so the waiting thread already knows that serving is over
        // and does not log "stopping".
        bEnded = true;
        // Serving ended by itself: wakes the wait below.
        if (!bStopping) ::kill(::getpid(), SIGTERM);
    });
    while (true) {
        DaemonSignal eSignal = daemonWaitSignal();
        // Once serving has ended a reload is skipped, and the loop goes on to wait for the
        // SIGTERM.
        if (eSignal == DaemonSignal::Reload && !bEnded) {
            daemonNotify("RELOADING=1");
            daemonLog(DaemonLogLevel::Notice, "SIGHUP: reloading the configuration and the users file");
            if (p_stLife.fnReload) p_stLife.fnReload();
            daemonNotify("READY=1");
            continue;
        }
        if (eSignal == DaemonSignal::Stop) break;
    }
    // Set before fnStop, so that the serving thread, returning because of it, does not send
    // another SIGTERM.
    bStopping = true;
    daemonNotify("STOPPING=1");
    if (!bEnded) daemonLog(DaemonLogLevel::Notice, "stopping");
    p_stLife.fnStop();
    objServing.join();
    if (bFailed) daemonLog(DaemonLogLevel::Error, "serving failed");
    return bFailed ? 1 : 0;
}

bool daemonReloadConfig(const DaemonCommandLine& p_stLine, const std::vector<DaemonOption>& p_vecOptions,
                        const std::string& p_strDefaultFile, DaemonConfig& p_stRunning) {
    // Loaded into a separate object, with the same command line options over the file, so faults
    // leave the running configuration untouched.
    DaemonConfig stNew;
    std::vector<DaemonConfigError> vecErrors;
    if (!daemonLoadConfig(p_stLine, p_vecOptions, p_strDefaultFile, stNew, vecErrors)) {
        for (const DaemonConfigError& stError : vecErrors)
            daemonLog(DaemonLogLevel::Error, "%s", stError.text().c_str());
        daemonLog(DaemonLogLevel::Error, "the configuration has faults: the running one stays");
        return false;
    }
    const std::vector<DaemonSetting>& vecRows = daemonSettings();
    for (size_t i = 0; i < vecRows.size(); ++i) {
        if (stNew.vecText[i] == p_stRunning.vecText[i]) continue;
        std::string strSection = vecRows[i].szSection;
        if (strSection == "log") {
            p_stRunning.vecText[i] = stNew.vecText[i];
            p_stRunning.vecOrigin[i] = stNew.vecOrigin[i];
            daemonLog(DaemonLogLevel::Notice, "[log] %s = %s", vecRows[i].szKey, stNew.vecText[i].c_str());
        } else {
            // The running text is not updated, so a port changed from 80 to 8080 is reported again
            // at each reload until the restart.
            daemonLog(DaemonLogLevel::Warning, "[%s] %s = %s takes effect at the next start (running with %s)",
                      vecRows[i].szSection, vecRows[i].szKey, stNew.vecText[i].c_str(),
                      p_stRunning.vecText[i].empty() ? "none" : p_stRunning.vecText[i].c_str());
        }
    }
    p_stRunning.eLogLevel = stNew.eLogLevel;
    p_stRunning.bSyslog = stNew.bSyslog;
    daemonLogSetup(p_stRunning.eLogLevel, p_stRunning.bSyslog, "sensord");
    return true;
}

void daemonReloadUsers(const std::string& p_strUsersFile) {
    // This copy is dropped on return: the load serves to report the file's state in the log.
    AuthUsers objUsers;
    std::string strError;
    if (!objUsers.load(p_strUsersFile, strError)) {
        daemonLog(DaemonLogLevel::Error, "users file %s: %s: nobody logs in until it is mended", p_strUsersFile.c_str(),
                  strError.c_str());
        return;
    }
    daemonLog(DaemonLogLevel::Notice, "users file %s: %zu user%s%s", p_strUsersFile.c_str(), objUsers.users().size(),
              objUsers.users().size() == 1 ? "" : "s", objUsers.hasAdministrator() ? "" : ", no administrator");
}

std::string daemonUnsavedText(SensorOps& p_objOps) {
    std::string strOut;
    for (u32 nKey : p_objOps.unsavedKeys()) {
        const SensorControl* pControl = p_objOps.control(nKey);
        // A key without a control shows as its number and an unreadable value as "?", so key 12
        // with neither gives "12=?".
        std::string strName = pControl ? ctlShortName(*pControl) : std::to_string(nKey);
        int nValue = 0;
        std::string strValue =
            p_objOps.controller().getParameter(static_cast<int>(nKey), nValue) ? std::to_string(nValue) : "?";
        strOut += (strOut.empty() ? "" : ", ") + strName + "=" + strValue;
    }
    return strOut;
}
