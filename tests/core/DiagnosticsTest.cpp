// SPDX-License-Identifier: Apache-2.0
// Report forms against the debug switch file.
#include <string>
#include "SensorDebug.h"
#include "SensorFixture.h"

namespace {

// Drives the report macros against a switch file in the sandbox and compares the console output,
// the level read from the file and the error log. A test sets up the file, captures stdout around
// the reports and then inspects the results; the order matters because the file is consulted when
// a report is made. The escape strings here are the frames expected around a report's text.
const char* const OPEN0 = "\x1b[0m\x1b[0m";
const char* const OPEN31 = "\x1b[0m\x1b[31m";
const char* const CLOSE = "\x1b[0m";

// Emits one report of every form and returns what reached the console.
std::string emitAll() {
    // Google Test allows one stdout capture at a time, so callers must not have one open.
    testing::internal::CaptureStdout();
    SNS_DBG("dbg %d\n", 1);
    SNS_INFO("info %d\n", 2);
    SNS_ERR("err %d\n", 3);
    SNS_WARN("warn %d\n", 4);
    SNS_ASSERT(false, "1 == 2", "detail(%d)\n", 5);
    return testing::internal::GetCapturedStdout();
}

}  // namespace

class DiagnosticsTest : public SandboxTest {};

TEST_F(DiagnosticsTest, SwitchFileSetsWhichFormsShow) {
    struct Case {
        const char* szSwitch;  // nullptr: no switch file
        bool bDbg, bInfo, bErr, bWarn, bAssert;
        // Level expected after parsing. A missing or empty file gives 1, "abc" gives 0 and "  +6"
        // gives 6. Assertions still show at 0 but not at -1, and level 6 shows everything except
        // info.
        int nLevel;
    } cases[] = {
        {nullptr, false, false, false, false, true, 1}, {"", false, false, false, false, true, 1},
        {"6\n", true, false, true, true, true, 6},      {"7\n0\n", true, true, true, true, true, 7},
        {"4", false, false, false, true, true, 4},      {"  +6\n", true, false, true, true, true, 6},
        {"abc\n", false, false, false, false, true, 0}, {"-1\n0\n", false, false, false, false, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szSwitch ? c.szSwitch : "(no file)");
        if (c.szSwitch)
            writeFile(SNS_DEBUG_SIGN, c.szSwitch);
        else
            removeFile(SNS_DEBUG_SIGN);
        // Has to run before the level is checked, since making a report is what refreshes
        // g_nDebugLevel from the file.
        std::string out = emitAll();
        EXPECT_EQ(g_nDebugLevel, c.nLevel);
        // No row enables the abort switch: the second number is absent or 0. Otherwise the failed
        // assertion in emitAll() would end the test program.
        EXPECT_FALSE(g_bEnAssert);
        EXPECT_EQ(has(out, "dbg 1\n"), c.bDbg);
        EXPECT_EQ(has(out, "info 2\n"), c.bInfo);
        EXPECT_EQ(has(out, "err 3\n"), c.bErr);
        EXPECT_EQ(has(out, "warn 4\n"), c.bWarn);
        EXPECT_EQ(has(out, "1 == 2   ~~~Assertion failed.\n"), c.bAssert);
    }
}

TEST_F(DiagnosticsTest, ExactFramesAndHeaders) {
    writeSwitch(7);
    testing::internal::CaptureStdout();
    SNS_DBG("m(%d)\n", 7);
    // Refers to the macro call directly above; a line inserted between them would break the
    // expected header.
    int nLine = __LINE__ - 1;
    SNS_DBG_RAW("raw\n");
    SNS_DBG_COLOUR(32, false, "green\n");
    SNS_ASSERT(false, "a == b");
    int nAssertLine = __LINE__ - 1;
    std::string out = testing::internal::GetCapturedStdout();
    // The function name is TestBody because Google Test turns the test into a method of that name.
    std::string strHeader = "[sensor dbg] file:DiagnosticsTest.cpp fun:TestBody line:" + std::to_string(nLine) + "\n";
    std::string strAssert =
        "[sensor assert] file:DiagnosticsTest.cpp fun:TestBody line:" + std::to_string(nAssertLine) + "\n";
    // Only the first report and the assertion carry a header; the raw and coloured ones go out
    // bare. An assertion without detail text still emits a second, empty red frame at the end.
    std::string expected = std::string(OPEN0) + strHeader + "m(7)\n" + CLOSE + OPEN0 + "raw\n" + CLOSE +
                           "\x1b[0m\x1b[32m" + "green\n" + CLOSE + OPEN31 + strAssert +
                           "a == b   ~~~Assertion failed.\n" + CLOSE + OPEN31 + CLOSE;
    EXPECT_EQ(out, expected);
}

TEST_F(DiagnosticsTest, WarningsAndAssertionsAreLogged) {
    // Level 4 lets warnings through but not debug reports, so the log should hold the first and
    // miss the second.
    writeSwitch(4);
    testing::internal::CaptureStdout();
    SNS_WARN("w(%d)\n", 1);
    SNS_DBG("not logged\n");
    SNS_ASSERT(false, "x != y", "d(%d)\n", 2);
    SNS_ASSERT(true, "never");
    testing::internal::GetCapturedStdout();
    std::string log = readFile(SNS_ERROR_LOG);
    EXPECT_TRUE(has(log, "[sensor warn]"));
    EXPECT_TRUE(has(log, "w(1)"));
    EXPECT_TRUE(has(log, "file:DiagnosticsTest.cpp fun:TestBody line:"));
    EXPECT_TRUE(has(log, "[sensor assert]"));
    EXPECT_TRUE(has(log, "x != y   ~~~Assertion failed."));
    EXPECT_TRUE(has(log, "d(2)"));
    EXPECT_FALSE(has(log, "not logged"));
    EXPECT_FALSE(has(log, "never"));
}

TEST_F(DiagnosticsTest, NegativeLevelLogsNothing) {
    writeSwitch(-1);
    testing::internal::CaptureStdout();
    SNS_ASSERT(false, "quiet");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // Level -1 silences the log as well as the console, so the file is not even created.
    EXPECT_FALSE(exists(SNS_ERROR_LOG));
}

TEST_F(DiagnosticsTest, LogTextIsBoundedTo500Bytes) {
    writeSwitch(1);
    std::string strLong(2000, 'x');
    testing::internal::CaptureStdout();
    SNS_ASSERT(false, "long", "%s", strLong.c_str());
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(has(out, strLong));  // the console gets the whole detail
    std::string log = readFile(SNS_ERROR_LOG);
    // A run of 499 is present and one of 500 is not: a bound of 500 bytes that includes the
    // terminating zero leaves 499 characters.
    EXPECT_TRUE(has(log, std::string(499, 'x')));
    EXPECT_FALSE(has(log, std::string(500, 'x')));
}

TEST_F(DiagnosticsTest, EditingTheSwitchFileTakesEffectAtTheNextReport) {
    testing::internal::CaptureStdout();
    // No switch file exists yet, so the default level 1 hides this report.
    SNS_DBG("first\n");
    writeSwitch(6);
    SNS_DBG("second\n");
    writeSwitch(1);
    SNS_DBG("third\n");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(has(out, "first"));
    EXPECT_TRUE(has(out, "second"));
    EXPECT_FALSE(has(out, "third"));
}

TEST_F(DiagnosticsTest, HeldSwitchesLeaveTheSwitchFileAndTheLogAlone) {
    writeSwitch(1);
    sns_holdReportSwitches(true, 6);
    // Cleared after the hold begins, so the opens counted below come from emitAll() alone.
    sim::clearFileStats();
    std::string out = emitAll();
    EXPECT_TRUE(has(out, "dbg 1"));  // the held level, not the file's
    EXPECT_TRUE(has(out, "1 == 2   ~~~Assertion failed."));
    EXPECT_EQ(sim::fileStats(SNS_DEBUG_SIGN).opens, 0u);
    // The assertion was shown on the console, yet holding the switches keeps it out of the log.
    EXPECT_FALSE(exists(SNS_ERROR_LOG));

    // Released, the file counts again at the next report.
    sns_holdReportSwitches(false);
    out = emitAll();
    EXPECT_FALSE(has(out, "dbg 1"));
    EXPECT_GT(sim::fileStats(SNS_DEBUG_SIGN).opens, 0u);
    EXPECT_TRUE(has(readFile(SNS_ERROR_LOG), "1 == 2   ~~~Assertion failed."));
}

using DiagnosticsDeathTest = DiagnosticsTest;

TEST_F(DiagnosticsDeathTest, AbortSwitchAbortsAfterTheDetail) {
    GTEST_FLAG_SET(death_test_style, "fast");  // the child keeps this sandbox root
    // Shown or silent, an enabled abort switch always aborts.
    for (int nLevel : {7, -1}) {
        // The second argument turns on the abort switch. Level -1 logs nothing, so the detail
        // found in the log at the end comes from the level 7 round.
        writeSwitch(nLevel, 1);
        // The statement runs in a child process, so the abort leaves this one running for the next
        // level; "bRet" must appear in the child's stderr.
        EXPECT_DEATH(
            {
                SNS_ASSERT(false, "boom", "detail(%d)\n", 9);
                std::fflush(stdout);
            },
            "bRet");
    }
    // The detail reached the log before the abort.
    EXPECT_TRUE(has(readFile(SNS_ERROR_LOG), "detail(9)"));
}
