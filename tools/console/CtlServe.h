// SPDX-License-Identifier: Apache-2.0
// The web console: an HTTP server in the tool over one controller of the
// session, serving a JSON API and the page embedded at build time.
// The API and the security choices are described in docs/web-console.md.
#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include "OpsSession.h"

struct CtlServeOptions {
    std::string strListen = "127.0.0.1";
    int nPort = 8080;             // 0: a free port
    size_t nBodyMax = 64 * 1024;  // larger request bodies are refused
    // The tool's own program, run for a simulated day; empty: this process's.
    std::string strTool;
};

// True when the tool was built with the web console.
bool ctlServeAvailable();

// Whether a request's Host header ("name:port", "[v6]:port") names the
// console listening on p_strListen and p_nPort: that address; on a loopback
// address any loopback name; on a wildcard address (0.0.0.0, ::) an address
// literal or localhost. Never another port, never another name.
bool ctlServeHostAllowed(const std::string& p_strListen, int p_nPort, const std::string& p_strHost);
// An Origin header: "http://" and an allowed host.
bool ctlServeOriginAllowed(const std::string& p_strListen, int p_nPort, const std::string& p_strOrigin);
bool ctlServeIsLoopback(const std::string& p_strAddr);
bool ctlServeIsWildcard(const std::string& p_strAddr);

class CtlServerImpl;

class CtlServer {
public:
    explicit CtlServer(CtlSession& p_objSession);
    ~CtlServer();
    CtlServer(const CtlServer&) = delete;
    CtlServer& operator=(const CtlServer&) = delete;

    // Binds the address and port; false with p_strError set.
    bool bind(const CtlServeOptions& p_stOptions, std::string& p_strError);
    int port() const;
    // "http://127.0.0.1:8080/"
    std::string url() const;
    // Serves until stop(); false when serving failed.
    bool run();
    // From any thread.
    void stop();

private:
    std::unique_ptr<CtlServerImpl> m_pImpl;
};
