// SPDX-License-Identifier: Apache-2.0
// The tool as a user runs it: exit status and messages, the road of one
// change across runs, the shell and the demo.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include "SensorDebug.h"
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
    {{"--dn", "dusk", "status"}, 2, "bad value 'dusk' for --dn", true},
    {{"--bogus", "x"}, 2, "unknown option --bogus", true},
    {{"--quiet=1"}, 2, "--quiet takes no value", true},
    {{"frob"}, 2, "unknown command 'frob'", true},
    {{"status", "+"}, 2, "empty command after '+'", true},
    {{"demo", "+", "status"}, 2, "runs alone", true},
    {{"--seed", "/no/such/seed", "status"}, 2, "seed folder /no/such/seed not found", true},
    {{"--root", "/no/such/parent/root", "status"}, 2, "its parent folder /no/such/parent does not exist", true},
    {{"-l", "status"}, 2, "not joined with other commands", true},
    {{"get"}, 2, "usage: get KEY...", false},
    {{"get", "KEY_NOPE"}, 3, "unknown key 'KEY_NOPE'", false},
    {{"get", "99999"}, 3, "unknown key 99999", false},
    {{"get", "brightnes"}, 3, "unknown key 'brightnes' (did you mean brightness?)", false},
    {{"set", "99999=5"}, 3, "unknown key 99999", false},
    {{"set", "brightness=500"}, 3, "refused: 500 is out of range for KEY_BRIGHTNESS(34) (0..100)", false},
    {{"set", "brightness=-3"}, 3, "refused: -3 is out of range", false},
    {{"set", "ExposureMode=9"}, 3, "refused: 9 is not a menu item of KEY_EXPOSE_MODE(16)", false},
    {{"set", "max_shutter=15"}, 3, "refused: 15 is not a menu item of KEY_MAX_SHUTTER(49)", false},
    {{"set", "wb_mode=SodiumLamp"}, 3, "bad value 'SodiumLamp' for wb_mode", false},
    {{"set", "wb_mode=Indor"}, 3, "(did you mean Indoor?)", false},
    {{"set", "wb_mode=sodium"}, 3, "not a menu item (items: Auto, Manual, Indoor, Outdoor)", false},
    {{"set", "34=60", "max_shutter=15"}, 3, "refused: 15", false},
    {{"set-params", "(34,60)(99999,1)"}, 3, "refused: unknown key 99999", false},
    {{"set-params", "(34,60)(4294967296,1)"}, 2, "bad parameter string", false},
    {{"params", "(34,99999)"}, 3, "unknown key 99999", false},
    {{"params", "(34,brightness)"}, 2, "'brightness' is not a key number", false},
    {{"schemes", "import", "4", "/no/such/file"}, 2, "scheme '4' out of range 0..3", false},
    {{"schemes", "import", "1", "/no/such/file"}, 1, "cannot read /no/such/file", false},
    {{"schemes", "diff", "0"}, 2, "usage: schemes", false},
    {{"set", "34"}, 2, "expected KEY=VALUE", false},
    {{"set", "34=12abc"}, 3, "bad value '12abc'", false},
    {{"set-params", "(34,60"}, 2, "bad parameter string", false},
    {{"scheme", "5"}, 2, "out of range 0..4", false},
    {{"mode", "2"}, 2, "bad mode '2'", false},
    {{"sim-dn", "dusk"}, 2, "bad day/night state 'dusk' (day, night or a number from 0)", false},
    {{"sim-clock", "24:00"}, 2, "bad time '24:00'", false},
    {{"restore", "9999"}, 1, "key 9999 is not a key of the schemes", false},
    {{"discard"}, 1, "nothing to discard: the scheme is as its file", false},
    {{"range", "KEY_WB_MODE"}, 1, "no range reported for 768", false},
    {{"-q", "--json", "style", "lens"}, 2, "no tab 'lens' in the UI style (tabs: scheme image", false},
    {{"set", "8000=1", "8001=24", "8002=30", "+", "flush"}, 1, "flush of scheme 0 failed (505)", false},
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

// The sample's fixed lens has no focus mode in the schemes: the exposure
// mode goes out, then the library's restore fails, and the line says why.
TEST_F(ToolTest, RestoreAeWithAFixedLensSaysWhyItFailed) {
    ToolRun st = run({"restore", "ae"});
    EXPECT_EQ(1, st.nRc);
    EXPECT_TRUE(has(st.strErr, "ISP ch0 SET 16 (KEY_EXPOSE_MODE) = 0")) << st.strErr;
    EXPECT_TRUE(has(st.strErr,
                    "sensorctl: exposure mode sent again, but KEY_AUTO_FOCUS_MODE(1536) is not a key of "
                    "the schemes"))
        << st.strErr;
    // The library's report goes to its error log, not to the tool's stderr
    // (-v shows it); nor does its trace of a parameter read.
    EXPECT_FALSE(has(st.strErr, "[sensor assert]")) << st.strErr;
    EXPECT_FALSE(has(st.strErr, "Assertion failed")) << st.strErr;
    EXPECT_TRUE(has(readFile(SNS_ERROR_LOG), "Assertion failed"));
    EXPECT_TRUE(has(run({"-v", "restore", "ae"}).strErr, "[sensor assert]"));
    ToolRun stParams = run({"params", "(34,2337)"});
    EXPECT_EQ("(34,50)(2337,50)\n", stParams.strOut);
    EXPECT_FALSE(has(stParams.strErr, "@@")) << stParams.strErr;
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
    // The journal of what the ISP received is on standard error, the data on standard output.
    EXPECT_TRUE(has(stSet.strErr, "ISP ch0 SET 34 (KEY_BRIGHTNESS) = 60\n")) << stSet.strErr;
    EXPECT_FALSE(has(stSet.strOut, "ISP ch0")) << stSet.strOut;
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
    EXPECT_TRUE(has(stDiscard.strOut, "unsaved changes dropped\nKEY_BRIGHTNESS(34) = 60\n")) << stDiscard.strOut;
    EXPECT_TRUE(
        has(stDiscard.strErr, "  ISP ch0 SET 34 (KEY_BRIGHTNESS) = 70\n  ISP ch0 SET 34 (KEY_BRIGHTNESS) = 60\n"))
        << stDiscard.strErr;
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

TEST_F(ToolTest, CompletionLeavesTheWorkFolderAsItWas) {
    // A Tab in a new folder seeds nothing: no menu items, no folder made.
    std::string strFresh = m_strRoot + "/cam";
    std::istringstream objIn;
    testing::internal::CaptureStdout();
    int nRc = ctlMain({"sensorctl", "--root", strFresh, "--seed", SENSOR_SAMPLE_DIR, "_complete", "set", "wb_mode="},
                      objIn, false);
    std::string strOut = testing::internal::GetCapturedStdout();
    EXPECT_EQ(0, nRc);
    EXPECT_FALSE(has(strOut, "wb_mode=Indoor")) << strOut;
    EXPECT_FALSE(std::filesystem::exists(strFresh));

    // In a folder in use the items come, and the options that persist stay unwritten.
    ASSERT_EQ(0, run({"status"}).nRc);
    std::string strMachine = readFile(SNS_MACHINE_INFO);
    bool bSwitchFile = std::filesystem::exists(path("/mnt/mtd/sign/Debug.sign"));
    ToolRun stTab = run({"--device-type", "8", "--debug", "7", "_complete", "set", "wb_mode="});
    EXPECT_EQ(0, stTab.nRc);
    EXPECT_TRUE(has(stTab.strOut, "wb_mode=Indoor\n")) << stTab.strOut;
    EXPECT_EQ(strMachine, readFile(SNS_MACHINE_INFO));
    EXPECT_EQ(bSwitchFile, std::filesystem::exists(path("/mnt/mtd/sign/Debug.sign")));
}

TEST_F(ToolTest, ShellShowsSchemeSwitchesAndGoesOnAfterErrors) {
    ToolRun stRun = run({"--instant", "shell"}, "set 8000=2\nsim-dn 1\nbogus\npass\n# comment\nscheme\nquit\nget 34\n");
    EXPECT_EQ(1, stRun.nRc);  // one command failed
    EXPECT_TRUE(has(stRun.strErr, "sensorctl: line 3: unknown command 'bogus'")) << stRun.strErr;
    EXPECT_TRUE(has(stRun.strOut, "1 sensor pass run\nscheme 1\n")) << stRun.strOut;
    EXPECT_TRUE(has(stRun.strErr, "  ISP ch0 GET 153 (day/night state)\nscheme: 0 -> 1\n")) << stRun.strErr;
    EXPECT_TRUE(has(stRun.strOut, "scheme 1\n"));
    EXPECT_FALSE(has(stRun.strOut, "KEY_BRIGHTNESS"));  // nothing runs after quit
}

TEST_F(ToolTest, DemoRunsToSuccessInAFreshFolderOnly) {
    ToolRun stRun = run({"demo"});
    ASSERT_EQ(0, stRun.nRc) << stRun.strOut << stRun.strErr;
    EXPECT_FALSE(has(stRun.strOut, "FAILED"));
    EXPECT_TRUE(has(stRun.strOut, "[6] Factory reset"));
    EXPECT_TRUE(has(stRun.strErr, "ISP ch0 SET 34 (KEY_BRIGHTNESS) = 60"));

    ToolRun stAgain = run({"demo"});
    EXPECT_EQ(2, stAgain.nRc);
    EXPECT_TRUE(has(stAgain.strErr, "needs a new or empty work folder"));
}

// Every command that takes a key takes each form the man page names: the
// number, the KEY_ name, the short name and the style's UI name, any case.
TEST_F(ToolTest, EveryKeyCommandTakesEveryNameForm) {
    const char* const aszForms[] = {"49", "KEY_MAX_SHUTTER", "max_shutter", "MaxShutter", "maxshutter"};
    for (const char* szForm : aszForms) {
        const std::string strForm = szForm;
        const std::vector<std::vector<std::string>> vecCommands = {
            {"get", strForm}, {"restore", strForm}, {"range", strForm}, {"set", strForm + "=5"}};
        for (const std::vector<std::string>& vecArgs : vecCommands) {
            ToolRun stRun = run(vecArgs);
            EXPECT_EQ(0, stRun.nRc) << vecArgs[0] << " " << strForm << ": " << stRun.strErr;
            EXPECT_TRUE(has(stRun.strOut, "KEY_MAX_SHUTTER(49)"))
                << vecArgs[0] << " " << strForm << ": " << stRun.strOut;
        }
    }
    // A near miss gets the same suggestion from each of them.
    for (const char* szCommand : {"get", "restore", "range"}) {
        ToolRun stRun = run({szCommand, "MaxShuter"});
        EXPECT_EQ(3, stRun.nRc) << szCommand;
        EXPECT_TRUE(has(stRun.strErr, "(did you mean max_shutter?)")) << szCommand << ": " << stRun.strErr;
    }
}
