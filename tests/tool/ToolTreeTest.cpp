// SPDX-License-Identifier: Apache-2.0
// The tool over work folders of a hostile shape.
#include <filesystem>
#include <sstream>
#include "ToolFixture.h"

namespace fs = std::filesystem;

TEST_F(ToolTest, SeedingFromAFolderThatHoldsTheWorkFolderIsRefused) {
    const std::string strSeed = m_strRoot + "/seed";
    fs::copy(SENSOR_SAMPLE_DIR, strSeed, fs::copy_options::recursive);
    for (const std::string& strWork : {strSeed + "/work", strSeed, strSeed + "/./hd1/../work2"}) {
        SCOPED_TRACE(strWork);
        std::istringstream objIn;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        int nRc = ctlMain({"sensorctl", "--root", strWork, "--seed", strSeed, "status"}, objIn, false);
        testing::internal::GetCapturedStdout();
        std::string strErr = testing::internal::GetCapturedStderr();
        EXPECT_NE(0, nRc);
        EXPECT_TRUE(has(strErr, "the work folder lies inside the seed folder")) << strErr;
        EXPECT_FALSE(fs::exists(strSeed + "/work/hd1"));
        EXPECT_FALSE(fs::exists(strSeed + "/seed"));
    }
}

TEST_F(ToolTest, AFactoryResetThatRemovedNothingFails) {
    ASSERT_EQ(0, run({"status"}).nRc);
    // /mnt reached through a link out of the work folder: the removal may
    // not reach there, so the stored schemes stay.
    const std::string strOut = m_strSandbox + "/outside";
    fs::rename(path("/mnt"), strOut);
    fs::create_symlink(strOut, path("/mnt"));
    // The folder lock lies out there too: the reset does not run at all.
    ToolRun stRun = run({"factory-reset"});
    EXPECT_EQ(4, stRun.nRc);
    EXPECT_TRUE(has(stRun.strErr, "cannot be taken")) << stRun.strErr;
    EXPECT_TRUE(has(stRun.strErr, "nothing was run")) << stRun.strErr;
    EXPECT_TRUE(fs::exists(strOut + "/mtd/code/config_file/sensor0.cfg"));
    std::error_code ec;
    fs::remove_all(strOut, ec);
}

// Every write refused (/mnt is a link out of the work folder, with the
// stored schemes there or none at all): the reset does not run, and the
// refused writes of the start are one line, the count and the first path,
// not one line a file.
TEST_F(ToolTest, AFactoryResetWithRefusedWritesFailsInOneLine) {
    for (bool bSchemesThere : {true, false}) {
        SCOPED_TRACE(bSchemesThere ? "stored schemes outside" : "nothing stored");
        ASSERT_EQ(0, run({"status"}).nRc);
        const std::string strOut = m_strSandbox + "/outside";
        std::error_code ec;
        fs::remove_all(strOut, ec);
        fs::rename(path("/mnt"), strOut);
        if (!bSchemesThere) fs::remove_all(strOut + "/mtd/code/config_file", ec);
        fs::create_symlink(strOut, path("/mnt"));
        ToolRun stRun = run({"factory-reset"});
        EXPECT_EQ(4, stRun.nRc);
        size_t nLines = 0;
        for (size_t p = stRun.strErr.find("refused"); p != std::string::npos; p = stRun.strErr.find("refused", p + 1))
            ++nLines;
        EXPECT_EQ(1u, nLines) << stRun.strErr;
        EXPECT_TRUE(has(stRun.strErr, "the folder lock")) << stRun.strErr;
        EXPECT_TRUE(has(stRun.strErr, " writes refused: outside the work folder")) << stRun.strErr;
        EXPECT_TRUE(has(stRun.strErr, "the first to " + path("/mnt/mtd/code/config_file/snsstore.lock")))
            << stRun.strErr;
        EXPECT_EQ(bSchemesThere, fs::exists(strOut + "/mtd/code/config_file/sensor0.cfg"));
        fs::remove(path("/mnt"));
        fs::rename(strOut, path("/mnt"));
    }
}

// A folder at the folder lock's path: the library stores nothing. Reading
// commands run as ever; a chain with a command that would change anything
// runs nothing, fails with its own status, names the lock and says how to
// recover.
TEST_F(ToolTest, WithoutTheFolderLockOnlyReadingCommandsRun) {
    ASSERT_EQ(0, run({"status"}).nRc);
    const std::string strScheme = readFile(schemeFile(0));
    removeFile(SNS_STORE_LOCK);
    fs::create_directories(path(SNS_STORE_LOCK));
    for (const std::vector<std::string>& vecCmd :
         {std::vector<std::string>{"status"}, std::vector<std::string>{"get", "brightness"},
          std::vector<std::string>{"schemes", "show"}}) {
        SCOPED_TRACE(vecCmd[0]);
        ToolRun stRun = run(vecCmd);
        EXPECT_EQ(0, stRun.nRc) << stRun.strErr;
        EXPECT_FALSE(has(stRun.strErr, "folder lock")) << stRun.strErr;
        EXPECT_FALSE(stRun.strOut.empty());
    }
    for (const std::vector<std::string>& vecCmd : {std::vector<std::string>{"set", "brightness=61", "+", "flush"},
                                                   std::vector<std::string>{"get", "34", "+", "set", "34=61"}}) {
        SCOPED_TRACE(vecCmd[0]);
        ToolRun stRun = run(vecCmd);
        EXPECT_EQ(4, stRun.nRc);
        EXPECT_TRUE(has(stRun.strErr, std::string("the folder lock ") + SNS_STORE_LOCK + " cannot be taken"))
            << stRun.strErr;
        EXPECT_TRUE(has(stRun.strErr, "to recover")) << stRun.strErr;
        EXPECT_FALSE(has(stRun.strErr, "SET 34")) << stRun.strErr;
        EXPECT_TRUE(stRun.strOut.empty()) << stRun.strOut;
    }
    // The shell reads on, and runs no command that would write.
    ToolRun stShell = run({"--instant", "shell"}, "get 34\nset 34=61\n");
    EXPECT_EQ(1, stShell.nRc);
    EXPECT_EQ("KEY_BRIGHTNESS(34) = 50\n", stShell.strOut);
    EXPECT_TRUE(has(stShell.strErr, "sensorctl: line 2: the folder lock ")) << stShell.strErr;
    EXPECT_FALSE(has(stShell.strErr, "SET 34")) << stShell.strErr;
    EXPECT_EQ(strScheme, readFile(schemeFile(0)));
    fs::remove(path(SNS_STORE_LOCK));
}
