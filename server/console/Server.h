// SPDX-License-Identifier: Apache-2.0
// The web console: an HTTP server in the tool over one controller of the
// session, serving a JSON API and the page embedded at build time.
// The API and the security choices are described in docs/web-console.md.
#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include "sim/Session.h"

// What one client may cost the server (docs/web-console.md, "Limits and
// timeouts").
struct CtlHttpLimits {
    size_t nMaxConnections = 64;  // open connections in all
    size_t nMaxPerClient = 16;    // open connections of one client address
    // With every place taken, a connection that has not sent a whole request
    // head within this (or whose address holds more places than the
    // newcomer's) gives its place to a new one.
    int nHeadMs = 2000;
    int nRequestMs = 10000;            // headers and body of one request, and a TLS handshake
    int nIdleMs = 5000;                // a kept-alive connection waiting for its next request
    int nWriteMs = 10000;              // an answer's bytes to leave (a client that reads nothing)
    size_t nBodyMax = 64 * 1024;       // a request body, whatever its framing
    size_t nHeaderMax = 16 * 1024;     // request line and headers
    size_t nKeepAliveRequests = 1000;  // requests on one connection
};

struct CtlServeOptions {
    std::string strListen = "127.0.0.1";
    int nPort = 8080;             // 0: a free port
    size_t nBodyMax = 64 * 1024;  // larger request bodies are refused
    // The tool's own program, run for a simulated day; empty: this process's.
    std::string strTool;
    CtlHttpLimits stLimits;  // its nBodyMax is nBodyMax above
    // TLS: a PEM certificate (chain) and its key; both or neither.
    std::string strCert;
    std::string strKey;
    // The users file; logins are asked off the loopback, and on it too
    // with bLoginOnLoopback.
    std::string strUsersFile;
    bool bLoginOnLoopback = false;
    std::string strRealm = "sensorctl";
    // Failed logins: after nLoginFails within nLoginWindow seconds an
    // address waits nLoginLockout seconds.
    unsigned nLoginFails = 5;
    int nLoginWindow = 60;
    int nLoginLockout = 60;
    bool bOnvif = false;      // the ONVIF service under /onvif/ (docs/onvif.md)
    int nDiscoveryPort = -1;  // >= 0 with bOnvif: WS-Discovery on this UDP port (0: a free one)
};

// True when the tool was built with the ONVIF service.
bool ctlOnvifAvailable();

// True when the tool was built with the web console.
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
