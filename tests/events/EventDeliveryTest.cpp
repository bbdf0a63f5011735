// SPDX-License-Identifier: Apache-2.0
// How events are delivered: a stuck subscriber holds up neither the
// controller nor other subscribers and hears of its losses; unsubscribing
// waits out a callback under way, works from inside one, and ends delivery;
// subscribers coming and going while schemes switch on two threads.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include "EventFixture.h"

namespace {

// A gate a callback waits at until the test opens it; it also tells when a
// callback has reached it.
class Latch {
public:
    void wait() {
        std::unique_lock<std::mutex> objGuard(m_objLock);
        m_bReached = true;
        m_objCond.notify_all();
        m_objCond.wait(objGuard, [this] { return m_bOpen; });
    }
    void waitReached() {
        std::unique_lock<std::mutex> objGuard(m_objLock);
        m_objCond.wait(objGuard, [this] { return m_bReached; });
    }
    void open() {
        std::lock_guard<std::mutex> objGuard(m_objLock);
        m_bOpen = true;
        m_objCond.notify_all();
    }

private:
    std::mutex m_objLock;
    std::condition_variable m_objCond;
    bool m_bReached = false;
    bool m_bOpen = false;
};

}  // namespace

// Row 1 is row 0 with brightness changed, so a switch sends one value.
void makeRowOneDiffer(EventTest& p_objTest) {
    typedef SensorControllerProbe P;
    ISensorController& c = p_objTest.ctl();
    for (u32 i = 0; i < P::keyValSum(c); ++i) {
        P::rows(c)[1][i] = P::rows(c)[0][i];
        if (P::rows(c)[1][i].key == KEY_BRIGHTNESS) P::rows(c)[1][i].value += 5;
    }
}

TEST_F(EventTest, StuckSubscriberStallsNothingAndCountsItsLosses) {
    makeRowOneDiffer(*this);
    Latch objGate;
    std::atomic<bool> bBlocked{false};
    EventLog objStuck, objHealthy;
    // Stuck in its first callback until the gate opens (as long as the
    // test likes: nothing below waits for it).
    objStuck.m_fnHook = [&](const SensorEvent&) {
        if (!bBlocked.exchange(true)) objGate.wait();
    };
    const size_t nDepth = 4;
    subscribe(objStuck, nDepth);
    subscribe(objHealthy);

    const s32 nBright = rowValue(0, KEY_BRIGHTNESS);
    ctl().setParameter(KEY_BRIGHTNESS, nBright + 1, true);
    objGate.waitReached();
    // Host calls and switches of every kind while it is stuck.
    for (int i = 0; i < 20; ++i) ASSERT_EQ(ctl().setParameter(KEY_BRIGHTNESS, nBright + 2 + i, true), SNS_SUCCESS);
    ASSERT_TRUE(ctl().setParamScheme(1));
    ASSERT_TRUE(ctl().setParamScheme(0));
    P::setDNSchemeMode(ctl(), true);
    sim::setDayNight(0, 1);
    ctl().sensorThread();
    EXPECT_EQ(P::curScheme(ctl()), 1) << "the sensor pass switched";
    EXPECT_EQ(ctl().flush(), SNS_SUCCESS);
    P::setDNSchemeMode(ctl(), false);

    // The healthy subscriber heard everything, in order.
    sim::setDayNight(0, 99);
    int nState = 0;
    ASSERT_TRUE(ctl().getDNState(nState));
    ASSERT_TRUE(
        objHealthy.waitFor([](const SensorEvent& e) { return e.kind == SNS_EVENT_DAY_NIGHT && e.dnState == 99; }));
    const std::vector<SensorEvent> vecAll = objHealthy.events();
    ASSERT_GT(vecAll.size(), 1 + nDepth + 20);
    for (size_t i = 0; i < vecAll.size(); ++i) EXPECT_EQ(vecAll[i].seq, vecAll[0].seq + i);
    EXPECT_TRUE(objStuck.events().empty()) << "still inside its first callback";

    // Released: the event it was given, the queue's four, then the count
    // of the rest, which start right behind them.
    objGate.open();
    ASSERT_TRUE(objStuck.waitFor([](const SensorEvent& e) { return e.kind == SNS_EVENT_OVERFLOW; }));
    std::vector<SensorEvent> vecStuck = objStuck.events();
    ASSERT_EQ(vecStuck.size(), 1 + nDepth + 1);
    for (size_t i = 0; i <= nDepth; ++i) EXPECT_EQ(describe(vecStuck[i]), describe(vecAll[i])) << i;
    const SensorEvent& stOverflow = vecStuck.back();
    EXPECT_EQ(stOverflow.seq, vecAll[nDepth + 1].seq) << "the first event lost";
    EXPECT_EQ(stOverflow.lost, vecAll.size() - (1 + nDepth));

    // And it hears what comes next.
    ctl().setParameter(KEY_BRIGHTNESS, nBright, true);
    ASSERT_TRUE(objStuck.waitFor([&](const SensorEvent& e) { return e.seq == vecAll.back().seq + 1; }));
}

TEST_F(EventTest, UnsubscribeWaitsOutACallbackAndDropsTheQueue) {
    Latch objGate;
    std::atomic<bool> bFinished{false};
    EventLog objLog;
    objLog.m_fnHook = [&](const SensorEvent&) {
        objGate.wait();
        bFinished = true;
    };
    const int nId = subscribe(objLog);
    const s32 nBright = rowValue(0, KEY_BRIGHTNESS);
    for (int i = 1; i <= 3; ++i) ctl().setParameter(KEY_BRIGHTNESS, nBright + i, true);
    objGate.waitReached();

    std::atomic<bool> bReturned{false};
    bool bFinishedAtReturn = false;
    std::thread objOther([&] {
        sensorUnsubscribe(ctl(), nId);
        bFinishedAtReturn = bFinished;
        bReturned = true;
    });
    // While the callback is held, the unsubscribe cannot have returned.
    for (int i = 0; i < 10000 && !bReturned; ++i) std::this_thread::yield();
    EXPECT_FALSE(bReturned);
    objGate.open();
    objOther.join();
    EXPECT_TRUE(bFinishedAtReturn) << "returned before the callback under way ended";
    EXPECT_EQ(objLog.events().size(), 1u) << "the two queued events are dropped";

    ctl().setParameter(KEY_BRIGHTNESS, nBright, true);
    EventLog objWitness;
    subscribe(objWitness);
    sync(objWitness);
    EXPECT_EQ(objLog.events().size(), 1u) << "nothing after the unsubscribe";
}

TEST_F(EventTest, UnsubscribeFromItsOwnCallback) {
    int nSelf = 0;
    std::atomic<int> nCalls{0};
    EventLog objSelf, objWitness;
    objSelf.m_fnHook = [&](const SensorEvent&) {
        ++nCalls;
        sensorUnsubscribe(ctl(), nSelf);
    };
    nSelf = subscribe(objSelf);
    subscribe(objWitness);
    const s32 nBright = rowValue(0, KEY_BRIGHTNESS);
    for (int i = 1; i <= 3; ++i) ctl().setParameter(KEY_BRIGHTNESS, nBright + i, true);
    EXPECT_EQ(sync(objWitness).size(), 3u);
    ASSERT_TRUE(objSelf.waitFor([](const SensorEvent&) { return true; }));
    EXPECT_EQ(nCalls.load(), 1);
    EXPECT_EQ(objSelf.events().size(), 1u);
}

TEST_F(EventTest, SubscribersComeAndGoDuringSwitches) {
    makeRowOneDiffer(*this);
    EventLog objSteady;
    subscribe(objSteady, SNS_EVENT_MAX_DEPTH);
    const int nSwitches = 200;
    // A host thread switching, the sensor pass switching back by the
    // day/night state, and subscribers coming and going whose callbacks
    // read the controller.
    P::setDNSchemeMode(ctl(), true);
    sim::setDayNight(0, 1);
    std::atomic<bool> bDone{false};
    std::thread objHost([&] {
        for (int i = 0; i < nSwitches; ++i) ctl().setParamScheme(i % 2);
        bDone = true;
    });
    std::thread objPass([&] {
        while (!bDone) ctl().sensorThread();
    });
    std::thread objChurn([&] {
        EventLog objLog;
        objLog.m_fnHook = [&](const SensorEvent&) {
            int nScheme = 0;
            ctl().getParamScheme(nScheme);
        };
        for (int i = 0; !bDone || i < 20; ++i) {
            int nId = sensorSubscribe(ctl(), &EventLog::onEvent, &objLog, 1 + i % 3);
            EXPECT_GT(nId, 0);
            sensorUnsubscribe(ctl(), nId);
        }
    });
    objHost.join();
    objPass.join();
    objChurn.join();
    P::setDNSchemeMode(ctl(), false);

    sim::setDayNight(0, 4242);
    int nState = 0;
    ASSERT_TRUE(ctl().getDNState(nState));
    ASSERT_TRUE(
        objSteady.waitFor([](const SensorEvent& e) { return e.kind == SNS_EVENT_DAY_NIGHT && e.dnState == 4242; }));
    // Deep enough to lose nothing: the sequence has no gap and no overflow,
    // and every host switch was told.
    const std::vector<SensorEvent> vec = objSteady.events();
    int nHostSwitches = 0;
    for (size_t i = 0; i < vec.size(); ++i) {
        EXPECT_EQ(vec[i].seq, vec[0].seq + i);
        EXPECT_NE(vec[i].kind, SNS_EVENT_OVERFLOW);
        if (vec[i].kind == SNS_EVENT_SWITCH && vec[i].cause == SNS_CAUSE_HOST) ++nHostSwitches;
    }
    EXPECT_EQ(nHostSwitches, nSwitches);
}
