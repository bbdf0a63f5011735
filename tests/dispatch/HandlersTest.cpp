// SPDX-License-Identifier: Apache-2.0
// Composite handlers: orders of ISP calls and notifications, the records
// they build from the row, the mirror/Beaway swap, and what each returns.
#include "DispatchFixture.h"

namespace {

// Runs the handlers that make more than one call, or build a whole record, for a single key,
// against a simulated ISP and a recording video object. SetUp installs the standard row, and a
// test then either applies a key through the map with apply() or calls a handler directly when its
// own return value matters. ISP calls and video notifications land in one timeline, so their
// relative order can be compared as text. Injected faults stay in force until cleared, which is
// why the loops over cases clear faults and timeline between rounds.
class HandlersTest : public DispatchTest {
protected:
    void SetUp() override {
        DispatchTest::SetUp();
        install(standardRow());
    }

    // Applies one key through the map, as a user change does.
    int apply(u32 p_nKey, s32 p_nVal, bool p_bRecord = false) {
        // Kept in a member, not a local, because setParameters gets its address and a handler may
        // change the value: after a hidden key is applied, tests read the zero from
        // m_stLast.value.
        m_stLast = {p_nKey, p_nVal};
        return ctl().setParameters(&m_stLast, 1, p_bRecord);
    }

    typedef std::vector<std::string> Steps;
    KeyVal m_stLast = {0, 0};
};

// One key change and the exact timeline it must give. Each step reads "video" or "isp", then the
// command number, "=" and the value, so a missing, extra or swapped call makes the comparison
// fail.
struct OrderCase {
    const char* name;
    u32 key;
    s32 value;
    std::vector<std::string> steps;
};

// Nothing is recorded between cases, so Beaway still finds mirror 0 in the row although the case
// before applied 1, and sends 2384=0 first. For the record commands the step shows the first
// field: applying 30 to KEY_NTD_THR gives 146=10, the row's day-to-night threshold, and applying
// 45 to KEY_DTN_M gives 150=18, the row's hour.
const OrderCase g_astOrders[] = {
    {"wdr", KEY_WDR_MODE, 3, {"video 2370=0", "video 2368=3", "isp 2368=3", "video 2370=1"}},
    {"image adjust", KEY_CAP_OFF_ADJ_H_CUR, 7, {"isp 2436=7", "video 2436=7"}},
    {"anti-shake", KEY_ANTI_SHAKE_SWITCH, 1, {"video 2416=1", "isp 2416=1"}},
    {"panorama", KEY_PANO_YAW_2, -15, {"video 9202=-15"}},
    {"mirror", KEY_MIRROR, 1, {"video 2384=1", "isp 2384=1"}},
    {"beaway", KEY_BEAWAY, 1, {"video 2384=0", "video 2385=1", "isp 2385=1"}},
    {"thresholds", KEY_NTD_THR, 30, {"isp 146=10"}},
    {"times", KEY_DTN_M, 45, {"isp 150=18"}},
};

TEST_F(HandlersTest, OrderOfNotificationsAndIspCalls) {
    for (const OrderCase& st : g_astOrders) {
        SCOPED_TRACE(st.name);
        m_objVideo.clear();
        EXPECT_EQ(apply(st.key, st.value), 0);
        EXPECT_EQ(m_objVideo.timeline(), st.steps);
    }
}

// One failing call per case. A handler either passes a failure back or reports it by assertion and
// returns 0, so in this table asserted is true exactly where ret is 0.
struct ResultCase {
    const char* name;
    u32 key;
    int ispFault;    // result of the handler's ISP call
    int videoFault;  // result of the key's own notification
    int ret;         // what the handler passes back
    bool asserted;
};

// Which call decides the result differs by handler: WDR and image adjust pass back the
// notification's result and assert on the ISP call, while anti-shake, mirror and Beaway do the
// reverse. Swapping the two calls' roles in a handler flips both of its cases here.
const ResultCase g_astResults[] = {
    {"wdr isp refused", KEY_WDR_MODE, -1, 0, 0, true},
    {"wdr video refused", KEY_WDR_MODE, 0, -6, -6, false},
    {"image adjust isp refused", KEY_CAP_OFF_ADJ_DIRECTION, -1, 0, 0, true},
    {"image adjust video refused", KEY_CAP_OFF_ADJ_V_CUR, 0, -6, -6, false},
    {"anti-shake video refused", KEY_ANTI_SHAKE_SWITCH, 0, -6, 0, true},
    {"anti-shake isp refused", KEY_ANTI_SHAKE_SWITCH, -4, 0, -4, false},
    {"panorama video refused", KEY_PANO_SAVE, 0, -6, 0, true},
    {"mirror isp refused", KEY_MIRROR, -5, 0, -5, false},
    {"mirror video refused", KEY_MIRROR, 0, -6, 0, true},
    {"beaway isp refused", KEY_BEAWAY, -5, 0, -5, false},
    {"beaway video refused", KEY_BEAWAY, 0, -6, 0, true},
    {"thresholds isp refused", KEY_DTN_THR, -3, 0, -3, false},
    {"times isp refused", KEY_NTD_H, -3, 0, -3, false},
};

TEST_F(HandlersTest, ResultsPassedBack) {
    for (const ResultCase& st : g_astResults) {
        SCOPED_TRACE(st.name);
        // The fault is set under the key number although the handler sends the map's ia_cmd. That
        // works because these keys are their own ISP command; a key such as KEY_SENSOR_FPS, which
        // maps to 2464, would need the command here.
        if (st.ispFault) sim::failIsp(st.key, IA_CMD_OPT_SET, st.ispFault);
        if (st.videoFault) m_objVideo.failNotify(static_cast<int>(st.key), st.videoFault);
        s32 nVal = 1;
        // The handler is fetched from the map and called directly, so nRet is what the handler
        // itself returned and not what the apply loop made of it.
        keycmd stCmd;
        ASSERT_GE(ctl().findFromKeyCmdMap(P::keyCmdMap(ctl()), st.key, stCmd), 0);
        int nRet = 0;
        // Default level: only assertion reports show.
        std::string strOut = captured([&] { nRet = (ctl().*stCmd.func)(stCmd.ia_cmd, IA_CMD_OPT_SET, &nVal); });
        EXPECT_EQ(nRet, st.ret);
        EXPECT_EQ(has(strOut, "   ~~~Assertion failed.\n"), st.asserted) << strOut;
        sim::clearIspFaults();
        m_objVideo.clearFaults();
    }
}

TEST_F(HandlersTest, AssertionTextsNameTheFailedCall) {
    // The expected text is the asserted expression as written in the handler's source, so renaming
    // a variable or parameter inside such an expression changes the report and fails this test.
    struct Case {
        u32 key;
        const char* expr;
    } astCases[] = {
        {KEY_WDR_MODE, "SNS_SUCCESS == doIaCmd(p_nKey, p_nDir, p_pVal)   ~~~Assertion failed.\n"},
        {KEY_ANTI_SHAKE_SWITCH, "SNS_SUCCESS == notifyToVideo(p_nKey, *(u32*)p_pVal)   ~~~Assertion failed.\n"},
        {KEY_PANO_ID, "SNS_SUCCESS == notifyToVideo(nKey, nVal)   ~~~Assertion failed.\n"},
        {KEY_MIRROR, "SNS_SUCCESS == notifyToVideo(p_nKey, nMirror)   ~~~Assertion failed.\n"},
        {KEY_BEAWAY, "SNS_SUCCESS == notifyToVideo(IA_CMD_UI_MIRROR, nMirror)   ~~~Assertion failed.\n"},
    };
    for (const auto& st : astCases) {
        // Both sides fail at once, so whichever call the handler asserts on is refused. The -1
        // stands in for any key: Beaway needs that, since its expected report comes from the
        // mirror notification and not from its own.
        sim::failIsp(st.key, IA_CMD_OPT_SET, -1);
        m_objVideo.failNotify(-1, -6, true);
        std::string strOut = captured([&] { apply(st.key, 1); });
        EXPECT_TRUE(has(strOut, st.expr)) << st.key << ": " << strOut;
        sim::clearIspFaults();
        m_objVideo.clearFaults();
    }
}

TEST_F(HandlersTest, HiddenWdrAndBeawayZeroTheValueAndSendNothing) {
    ctl().setShowWDRFalg(false);
    setshowBeawayFalg(false);
    for (u32 nKey : {KEY_WDR_MODE, KEY_BEAWAY}) {
        SCOPED_TRACE(nKey);
        // The row starts at 9 and the caller asks for 3, so a recorded 0 can only come from the
        // handler having zeroed the value before the row was written.
        setRow(0, nKey, 9);
        m_objVideo.clear();
        EXPECT_EQ(apply(nKey, 3, true), 0);
        EXPECT_EQ(m_stLast.value, 0);
        EXPECT_EQ(row(0, nKey), 0) << "the row records what the handler left";
        EXPECT_TRUE(m_objVideo.timeline().empty());
    }
    // Turns Beaway back on for what runs next. The loop above uses only EXPECT checks, so a failed
    // one still reaches this line.
    setshowBeawayFalg(true);
}

TEST_F(HandlersTest, MirrorAndBeawaySendTheSameEffectiveMirror) {
    // With Beaway on, modes 1 and 2 trade places while 0 and 3 go out unchanged. Any non-zero
    // value counts as on, as the case with 5 shows: mirror 1 is sent as 2.
    struct Case {
        s32 beawayInRow;
        s32 mirror;
        s32 sent;
    } astCases[] = {{1, 1, 2}, {1, 2, 1}, {1, 0, 0}, {1, 3, 3}, {0, 1, 1}, {0, 2, 2}, {5, 1, 2}};
    for (const Case& st : astCases) {
        SCOPED_TRACE(testing::Message() << "beaway " << st.beawayInRow << " mirror " << st.mirror);
        setRow(0, KEY_BEAWAY, st.beawayInRow);
        // A value no case uses, so the later check on the row proves that this round recorded the
        // user's mode.
        setRow(0, KEY_MIRROR, -1);
        m_objVideo.clear();
        EXPECT_EQ(apply(KEY_MIRROR, st.mirror, true), 0);
        EXPECT_EQ(m_objVideo.timeline(),
                  (Steps{"video 2384=" + std::to_string(st.sent), "isp 2384=" + std::to_string(st.sent)}));
        EXPECT_EQ(m_stLast.value, st.mirror);
        EXPECT_EQ(row(0, KEY_MIRROR), st.mirror) << "the row keeps the user's mode";

        // The same row applied the other way round: Beaway last.
        setRow(0, KEY_BEAWAY, 0);
        m_objVideo.clear();
        EXPECT_EQ(apply(KEY_BEAWAY, st.beawayInRow), 0);
        EXPECT_EQ(m_objVideo.timeline(),
                  (Steps{"video 2384=" + std::to_string(st.sent), "video 2385=" + std::to_string(st.beawayInRow),
                         "isp 2385=" + std::to_string(st.beawayInRow)}));
    }
}

TEST_F(HandlersTest, MirrorTraceShowsTheSwap) {
    setRow(0, KEY_BEAWAY, 1);
    // The swap line is a trace, which the default debug level does not show.
    writeSwitch(6);
    std::string strOut = captured([&] { apply(KEY_MIRROR, 2); });
    EXPECT_TRUE(has(strOut, "nMirror(2 --> 1), nBeaway:1\n")) << strOut;
}

TEST_F(HandlersTest, ThresholdRecordTakesSiblingsFromRow) {
    // Row: d2n 10, n2d 20, sensitivity 5.
    struct Case {
        u32 key;
        dn_thr_st sent;
    } astCases[] = {
        {KEY_DTN_THR, {40, 20, 5}},
        {KEY_NTD_THR, {10, 40, 5}},
        {KEY_DN_SENSITIVITY, {10, 20, 40}},
    };
    // apply() does not record here, so every case meets the same row of 10, 20 and 5. Were the
    // first case recorded, the second would send 40 as its day-to-night threshold instead of 10.
    for (const Case& st : astCases) {
        SCOPED_TRACE(st.key);
        EXPECT_EQ(apply(st.key, 40), 0);
        dn_thr_st stGot = lastRecord<dn_thr_st>(st.key);
        EXPECT_EQ(stGot.d2n_thr, st.sent.d2n_thr);
        EXPECT_EQ(stGot.n2d_thr, st.sent.n2d_thr);
        EXPECT_EQ(stGot.dn_sensitivity, st.sent.dn_sensitivity);
    }
    writeSwitch(6);
    std::string strOut = captured([&] { apply(KEY_NTD_THR, 30); });
    EXPECT_TRUE(has(strOut,
                    "m_nCurScheme(0) dn_thr_st.d2n_thr(10) dn_thr_st.n2d_thr(30)  "
                    "dn_thr_st.dn_sensitivity(5)\n"))
        << strOut;
}

TEST_F(HandlersTest, TimeRecordTakesSiblingsFromRow) {
    // Row: 18:30 day to night, 6:15 night to day.
    struct Case {
        u32 key;
        dn_time_st sent;
    } astCases[] = {
        {KEY_DTN_H, {20, 30, 6, 15}},
        {KEY_DTN_M, {18, 20, 6, 15}},
        {KEY_NTD_H, {18, 30, 20, 15}},
        {KEY_NTD_M, {18, 30, 6, 20}},
    };
    // The value 20 fits an hour as well as a minute and differs from all four row values, so a
    // field filled from the wrong source shows up. KEY_NTD_H, for instance, must give 18:30 and
    // 20:15.
    for (const Case& st : astCases) {
        SCOPED_TRACE(st.key);
        EXPECT_EQ(apply(st.key, 20), 0);
        dn_time_st stGot = lastRecord<dn_time_st>(st.key);
        EXPECT_EQ(stGot.d2n_hour, st.sent.d2n_hour);
        EXPECT_EQ(stGot.d2n_min, st.sent.d2n_min);
        EXPECT_EQ(stGot.n2d_hour, st.sent.n2d_hour);
        EXPECT_EQ(stGot.n2d_min, st.sent.n2d_min);
    }
    writeSwitch(6);
    std::string strOut = captured([&] { apply(KEY_NTD_M, 45); });
    EXPECT_TRUE(has(strOut,
                    "m_nCurScheme(0) dn_time_st.d2n_hour(18) dn_time_st.d2n_min(30) "
                    "dn_time_st.n2d_hour(6) dn_time_st.n2d_min(45) \n"))
        << strOut;
}

TEST_F(HandlersTest, SiblingAbsentFromRowCountsAsZero) {
    // This row has no day-to-night threshold, sensitivity or Beaway entry. The missing record
    // fields go out as 0 rather than stopping the command, and mirror 1 is still found and swapped
    // to 2 when Beaway 1 is applied.
    install({{KEY_NTD_THR, 20}, {KEY_MIRROR, 1}});
    EXPECT_EQ(apply(KEY_NTD_THR, 30), 0);
    dn_thr_st stGot = lastRecord<dn_thr_st>(KEY_NTD_THR);
    EXPECT_EQ(stGot.d2n_thr, 0u);
    EXPECT_EQ(stGot.n2d_thr, 30u);
    EXPECT_EQ(stGot.dn_sensitivity, 0u);
    m_objVideo.clear();
    EXPECT_EQ(apply(KEY_BEAWAY, 1), 0);
    EXPECT_EQ(m_objVideo.timeline(), (Steps{"video 2384=2", "video 2385=1", "isp 2385=1"}));
}

TEST_F(HandlersTest, OnlyTheOtherFieldsAreLookedUp) {
    // No scheme current: every lookup says "invalid sheme", so the lines
    // count the lookups. The command's own field is the caller's value; any
    // command other than 149, 150 and 151 stands for the night-to-day minute.
    struct Case {
        u32 key;
        size_t lookups;
    } astCases[] = {{KEY_NTD_THR, 2}, {KEY_DN_SENSITIVITY, 2}, {KEY_DTN_H, 3}, {KEY_NTD_M, 3}, {9999, 3}};
    install(standardRow(), 4, -1);
    writeSwitch(6);
    for (const Case& st : astCases) {
        SCOPED_TRACE(st.key);
        s32 nVal = 7;
        std::string strOut = captured([&] {
            // Called directly, without the map, so that 9999 can be handed to doDNTime to reach
            // its fallback field. A threshold record has three fields and a time record four,
            // hence two and three lookups of siblings.
            if (st.key == KEY_NTD_THR || st.key == KEY_DN_SENSITIVITY)
                ctl().doDNThr(st.key, IA_CMD_OPT_SET, &nVal);
            else
                ctl().doDNTime(st.key, IA_CMD_OPT_SET, &nVal);
        });
        size_t nLines = 0;
        for (size_t p = strOut.find("invalid sheme"); p != std::string::npos; p = strOut.find("invalid sheme", p + 1))
            ++nLines;
        EXPECT_EQ(nLines, st.lookups) << strOut;
    }
}

TEST_F(HandlersTest, ThresholdRefusalIgnoredWhileRestoring) {
    for (bool bRestoring : {false, true}) {
        // The same refusal, -4, is passed back in normal running and turned into 0 while the
        // restoring flag is set.
        P::setFlags(ctl(), bRestoring ? SNS_FLAG_RESTORING : 0);
        sim::failIsp(KEY_DTN_THR, IA_CMD_OPT_SET, -4);
        s32 nVal = 12;
        EXPECT_EQ(ctl().doDNThr(KEY_DTN_THR, IA_CMD_OPT_SET, &nVal), bRestoring ? 0 : -4);
    }
}

TEST_F(HandlersTest, PanoramaNeverReachesIsp) {
    // Every notification is refused, yet the handler must return 0 and only report it. The four
    // journal entries checked at the end show that refused notifications are journaled too.
    m_objVideo.failNotify(-1, -6, false);
    for (u32 nKey : {KEY_PANO_STITCH_DIST, KEY_PANO_ID, KEY_PANO_ADJUST_EN_1, KEY_PANO_OFFSETY_4}) {
        s32 nVal = 3;
        int nRet = -1;
        std::string strOut = captured([&] { nRet = ctl().doIaCmd_PanoTuning(nKey, IA_CMD_OPT_SET, &nVal); });
        EXPECT_EQ(nRet, 0);
        EXPECT_TRUE(has(strOut, "SNS_SUCCESS == notifyToVideo(nKey, nVal)   ~~~Assertion failed.\n"));
    }
    EXPECT_TRUE(sim::ispJournal().empty());
    EXPECT_EQ(m_objVideo.journal().size(), 4u);
}

}  // namespace

// A null value pointer is refused by every composite handler as by the
// gateway: -1, one report naming the handler, nothing sent to the ISP or
// the video module. Each handler is asked with WDR and Beaway offered, so
// none returns early.
TEST_F(HandlersTest, NullValuePointersAreRefusedByEveryHandler) {
    // The name serves twice, as the trace label and as text that must appear in the report, so it
    // has to match the handler's function name.
    const struct {
        const char* name;
        SensorKeyHandler fn;
        u32 cmd;
    } astHandlers[] = {
        {"doHwdr", &ISensorController::doHwdr, KEY_WDR_MODE},
        {"doImageAdjust", &ISensorController::doImageAdjust, KEY_CAP_OFF_ADJ_H_CUR},
        {"doDIS", &ISensorController::doDIS, KEY_ANTI_SHAKE_SWITCH},
        {"doIaCmd_PanoTuning", &ISensorController::doIaCmd_PanoTuning, KEY_PANO_YAW_2},
        {"doMirror", &ISensorController::doMirror, KEY_MIRROR},
        {"doBeaway", &ISensorController::doBeaway, KEY_BEAWAY},
        {"doDNThr", &ISensorController::doDNThr, KEY_NTD_THR},
        {"doDNTime", &ISensorController::doDNTime, KEY_DTN_M},
    };
    ctl().setShowWDRFalg(true);
    setshowBeawayFalg(true);
    for (const auto& st : astHandlers) {
        SCOPED_TRACE(st.name);
        m_objVideo.clear();
        int nRet = 0;
        std::string strOut = captured([&] { nRet = (ctl().*st.fn)(st.cmd, IA_CMD_OPT_SET, nullptr); });
        EXPECT_EQ(nRet, -1);
        EXPECT_TRUE(has(strOut, "NULL != p_pVal   ~~~Assertion failed.")) << strOut;
        EXPECT_TRUE(has(strOut, st.name)) << strOut;
        EXPECT_TRUE(m_objVideo.timeline().empty());
    }
}
