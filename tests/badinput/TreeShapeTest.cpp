// SPDX-License-Identifier: Apache-2.0
// Flash trees of a hostile shape: FIFOs, devices and links in the place of
// the files the library reads and writes. Each case runs in a child process
// with a deadline, so one that would hang fails instead of stopping the
// suite.
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>
#include <filesystem>
#include <functional>
#include <string>
#include "BadInputFixture.h"
#include "SensorDebug.h"
#include "SensorFile.h"

namespace fs = std::filesystem;

namespace {

// Far beyond what a case needs; a hang ends there.
const unsigned CASE_SECONDS = 20;

// A folder beside the sandbox: where a link out of the tree points.
struct Outside {
    explicit Outside(const std::string& p_strPath) : m_objPath(p_strPath) { fs::create_directories(m_objPath); }
    ~Outside() {
        std::error_code ec;
        fs::remove_all(m_objPath, ec);
    }
    std::string file(const std::string& p_strName) const { return (m_objPath / p_strName).string(); }
    fs::path m_objPath;
};

std::string contentOf(const std::string& p_strHost) {
    std::string str;
    FILE* p = std::fopen(p_strHost.c_str(), "rb");
    if (p == nullptr) return "<absent>";
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), p)) > 0) str.append(buf, n);
    std::fclose(p);
    return str;
}

class TreeShapeTest : public BadInputTest {
protected:
    // Runs p_fn in a child (stdout discarded); its exit status, or 128 + the
    // signal that ended it (SIGALRM: it hung).
    static int inChild(const std::function<bool()>& p_fn) {
        std::fflush(stdout);
        pid_t nPid = fork();
        if (nPid == 0) {
            int fd = ::open("/dev/null", O_WRONLY);
            if (fd >= 0) dup2(fd, STDOUT_FILENO);
            alarm(CASE_SECONDS);
            bool bOk = p_fn();
            std::fflush(stdout);
            _exit(bOk ? 0 : 1);
        }
        return waitChild(nPid);
    }

    // Construction, init, a report, a flush and a factory reset of a fresh
    // controller.
    bool wholeLife() {
        ISensorController objCtl;
        objCtl.setChannelID(1);
        objCtl.setVideoStreamModule(&m_objVideo);
        objCtl.init(ModuleConfigure(1, "sensor=imx290", DETAIL));
        objCtl.restore(123456);
        objCtl.flush();
        bool bReset = objCtl.resetParameters();
        objCtl.uinit();
        return bReset;
    }

    void replaceByFifo(const std::string& p_strSys) {
        removeFile(p_strSys);
        fs::create_directories(fs::path(path(p_strSys)).parent_path());
        ASSERT_EQ(mkfifo(path(p_strSys).c_str(), 0644), 0) << p_strSys;
    }

    void replaceByLink(const std::string& p_strSys, const std::string& p_strTarget) {
        removeFile(p_strSys);
        fs::create_directories(fs::path(path(p_strSys)).parent_path());
        fs::create_symlink(p_strTarget, path(p_strSys));
    }
};

}  // namespace

TEST_F(TreeShapeTest, FifosAndEndlessFilesInThePlaceOfFlashFilesNeverHang) {
    const std::vector<KeyVal> vecFct = sampleFactory();
    struct Case {
        const char* szName;
        std::string strSys;
        bool bFifo;  // else a link to /dev/zero
        int nLevel;  // above 5 the reset reads the module list
    };
    const Case arrCases[] = {
        {"scheme file", schemeFile(0), true, 1},
        {"version file", SNS_VERSION_FILE, true, 1},
        {"style file", STYLE, true, 1},
        {"style-diversity file", DIVERSITY, true, 1},
        {"machine information", SNS_MACHINE_INFO, true, 1},
        {"module list", SNS_MODULE_CONFIG, true, 6},
        {"switch file", SNS_DEBUG_SIGN, true, 1},
        {"error log", SNS_ERROR_LOG, true, 1},
        {"machine information endless", SNS_MACHINE_INFO, false, 1},
        {"switch file endless", SNS_DEBUG_SIGN, false, 1},
    };
    for (const Case& c : arrCases) {
        SCOPED_TRACE(c.szName);
        removeFile(c.strSys);
        copySample();
        writeUserSchemes(vecFct);
        if (c.nLevel != 1) writeSwitch(c.nLevel);
        if (c.bFifo)
            replaceByFifo(c.strSys);
        else
            replaceByLink(c.strSys, "/dev/zero");
        EXPECT_EQ(inChild([&] { return wholeLife(); }), 0);

        // Only init (no reset): nothing stored is lost but the scheme in
        // the FIFO's place; a version file that cannot be read has every
        // scheme rebuilt.
        removeFile(c.strSys);
        writeUserSchemes(vecFct);
        if (c.bFifo)
            replaceByFifo(c.strSys);
        else
            replaceByLink(c.strSys, "/dev/zero");
        EXPECT_EQ(inChild([&] {
                      start();
                      stop();
                      return true;
                  }),
                  0);
        const bool bRebuilt = c.strSys == SNS_VERSION_FILE;
        for (int s = 1; s < 4; ++s)
            EXPECT_EQ(valueOf(readRows(schemeFile(s)), KEY_BRIGHTNESS),
                      bRebuilt ? valueOf(vecFct, KEY_BRIGHTNESS) : 11 + s)
                << s;
        removeFile(c.strSys);
        removeFile(SNS_DEBUG_SIGN);
    }
}

TEST_F(TreeShapeTest, LinksAtWrittenNamesAreNeverWrittenThrough) {
    const std::vector<KeyVal> vecFct = sampleFactory();
    Outside objOut(m_strSandbox + "/outside");
    const std::string strVictim = objOut.file("victim");
    struct Case {
        const char* szName;
        std::string strSys;  // a link to the victim stands here
        const char* szReport;
    };
    const Case arrCases[] = {
        // The store's own temporary name: removed (the link, not its
        // target), reported, and the store made.
        {"this process's temporary file", storeTmpName(schemeFile(0).c_str()),
         "file.open(szTmp, QVFile::modeWrite | QVFile::modeExclusive)"},
        {"the fixed temporary name of old", schemeFile(0) + ".tmp", nullptr},
        // The rename replaces the link itself.
        {"the scheme file", schemeFile(0), nullptr},
        {"the error log", SNS_ERROR_LOG, "cannot append to /mnt/mtd/log/SensorError.log"},
    };
    for (const Case& c : arrCases) {
        SCOPED_TRACE(c.szName);
        writeUserSchemes(vecFct);
        start();
        {
            std::FILE* p = std::fopen(strVictim.c_str(), "wb");
            ASSERT_NE(p, nullptr);
            std::fputs("keep me", p);
            std::fclose(p);
        }
        replaceByLink(c.strSys, strVictim);
        ctl().setParameter(KEY_BRIGHTNESS, 66, true);
        int nFlush = -1;
        Console out = console([&] {
            nFlush = ctl().flush();
            // A report, so the log is written.
            ctl().restore(123456);
        });
        EXPECT_EQ(nFlush, 0);
        if (c.szReport) {
            EXPECT_TRUE(out.has(c.szReport)) << out.strOut.substr(0, 2000);
        }
        EXPECT_EQ(contentOf(strVictim), "keep me");
        EXPECT_EQ(valueOf(readRows(schemeFile(0)), KEY_BRIGHTNESS), 66);
        stop();
        removeFile(c.strSys);
    }
}

TEST_F(TreeShapeTest, ALinkedFolderInsideTheRootTakesNoWriteOutOfIt) {
    const std::vector<KeyVal> vecFct = sampleFactory();
    // The whole of /mnt lies elsewhere, reached through a link in the root.
    Outside objOut(m_strSandbox + "/outside");
    fs::rename(path("/mnt"), objOut.file("mnt"));
    fs::create_symlink(objOut.file("mnt"), path("/mnt"));
    writeUserSchemes(vecFct);
    const std::string strScheme0 = readFile(schemeFile(0));
    const std::string strVersion = readFile(SNS_VERSION_FILE);

    testing::internal::CaptureStderr();
    Console out = start();
    ctl().setParameter(KEY_BRIGHTNESS, 66, true);
    int nFlush = 0;
    bool bReset = true;
    Console outStore = console([&] {
        nFlush = ctl().flush();
        bReset = ctl().resetParameters();
    });
    const std::string strErr = testing::internal::GetCapturedStderr();

    EXPECT_TRUE(has(strErr, "lies outside the root")) << strErr.substr(0, 2000);
    EXPECT_EQ(nFlush, -1) << "the store is refused, and the host hears of it";
    // The folder lock lies outside the root too: the reset removes nothing
    // and says so.
    EXPECT_FALSE(bReset);
    EXPECT_TRUE(outStore.asserted("QVFileLock(SNS_STORE_LOCK).held()")) << outStore.strOut.substr(0, 2000);
    EXPECT_EQ(readFile(schemeFile(0)), strScheme0);
    EXPECT_EQ(readFile(SNS_VERSION_FILE), strVersion);
    stop();
}

TEST_F(TreeShapeTest, GlobCharactersInTheRootAreTakenLiterally) {
    const std::vector<KeyVal> vecFct = sampleFactory();
    for (const char* szFolder : {"cam[1]", "cam*", "cam?x", "c\\am"}) {
        SCOPED_TRACE(szFolder);
        const std::string strRoot = m_strRoot + "/" + szFolder;
        fs::create_directories(strRoot);
        fs::copy(SENSOR_SAMPLE_DIR, strRoot, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        sim::setRoot(strRoot);
        writeUserSchemes(vecFct);
        start();
        bool bReset = false;
        Console out = console([&] { bReset = ctl().resetParameters(); });
        EXPECT_TRUE(bReset) << out.strOut.substr(0, 2000);
        for (int s = 1; s < 4; ++s)
            EXPECT_EQ(valueOf(readRows(schemeFile(s)), KEY_BRIGHTNESS), valueOf(vecFct, KEY_BRIGHTNESS)) << s;
        stop();
        sim::setRoot(m_strRoot);
    }
}
