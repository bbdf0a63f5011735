// SPDX-License-Identifier: Apache-2.0
// Parameter strings and the ISP's correction of a row.
#include <vector>
#include "SensorFixture.h"
#include "SensorKeyVal.h"
#include "CapturedReports.h"

namespace {

// Prints records through the encoder under test, so a fault in keyval_st2str shows up in the
// decoding tests as well. The const_cast is there because the encoder takes a non-const pointer.
std::string pairs(const KeyVal* p, u32 n) {
    std::string s;
    keyval_st2str(s, const_cast<KeyVal*>(p), n);
    return s;
}

class KeyValTest : public SandboxTest {};

}  // namespace

TEST_F(KeyValTest, DecodesParameterStrings) {
    struct Case {
        const char* szText;
        u32 nCapacity;
        // 0 when the text was read to its end, -1 when a pair is left open, -2 when a readable
        // pair finds no room. In each case the pairs read so far are kept: "(1,2)(3,4" returns -1
        // with (1,2) stored.
        int nResult;
        const char* szDecoded;  // the records read, printed again
    };
    const Case arrCases[] = {
        {"(8001,8)(8002,30)", 8, 0, "(8001,8)(8002,30)"},
        {"xx(1,2)yy(3,4)", 8, 0, "(1,2)(3,4)"},
        {"(1,2)(", 8, 0, "(1,2)"},
        {"(1,2)(3,4", 8, -1, "(1,2)"},
        {"(160,-5)", 8, 0, "(160,-5)"},
        {"( 7, +3)", 8, 0, "(7,3)"},
        {"", 8, 0, ""},
        {"no pairs", 8, 0, ""},
        // Unreadable pairs are skipped, not stored with stale numbers.
        {"(1,2)(a,b)(5,)(3,4)", 8, 0, "(1,2)(3,4)"},
        // The array's room bounds the decoding.
        {"(1,2)(3,4)(5,6)", 2, -2, "(1,2)(3,4)"},
        {"(1,2)(3,4)", 2, 0, "(1,2)(3,4)"},
        {"(1,2)", 0, -2, ""},
    };
    for (const Case& c : arrCases) {
        SCOPED_TRACE(c.szText);
        // One record more than the stated capacity. The extra one is checked afterwards to show
        // that decoding stopped at the limit; with capacity 0 it is the only element.
        std::vector<KeyVal> vec(c.nCapacity + 1, KeyVal{0xDEAD, -1});
        // Starts at 99 so that a decoder which forgets to set the count on empty text is noticed.
        u32 nCount = 99;
        EXPECT_EQ(keyval_str2st(c.szText, vec.data(), &nCount, c.nCapacity), c.nResult);
        EXPECT_EQ(pairs(vec.data(), nCount), c.szDecoded);
        EXPECT_EQ(vec[c.nCapacity].key, 0xDEADu) << "written past the capacity";
    }
}

TEST_F(KeyValTest, NumbersBeyondThirtyTwoBitsRefuseTheirPair) {
    struct Case {
        const char* szText;
        u32 nOutOfRange;
        const char* szDecoded;
    };
    // Key and value share the signed 32-bit range, and both ends are still accepted. A number
    // outside is refused, not wrapped: key 4294967296 would otherwise turn into 0. Only that pair
    // is dropped, and the ones after it are still read.
    const Case arrCases[] = {
        {"(1,2147483647)(-2147483648,2)", 0, "(1,2147483647)(-2147483648,2)"},
        {"(1,2147483648)", 1, ""},
        {"(1,-2147483649)", 1, ""},
        {"(4294967296,1)(2,3)", 1, "(2,3)"},
        {"(34,99999999999)(2337,5)", 1, "(2337,5)"},
        {"(34,99999999999999999999999999999999999)", 1, ""},
        {"(34,000000000000000000060)", 0, "(34,60)"},  // leading zeros are no magnitude
        {"(99999999999,x)", 0, ""},                    // does not read at all: no range report
    };
    for (const Case& c : arrCases) {
        SCOPED_TRACE(c.szText);
        KeyVal arr[4];
        KeyValDecode stDecode;
        // Refused pairs do not change the return value; nOutOfRange is the only place where a
        // caller can see them.
        EXPECT_EQ(keyval_decode(c.szText, arr, 4, stDecode), 0);
        EXPECT_EQ(stDecode.nOutOfRange, c.nOutOfRange);
        // The array starts uninitialised, so nothing beyond nCount may be printed.
        EXPECT_EQ(pairs(arr, stDecode.nCount), c.szDecoded);
    }
}

TEST_F(KeyValTest, DecodingLooksAtEachCharacterAFixedNumberOfTimes) {
    // Texts built to make a decoder re-read what follows each pair: n
    // pairs that do not read, opens without a close, long numbers.
    struct Case {
        const char* szName;
        std::string strUnit;
    };
    const Case arrCases[] = {
        {"unreadable pairs", "(a)"}, {"opens", "("}, {"long numbers", "(1234567890123,"}, {"blanks", "(      "},
        {"whole pairs", "(34,60)"},
    };
    for (const Case& c : arrCases) {
        SCOPED_TRACE(c.szName);
        size_t arrSteps[2] = {0, 0};
        // The two sizes differ by a factor of 100. Linear work grows about as much, while
        // rescanning for each pair would grow by about 10000.
        const size_t arrUnits[2] = {1000, 100000};
        for (int i = 0; i < 2; ++i) {
            std::string strText;
            for (size_t n = 0; n < arrUnits[i]; ++n) strText += c.strUnit;
            // One close at the very end is the hard case for the text made of opens: a decoder
            // that looks for the close anew from each open would cross the whole text every time.
            strText += ")";
            std::vector<KeyVal> vec(8);
            KeyValDecode stDecode;
            keyval_decode(strText, vec.data(), static_cast<u32>(vec.size()), stDecode);
            arrSteps[i] = stDecode.nSteps;
            // An absolute bound beside the ratio: 1000 units of "(a)" plus the final close are
            // 3001 characters, so at most 6002 steps.
            EXPECT_LE(stDecode.nSteps, 2 * strText.size());
        }
        // A hundred times the text, about a hundred times the work.
        EXPECT_LE(arrSteps[1], 101 * arrSteps[0]);
    }
}

TEST_F(KeyValTest, EncodingAppends) {
    KeyVal arr[] = {{8001, 8}, {160, -5}, {0x80000000u, 1}};
    std::string s = "prefix";
    // Only the first two records are encoded, and the text already in the string must stay in
    // front of them.
    keyval_st2str(s, arr, 2);
    EXPECT_EQ(s, "prefix(8001,8)(160,-5)");
    // Keys print signed, as the text form always did.
    EXPECT_EQ(pairs(arr + 2, 1), "(-2147483648,1)");
    // A null array adds nothing even when the count says 3.
    EXPECT_EQ(pairs(nullptr, 3), "");
}

TEST_F(KeyValTest, CorrectionByTheIspsRanges) {
    sim::setIspRange(0, 34, 50, {0, 50, 100});
    sim::setIspRange(0, 2337, 50, {10, 20});
    // The ISP lists this key but the row lacks it, which causes the single report expected below;
    // the other corrections still go ahead.
    sim::setIspRange(0, 49, 5, {1, 3, 5});  // no entry in the row
    std::vector<KeyVal> vecRow = {{8000, 0}, {34, 60}, {2337, 90}, {34, 60}, {16, 77}};
    Captured out = capture([&] { EXPECT_EQ(keyval_correct(0, vecRow.data(), 5), SNS_SUCCESS); });
    // 60 becomes 50, the nearest of 0, 50 and 100, and 90 becomes 20, the top of its list. Only
    // the first entry of a repeated key is corrected, so the second (34,60) stays. Keys without a
    // range pass unchanged.
    EXPECT_EQ(pairs(vecRow.data(), 5), "(8000,0)(34,50)(2337,20)(34,60)(16,77)");
    EXPECT_EQ(out.reports(), 1);
    EXPECT_TRUE(out.reported("-1 != index"));

    sim::clearIspJournal();
    // A null row is reported but still returns success, and it must stop the call before any ISP
    // request.
    out = capture([&] { EXPECT_EQ(keyval_correct(0, nullptr, 5), SNS_SUCCESS); });
    EXPECT_EQ(out.reports(), 1);
    EXPECT_TRUE(out.reported("NULL != p_pKeyval"));
    EXPECT_TRUE(sim::ispJournal().empty());
}

TEST_F(KeyValTest, FailedIspQueriesAreReported) {
    sim::setIspRange(0, 34, 50, {0, 50, 100});
    std::vector<KeyVal> vecRow = {{34, 60}};
    // Makes the query for the ISP's list of keys fail. Without that list no entry can be
    // corrected, so 60 stays although it is not an allowed value.
    sim::failIsp(IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET, -1);
    Captured out = capture([&] { keyval_correct(0, vecRow.data(), 1); });
    EXPECT_TRUE(
        out.reported("SNS_SUCCESS == ia_ioctrl_v2(p_nChannel_id, IA_CMD_DYNAMIC_PARAMS_CMDS_GET, "
                     "IA_CMD_OPT_GET, (void*)(&dnaCmdList))"));
    EXPECT_EQ(vecRow[0].value, 60);

    // Now the correction itself fails. Exactly one report is expected, so the list query has to
    // work again: the failure set above must not outlast the first call.
    sim::failIsp(34, IA_CMD_OPT_CORRECT_PARAM, -1);
    out = capture([&] { keyval_correct(0, vecRow.data(), 1); });
    EXPECT_EQ(out.reports(), 1);
    EXPECT_TRUE(
        out.reported("SNS_SUCCESS == ia_ioctrl_v2(p_nChannel_id, (ia_cmd_e)p_pKeyval[index].key, "
                     "IA_CMD_OPT_CORRECT_PARAM, &p_pKeyval[index].value)"));
}
