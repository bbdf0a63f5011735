// SPDX-License-Identifier: Apache-2.0
// serve --onvif: the ONVIF service under /onvif/ on the console's server,
// with its limits and under its lock, over the session's controller.
#include "CtlServerInternal.h"
#ifdef SENSOR_WITH_ONVIF
#include "OnvifService.h"

namespace {

struct CtlOnvifMount {
    explicit CtlOnvifMount(CtlServerImpl& p_objImpl, onvifsoap::ServiceConfig p_stConfig)
        : objCamera(p_objImpl.objSession.controller()),
          objUsers(authUsersPath(p_objImpl.objSession.settings().strRoot)),
          objService(objCamera, objUsers, std::move(p_stConfig)) {}
    onvifmap::ControllerCamera objCamera;
    // The work folder's users file, as `sensorctl users` keeps it: read
    // again when it changes, so a user added while serving counts at once.
    onvifsoap::FileUsers objUsers;
    onvifsoap::Service objService;
};

}  // namespace

bool ctlOnvifAvailable() { return true; }

void ctlMountOnvif(CtlServerImpl& p_objImpl) {
    const MachineInfo& objMachine = p_objImpl.objSession.machine();
    onvifsoap::ServiceConfig stConfig;
    stConfig.strModel = objMachine.getHardwareCode().empty() ? "IPC" : objMachine.getHardwareCode();
    stConfig.strHardware = objMachine.getHardwareModel().empty() ? "0" : objMachine.getHardwareModel();
    stConfig.strFirmware = SENSORCTL_VERSION;
    stConfig.pLock = &p_objImpl.objLock;
    auto pMount = std::make_shared<CtlOnvifMount>(p_objImpl, stConfig);
    // The page reads the descriptors again after a change made over ONVIF.
    pMount->objService.onChange([&p_objImpl]() {
        std::lock_guard<std::mutex> objGuard(p_objImpl.objLock);
        p_objImpl.bHaveControls = false;
    });
    pMount->objService.mount(p_objImpl.objHttp);
    p_objImpl.pOnvif = pMount;
}

#else

bool ctlOnvifAvailable() { return false; }
void ctlMountOnvif(CtlServerImpl&) {}

#endif
