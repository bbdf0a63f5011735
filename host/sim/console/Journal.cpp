// SPDX-License-Identifier: Apache-2.0
// The console's journals of what the simulated ISP and video module
// received.
#include "sim/console/Extension.h"
#include "ops/Keys.h"
#include "Simulator.h"
#include "sim/Journal.h"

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
