// SPDX-License-Identifier: Apache-2.0
// The ONVIF service under /onvif/ on the console's server,
// with its limits and under its lock, over the console's operations layer:
// a change made over ONVIF is checked, sent and heard like one made on the
// page.
#include "console/Internal.h"
#ifdef SENSOR_WITH_ONVIF
#include "onvif/Discovery.h"
#include "onvif/Service.h"

namespace {

// The mapping's camera over a channel's operations layer. The service
// calls it under the console's lock (ServiceConfig::pLock).
class CtlOnvifCamera : public onvifmap::Camera {
public:
    explicit CtlOnvifCamera(SensorOps& p_objOps) : m_objOps(p_objOps) {}

    bool describe(SensorControlSet& p_stSet) override {
        if (!ops().current().ok()) return false;
        const SensorControlSet& stKept = ops().controls();
        // The mapping asks into the same set each time: after a first copy
        // only what values carry is copied, until the ops layer describes
        // again.
        if (&p_stSet != m_pCopied || ops().generation() != m_nCopied ||
            p_stSet.vecControls.size() != stKept.vecControls.size()) {
            p_stSet = stKept;
            m_pCopied = &p_stSet;
            m_nCopied = ops().generation();
            return true;
        }
        p_stSet.nCurScheme = stKept.nCurScheme;
        p_stSet.bDayNightSchemes = stKept.bDayNightSchemes;
        p_stSet.bLensLocked = stKept.bLensLocked;
        for (size_t i = 0; i < stKept.vecControls.size(); ++i) {
            SensorControl& stTo = p_stSet.vecControls[i];
            const SensorControl& stFrom = stKept.vecControls[i];
            stTo.nDefault = stFrom.nDefault;
            stTo.nValue = stFrom.nValue;
            stTo.vecSchemeValues = stFrom.vecSchemeValues;
            stTo.nFlags = stFrom.nFlags;
        }
        return true;
    }
    int apply(const std::vector<KeyVal>& p_vecValues) override {
        std::vector<OpsAssignment> vecItems;
        for (const KeyVal& stKv : p_vecValues)
            vecItems.push_back({std::to_string(stKv.key), std::to_string(stKv.value)});
        std::vector<KeyVal> vecApplied;
        OpsResult stResult = ops().set(vecItems, OpsSetOptions(), vecApplied);
        if (stResult.ok()) return 0;
        return stResult.nKey != 0 ? -static_cast<int>(stResult.nKey) : -static_cast<int>(p_vecValues.front().key);
    }
    bool setSchemeMode(int p_nMode, bool p_bPersist) override {
        int nScheme = ops().schemeState().nScheme;
        bool bOk = ops().setSchemeMode(p_nMode).ok();
        if (bOk && p_bPersist) bOk = persist();
        if (nScheme > 0) ops().selectScheme(nScheme);
        return bOk;
    }
    bool persist() override {
        int nScheme = -1;
        std::string strFile;
        return ops().flush(nScheme, strFile).ok();
    }
    bool currentScheme(int& p_nScheme) override { return ctl().getParamScheme(p_nScheme); }
    bool selectScheme(int p_nScheme) override { return ops().selectScheme(p_nScheme).ok(); }
    // The lens commands are direct ones: the controller's own.
    bool focusPosition(int& p_nPosition) override { return ctl().getFocusValue(p_nPosition); }
    bool setFocusPosition(int p_nPosition) override { return ctl().setFocusValue(p_nPosition); }
    bool focusStep(bool p_bFar) override { return p_bFar ? ctl().focusFar() : ctl().focusNear(); }
    bool focusMoving(bool& p_bMoving) override {
        int nStatus = 0;
        if (!ctl().getCmdExecStatus(KEY_MF_POSITION, nStatus)) return false;
        p_bMoving = nStatus != 0;
        return true;
    }

private:
    SensorOps& ops() { return m_objOps; }
    ISensorController& ctl() { return m_objOps.controller(); }
    SensorOps& m_objOps;
    const SensorControlSet* m_pCopied = nullptr;  // the set described into last
    unsigned m_nCopied = 0;                       // the ops layer's generation it holds
};

// The size of ONVIF's still pictures.
const int ONVIF_SNAPSHOT_WIDTH = 1280;
const int ONVIF_SNAPSHOT_HEIGHT = 720;

// A channel's still pictures, when the platform gives them. No lock: the
// platform answers from any thread.
std::function<bool(std::vector<uint8_t>&)> pictures(int p_nCameraId) {
    if (!SensorOps::snapshotAvailable()) return nullptr;
    return [p_nCameraId](std::vector<uint8_t>& p_vecJpeg) {
        return opsSnapshot(p_nCameraId, ONVIF_SNAPSHOT_WIDTH, ONVIF_SNAPSHOT_HEIGHT, p_vecJpeg).ok();
    };
}

struct CtlOnvifMount {
    CtlOnvifMount(SensorServerImpl& p_objImpl, onvifsoap::ServiceConfig p_stConfig)
        : objUsers(p_objImpl.stOptions.strUsersFile),
          objService(channels(p_objImpl), objUsers, std::move(p_stConfig)) {}

    // One video source and one profile per channel, in the server's order,
    // each over its channel's operations layer (which hears its events).
    std::vector<onvifsoap::Channel> channels(SensorServerImpl& p_objImpl) {
        std::vector<onvifsoap::Channel> vecOut;
        for (auto& pChannel : p_objImpl.vecChannels) {
            vecCameras.emplace_back(new CtlOnvifCamera(pChannel->objOps));
            const SensorServerChannel& stChannel = pChannel->stChannel;
            vecOut.push_back(
                {vecCameras.back().get(), stChannel.pVideo, stChannel.pController, pictures(stChannel.nCameraId)});
        }
        return vecOut;
    }

    std::vector<std::unique_ptr<CtlOnvifCamera>> vecCameras;
    // The users file, as `sensorctl users` keeps it: read again when it
    // changes, so a user added while serving counts at once.
    onvifsoap::FileUsers objUsers;
    onvifsoap::Service objService;
    onvifsoap::Discovery objDiscovery;  // Bye when the server goes
};

}  // namespace

bool ctlOnvifAvailable() { return true; }

std::string ctlOnvifEndpointPath(const std::string& p_strRoot) {
    return p_strRoot + "/mnt/mtd/code/config_file/onvif-endpoint";
}

bool ctlMountOnvif(SensorServerImpl& p_objImpl, std::string& p_strError) {
    const SensorServerOptions& stOptions = p_objImpl.stOptions;
    onvifsoap::ServiceConfig stConfig;
    stConfig.strModel = stOptions.strModel.empty() ? "IPC" : stOptions.strModel;
    stConfig.strHardware = stOptions.strHardware.empty() ? "0" : stOptions.strHardware;
    stConfig.strHardwareScope = stConfig.strModel;
    stConfig.strName = stConfig.strModel;
    stConfig.strFirmware = stOptions.strFirmware.empty() ? SENSOR_SERVER_VERSION : stOptions.strFirmware;
    stConfig.pLock = &p_objImpl.objLock;
    // The same endpoint reference at every start: a video-management
    // system knows the camera again after a restart.
    if (stOptions.strEndpointFile.empty()) {
        stConfig.strEndpoint = onvifsoap::discoveryUuid();
    } else if (!onvifsoap::keptEndpoint(stOptions.strEndpointFile, stConfig.strEndpoint, p_strError)) {
        return false;
    }
    auto pMount = std::make_shared<CtlOnvifMount>(p_objImpl, stConfig);
    // The console server's own routes: bodies read under its cap.
    p_objImpl.objHttp.Post(pMount->objService.httpPattern(), pMount->objService.httpHandler());
    p_objImpl.objHttp.Get(pMount->objService.httpPattern(), pMount->objService.httpHandler());
    p_objImpl.pOnvif = pMount;
    return true;
}

void ctlStopOnvif(SensorServerImpl& p_objImpl) {
    if (auto pMount = std::static_pointer_cast<CtlOnvifMount>(p_objImpl.pOnvif)) pMount->objService.stopEvents();
}

void ctlOnvifRefusal(httplib::Response& p_objRes) {
    // The reason the console's refusal gave, in a SOAP fault.
    std::string strWhy = "the request is refused";
    json objBody = json::parse(p_objRes.body, nullptr, false);
    if (objBody.is_object() && objBody.contains("error") && objBody["error"].is_string())
        strWhy = objBody["error"].get<std::string>();
    if (p_objRes.status == 408) strWhy = "the request did not arrive in time";
    onvifsoap::HttpResponse stFault = onvifsoap::faultFor(p_objRes.status, strWhy);
    p_objRes.headers.erase("Content-Type");
    p_objRes.set_content(stFault.strBody, stFault.strContentType);
}

bool ctlStartOnvifDiscovery(SensorServerImpl& p_objImpl, std::string& p_strError) {
    auto pMount = std::static_pointer_cast<CtlOnvifMount>(p_objImpl.pOnvif);
    if (!pMount) return true;
    const std::string& strListen = p_objImpl.stOptions.strListen;
    onvifsoap::DiscoveryConfig stConfig;
    stConfig.strAddress = pMount->objService.config().strEndpoint;
    // On every address: each asker gets the address it reaches.
    std::string strHost = ctlServeIsWildcard(strListen) ? "{host}" : strListen;
    if (strHost.find(':') != std::string::npos) strHost = "[" + strHost + "]";
    stConfig.strXAddr = std::string(p_objImpl.objHttp.tls() ? "https://" : "http://") + strHost + ":" +
                        std::to_string(p_objImpl.nPort) + pMount->objService.config().strBase + "/device_service";
    stConfig.vecScopes = pMount->objService.scopes();
    stConfig.nPort = p_objImpl.stOptions.nDiscoveryPort;
    if (ctlServeIsLoopback(strListen)) {
        // Only this machine: no group to join, Hello and Bye to its own
        // discovery port.
        stConfig.strBind = "127.0.0.1";
        stConfig.bMulticast = false;
        stConfig.strAnnounceTo = "127.0.0.1:3702";
    }
    return pMount->objDiscovery.start(stConfig, p_strError);
}

#else

bool ctlOnvifAvailable() { return false; }
std::string ctlOnvifEndpointPath(const std::string&) { return ""; }
bool ctlMountOnvif(SensorServerImpl&, std::string&) { return true; }
void ctlStopOnvif(SensorServerImpl&) {}
void ctlOnvifRefusal(httplib::Response&) {}
bool ctlStartOnvifDiscovery(SensorServerImpl&, std::string&) { return true; }

#endif
