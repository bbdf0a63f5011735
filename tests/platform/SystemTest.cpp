// SPDX-License-Identifier: Apache-2.0
// File-system root mapping, sy_access and the shell-less sy_system.
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include "PosixPlatform.h"
#include "SensorFixture.h"
#include "sy_system.h"

namespace fs = std::filesystem;

namespace {

// The one command these tests expect to be carried out. It is kept as a constant because the
// recorded command text is compared with it as well.
const char REMOVE_SCHEMES[] = "rm -rf /mnt/mtd/code/config*/sensor*";

// A temporary folder beside the sandbox, removed however the test ends.
struct SiblingDir {
    explicit SiblingDir(const std::string& p_strPath) : m_objPath(p_strPath) { fs::create_directories(m_objPath); }
    ~SiblingDir() {
        // With an error code remove_all reports a failure instead of throwing; an exception
        // leaving a destructor would end the whole test program.
        std::error_code ec;
        fs::remove_all(m_objPath, ec);
    }
    fs::path m_objPath;
};

class SystemTest : public SandboxTest {};

TEST_F(SystemTest, MapPutsSystemPathsUnderTheRoot) {
    // In the second row the first ".." takes back "mnt" and the next one has nothing left to take,
    // so etc/passwd lands directly under the root. A final "." or ".." leaves a trailing slash,
    // and relative or empty paths pass through unchanged.
    struct Case {
        const char* szSys;
        std::string strHost;
    } const astCases[] = {
        {"/mnt/mtd/x.cfg", m_strRoot + "/mnt/mtd/x.cfg"},
        {"/mnt/../../etc/passwd", m_strRoot + "/etc/passwd"},  // ".." cannot climb above the root
        {"/..", m_strRoot + "/"},
        {"/mnt//mtd/./x", m_strRoot + "/mnt/mtd/x"},
        {"/mnt/mtd/.", m_strRoot + "/mnt/mtd/"},
        // Dots that are part of a name are no "." or ".." component.
        {"/mnt/.hidden/..x/x..", m_strRoot + "/mnt/.hidden/..x/x.."},
        {"/mnt/mtd/", m_strRoot + "/mnt/mtd/"},
        {"relative/file", "relative/file"},
        {"", ""},
    };
    for (const Case& c : astCases) EXPECT_EQ(sim::hostPath(c.szSys), c.strHost) << c.szSys;
    // The POSIX layer opens what the simulator maps.
    EXPECT_EQ(posixplatform::hostPath("/a"), sim::hostPath("/a"));
}

TEST_F(SystemTest, RootFromEnvironmentOnlyWhenNeverSet) {
    // The fixture set the root, so the variable is not consulted.
    setenv("SENSOR_ROOT", "/elsewhere", 1);
    EXPECT_EQ(sim::root(), m_strRoot);
    // The environment belongs to the whole process, so the variable must go before other tests
    // run. The check above is an EXPECT, so a failure there still reaches this line.
    unsetenv("SENSOR_ROOT");
    sim::setRoot(m_strRoot + "/");
    EXPECT_EQ(sim::root(), m_strRoot) << "a trailing slash is dropped";
}

TEST_F(SystemTest, AccessLooksUnderTheRoot) {
    EXPECT_NE(sy_access("/mnt/mtd/sign/Debug.sign", F_OK), 0);
    writeFile("/mnt/mtd/sign/Debug.sign", "1\n");
    EXPECT_EQ(sy_access("/mnt/mtd/sign/Debug.sign", F_OK), 0);
    // A null path must be answered with a failure, not a crash.
    EXPECT_NE(sy_access(nullptr, F_OK), 0);
}

TEST_F(SystemTest, RemovalTakesSchemeFilesOfEveryChannelAndNothingElse) {
    // A sibling folder beside the sandbox holds the same tree; it must survive.
    SiblingDir objDir(m_strSandbox + "/sibling");
    const fs::path& objSibling = objDir.m_objPath;
    fs::create_directories(objSibling / "mnt/mtd/code/config_file");
    std::ofstream(objSibling / "mnt/mtd/code/config_file/sensor0.cfg") << "x";

    // These differ in channel number, extension and folder, but all match both parts of the
    // pattern: a folder starting with "config" and a name starting with "sensor".
    const char* aszRemoved[] = {"/mnt/mtd/code/config_file/sensor0.cfg", "/mnt/mtd/code/config_file/sensor3.cfg",
                                "/mnt/mtd/code/config_file/sensor-thermal1.cfg", "/mnt/mtd/code/config_old/sensorX"};
    // Each misses the pattern in one way: a name that does not start with "sensor", a folder that
    // does not start with "config", and a capital S, since matching is case-sensitive.
    const char* aszKept[] = {"/mnt/mtd/code/config_file/snsversion.cfg", "/mnt/mtd/code/other/sensor0.cfg",
                             "/mnt/mtd/code/config_file/Sensor9.cfg"};
    for (const char* sz : aszRemoved) writeFile(sz, "row");
    for (const char* sz : aszKept) writeFile(sz, "keep");
    // A folder whose own name matches, to check that removal goes down into it.
    writeFile("/mnt/mtd/code/config_old/sensorDir/inner.cfg", "deep");

    EXPECT_EQ(sy_system(REMOVE_SCHEMES, 30), 0);
    for (const char* sz : aszRemoved) EXPECT_FALSE(exists(sz)) << sz;
    for (const char* sz : aszKept) EXPECT_TRUE(exists(sz)) << sz;
    EXPECT_FALSE(exists("/mnt/mtd/code/config_old/sensorDir")) << "folders go with their contents";
    EXPECT_TRUE(fs::exists(objSibling / "mnt/mtd/code/config_file/sensor0.cfg"));
    EXPECT_EQ(sim::systemCommands(), std::vector<std::string>{REMOVE_SCHEMES});

    EXPECT_EQ(sy_system(REMOVE_SCHEMES, 30), 0) << "nothing left to remove is no failure";
}

TEST_F(SystemTest, LinksOutOfTheRootAreNotFollowed) {
    SiblingDir objDir(m_strSandbox + "/outside");
    const fs::path& objOutside = objDir.m_objPath;
    std::ofstream(objOutside / "sensor0.cfg") << "x";
    fs::create_directories(path("/mnt/mtd/code"));
    // The link's name matches config*, so the pattern would reach the outside sensor0.cfg if links
    // were followed.
    fs::create_directory_symlink(objOutside, path("/mnt/mtd/code/config_link"));

    testing::internal::CaptureStderr();
    // Meeting such a link makes the command fail with a report; it is not passed over in silence.
    EXPECT_NE(sy_system(REMOVE_SCHEMES, 30), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("outside the root"), std::string::npos);
    EXPECT_TRUE(fs::exists(objOutside / "sensor0.cfg"));
}

TEST_F(SystemTest, OtherCommandsAreRefused) {
    // This file matches the accepted pattern, so it would vanish if only the valid beginning of a
    // refused command were carried out.
    writeFile("/mnt/mtd/code/config_file/sensor0.cfg", "row");
    // Several entries differ from the accepted command by a single change, such as a second
    // command, an extra path or a missing leading slash, so a check of the beginning alone would
    // let them through.
    const char* aszRefused[] = {
        "ls /",
        "rm -rf /mnt/mtd/code/../../../*",
        "rm -rf /mnt/mtd/code/config*/sensor* ; touch /x",
        "rm -rf /mnt/mtd/code/config*/sensor* /mnt/mtd",
        "rm -rf mnt/mtd/code/config*/sensor*",
        "rm -rf /*",
        "rm -rf /",
        "rm -rf $(reboot)",
        "rm -rf ",
        "",
    };
    for (const char* sz : aszRefused) {
        testing::internal::CaptureStderr();
        EXPECT_NE(sy_system(sz, 30), 0) << sz;
        std::string strErr = testing::internal::GetCapturedStderr();
        // Searching backwards from position 0 can match only at the very start, so the report must
        // begin with this text followed by the command.
        EXPECT_EQ(strErr.rfind(std::string("sy_system: refused command: ") + sz, 0), 0u) << strErr;
    }
    testing::internal::CaptureStderr();
    EXPECT_NE(sy_system(nullptr, 30), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(exists("/mnt/mtd/code/config_file/sensor0.cfg"));
    // Refused commands are recorded too: ten from the table and one for the null call make eleven.
    EXPECT_EQ(sim::systemCommands().size(), std::size(aszRefused) + 1);
    sim::reset();
    EXPECT_TRUE(sim::systemCommands().empty());
}

}  // namespace
