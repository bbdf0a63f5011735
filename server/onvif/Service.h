// SPDX-License-Identifier: Apache-2.0
// The ONVIF SOAP 1.2 service of a camera's channels: Device, Media, Media2,
// Imaging and Events over the mapping component (OnvifMap.h), one video
// source and one profile per channel. A camera application starts it over
// its own controllers and users; `sensorctl serve` mounts it under /onvif/
// on the console's server and limits. The request handling knows no socket:
// handle() takes one HTTP request and never throws, whatever the input.
// docs/onvif.md lists the operations.
#pragma once
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>
#include "onvif/Auth.h"
#include "OnvifMap.h"
#include "SensorEvents.h"
#include "VideoStreamModule.h"
#include "onvif/Xml.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace onvifsoap {

class Events;  // the Event service's subscriptions (Events.cpp)

// One camera channel: a video source, its profile and its settings.
struct Channel {
    onvifmap::Camera* pCamera = nullptr;  // its settings; outlives the service
    // Its streams, the profile's encoder configuration from the first one;
    // null: ServiceConfig's picture.
    const VideoStreamModule* pVideo = nullptr;
    // Its change events become ONVIF event messages; null: no events of
    // this channel (a host may publish() them itself).
    ISensorController* pEvents = nullptr;
    // Its still pictures (GetSnapshotUri, and GET <base>/snapshot_N behind
    // the same logins): a JPEG of the channel now, false when it gives
    // none. Null: no pictures, GetSnapshotUri is not supported. Called
    // from the request's thread, without the camera's lock.
    std::function<bool(std::vector<uint8_t>&)> fnSnapshot;
};

struct ServiceConfig {
    std::string strManufacturer = "sensorcontroller";
    std::string strModel = "IPC";
    std::string strFirmware = "1.0.0";
    std::string strSerial = "0";
    std::string strHardware = "0";
    // The WS-Discovery endpoint reference ("urn:uuid:..."), the same at
    // every start (keptEndpoint()).
    std::string strEndpoint = "urn:uuid:00000000-0000-0000-0000-000000000000";
    // The scopes' entries: onvif://www.onvif.org/name/..., /hardware/...,
    // /location/... (empty: left out); vecScopes come after them.
    std::string strName = "sensorcontroller";
    std::string strHardwareScope;  // empty: strModel
    std::string strLocation;
    std::vector<std::string> vecScopes = {"onvif://www.onvif.org/type/Network_Video_Transmitter"};
    // GetDNS and GetNTP: the configured servers (addresses or names).
    std::vector<std::string> vecDns;
    std::vector<std::string> vecNtp;
    std::string strSearchDomain;
    // The picture of a channel without a video module.
    int nWidth = 1920;
    int nHeight = 1080;
    float fFramerate = 25;
    // The encoders' bit rate limit (kbit/s), which the video module does
    // not say: the camera application's figure.
    int nBitrateKbps = 4096;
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
    // Events: pull-point subscriptions at once, messages each keeps for
    // its client (past it the oldest go), and the longest termination
    // time and PullMessages wait a client may ask (seconds).
    size_t nSubscriptionsMax = 8;
    size_t nMessagesMax = 64;
    int nTerminationMax = 3600;
    int nPullWaitMax = 60;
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
    int nHttp = 400;           // Sender faults 400, Receiver faults 500
    std::string strDetailXml;  // the element of env:Detail, if any
};

class Service {
public:
    // One channel per entry, VideoSource_1, Profile_1 ... in this order.
    Service(std::vector<Channel> p_vecChannels, Users& p_objUsers, ServiceConfig p_stConfig = ServiceConfig());
    // One channel without events or video module.
    Service(onvifmap::Camera& p_objCamera, Users& p_objUsers, ServiceConfig p_stConfig = ServiceConfig());
    ~Service();
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    HttpResponse handle(const HttpRequest& p_stRequest);

    // A change event of channel p_nChannel (0-based) for the pull points;
    // the subscriptions of Channel::pEvents come here. Any thread.
    void publish(size_t p_nChannel, const SensorEvent& p_stEvent);
    // Ends every PullMessages wait (the server stops).
    void stopEvents();

    // The scopes as GetScopes and WS-Discovery give them.
    std::vector<std::string> scopes() const;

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

    // A channel with its Imaging operations.
    struct Source {
        Channel stChannel;
        std::unique_ptr<onvifmap::Imaging> pImaging;
        int nSubscription = -1;  // of stChannel.pEvents
        Service* pOwner = nullptr;
        size_t nIndex = 0;
    };

private:
    HttpResponse dispatch(const HttpRequest& p_stRequest);
    // GET <base>/snapshot_N (Snapshot.cpp).
    HttpResponse snapshot(const HttpRequest& p_stRequest);
    std::vector<Source> m_vecSources;
    Users& m_objUsers;
    ServiceConfig m_stConfig;
    Authenticator m_objAuth;
    std::mutex m_objLock;  // one operation at a time over the camera
    std::function<void()> m_fnChanged;
    std::unique_ptr<Events> m_pEvents;
};

// The endpoint reference kept in p_strFile: read, or made once and
// written there (its folder made); false with p_strError when it can be
// neither read nor written.
bool keptEndpoint(const std::string& p_strFile, std::string& p_strEndpoint, std::string& p_strError);

// The SOAP 1.2 envelope around a body, with the prefixes the responses use.
std::string envelope(const std::string& p_strBody);
std::string faultBody(const Fault& p_stFault);
// The SOAP fault for an HTTP refusal made around the service (a body over
// the cap, a refused Host, ...): 401, 403 and 429 ter:NotAuthorized, other
// 4xx env:Sender ter:InvalidArgs, 5xx env:Receiver.
HttpResponse faultFor(int p_nStatus, const std::string& p_strReason);

}  // namespace onvifsoap
