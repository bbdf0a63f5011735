// SPDX-License-Identifier: Apache-2.0
// Parameter strings and ID lists: what reaches the ISP, what is printed.
#include "ParamsFixture.h"
#include "SensorDebug.h"

// Feeds text such as "(34,60)(2337,70)" or "(34,4242,165)" to a controller, then compares the
// result code, the text handed back and the calls left in the simulated ISP's journal. Tests that
// need stored values build the controller from hand-made rows, which also empties the journal, so
// what it holds afterwards comes from the call under test. Grammar, diagnostic and status tests
// use a bare controller without rows. Console output is captured where a printed line is part of
// the result.
typedef std::vector<std::pair<u32, s32>> Calls;

TEST_F(ParamsTest, ParameterStringAppliesEachPairItHolds) {
    // Malformed text is no error here: the result stays 0, complete pairs before the break are
    // sent, and characters between pairs are skipped.
    struct Case {
        const char* szText;
        Calls vecSent;
    } cases[] = {
        {"(34,60)(2337,70)", {{34, 60}, {2337, 70}}},
        {"xx(34,1)yy(2353,2)", {{34, 1}, {2353, 2}}},
        {"(34,2)(", {{34, 2}}},        // "(" as the last character ends the text
        {"(34,3)(2353,4", {{34, 3}}},  // a pair without ")" ends it too
        {"(160,-5)", {{160, -5}}},
        {"", {}},
        {"no pairs", {}},
    };
    rowsController();
    for (const Case& k : cases) {
        // One controller serves all the texts, so the journal is emptied to keep one text's calls
        // out of the next comparison.
        sim::clearIspJournal();
        EXPECT_EQ(ctl().setParameters(std::string(k.szText), false), 0) << k.szText;
        EXPECT_EQ(ispCalls(), k.vecSent) << k.szText;
    }
}

TEST_F(ParamsTest, RecordedParameterStringSkipsCachedValuesAndRecordsTheRest) {
    rowsController();
    EXPECT_EQ(ctl().setParameters(std::string("(34,50)(2337,70)"), true), 0);
    // Row 0 already holds 50 for key 34, so with recording on that pair is dropped and only 2337
    // goes out.
    EXPECT_EQ(ispCalls(), (Calls{{2337, 70}}));
    EXPECT_EQ(rowVal(0, 2337), 70);
    // Rows are separate copies; recording touches the current row 0, and row 1 keeps its 50.
    EXPECT_EQ(rowVal(1, 2337), 50);
}

TEST_F(ParamsTest, ParameterStringBeyondTheScratchRowAppliesOnlyWhatFits) {
    // The scratch row is as long as a scheme row, here three entries. Of the five pairs the first
    // three are applied, the last two are dropped with a printed assertion, and the result is
    // still 0.
    rowsController({{34, 0}, {2337, 0}, {2353, 0}});
    std::string strOut = captured(
        [&] { EXPECT_EQ(ctl().setParameters(std::string("(34,1)(2337,2)(2353,3)(34,4)(2337,5)"), false), 0); });
    EXPECT_EQ(ispCalls(), (Calls{{34, 1}, {2337, 2}, {2353, 3}}));
    EXPECT_TRUE(has(strOut, "~~~Assertion failed.")) << strOut;

    // No scratch row at all before init: nothing is decoded or sent.
    ISensorController objFresh;
    captured([&] { EXPECT_EQ(objFresh.setParameters(std::string("(34,1)"), false), 0); });
    // The journal was not cleared in between, so the same three calls mean that the fresh
    // controller added none.
    EXPECT_EQ(ispCalls(), (Calls{{34, 1}, {2337, 2}, {2353, 3}}));
}

TEST_F(ParamsTest, AllParametersAreTheCorrectedCurrentRowAppended) {
    std::vector<KeyVal> vecRow = paramsFactoryRow();
    vecRow.back().value = 6;  // key 49, outside its items
    rowsController(vecRow, 2);
    // The ISP lists 1, 3 and 5 for key 49, so the stored 6 is not allowed and becomes 5 when the
    // row is printed.
    sim::setIspRange(0, 49, 3, {1, 3, 5});

    std::string strOut = "pre:";
    EXPECT_TRUE(ctl().getAllParameters(strOut));
    vecRow.back().value = 5;
    EXPECT_EQ(strOut, "pre:" + rowsText(vecRow));
    EXPECT_EQ(rowVal(2, 49), 5);  // corrected in place
    // Only the current row 2 is corrected; the other rows keep their 6 until they are handled
    // themselves.
    EXPECT_EQ(rowVal(1, 49), 6);

    // No current row: nothing to print.
    P::setCurScheme(ctl(), -1);
    strOut = "untouched";
    EXPECT_FALSE(ctl().getAllParameters(strOut));
    EXPECT_EQ(strOut, "untouched");
}

// The parser checks the brackets but not the items: "abc" passes, and nothing between two commas
// gives an empty item. A ")" before the end refuses the whole list.
TEST_F(ParamsTest, IdListGrammar) {
    struct Case {
        const char* szText;
        bool bOk;
        std::vector<std::string> vecItems;
    } cases[] = {
        {"(8001,8002)", true, {"8001", "8002"}},
        {"(160)", true, {"160"}},
        {"(abc)", true, {"abc"}},
        {"(1,,2)", true, {"1", "", "2"}},
        {"()", false, {}},
        {"8001,8002", false, {}},
        {"(8001,8002", false, {}},
        {"(80)01)", false, {}},
        {"", false, {}},
        {")", false, {}},
    };
    ISensorController c;
    for (const Case& k : cases) {
        // A refused list leaves the caller's items; a parsed one replaces them.
        std::vector<std::string> vecItems = {"stale"};
        EXPECT_EQ(c.parseSensorParameter(k.szText, vecItems), k.bOk) << k.szText;
        EXPECT_EQ(vecItems, k.bOk ? k.vecItems : std::vector<std::string>{"stale"}) << k.szText;
    }
}

TEST_F(ParamsTest, GetParametersReadsEachListedKeyAndPrintsTheResult) {
    rowsController();
    sim::failIsp(4242, IA_CMD_OPT_GET, -1);
    std::string strParams = "old";
    std::string strOut = captured([&] { EXPECT_TRUE(ctl().getParameters("(34,4242,165)", strParams)); });
    // Key 34 comes from the row. 4242 is not in the row and its ISP read fails, so it is left out.
    // 165 is not in the row either, yet is listed as -1 without an ISP call.
    EXPECT_EQ(strParams, "(34,50)(165,-1)");
    EXPECT_TRUE(has(strOut, "@@ out_Parameters = (34,50)(165,-1) @@\n")) << strOut;
    EXPECT_EQ(ispCalls(IA_CMD_OPT_GET).size(), 1u);  // only 4242 went to the ISP

    strParams = "old";
    strOut = captured([&] { EXPECT_FALSE(ctl().getParameters("(34", strParams)); });
    EXPECT_EQ(strParams, "old");
    EXPECT_TRUE(has(strOut, " getParameters fail p_strIds = (34 \n")) << strOut;
}

// The middle number picks the direction, 2 for a read and 1 for a write, and the first one arrives
// as the first word of the data. A read replaces the caller's text with the reply, 77 here; a
// write leaves it alone.
TEST_F(ParamsTest, SensorCheckPassesThreeNumbersToTheIsp) {
    struct Case {
        const char* szText;
        int nResult;
        int nDir;  // -1: no ISP call
        const char* szAfter;
    } cases[] = {
        {"(5,2,0)", 0, IA_CMD_OPT_GET, "77"},
        {"(5,1,7)", 0, IA_CMD_OPT_SET, "(5,1,7)"},
        {"(5,2)", -1, -1, "(5,2)"},  // too few numbers
        {"5,2,0", -1, -1, "5,2,0"},  // not an ID list
    };
    ISensorController c;
    sim::setDiagnosticReply(0, 77);
    for (const Case& k : cases) {
        sim::clearIspJournal();
        std::string strText = k.szText;
        std::string strOut = captured([&] { EXPECT_EQ(c.SensorCheck(strText), k.nResult) << k.szText; });
        EXPECT_EQ(strText, k.szAfter);
        std::vector<sim::IspCall> vecCalls = sim::ispJournal();
        if (k.nDir < 0) {
            EXPECT_TRUE(vecCalls.empty()) << k.szText;
            EXPECT_TRUE(has(strOut, "getParameters fail p_strIds = ")) << strOut;
            continue;
        }
        ASSERT_EQ(vecCalls.size(), 1u) << k.szText;
        EXPECT_EQ(vecCalls[0].cmd, 2816u);
        EXPECT_EQ(vecCalls[0].dir, k.nDir);
        EXPECT_EQ(vecCalls[0].firstWord, 5);
    }
}

TEST_F(ParamsTest, CmdExecStatusIsTheIspAnswer) {
    ISensorController c;
    sim::setExecStatus(0, 1539, 3);
    int nValue = 0;
    EXPECT_TRUE(c.getCmdExecStatus(1539, nValue));
    EXPECT_EQ(nValue, 3);
    // A refused query has to show in the return value, since the 3 from the earlier success is
    // still in nValue when the call starts.
    sim::failIsp(1539, IA_CMD_OPT_GET_EXEC_STATUS, -1);
    EXPECT_FALSE(c.getCmdExecStatus(1539, nValue));
}
