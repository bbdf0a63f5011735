// SPDX-License-Identifier: Apache-2.0
// /api/events: the controller's change events, the state after them and
// what the host adds (the tool's journals), pushed to the page as
// server-sent events.
#include <chrono>
#include <mutex>
#include "console/Internal.h"
#include "ops/Json.h"
#include "ops/Keys.h"

namespace {

// How long a stream's worker waits for an event before it looks at the
// journals and whether the server stops.
const int WAIT_MS = 200;
// An idle stream writes a comment line this often: it keeps proxies from
// timing out, and a reader that went away is found at the write, freeing
// the worker.
const int KEEP_ALIVE_MS = 1000;

json keyName(u32 p_nKey) {
    const keycmd* pEntry = ctlKeyByNumber(p_nKey);
    return pEntry ? json(pEntry->key_name) : json(nullptr);
}

json eventJson(const SensorEvent& p_st) {
    json obj = {{"kind", sensorEventKindName(p_st.kind)}, {"seq", p_st.seq}};
    switch (p_st.kind) {
    case SNS_EVENT_VALUE:
        obj["key"] = p_st.key;
        obj["name"] = keyName(p_st.key);
        obj["short_name"] = ctlJsonShortName(p_st.key);
        obj["value"] = p_st.value;
        obj["scheme"] = p_st.scheme;
        obj["origin"] = sensorEventOriginName(p_st.origin);
        obj["stored"] = p_st.stored;
        break;
    case SNS_EVENT_SWITCH:
        obj["from"] = p_st.from;
        obj["to"] = p_st.to;
        obj["cause"] = sensorSwitchCauseName(p_st.cause);
        obj["origin"] = sensorEventOriginName(p_st.origin);
        break;
    case SNS_EVENT_DAY_NIGHT: obj["state"] = p_st.dnState; break;
    case SNS_EVENT_OVERFLOW: obj["lost"] = p_st.lost; break;
    default:
        obj["scheme"] = p_st.scheme;
        obj["result"] = p_st.result;
        break;
    }
    return obj;
}

bool writeEvent(httplib::DataSink& p_objSink, const std::string& p_strName, const json& p_objData) {
    std::string strText =
        "event: " + p_strName + "\ndata: " + p_objData.dump(-1, ' ', false, json::error_handler_t::replace) + "\n\n";
    return p_objSink.write(strText.data(), strText.size());
}

// Ends a stream's chunked body. cpp-httplib writes its end marker from a
// static it builds on first use, behind a guard its own (uninstrumented)
// code reads without a call ThreadSanitizer sees: the first end, under a
// lock, orders that build before every later end, which takes the lock
// once to see it.
void endStream(httplib::DataSink& p_objSink) {
    static std::mutex s_objLock;
    static bool s_bEndedOnce = false;
    {
        std::lock_guard<std::mutex> objGuard(s_objLock);
        if (!s_bEndedOnce) {
            p_objSink.done();
            s_bEndedOnce = true;
            return;
        }
    }
    p_objSink.done();
}

}  // namespace

// Where one stream stands.
struct CtlEventCursor {
    int nId = -1;
    bool bStarted = false;
    CtlChannel* pChannel = nullptr;  // the channel whose events it carries
    json objHost;                    // the host's own cursor (the tool's journals)
    CtlLogin stLogin;                // a stream ends when its user is removed or given another password
    std::chrono::steady_clock::time_point tLastWrite = std::chrono::steady_clock::now();
};

// ---- hub ----

void CtlEventHub::start(ISensorController& p_objCtl, SensorOps* p_pOps) {
    std::lock_guard<std::mutex> objGuard(m_objLock);
    if (m_nSubscription > 0 || m_bStopped) return;
    m_pCtl = &p_objCtl;
    m_pOps = p_pOps;
    m_nSubscription = sensorSubscribe(p_objCtl, &CtlEventHub::onEvent, this, QUEUE_MAX);
}

void CtlEventHub::stop() {
    int nSubscription = -1;
    {
        std::lock_guard<std::mutex> objGuard(m_objLock);
        m_bStopped = true;
        nSubscription = m_nSubscription;
        m_nSubscription = -1;
    }
    m_objWake.notify_all();
    // Outside the lock: it waits out a callback under way, which takes it.
    if (nSubscription > 0) sensorUnsubscribe(*m_pCtl, nSubscription);
}

int CtlEventHub::open() {
    std::lock_guard<std::mutex> objGuard(m_objLock);
    if (m_bStopped || m_mapStreams.size() >= STREAMS_MAX) return -1;
    int nId = m_nNextId++;
    m_mapStreams[nId];
    return nId;
}

void CtlEventHub::close(int p_nId) {
    std::lock_guard<std::mutex> objGuard(m_objLock);
    m_mapStreams.erase(p_nId);
}

size_t CtlEventHub::streams() {
    std::lock_guard<std::mutex> objGuard(m_objLock);
    return m_mapStreams.size();
}

bool CtlEventHub::take(int p_nId, std::vector<json>& p_vecOut, int p_nWaitMs) {
    std::unique_lock<std::mutex> objGuard(m_objLock);
    auto fnReady = [&]() {
        auto it = m_mapStreams.find(p_nId);
        return m_bStopped || it == m_mapStreams.end() || !it->second.dqEvents.empty() || it->second.nLost > 0;
    };
    m_objWake.wait_for(objGuard, std::chrono::milliseconds(p_nWaitMs), fnReady);
    auto it = m_mapStreams.find(p_nId);
    if (m_bStopped || it == m_mapStreams.end()) return false;
    Stream& stStream = it->second;
    if (stStream.nLost > 0) {
        p_vecOut.push_back({{"kind", "overflow"}, {"seq", nullptr}, {"lost", stStream.nLost}});
        stStream.nLost = 0;
    }
    for (json& obj : stStream.dqEvents) p_vecOut.push_back(std::move(obj));
    stStream.dqEvents.clear();
    return true;
}

void CtlEventHub::onEvent(const SensorEvent& p_stEvent, void* p_pUser) {
    CtlEventHub* pHub = static_cast<CtlEventHub*>(p_pUser);
    if (pHub->m_pOps) pHub->m_pOps->heard(p_stEvent);
    pHub->push(eventJson(p_stEvent));
}

void CtlEventHub::push(json p_objEvent) {
    {
        std::lock_guard<std::mutex> objGuard(m_objLock);
        for (auto& stEntry : m_mapStreams) {
            Stream& st = stEntry.second;
            if (st.dqEvents.size() >= QUEUE_MAX) {
                st.dqEvents.pop_front();
                ++st.nLost;
            }
            st.dqEvents.push_back(p_objEvent);
        }
    }
    m_objWake.notify_all();
}

// ---- the route ----

void SensorServerImpl::eventRoutes() {
    for (auto& p : vecChannels) p->objEvents.start(p->objOps.controller(), &p->objOps);
    objHttp.Get("/api/events", [this](const httplib::Request& p_objReq, httplib::Response& p_objRes) {
        auto pCursor = std::make_shared<CtlEventCursor>();
        pCursor->stLogin = currentLogin();
        try {
            std::lock_guard<std::mutex> objGuard(objLock);
            pCursor->pChannel = &selectChannel(p_objReq);
        } catch (const CtlApiError& e) {
            ctlReplyError(p_objRes, e.nStatus, e.what());
            return;
        }
        CtlEventHub& objEvents = pCursor->pChannel->objEvents;
        pCursor->nId = objEvents.open();
        if (pCursor->nId < 0) {
            ctlReplyError(p_objRes, 503,
                          "too many event streams (at most " + std::to_string(CtlEventHub::STREAMS_MAX) +
                              "): poll /api/state instead");
            return;
        }
        if (pExtension) {
            std::lock_guard<std::mutex> objGuard(objLock);
            pCursor->objHost = pExtension->openStream();
        }
        p_objRes.set_chunked_content_provider(
            "text/event-stream",
            [this, pCursor](size_t, httplib::DataSink& p_objSink) { return streamStep(*pCursor, p_objSink); },
            [pCursor](bool) { pCursor->pChannel->objEvents.close(pCursor->nId); });
    });
}

bool SensorServerImpl::streamStep(CtlEventCursor& p_stCursor, httplib::DataSink& p_objSink) {
    CtlEventCursor& stCursor = p_stCursor;
    std::vector<json> vecEvents;
    bool bFirst = !stCursor.bStarted;
    stCursor.bStarted = true;
    if (!bFirst && !stCursor.pChannel->objEvents.take(stCursor.nId, vecEvents, WAIT_MS)) {
        endStream(p_objSink);  // the server stops: the page falls back to polling
        return true;
    }
    // Looked at every step (at most WAIT_MS apart): a logged-out user's
    // stream ends at once.
    if (!loginHolds(stCursor.stLogin)) {
        endStream(p_objSink);
        return true;
    }
    bool bOk = true;
    if (bFirst) {
        // A reconnect after a drop waits a second.
        std::string strRetry = "retry: 1000\n\n";
        bOk = p_objSink.write(strRetry.data(), strRetry.size());
    }
    for (const json& objEvent : vecEvents) bOk = bOk && writeEvent(p_objSink, objEvent["kind"], objEvent);
    json objState;
    std::vector<std::pair<std::string, json>> vecHost;
    {
        std::lock_guard<std::mutex> objGuard(objLock);
        pChannel = stCursor.pChannel;
        if (pExtension) pExtension->streamStep(stCursor.objHost, vecHost);
        // The state after the events: scheme, mode, unsaved keys (and the host's fields).
        if (bFirst || !vecEvents.empty()) objState = stateJson();
    }
    for (const auto& stEvent : vecHost) bOk = bOk && writeEvent(p_objSink, stEvent.first, stEvent.second);
    if (!objState.is_null()) bOk = bOk && writeEvent(p_objSink, "state", objState);
    auto tNow = std::chrono::steady_clock::now();
    if (bOk && vecEvents.empty() && objState.is_null() &&
        tNow - stCursor.tLastWrite > std::chrono::milliseconds(KEEP_ALIVE_MS)) {
        static const char s_szKeepAlive[] = ": keep-alive\n\n";
        bOk = p_objSink.write(s_szKeepAlive, sizeof(s_szKeepAlive) - 1);
    }
    if (!vecEvents.empty() || !objState.is_null()) stCursor.tLastWrite = tNow;
    // A reader that went away ends the stream and frees the worker.
    return bOk && p_objSink.is_writable();
}
