// SPDX-License-Identifier: Apache-2.0
/// \file
/// The doors of a camera in one component: an HTTP server (with its limits,
/// optional TLS and logins against a users file) that serves the web
/// console and its JSON API and events, the ONVIF Device, Media and Imaging
/// services and WS-Discovery over the controllers a camera application
/// already owns, one per channel. The application starts it after init()
/// of each controller and stops it before their uinit(); the daemon
/// `sensord` is such an application. docs/web-console.md describes the API,
/// docs/onvif.md the ONVIF service, docs/operations.md who owns a folder.
///
/// The class crosses the library's boundary with std::string and
/// std::vector, as ISensorController does: build with the same C++ library
/// (GCC's libstdc++, _GLIBCXX_USE_CXX11_ABI=1).
#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <vector>
#include "SensorTypes.h"

class ISensorController;
class VideoStreamModule;

/// What one client may cost the server.
struct SensorServerLimits {
    size_t nMaxConnections = 64;  ///< open connections in all
    size_t nMaxPerClient = 16;    ///< open connections of one client address
    /// With every place taken, a connection that has not sent a whole
    /// request head within this (or whose address holds more places than
    /// the newcomer's) gives its place to a new one.
    int nHeadMs = 2000;
    int nRequestMs = 10000;            ///< headers and body of one request, and a TLS handshake
    int nIdleMs = 5000;                ///< a kept-alive connection waiting for its next request
    int nWriteMs = 10000;              ///< an answer's bytes to leave (a client that reads nothing)
    size_t nBodyMax = 64 * 1024;       ///< a request body, whatever its framing (larger: 413)
    size_t nHeaderMax = 16 * 1024;     ///< request line and headers
    size_t nKeepAliveRequests = 1000;  ///< requests on one connection
};

/// One channel the server serves: a controller the application owns.
struct SensorServerChannel {
    ISensorController* pController = nullptr;   ///< initialised, outlives the server
    int nCameraId = 1;                          ///< the id given to setChannelID() (1, 2, ...)
    const VideoStreamModule* pVideo = nullptr;  ///< its streams (ONVIF's encoder configuration); may be null
    std::string strName;                        ///< shown by the console and ONVIF; empty: "Channel N"
};

/// How the server listens and what it serves.
struct SensorServerOptions {
    std::string strListen = "127.0.0.1";  ///< address to listen on ("0.0.0.0", "::": every one)
    int nPort = 8080;                     ///< TCP port; 0 picks a free one (port() tells)
    SensorServerLimits stLimits;          ///< what a client may cost
    std::string strCert;                  ///< TLS: a PEM certificate (chain); with strKey, or neither
    std::string strKey;                   ///< TLS: its PEM key
    /// The users file (docs/web-console.md, "Users"). Requests log in off
    /// the loopback always, on it with bLoginOnLoopback; ONVIF asks it too.
    std::string strUsersFile;
    bool bLoginOnLoopback = false;       ///< logins on the loopback too
    std::string strRealm = "sensorctl";  ///< HTTP Digest realm of the console
    unsigned nLoginFails = 5;            ///< failed logins of one address within nLoginWindow ...
    int nLoginWindow = 60;               ///< ... seconds ...
    int nLoginLockout = 60;              ///< ... make it wait this many seconds
    bool bOnvif = true;                  ///< the ONVIF services under /onvif/
    int nDiscoveryPort = -1;             ///< >= 0 with bOnvif: WS-Discovery on this UDP port (3702; 0 a free one)
    std::string strModel;                ///< ONVIF GetDeviceInformation's model; empty: "IPC"
    std::string strHardware;             ///< its hardware id; empty: "0"
    std::string strFirmware;             ///< its firmware version; empty: this component's version
    /// Where the ONVIF endpoint reference is kept (made at the first start),
    /// so that a video-management system knows the camera again after a
    /// restart; empty: a new one at each start.
    std::string strEndpointFile;
};

class SensorServerImpl;

/// The server over a camera's channels. Not copyable; every method but
/// stop() from the thread that owns it.
class SNS_EXPORT SensorServer {
public:
    /// Over the channels (at least one), which outlive the server.
    explicit SensorServer(const std::vector<SensorServerChannel>& p_vecChannels);
    /// Stops serving (stop()) and ends every connection.
    ~SensorServer();
    SensorServer(const SensorServer&) = delete;
    SensorServer& operator=(const SensorServer&) = delete;

    /// Sets up TLS and logins, binds the address and port and starts
    /// WS-Discovery (Hello); false with p_strError set (a port in use, a
    /// users file without an administrator where logins are asked, a
    /// certificate that does not load).
    bool bind(const SensorServerOptions& p_stOptions, std::string& p_strError);
    /// The bound port (after bind()).
    int port() const;
    /// "http://127.0.0.1:8080/" ("https://" with TLS; a wildcard address as 127.0.0.1).
    std::string url() const;
    /// Serves until stop(); false when serving failed.
    bool run();
    /// Ends run() and every connection and event stream, WS-Discovery with
    /// a Bye; from any thread, also before run().
    void stop();

private:
    friend struct SensorServerAccess;
    std::unique_ptr<SensorServerImpl> m_pImpl;
};
