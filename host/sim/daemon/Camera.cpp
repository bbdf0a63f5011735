// SPDX-License-Identifier: Apache-2.0
// sensord over the simulator: the simulated camera of the tool's session,
// every channel of it, in a work folder seeded from the sample tree, with
// the simulated camera's routes (journals, simulator controls, simulated
// day) on the console.
#include <unistd.h>
#include <climits>
#include "console/Internal.h"
#include "daemon/Camera.h"
#include "sim/Mute.h"
#include "sim/Session.h"
#include "sim/Workspace.h"
#include "sim/console/Extension.h"

namespace {

// The simulated day runs the tool: the sensorctl beside this program.
std::string toolBeside() {
    char szPath[PATH_MAX];
    ssize_t nLen = ::readlink("/proc/self/exe", szPath, sizeof(szPath) - 1);
    // An empty result makes the simulated day fall back to this process's own program.
    if (nLen <= 0) return "";
    // readlink() writes no terminator, so the text is built from the returned length.
    std::string strSelf(szPath, static_cast<size_t>(nLen));
    // Keeps the folder with its slash: "/usr/bin/sensord" gives "/usr/bin/sensorctl".
    return strSelf.substr(0, strSelf.rfind('/') + 1) + "sensorctl";
}

// One session serves the whole life of the camera. open() must succeed before extend(), which
// dereferences the extension that open() creates as its last step.
class SimCamera : public DaemonCamera {
public:
    // A configured folder wins over the default. The result can be empty, so prepare() and open()
    // both test it before use.
    std::string root(const DaemonConfig& p_stConfig) const override {
        return p_stConfig.strRoot.empty() ? ctlDefaultRoot() : p_stConfig.strRoot;
    }

    bool prepare(const DaemonConfig& p_stConfig, std::string& p_strError) override {
        if (root(p_stConfig).empty()) {
            p_strError = "no work folder: give --root, or set SENSOR_ROOT or HOME";
            return false;
        }
        return prepareWorkspace(root(p_stConfig), ctlFindSample(), false, p_strError);
    }

    bool open(const DaemonConfig& p_stConfig, std::string& p_strError) override {
        CtlSettings stSettings;
        stSettings.strRoot = root(p_stConfig);
        if (stSettings.strRoot.empty()) {
            p_strError = "no work folder: give --root, or set SENSOR_ROOT or HOME";
            return false;
        }
        stSettings.strSeed = ctlFindSample();
        // The first configured channel becomes the session's own, or channel 1 when none is named.
        // openChannels() below still gets the full list, the first one included.
        stSettings.nChannel = p_stConfig.vecChannels.empty() ? 1 : p_stConfig.vecChannels.front();
        stSettings.bRealTime = true;
        stSettings.bQuiet = true;
        if (!m_objSession.open(stSettings, p_strError)) return false;
        if (!m_objSession.openChannels(p_stConfig.vecChannels, p_strError)) return false;
        // Made only once the session and its channels are open, since its constructor reads the
        // session's settings.
        m_pExtension.reset(new CtlSimExtension(m_objSession, toolBeside()));
        return true;
    }

    std::vector<SensorServerChannel> channels() override { return ctlSimServerChannels(m_objSession); }

    // Overwrites all three fields whatever they held, unlike CtlServer::bind(), which fills only
    // the empty ones.
    void identify(SensorServerOptions& p_stOptions) override {
        p_stOptions.strModel = m_objSession.machine().getHardwareCode();
        p_stOptions.strHardware = m_objSession.machine().getHardwareModel();
        p_stOptions.strEndpointFile = ctlOnvifEndpointPath(m_objSession.settings().strRoot);
    }

    void extend(SensorServer& p_objServer) override { ctlServerExtend(p_objServer, *m_pExtension); }

    void libraryCall(const std::function<void()>& p_fnCall) override {
        CtlMute objMute(m_objSession.muteLibrary());
        p_fnCall();
    }

    void close() override {
        // The journal is skipped while the session is still open; the mute that follows then
        // covers the whole of the session's close, as it is destroyed after it.
        m_objSession.journal().skip();
        CtlMute objMute(m_objSession.muteLibrary());
        m_objSession.close();
    }

private:
    // Declared before the extension, which holds a reference to it: members are destroyed in
    // reverse order, so the extension goes first.
    CtlSession m_objSession;
    std::unique_ptr<CtlSimExtension> m_pExtension;
};

}  // namespace

// Each call makes a new, unopened camera that the caller owns.
std::unique_ptr<DaemonCamera> daemonCamera() { return std::unique_ptr<DaemonCamera>(new SimCamera()); }
