// SPDX-License-Identifier: Apache-2.0
// The simulated camera's part of the console: its routes (/api/sim,
// /api/day, /api/journal/...), its fields of the state and the journals'
// entries on the event streams.
#pragma once
#include <deque>
#include <string>
#include <vector>
#include "console/Internal.h"
#include "sim/Session.h"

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

// The session's channels as the server takes them.
inline std::vector<SensorServerChannel> ctlSimServerChannels(CtlSession& p_objSession) {
    std::vector<SensorServerChannel> vecOut;
    for (const CtlSimChannel& st : p_objSession.channels()) {
        SensorServerChannel stChannel;
        stChannel.pController = st.pController;
        stChannel.nCameraId = st.nCameraId;
        stChannel.pVideo = st.pVideo;
        vecOut.push_back(stChannel);
    }
    return vecOut;
}

class CtlSimExtension : public CtlServerExtension {
public:
    CtlSimExtension(CtlSession& p_objSession, std::string p_strTool);

    void addRoutes(SensorServerImpl& p_objImpl) override;
    void addState(json& p_objState) override;
    void afterIsp() override { m_objJournal.pull(); }
    void libraryCall(const std::function<void()>& p_fnCall) override;
    json openStream() override;
    void streamStep(json& p_objCursor, std::vector<std::pair<std::string, json>>& p_vecEvents) override;

private:
    // A simulated day of the saved schemes, run by the tool in a child (Day.cpp).
    json simulatedDay(SensorServerImpl& p_objImpl, const json& p_objRequest);

    // The simulated ISP's channel of the request's channel.
    int ispChannel() const;

    CtlSession& m_objSession;
    SensorServerImpl* m_pImpl = nullptr;  // the server it extends (addRoutes)
    std::string m_strTool;
    CtlServerJournal m_objJournal;
    bool m_bClockFixed = false;
};
