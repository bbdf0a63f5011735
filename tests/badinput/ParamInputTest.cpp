// SPDX-License-Identifier: Apache-2.0
// Text from the host: parameter strings and ID lists of any shape, and calls
// made before init.
#include <string>
#include "BadInputFixture.h"
#include "SensorKeyVal.h"

namespace {

// Brightness in the current row and on the ISP after a parameter string.
struct ParamCase {
    const char* szText;
    s32 nWant;  // -1: left as it was (50, the factory value)
};

}  // namespace

// Both the stored row and the simulated ISP are read after each string, so a value that reached
// one but not the other fails the case. Malformed text is not an error to the caller:
// setParameters still returns SNS_SUCCESS and raises no assertion, and what cannot be read is
// dropped.
TEST_F(BadInputTest, ParameterStringsApplyOnlyWholePairs) {
    start();
    const ParamCase arrCases[] = {
        {"", -1},
        {"(34,60)", 60},
        {"noise(34,61)more noise", 61},
        {"(a,b)(34,62)", 62},  // a pair that does not read as two numbers is skipped
        {"(34,63", -1},        // no ")": decoding ends
        {"(34,64)(2337", 64},  // a truncated last pair ends decoding
        {"(34,)", -1},
        {"( 34 , 65 )", -1},  // blanks before a "," do not read
        {"(((((", -1},
        {")))(34,66", -1},
    };
    for (const ParamCase& c : arrCases) {
        SCOPED_TRACE(c.szText);
        // Back to 50 before each string. Without this, a case that expects no change would see an
        // earlier value: "(34,63" would find the 62 of the case before it.
        ctl().setParameter(KEY_BRIGHTNESS, 50, true);
        int nRet = 1;
        Console out = console([&] { nRet = ctl().setParameters(std::string(c.szText), true); });
        EXPECT_EQ(nRet, SNS_SUCCESS);
        EXPECT_EQ(out.asserts(), 0) << out.strOut;
        s32 nWant = c.nWant < 0 ? 50 : c.nWant;
        EXPECT_EQ(valueOf(row(0), KEY_BRIGHTNESS), nWant);
        EXPECT_EQ(sim::ispValue(0, KEY_BRIGHTNESS), nWant);
    }
}

TEST_F(BadInputTest, ParameterStringsLongerThanTheRowAreCut) {
    start();
    // The row takes its length from the loaded style, so it is known only after start().
    const u32 nRow = P::keyValSum(ctl());
    // More pairs than the scratch row holds: the first nRow are applied,
    // the surplus is refused with a report, nothing is written past the row.
    std::string strText;
    // Each pair names the same key, so the row ends up showing the last value that was applied.
    for (u32 i = 0; i < nRow + 40; ++i) strText += "(34," + std::to_string(i % 100) + ")";
    int nRet = 1;
    Console out = console([&] { nRet = ctl().setParameters(strText, true); });
    EXPECT_EQ(nRet, SNS_SUCCESS);
    EXPECT_TRUE(out.asserted("-2 != keyval_str2st(p_strParameters, m_pstKeyValTmp, &nKeyValNum, m_nKeyValSum)"));
    // The last pair that fits has index nRow - 1. With a row of 30 that gives 29; had the surplus
    // been applied too, the last index would be 69. A shift of 40 is not a multiple of 100, so the
    // two outcomes cannot look alike.
    EXPECT_EQ(valueOf(row(0), KEY_BRIGHTNESS), static_cast<s32>((nRow - 1) % 100));
    EXPECT_TRUE(rowsWhole());
}

TEST_F(BadInputTest, ParameterStringsPastTheLengthBoundAreRefusedWhole) {
    start();
    struct Case {
        const char* szName;
        size_t nLength;
        bool bApplied;
    };
    const Case arrCases[] = {
        {"at the bound", SNS_PARAM_STRING_MAX, true},
        {"one byte past", SNS_PARAM_STRING_MAX + 1, false},
        {"many times the bound", 8 * static_cast<size_t>(SNS_PARAM_STRING_MAX), false},
    };
    const std::string strReport = "p_Parameters.size() <= SNS_PARAM_STRING_MAX";
    for (const Case& c : arrCases) {
        SCOPED_TRACE(c.szName);
        ctl().setParameter(KEY_BRIGHTNESS, 50, true);
        // The pair, then noise up to the length.
        std::string strText = "(34,61)";
        // The valid pair stays in front and takes the first seven bytes. Past the bound the whole
        // string is refused, so its 61 must not appear; at the bound the noise behind the pair is
        // skipped.
        strText.resize(c.nLength, 'x');
        int nRet = 0;
        Console out = console([&] { nRet = ctl().setParameters(strText, true); });
        EXPECT_EQ(nRet, c.bApplied ? SNS_SUCCESS : -1);
        EXPECT_EQ(out.asserted(strReport), !c.bApplied);
        EXPECT_EQ(valueOf(row(0), KEY_BRIGHTNESS), c.bApplied ? 61 : 50);
    }
}

TEST_F(BadInputTest, ParameterStringNumbersPastThirtyTwoBitsAreRefused) {
    start();
    ctl().setParameter(KEY_BRIGHTNESS, 50, true);
    const s32 nSaturation = valueOf(row(0), KEY_SATURATION);
    int nRet = 1;
    // Read with wrapping, 99999999999 would have been 1215752191.
    Console out = console([&] { nRet = ctl().setParameters(std::string("(34,99999999999)(2337,7)"), true); });
    EXPECT_EQ(nRet, SNS_SUCCESS);
    EXPECT_TRUE(out.asserted("0 == nOutOfRange")) << out.strOut;
    EXPECT_EQ(valueOf(row(0), KEY_BRIGHTNESS), 50);
    EXPECT_EQ(sim::ispValue(0, KEY_BRIGHTNESS), 50);
    // Guards the next check: had the saturation been 7 from the start, finding 7 afterwards would
    // not show that the second pair was applied.
    EXPECT_NE(nSaturation, 7);
    // A number out of range drops its own pair and does not end decoding, so the pair behind it
    // still counts.
    EXPECT_EQ(valueOf(row(0), KEY_SATURATION), 7);
}

TEST_F(BadInputTest, UnknownKeysAreReportedAndNeverStored) {
    start();
    const std::vector<KeyVal> vecBefore = row(0);
    Console out = console([&] { ctl().setParameters(std::string("(123456,1)(-5,2)"), true); });
    const std::string strReport = "-1 != findFromKeyCmdMap(m_pKeyCmdMap, p_pKeyval[i].key, stKeyCmdTmp)";
    // One report for each of the two unknown keys: the first refusal does not stop the second pair
    // from being looked up.
    EXPECT_EQ(out.count(strReport + "   ~~~Assertion failed."), 2);
    std::vector<KeyVal> vecAfter = row(0);
    // The sizes must match before the loop, which indexes both rows by the length of vecAfter.
    ASSERT_EQ(vecAfter.size(), vecBefore.size());
    for (size_t i = 0; i < vecAfter.size(); ++i) {
        EXPECT_EQ(vecAfter[i].key, vecBefore[i].key);
        EXPECT_EQ(vecAfter[i].value, vecBefore[i].value);
    }
}

TEST_F(BadInputTest, IdListsAreRefusedWhole) {
    start();
    struct Case {
        const char* szIds;
        bool bParsed;
        const char* szOut;  // output when parsed
    };
    const Case arrCases[] = {
        {"", false, ""},
        {"(", false, ""},
        {"()", false, ""},
        {"8001,8002", false, ""},
        {"(8001,8002", false, ""},
        {"(80)01)", false, ""},
        {"(34)", true, "(34,50)"},
        {"(abc)", true, "(0,0)"},  // a non-number reads as key 0, which the ISP answers
        {"(34,,34)", true, "(34,50)(0,0)(34,50)"},
    };
    for (const Case& c : arrCases) {
        SCOPED_TRACE(c.szIds);
        // A marker that a refused call must leave in place; an emptied or half-filled output would
        // show.
        std::string strOut = "untouched";
        // Starts at the opposite of the expected result, so the check depends on the call having
        // returned.
        bool bRet = !c.bParsed;
        Console out = console([&] { bRet = ctl().getParameters(c.szIds, strOut); });
        EXPECT_EQ(bRet, c.bParsed);
        EXPECT_EQ(strOut, c.bParsed ? std::string(c.szOut) : std::string("untouched"));
        EXPECT_EQ(out.has(std::string("getParameters fail p_strIds = ") + c.szIds + " \n"), !c.bParsed) << out.strOut;
        EXPECT_EQ(out.asserts(), 0);
    }
}

TEST_F(BadInputTest, SensorCheckNeedsThreeNumbers) {
    start();
    // The last entry has three numbers but no brackets, so the form is tested as well as the
    // count.
    const char* const arrBad[] = {"", "()", "(5)", "(5,2)", "5,2,0"};
    for (const char* szText : arrBad) {
        SCOPED_TRACE(szText);
        // Init talks to the ISP too, so the journal is emptied after start() and before each text;
        // otherwise those calls would be counted here.
        sim::clearIspJournal();
        std::string strText = szText;
        int nRet = 0;
        Console out = console([&] { nRet = ctl().SensorCheck(strText); });
        EXPECT_EQ(nRet, -1);
        EXPECT_EQ(strText, szText);
        EXPECT_TRUE(out.has("getParameters fail p_strIds = "));
        EXPECT_TRUE(sim::ispJournal().empty()) << "nothing reaches the ISP";
    }
}

TEST_F(BadInputTest, CallsBeforeInitTouchNothing) {
    ISensorController objCtl;
    std::string strOut;
    int nVal = 0;
    struct Results {
        int nSet, nFlush, nRestore;
        bool bReload, bAll, bScheme, bReset, bGet;
        std::string strStyle;
    } st{};
    // The set comes before the flush, so a pair kept without a row could end up in a scheme file;
    // the check on schemeFile(0) below rules that out.
    Console out = console([&] {
        st.nSet = objCtl.setParameters(std::string("(34,1)"), true);
        st.nFlush = objCtl.flush();
        st.bReload = objCtl.resetToLastParameters();
        st.bAll = objCtl.getAllParameters(strOut);
        st.strStyle = objCtl.getUIStyleFile();
        st.bScheme = objCtl.setParamScheme(0);
        st.nRestore = objCtl.restore(KEY_BRIGHTNESS);
        st.bReset = objCtl.resetParameters();
        st.bGet = objCtl.getParameter(KEY_BRIGHTNESS, nVal);  // answered by the ISP
    });
    // Setting, flushing and reloading report success with nothing loaded, while reading the whole
    // row, switching, restoring and resetting report failure. A caller cannot tell from the first
    // three that init is still to come.
    EXPECT_EQ(st.nSet, SNS_SUCCESS);
    EXPECT_EQ(st.nFlush, SNS_SUCCESS);
    EXPECT_TRUE(st.bReload);
    EXPECT_FALSE(st.bAll);
    EXPECT_TRUE(st.strStyle.empty());
    EXPECT_FALSE(st.bScheme);
    EXPECT_EQ(st.nRestore, -1);
    EXPECT_FALSE(st.bReset);
    EXPECT_TRUE(st.bGet);
    EXPECT_GT(out.asserts(), 0);
    EXPECT_FALSE(exists(schemeFile(0)));
    objCtl.uinit();
}
