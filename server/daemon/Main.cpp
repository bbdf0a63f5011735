// SPDX-License-Identifier: Apache-2.0
// sensord: the doors of a camera (SensorServer) over a controller per
// channel, as a service. The configuration is Config.h's, the service's
// parts Service.h's and Run.h's, the camera the linked platform's
// (Camera.h). docs/daemon.md and sensord.8 describe it.
#include <cstdio>
#include <string>
#include <vector>
#include "SensorServer.h"
#include "auth/Users.h"
#include "daemon/Camera.h"
#include "daemon/Config.h"
#include "daemon/Log.h"
#include "daemon/Run.h"
#include "daemon/Service.h"
#include "ops/Owner.h"
#include "ops/SensorOps.h"

namespace {

// Runs the daemon from command line to exit. main answers the options that only print, loads the
// configuration, then takes the work folder, opens the camera's channels and binds the server over
// them. Serving lasts until daemonServeUntilStopped returns; after that the server is destroyed,
// unflushed changes are logged and the camera is closed. The order matters: the folder is owned
// before the controllers start, and the switch back to root spans binding, handing over the
// identity file and writing the pid file, before privileges are dropped.
const char USAGE[] =
    "usage: sensord [--config FILE] [--check-config] [--print-config] [--background] [OPTION...]\n"
    "Serves the web console, the users and logins, ONVIF and WS-Discovery over the camera's channels.\n"
    "\n"
    "  -c, --config FILE  the configuration file (default: %s, when it exists)\n"
    "  --check-config     say what is wrong in the configuration (with its line), or OK\n"
    "  --print-config     the effective configuration as a file\n"
    "  --background       detach once serving (an init script's start)\n"
    "  -h, --help         this help\n"
    "  --version          the version\n"
    "\n"
    "Settings (each over the file's):\n";

// The server's options from the configuration.
SensorServerOptions serverOptions(const DaemonConfig& p_stConfig, const std::string& p_strRoot) {
    SensorServerOptions st;
    st.strListen = p_stConfig.strListen;
    st.nPort = p_stConfig.nPort;
    st.strCert = p_stConfig.strCert;
    st.strKey = p_stConfig.strKey;
    // The folder passed in is the camera's answer, not strRoot of the configuration, which may be
    // empty.
    st.strUsersFile = p_stConfig.strUsersFile.empty() ? authUsersPath(p_strRoot) : p_stConfig.strUsersFile;
    st.bLoginOnLoopback = p_stConfig.bLogin;
    st.strRealm = "sensord";
    st.bOnvif = p_stConfig.bOnvif;
    // With discovery off the configured port is replaced by -1, so one number carries both the
    // switch and the port.
    st.nDiscoveryPort = p_stConfig.discoveryOn() ? p_stConfig.nDiscoveryPort : -1;
    SensorServerLimits& stLimits = st.stLimits;
    // From int to size_t: the value must not be negative, as -1 would become the largest possible
    // limit.
    stLimits.nMaxConnections = static_cast<size_t>(p_stConfig.nMaxConnections);
    stLimits.nMaxPerClient = static_cast<size_t>(p_stConfig.nMaxPerClient);
    stLimits.nHeadMs = p_stConfig.nHeadMs;
    stLimits.nRequestMs = p_stConfig.nRequestMs;
    stLimits.nIdleMs = p_stConfig.nIdleMs;
    stLimits.nWriteMs = p_stConfig.nWriteMs;
    stLimits.nBodyMax = static_cast<size_t>(p_stConfig.nBodyMax);
    stLimits.nHeaderMax = static_cast<size_t>(p_stConfig.nHeaderMax);
    stLimits.nKeepAliveRequests = static_cast<size_t>(p_stConfig.nKeepAliveRequests);
    st.nLoginFails = static_cast<unsigned>(p_stConfig.nLoginFails);
    st.nLoginWindow = p_stConfig.nLoginWindow;
    st.nLoginLockout = p_stConfig.nLoginLockout;
    return st;
}

// Returns 1 so that a caller can log and leave in one statement. The text goes through "%s"
// because it may contain percent signs of its own.
int fail(const std::string& p_strWhy) {
    daemonLog(DaemonLogLevel::Error, "%s", p_strWhy.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    // Before any thread: the signals are waited for, not handled.
    daemonBlockSignals();
    DaemonCommandLine stLine;
    std::vector<DaemonOption> vecOptions;
    std::vector<DaemonConfigError> vecErrors;
    daemonParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), stLine, vecOptions, vecErrors);
    // Looked at before the errors, so --help works even beside a mistyped option.
    if (stLine.bHelp) {
        // USAGE is the printf format here: its one %s takes the default file's path, and any other
        // percent sign added to that text must be doubled.
        std::printf(USAGE, daemonDefaultConfigFile().c_str());
        std::fputs(daemonOptionsHelp().c_str(), stdout);
        return 0;
    }
    if (stLine.bVersion) {
        std::printf("sensord %s\n", SENSOR_DAEMON_VERSION);
        return 0;
    }
    DaemonConfig stConfig;
    // The file is not read when the command line is already wrong, so only the command line's
    // errors are listed then.
    if (vecErrors.empty()) daemonLoadConfig(stLine, vecOptions, daemonDefaultConfigFile(), stConfig, vecErrors);
    if (!vecErrors.empty()) {
        for (const DaemonConfigError& stError : vecErrors) std::fprintf(stderr, "%s\n", stError.text().c_str());
        if (!stLine.bCheckConfig) std::fprintf(stderr, "sensord: see sensord --help\n");
        // 1 tells a script that the checked configuration is bad, 2 that any other call was
        // refused because of it.
        return stLine.bCheckConfig ? 1 : 2;
    }
    if (stLine.bCheckConfig) {
        std::printf("configuration OK\n");
        return 0;
    }
    if (stLine.bPrintConfig) {
        std::fputs(daemonPrintConfig(stConfig).c_str(), stdout);
        return 0;
    }
    daemonLogSetup(stConfig.eLogLevel, stConfig.bSyslog, "sensord");
    std::string strError;
    if (stLine.bBackground && !daemonDetach(strError)) return fail(strError);

    std::unique_ptr<DaemonCamera> pCamera = daemonCamera();
    const std::string strRoot = pCamera->root(stConfig);
    // The folder's files are made as the user the daemon runs as.
    if (!daemonActAs(stConfig.strUser, stConfig.strGroup, strError)) return fail(strError);
    if (!daemonCheckWorkFolder(strRoot, daemonStaysRoot(stConfig.strUser), strError)) return fail(strError);
    if (!pCamera->prepare(stConfig, strError)) return fail(strError);
    // The folder is this daemon's for its whole life: a second one on it
    // refuses to start, a writing sensorctl command comes here.
    OpsFolderOwner objOwner;
    OpsOwnerInfo stHolder;
    // A busy folder is told apart by bHeld, which adds the hint about a second daemon; other
    // failures show strError alone.
    if (!objOwner.take(strRoot, "sensord", stHolder, strError))
        return fail(strError + (stHolder.bHeld ? ": a second daemon does not start on it" : ""));
    if (!pCamera->open(stConfig, strError)) return fail(strError);

    int nRet = 0;
    {
        // The server is built on the raw controller pointers from channels(), so this block ends,
        // and destroys it, before the camera closes below.
        SensorServer objServer(pCamera->channels());
        pCamera->extend(objServer);
        SensorServerOptions stOptions = serverOptions(stConfig, strRoot);
        // Must come before binding: it can fill in strEndpointFile, which the chain below hands to
        // the run-as user.
        pCamera->identify(stOptions);
        // The pid file while still root: /var/run is root's.
        // Binding may make the kept ONVIF identity, as root: it goes to the user too.
        bool bBound = daemonActAsRoot(strError) && objServer.bind(stOptions, strError) &&
                      daemonGiveToUser(stOptions.strEndpointFile, stConfig.strUser, stConfig.strGroup, strError) &&
                      daemonWritePidFile(stConfig.strPidFile, strError) &&
                      daemonDropPrivileges(stConfig.strUser, stConfig.strGroup, strError);
        if (!bBound) {
            // No early return: the code after this block still has to close the camera.
            nRet = fail(strError);
        } else {
            daemonLog(DaemonLogLevel::Notice, "serving %s on %s (%zu channel%s, work folder %s)",
                      stOptions.bOnvif ? "the console and ONVIF" : "the console", objServer.url().c_str(),
                      pCamera->channels().size(), pCamera->channels().size() == 1 ? "" : "s", strRoot.c_str());
            objOwner.announce(objServer.url());
            daemonReady();
            DaemonLife stLife;
            stLife.fnRun = [&objServer]() { return objServer.run(); };
            stLife.fnStop = [&objServer]() { objServer.stop(); };
            stLife.fnReload = [&]() {
                // Changes stConfig in place, so the next reload compares with what this one left.
                daemonReloadConfig(stLine, vecOptions, daemonDefaultConfigFile(), stConfig);
                daemonReloadUsers(stOptions.strUsersFile);
            };
            nRet = daemonServeUntilStopped(stLife);
        }
    }
    // Only a flush stores: what was changed and not flushed is named.
    for (const SensorServerChannel& stChannel : pCamera->channels()) {
        // Built after serving has ended but before close(), since reading the values needs live
        // controllers.
        SensorOps objOps(*stChannel.pController, stChannel.nCameraId);
        objOps.setLibraryCall(
            [&pCamera](SensorOps::Call, const std::function<void()>& p_fnCall) { pCamera->libraryCall(p_fnCall); });
        std::string strUnsaved = daemonUnsavedText(objOps);
        if (!strUnsaved.empty())
            daemonLog(DaemonLogLevel::Warning, "channel %d: not flushed, lost at this stop: %s", stChannel.nCameraId,
                      strUnsaved.c_str());
    }
    pCamera->close();
    daemonRemovePidFile(stConfig.strPidFile);
    return nRet;
}
