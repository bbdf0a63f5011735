// SPDX-License-Identifier: Apache-2.0
// The sensor pass, driven pass by pass over its decision table with the
// simulated clock and day/night state, and its locking.
#include <condition_variable>
#include <mutex>
#include <thread>
#include "QVMutex.h"
#include "SchemeFixture.h"

namespace {

// What a pass should send: nothing, only the keys that differ, the whole row, or the whole row
// with the day/night key switched off. expected() turns each into a key list.
enum Apply { NONE, DIFF, FULL, LPR };

// Row 1's window is 08:00-18:00, row 2's 20:00-22:00.
struct Clock {
    int hour, minute;
};
const Clock IN_WINDOW_1 = {12, 0};
const Clock IN_WINDOW_2 = {21, 0};
// 19:00 lies in the gap between the end of row 1's window at 18:00 and the start of row 2's at
// 20:00.
const Clock NO_WINDOW = {19, 0};

// One pass: the state set by prepare(), then what the pass must send and leave behind. Fields are
// filled by position in the table, so a new field has to be added to each row in the same place.
struct PassCase {
    const char* name;
    int paramMode;
    bool dnMode, scheduleMode, lpr;
    int dnState;
    Clock clock;
    // 255 is neither 0 nor 1, so a plate-recognition pass sees a change of schedule whatever the
    // clock says. That is why the first pass in a window sends the full row although scheme 1 is
    // already current.
    int cur, lastSchedule;
    u32 flags;
    // expected
    Apply apply;
    int wantCur, wantLastSchedule;
};

// The rows also fix the precedence. Mode 0 stops everything, day/night mode wins over the
// schedule, and the plate-recognition flag matters only under the schedule. lastSchedule moves
// only in plate-recognition passes that are not held off by a busy flag. Going from window 1 to
// window 2 keeps the schedule at 1, so only the difference is sent; going from no window into one
// changes 0 to 1 and sends the full row.
const PassCase g_astPassCases[] = {
    {"mode 0 does nothing", 0, true, false, false, 1, IN_WINDOW_1, 0, 255, 0, NONE, 0, 255},
    {"dn: state scheme current", 1, true, false, false, 0, IN_WINDOW_1, 0, 255, 0, NONE, 0, 255},
    {"dn: night", 1, true, false, false, 1, IN_WINDOW_1, 0, 255, 0, DIFF, 1, 255},
    {"dn: day again", 1, true, false, false, 0, IN_WINDOW_1, 1, 255, 0, DIFF, 0, 255},
    {"dn: any nonzero state is night", 2, true, false, false, 5, IN_WINDOW_1, 0, 255, 0, DIFF, 1, 255},
    {"dn: busy", 1, true, false, false, 1, IN_WINDOW_1, 0, 255, SNS_FLAG_RESTORING, NONE, 0, 255},
    {"dn before schedule", 1, true, true, false, 1, IN_WINDOW_2, 0, 255, 0, DIFF, 1, 255},
    {"dn with lpr", 1, true, false, true, 1, IN_WINDOW_2, 0, 255, 0, DIFF, 1, 255},
    {"schedule: wanted current", 1, false, true, false, 0, IN_WINDOW_1, 1, 255, 0, NONE, 1, 255},
    {"schedule: enter window", 1, false, true, false, 0, IN_WINDOW_1, 0, 255, 0, DIFF, 1, 255},
    {"schedule: next window", 1, false, true, false, 0, IN_WINDOW_2, 1, 255, 0, DIFF, 2, 255},
    {"schedule: no window -> 0", 1, false, true, false, 1, NO_WINDOW, 1, 255, 0, DIFF, 0, 255},
    {"schedule: busy", 1, false, true, false, 0, IN_WINDOW_1, 0, 255, SNS_FLAG_SWITCHING, NONE, 0, 255},
    {"lpr: unchanged", 1, false, true, true, 0, IN_WINDOW_1, 1, 1, 0, NONE, 1, 1},
    {"lpr: other window", 1, false, true, true, 0, IN_WINDOW_2, 1, 1, 0, DIFF, 2, 1},
    {"lpr: first pass in window", 1, false, true, true, 0, IN_WINDOW_1, 1, 255, 0, FULL, 1, 1},
    {"lpr: entering window", 1, false, true, true, 0, IN_WINDOW_1, 0, 0, 0, FULL, 1, 1},
    {"lpr: entering, busy", 1, false, true, true, 0, IN_WINDOW_1, 0, 0, SNS_FLAG_SWITCHING, NONE, 0, 0},
    {"lpr: no window, unchanged", 1, false, true, true, 0, NO_WINDOW, 0, 0, 0, NONE, 0, 0},
    {"lpr: no window, night", 1, false, true, true, 1, NO_WINDOW, 0, 0, 0, LPR, 1, 0},
    {"lpr: leaving window", 1, false, true, true, 0, NO_WINDOW, 0, 1, 0, LPR, 0, 0},
    {"lpr: leaving, resetting", 1, false, true, true, 0, NO_WINDOW, 0, 1, SNS_FLAG_RESETTING, NONE, 0, 1},
    {"neither mode", 1, false, false, false, 1, IN_WINDOW_1, 0, 255, 0, NONE, 0, 255},
};

class SensorThreadTest : public SchemeTest {
protected:
    void SetUp() override {
        // Must run first: the windows below are written into the rows it sets up.
        SchemeTest::SetUp();
        setWindow(1, 8, 0, 18, 0);
        setWindow(2, 20, 0, 22, 0);
    }

    // Puts the controller and the simulator into the state of one case. Each field a case depends
    // on is set again, because the cases share one controller and would otherwise inherit the
    // outcome of the case before.
    void prepare(const PassCase& c) {
        // The rows hold the scheme mode that selected the automatic mode.
        s32 nMode = c.dnMode ? 2 : (c.scheduleMode ? 1 : 0);
        // Only the user rows are written; the factory row at index SCHEMES keeps its value.
        for (u32 r = 0; r < SCHEMES; ++r) setValue(r, 8000, nMode);
        P::setDNSchemeMode(ctl(), c.dnMode);
        P::setScheduleMode(ctl(), c.scheduleMode);
        P::setLprMode(ctl(), c.lpr);
        P::setCurScheme(ctl(), c.cur);
        P::setLastScheme(ctl(), c.cur);
        P::setLastSchedule(ctl(), c.lastSchedule);
        ctl().setParamMode(c.paramMode);  // before the busy bits, which would make it wait
        P::setFlags(ctl(), c.flags);
        sim::setDayNight(0, c.dnState);
        sim::setClock(c.clock.hour, c.clock.minute);
        // Last step, so that the journal holds nothing but what the pass does.
        sim::clearIspJournal();
    }

    // Relies on the user rows differing only in key 34 among the keys that are sent: a move from 1
    // to 2 gives (34, 52), and staying on a row gives nothing. Test data that makes another key
    // differ needs a change here.
    KeyValues expected(Apply p_eApply, int p_nFrom, int p_nTo) {
        switch (p_eApply) {
        case NONE: return {};
        case DIFF: return p_nFrom == p_nTo ? KeyValues{} : KeyValues{{34, 50 + p_nTo}};
        case FULL: return fullRow(static_cast<u32>(p_nTo));
        case LPR: return fullRow(static_cast<u32>(p_nTo), true);
        }
        // Reached only by a value outside the enumerators, since each named one returns above.
        return {};
    }
};

}  // namespace

TEST_F(SensorThreadTest, DecisionTable) {
    writeSwitch(-1);  // setParamMode(2) is reported; not the point here
    for (const PassCase& c : g_astPassCases) {
        prepare(c);
        u32 nWaits = sim::waitCount();
        EXPECT_EQ(ctl().sensorThread(), 0) << c.name;
        // A reset makes the pass wait 10 ms instead of its second: back soon
        // after the reset, but never spinning on the core the reset needs.
        EXPECT_EQ(sim::waitCount() - nWaits, 1u) << c.name;
        // Microseconds: one second for a normal pass, 10 ms during a reset.
        EXPECT_EQ(sim::lastWaitUsec(), (c.flags & SNS_FLAG_RESETTING) ? 10000 : 1000000) << c.name;
        EXPECT_EQ(sets(), expected(c.apply, c.cur, c.wantCur)) << c.name;
        EXPECT_EQ(P::curScheme(ctl()), c.wantCur) << c.name;
        EXPECT_EQ(P::lastSchedule(ctl()), c.wantLastSchedule) << c.name;
        // A pass must leave busy bits set by others alone and clear any it set for its own switch.
        EXPECT_EQ(P::flags(ctl()), c.flags) << c.name;
        // Needed before the next prepare(), whose setParamMode would wait on a busy bit that
        // nobody else clears in this single-threaded test.
        P::setFlags(ctl(), 0);
    }
}

TEST_F(SensorThreadTest, PassByPassFollowsDayAndNight) {
    P::setDNSchemeMode(ctl(), true);
    // The repeated state 1 must keep scheme 1, and state 3 counts as night like any other nonzero
    // value.
    const struct {
        int state;
        int cur;
    } steps[] = {{0, 0}, {1, 1}, {1, 1}, {0, 0}, {3, 1}};
    for (const auto& s : steps) {
        sim::setDayNight(0, s.state);
        ctl().sensorThread();
        EXPECT_EQ(P::curScheme(ctl()), s.cur) << s.state;
    }
}

TEST_F(SensorThreadTest, LprDayThroughWindowAndBack) {
    // A plate-recognition camera over a day: the windows, then the
    // day/night scheme outside them, each transition sent in full.
    P::setScheduleMode(ctl(), true);
    P::setLprMode(ctl(), true);
    for (u32 r = 0; r < SCHEMES; ++r) setValue(r, 8000, 1);
    // At 17:59 the night state is ignored because row 1's window still holds. At 18:00 the scheme
    // stays 1, now chosen by night, yet the row goes out again with day/night off because the
    // schedule changed from 1 to 0.
    const struct {
        Clock clock;
        int state;
        Apply apply;
        int cur, lastSchedule;
    } steps[] = {
        {{7, 0}, 0, LPR, 0, 0},    {{7, 30}, 0, NONE, 0, 0}, {{8, 0}, 0, FULL, 1, 1},
        {{17, 59}, 1, NONE, 1, 1}, {{18, 0}, 1, LPR, 1, 0},  {{20, 0}, 1, FULL, 2, 1},
    };
    // No scheme is current at the start, so the 07:00 pass has to apply row 0 even though it lies
    // outside both windows.
    P::setCurScheme(ctl(), -1);
    int nPrev = -1;
    for (const auto& s : steps) {
        sim::setClock(s.clock.hour, s.clock.minute);
        sim::setDayNight(0, s.state);
        sim::clearIspJournal();
        ctl().sensorThread();
        EXPECT_EQ(sets(), expected(s.apply, nPrev, s.cur)) << s.clock.hour << ":" << s.clock.minute;
        EXPECT_EQ(P::curScheme(ctl()), s.cur);
        EXPECT_EQ(P::lastSchedule(ctl()), s.lastSchedule);
        nPrev = s.cur;
    }
}

TEST_F(SensorThreadTest, PassSkipsWhileAHostHoldsTheLock) {
    P::setDNSchemeMode(ctl(), true);
    sim::setDayNight(0, 1);
    std::mutex objSync;
    std::condition_variable objCond;
    bool bLocked = false, bRelease = false;
    // Plays a host that holds the controller's lock. The flags bLocked and bRelease are guarded by
    // objSync, a separate mutex, so the two threads can signal each other without touching the
    // controller's lock.
    std::thread objHost([&] {
        QVMutexManager objGuard(P::mutex(ctl()));
        std::unique_lock<std::mutex> objLk(objSync);
        bLocked = true;
        objCond.notify_all();
        // Waiting gives up objSync only; the controller's lock stays held until the lambda ends.
        objCond.wait(objLk, [&] { return bRelease; });
    });
    {
        std::unique_lock<std::mutex> objLk(objSync);
        // Without this wait the pass could run before the host has the lock, and the test would
        // prove nothing.
        objCond.wait(objLk, [&] { return bLocked; });
    }
    sim::clearIspJournal();
    // The pass has to give up at once when the lock is taken. If it blocked, the test would hang,
    // because the host is released only further down this same thread.
    EXPECT_EQ(ctl().sensorThread(), 0);
    EXPECT_TRUE(sim::ispJournal().empty());  // not even the day/night read
    EXPECT_EQ(P::curScheme(ctl()), 0);
    {
        std::lock_guard<std::mutex> objLk(objSync);
        bRelease = true;
    }
    objCond.notify_all();
    // After join the host's guard has been destroyed, so the lock is free for the steps below.
    objHost.join();

    // A pass on the thread that holds the lock (init inside a reset) works
    // under it and leaves it held.
    {
        // The lock can be taken again by the thread that owns it. The night state set earlier is
        // still in force, so this pass moves to scheme 1, which the skipped pass did not.
        QVMutexManager objGuard(P::mutex(ctl()));
        ctl().sensorThread();
        EXPECT_EQ(P::curScheme(ctl()), 1);
        EXPECT_TRUE(P::mutex(ctl()).IsHeldByCurrentThread());
    }
    EXPECT_FALSE(P::mutex(ctl()).IsHeldByCurrentThread());
    ctl().sensorThread();  // and a normal pass takes and releases it
    EXPECT_FALSE(P::mutex(ctl()).IsHeldByCurrentThread());
}
