// SPDX-License-Identifier: Apache-2.0
// The tool's web console: the camera's doors (SensorServer) over the
// session's controller, with what only the simulated camera has: the
// journals of what the ISP and the video module received, the simulator's
// day/night state and clock, and the timeline of a simulated day.
#pragma once
#include <memory>
#include <string>
#include "console/Server.h"
#include "sim/Session.h"

// serve's options: the doors', ONVIF off unless asked.
struct CtlServeOptions : SensorServerOptions {
    CtlServeOptions() { bOnvif = false; }
    // The tool's own program, run for a simulated day; empty: this process's.
    std::string strTool;
};

class CtlSimExtension;

class CtlServer {
public:
    explicit CtlServer(CtlSession& p_objSession);
    ~CtlServer();
    CtlServer(const CtlServer&) = delete;
    CtlServer& operator=(const CtlServer&) = delete;

    // As SensorServer's.
    bool bind(const CtlServeOptions& p_stOptions, std::string& p_strError);
    int port() const;
    std::string url() const;
    bool run();
    void stop();

private:
    CtlSession& m_objSession;
    std::unique_ptr<CtlSimExtension> m_pExtension;
    std::unique_ptr<SensorServer> m_pServer;  // goes before the extension it calls
};
