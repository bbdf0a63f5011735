// SPDX-License-Identifier: Apache-2.0
// The camera the daemon serves: a controller per channel over the platform
// the daemon was linked with. Over the simulator (a host) the simulated
// camera's part provides it (host/sim/daemon/); on a camera, the platform's
// own files (PlatformCamera.cpp).
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "SensorServer.h"
#include "daemon/Config.h"

class DaemonCamera {
public:
    virtual ~DaemonCamera() = default;
    // The work folder: p_stConfig's root, else this camera's default.
    virtual std::string root(const DaemonConfig& p_stConfig) const = 0;
    // Makes the work folder ready before it is held (a new one seeded).
    virtual bool prepare(const DaemonConfig& p_stConfig, std::string& p_strError) {
        (void)p_stConfig;
        (void)p_strError;
        return true;
    }
    // Opens the work folder and a controller per channel (p_stConfig's
    // channels, else every channel the machine information lists); false
    // with p_strError.
    virtual bool open(const DaemonConfig& p_stConfig, std::string& p_strError) = 0;
    // The open channels, in id order.
    virtual std::vector<SensorServerChannel> channels() = 0;
    // The identity ONVIF shows and where its endpoint reference is kept.
    virtual void identify(SensorServerOptions& p_stOptions) = 0;
    // Before bind(): what the camera adds to the server (the simulated
    // camera's routes); nothing on a camera.
    virtual void extend(SensorServer& p_objServer) { (void)p_objServer; }
    // A call into the library whose console lines the camera may silence
    // (the simulated camera's, which stand for nothing on a host).
    virtual void libraryCall(const std::function<void()>& p_fnCall) { p_fnCall(); }
    // Ends every controller (uinit).
    virtual void close() = 0;
};

// The camera of the platform this program is linked with.
std::unique_ptr<DaemonCamera> daemonCamera();
