// SPDX-License-Identifier: Apache-2.0
// The apply loop: skip and record rules, keys never sent, the channel-2
// rules, scheme-mode propagation, day/night keys and failure results.
#include "DispatchFixture.h"

namespace {

// Feeds short key/value lists to setParameters and checks four results: its return value, the ISP
// calls, the video notifications and the scheme rows left behind. Each test starts with identical
// rows, scheme 0 current and no previous scheme; apply passes a list and applyOne wraps a single
// pair. Table-driven tests mostly call install again for each case, because it refills the rows
// and empties both journals. Faults and the controller's mode flags are not reset by install, so
// the tests set or clear those themselves.
class ApplyTest : public DispatchTest {
protected:
    void SetUp() override {
        DispatchTest::SetUp();
        install(standardRow());
    }

    int apply(std::vector<KeyVal>& p_vec, bool p_bRecord) {
        return ctl().setParameters(p_vec.data(), static_cast<u32>(p_vec.size()), p_bRecord);
    }

    int applyOne(u32 p_nKey, s32 p_nVal, bool p_bRecord) {
        std::vector<KeyVal> vec = {{p_nKey, p_nVal}};
        return apply(vec, p_bRecord);
    }
};

TEST_F(ApplyTest, RowEqualToReferenceSendsNothing) {
    std::vector<KeyVal> vec = standardRow();
    writeSwitch(6);
    // Starting at -1 means the expected 0 can only come from the call inside the lambda.
    int nRet = -1;
    std::string strOut = captured([&] { nRet = apply(vec, true); });
    EXPECT_EQ(nRet, 0);
    EXPECT_TRUE(sim::ispJournal().empty());
    EXPECT_TRUE(m_objVideo.journal().empty());
    EXPECT_TRUE(has(strOut,
                    "ignore, (34,50) is newest, m_nFlags.switching_flag(0), m_nLastScheme(-1), "
                    "m_nCurScheme(0)!!!\n"))
        << strOut;

    // Without the record flag the same row is sent whole.
    captured([&] { nRet = apply(vec, false); });
    EXPECT_EQ(nRet, 0);
    EXPECT_FALSE(sim::ispJournal().empty());
}

// While the switching flag is set, the skip check reads row 1 and recording writes row 2.
// Brightness 70 equals row 1 and is skipped, although row 2 holds 50; contrast 60 differs from the
// 50 in row 1, so it is sent and stored in row 2.
TEST_F(ApplyTest, SwitchingComparesWithPreviousSchemeAndRecordsInCurrent) {
    // Scheme 1 holds 70, scheme 2 (the new one) 50; the ISP still has 70.
    setRow(1, KEY_BRIGHTNESS, 70);
    P::setCurScheme(ctl(), 2);
    P::setLastScheme(ctl(), 1);
    P::setFlags(ctl(), SNS_FLAG_SWITCHING);
    writeSwitch(6);
    std::vector<KeyVal> vec = {{KEY_BRIGHTNESS, 70}, {KEY_CONTRAST, 60}};
    std::string strOut = captured([&] { EXPECT_EQ(apply(vec, true), 0); });
    EXPECT_TRUE(has(strOut,
                    "ignore, (34,70) is newest, m_nFlags.switching_flag(1), m_nLastScheme(1), "
                    "m_nCurScheme(2)!!!\n"))
        << strOut;
    EXPECT_EQ(ispCmds(), (std::vector<u32>{KEY_CONTRAST}));
    EXPECT_EQ(row(2, KEY_BRIGHTNESS), 50) << "skipped keys are not recorded";
    EXPECT_EQ(row(2, KEY_CONTRAST), 60);
    EXPECT_EQ(row(1, KEY_CONTRAST), 50);
}

TEST_F(ApplyTest, StoredOnlyKeysAreRecordedNotSent) {
    for (u32 nKey : {KEY_EMPTY1, KEY_EMPTY2, KEY_SCHEME_START_HOUR, KEY_SCHEME_START_MIN, KEY_SCHEME_END_HOUR,
                     KEY_SCHEME_END_MIN}) {
        SCOPED_TRACE(nKey);
        // The rows hold 0 for these keys, so 9 is a real change and the equal-value skip cannot be
        // what keeps the journals empty.
        EXPECT_EQ(applyOne(nKey, 9, true), 0);
        EXPECT_EQ(row(0, nKey), 9);
        EXPECT_EQ(row(1, nKey), 0);
    }
    EXPECT_TRUE(sim::ispJournal().empty());
    EXPECT_TRUE(m_objVideo.journal().empty());
}

struct ChannelCase {
    const char* name;
    int camera;
    u32 key;
    bool fail;  // ISP and video refuse the key
    // Calls expected for the key itself, in order; the test adds the contrast step when the loop
    // should go on.
    std::vector<std::string> steps;
    // Result of setParameters: 0, or the negated key on which the loop stopped.
    int ret;
};

// Mirror and anti-shake notify video first and then call the ISP, even when video has refused.
// Colour mode and the strip switch use one side only: the ISP on camera 1, video on camera 2. A
// refusal ends the loop on camera 1, for example with -2384 for mirror, while on camera 2 the
// result stays 0.
const ChannelCase g_astChannel[] = {
    {"mirror ch1", 1, KEY_MIRROR, false, {"video 2384=1", "isp 2384=1"}, 0},
    {"mirror ch1 refused", 1, KEY_MIRROR, true, {"video 2384=1", "isp 2384=1"}, -2384},
    {"mirror ch2", 2, KEY_MIRROR, false, {"video 2384=1", "isp 2384=1"}, 0},
    {"mirror ch2 refused", 2, KEY_MIRROR, true, {"video 2384=1", "isp 2384=1"}, 0},
    {"colour ch1", 1, KEY_NONE_COLOR_MODE, false, {"isp 8201=1"}, 0},
    {"colour ch2", 2, KEY_NONE_COLOR_MODE, false, {"video 8201=1"}, 0},
    {"colour ch2 refused", 2, KEY_NONE_COLOR_MODE, true, {"video 8201=1"}, 0},
    {"strip ch1", 1, KEY_TEMPERATURE_STRIP_SWITCH, false, {"isp 8217=1"}, 0},
    {"strip ch2", 2, KEY_TEMPERATURE_STRIP_SWITCH, true, {"video 8217=1"}, 0},
    {"anti-shake ch1 refused", 1, KEY_ANTI_SHAKE_SWITCH, true, {"video 2416=1", "isp 2416=1"}, -2416},
    {"anti-shake ch2 refused", 2, KEY_ANTI_SHAKE_SWITCH, true, {"video 2416=1", "isp 2416=1"}, 0},
};

TEST_F(ApplyTest, ChannelTwoRules) {
    for (const ChannelCase& st : g_astChannel) {
        SCOPED_TRACE(st.name);
        makeController(st.camera);
        // makeController frees the old rows along with the old controller, so they must be
        // installed again before anything can be recorded.
        install(standardRow());
        if (st.fail) {
            sim::failIsp(st.key, IA_CMD_OPT_SET, -1, false);
            m_objVideo.failNotify(static_cast<int>(st.key), -6, false);
        }
        // A second key behind shows whether the loop went on.
        std::vector<KeyVal> vec = {{st.key, 1}, {KEY_CONTRAST, 61}};
        int nRet = 0;
        captured([&] { nRet = apply(vec, true); });
        EXPECT_EQ(nRet, st.ret);
        std::vector<std::string> vecSteps = st.steps;
        // Contrast goes from 50 to 61, so a loop that goes on must send it; after a stop this step
        // has to be absent.
        if (st.ret == 0) vecSteps.push_back("isp 2353=61");
        EXPECT_EQ(m_objVideo.timeline(), vecSteps);
        EXPECT_EQ(row(0, st.key), st.ret == 0 ? 1 : 0) << "recorded unless the loop stopped on it";
        // Faults are held by the simulators, not by the controller, so building a new one for the
        // next case would not remove them.
        sim::clearIspFaults();
        m_objVideo.clearFaults();
    }
}

// The test first fills rows 0 to 4 with 7, so an expected 7 means that the row was not written.
struct ModeCase {
    int cur;
    s32 value;
    bool record;
    bool schedule;
    bool dn;
    s32 otherRows;  // key 8000 in rows 1 .. nSchemeSum - 1 (except a current one)
    s32 curRow;     // key 8000 in the current row
};

// From scheme 0, value 2 turns on day/night mode, 1 turns on schedule mode, and both spread to
// rows 1 to 3. Value 5 turns on neither and spreads 0, while row 0 records the 5 as given.
// Spreading does not depend on the record flag: the fourth case leaves row 0 at 7 but still writes
// 2 to the others. From scheme 2 nothing spreads and neither flag changes.
const ModeCase g_astModes[] = {
    {0, 2, true, false, true, 2, 2},  {0, 1, true, true, false, 1, 1},  {0, 5, true, false, false, 0, 5},
    {0, 2, false, false, true, 2, 7}, {2, 2, true, false, false, 7, 2}, {2, 1, false, false, false, 7, 7},
};

TEST_F(ApplyTest, SchemeModeFromSchemeZeroReachesEveryUserRow) {
    for (const ModeCase& st : g_astModes) {
        SCOPED_TRACE(testing::Message() << "scheme " << st.cur << " value " << st.value);
        install(standardRow(), 4, st.cur);
        for (u32 r = 0; r <= 4; ++r) setRow(r, KEY_SCHEME_MODE, 7);
        // install leaves these two flags alone, so a true from the case before would otherwise
        // carry over and hide a missing update.
        P::setScheduleMode(ctl(), false);
        P::setDNSchemeMode(ctl(), false);
        EXPECT_EQ(applyOne(KEY_SCHEME_MODE, st.value, st.record), 0);
        EXPECT_EQ(P::scheduleMode(ctl()), st.schedule);
        EXPECT_EQ(P::dnSchemeMode(ctl()), st.dn);
        for (u32 r = 1; r < 4; ++r) {
            // The current row has its own expectation below, since it follows the record flag and
            // not the spreading rule.
            if (static_cast<int>(r) == st.cur) continue;
            EXPECT_EQ(row(r, KEY_SCHEME_MODE), st.otherRows) << "row " << r;
        }
        EXPECT_EQ(row(static_cast<u32>(st.cur), KEY_SCHEME_MODE), st.curRow);
        EXPECT_EQ(row(4, KEY_SCHEME_MODE), 7) << "factory row untouched";
        EXPECT_TRUE(sim::ispJournal().empty());
    }
}

// With day/night mode on, the day/night keys reach the ISP only from scheme 0, and a change made
// there is copied to row 1 as well. From scheme 2 the threshold 33 is just stored in row 2, so row
// 1 keeps its 10. Key 148 serves as the contrast: it is sent from either scheme and is not copied,
// leaving 0 in row 1 when scheme 0 is current.
TEST_F(ApplyTest, DayNightKeysFollowSchemeZeroInDayNightMode) {
    struct Case {
        int cur;
        u32 key;
        bool sent;
        s32 row1;  // the key's value in row 1 afterwards
    } astCases[] = {
        {0, KEY_DTN_THR, true, 33}, {1, KEY_DTN_THR, false, 33}, {2, KEY_DTN_THR, false, 10},
        {0, KEY_DN_MODE, true, 33}, {1, KEY_NTD_M, false, 33},   {0, 148, true, 0},
        {1, 148, true, 33},
    };
    for (const Case& st : astCases) {
        SCOPED_TRACE(testing::Message() << "scheme " << st.cur << " key " << st.key);
        install(standardRow(), 4, st.cur);
        P::setDNSchemeMode(ctl(), true);
        int nRet = -1;
        captured([&] { nRet = applyOne(st.key, 33, true); });
        EXPECT_EQ(nRet, 0);
        EXPECT_EQ(ispCmds(), st.sent ? std::vector<u32>{st.key} : std::vector<u32>{});
        EXPECT_EQ(row(1, st.key), st.row1);
        EXPECT_EQ(row(static_cast<u32>(st.cur), st.key), 33) << "recorded in the current row";
    }
}

struct FailCase {
    int result;
    // Whether the failure is also written to the log; the loop stops either way.
    bool line;
};

// Any of these results stops the loop, even the positive 7, but only -1, -4 and -5 produce the log
// line.
const FailCase g_astFails[] = {{-1, true}, {-3, false}, {-4, true}, {-5, true}, {7, false}, {-2, false}};

TEST_F(ApplyTest, HandlerFailureStopsWithNegatedKey) {
    writeSwitch(6);
    for (const FailCase& st : g_astFails) {
        SCOPED_TRACE(st.result);
        // Fresh rows are needed for each case: brightness 60 was recorded by the previous one and
        // would now be skipped as unchanged.
        install(standardRow());
        sim::failIsp(KEY_CONTRAST, IA_CMD_OPT_SET, st.result);
        std::vector<KeyVal> vec = {{KEY_BRIGHTNESS, 60}, {KEY_CONTRAST, 61}, {KEY_MIRROR, 1}};
        int nRet = 0;
        std::string strOut = captured([&] { nRet = apply(vec, true); });
        // The caller learns which key failed, not why: the result is -2353 whatever the handler
        // returned.
        EXPECT_EQ(nRet, -static_cast<int>(KEY_CONTRAST));
        EXPECT_EQ(ispCmds(), (std::vector<u32>{KEY_BRIGHTNESS, KEY_CONTRAST}));
        // There is no rollback. Brightness was applied before the failure and stays recorded,
        // contrast keeps its old 50, and mirror is never reached.
        EXPECT_EQ(row(0, KEY_BRIGHTNESS), 60);
        EXPECT_EQ(row(0, KEY_CONTRAST), 50);
        EXPECT_EQ(row(0, KEY_MIRROR), 0);
        std::string strLine =
            "set KEY_CONTRAST (2353,61) func:&ISensorController::doIaCmd ia_cmd:2353 "
            "~~~failed ia_ret=" +
            std::to_string(st.result) + "\n";
        EXPECT_EQ(has(strOut, strLine), st.line) << strOut;
        EXPECT_EQ(has(strOut, "[sensor err] file:"), st.line);
        sim::clearIspFaults();
    }
}

TEST_F(ApplyTest, SetTraceShowsEntryInRed) {
    writeSwitch(6);
    std::string strOut = captured([&] { applyOne(KEY_IRIS_SIZE, 4, false); });
    EXPECT_TRUE(has(strOut,
                    "\x1b[0m\x1b[31m====================== set KEY_IRIS_SIZE (83,4) "
                    "func:&ISensorController::doIaCmd ia_cmd:85 =====================\n\x1b[0m"))
        << strOut;
    // The map gives key 83 the command 85, and the journal shows the command that went out, not
    // the key.
    EXPECT_EQ(ispCmds(), (std::vector<u32>{85}));
}

TEST_F(ApplyTest, KeyWithoutEntryFallsBackToItsOwnCommand) {
    writeSwitch(6);
    // A mapped key goes first so that the logged index, 1, can be told from a fixed 0.
    std::vector<KeyVal> vec = {{KEY_BRIGHTNESS, 51}, {12, 5}};
    int nRet = -1;
    std::string strOut = captured([&] { nRet = apply(vec, false); });
    EXPECT_EQ(nRet, 0);
    // The failed assertion is only logged: key 12 is still sent, with its own number as the
    // command, and the call returns 0.
    EXPECT_EQ(ispCmds(), (std::vector<u32>{KEY_BRIGHTNESS, 12}));
    EXPECT_TRUE(has(strOut,
                    "-1 != findFromKeyCmdMap(m_pKeyCmdMap, p_pKeyval[i].key, stKeyCmdTmp)   "
                    "~~~Assertion failed.\n"));
    EXPECT_TRUE(has(strOut, "p_pKeyval[1].key(12)"));
    EXPECT_TRUE(has(strOut, "\x1b[0m\x1b[32mnot find (12) \n\x1b[0m"));
    EXPECT_TRUE(has(strOut, "set unknow key (12,5) func:ISensorController::doIaCmd ia_cmd:12 "));
}

TEST_F(ApplyTest, WithoutMapEveryKeyFallsBack) {
    // Before init: no map, no rows.
    makeController();
    std::vector<KeyVal> vec = {{KEY_MIRROR, 1}, {KEY_BRIGHTNESS, 40}};
    int nRet = -1;
    std::string strOut = captured([&] { nRet = apply(vec, true); });
    EXPECT_EQ(nRet, 0);
    EXPECT_TRUE(has(strOut, "p_pKeyval[1].key(34)")) << strOut;
    // Mirror goes straight to the ISP here. With the map installed, the same key on camera 1 would
    // notify video first. Having no row to record in does not turn the result into a failure.
    EXPECT_EQ(m_objVideo.timeline(), (std::vector<std::string>{"isp 2384=1", "isp 34=40"}));
}

// A value that cannot be recorded has already been sent, so the call still returns 0. The log line
// appears only when a user row is current but lacks the key, as with saturation in row 0. With the
// factory row 4 or no scheme (-1) current, the record step is passed over silently.
TEST_F(ApplyTest, RecordStepMisses) {
    writeSwitch(6);
    struct Case {
        int cur;
        u32 key;
        bool line;
    } astCases[] = {
        {0, KEY_SATURATION, true}, {4, KEY_SATURATION, false}, {4, KEY_BRIGHTNESS, false}, {-1, KEY_BRIGHTNESS, false}};
    for (const auto& st : astCases) {
        SCOPED_TRACE(testing::Message() << "scheme " << st.cur << " key " << st.key);
        install(standardRow(), 4, st.cur);
        int nRet = -1;
        std::string strOut = captured([&] { nRet = applyOne(st.key, 66, true); });
        EXPECT_EQ(nRet, 0);
        EXPECT_EQ(ispCmds(), (std::vector<u32>{st.key}));
        std::string strLine = "SET_KEY_VAL FAILED, m_nCurScheme(" + std::to_string(st.cur) + "), p_pKeyval[0].key(" +
                              std::to_string(st.key) + "), p_pKeyval[0].value(66),  maybe jixin\n";
        EXPECT_EQ(has(strOut, strLine), st.line) << strOut;
        EXPECT_EQ(row(4, KEY_BRIGHTNESS), 50) << "factory row never recorded";
    }
}

TEST_F(ApplyTest, UserActionInReplayedRowIsNotCarriedOut) {
    P::setFlags(ctl(), SNS_FLAG_SWITCHING);
    // The result is 0 although nothing was sent, so a caller cannot tell a dropped action from a
    // completed one by the return value.
    EXPECT_EQ(applyOne(KEY_AUTO_FOCUS_ONCE, 1, false), 0);
    EXPECT_TRUE(sim::ispJournal().empty());
    P::setFlags(ctl(), 0);
    EXPECT_EQ(applyOne(KEY_AUTO_FOCUS_ONCE, 1, false), 0);
    EXPECT_EQ(ispCmds(), (std::vector<u32>{KEY_AUTO_FOCUS_ONCE}));
}

TEST_F(ApplyTest, EmptyAndNullInput) {
    EXPECT_EQ(ctl().setParameters(nullptr, 0, true), 0);
    // A count without an array is refused, not read.
    int nRet = 0;
    std::string strOut = captured([&] { nRet = ctl().setParameters(nullptr, 3, true); });
    // Only a nonzero result is required; the exact value is left open.
    EXPECT_NE(nRet, 0);
    EXPECT_TRUE(has(strOut, "~~~Assertion failed.")) << strOut;
    EXPECT_TRUE(sim::ispJournal().empty());
}

// Negating the failed key would give 0 for key 0, which reads as success, so this key needs a
// result of its own.
TEST_F(ApplyTest, FailureOfKeyZeroIsNotSuccess) {
    sim::failIsp(0, IA_CMD_OPT_SET, -1);
    int nRet = 0;
    captured([&] { nRet = applyOne(0, 1, false); });
    EXPECT_NE(nRet, 0);
    EXPECT_EQ(ispCmds(), (std::vector<u32>{0}));
}

}  // namespace
