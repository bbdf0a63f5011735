// SPDX-License-Identifier: Apache-2.0
// Inside the doors: the address rules every front end shares (the console's
// guard, the tool's warning), and what this build serves. The component's
// own interface is SensorServer.h.
#pragma once
#include <string>
#include "SensorServer.h"

// True when the build has the ONVIF service.
bool ctlOnvifAvailable();

// True when the build has the web console.
bool ctlServeAvailable();

// Whether a request's Host header ("name:port", "[v6]:port", or without
// the port when it is the default one: 80, 443 with TLS) names the console
// listening on p_strListen and p_nPort: that address; on a loopback
// address any loopback name; on a wildcard address (0.0.0.0, ::) an address
// literal or localhost. Never another port, never another name.
bool ctlServeHostAllowed(const std::string& p_strListen, int p_nPort, const std::string& p_strHost,
                         bool p_bTls = false);
// An Origin header: "http://" ("https://" with TLS) and an allowed host.
bool ctlServeOriginAllowed(const std::string& p_strListen, int p_nPort, const std::string& p_strOrigin,
                           bool p_bTls = false);
// 127.0.0.0/8, ::1 (also as ::ffff:127.x.y.z) and "localhost".
bool ctlServeIsLoopback(const std::string& p_strAddr);
bool ctlServeIsWildcard(const std::string& p_strAddr);
