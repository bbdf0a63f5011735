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
    ToolRun stRun = run({"factory-reset"});
    EXPECT_EQ(1, stRun.nRc);
    EXPECT_TRUE(has(stRun.strErr, "factory reset failed")) << stRun.strErr;
    EXPECT_TRUE(fs::exists(strOut + "/mtd/code/config_file/sensor0.cfg"));
    std::error_code ec;
    fs::remove_all(strOut, ec);
}
