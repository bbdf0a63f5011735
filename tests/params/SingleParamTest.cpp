// SPDX-License-Identifier: Apache-2.0
// Single-parameter reads and writes, and the light and mirror conveniences.
#include "ParamsFixture.h"

// Checks how one key travels between the cached scheme row, the simulated ISP and the scheme file.
// A test loads the rows with rowsController(), acts through ctl(), then compares three traces: the
// ISP journal, the row in memory and the stored file. Calls holds the journal's SETs as command
// and value pairs, so an expected list fixes both what was sent and in which order.
typedef std::vector<std::pair<u32, s32>> Calls;

// The lookup order is row, then the infrared rule, then the ISP. Key 34 is 50 in the row and 99 in
// the ISP, so the value alone tells which source answered. An absent infrared key such as 165
// succeeds with -1 and reads no ISP.
TEST_F(ParamsTest, GetParameterAnswersFromTheRowThenInfraredThenTheIsp) {
    struct Case {
        int nKey;
        int nCur;
        bool bFault;
        bool bOk;
        // Compared only when the call succeeds, so the 0 in the failing case is not an expected
        // result.
        int nVal;
        size_t nIspReads;
        bool bNoScheme;  // the cache traces the invalid scheme
    } cases[] = {
        {34, 0, false, true, 50, 0, false},    // row value, although the ISP holds 99
        {160, 0, false, true, 0, 0, false},    // present in the row: the row wins
        {165, 0, false, true, -1, 0, false},   // absent infrared key
        {4000, 0, false, true, 12, 1, false},  // absent: the ISP answers
        {4000, 0, true, false, 0, 1, false},   // absent and the ISP fails
        {34, 4, false, true, 50, 0, false},    // the factory row is a row too
        {34, -1, false, true, 99, 1, true},    // no current row yet
        {165, -1, false, true, -1, 0, true},
    };
    writeSwitch(6);
    rowsController();
    sim::setIspValue(0, 34, 99);
    sim::setIspValue(0, 4000, 12);
    for (const Case& k : cases) {
        P::setCurScheme(ctl(), k.nCur);
        sim::clearIspJournal();
        // The fault is used up by the one ISP read of its case, so the cases after it read
        // normally.
        if (k.bFault) sim::failIsp(k.nKey, IA_CMD_OPT_GET, -1);
        int nVal = 0;
        std::string strOut = captured([&] { EXPECT_EQ(ctl().getParameter(k.nKey, nVal), k.bOk) << k.nKey; });
        if (k.bOk) {
            EXPECT_EQ(nVal, k.nVal) << k.nKey;
        }
        EXPECT_EQ(ispCalls(IA_CMD_OPT_GET).size(), k.nIspReads) << k.nKey;
        EXPECT_EQ(has(strOut, "get key(4000) val from 2a err"), k.bFault) << strOut;
        EXPECT_EQ(has(strOut, "\x1b[0m\x1b[0mcan not find val, invalid sheme(-1) \n"), k.bNoScheme) << strOut;
    }
}

// Turning one light on first reads the other from the ISP and, if that is on, sends its off before
// the on. IR on with white lit gives read 168, then 168=0, then 160=1. An argument of 0 or 2 skips
// the read. A failed read ends the call with false and nothing sent.
TEST_F(ParamsTest, InfraredAndWhiteLightExcludeEachOther) {
    struct Case {
        bool bInfrared;  // setIRSwitch, else setWhiteSwitch
        int nArg;
        s32 nIrOn;
        s32 nWhiteOn;
        bool bReadFails;
        bool bOk;
        std::vector<u32> vecReads;
        Calls vecSets;
    } cases[] = {
        {true, 1, 0, 1, false, true, {168}, {{168, 0}, {160, 1}}},
        {true, 1, 0, 0, false, true, {168}, {{160, 1}}},
        {true, 0, 1, 1, false, true, {}, {{160, 0}}},
        {true, 2, 0, 1, false, true, {}, {{160, 2}}},
        {true, 1, 0, 1, true, false, {168}, {}},
        {false, 1, 1, 0, false, true, {160}, {{160, 0}, {168, 1}}},
        {false, 1, 0, 0, false, true, {160}, {{168, 1}}},
        {false, 0, 1, 1, false, true, {}, {{168, 0}}},
        {false, 1, 1, 0, true, false, {160}, {}},
    };
    for (const Case& k : cases) {
        std::string strName = std::string(k.bInfrared ? "IR(" : "white(") + std::to_string(k.nArg) + ") ir " +
                              std::to_string(k.nIrOn) + " white " + std::to_string(k.nWhiteOn);
        rowsController();
        // The row and the ISP start from the same state, so the SETs listed later come from the
        // switch call alone.
        ASSERT_GE(ctl().setKeyValToCache(0, KEY_IR_SWITCH, k.nIrOn, false), 0);
        ASSERT_GE(ctl().setKeyValToCache(0, KEY_WHITE_SWITCH, k.nWhiteOn, false), 0);
        sim::setIspValue(0, 160, k.nIrOn);
        sim::setIspValue(0, 168, k.nWhiteOn);
        if (k.bReadFails) sim::failIsp(k.bInfrared ? 168 : 160, IA_CMD_OPT_GET, -1);

        EXPECT_EQ(k.bInfrared ? ctl().setIRSwitch(k.nArg) : ctl().setWhiteSwitch(k.nArg), k.bOk) << strName;
        std::vector<u32> vecReads;
        for (const auto& st : ispCalls(IA_CMD_OPT_GET)) vecReads.push_back(st.first);
        EXPECT_EQ(vecReads, k.vecReads) << strName;
        EXPECT_EQ(ispCalls(), k.vecSets) << strName;
        // The white switch goes to the ISP as command 168 but sits in the row under key 170; the
        // infrared one is 160 in both.
        for (const auto& st : k.vecSets) EXPECT_EQ(rowVal(0, 168 == st.first ? 170 : 160), st.second) << strName;
    }
}

TEST_F(ParamsTest, MirrorModeIsFlushedOnlyWhenItWasApplied) {
    rowsController();
    EXPECT_TRUE(ctl().setMirrorMode(1));
    EXPECT_EQ(rowsText(readRows(schemeFile(0))), rowsText(row(0)));
    int nVal = 0;
    EXPECT_TRUE(ctl().getMirrorValue(nVal));
    EXPECT_EQ(nVal, 1);

    // With the SET refused, the second call must not reach the file, which still holds the 1
    // flushed by the first.
    sim::failIsp(2384, IA_CMD_OPT_SET, -1);
    captured([&] { EXPECT_FALSE(ctl().setMirrorMode(2)); });
    std::vector<KeyVal> vecStored = readRows(schemeFile(0));
    // Guards the fixed index below: entry 10 of the factory row is the mirror key 2384.
    ASSERT_EQ(vecStored.size(), paramsFactoryRow().size());
    EXPECT_EQ(vecStored[10].key, 2384u);
    EXPECT_EQ(vecStored[10].value, 1);
}

// The sent command and the row key can differ: the white mode goes out as 169 and is kept under
// 171. The last argument of setParameter decides whether a value equal to the cached one is
// skipped, and skipping still returns 0.
TEST_F(ParamsTest, ConvenienceSettersSendTheirKeyOnce) {
    rowsController();
    EXPECT_TRUE(ctl().setDNMode(1));
    EXPECT_TRUE(ctl().setWhiteMode(2));
    EXPECT_EQ(ctl().setParameter(34, 50, true), 0);   // already cached: not sent
    EXPECT_EQ(ctl().setParameter(34, 50, false), 0);  // unconditional
    EXPECT_EQ(ispCalls(), (Calls{{144, 1}, {169, 2}, {34, 50}}));
    EXPECT_EQ(rowVal(0, 144), 1);
    EXPECT_EQ(rowVal(0, 171), 2);

    int nVal = 0;
    EXPECT_TRUE(ctl().getWhiteMode(nVal));
    EXPECT_EQ(nVal, 2);
    EXPECT_TRUE(ctl().getBeaway(nVal));
    EXPECT_EQ(nVal, 0);
}
