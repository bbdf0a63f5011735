// SPDX-License-Identifier: Apache-2.0
// Chains are checked whole before anything is sent; files to import are
// bounded and never waited on.
#include <sys/stat.h>
#include <fstream>
#include "ToolFixture.h"

TEST_F(ToolTest, AChainIsCheckedWholeBeforeAnythingIsSent) {
    struct Case {
        std::vector<std::string> vecArgs;
        int nRc;
        const char* szStep;
    };
    const Case arrCases[] = {
        {{"set", "brightness=60", "+", "set", "wb_mode=Bogus"}, 3, "step 2 of 2 (set wb_mode=Bogus): "},
        {{"set", "brightness=60", "+", "get", "brightnes"}, 3, "step 2 of 2 (get brightnes): "},
        {{"set", "brightness=60", "+", "flush", "+", "scheme", "9"}, 2, "step 3 of 3 (scheme 9): "},
        {{"set", "brightness=60", "+", "schemes", "import", "1", "/dev/null"}, 3, "step 2 of 2 (schemes import"},
    };
    for (const Case& c : arrCases) {
        SCOPED_TRACE(c.szStep);
        ToolRun st = run(c.vecArgs);
        EXPECT_EQ(c.nRc, st.nRc);
        EXPECT_TRUE(has(st.strErr, std::string("sensorctl: ") + c.szStep)) << st.strErr;
        EXPECT_TRUE(has(st.strErr, "(nothing of the chain was sent)")) << st.strErr;
        EXPECT_FALSE(has(st.strErr, "SET 34")) << st.strErr;
        EXPECT_TRUE(st.strOut.empty()) << st.strOut;
    }
    EXPECT_EQ("KEY_BRIGHTNESS(34) = 50\n", run({"-q", "get", "34"}).strOut);

    // A failure after sending says which steps took effect.
    ToolRun stLate = run({"set", "34=60", "+", "set", "8000=1", "8001=24", "8002=30", "+", "flush"});
    EXPECT_EQ(1, stLate.nRc);
    EXPECT_TRUE(has(stLate.strErr, "sensorctl: step 3 of 3 (flush): flush of scheme 0 failed (505)")) << stLate.strErr;
    EXPECT_TRUE(has(stLate.strErr, "; steps 1 to 2 took effect (set 34=60, set 8000=1 8001=24 8002=30)\n"))
        << stLate.strErr;
}

TEST_F(ToolTest, GlobalOptionsMayFollowTheCommand) {
    ToolRun st = run({"status", "--channel", "2", "-q"});
    EXPECT_EQ(0, st.nRc) << st.strErr;
    EXPECT_TRUE(has(st.strOut, "channel: 2")) << st.strOut;
    // A command's own option of the same name stays its own.
    ToolRun stSet = run({"set", "--force", "brightness=500", "--quiet"});
    EXPECT_EQ(0, stSet.nRc) << stSet.strErr;
    EXPECT_FALSE(has(stSet.strErr, "ISP ch0")) << stSet.strErr;
}

TEST_F(ToolTest, AnImportReadsABoundedRegularFileOfUtf8) {
    ASSERT_EQ(0, run({"status"}).nRc);
    const std::string strFifo = m_strSandbox + "/fifo";
    ASSERT_EQ(0, mkfifo(strFifo.c_str(), 0600));
    const std::string strLarge = m_strSandbox + "/large.txt";
    std::ofstream(strLarge) << std::string(70 * 1024, '(');
    const std::string strBadText = m_strSandbox + "/latin1.json";
    std::ofstream(strBadText) << "{\"scheme\": 2, \"name\": \"caf\xe9\", \"values\": []}";
    struct Case {
        std::string strFile;
        const char* szMessage;
    };
    const Case arrCases[] = {
        {"/dev/zero", "/dev/zero: a character device, not a scheme file"},
        {strFifo, ": a FIFO, not a scheme file"},
        {m_strSandbox, ": a folder, not a scheme file"},
        {strLarge, ": more than 64 KiB, larger than any scheme file"},
        {strBadText, ": not UTF-8 text"},
    };
    for (const Case& c : arrCases) {
        SCOPED_TRACE(c.szMessage);
        ToolRun st = run({"schemes", "import", "2", c.strFile});
        EXPECT_EQ(3, st.nRc);
        EXPECT_EQ(1, std::count(st.strErr.begin(), st.strErr.end(), '\n')) << st.strErr;
        EXPECT_TRUE(has(st.strErr, c.szMessage)) << st.strErr;
    }
    // A document of another scheme goes in, and the tool says whose it was.
    const std::string strDoc = m_strSandbox + "/s0.json";
    ASSERT_EQ(0, run({"--json", "schemes", "export", "0", strDoc}).nRc);
    ToolRun stOther = run({"schemes", "import", "2", strDoc});
    EXPECT_EQ(0, stOther.nRc) << stOther.strErr;
    EXPECT_TRUE(has(stOther.strErr, "is the document of scheme 0; its values go into scheme 2")) << stOther.strErr;
}
