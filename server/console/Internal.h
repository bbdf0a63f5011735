// SPDX-License-Identifier: Apache-2.0
// Inside the doors: the server's state, shared by its parts.
#pragma once
#include <httplib.h>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>
#include "auth/Auth.h"
#include "console/Server.h"
#include "console/Extension.h"
#include "http/Server.h"
#include "SensorControls.h"
#include "SensorEvents.h"
#include "ops/SensorOps.h"

using nlohmann::json;

// A request the API refuses: its status and the one-line reason.
struct CtlApiError : std::runtime_error {
    CtlApiError(int p_nStatus, const std::string& p_strWhy, json p_objMore = json())
        : std::runtime_error(p_strWhy), nStatus(p_nStatus), objMore(std::move(p_objMore)) {}
    int nStatus;
    json objMore;  // extra fields of the error document
};

// The controller's change events, fanned out to the event streams of
// /api/events (Events.cpp). The controller's subscriber thread
// queues them; each stream's worker thread takes its own.
class CtlEventHub {
public:
    // At most this many streams at once: each holds one of the server's
    // worker threads for as long as it lasts.
    static const size_t STREAMS_MAX = 4;
    // Events a stream keeps for a slow reader; past it, it loses the oldest
    // and is told how many.
    static const size_t QUEUE_MAX = 1024;

    // Subscribes to the controller's events; p_pOps (which outlives the
    // hub) hears each, so what it keeps follows what another caller or the
    // sensor thread changed.
    void start(ISensorController& p_objCtl, SensorOps* p_pOps = nullptr);
    // Ends every stream and the subscription; from any thread.
    void stop();
    // A new stream's id, or -1 when STREAMS_MAX are open or the hub stopped.
    int open();
    void close(int p_nId);
    // Waits up to p_nWaitMs for events of stream p_nId and takes them.
    // False when the stream is to end (the server stops).
    bool take(int p_nId, std::vector<json>& p_vecOut, int p_nWaitMs);
    size_t streams();

private:
    static void onEvent(const SensorEvent& p_stEvent, void* p_pUser);
    void push(json p_objEvent);

    struct Stream {
        std::deque<json> dqEvents;
        uint64_t nLost = 0;
    };
    std::mutex m_objLock;
    std::condition_variable m_objWake;
    std::map<int, Stream> m_mapStreams;
    int m_nNextId = 1;
    bool m_bStopped = false;
    ISensorController* m_pCtl = nullptr;
    SensorOps* m_pOps = nullptr;
    int m_nSubscription = -1;
};

// A failed operation as the API's error: BadInput 400, UnknownKey and
// Refused 422 (with the refusals), NotFound 404, Conflict 409, IspFailed
// 502, Failed 500, Unavailable 503. Returns nothing.
[[noreturn]] void ctlThrowOps(const OpsResult& p_stResult);

struct CtlEventCursor;

// Who the request being handled logged in as: set by checkLogin on the
// request's thread, read by its handler (an event stream keeps it).
struct CtlLogin {
    bool bLoggedIn = false;  // false: no login asked (the open loopback)
    std::string strUser;
    AuthLevel eLevel = AuthLevel::Administrator;
    std::shared_ptr<const AuthUsers> pUsers;  // the users it was checked against
};

class CtlServerExtension;

// One channel the server serves: its operations and its change events.
struct CtlChannel {
    explicit CtlChannel(const SensorServerChannel& p_stChannel)
        : stChannel(p_stChannel), objOps(*p_stChannel.pController, p_stChannel.nCameraId) {}
    SensorServerChannel stChannel;
    SensorOps objOps;
    CtlEventHub objEvents;
};

class SensorServerImpl {
public:
    explicit SensorServerImpl(const std::vector<SensorServerChannel>& p_vecChannels);

    // The routes, by group (Routes.cpp).
    void routes();
    void valueRoutes();
    void schemeRoutes();
    void lensRoutes();
    void eventRoutes();    // Events.cpp
    void previewRoutes();  // Preview.cpp
    // One step of an event stream: what is new, written; false ends it.
    bool streamStep(CtlEventCursor& p_stCursor, httplib::DataSink& p_objSink);
    void pageRoutes();
    // Login.cpp: whether requests must log in, and the users, the
    // Digest nonces and the failed-login counts when they must.
    bool setUpLogin(std::string& p_strError);
    // True when the request may go on; else the answer (401, 403, 429) is set.
    bool checkLogin(const httplib::Request& p_objReq, httplib::Response& p_objRes);
    // The login of the request this thread handles.
    static const CtlLogin& currentLogin();
    // Whether a login still holds: its user is there with the same
    // password (a user removed or given another password is logged out).
    bool loginHolds(CtlLogin& p_stLogin);
    void loginRoutes();  // GET /api/login: the login and what each action needs
    bool hostAllowed(const std::string& p_strHost) const;
    bool originAllowed(const std::string& p_strOrigin) const;

    // The channel a request names (?channel=N, a camera id; the first one
    // without), made the current one: call under objLock. Throws CtlApiError.
    CtlChannel& selectChannel(const httplib::Request& p_objReq);
    // The same without making it current (no lock needed).
    CtlChannel& channelOf(const httplib::Request& p_objReq) const;
    CtlChannel& channel() { return *pChannel; }
    SensorOps& ops() { return pChannel->objOps; }
    json channelsJson() const;

    // The current channel's descriptors, read again when p_bFresh or not read yet.
    const SensorControlSet& controls(bool p_bFresh = false);
    json stateJson();
    // A call into the library whose console lines the host may silence.
    void libraryCall(const std::function<void()>& p_fnCall);
    // After a request that reached the ISP outside the change events.
    void afterIsp();

    std::vector<std::unique_ptr<CtlChannel>> vecChannels;
    CtlChannel* pChannel = nullptr;  // the request's (under objLock); the first between requests
    SensorServerOptions stOptions;
    CtlHttpServer objHttp;
    int nPort = 0;
    std::mutex objLock;  // one API request at a time over the controller
    std::mutex objStopLock;
    bool bStopAsked = false;
    std::atomic<bool> bInRun{false};
    bool bLogin = false;
    std::unique_ptr<AuthUserStore> pUsers;
    std::unique_ptr<AuthHttpDigest> pDigest;
    std::unique_ptr<AuthLoginGuard> pGuard;
    std::shared_ptr<void> pOnvif;              // the ONVIF service (Onvif.cpp)
    CtlServerExtension* pExtension = nullptr;  // the host's routes and state (Extension.h)
};

// The level a request needs: reading is for every user, setting values,
// schemes, the simulation and the lens for operators, flush, reset, import
// and the users for administrators.
AuthLevel ctlServeLevelFor(const std::string& p_strMethod, const std::string& p_strPath);
// A Content-Type naming application/json, parameters allowed, any case.
bool ctlIsJsonType(const std::string& p_strType);

// Mounts the ONVIF service under /onvif/ (Onvif.cpp); false with the
// reason when its endpoint reference cannot be kept.
bool ctlMountOnvif(SensorServerImpl& p_objImpl, std::string& p_strError);
// Where a work folder keeps the ONVIF endpoint reference.
std::string ctlOnvifEndpointPath(const std::string& p_strRoot);
// Ends the ONVIF service's waiting event pulls (the server stops).
void ctlStopOnvif(SensorServerImpl& p_objImpl);
// A refusal made around the ONVIF service (JSON) as its SOAP fault.
void ctlOnvifRefusal(httplib::Response& p_objRes);
// Once the port is bound: WS-Discovery for the service; false with the reason.
bool ctlStartOnvifDiscovery(SensorServerImpl& p_objImpl, std::string& p_strError);

// JSON body of a request, as an object; throws CtlApiError.
json ctlRequestJson(const httplib::Request& p_objReq);
// Runs one API handler under the server's lock, on the channel the request
// names, with errors as JSON.
void ctlServeGuarded(SensorServerImpl& p_objImpl, const httplib::Request& p_objReq, httplib::Response& p_objRes,
                     const std::function<json()>& p_fnHandler);
void ctlReplyError(httplib::Response& p_objRes, int p_nStatus, const std::string& p_strWhy,
                   const json& p_objMore = json());

// The page's files (generated at build time from server/console/web/).
struct CtlWebAsset {
    const char* szPath;
    const char* szType;
    const unsigned char* pData;
    size_t nSize;
};
const CtlWebAsset* ctlWebAssets();  // ended by a null path

// Registers a JSON route: its handler runs under the server's lock, with
// errors as JSON (a POST's body parsed as an object first).
void ctlGetJson(SensorServerImpl& p_objImpl, const char* p_szPath, std::function<json(const httplib::Request&)> p_fn);
void ctlPostJson(SensorServerImpl& p_objImpl, const char* p_szPath,
                 std::function<json(const httplib::Request&, const json&)> p_fn);
