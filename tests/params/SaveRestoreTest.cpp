// SPDX-License-Identifier: Apache-2.0
// Saving the current row (with its window check), re-sending stored values
// and discarding unsaved changes.
#include "ParamsFixture.h"

// Covers the three ways the current row and its scheme file meet: flush checks the schedule window
// and writes the row, restore sends a value from the row to the ISP again, and
// resetToLastParameters goes back to what the file holds. Controllers are built from hand-made
// rows without init, so each test chooses the row, the current scheme and the files on flash.
// Results are read from those files, the ISP journal and captured output.
typedef std::vector<std::pair<u32, s32>> Calls;

namespace {

// Relies on the factory row's order: index 0 is key 8000, and indexes 1 to 4 are the start hour,
// start minute, end hour and end minute.
std::vector<KeyVal> rowWithWindow(s32 p_nStartH, s32 p_nStartM, s32 p_nEndH, s32 p_nEndM) {
    std::vector<KeyVal> vec = paramsFactoryRow();
    vec[1].value = p_nStartH;
    vec[2].value = p_nStartM;
    vec[3].value = p_nEndH;
    vec[4].value = p_nEndM;
    return vec;
}

}  // namespace

// 505 stands for a bad start, 506 for a bad end and 507 for a start that is not before the end.
// The start is checked first: 24:30 to 25:00 has both ends out of range and gives 505. Equal
// times, 8:00 to 8:00, count as 507.
TEST_F(ParamsTest, FlushStoresOnlyAValidWindow) {
    struct Case {
        s32 nStartH, nStartM, nEndH, nEndM;
        int nResult;
    } cases[] = {
        {8, 0, 18, 30, 0},  {0, 0, 24, 0, 0},  {24, 30, 25, 0, 505}, {0, 0, 25, 0, 506},
        {18, 0, 8, 0, 507}, {8, 0, 8, 0, 507}, {-1, 0, 8, 0, 505},   {0, 0, 23, 99, 0},
    };
    for (const Case& k : cases) {
        rowsController(rowWithWindow(k.nStartH, k.nStartM, k.nEndH, k.nEndM), 1);
        // Removed first, so that a file found below was written by this flush and not by an
        // earlier case.
        removeFile(schemeFile(1));
        EXPECT_EQ(ctl().paramCheck(), k.nResult) << k.nStartH << ":" << k.nStartM << "-" << k.nEndH << ":" << k.nEndM;
        EXPECT_EQ(ctl().flush(), k.nResult);
        EXPECT_EQ(exists(schemeFile(1)), 0 == k.nResult);
    }
}

// With four schemes, rows 0 to 3 belong to the user and row 4 holds the factory values. Flushing
// row 4, or no row at all, returns 0 and writes nothing. Camera 2 uses its own file name, so the
// two cameras do not overwrite each other.
TEST_F(ParamsTest, FlushWritesTheCurrentUserSchemeOnly) {
    struct Case {
        int nCamera;
        int nCur;
        const char* szFile;  // null: nothing written
    } cases[] = {
        {1, 1, "/mnt/mtd/code/config_file/sensor1.cfg"},
        {2, 1, "/mnt/mtd/code/config_file/sensor-thermal1.cfg"},
        {1, 4, nullptr},   // factory row
        {1, -1, nullptr},  // no scheme yet
    };
    for (const Case& k : cases) {
        rowsController(paramsFactoryRow(), k.nCur, k.nCamera);
        EXPECT_EQ(ctl().flush(), 0);
        if (k.szFile) {
            EXPECT_EQ(rowsText(readRows(k.szFile)), rowsText(row(k.nCur)));
            // The expected file is removed once compared, so the loop can demand that no scheme
            // file is left under either camera's name.
            removeFile(k.szFile);
        }
        for (int s = 0; s < 4; ++s) {
            EXPECT_FALSE(exists(schemeFile(s))) << s;
            EXPECT_FALSE(exists(schemeFile(s, true))) << s;
        }
    }
}

TEST_F(ParamsTest, FlushNeverReplacesAStoredFileWithAnEmptyOrWindowlessRow) {
    const std::vector<KeyVal> vecStored = paramsFactoryRow();
    struct Case {
        std::vector<KeyVal> vecRow;
        bool bReport;
    } cases[] = {
        {{}, true},                       // unreadable style: row length 0
        {{{8000, 0}, {8001, 0}}, false},  // too short to hold a window
    };
    for (const Case& k : cases) {
        rowsController(k.vecRow, 0);
        writeRows(schemeFile(0), vecStored);
        // A good file is already on flash. The flush has to fail before it opens that file for
        // writing, or the stored settings would be lost; only the empty row also prints an
        // assertion.
        std::string strOut = captured([&] { EXPECT_NE(ctl().flush(), 0); });
        EXPECT_EQ(rowsText(readRows(schemeFile(0))), rowsText(vecStored));
        EXPECT_EQ(has(strOut, "~~~Assertion failed."), k.bReport) << strOut;
    }
}

TEST_F(ParamsTest, RestoreResendsStoredValuesWithoutRecording) {
    rowsController();
    // Changes the row without telling the ISP; the single call expected below shows that this step
    // sent nothing.
    ASSERT_GE(ctl().setKeyValToCache(0, KEY_EXPOSE_MODE, 3, false), 0);
    // The ISP already has the 3, yet restore must send it again: unlike a recorded change, it does
    // not skip equal values.
    sim::setIspValue(0, 16, 3);
    EXPECT_EQ(ctl().restore(16), 0);
    EXPECT_EQ(ispCalls(), (Calls{{16, 3}}));

    sim::clearIspJournal();
    std::string strOut = captured([&] { EXPECT_EQ(ctl().restore(4242), -1); });
    EXPECT_TRUE(has(strOut, "restore key(4242) failed! make sure it is sensor ui key \n")) << strOut;
    EXPECT_TRUE(ispCalls().empty());

    EXPECT_TRUE(ctl().restoreAeMode());
    // Order matters: exposure mode 16 goes first and focus mode 1536 follows only if that
    // succeeded.
    EXPECT_EQ(ispCalls(), (Calls{{16, 3}, {1536, 0}}));

    // The focus mode is not tried once the exposure mode failed.
    sim::clearIspJournal();
    sim::failIsp(16, IA_CMD_OPT_SET, -3);
    EXPECT_FALSE(ctl().restoreAeMode());
    // The one entry is the refused exposure call itself, as the journal also keeps calls that
    // fail.
    EXPECT_EQ(sim::ispJournal().size(), 1u);

    // No current row: nothing to restore.
    P::setCurScheme(ctl(), -1);
    captured([&] { EXPECT_EQ(ctl().restore(16), -1); });
}

TEST_F(ParamsTest, ResetToLastParametersSendsExactlyTheChangedKeys) {
    rowsController();
    // Puts the factory row on flash as the state to return to; the two changes below stay in
    // memory.
    ASSERT_EQ(ctl().flush(), 0);
    EXPECT_EQ(ctl().setParameter(34, 60, true), 0);
    EXPECT_EQ(ctl().setParameter(2337, 70, true), 0);
    sim::clearIspJournal();

    EXPECT_TRUE(ctl().resetToLastParameters());
    // The row has 17 keys but only 34 and 2337 differ from the file, so just these two are sent,
    // in row order and with the stored 50.
    EXPECT_EQ(ispCalls(), (Calls{{34, 50}, {2337, 50}}));
    EXPECT_EQ(rowsText(row(0)), rowsText(readRows(schemeFile(0))));
    EXPECT_EQ(P::flags(ctl()) & SNS_FLAG_RESTORING, 0u);
}

TEST_F(ParamsTest, ResetToLastParametersWithoutAWholeFileAppliesNothing) {
    struct Case {
        const char* szName;
        int nCur;
        int nStoredRecords;  // -1: no file
        // A user scheme without a complete file is a failure, while the factory row or no scheme
        // has nothing to discard and counts as success.
        bool bOk;
    } cases[] = {
        {"missing file", 0, -1, false},
        {"short file", 0, 3, false},
        {"factory row current", 4, -1, true},
        {"no scheme yet", -1, -1, true},
    };
    for (const Case& k : cases) {
        rowsController(paramsFactoryRow(), k.nCur);
        removeFile(schemeFile(0));
        if (k.nStoredRecords >= 0) {
            std::vector<KeyVal> vec = paramsFactoryRow();
            // Three records where the row has 17: a partly read file must be refused as a whole,
            // not applied as far as it goes.
            vec.resize(k.nStoredRecords);
            writeRows(schemeFile(0), vec);
        }
        // Scratch contents that must never reach the ISP.
        KeyVal* pTmp = P::tmpRow(ctl());
        // 1234 differs from the row's 50 for key 34, so if the scratch row were applied after a
        // failed read, it would show up as an ISP call.
        for (u32 i = 0; i < P::keyValSum(ctl()); ++i) pTmp[i] = KeyVal{34, 1234};
        std::string strOut = captured([&] { EXPECT_EQ(ctl().resetToLastParameters(), k.bOk) << k.szName; });
        EXPECT_TRUE(ispCalls().empty()) << k.szName;
        // The restoring flag has to be cleared on the failure paths too, not only after a
        // completed restore.
        EXPECT_EQ(P::flags(ctl()) & SNS_FLAG_RESTORING, 0u) << k.szName;
        EXPECT_EQ(has(strOut, "~~~Assertion failed."), !k.bOk) << k.szName;
    }
}
