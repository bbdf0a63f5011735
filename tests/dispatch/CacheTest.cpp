// SPDX-License-Identifier: Apache-2.0
// The value cache: single values in the scheme rows.
#include "DispatchFixture.h"

namespace {

// Checks the three cache methods on rows whose contents reveal their row number: brightness is ten
// times the row and mirror is the row itself. Rows 0 to 3 belong to the user and row 4 is the
// factory row. Reading and writing return the slot where the key was found, or a negative number,
// and isKeyValSame compares against the row of the current or previous scheme.
class CacheTest : public DispatchTest {
protected:
    // Four user rows and the factory row, each {34, 10*row}, {2384, row}.
    void installNumbered() {
        // The third pair repeats brightness with 99 and is not renumbered below, so it shows
        // whether a search goes past the first match.
        install({{KEY_BRIGHTNESS, 0}, {KEY_MIRROR, 0}, {KEY_BRIGHTNESS, 99}});
        for (u32 r = 0; r <= 4; ++r) {
            P::rows(ctl())[r][0].value = static_cast<s32>(10 * r);
            P::rows(ctl())[r][1].value = static_cast<s32>(r);
        }
    }
};

TEST_F(CacheTest, GetReadsUserAndFactoryRowsOnly) {
    installNumbered();
    writeSwitch(6);
    struct Case {
        u32 row;
        u32 key;
        // Slot of the key within the row, so mirror gives 1; -1 covers both a missing key and an
        // invalid row.
        int ret;
        u32 value;  // 1234 = untouched
        bool line;
    } astCases[] = {
        {0, KEY_BRIGHTNESS, 0, 0, false},    {3, KEY_BRIGHTNESS, 0, 30, false},
        {4, KEY_MIRROR, 1, 4, false},        {2, KEY_CONTRAST, -1, 1234, false},
        {5, KEY_BRIGHTNESS, -1, 1234, true}, {0xFFFFFFFFu, KEY_BRIGHTNESS, -1, 1234, true},
    };
    for (const Case& st : astCases) {
        SCOPED_TRACE(st.row);
        u32 nVal = 1234;
        int nRet = 0;
        std::string strOut = captured([&] { nRet = ctl().getKeyValFromCache(st.row, st.key, nVal); });
        EXPECT_EQ(nRet, st.ret);
        EXPECT_EQ(nVal, st.value);
        // The row is logged as a signed number, so 0xFFFFFFFF appears as -1.
        std::string strLine = "can not find val, invalid sheme(" + std::to_string(static_cast<int>(st.row)) + ") \n";
        EXPECT_EQ(has(strOut, strLine), st.line) << strOut;
        if (!st.line) {
            EXPECT_EQ(strOut, "");
        }
    }
}

// The result separates the two refusals: -2 for a row that may not be written, -1 for a key the
// row lacks. The anyRow argument opens row 4 but not row 5.
TEST_F(CacheTest, SetRefusesFactoryRowUnlessAnyRowAndNeverBeyond) {
    installNumbered();
    struct Case {
        u32 row;
        bool anyRow;
        u32 key;
        int ret;
    } astCases[] = {
        {0, false, KEY_MIRROR, 1},           {3, false, KEY_BRIGHTNESS, 0}, {4, false, KEY_BRIGHTNESS, -2},
        {4, true, KEY_BRIGHTNESS, 0},        {5, true, KEY_BRIGHTNESS, -2}, {0xFFFFFFFFu, false, KEY_MIRROR, -2},
        {0xFFFFFFFFu, true, KEY_MIRROR, -2}, {1, true, KEY_CONTRAST, -1},
    };
    for (const Case& st : astCases) {
        SCOPED_TRACE(std::to_string(st.row) + (st.anyRow ? " any" : ""));
        EXPECT_EQ(ctl().setKeyValToCache(st.row, st.key, 777, st.anyRow), st.ret);
        if (st.ret >= 0) {
            // The returned slot is used as the index, which proves that it points at the value
            // just written.
            EXPECT_EQ(P::rows(ctl())[st.row][st.ret].value, 777);
        }
    }
    EXPECT_EQ(P::rows(ctl())[4][1].value, 4) << "factory mirror untouched";
}

TEST_F(CacheTest, DuplicateKeyWritesAndReadsFirstOccurrence) {
    installNumbered();
    EXPECT_EQ(ctl().setKeyValToCache(1, KEY_BRIGHTNESS, 5, false), 0);
    EXPECT_EQ(P::rows(ctl())[1][0].value, 5);
    EXPECT_EQ(P::rows(ctl())[1][2].value, 99);
    u32 nVal = 0;
    EXPECT_EQ(ctl().getKeyValFromCache(1, KEY_BRIGHTNESS, nVal), 0);
    EXPECT_EQ(nVal, 5u);
}

// With row 2 current and row 1 previous, brightness 20 is the same normally, and 10 is the same
// during a switch. If a switch has no previous scheme (-1), nothing matches, not even the 20 in
// the current row.
TEST_F(CacheTest, SameComparesWithCurrentOrPreviousScheme) {
    installNumbered();
    struct Case {
        int cur;
        int last;
        bool switching;
        s32 value;
        bool same;
    } astCases[] = {
        {2, 1, false, 20, true}, {2, 1, false, 10, false}, {2, 1, true, 10, true},
        {2, 1, true, 20, false}, {4, -1, false, 40, true}, {2, -1, true, 20, false},
    };
    for (const Case& st : astCases) {
        SCOPED_TRACE(testing::Message() << st.cur << "/" << st.last << (st.switching ? " switching" : ""));
        P::setCurScheme(ctl(), st.cur);
        P::setLastScheme(ctl(), st.last);
        P::setFlags(ctl(), st.switching ? SNS_FLAG_SWITCHING : 0);
        EXPECT_EQ(ctl().isKeyValSame({KEY_BRIGHTNESS, st.value}), st.same);
    }
}

TEST_F(CacheTest, NothingIsSameBeforeFirstSwitch) {
    installNumbered();
    P::setCurScheme(ctl(), -1);
    writeSwitch(6);
    bool bSame = true;
    // Row 0 does hold 0 for brightness, so a true here would mean that scheme -1 had been read as
    // row 0.
    std::string strOut = captured([&] { bSame = ctl().isKeyValSame({KEY_BRIGHTNESS, 0}); });
    EXPECT_FALSE(bSame);
    EXPECT_TRUE(has(strOut, "can not find val, invalid sheme(-1) \n")) << strOut;
}

TEST_F(CacheTest, NoRowsBeforeInitRefuseEverything) {
    // Not even a scheme count: the record is zeroed until init.
    u32 nVal = 3;
    EXPECT_EQ(ctl().setKeyValToCache(0, KEY_BRIGHTNESS, 1, true), -2);
    EXPECT_EQ(ctl().getKeyValFromCache(0, KEY_BRIGHTNESS, nVal), -1);
    EXPECT_EQ(nVal, 3u);
    // Selecting scheme 0 does not make row 0 exist, so the comparison still has nothing to match.
    P::setCurScheme(ctl(), 0);
    EXPECT_FALSE(ctl().isKeyValSame({KEY_BRIGHTNESS, 0}));
}

}  // namespace
