// SPDX-License-Identifier: Apache-2.0
// Scheme switching: difference-only and full application, the plate-
// recognition copy, the time windows and the host's scheme and mode methods.
#include <atomic>
#include <string>
#include <thread>
#include "SchemeFixture.h"

// Drives the controller's switch, window and mode methods on one thread and compares two results:
// the key writes recorded in the simulated ISP's journal and the controller's own scheme fields. A
// test forces a starting state through P, clears the journal, makes one call and then reads
// sets(). The journal must be cleared right before the call, or writes from the set-up would count
// as the call's own. The last test differs: a second thread runs the host's call and stays blocked
// until the test clears the busy flag.
TEST_F(SchemeTest, SwitchSendsWhatItShould) {
    struct Case {
        const char* name;
        // -1 stands for no scheme applied yet, which is why that case expects the whole row even
        // with all set to false.
        int from;
        int to;
        bool all;
        // A lambda without captures converts to this pointer. It takes the fixture as an argument,
        // so full-row cases read the stored row when the case runs.
        KeyValues (*want)(SchemeTest&);
    } cases[] = {
        // Only brightness differs between the rows.
        {"diff 0->1", 0, 1, false,
         [](SchemeTest&) {
             // Row r stores 50 + r under key 34, so going from 0 to 1 sends the single pair (34,
             // 51) and going to row 4 sends (34, 54).
             return KeyValues{{34, 51}};
         }},
        {"diff 1->factory", 1, 4, false,
         [](SchemeTest&) {
             return KeyValues{{34, 54}};
         }},
        {"same scheme", 2, 2, false, [](SchemeTest&) { return KeyValues{}; }},
        {"full 0->1", 0, 1, true, [](SchemeTest& t) { return t.fullRow(1); }},
        // Before any switch there is nothing to compare with: the whole row goes.
        {"first switch", -1, 3, false, [](SchemeTest& t) { return t.fullRow(3); }},
    };
    for (const Case& c : cases) {
        P::setCurScheme(ctl(), c.from);
        // Reset to -1 so the later check shows that the call itself recorded the scheme it came
        // from.
        P::setLastScheme(ctl(), -1);
        sim::clearIspJournal();
        EXPECT_EQ(ctl().switch_to(c.to, c.all), SNS_SUCCESS) << c.name;
        EXPECT_EQ(sets(), c.want(*this)) << c.name;
        EXPECT_EQ(P::curScheme(ctl()), c.to) << c.name;
        EXPECT_EQ(P::lastScheme(ctl()), c.from) << c.name;
        EXPECT_EQ(P::flags(ctl()) & SNS_FLAG_SWITCHING, 0u) << c.name;
        // The stored row must come through the switch unchanged; sending is a read of the row, not
        // an edit.
        EXPECT_EQ(value(static_cast<u32>(c.to), 34), 50 + c.to) << c.name;
    }
}

TEST_F(SchemeTest, SwitchDifferenceFollowsThePreviousScheme) {
    // Keys equal in both schemes stay; every differing key goes, once.
    setValue(1, 2337, 61);
    // Key 49 changes in row 1 only, so the move to row 2 has to send row 2's own 10. Key 2337 is
    // 61 in both rows and must stay out.
    setValue(1, 49, 30);
    setValue(2, 2337, 61);
    // Makes row 1 the one compared with. Its own writes are dropped by the next line, so only the
    // second switch is judged.
    ctl().switch_to(1);
    sim::clearIspJournal();
    ctl().switch_to(2);
    EXPECT_EQ(sets(), (KeyValues{{34, 52}, {49, 10}}));
    EXPECT_EQ(P::lastScheme(ctl()), 1);
}

TEST_F(SchemeTest, SwitchRefusesMissingRows) {
    // Rows 0 to 4 exist, with 4 the factory row, so -1 and 5 are the nearest values outside on
    // each side.
    int anBad[] = {-1, 5, 1000};
    writeSwitch(-1);  // the refusals are reported; keep the output quiet here
    for (int nScheme : anBad) {
        sim::clearIspJournal();
        EXPECT_NE(ctl().switch_to(nScheme), SNS_SUCCESS) << nScheme;
        EXPECT_NE(ctl().LPR_switch_to(nScheme), SNS_SUCCESS) << nScheme;
        EXPECT_FALSE(ctl().setParamScheme(nScheme)) << nScheme;
        EXPECT_TRUE(sim::ispJournal().empty()) << nScheme;
        EXPECT_EQ(P::curScheme(ctl()), 0) << nScheme;
    }
    // Reporting has to be on again here, because the next lines look for the report's text in the
    // captured output.
    writeSwitch(0);
    testing::internal::CaptureStdout();
    ctl().setParamScheme(5);
    std::string strOut = testing::internal::GetCapturedStdout();
    // The report carries the source text of the condition, spaces included, so rewording that
    // condition in setParamScheme means changing this string too.
    EXPECT_NE(strOut.find("p_nScheme >= 0 && (u32)p_nScheme <= m_stSysConf.nSchemeSum   ~~~Assertion failed.\n"),
              std::string::npos);
    EXPECT_NE(strOut.find("p_nScheme(5)\n"), std::string::npos);

    // A controller without rows (never initialised) applies nothing.
    writeSwitch(-1);
    ISensorController objBare;
    sim::clearIspJournal();
    EXPECT_NE(objBare.switch_to(0), SNS_SUCCESS);
    EXPECT_FALSE(objBare.setParamScheme(0));
    EXPECT_TRUE(sim::ispJournal().empty());
    // A controller that was never initialised starts at -1, and the refused calls must leave it
    // there.
    EXPECT_EQ(P::curScheme(objBare), -1);
}

TEST_F(SchemeTest, SetParamSchemeSelectsUserAndFactoryRows) {
    // Neither -9 nor any other value outside 0 to 4 is a valid row, so a getter that fails to
    // write its argument shows up.
    int nCur = -9;
    EXPECT_TRUE(ctl().setParamScheme(4));
    EXPECT_TRUE(ctl().getParamScheme(nCur));
    EXPECT_EQ(nCur, 4);
    EXPECT_EQ(sim::ispValue(0, 34), 54);
    EXPECT_TRUE(ctl().setParamScheme(0));
    EXPECT_TRUE(ctl().getParamScheme(nCur));
    EXPECT_EQ(nCur, 0);
    EXPECT_EQ(sim::ispValue(0, 34), 50);
}

TEST_F(SchemeTest, LprSwitchSendsTheWholeRowWithDayNightOff) {
    // The target is already the current scheme. switch_to would send nothing here, while the
    // plate-recognition switch still sends the full row.
    P::setCurScheme(ctl(), 1);
    sim::clearIspJournal();
    EXPECT_EQ(ctl().LPR_switch_to(1), SNS_SUCCESS);
    EXPECT_EQ(sets(), fullRow(1, true));
    // The day/night key is switched off in what is sent, not in the row; a stored 0 here would
    // leak into later ordinary switches.
    EXPECT_EQ(value(1, 144), 1);  // the row keeps its stored mode
    EXPECT_EQ(P::lastScheme(ctl()), 1);
    EXPECT_EQ(P::flags(ctl()) & SNS_FLAG_SWITCHING, 0u);

    // A row without the day/night key is applied as it is.
    P::freeRows(ctl());
    // Keys 8000 to 8004 are held in the row but are missing from the expected writes: they steer
    // the controller and do not go to the ISP.
    std::vector<KeyVal> vecRow = {{8000, 0}, {8001, 0}, {8002, 0}, {8003, 0}, {8004, 0}, {34, 70}, {49, 3}};
    P::installRows(ctl(), SCHEMES, vecRow);
    sim::clearIspJournal();
    ctl().LPR_switch_to(2);
    EXPECT_EQ(sets(), (KeyValues{{34, 70}, {49, 3}}));
    EXPECT_EQ(P::curScheme(ctl()), 2);
}

TEST_F(SchemeTest, TimeWindows) {
    struct Window {
        u32 row;
        s32 sh, sm, eh, em;
    };
    struct Case {
        const char* name;
        std::vector<Window> windows;
        int hour, minute;
        // schedule tells a matched window from the fallback. Scheme 0 with schedule 1 means row
        // 0's window matched; scheme 0 with schedule 0 means none did. The start minute belongs to
        // the window and the end minute does not: 08:00-18:00 matches at 17:59 but not at 18:00.
        int scheme, schedule;
    } cases[] = {
        {"before start", {{1, 8, 0, 18, 0}}, 7, 59, 0, 0},
        {"at start", {{1, 8, 0, 18, 0}}, 8, 0, 1, 1},
        {"last minute", {{1, 8, 0, 18, 0}}, 17, 59, 1, 1},
        {"at end", {{1, 8, 0, 18, 0}}, 18, 0, 0, 0},
        {"until midnight", {{2, 23, 0, 24, 0}}, 23, 59, 2, 1},
        {"overlap: lowest index", {{3, 9, 0, 10, 0}, {1, 8, 0, 18, 0}}, 9, 30, 1, 1},
        {"no wrap (late)", {{1, 22, 0, 6, 0}}, 23, 0, 0, 0},
        {"no wrap (early)", {{1, 22, 0, 6, 0}}, 1, 0, 0, 0},
        {"scheme 0 window", {{0, 0, 0, 24, 0}, {1, 0, 0, 24, 0}}, 12, 0, 0, 1},
        {"factory row never tested", {{4, 0, 0, 24, 0}}, 12, 0, 0, 0},
        {"negative start reads huge", {{1, -1, 0, 24, 0}}, 12, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Windows set by the previous case would otherwise still match. A window from 00:00 to
        // 00:00 is empty, and the loop includes the factory row.
        for (u32 r = 0; r <= SCHEMES; ++r) setWindow(r, 0, 0, 0, 0);
        for (const Window& w : c.windows) setWindow(w.row, w.sh, w.sm, w.eh, w.em);
        sim::setClock(c.hour, c.minute);
        int nScheme = -7, nSchedule = -7;
        EXPECT_EQ(ctl().judgeCurScheme(nScheme, nSchedule), SNS_SUCCESS) << c.name;
        EXPECT_EQ(nScheme, c.scheme) << c.name;
        EXPECT_EQ(nSchedule, c.schedule) << c.name;
    }
}

TEST_F(SchemeTest, RowsTooShortForAWindowNeverMatch) {
    P::freeRows(ctl());
    // Three entries are too few to hold a start and an end time, so the lookup must fall back to
    // scheme 0 and schedule 0 and not read past the row.
    P::installRows(ctl(), SCHEMES, {{8000, 0}, {8001, 0}, {8002, 0}});
    sim::setClock(12, 0);
    int nScheme = -1, nSchedule = -1;
    ctl().judgeCurScheme(nScheme, nSchedule);
    EXPECT_EQ(nScheme, 0);
    EXPECT_EQ(nSchedule, 0);
}

TEST_F(SchemeTest, ParamModeIsStoredEvenWhenOdd) {
    struct Case {
        int mode;
        // The report does not refuse the value: 2 and -1 are reported, yet the call returns true
        // and the getter hands them back.
        bool reported;
    } cases[] = {{0, false}, {1, false}, {2, true}, {-1, true}};
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        EXPECT_TRUE(ctl().setParamMode(c.mode));
        std::string strOut = testing::internal::GetCapturedStdout();
        EXPECT_EQ(strOut.find("0 == p_nMode || 1 == p_nMode   ~~~Assertion failed.\n") != std::string::npos, c.reported)
            << c.mode;
        int nMode = -9;
        EXPECT_TRUE(ctl().getParamMode(nMode));
        EXPECT_EQ(nMode, c.mode);
    }
}

TEST_F(SchemeTest, HostMethodsWaitWhileBusy) {
    // A restore is running: the host's switch and mode change wait for it.
    struct Case {
        const char* name;
        bool (*call)(ISensorController&);
    } cases[] = {
        {"setParamScheme", [](ISensorController& c) { return c.setParamScheme(2); }},
        {"setParamMode", [](ISensorController& c) { return c.setParamMode(0); }},
    };
    for (const Case& c : cases) {
        int nCurBefore = P::curScheme(ctl());
        // Set before the thread starts, so the call is certain to find the controller busy.
        P::setFlags(ctl(), SNS_FLAG_RESTORING);
        u32 nWaitsBefore = sim::waitCount();
        std::atomic<bool> bDone{false};
        bool bResult = false;
        // bResult is a plain bool; the main thread reads it only after join, which orders the two
        // accesses.
        std::thread objHost([&] {
            bResult = c.call(ctl());
            bDone = true;
        });
        while (sim::waitCount() < nWaitsBefore + 3) std::this_thread::yield();
        // Three more waits prove that the call has started and is polling, so a false bDone is not
        // just a late thread. EXPECT is needed here: an ASSERT would leave the test with a
        // joinable thread, which ends the process.
        EXPECT_FALSE(bDone) << c.name;
        EXPECT_EQ(P::curScheme(ctl()), nCurBefore) << c.name;
        // Must come before join, since the waiting call returns only once the flag is gone.
        P::setFlags(ctl(), 0);
        objHost.join();
        EXPECT_TRUE(bResult) << c.name;
    }
    // Scheme 2 comes from the first case and has to survive the second, which changes the mode
    // alone.
    EXPECT_EQ(P::curScheme(ctl()), 2);
    EXPECT_EQ(P::paramMode(ctl()), 0);
}
