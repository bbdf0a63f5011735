// SPDX-License-Identifier: Apache-2.0
// What a host adds to the server: routes and state of its own. The tool's
// simulated camera adds its journals, simulator controls and simulated day
// (host/sim/console/); the camera part calls this and knows nothing of what
// stands behind it.
#pragma once
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>
#include "SensorServer.h"

class CtlServerExtension {
public:
    virtual ~CtlServerExtension() = default;
    // Once, in bind(), beside the server's own routes.
    virtual void addRoutes(SensorServerImpl& p_objImpl) = 0;
    // The rest run under the server's lock.
    // More fields of the state (/api/state, the event streams' "state").
    virtual void addState(nlohmann::json& p_objState) { (void)p_objState; }
    // After a request that reached the ISP outside the change events (a
    // set the ISP refused, a lens step).
    virtual void afterIsp() {}
    // A call into the library (a style build, a reset): the host may
    // silence its console lines.
    virtual void libraryCall(const std::function<void()>& p_fnCall) { p_fnCall(); }
    // An event stream's cursor as it opens, then at each step what is new
    // for it, as named events.
    virtual nlohmann::json openStream() { return nullptr; }
    virtual void streamStep(nlohmann::json& p_objCursor,
                            std::vector<std::pair<std::string, nlohmann::json>>& p_vecEvents) {
        (void)p_objCursor;
        (void)p_vecEvents;
    }
};

struct SensorServerAccess {
    static SensorServerImpl& impl(SensorServer& p_objServer) { return *p_objServer.m_pImpl; }
};

// Before bind(): the host's extension, which outlives the server.
void ctlServerExtend(SensorServer& p_objServer, CtlServerExtension& p_objExtension);
