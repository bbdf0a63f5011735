// SPDX-License-Identifier: Apache-2.0
// The tool's vocabulary: key names, clock texts and journal lines.
#include <cstring>
#include "sim/Journal.h"
#include "ops/Keys.h"
#include "ops/Names.h"
#include "SensorFixture.h"
#include "SensorKeyTable.h"

// Checks the tool's text layer in both directions: key, integer and clock texts are parsed into
// numbers, and recorded ISP and video calls are formatted into journal lines. The parser and
// formatter tests walk tables of cases and need no sandbox. The last test drives a live CtlJournal
// through real calls, where order matters, because skipping or taking entries decides what the
// next take returns.
TEST(ToolKeys, TableIsTheLibrarysAndNamesResolve) {
    u32 nCount = 0;
    const keycmd* pTable = sensorKeyCmdTable(&nCount);
    ASSERT_EQ(static_cast<u32>(SENSOR_KEY_COUNT), nCount);
    const keycmd* pIrisSize = ctlKeyByNumber(KEY_IRIS_SIZE);
    ASSERT_NE(nullptr, pIrisSize);
    EXPECT_EQ(85u, pIrisSize->ia_cmd);  // the key and its command differ
    EXPECT_STREQ("KEY_IRIS_SIZE", pIrisSize->key_name);
    EXPECT_EQ("doIaCmd", ctlHandlerName(*pIrisSize));
    EXPECT_EQ("-", ctlHandlerName(*ctlKeyByNumber(KEY_SCHEME_MODE)));
    EXPECT_EQ(pTable, sensorKeyCmdTable(nullptr));

    struct {
        const char* szText;
        bool bOk;
        u32 nKey;
    } astCases[] = {
        {"34", true, 34},         {"KEY_BRIGHTNESS", true, 34}, {"brightness", true, 34}, {"key_max_shutter", true, 49},
        {"123456", true, 123456}, {"KEY_NOPE", false, 0},       {"-1", false, 0},         {"", false, 0},
        {"34x", false, 0},
    };
    // A number resolves without being looked up among the known keys, so 123456 passes, while a
    // name has to match: KEY_NOPE fails.
    for (const auto& stCase : astCases) {
        u32 nKey = 0;
        std::string strError;
        EXPECT_EQ(stCase.bOk, opsResolveKey(nullptr, stCase.szText, nKey, strError)) << stCase.szText;
        if (stCase.bOk) {
            EXPECT_EQ(stCase.nKey, nKey) << stCase.szText;
        }
        // The error text is filled exactly when resolving fails, so an empty string can be read as
        // success.
        EXPECT_EQ(stCase.bOk, strError.empty()) << stCase.szText;
    }
}

// The explicit lengths keep the bytes from the NUL on, which a plain literal conversion would
// drop. "\0" and "5" are separate literals because "\05" would be read as one octal escape.
TEST(ToolKeys, NumbersAreTheWholeArgument) {
    // A NUL byte (from a shell line) ends a C string but not the argument.
    const std::string astTexts[] = {std::string("\0", 1),
                                    std::string("\0"
                                                "5",
                                                2),
                                    std::string("7\0"
                                                "9",
                                                3),
                                    std::string("34\0", 3)};
    for (const std::string& strText : astTexts) {
        int nOut = -9;
        EXPECT_FALSE(ctlParseInt(strText, nOut)) << strText.size();
        u32 nKey = 0;
        std::string strError;
        EXPECT_FALSE(opsResolveKey(nullptr, strText, nKey, strError)) << strText.size();
    }
    int nOut = 0;
    EXPECT_TRUE(ctlParseInt("-2147483648", nOut));
    // Written as a subtraction because 2147483648 does not fit an int, so the minus sign would
    // apply to a wider type.
    EXPECT_EQ(nOut, -2147483647 - 1);
    EXPECT_FALSE(ctlParseInt("2147483648", nOut));
}

// A clock text has two or three fields, and missing seconds become 0: "12:30" gives 12, 30, 0.
TEST(ToolKeys, ClockTexts) {
    struct {
        const char* szText;
        bool bOk;
        int nHour, nMinute, nSecond;
    } astCases[] = {
        {"12:30", true, 12, 30, 0},  {"0:05:09", true, 0, 5, 9}, {"23:59:59", true, 23, 59, 59},
        {"24:00", false, 0, 0, 0},   {"12", false, 0, 0, 0},     {"12:60", false, 0, 0, 0},
        {"1:2:3:4", false, 0, 0, 0}, {"-1:00", false, 0, 0, 0},  {"12:", false, 0, 0, 0},
    };
    for (const auto& stCase : astCases) {
        // Starting from -1 shows that a 0 in the result was written by the parser.
        int nHour = -1, nMinute = -1, nSecond = -1;
        EXPECT_EQ(stCase.bOk, ctlParseClock(stCase.szText, nHour, nMinute, nSecond)) << stCase.szText;
        if (!stCase.bOk) continue;
        EXPECT_EQ(stCase.nHour, nHour);
        EXPECT_EQ(stCase.nMinute, nMinute);
        EXPECT_EQ(stCase.nSecond, nSecond);
    }
}

namespace {

// Builds a recorded call as the formatter reads it: the words are kept as raw bytes, so {30, 70,
// 1} fills 12 bytes, and the first word is also held apart.
sim::IspCall call(u32 p_nCmd, int p_nDir, std::vector<s32> p_vecWords, int p_nResult = 0) {
    sim::IspCall stCall;
    stCall.channel = 0;
    stCall.cmd = p_nCmd;
    stCall.dir = p_nDir;
    stCall.firstWord = p_vecWords.empty() ? 0 : p_vecWords[0];
    stCall.bytes.resize(p_vecWords.size() * sizeof(s32));
    // An empty vector may return a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!p_vecWords.empty()) std::memcpy(stCall.bytes.data(), p_vecWords.data(), stCall.bytes.size());
    stCall.result = p_nResult;
    return stCall;
}

}  // namespace

// One word prints bare and several print in braces, a GET prints no value, a command without a
// name prints its number alone, and a nonzero result adds the refusal.
TEST(ToolJournal, LinesNameCommandsAndValues) {
    struct {
        sim::IspCall stCall;
        const char* szLine;
    } astCases[] = {
        {call(34, IA_CMD_OPT_SET, {60}), "ISP ch0 SET 34 (KEY_BRIGHTNESS) = 60"},
        {call(153, IA_CMD_OPT_GET, {0}), "ISP ch0 GET 153 (day/night state)"},
        {call(83, IA_CMD_OPT_SET, {1}), "ISP ch0 SET 83 (KEY_IRIS_UP) = 1"},
        {call(145, IA_CMD_OPT_SET, {30, 70, 1}), "ISP ch0 SET 145 (KEY_DTN_THR) = {30, 70, 1}"},
        {call(34, IA_CMD_OPT_CORRECT_PARAM, {-5}), "ISP ch0 CORRECT 34 (KEY_BRIGHTNESS) = -5"},
        {call(7777, IA_CMD_OPT_SET, {1}, -1), "ISP ch0 SET 7777 = 1 -> refused (-1)"},
    };
    for (const auto& stCase : astCases) EXPECT_EQ(stCase.szLine, ctlFormatIspCall(stCase.stCall));
    EXPECT_EQ("VIDEO ch1 2368 (KEY_WDR_MODE) = 1", ctlFormatVideoCall(sim::VideoCall{1, 2368, 1, 0}));
    EXPECT_EQ("VIDEO ch2 2370 (WDR change notice) = 0 -> refused (3)",
              ctlFormatVideoCall(sim::VideoCall{2, 2370, 0, 3}));
}

class ToolJournalTest : public SandboxTest {};

TEST_F(ToolJournalTest, ShowsEachCallOnceAndFoldsRuns) {
    sim::SimVideoStreamModule objVideo;
    CtlJournal objJournal(objVideo);
    s32 nVal = 0;
    // The assignment yields nVal itself, so its address can be passed in the same expression that
    // sets it.
    ia_ioctrl_v2(0, static_cast<ia_cmd_e>(34), IA_CMD_OPT_SET, &(nVal = 1));
    // Drops the SET above, so its value 1 must not show up in the first take.
    objJournal.skip();
    for (int i = 0; i < 3; ++i) ia_ioctrl_v2(0, static_cast<ia_cmd_e>(153), IA_CMD_OPT_GET, &nVal);
    ia_ioctrl_v2(0, static_cast<ia_cmd_e>(34), IA_CMD_OPT_SET, &(nVal = 60));
    objVideo.notifySensorCmd(1, 2368, 1);
    // Three GETs and one SET make 4: repeats are counted singly here and fold only in take, and
    // the video call is not counted.
    EXPECT_EQ(4u, objJournal.pendingIspCalls());
    std::vector<std::string> vecLines = objJournal.take();
    std::vector<std::string> vecWant = {"ISP ch0 GET 153 (day/night state) (x3)",
                                        "ISP ch0 SET 34 (KEY_BRIGHTNESS) = 60", "VIDEO ch1 2368 (KEY_WDR_MODE) = 1"};
    EXPECT_EQ(vecWant, vecLines);
    EXPECT_TRUE(objJournal.take().empty());

    // A filter keeps the ISP calls it accepts and leaves the video out.
    ia_ioctrl_v2(0, static_cast<ia_cmd_e>(153), IA_CMD_OPT_GET, &nVal);
    ia_ioctrl_v2(0, static_cast<ia_cmd_e>(34), IA_CMD_OPT_SET, &(nVal = 61));
    objVideo.notifySensorCmd(1, 2368, 0);
    vecLines = objJournal.take([](const sim::IspCall& c) { return c.cmd == 34; });
    // The value 61 alone shows that the SET of 60, already taken, is not reported again.
    EXPECT_EQ(std::vector<std::string>{"ISP ch0 SET 34 (KEY_BRIGHTNESS) = 61"}, vecLines);
}
