// SPDX-License-Identifier: Apache-2.0
// Inside the web console: the server's state, shared by its parts.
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

// What the ISP and the video module received, numbered from 1 on; the
// simulator's journals are emptied as they are read so they stay small.
class CtlServerJournal {
public:
    explicit CtlServerJournal(CtlSession& p_objSession) : m_objSession(p_objSession) {}
    // Takes what is new from the simulator.
    void pull();
    // Entries with a number above p_nSince (at most p_nMax, the newest),
    // and the number to ask from next time.
    json since(bool p_bIsp, uint64_t p_nSince, size_t p_nMax) const;
    uint64_t nextIsp() const { return m_nIspNext; }
    uint64_t nextVideo() const { return m_nVideoNext; }

private:
    static const size_t KEEP = 2000;
    CtlSession& m_objSession;
    std::deque<json> m_dqIsp;
    std::deque<json> m_dqVideo;
    uint64_t m_nIspNext = 1;
    uint64_t m_nVideoNext = 1;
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

    // Subscribes to the controller's events.
    void start(ISensorController& p_objCtl);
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
    int m_nSubscription = -1;
};

// A failed operation as the API's error: BadInput 400, UnknownKey and
// Refused 422 (with the refusals), NotFound 404, Conflict 409, IspFailed
// 502, Failed 500, Unavailable 503. Returns nothing.
[[noreturn]] void ctlThrowOps(const OpsResult& p_stResult);

struct CtlEventCursor;

class CtlServerImpl {
public:
    explicit CtlServerImpl(CtlSession& p_objSession);

    // The routes, by group (Routes.cpp).
    void routes();
    void valueRoutes();
    void schemeRoutes();
    void simRoutes();
    void lensRoutes();
    void journalRoutes();
    void eventRoutes();  // Events.cpp
    // One step of an event stream: what is new, written; false ends it.
    bool streamStep(CtlEventCursor& p_stCursor, httplib::DataSink& p_objSink);
    void pageRoutes();
    // Login.cpp: whether requests must log in, and the users, the
    // Digest nonces and the failed-login counts when they must.
    bool setUpLogin(std::string& p_strError);
    // True when the request may go on; else the answer (401, 403, 429) is set.
    bool checkLogin(const httplib::Request& p_objReq, httplib::Response& p_objRes);
    bool hostAllowed(const std::string& p_strHost) const;
    bool originAllowed(const std::string& p_strOrigin) const;

    // Descriptors, read again when p_bFresh or not read yet.
    const SensorControlSet& controls(bool p_bFresh = false);
    json stateJson();
    // A simulated day of the saved schemes, run by the tool in a child.
    json simulatedDay(const json& p_objRequest);

    CtlSession& objSession;
    SensorOps objOps;  // every operation on the controller
    CtlServeOptions stOptions;
    CtlHttpServer objHttp;
    int nPort = 0;
    std::mutex objLock;  // one API request at a time over the controller
    CtlServerJournal objJournal;
    CtlEventHub objEvents;
    bool bClockFixed = false;
    std::mutex objStopLock;
    bool bStopAsked = false;
    std::atomic<bool> bInRun{false};
    bool bLogin = false;
    std::unique_ptr<AuthUserStore> pUsers;
    std::unique_ptr<AuthHttpDigest> pDigest;
    std::unique_ptr<AuthLoginGuard> pGuard;
    std::shared_ptr<void> pOnvif;  // serve --onvif: the service (Onvif.cpp)
};

// The level a request needs: reading is for every user, setting values,
// schemes, the simulation and the lens for operators, flush, reset, import
// and the users for administrators.
AuthLevel ctlServeLevelFor(const std::string& p_strMethod, const std::string& p_strPath);
// A Content-Type naming application/json, parameters allowed, any case.
bool ctlIsJsonType(const std::string& p_strType);

// Mounts the ONVIF service under /onvif/ (Onvif.cpp); false with the
// reason when its endpoint reference cannot be kept.
bool ctlMountOnvif(CtlServerImpl& p_objImpl, std::string& p_strError);
// Where a work folder keeps the ONVIF endpoint reference.
std::string ctlOnvifEndpointPath(const std::string& p_strRoot);
// Ends the ONVIF service's waiting event pulls (the server stops).
void ctlStopOnvif(CtlServerImpl& p_objImpl);
// A refusal made around the ONVIF service (JSON) as its SOAP fault.
void ctlOnvifRefusal(httplib::Response& p_objRes);
// Once the port is bound: WS-Discovery for the service; false with the reason.
bool ctlStartOnvifDiscovery(CtlServerImpl& p_objImpl, std::string& p_strError);

// JSON body of a request, as an object; throws CtlApiError.
json ctlRequestJson(const httplib::Request& p_objReq);
// Runs one API handler under the server's lock, with errors as JSON.
void ctlServeGuarded(CtlServerImpl& p_objImpl, httplib::Response& p_objRes, const std::function<json()>& p_fnHandler);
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
