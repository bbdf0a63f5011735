// SPDX-License-Identifier: Apache-2.0
// The simulated day: its inputs, the switches it records against what the
// sensor thread does, and its outputs.
#include <tinyxml.h>
#include "sim/Day.h"
#include "SensorKeys.h"
#include "ToolFixture.h"

// Checks the simulated day at three levels: the text parsers called on their own, ctlSimulateDay
// on an open session, and the simulate command started through run(). The session tests first
// write scheme rows with setInScheme(), then hand a CtlDaySpec to day() and read the recorded
// events, so the rows have to be in place before the day runs. The events carry the result: a
// start, scheme switches and day/night changes, with times in seconds from midnight. The JSON and
// SVG checks take the CtlDay that comes back, while the command checks compare printed text, files
// and error messages.
TEST(SimulateInput, TimesStepsAndProfiles) {
    // The flag matters for one text: 24:00 is accepted only as an end, giving 86400, one past the
    // last second 86399. 24:01 is refused even as an end, and a bare hour such as 6 is refused
    // because the minutes are missing.
    struct {
        const char* szText;
        bool bEnd;
        int nSecond;  // -1: refused
    } astTimes[] = {
        {"00:00", false, 0},  {"06:30", false, 23400}, {"23:59:59", false, 86399}, {"24:00", true, 86400},
        {"24:00", false, -1}, {"24:01", true, -1},     {"6", false, -1},
    };
    for (const auto& stCase : astTimes) {
        int nSecond = -1;
        EXPECT_EQ(stCase.nSecond >= 0, ctlParseDayTime(stCase.szText, stCase.bEnd, nSecond)) << stCase.szText;
        // The output is compared only on success, so what a refused text leaves in nSecond is not
        // part of the contract.
        if (stCase.nSecond >= 0) {
            EXPECT_EQ(stCase.nSecond, nSecond) << stCase.szText;
        }
    }
    // A suffix scales the number, so 2h is 2 * 3600 = 7200, and a number without one counts as
    // seconds. A full day of 86400 still passes; 25h would be 90000 and is refused, as are zero
    // and negative steps.
    struct {
        const char* szText;
        int nSeconds;  // -1: refused
    } astSteps[] = {
        {"1m", 60}, {"30s", 30}, {"2h", 7200}, {"45", 45}, {"24h", 86400}, {"25h", -1},
        {"0m", -1}, {"-1m", -1}, {"m", -1},    {"", -1},   {"1d", -1},
    };
    for (const auto& stCase : astSteps) {
        int nSeconds = -1;
        EXPECT_EQ(stCase.nSeconds > 0, ctlParseDayStep(stCase.szText, nSeconds)) << stCase.szText;
        if (stCase.nSeconds > 0) {
            EXPECT_EQ(stCase.nSeconds, nSeconds) << stCase.szText;
        }
    }
    // A line holds exactly a time and a state, the state being a word or 0/1. Comments and blank
    // lines are skipped, times must rise strictly, so a repeated 06:00 fails too, and a text
    // without any point is an error.
    struct {
        const char* szText;
        const char* szError;  // null: accepted
    } astProfiles[] = {
        {"06:00 day\n18:00 night\n", nullptr},
        {"# a comment\n\n06:00 0   # day\n18:00 1\n", nullptr},
        {"06:00 day\n05:00 night\n", "line 2: times must ascend"},
        {"06:00 day\n06:00 night\n", "line 2: times must ascend"},
        {"06:00 dusk\n", "line 1: bad state"},
        {"6 day\n", "line 1: bad time"},
        {"06:00\n", "line 1: expected"},
        {"06:00 day extra\n", "line 1: expected"},
        {"# nothing\n", "no points"},
    };
    for (const auto& stCase : astProfiles) {
        std::vector<CtlDnPoint> vecOut;
        std::string strError;
        EXPECT_EQ(!stCase.szError, ctlParseDnProfile(stCase.szText, vecOut, strError)) << stCase.szText;
        if (stCase.szError) {
            // Position 0 makes this a prefix match: the line number and the reason are fixed, the
            // wording after them is free.
            EXPECT_EQ(0u, strError.find(stCase.szError)) << strError;
        }
    }
}

TEST(SimulateInput, ProfileStateRepeatsOverMidnight) {
    // Before the first point the last one still holds, so second 0 gives state 1 from 18:00. A
    // point takes effect at its own second: 21599 is still 1, 21600 is 0.
    std::vector<CtlDnPoint> vecProfile = {{6 * 3600, 0}, {18 * 3600, 1}};
    struct {
        int nSecond;
        int nState;
    } astCases[] = {{0, 1}, {6 * 3600 - 1, 1}, {6 * 3600, 0}, {18 * 3600 - 1, 0}, {18 * 3600, 1}, {86399, 1}};
    for (const auto& stCase : astCases)
        EXPECT_EQ(stCase.nState, ctlDnStateAt(vecProfile, stCase.nSecond)) << stCase.nSecond;
}

// Keeps one session open for the length of a test, so scheme rows and modes set through ctl() are
// what the later day() calls see.
class SimulateTest : public ToolTest {
protected:
    void SetUp() override {
        ToolTest::SetUp();
        CtlSettings stSettings;
        stSettings.strRoot = m_strRoot;
        stSettings.strSeed = SENSOR_SAMPLE_DIR;
        stSettings.bQuiet = true;
        std::string strError;
        // A fatal failure in SetUp keeps googletest from running the test body, so the tests use
        // the controller without checking the session again.
        ASSERT_TRUE(m_objSession.open(stSettings, strError)) << strError;
    }

    ISensorController& ctl() { return m_objSession.controller(); }

    // Sets values in one scheme's row, then makes scheme 0 current again.
    void setInScheme(int p_nScheme, const std::vector<KeyVal>& p_vecValues) {
        // setParameter() takes no scheme number, so the row to write is chosen by making that
        // scheme current first.
        ctl().setParamScheme(p_nScheme);
        for (const KeyVal& stKv : p_vecValues) ctl().setParameter(stKv.key, stKv.value, true);
        ctl().setParamScheme(0);
    }

    CtlDay day(const CtlDaySpec& p_stSpec) {
        CtlDay stDay;
        std::string strError;
        // An ASSERT cannot be used in a function that returns a value. After a failure the caller
        // goes on with whatever stDay holds, so callers check sizes before indexing.
        EXPECT_TRUE(ctlSimulateDay(m_objSession, p_stSpec, stDay, strError)) << strError;
        return stDay;
    }

    CtlSession m_objSession;
};

TEST_F(SimulateTest, DayNightModeFollowsTheProfileAndSendsOnlyTheDifference) {
    // Brightness is the one value sent at each change below, 20 for scheme 1 and 50 for scheme 0;
    // values that are equal in both schemes must not be sent.
    setInScheme(1, {{KEY_BRIGHTNESS, 20}});
    CtlDaySpec stSpec;
    stSpec.nMode = 2;
    // The day begins in state 1, carried over from the 19:30 point, so the start event already
    // moves from scheme 0 to scheme 1.
    stSpec.vecProfile = {{7 * 3600, 0}, {19 * 3600 + 30 * 60, 1}};
    CtlDay stDay = day(stSpec);
    // Span and step are left at their defaults: 86400 s in steps of 60 s make 1440 passes.
    EXPECT_EQ(1440, stDay.nPasses);
    EXPECT_EQ(2, stDay.nMode);
    struct {
        int nTime;
        const char* szKind;
        int nState, nFrom, nScheme;
        s32 nBrightness;  // -1: nothing sent
    } astWant[] = {
        {0, "start", 1, 0, 1, 20},
        {7 * 3600, "switch", 0, 1, 0, 50},
        {19 * 3600 + 30 * 60, "switch", 1, 0, 1, 20},
    };
    ASSERT_EQ(3u, stDay.vecEvents.size());
    for (size_t i = 0; i < 3; ++i) {
        const CtlDayEvent& stEvent = stDay.vecEvents[i];
        EXPECT_EQ(astWant[i].nTime, stEvent.nTime) << i;
        EXPECT_EQ(astWant[i].szKind, stEvent.strKind) << i;
        EXPECT_EQ(astWant[i].nState, stEvent.nState) << i;
        EXPECT_EQ(astWant[i].nFrom, stEvent.nFromScheme) << i;
        EXPECT_EQ(astWant[i].nScheme, stEvent.nScheme) << i;
        // Fatal on purpose, because the next lines read element 0.
        ASSERT_EQ(1u, stEvent.vecSent.size()) << i;
        EXPECT_EQ(static_cast<u32>(KEY_BRIGHTNESS), stEvent.vecSent[0].nCmd);
        EXPECT_EQ(astWant[i].nBrightness, stEvent.vecSent[0].nValue);
    }
    // The ISP and the clock are as before the day.
    EXPECT_EQ(0, sim::ispValue(m_objSession.ispChannel(), 153));
}

TEST_F(SimulateTest, ScheduleModeSwitchesAtTheWindowEdges) {
    // Scheme 2 covers 08:00 .. 17:30, and scheme 1 10:00 .. 12:00 inside it:
    // the lower index wins, outside every window scheme 0 rules.
    setInScheme(0, {{8001, 0}, {8002, 0}, {8003, 0}, {8004, 0}});
    // The first two keys give the hour and minute where the window opens, the last two where it
    // closes.
    setInScheme(1, {{8001, 10}, {8002, 0}, {8003, 12}, {8004, 0}, {KEY_SATURATION, 70}});
    setInScheme(2, {{8001, 8}, {8002, 0}, {8003, 17}, {8004, 30}});
    // A window from 00:00 to 00:00 covers nothing, so scheme 3 never shows up among the expected
    // switches.
    setInScheme(3, {{8001, 0}, {8002, 0}, {8003, 0}, {8004, 0}});
    CtlDaySpec stSpec;
    stSpec.nMode = 1;
    stSpec.nStep = 60;
    CtlDay stDay = day(stSpec);
    std::vector<std::pair<int, int>> vecSwitches;
    for (const CtlDayEvent& stEvent : stDay.vecEvents)
        if (stEvent.strKind == "switch") vecSwitches.push_back({stEvent.nTime / 60, stEvent.nScheme});
    // Minutes of the day with the scheme switched to. The end is exclusive: the pass at 720
    // (12:00) already falls back to scheme 2, and the one at 1050 (17:30) to scheme 0.
    std::vector<std::pair<int, int>> vecWant = {{8 * 60, 2}, {10 * 60, 1}, {12 * 60, 2}, {17 * 60 + 30, 0}};
    EXPECT_EQ(vecWant, vecSwitches);
    // Day/night changes are recorded even when they switch nothing.
    size_t nDayNight = 0;
    for (const CtlDayEvent& stEvent : stDay.vecEvents) nDayNight += stEvent.strKind == "daynight";
    EXPECT_EQ(2u, nDayNight);
}

TEST_F(SimulateTest, NothingSwitchesWithAutomaticSwitchingOffOrInNormalMode) {
    // Each case blocks switching by one condition alone: case 0 has day/night mode with parameter
    // mode 0, case 1 has parameter mode 1 with day mode 0. Other kinds of event may still occur.
    for (int nCase = 0; nCase < 2; ++nCase) {
        ctl().setParamMode(nCase == 0 ? 0 : 1);
        CtlDaySpec stSpec;
        stSpec.nMode = nCase == 0 ? 2 : 0;
        stSpec.nStep = 600;
        CtlDay stDay = day(stSpec);
        for (const CtlDayEvent& stEvent : stDay.vecEvents) EXPECT_NE("switch", stEvent.strKind) << nCase;
        EXPECT_EQ(nCase, stDay.nParamMode);
    }
}

TEST_F(SimulateTest, RefusesBadSpansAndKeepsAPartialDay) {
    CtlDay stDay;
    std::string strError;
    // The end must lie after the start and no later than 86400, and the step must be positive. A
    // step longer than the span is fine: 86340 to 86400 by 3600 gives a single pass at 86340.
    struct {
        int nFrom, nTo, nStep;
        bool bOk;
    } astCases[] = {{0, 86400, 60, true},  {3600, 3600, 60, false}, {7200, 3600, 60, false},
                    {0, 86401, 60, false}, {0, 86400, 0, false},    {86340, 86400, 3600, true}};
    for (const auto& stCase : astCases) {
        CtlDaySpec stSpec;
        stSpec.nFrom = stCase.nFrom;
        stSpec.nTo = stCase.nTo;
        stSpec.nStep = stCase.nStep;
        EXPECT_EQ(stCase.bOk, ctlSimulateDay(m_objSession, stSpec, stDay, strError)) << stCase.nFrom;
        if (stCase.bOk) {
            // An accepted day has an event at its first second, even if nothing switches there.
            EXPECT_EQ(stCase.nFrom, stDay.vecEvents.at(0).nTime);
        }
    }
    // stDay is shared by all rows, so this reads the result of the last one; that row has to stay
    // last.
    EXPECT_EQ(1, stDay.nPasses);
}

TEST_F(SimulateTest, JsonRoundTripsAndTheTimelineIsWellFormed) {
    setInScheme(1, {{KEY_BRIGHTNESS, 20}});
    CtlDaySpec stSpec;
    stSpec.nMode = 2;
    CtlDay stDay = day(stSpec);
    CtlDay stBack;
    ASSERT_TRUE(ctlDayFromJson(ctlDayJson(stDay), stBack));
    // Comparing the two JSON texts covers every field that is written, with no need to compare
    // CtlDay members one by one.
    EXPECT_EQ(ctlDayJson(stDay), ctlDayJson(stBack));
    // Valid JSON that lacks required fields must come back as false, not as an exception.
    EXPECT_FALSE(ctlDayFromJson(nlohmann::json::parse(R"({"from_second": 0})"), stBack));

    TiXmlDocument objDoc;
    objDoc.Parse(ctlDaySvg(stDay).c_str());
    ASSERT_FALSE(objDoc.Error()) << objDoc.ErrorDesc();
    int nBands = 0;
    int nSwitches = 0;
    // Looks at direct children of the root only; marks nested inside a group element would not be
    // counted.
    for (TiXmlElement* p = objDoc.RootElement()->FirstChildElement(); p; p = p->NextSiblingElement()) {
        const char* szClass = p->Attribute("class");
        // Attribute() returns null for an element without a class, and std::string must not be
        // built from null.
        if (!szClass) continue;
        nBands += std::string(szClass) == "scheme";
        nSwitches += std::string(szClass) == "switch";
    }
    EXPECT_EQ(3, nBands);     // night, day, night
    EXPECT_EQ(2, nSwitches);  // the start is no switch mark
}

TEST_F(ToolTest, SimulateCommandFormats) {
    ToolRun stText = run({"-q", "simulate", "--mode", "daynight", "--step", "1h"});
    ASSERT_EQ(0, stText.nRc) << stText.strErr;
    EXPECT_TRUE(has(stText.strOut, "06:00     day        0       switch 1 -> 0")) << stText.strOut;

    ToolRun stCsv = run({"-q", "simulate", "--mode", "2", "--step", "1h", "--csv"});
    ASSERT_EQ(0, stCsv.nRc) << stCsv.strErr;
    // The sent column is empty because no scheme value was changed here: the scheme goes from 0 to
    // 1, but there is no difference to send.
    EXPECT_EQ(0u, stCsv.strOut.find("time,daynight,scheme,from_scheme,event,sent\n00:00,night,1,0,start,\n"))
        << stCsv.strOut;

    ToolRun stJson = run({"-q", "simulate", "--from", "05:00", "--to", "07:00", "--json"});
    ASSERT_EQ(0, stJson.nRc) << stJson.strErr;
    nlohmann::json objDay = nlohmann::json::parse(stJson.strOut);
    // Two hours at the default step of one minute: 7200 / 60 = 120. Without --mode, the 06:00
    // change is recorded as daynight and not as a switch.
    EXPECT_EQ(120, objDay.at("passes").get<int>());
    EXPECT_EQ("daynight", objDay.at("events").at(1).at("event").get<std::string>());

    std::string strSvg = m_strRoot + "/day.svg";
    ToolRun stSvg = run({"-q", "simulate", "--svg", strSvg, "--step", "1h"});
    ASSERT_EQ(0, stSvg.nRc) << stSvg.strErr;
    EXPECT_EQ(0u, readFile("/day.svg").find("<svg "));

    writeFile("/profile.txt", "07:15 day\n20:00 night\n");
    // The step stays at its default because hourly passes would miss 07:15.
    ToolRun stProfile = run({"-q", "simulate", "--mode", "daynight", "--dn-profile", path("/profile.txt")});
    ASSERT_EQ(0, stProfile.nRc) << stProfile.strErr;
    EXPECT_TRUE(has(stProfile.strOut, "07:15     day        0       switch 1 -> 0")) << stProfile.strOut;

    // A span from 12:00 to 06:00 is refused and does not wrap over midnight. Only a nonzero exit
    // code is required, together with the message on stderr.
    struct {
        std::vector<std::string> vecArgs;
        const char* szError;
    } astBad[] = {
        {{"simulate", "--step"}, "--step needs a value"},
        {{"simulate", "--step", "0"}, "bad value '0' for --step"},
        {{"simulate", "--mode", "night"}, "bad value 'night' for --mode"},
        {{"simulate", "--from", "12:00", "--to", "06:00"}, "simulate: the day runs"},
        {{"simulate", "--dn-profile", m_strRoot + "/none"}, "cannot read"},
        {{"simulate", "--wobble", "1"}, "unknown option"},
    };
    for (const auto& stCase : astBad) {
        ToolRun stRun = run(stCase.vecArgs);
        EXPECT_NE(0, stRun.nRc) << stCase.szError;
        EXPECT_TRUE(has(stRun.strErr, stCase.szError)) << stRun.strErr;
    }
}
