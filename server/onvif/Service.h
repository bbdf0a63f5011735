// SPDX-License-Identifier: Apache-2.0
// The ONVIF SOAP 1.2 service of one camera channel: Device, Media, Media2
// and Imaging over the mapping component (OnvifMap.h). A camera
// application starts it over its own controller and users; `sensorctl
// serve` mounts it under /onvif/ on the console's server and limits. The
// request handling knows no socket: handle() takes one HTTP request and
// never throws, whatever the input. docs/onvif.md lists the operations.
#pragma once
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>
#include "onvif/Auth.h"
#include "OnvifMap.h"
#include "onvif/Xml.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace onvifsoap {

struct ServiceConfig {
    std::string strManufacturer = "sensorcontroller";
    std::string strModel = "IPC";
    std::string strFirmware = "1.0.0";
    std::string strSerial = "0";
    std::string strHardware = "0";
    // onvif://www.onvif.org/... scopes, fixed ones.
    std::vector<std::string> vecScopes = {"onvif://www.onvif.org/Profile/Streaming",
                                          "onvif://www.onvif.org/type/video_encoder",
                                          "onvif://www.onvif.org/name/sensorcontroller"};
    std::string strSourceToken = "VideoSource_1";
    int nWidth = 1920;
    int nHeight = 1080;
    float fFramerate = 25;
    std::string strRealm = "ONVIF";
    // The clock Created is checked against and GetSystemDateAndTime answers.
    std::function<time_t()> fnNow = [] { return std::time(nullptr); };
    // Mount point of the services ("/onvif"): XAddrs are this under the
    // request's Host.
    std::string strBase = "/onvif";
    // The lock operations run under: the host's own when it has one (the
    // console's, so a SOAP change and an API request never interleave),
    // else the service's.
    std::mutex* pLock = nullptr;
    // Failed logins from one address within a minute before it waits a
    // minute.
    unsigned nLoginFails = 5;
};

struct HttpRequest {
    std::string strMethod = "POST";
    std::string strPath;
    std::string strTarget;  // path and query as sent (HTTP Digest's uri)
    std::string strPeer;    // the client's address (failed logins are counted by it)
    std::string strHost;    // the Host header, for the XAddrs
    std::string strContentType;
    std::string strAuthorization;  // the Authorization header
    std::string strBody;
};

struct HttpResponse {
    int nStatus = 200;
    std::string strContentType = "application/soap+xml; charset=utf-8";
    std::string strBody;
    std::vector<std::pair<std::string, std::string>> vecHeaders;
};

// A SOAP fault to answer.
struct Fault {
    std::string strCode = "env:Sender";
    std::string strSubcode;
    std::string strDetail;
    std::string strReason;
    int nHttp = 400;  // Sender faults 400, Receiver faults 500
};

class Service {
public:
    Service(onvifmap::Camera& p_objCamera, Users& p_objUsers, ServiceConfig p_stConfig = ServiceConfig());

    HttpResponse handle(const HttpRequest& p_stRequest);

    // Mounts POST <base>/... on an HTTP server (its body cap and timeouts
    // stay the server's).
    void mount(httplib::Server& p_objServer);
    // The same as one handler and its path pattern, for a server with
    // routing of its own.
    std::function<void(const httplib::Request&, httplib::Response&)> httpHandler();
    std::string httpPattern() const { return m_stConfig.strBase + "/[A-Za-z0-9_]+"; }

    // Called after every operation that changed a setting or a scheme.
    void onChange(std::function<void()> p_fnChanged) { m_fnChanged = std::move(p_fnChanged); }

    const ServiceConfig& config() const { return m_stConfig; }

    struct Call;  // one request on its way (Service.cpp)

private:
    HttpResponse dispatch(const HttpRequest& p_stRequest);
    onvifmap::Camera& m_objCamera;
    Users& m_objUsers;
    ServiceConfig m_stConfig;
    Authenticator m_objAuth;
    onvifmap::Imaging m_objImaging;
    std::mutex m_objLock;  // one operation at a time over the camera
    std::function<void()> m_fnChanged;
};

// The SOAP 1.2 envelope around a body, with the prefixes the responses use.
std::string envelope(const std::string& p_strBody);
std::string faultBody(const Fault& p_stFault);

}  // namespace onvifsoap
