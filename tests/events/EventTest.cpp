// SPDX-License-Identifier: Apache-2.0
// What a subscriber hears: each host call, switch, day/night change, flush,
// discard and reset as events with the right fields and origin, in order.
#include <string>
#include <vector>
#include "EventFixture.h"

namespace {

// A subscriber's log is turned into text lines with describe() and compared with what a call on
// the controller should publish. The tests run a call, then let sync() push a day/night marker
// behind it, so the lines returned are complete and anything extra shows as a mismatch. Where the
// last event is known beforehand, waitFor() on that event takes the marker's place. sync() also
// empties the log, which lets one subscription serve several steps in a row. The closing test
// needs no controller and checks the name functions that describe() builds its text from.
typedef std::vector<std::string> Lines;

}  // namespace

TEST_F(EventTest, HostCallsAsEvents) {
    EventLog objLog;
    subscribe(objLog);
    const s32 nBright = rowValue(0, KEY_BRIGHTNESS);
    const s32 nSat = rowValue(0, KEY_SATURATION);
    const s32 nDelay = rowValue(0, KEY_DELAY);
    const std::string strB = std::to_string(KEY_BRIGHTNESS) + "=";
    const std::string strS = std::to_string(KEY_SATURATION) + "=";
    // The steps share one controller and build on each other, so their order matters: the repeated
    // value is silent only because the first step set it, and restore returns to nBright + 1
    // because nBright + 2 was sent without being recorded.
    struct Step {
        const char* name;
        std::function<void()> fn;
        Lines want;
    } steps[] = {
        {"set and record",
         [&] { ctl().setParameter(KEY_BRIGHTNESS, nBright + 1, true); },
         {"value " + strB + std::to_string(nBright + 1) + " s0 host stored"}},
        {"the same value again sends nothing", [&] { ctl().setParameter(KEY_BRIGHTNESS, nBright + 1, true); }, {}},
        {"set without recording",
         [&] { ctl().setParameter(KEY_BRIGHTNESS, nBright + 2, false); },
         {"value " + strB + std::to_string(nBright + 2) + " s0 host sent"}},
        {"restore sends the row's value",
         [&] { ctl().restore(KEY_BRIGHTNESS); },
         {"value " + strB + std::to_string(nBright + 1) + " s0 restore sent"}},
        {"a caller's import tag",
         [&] {
             // Tags what is published until the lambda returns; the step after this one sets the
             // same key without it and expects the host origin again.
             SensorEventOriginScope objImport(SNS_ORIGIN_IMPORT);
             ctl().setParameters("(" + std::to_string(KEY_SATURATION) + "," + std::to_string(nSat + 3) + ")", true);
         },
         {"value " + strS + std::to_string(nSat + 3) + " s0 import stored"}},
        {"the tag ends with its scope",
         [&] { ctl().setParameter(KEY_SATURATION, nSat + 4, true); },
         {"value " + strS + std::to_string(nSat + 4) + " s0 host stored"}},
        {"flush", [&] { EXPECT_EQ(ctl().flush(), SNS_SUCCESS); }, {"flush s0 r0"}},
        {"discard reloads the file",
         [&] {
             // The flush step saved nBright + 1, so the unsaved nBright + 9 is first told as a
             // host change, then undone by the reload as a stored value of restore origin, ahead
             // of the discard event itself.
             ctl().setParameter(KEY_BRIGHTNESS, nBright + 9, true);
             EXPECT_TRUE(ctl().resetToLastParameters());
         },
         {"value " + strB + std::to_string(nBright + 9) + " s0 host stored",
          "value " + strB + std::to_string(nBright + 1) + " s0 restore stored", "discard s0 r0"}},
        {"the scheme mode set on scheme 0 is copied into every user scheme",
         [&] { ctl().setParameter(KEY_SCHEME_MODE, 1, true); },
         {"value 8000=1 s1 host stored", "value 8000=1 s2 host stored", "value 8000=1 s3 host stored",
          "value 8000=1 s0 host stored"}},
        {"and set back",
         [&] { ctl().setParameter(KEY_SCHEME_MODE, 0, true); },
         {"value 8000=0 s1 host stored", "value 8000=0 s2 host stored", "value 8000=0 s3 host stored",
          "value 8000=0 s0 host stored"}},
        {"a day/night setting copied into scheme 1 while schemes follow day/night",
         [&] {
             // The mode is on for this one call only. The copy into scheme 1 is told before scheme
             // 0's own value.
             P::setDNSchemeMode(ctl(), true);
             ctl().setParameter(KEY_DELAY, rowValue(0, KEY_DELAY) + 1, true);
             P::setDNSchemeMode(ctl(), false);
         },
         {"value 147=" + std::to_string(nDelay + 1) + " s1 host stored",
          "value 147=" + std::to_string(nDelay + 1) + " s0 host stored"}},
        {"a refused flush writes nothing and tells nothing",
         [&] {
             // Hour 30 is accepted and told as stored by setParameter; the refusal comes from
             // flush, which is why a value line is expected but no flush line.
             ctl().setParameter(KEY_SCHEME_START_HOUR, 30, true);
             EXPECT_NE(ctl().flush(), SNS_SUCCESS);
         },
         {"value " + std::to_string(KEY_SCHEME_START_HOUR) + "=30 s0 host stored"}},
    };
    // The whole list is compared, so a step that should be silent has to return an empty one.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.fn();
        EXPECT_EQ(sync(objLog), s.want);
    }
}

TEST_F(EventTest, SwitchesTellTheirValuesThenTheSwitch) {
    // Row 1 differs from row 0 in brightness only.
    const s32 nBright = rowValue(0, KEY_BRIGHTNESS);
    // Copying the whole row also evens out the time window keys, which would otherwise add value
    // lines to the first switch.
    for (u32 i = 0; i < P::keyValSum(ctl()); ++i) P::rows(ctl())[1][i] = P::rows(ctl())[0][i];
    for (u32 i = 0; i < P::keyValSum(ctl()); ++i)
        if (P::rows(ctl())[1][i].key == KEY_BRIGHTNESS) P::rows(ctl())[1][i].value = nBright + 5;
    const std::string strB = "value " + std::to_string(KEY_BRIGHTNESS) + "=";
    EventLog objLog;
    subscribe(objLog);

    ASSERT_TRUE(ctl().setParamScheme(1));
    EXPECT_EQ(sync(objLog), (Lines{strB + std::to_string(nBright + 5) + " s1 switch stored", "switch 0->1 host"}));

    // The sensor pass by the day/night state: the state first, then the switch.
    ASSERT_TRUE(ctl().setParamScheme(0));
    // Drops the events of going back to scheme 0, so the next comparison starts from an empty log.
    sync(objLog);
    P::setDNSchemeMode(ctl(), true);
    // State 1 counts as a change because the last state read was sync()'s marker, 1002 here. Being
    // below 1000, it is also kept in the lines sync() returns.
    sim::setDayNight(0, 1);
    ctl().sensorThread();
    EXPECT_EQ(sync(objLog), (Lines{"day-night 1", strB + std::to_string(nBright + 5) + " s1 switch stored",
                                   "switch 0->1 day-night"}));
    P::setDNSchemeMode(ctl(), false);

    // The sensor pass by the time windows: row 1's window holds 12:00.
    ASSERT_TRUE(ctl().setParamScheme(0));
    sync(objLog);
    // Clears the windows of the schemes first, so that row 1's is the only one holding the clock's
    // time.
    for (u32 r = 0; r < P::schemeSum(ctl()); ++r)
        for (int nPos = SNS_ROW_POS_START_HOUR; nPos <= SNS_ROW_POS_END_MIN; ++nPos) P::rows(ctl())[r][nPos].value = 0;
    // With the minutes left at 0 the window runs from 8:00 to 18:00. Row 0 has zeros there, so
    // just the two hour keys differ and are told.
    P::rows(ctl())[1][SNS_ROW_POS_START_HOUR].value = 8;
    P::rows(ctl())[1][SNS_ROW_POS_END_HOUR].value = 18;
    P::setScheduleMode(ctl(), true);
    sim::setClock(12, 0);
    ctl().sensorThread();
    // The window keys differ from row 0's too: stored, never sent, yet told.
    EXPECT_EQ(sync(objLog),
              (Lines{"value 8001=8 s1 switch stored", "value 8003=18 s1 switch stored",
                     strB + std::to_string(nBright + 5) + " s1 switch stored", "switch 0->1 time-window"}));
    P::setScheduleMode(ctl(), false);

    // Every event numbered in order, none missing.
    ASSERT_TRUE(ctl().setParamScheme(0));
    objLog.clear();
    ASSERT_TRUE(ctl().setParamScheme(1));
    // Empties the log again, so the numbers compared below are those of the switch back to scheme
    // 0. Its switch event follows its values, so waiting for that event brings them in too.
    sync(objLog);
    ASSERT_TRUE(ctl().setParamScheme(0));
    ASSERT_TRUE(objLog.waitFor([](const SensorEvent& e) { return e.kind == SNS_EVENT_SWITCH; }));
    std::vector<SensorEvent> vec = objLog.events();
    for (size_t i = 1; i < vec.size(); ++i) EXPECT_EQ(vec[i].seq, vec[i - 1].seq + 1) << i;
}

TEST_F(EventTest, DayNightStateToldOnChangeOnly) {
    EventLog objLog;
    subscribe(objLog);
    // The first read after subscribing is a change; repeats are not.
    const s32 arrReads[] = {0, 0, 1, 1, 1, 0, 7};
    int nState = -1;
    // Reading the state is what publishes it: the seven reads give four events, as the second 0
    // and the two repeated 1s are no change.
    for (s32 n : arrReads) {
        sim::setDayNight(0, n);
        ASSERT_TRUE(ctl().getDNState(nState));
    }
    // State 7 is read last and only once, so its arrival means the earlier events are in the log.
    ASSERT_TRUE(objLog.waitFor([](const SensorEvent& e) { return e.kind == SNS_EVENT_DAY_NIGHT && e.dnState == 7; }));
    Lines vec;
    for (const SensorEvent& e : objLog.events()) vec.push_back(describe(e));
    EXPECT_EQ(vec, (Lines{"day-night 0", "day-night 1", "day-night 0", "day-night 7"}));
}

TEST_F(EventTest, FactoryResetTellsItsSwitchValuesAndItself) {
    // Moves brightness and saves it before subscribing: the reset then has a value to change, and
    // these two calls stay out of the log.
    ctl().setParameter(KEY_BRIGHTNESS, rowValue(0, KEY_BRIGHTNESS) + 1, true);
    ASSERT_EQ(ctl().flush(), SNS_SUCCESS);
    EventLog objLog;
    subscribe(objLog);
    ASSERT_TRUE(ctl().resetParameters());
    ASSERT_TRUE(objLog.waitFor([](const SensorEvent& e) { return e.kind == SNS_EVENT_RESET; }));
    std::vector<SensorEvent> vec = objLog.events();
    ASSERT_FALSE(vec.empty());
    EXPECT_EQ(describe(vec.back()), "reset s0 r0");
    bool bFactorySwitch = false;
    size_t nValues = 0;
    for (const SensorEvent& e : vec) {
        if (e.kind == SNS_EVENT_VALUE) {
            ++nValues;
            EXPECT_EQ(e.origin, SNS_ORIGIN_RESET) << describe(e);
        }
        // Schemes count from 0, so the number schemeSum is the row right behind them, which holds
        // the factory values.
        if (e.kind == SNS_EVENT_SWITCH && e.to == static_cast<int>(P::schemeSum(ctl()))) bFactorySwitch = true;
    }
    EXPECT_TRUE(bFactorySwitch) << "the factory row's application";
    EXPECT_GT(nValues, 0u);
    // The subscription outlives the uinit and init of the reset.
    ctl().setParameter(KEY_BRIGHTNESS, rowValue(0, KEY_BRIGHTNESS) + 2, true);
    // The log was not cleared after the reset, so sync() returns the reset's events plus the one
    // new value.
    EXPECT_EQ(sync(objLog).size(), vec.size() + 1);
}

TEST_F(EventTest, CallbackMayCallTheController) {
    // Events are published under the controller's lock: a callback run
    // there would deadlock on this read.
    std::mutex objLock;
    // Declared ahead of objLog, as is the mutex, so both still exist when the log's destructor
    // ends the subscription.
    std::vector<int> vecRead;
    EventLog objLog;
    // The log runs the hook before it stores the event, so once sync() has seen its marker the
    // read for the value event is finished.
    objLog.m_fnHook = [&](const SensorEvent& e) {
        // Skips sync()'s day/night marker, which has no key to read.
        if (e.kind != SNS_EVENT_VALUE) return;
        int nVal = 0;
        EXPECT_TRUE(ctl().getParameter(static_cast<int>(e.key), nVal));
        std::lock_guard<std::mutex> objGuard(objLock);
        vecRead.push_back(nVal);
    };
    subscribe(objLog);
    const s32 nBright = rowValue(0, KEY_BRIGHTNESS);
    ctl().setParameter(KEY_BRIGHTNESS, nBright + 1, true);
    EXPECT_EQ(sync(objLog).size(), 1u);
    std::lock_guard<std::mutex> objGuard(objLock);
    EXPECT_EQ(vecRead, std::vector<int>{nBright + 1});
}

TEST_F(EventTest, SubscriptionEdges) {
    EXPECT_EQ(sensorSubscribe(ctl(), nullptr, nullptr, 4), -1);
    sensorUnsubscribe(ctl(), 12345);  // unknown: ignored

    // Subscribed before init, a controller hears init's own switch.
    ISensorController objFresh;
    // Declared after objFresh so that it is destroyed first: its destructor unsubscribes through a
    // pointer to that controller.
    EventLog objLog;
    const int nId = sensorSubscribe(objFresh, &EventLog::onEvent, &objLog, 0);
    ASSERT_GT(nId, 0);
    objLog.attach(objFresh, nId);
    objFresh.setChannelID(1);
    ASSERT_TRUE(objFresh.init(ModuleConfigure(1, "sensor=imx290", DETAIL)));
    // A from of -1 means no scheme was applied before; init's own switch to scheme 0 carries the
    // host cause.
    EXPECT_TRUE(objLog.waitFor([](const SensorEvent& e) {
        return e.kind == SNS_EVENT_SWITCH && e.from == -1 && e.to == 0 && e.cause == SNS_CAUSE_HOST;
    }));
    objFresh.uinit();
    sensorUnsubscribe(objFresh, nId);
    sensorUnsubscribe(objFresh, nId);  // twice: ignored

    // Ids are not reused; after the last subscription ended, a new one
    // hears the changes made from then on, and only those.
    EventLog objA, objB;
    const int nA = subscribe(objA);
    sensorUnsubscribe(ctl(), nA);
    const s32 nBright = rowValue(0, KEY_BRIGHTNESS);
    // Made while nobody is subscribed: if it were kept for the next subscriber, objB would show
    // two lines instead of one.
    ctl().setParameter(KEY_BRIGHTNESS, nBright + 1, true);
    EXPECT_NE(subscribe(objB), nA);
    ctl().setParameter(KEY_BRIGHTNESS, nBright + 2, true);
    EXPECT_EQ(sync(objB), (Lines{"value 34=" + std::to_string(nBright + 2) + " s0 host stored"}));
    EXPECT_TRUE(objA.events().empty());
}

// One number goes through three functions, so a row reads across: 3 is "flush" as a kind, "reset"
// as an origin and "unknown" as a cause, since causes end at 2. The rows for 7 and -1 lie outside
// the three ranges on either side.
TEST(EventNames, EveryNameAndUnknown) {
    const struct {
        int n;
        const char *kind, *origin, *cause;
    } rows[] = {
        {0, "value", "host", "day-night"},     {1, "switch", "switch", "time-window"},
        {2, "day-night", "restore", "host"},   {3, "flush", "reset", "unknown"},
        {4, "discard", "import", "unknown"},   {5, "reset", "unknown", "unknown"},
        {6, "overflow", "unknown", "unknown"}, {7, "unknown", "unknown", "unknown"},
        {-1, "unknown", "unknown", "unknown"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.n);
        EXPECT_STREQ(sensorEventKindName(static_cast<SensorEventKind>(r.n)), r.kind);
        EXPECT_STREQ(sensorEventOriginName(static_cast<SensorEventOrigin>(r.n)), r.origin);
        EXPECT_STREQ(sensorSwitchCauseName(static_cast<SensorSwitchCause>(r.n)), r.cause);
    }
}
