// SPDX-License-Identifier: Apache-2.0
// The console's views of the session: the journals of what the ISP and the
// video module received, the descriptors and values, and the state the page
// polls.
#include "console/Internal.h"
#include <cstdio>
#include "sim/Journal.h"
#include "ops/Keys.h"
#include "sim/Controls.h"
#include "sim/Mute.h"
#include "Simulator.h"

namespace {

json ispEntry(uint64_t p_nSeq, const sim::IspCall& p_stCall) {
    static const char* const s_aszDir[] = {"SET", "GET", "RANGE", "CORRECT", "STATUS"};
    json objEntry = {
        {"seq", p_nSeq},
        {"channel", p_stCall.channel},
        {"dir", p_stCall.dir >= 0 && p_stCall.dir < 5 ? s_aszDir[p_stCall.dir] : std::to_string(p_stCall.dir)},
        {"cmd", p_stCall.cmd},
        {"name", ctlIspCmdName(p_stCall.cmd)},
        {"value", p_stCall.firstWord},
        {"result", p_stCall.result},
        {"text", ctlFormatIspCall(p_stCall)}};
    return objEntry;
}

}  // namespace

// ---- journal ----

void CtlServerJournal::pull() {
    std::vector<sim::IspCall> vecIsp = sim::ispJournal();
    sim::clearIspJournal();  // a call landing between the two is lost to the display only
    for (const sim::IspCall& stCall : vecIsp) {
        m_dqIsp.push_back(ispEntry(m_nIspNext++, stCall));
        if (m_dqIsp.size() > KEEP) m_dqIsp.pop_front();
    }
    std::vector<sim::VideoCall> vecVideo = m_objSession.video().journal();
    m_objSession.video().clearJournal();
    for (const sim::VideoCall& stCall : vecVideo) {
        m_dqVideo.push_back({{"seq", m_nVideoNext++},
                             {"channel", stCall.channel},
                             {"cmd", stCall.cmd},
                             {"name", ctlVideoCmdName(stCall.cmd)},
                             {"value", stCall.value},
                             {"result", stCall.result},
                             {"text", ctlFormatVideoCall(stCall)}});
        if (m_dqVideo.size() > KEEP) m_dqVideo.pop_front();
    }
}

json CtlServerJournal::since(bool p_bIsp, uint64_t p_nSince, size_t p_nMax) const {
    const std::deque<json>& dq = p_bIsp ? m_dqIsp : m_dqVideo;
    json objEntries = json::array();
    size_t nFirst = dq.size();
    while (nFirst > 0 && dq[nFirst - 1].at("seq").get<uint64_t>() > p_nSince && dq.size() - nFirst < p_nMax) --nFirst;
    for (size_t i = nFirst; i < dq.size(); ++i) objEntries.push_back(dq[i]);
    return {{"next", p_bIsp ? m_nIspNext : m_nVideoNext}, {"entries", objEntries}};
}

// ---- controller views ----

CtlServerImpl::CtlServerImpl(CtlSession& p_objSession)
    : objSession(p_objSession), objOps(p_objSession.controller(), p_objSession.cameraId()), objJournal(p_objSession) {
    CtlSession* pSession = &p_objSession;
    objOps.setLibraryCall([pSession](SensorOps::Call, const std::function<void()>& p_fnCall) {
        CtlMute objMute(pSession->muteLibrary());
        p_fnCall();
    });
}

void ctlThrowOps(const OpsResult& p_stResult) {
    json objRefusals = json::array();
    for (const OpsRefusal& st : p_stResult.vecRefusals) {
        objRefusals.push_back({{"key", st.bKnownKey ? json(st.nKey) : json(st.strKey)},
                               {"value", st.nValue},
                               {"result", st.strResult},
                               {"message", st.strMessage}});
    }
    switch (p_stResult.eCode) {
    case OpsCode::Ok:
    case OpsCode::BadInput: throw CtlApiError(400, p_stResult.strMessage);
    case OpsCode::UnknownKey:
        throw CtlApiError(422, p_stResult.strMessage, {{"result", "unknown-key"}, {"refusals", objRefusals}});
    case OpsCode::Refused:
        throw CtlApiError(422, p_stResult.strMessage, objRefusals.empty() ? json() : json{{"refusals", objRefusals}});
    case OpsCode::NotFound: throw CtlApiError(404, p_stResult.strMessage);
    case OpsCode::Conflict: throw CtlApiError(409, p_stResult.strMessage);
    case OpsCode::IspFailed: throw CtlApiError(502, p_stResult.strMessage, {{"key", p_stResult.nKey}});
    case OpsCode::Failed: throw CtlApiError(500, p_stResult.strMessage);
    case OpsCode::Unavailable: break;
    }
    throw CtlApiError(503, p_stResult.strMessage);
}

const SensorControlSet& CtlServerImpl::controls(bool p_bFresh) {
    OpsResult stResult = objOps.describe(p_bFresh);
    if (!stResult.ok()) ctlThrowOps(stResult);
    return objOps.controls();
}

json CtlServerImpl::stateJson() {
    OpsSchemeState stState = objOps.schemeState();
    objJournal.pull();
    return {{"scheme", stState.nScheme},
            {"scheme_sum", objSession.schemeSum()},
            {"factory", stState.bFactory},
            {"scheme_mode", stState.nSchemeMode},
            {"auto_switching", stState.bAutoSwitching},
            {"daynight", opsSimDayNightState(objSession.ispChannel())},
            {"clock", opsSimClockNow()},
            {"clock_fixed", bClockFixed},
            {"unsaved", stState.vecUnsaved},
            {"isp_next", objJournal.nextIsp()},
            {"video_next", objJournal.nextVideo()}};
}
