// SPDX-License-Identifier: Apache-2.0
// Simulated ISP: values, records, ranges, corrections, statuses, faults, journal.
#include <cstring>
#include "IspCommands.h"
#include "SensorFixture.h"

namespace {

// Takes the command as a plain number and casts it here, so the tables below can mix named
// commands with bare numbers. The result comes back unchanged, because the tests check exact codes
// such as -1 or -7.
int call(int p_nChannel, u32 p_nCmd, int p_nDir, void* p_pPayload) {
    return ia_ioctrl_v2(p_nChannel, static_cast<ia_cmd_e>(p_nCmd), p_nDir, p_pPayload);
}

// The variable starts at -12345, so a GET that fails without writing is told apart from one that
// reads 0. The result code is handed out only when the caller passes a pointer for it.
s32 getValue(int p_nChannel, u32 p_nCmd, int* p_pResult = nullptr) {
    s32 n = -12345;
    int nResult = call(p_nChannel, p_nCmd, IA_CMD_OPT_GET, &n);
    if (p_pResult) *p_pResult = nResult;
    return n;
}

class IspSimTest : public SandboxTest {};

TEST_F(IspSimTest, SetStoresPerChannelAndGetReadsBack) {
    s32 n = 77;
    EXPECT_EQ(call(0, 34, IA_CMD_OPT_SET, &n), 0);
    EXPECT_EQ(getValue(0, 34), 77);
    EXPECT_EQ(getValue(1, 34), 0) << "channels keep separate values";
    EXPECT_EQ(getValue(0, 35), 0) << "a command never set reads 0";
    // A value planted by the simulator's own setter must be visible to a GET, just as one stored
    // by a SET is.
    sim::setIspValue(3, 34, -5);
    EXPECT_EQ(getValue(3, 34), -5);
    EXPECT_EQ(sim::ispValue(0, 34), 77);
    // A plain value is also kept as a four-byte record, low byte first, so 77 reads as 77, 0, 0,
    // 0.
    EXPECT_EQ(sim::ispRecord(0, 34), std::vector<uint8_t>({77, 0, 0, 0}));
}

// The lens model: a step moves its axis by one step and stops at the ends;
// the position reads report where the lens is.
TEST_F(IspSimTest, LensStepsMoveZoomAndFocusWithinTheirTravel) {
    struct Case {
        const char* szWhat;
        // The axis read back after the step. It need not be the axis the step moves: the last two
        // rows read the other one to show that it stays.
        u32 nPositionCmd;
        s32 nStart;  // -1: never set
        u32 nStepCmd;
        s32 nAfter;
    };
    // Zoom travels from 16384 to 31424 in steps of 256, focus from 0 to 4000 in steps of 64. The
    // sum is limited after the step: 31300 + 256 = 31556 becomes 31424, and 10 - 64 = -54 becomes
    // 0. A start of 40000 steps out to 39744, which is still past the end and also becomes 31424.
    const Case astCases[] = {
        {"zoom in from a lens never moved starts at the wide end", IA_CMD_ZOOM_POSITION, -1, IA_CMD_ZOOM_IN, 16640},
        {"zoom in", IA_CMD_ZOOM_POSITION, 20000, IA_CMD_ZOOM_IN, 20256},
        {"zoom out", IA_CMD_ZOOM_POSITION, 20000, IA_CMD_ZOOM_OUT, 19744},
        {"zoom in stops at the tele end", IA_CMD_ZOOM_POSITION, 31300, IA_CMD_ZOOM_IN, 31424},
        {"zoom out stops at the wide end", IA_CMD_ZOOM_POSITION, 16400, IA_CMD_ZOOM_OUT, 16384},
        {"a position outside the travel comes back within", IA_CMD_ZOOM_POSITION, 40000, IA_CMD_ZOOM_OUT, 31424},
        {"focus far", IA_CMD_FOCUS_POSITION, 1000, IA_CMD_FOCUS_FAR, 1064},
        {"focus near", IA_CMD_FOCUS_POSITION, 1000, IA_CMD_FOCUS_NEAR, 936},
        {"focus near stops at 0", IA_CMD_FOCUS_POSITION, 10, IA_CMD_FOCUS_NEAR, 0},
        {"focus far stops at 4000", IA_CMD_FOCUS_POSITION, 3990, IA_CMD_FOCUS_FAR, 4000},
        {"a zoom step leaves the focus", IA_CMD_FOCUS_POSITION, 500, IA_CMD_ZOOM_IN, 500},
        {"a focus step leaves the zoom", IA_CMD_ZOOM_POSITION, 20000, IA_CMD_FOCUS_FAR, 20000},
    };
    for (const Case& stCase : astCases) {
        // A lens never moved is channel 1's; the others run on channel 0.
        const int nChannel = stCase.nStart < 0 ? 1 : 0;
        // Every row but the first plants its own start, so the rows on channel 0 do not depend on
        // where an earlier row left that axis.
        if (stCase.nStart >= 0) sim::setIspValue(nChannel, stCase.nPositionCmd, stCase.nStart);
        s32 nOne = 1;
        EXPECT_EQ(call(nChannel, stCase.nStepCmd, IA_CMD_OPT_SET, &nOne), 0) << stCase.szWhat;
        EXPECT_EQ(getValue(nChannel, stCase.nPositionCmd), stCase.nAfter) << stCase.szWhat;
        // Channel 2 is never stepped or set, so it reads 0 and not 16384. The wide end counts as
        // the start only once a step is made.
        EXPECT_EQ(getValue(2, stCase.nPositionCmd), 0) << stCase.szWhat << ": another channel's lens stays";
    }
}

TEST_F(IspSimTest, ChannelOutOfRangeOrNoPayloadAnswersMinusOne) {
    s32 n = 1;
    // Valid channels run from 0 to SIM_CHANNELS - 1, so SIM_CHANNELS itself is the first one
    // refused above the range.
    for (int nChannel : {-1, SIM_CHANNELS, 100}) {
        EXPECT_EQ(call(nChannel, 34, IA_CMD_OPT_SET, &n), -1) << nChannel;
        EXPECT_EQ(call(nChannel, 34, IA_CMD_OPT_GET, &n), -1) << nChannel;
    }
    EXPECT_EQ(call(0, 34, IA_CMD_OPT_SET, nullptr), -1);
    EXPECT_EQ(call(0, 34, 9, &n), -1) << "unknown direction";
    // The simulator's own reader has no result code; for a channel out of range it answers 0.
    EXPECT_EQ(sim::ispValue(SIM_CHANNELS, 34), 0);
}

TEST_F(IspSimTest, RecordSetsKeepBytesAndStoreTheirOwnField) {
    struct Case {
        u32 nCmd;
        size_t nSize;
        // The whole record is kept as bytes, but a plain value read yields one word of it, and
        // which word depends on the command. Command 154 yields the third word, 33, and 152 the
        // fourth, 44.
        s32 nExpected;  // the command's field of {11, 22, 33, 44}
    };
    const Case astCases[] = {
        {145, 12, 11}, {146, 12, 22}, {154, 12, 33}, {149, 16, 11},
        {150, 16, 22}, {151, 16, 33}, {152, 16, 44}, {IA_CMD_SENSOR_CHECK, 16, 11},
    };
    for (const Case& c : astCases) {
        // Always four words, though the 12-byte commands take only the first three; for those the
        // 44 must not reach the stored record.
        u32 anRecord[4] = {11, 22, 33, 44};
        ASSERT_EQ(sim::payloadSize(c.nCmd, IA_CMD_OPT_SET), c.nSize) << c.nCmd;
        EXPECT_EQ(call(1, c.nCmd, IA_CMD_OPT_SET, anRecord), 0) << c.nCmd;
        EXPECT_EQ(sim::ispValue(1, c.nCmd), c.nExpected) << c.nCmd;
        std::vector<uint8_t> vecRecord = sim::ispRecord(1, c.nCmd);
        // This has to stop the test on a mismatch, since the memcmp below reads nSize bytes from
        // the vector.
        ASSERT_EQ(vecRecord.size(), c.nSize) << c.nCmd;
        EXPECT_EQ(std::memcmp(vecRecord.data(), anRecord, c.nSize), 0) << c.nCmd;
    }
}

TEST_F(IspSimTest, PayloadSizes) {
    // The size depends on command and direction together: 2496 fills 50 bytes on GET but takes 4
    // on SET, and 145 takes 12 on SET but gives 4 on GET. An execution status is 4 bytes even for
    // commands with larger payloads.
    struct Case {
        u32 nCmd;
        int nDir;
        size_t nSize;
    } const astCases[] = {
        {4112, IA_CMD_OPT_GET, 68},
        {49, IA_CMD_OPT_GET_PARAM_RNAGE, 276},
        {2816, IA_CMD_OPT_GET, 16},
        {2816, IA_CMD_OPT_SET, 16},
        {2496, IA_CMD_OPT_GET, 50},
        {2496, IA_CMD_OPT_SET, 4},
        {145, IA_CMD_OPT_SET, 12},
        {145, IA_CMD_OPT_GET, 4},
        {152, IA_CMD_OPT_SET, 16},
        {148, IA_CMD_OPT_SET, 4},
        {153, IA_CMD_OPT_SET, 4},
        {34, IA_CMD_OPT_CORRECT_PARAM, 4},
        {2816, IA_CMD_OPT_GET_EXEC_STATUS, 4},
        {2496, IA_CMD_OPT_GET_EXEC_STATUS, 4},
    };
    for (const Case& c : astCases) EXPECT_EQ(sim::payloadSize(c.nCmd, c.nDir), c.nSize) << c.nCmd << "/" << c.nDir;
}

TEST_F(IspSimTest, RangesAreListedInFirstGivenOrderAtMostSixteen) {
    // Twenty commands, 100 to 119, get a range, but the list holds sixteen, so 100 to 115 are
    // expected and the last four are left out.
    for (u32 nCmd = 100; nCmd < 120; ++nCmd) sim::setIspRange(0, nCmd, 0, {1});
    // If a repeated range moved its command to the end, the list would start at 101 and the loop
    // below would fail.
    sim::setIspRange(0, 100, 5, {5, 6});  // given again: keeps its place
    ia_dynamic_params_cmds_st stList;
    // The filler makes a count or entry the call did not write show up as a wrong value instead of
    // a lucky zero.
    std::memset(&stList, 0xAB, sizeof(stList));
    ASSERT_EQ(call(0, IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET, &stList), 0);
    ASSERT_EQ(stList.cmd_cnt, 16u);
    for (u32 i = 0; i < 16; ++i) EXPECT_EQ(stList.cmd_list[i], 100 + i);

    // The structure still holds the count of 16 from the call before, so a 0 here proves that the
    // count is written even for an empty list.
    ASSERT_EQ(call(1, IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET, &stList), 0);
    EXPECT_EQ(stList.cmd_cnt, 0u) << "another channel has no ranges";

    sim::clearIspRanges(0);
    ASSERT_EQ(call(0, IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET, &stList), 0);
    EXPECT_EQ(stList.cmd_cnt, 0u);
}

TEST_F(IspSimTest, RangeRecordAndRefusalWithoutRange) {
    // The third argument comes back as default_value and the last one as attr_type; the items keep
    // the order given.
    sim::setIspRange(2, 49, 7, {3, 7, 9}, 0);
    ia_dynamic_params_attr_st stAttr;
    std::memset(&stAttr, 0xCD, sizeof(stAttr));
    ASSERT_EQ(call(2, 49, IA_CMD_OPT_GET_PARAM_RNAGE, &stAttr), 0);
    EXPECT_EQ(stAttr.attr_type, 0u);
    EXPECT_EQ(stAttr.default_value, 7);
    EXPECT_EQ(stAttr.items_cnt, 3u);
    EXPECT_EQ(stAttr.item[0], 3);
    EXPECT_EQ(stAttr.item[1], 7);
    EXPECT_EQ(stAttr.item[2], 9);

    // More than the record holds is cut to 64.
    std::vector<s32> vecMany(80, 1);
    sim::setIspRange(2, 50, 1, vecMany, 3);
    ASSERT_EQ(call(2, 50, IA_CMD_OPT_GET_PARAM_RNAGE, &stAttr), 0);
    EXPECT_EQ(stAttr.items_cnt, 64u);
    EXPECT_EQ(stAttr.attr_type, 3u);

    ia_dynamic_params_attr_st stUntouched;
    std::memset(&stUntouched, 0x5A, sizeof(stUntouched));
    // The copy is taken before the call, so the memcmp shows that a refused request leaves every
    // byte of the caller's record alone.
    ia_dynamic_params_attr_st stCopy = stUntouched;
    EXPECT_NE(call(2, 82, IA_CMD_OPT_GET_PARAM_RNAGE, &stUntouched), 0);
    EXPECT_EQ(std::memcmp(&stUntouched, &stCopy, sizeof(stCopy)), 0);
}

TEST_F(IspSimTest, CorrectMovesToNearestItemTiesToLower) {
    // The items are out of order on purpose: the nearest one must be found by distance, not by its
    // place in the list. 25 lies 5 from both 20 and 30 and goes to 20, although 30 comes first.
    // -15 lies 25 from both -40 and 10 and goes to -40, while -14 is nearer to 10.
    sim::setIspRange(0, 49, 10, {30, 10, 20, -40});
    struct Case {
        s32 nIn;
        s32 nOut;
    } const astCases[] = {
        {10, 10},   {14, 10},   {15, 10},  {16, 20},         {25, 20},        {26, 30},
        {1000, 30}, {-15, -40}, {-14, 10}, {INT32_MIN, -40}, {INT32_MAX, 30},
    };
    for (const Case& c : astCases) {
        s32 n = c.nIn;
        EXPECT_EQ(call(0, 49, IA_CMD_OPT_CORRECT_PARAM, &n), 0) << c.nIn;
        EXPECT_EQ(n, c.nOut) << c.nIn;
    }
    s32 n = 123;
    EXPECT_NE(call(0, 50, IA_CMD_OPT_CORRECT_PARAM, &n), 0);
    EXPECT_EQ(n, 123) << "a command without range leaves the value";
    // Giving a range with no items is not the same as giving none, yet the correction must be
    // refused in both cases.
    sim::setIspRange(0, 51, 0, {});
    EXPECT_NE(call(0, 51, IA_CMD_OPT_CORRECT_PARAM, &n), 0) << "an empty range corrects nothing";
    EXPECT_EQ(n, 123);
}

TEST_F(IspSimTest, ExecStatusDayNightVersionAndDiagnostic) {
    s32 nStatus = -1;
    EXPECT_EQ(call(0, 1539, IA_CMD_OPT_GET_EXEC_STATUS, &nStatus), 0);
    EXPECT_EQ(nStatus, 0);
    sim::setExecStatus(0, 1539, 2);
    EXPECT_EQ(call(0, 1539, IA_CMD_OPT_GET_EXEC_STATUS, &nStatus), 0);
    EXPECT_EQ(nStatus, 2);

    // The day/night state has its own setter but is read with an ordinary GET of command 153.
    sim::setDayNight(1, 1);
    EXPECT_EQ(getValue(1, 153), 1);

    sim::setDiagnosticReply(0, 99);
    // This GET works on the caller's payload: the first three words stay as passed in, and only
    // the fourth receives the reply.
    s32 anDiag[4] = {1, 2, 3, 4};
    EXPECT_EQ(call(0, IA_CMD_SENSOR_CHECK, IA_CMD_OPT_GET, anDiag), 0);
    EXPECT_EQ(anDiag[0], 1);
    EXPECT_EQ(anDiag[1], 2);
    EXPECT_EQ(anDiag[2], 3);
    EXPECT_EQ(anDiag[3], 99);
}

TEST_F(IspSimTest, VersionTextFillsFiftyBytes) {
    // At 49 characters one zero byte is left at the end; at 50 there is none, so a reader must not
    // count on a terminator. 70 characters are cut to 50.
    struct Case {
        std::string strText;
        size_t nCopied;
    } const astCases[] = {
        {"", 0}, {"V1.2.3", 6}, {std::string(49, 'a'), 49}, {std::string(50, 'b'), 50}, {std::string(70, 'c'), 50},
    };
    for (const Case& c : astCases) {
        sim::setVersionText(0, c.strText);
        // Larger than the 50 bytes of the payload, so that a write beyond them lands in the buffer
        // and is seen at byte 50.
        char acBuf[64];
        std::memset(acBuf, 0x7F, sizeof(acBuf));
        ASSERT_EQ(call(0, 2496, IA_CMD_OPT_GET, acBuf), 0);
        EXPECT_EQ(std::string(acBuf, c.nCopied), c.strText.substr(0, c.nCopied));
        for (size_t i = c.nCopied; i < 50; ++i) EXPECT_EQ(acBuf[i], 0) << "byte " << i << " of " << c.strText.size();
        EXPECT_EQ(acBuf[50], 0x7F) << "nothing beyond the 50 bytes is written";
    }
}

TEST_F(IspSimTest, FaultsOnceStickyPerChannelAndCleared) {
    s32 n = 5;
    // The first matching call uses the fault up, whatever its channel, so the second SET below
    // succeeds and stores 5.
    sim::failIsp(34, IA_CMD_OPT_SET, -7);  // once, every channel
    EXPECT_EQ(call(2, 34, IA_CMD_OPT_SET, &n), -7);
    EXPECT_EQ(sim::ispValue(2, 34), 0) << "a failed SET stores nothing";
    EXPECT_EQ(call(2, 34, IA_CMD_OPT_SET, &n), 0);
    EXPECT_EQ(sim::ispValue(2, 34), 5);

    sim::failIsp(34, IA_CMD_OPT_GET, 3, false, 1);  // sticky, channel 1 only
    // Repeated because a fault that fires once would pass the first read and fail the second.
    for (int i = 0; i < 3; ++i) {
        int nResult = 0;
        s32 nRead = getValue(1, 34, &nResult);
        EXPECT_EQ(nResult, 3);
        EXPECT_EQ(nRead, -12345) << "a failed GET leaves the payload";
    }
    int nResult = -1;
    getValue(0, 34, &nResult);
    EXPECT_EQ(nResult, 0) << "other channels are not affected";
    EXPECT_EQ(call(1, 34, IA_CMD_OPT_SET, &n), 0) << "other directions are not affected";
    sim::clearIspFaults();
    getValue(1, 34, &nResult);
    EXPECT_EQ(nResult, 0);
}

TEST_F(IspSimTest, JournalRecordsEveryCallWithEntryPayload) {
    s32 n = 42;
    call(0, 34, IA_CMD_OPT_SET, &n);
    u32 anThr[3] = {10, 20, 30};
    call(1, 146, IA_CMD_OPT_SET, anThr);
    sim::failIsp(35, IA_CMD_OPT_GET, 9);
    // The failing GET leaves this 8 in place, and the journal must show it as the word found on
    // entry.
    s32 nGet = 8;
    call(0, 35, IA_CMD_OPT_GET, &nGet);
    // Channel 7 is out of range, but the refused call still gets its journal entry, with result
    // -1.
    call(7, 34, IA_CMD_OPT_GET, &nGet);
    // A range record is the ISP's to fill: on entry it reads the first word
    // alone, as much as every payload holds.
    sim::setIspRange(0, 49, 3, {1, 2, 3});
    ia_dynamic_params_attr_st stRange{};
    // Marks the first word before the call. The journal must show this 7, not the type the call
    // then writes over it.
    stRange.attr_type = 7;
    call(0, 49, IA_CMD_OPT_GET_PARAM_RNAGE, &stRange);

    std::vector<sim::IspCall> vec = sim::ispJournal();
    // Five calls make five entries; failIsp and setIspRange add none. The check must stop the
    // test, because the lines below index the vector.
    ASSERT_EQ(vec.size(), 5u);
    EXPECT_EQ(vec[0].channel, 0);
    EXPECT_EQ(vec[0].cmd, 34u);
    EXPECT_EQ(vec[0].dir, IA_CMD_OPT_SET);
    EXPECT_EQ(vec[0].firstWord, 42);
    EXPECT_EQ(vec[0].bytes.size(), 4u);
    EXPECT_EQ(vec[0].result, 0);
    EXPECT_EQ(vec[1].bytes.size(), 12u);
    EXPECT_EQ(std::memcmp(vec[1].bytes.data(), anThr, 12), 0);
    EXPECT_EQ(vec[2].firstWord, 8);
    EXPECT_EQ(vec[2].result, 9);
    EXPECT_EQ(vec[3].channel, 7);
    EXPECT_EQ(vec[3].result, -1);
    EXPECT_EQ(vec[4].bytes.size(), sizeof(s32));
    EXPECT_EQ(vec[4].firstWord, 7);
    EXPECT_EQ(stRange.items_cnt, 3u) << "the whole record is filled";

    sim::clearIspJournal();
    EXPECT_TRUE(sim::ispJournal().empty());
}

TEST_F(IspSimTest, ResetForgetsEverythingButTheRoot) {
    s32 n = 1;
    sim::setIspValue(0, 34, 9);
    sim::setIspRange(0, 49, 1, {1});
    sim::setExecStatus(0, 1539, 4);
    // Sticky and not triggered before the reset, so only the reset can have removed it when the
    // SET below succeeds.
    sim::failIsp(36, IA_CMD_OPT_SET, 2, false);
    // Leaves one entry in the journal for the reset to clear, and sets n to 9, so the 0 expected
    // from the status read further down cannot be left over from earlier.
    call(0, 34, IA_CMD_OPT_GET, &n);
    std::string strRoot = sim::root();
    sim::reset();
    EXPECT_EQ(sim::ispValue(0, 34), 0);
    EXPECT_TRUE(sim::ispJournal().empty());
    EXPECT_NE(call(0, 49, IA_CMD_OPT_CORRECT_PARAM, &n), 0);
    EXPECT_EQ(call(0, 1539, IA_CMD_OPT_GET_EXEC_STATUS, &n), 0);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(call(0, 36, IA_CMD_OPT_SET, &n), 0);
    EXPECT_EQ(sim::root(), strRoot);
}

}  // namespace
