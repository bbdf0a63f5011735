// SPDX-License-Identifier: Apache-2.0
// Fixture of the change-event tests: a controller initialised over the
// sample flash tree on channel 1, and a subscriber that keeps what it is
// given. Delivery is asynchronous: a test waits for an event it expects
// (on a condition, never for a span of time), and sync() ends a step with a
// day/night marker so that "nothing else came" can be asserted.
#pragma once
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include "SensorEvents.h"
#include "SensorFixture.h"

// Keeps every event delivered to it; an optional hook runs first, on the
// delivery thread. Its subscription ends with it, before anything the hook
// uses that was declared ahead of it.
class EventLog {
public:
    EventLog() = default;
    EventLog(const EventLog&) = delete;
    EventLog& operator=(const EventLog&) = delete;
    ~EventLog() {
        if (m_pCtl) sensorUnsubscribe(*m_pCtl, m_nId);
    }
    void attach(ISensorController& p_objCtl, int p_nId) {
        m_pCtl = &p_objCtl;
        m_nId = p_nId;
    }

    static void onEvent(const SensorEvent& p_stEvent, void* p_pUser) {
        static_cast<EventLog*>(p_pUser)->add(p_stEvent);
    }

    void add(const SensorEvent& p_stEvent) {
        if (m_fnHook) m_fnHook(p_stEvent);
        std::lock_guard<std::mutex> objGuard(m_objLock);
        m_vecEvents.push_back(p_stEvent);
        m_objCond.notify_all();
    }

    // Waits until an event p_fnMatch accepts has come. The bound only keeps
    // a broken build from hanging the suite; a passing run never reaches it.
    bool waitFor(const std::function<bool(const SensorEvent&)>& p_fnMatch) {
        std::unique_lock<std::mutex> objGuard(m_objLock);
        return m_objCond.wait_for(objGuard, std::chrono::seconds(60), [&] {
            for (const SensorEvent& e : m_vecEvents)
                if (p_fnMatch(e)) return true;
            return false;
        });
    }

    std::vector<SensorEvent> events() {
        std::lock_guard<std::mutex> objGuard(m_objLock);
        return m_vecEvents;
    }

    void clear() {
        std::lock_guard<std::mutex> objGuard(m_objLock);
        m_vecEvents.clear();
    }

    // Set before subscribing.
    std::function<void(const SensorEvent&)> m_fnHook;

private:
    ISensorController* m_pCtl = nullptr;
    int m_nId = 0;
    std::mutex m_objLock;
    std::condition_variable m_objCond;
    std::vector<SensorEvent> m_vecEvents;
};

// An event in a comparable text form: "value 34=61 s0 host stored".
inline std::string describe(const SensorEvent& e) {
    std::string str = sensorEventKindName(e.kind);
    switch (e.kind) {
    case SNS_EVENT_VALUE:
        str += " " + std::to_string(e.key) + "=" + std::to_string(e.value) + " s" + std::to_string(e.scheme) + " " +
               sensorEventOriginName(e.origin) + (e.stored ? " stored" : " sent");
        break;
    case SNS_EVENT_SWITCH:
        str += " " + std::to_string(e.from) + "->" + std::to_string(e.to) + " " + sensorSwitchCauseName(e.cause);
        break;
    case SNS_EVENT_DAY_NIGHT: str += " " + std::to_string(e.dnState); break;
    case SNS_EVENT_OVERFLOW: str += " lost " + std::to_string(e.lost); break;
    default: str += " s" + std::to_string(e.scheme) + " r" + std::to_string(e.result); break;
    }
    return str;
}

class EventTest : public SandboxTest {
public:
    typedef SensorControllerProbe P;

    static constexpr const char* DETAIL =
        "(max_scheme=4)(isInfrared=1)(hasWDR=1)(lensType=fixed)(isThermal=0)(isPanorama=0)";

    void SetUp() override {
        SandboxTest::SetUp();
        copySample();
        m_pCtl.reset(new ISensorController());
        m_pCtl->setChannelID(1);
        m_pCtl->setVideoStreamModule(&m_objVideo);
        ASSERT_TRUE(m_pCtl->init(ModuleConfigure(1, "sensor=imx290", DETAIL)));
        ASSERT_EQ(P::curScheme(ctl()), 0);
    }

    void TearDown() override {
        m_pCtl->uinit();
        m_pCtl.reset();
        SandboxTest::TearDown();
    }

    ISensorController& ctl() { return *m_pCtl; }

    int subscribe(EventLog& p_objLog, size_t p_nDepth = 0) {
        int nId = sensorSubscribe(ctl(), &EventLog::onEvent, &p_objLog, p_nDepth);
        EXPECT_GT(nId, 0);
        p_objLog.attach(ctl(), nId);
        return nId;
    }

    // Ends a step: a day/night marker goes through the queue behind
    // everything the step published; returns the step's events, marker
    // left out, and clears the log.
    std::vector<std::string> sync(EventLog& p_objLog) {
        const int nMarker = 1000 + ++m_nMarker;
        sim::setDayNight(0, nMarker);
        int nState = 0;
        EXPECT_TRUE(ctl().getDNState(nState));
        EXPECT_TRUE(p_objLog.waitFor(
            [&](const SensorEvent& e) { return e.kind == SNS_EVENT_DAY_NIGHT && e.dnState == nMarker; }));
        std::vector<std::string> vec;
        for (const SensorEvent& e : p_objLog.events()) {
            if (e.kind == SNS_EVENT_DAY_NIGHT && e.dnState >= 1000) continue;
            vec.push_back(describe(e));
        }
        p_objLog.clear();
        return vec;
    }

    s32 rowValue(u32 p_nRow, u32 p_nKey) {
        const KeyVal* pRow = P::rows(ctl())[p_nRow];
        for (u32 i = 0; i < P::keyValSum(ctl()); ++i)
            if (pRow[i].key == p_nKey) return pRow[i].value;
        return -12345;
    }

    sim::SimVideoStreamModule m_objVideo;
    std::unique_ptr<ISensorController> m_pCtl;
    int m_nMarker = 0;
};
