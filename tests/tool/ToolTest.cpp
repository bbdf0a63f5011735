// SPDX-License-Identifier: Apache-2.0
// The tool as a user runs it: exit status and messages, the road of one
// change across runs, the shell and the demo.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include "ToolFixture.h"

namespace {

const char* const SCHEME0 = "/mnt/mtd/code/config_file/sensor0.cfg";

struct BadCase {
    std::vector<std::string> vecArgs;
    int nRc;
    const char* szMessage;  // part of the one stderr line
    bool bBeforeStart;      // refused before any file is touched
};

const BadCase g_astBadCases[] = {
    {{"--channel", "9"}, 2, "bad value '9' for --channel", true},
    {{"--bogus", "x"}, 2, "unknown option --bogus", true},
    {{"--quiet=1"}, 2, "--quiet takes no value", true},
    {{"frob"}, 2, "unknown command 'frob'", true},
    {{"status", "+"}, 2, "empty command after '+'", true},
    {{"demo", "+", "status"}, 2, "runs alone", true},
    {{"get"}, 2, "usage: get KEY...", false},
    {{"get", "KEY_NOPE"}, 2, "unknown key 'KEY_NOPE'", false},
    {{"set", "34"}, 2, "expected KEY=VALUE", false},
    {{"set", "34=12abc"}, 2, "bad value '12abc'", false},
    {{"set-params", "(34,60"}, 2, "bad parameter string", false},
    {{"scheme", "5"}, 2, "out of range 0..4", false},
    {{"mode", "2"}, 2, "bad mode '2'", false},
    {{"sim-clock", "24:00"}, 2, "bad time '24:00'", false},
    {{"restore", "9999"}, 1, "key 9999 is not a key of the schemes", false},
    {{"range", "KEY_WB_MODE"}, 1, "no range reported for 768", false},
    {{"set", "8001=25", "+", "flush"}, 1, "flush of scheme 0 failed (505)", false},
};

}  // namespace

TEST_F(ToolTest, BadInputAndFailuresGiveNonzeroAndOneLine) {
    for (const BadCase& stCase : g_astBadCases) {
        std::string strCase = stCase.vecArgs[0] + (stCase.vecArgs.size() > 1 ? " " + stCase.vecArgs[1] : "");
        ToolRun stRun = run(stCase.vecArgs);
        EXPECT_EQ(stCase.nRc, stRun.nRc) << strCase;
        EXPECT_EQ(1, std::count(stRun.strErr.begin(), stRun.strErr.end(), '\n')) << strCase << ": " << stRun.strErr;
        EXPECT_EQ(0u, stRun.strErr.rfind("sensorctl: ", 0)) << strCase;
        EXPECT_TRUE(has(stRun.strErr, stCase.szMessage)) << strCase << ": " << stRun.strErr;
        if (stCase.bBeforeStart) {
            EXPECT_FALSE(exists(SCHEME0)) << strCase;
        }
    }
}

TEST_F(ToolTest, FlushFailuresSayWhatFailed) {
    ASSERT_EQ(0, run({"status"}).nRc);
    struct Case {
        const char* szName;
        const char* szBreak;  // system path made a folder
        const char* szMessage;
    };
    const Case arrCases[] = {
        {"the store fails", SCHEME0, "the scheme file could not be written"},
        {"the style gives no rows", "/hd1/moduleConfig/sensorConfig/style", "holds no time window"},
    };
    for (const Case& c : arrCases) {
        SCOPED_TRACE(c.szName);
        std::filesystem::remove_all(path(c.szBreak));
        std::filesystem::create_directories(path(c.szBreak));
        // Without --seed: the broken tree stays as it is.
        std::istringstream objIn;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        int nRc = ctlMain({"sensorctl", "--root", m_strRoot, "set", "34=61", "+", "flush"}, objIn, false);
        testing::internal::GetCapturedStdout();
        std::string strErr = testing::internal::GetCapturedStderr();
        EXPECT_EQ(1, nRc);
        EXPECT_TRUE(has(strErr, c.szMessage)) << strErr;
        EXPECT_FALSE(has(strErr, "no user scheme is current")) << strErr;
    }
}

TEST_F(ToolTest, SetFlushAndGetAcrossRuns) {
    ToolRun stSet = run({"set", "KEY_BRIGHTNESS=60", "+", "flush"});
    ASSERT_EQ(0, stSet.nRc) << stSet.strErr;
    EXPECT_TRUE(has(stSet.strOut, "ISP ch0 SET 34 (KEY_BRIGHTNESS) = 60\n")) << stSet.strOut;
    EXPECT_TRUE(has(stSet.strOut, "scheme 0 written to /mnt/mtd/code/config_file/sensor0.cfg"));

    // Unsaved changes die with their controller; a later run reads the file.
    ToolRun stUnsaved = run({"set", "34=70"});
    ASSERT_EQ(0, stUnsaved.nRc);
    ToolRun stGet = run({"get", "brightness"});
    ASSERT_EQ(0, stGet.nRc);
    EXPECT_TRUE(has(stGet.strOut, "KEY_BRIGHTNESS(34) = 60\n")) << stGet.strOut;

    // discard sends the stored value again, only for the key that changed.
    ToolRun stDiscard = run({"set", "34=70", "+", "discard", "+", "get", "34"});
    ASSERT_EQ(0, stDiscard.nRc) << stDiscard.strErr;
    EXPECT_TRUE(has(stDiscard.strOut, "unsaved changes dropped\n  ISP ch0 SET 34 (KEY_BRIGHTNESS) = 60\n"))
        << stDiscard.strOut;
    EXPECT_TRUE(has(stDiscard.strOut, "KEY_BRIGHTNESS(34) = 60\n"));
}

TEST_F(ToolTest, OptionsShapeTheMachineAndTheIsp) {
    // The device type is written into the root's machine information.
    ToolRun stStatus = run({"--device-type", "4", "status"});
    ASSERT_EQ(0, stStatus.nRc) << stStatus.strErr;
    EXPECT_TRUE(has(stStatus.strOut, "machine: device type 4, hardware model 'Hi3516AV100'")) << stStatus.strOut;
    EXPECT_TRUE(has(readFile(SNS_MACHINE_INFO), "deviceType=4\n"));

    // The key table lists the items the ISP's range leaves in the UI style.
    ToolRun stKeys = run({"keys", "max_shutter"});
    ASSERT_EQ(0, stKeys.nRc);
    EXPECT_TRUE(has(stKeys.strOut, "KEY_MAX_SHUTTER")) << stKeys.strOut;
    EXPECT_TRUE(has(stKeys.strOut, "MaxShutter: 0=1 1=1/2 "));
    EXPECT_TRUE(has(stKeys.strOut, " 10=1/120\n"));
    EXPECT_FALSE(has(stKeys.strOut, "11=1/150"));

    // A night reported before the start, with day/night scheme mode stored.
    ASSERT_EQ(0, run({"set", "8000=2", "+", "flush"}).nRc);
    ToolRun stNight = run({"--dn", "1", "scheme"});
    EXPECT_TRUE(has(stNight.strOut, "scheme 1\n")) << stNight.strOut;
}

TEST_F(ToolTest, ShellShowsSchemeSwitchesAndGoesOnAfterErrors) {
    ToolRun stRun = run({"--instant", "shell"}, "set 8000=2\nsim-dn 1\nbogus\npass\n# comment\nscheme\nquit\nget 34\n");
    EXPECT_EQ(1, stRun.nRc);  // one command failed
    EXPECT_TRUE(has(stRun.strErr, "unknown command 'bogus'"));
    EXPECT_TRUE(has(stRun.strOut, "1 sensor pass run\n  ISP ch0 GET 153 (day/night state)\nscheme: 0 -> 1\n"))
        << stRun.strOut;
    EXPECT_TRUE(has(stRun.strOut, "scheme 1\n"));
    EXPECT_FALSE(has(stRun.strOut, "KEY_BRIGHTNESS"));  // nothing runs after quit
}

TEST_F(ToolTest, DemoRunsToSuccessInAFreshFolderOnly) {
    ToolRun stRun = run({"demo"});
    ASSERT_EQ(0, stRun.nRc) << stRun.strOut << stRun.strErr;
    EXPECT_FALSE(has(stRun.strOut, "FAILED"));
    EXPECT_TRUE(has(stRun.strOut, "[6] Factory reset"));
    EXPECT_TRUE(has(stRun.strOut, "ISP ch0 SET 34 (KEY_BRIGHTNESS) = 60"));

    ToolRun stAgain = run({"demo"});
    EXPECT_EQ(2, stAgain.nRc);
    EXPECT_TRUE(has(stAgain.strErr, "needs a new or empty work folder"));
}
