// SPDX-License-Identifier: Apache-2.0
// The console's views of the session: the journals of what the ISP and the
// video module received, the descriptors and values, and the state the page
// polls.
#include "CtlServerInternal.h"
#include <cstdio>
#include "IspCommands.h"
#include "OpsJournal.h"
#include "OpsKeys.h"
#include "QVTime.h"
#include "CtlMute.h"
#include "Simulator.h"

namespace {

json ispEntry(uint64_t p_nSeq, const sim::IspCall& p_stCall) {
    // Indexed by the call's dir, 0 to 4; a number outside that range is shown as digits, so 7
    // appears as "7".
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
        // Numbers keep rising when old entries are dropped, so a reader's last number stays valid
        // after the queue has reached KEEP.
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
    // The scan goes back from the newest entry and stops at p_nSince or after p_nMax entries, so a
    // short limit drops the older ones. With 1 to 10 held, since 4 and max 3 give 8, 9 and 10,
    // oldest first; max 50 gives 5 to 10.
    const std::deque<json>& dq = p_bIsp ? m_dqIsp : m_dqVideo;
    json objEntries = json::array();
    size_t nFirst = dq.size();
    while (nFirst > 0 && dq[nFirst - 1].at("seq").get<uint64_t>() > p_nSince && dq.size() - nFirst < p_nMax) --nFirst;
    for (size_t i = nFirst; i < dq.size(); ++i) objEntries.push_back(dq[i]);
    // "next" is the number the next entry will get. p_nSince is exclusive, so a reader passes the
    // last number it saw, not "next".
    return {{"next", p_bIsp ? m_nIspNext : m_nVideoNext}, {"entries", objEntries}};
}

// ---- controller views ----

const SensorControlSet& CtlServerImpl::controls(bool p_bFresh) {
    // The cached set is used until a caller asks for a fresh one or bHaveControls is cleared, as
    // the ONVIF service's change callback does.
    if (p_bFresh || !bHaveControls) {
        CtlMute objMute(objSession.muteLibrary());
        // The flag takes the result itself, so after a failure the next call tries again. Each
        // read refills the same stControls, and references returned earlier see the new contents.
        bHaveControls = describeSensorControls(objSession.controller(), stControls);
        if (!bHaveControls) throw CtlApiError(503, "the controller is not initialised");
    }
    return stControls;
}

std::vector<KeyVal> CtlServerImpl::currentValues() {
    std::vector<KeyVal> vecOut;
    for (const SensorControl& stCtl : controls().vecControls) {
        if (!stCtl.has(SNS_CTL_STORED)) continue;
        int nValue = 0;
        // Asked of the controller each time rather than taken from the descriptors, so unsaved
        // changes show. A key it cannot give is left out.
        if (objSession.controller().getParameter(static_cast<int>(stCtl.nKey), nValue))
            vecOut.push_back({stCtl.nKey, nValue});
    }
    return vecOut;
}

std::vector<u32> CtlServerImpl::unsavedKeys() {
    int nScheme = -1;
    objSession.controller().getParamScheme(nScheme);
    std::vector<u32> vecOut;
    if (nScheme < 0 || static_cast<u32>(nScheme) >= objSession.schemeSum())
        return vecOut;  // the factory row is never saved
    // A file that cannot be opened reads as empty, and then each current value counts as unsaved.
    std::ifstream objFile(sim::hostPath(objSession.schemeFile(nScheme)), std::ios::binary);
    std::string strBytes((std::istreambuf_iterator<char>(objFile)), std::istreambuf_iterator<char>());
    std::map<u32, s32> mapSaved;
    // The file is a run of raw KeyVal records, and an incomplete last one is ignored: with 8-byte
    // records, 20 bytes give two.
    for (size_t i = 0; i + sizeof(KeyVal) <= strBytes.size(); i += sizeof(KeyVal)) {
        KeyVal stKv;
        std::memcpy(&stKv, strBytes.data() + i, sizeof(stKv));
        // emplace() keeps the first record when a key occurs twice.
        mapSaved.emplace(stKv.key, stKv.value);
    }
    for (const KeyVal& stKv : currentValues()) {
        auto it = mapSaved.find(stKv.key);
        if (it == mapSaved.end() || it->second != stKv.value) vecOut.push_back(stKv.key);
    }
    return vecOut;
}

json CtlServerImpl::stateJson() {
    ISensorController& objCtl = objSession.controller();
    int nScheme = -1;
    int nAuto = 0;
    // Stays 0 while the factory row is selected or the scheme is unknown, so "scheme_mode" then
    // reads as normal.
    int nSchemeMode = 0;
    objCtl.getParamScheme(nScheme);
    objCtl.getParamMode(nAuto);
    // Every user row carries scheme 0's mode (the factory row may not).
    if (nScheme >= 0 && static_cast<u32>(nScheme) < objSession.schemeSum()) objCtl.getParameter(8000, nSchemeMode);
    QVSystemTime stNow = QVDeviceTime::getCurrentTime();
    char szClock[24];
    std::snprintf(szClock, sizeof(szClock), "%02u:%02u:%02u", stNow.wHour, stNow.wMinute, stNow.wSecond);
    // Pulled before the return reads nextIsp() and nextVideo(), so those numbers cover the calls a
    // request has just caused.
    objJournal.pull();
    json objUnsaved = unsavedKeys();
    return {{"scheme", nScheme},
            {"scheme_sum", objSession.schemeSum()},
            {"factory", nScheme >= 0 && static_cast<u32>(nScheme) == objSession.schemeSum()},
            {"scheme_mode", nSchemeMode},
            {"auto_switching", nAuto != 0},
            {"daynight", sim::ispValue(objSession.ispChannel(), IA_CMD_DN_STATE)},
            {"clock", szClock},
            {"clock_fixed", bClockFixed},
            {"unsaved", objUnsaved},
            {"isp_next", objJournal.nextIsp()},
            {"video_next", objJournal.nextVideo()}};
}
