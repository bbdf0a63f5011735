// SPDX-License-Identifier: Apache-2.0
// Several processes on one flash tree, as the host tool or a factory tool
// beside the camera's application make them: rounds of three processes
// started at once (a status read, scheme stores, a factory reset; stores
// also over scheme files of an old layout, which the first init replaces).
// After every round no stored value is lost, no process saw a file half
// written, and every store that reported success is on flash.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include "SensorDebug.h"
#include "SensorFixture.h"

namespace {

const char* const DETAIL = "(max_scheme=4)(isInfrared=1)(hasWDR=1)(lensType=fixed)(isThermal=0)(isPanorama=0)";
const u32 SCHEMES = 4;
// The rounds are bounded in number and in time: a slow build (a sanitizer,
// an emulator) runs fewer of them, never fewer than MIN_ROUNDS.
const int ROUNDS = 32;
const int MIN_ROUNDS = 4;
const std::chrono::seconds ROUNDS_TIME(60);
// A child that has not finished by then hangs: it ends, and the round fails.
const unsigned CHILD_SECONDS = 60;

// What runs beside the status read in a round (round r is of kind r % 4).
enum Round { STORES, STORES_OVER_AN_OLD_LAYOUT, RESET, STORES_AGAIN };

// Exit status of a child.
enum : int { CHILD_OK = 0, CHILD_FAILED = 1 };

s32 userValue(u32 p_nScheme) { return static_cast<s32>(11 + p_nScheme); }

s32 brightnessOf(const std::vector<KeyVal>& p_vecRow) {
    for (const KeyVal& kv : p_vecRow)
        if (KEY_BRIGHTNESS == kv.key) return kv.value;
    return -1;
}

// One controller of a child process.
struct Camera {
    sim::SimVideoStreamModule objVideo;
    ISensorController objCtl;
    Camera() {
        objCtl.setChannelID(1);
        objCtl.setVideoStreamModule(&objVideo);
    }
    bool init() { return objCtl.init(ModuleConfigure(1, "sensor=imx290", DETAIL)); }
};

typedef std::function<bool()> Job;

class SharedTreeTest : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        copySample();
        {
            Camera objCam;
            objCam.init();
            objCam.objCtl.uinit();
        }
        m_vecFactory = readRows(schemeFile(1));
        ASSERT_GT(m_vecFactory.size(), 5u);
        // Warnings (the version check) reach the log.
        writeSwitch(4);
    }

    // The flash tree before a round: user values in every scheme, stored
    // under layout version p_nVersion.
    void writeUserFiles(u32 p_nVersion = 8) {
        for (u32 s = 0; s < SCHEMES; ++s) {
            std::vector<KeyVal> vec = m_vecFactory;
            for (KeyVal& kv : vec) {
                if (KEY_SCHEME_MODE == kv.key) kv.value = 0;
                if (KEY_BRIGHTNESS == kv.key) kv.value = userValue(s);
            }
            writeRows(schemeFile(s), vec);
        }
        writeFile(SNS_VERSION_FILE, std::string(reinterpret_cast<const char*>(&p_nVersion), sizeof(p_nVersion)));
        removeFile(SNS_ERROR_LOG);
    }

    // Runs the jobs in child processes released at one moment; their exit
    // statuses in order.
    std::vector<int> runAtOnce(const std::vector<Job>& p_vecJobs) {
        int arrGate[2];
        if (pipe(arrGate) != 0) return {};
        std::fflush(stdout);
        std::vector<pid_t> vecPids;
        for (const Job& fnJob : p_vecJobs) {
            pid_t nPid = fork();
            if (nPid == 0) {
                ::close(arrGate[1]);
                int fd = ::open("/dev/null", O_WRONLY);
                if (fd >= 0) dup2(fd, STDOUT_FILENO);
                alarm(CHILD_SECONDS);
                char c;
                while (::read(arrGate[0], &c, 1) < 0) {}
                bool bOk = fnJob();
                std::fflush(stdout);
                _exit(bOk ? CHILD_OK : CHILD_FAILED);
            }
            vecPids.push_back(nPid);
        }
        ::close(arrGate[0]);
        ::close(arrGate[1]);  // every child starts now
        std::vector<int> vecStatus;
        for (pid_t nPid : vecPids) vecStatus.push_back(waitChild(nPid));
        return vecStatus;
    }

    // Every scheme file is a whole row of the factory layout.
    void expectWholeFiles() {
        for (u32 s = 0; s < SCHEMES; ++s) {
            std::vector<KeyVal> vec = readRows(schemeFile(s));
            ASSERT_EQ(readFile(schemeFile(s)).size(), 8 * m_vecFactory.size()) << schemeFile(s);
            for (size_t i = 0; i < vec.size(); ++i) ASSERT_EQ(vec[i].key, m_vecFactory[i].key) << schemeFile(s);
        }
        EXPECT_EQ(readFile(SNS_VERSION_FILE), std::string("\x08\x00\x00\x00", 4));
    }

    // What a process reports when it reads a file half written, or takes a
    // version file for another layout. Over an old layout exactly one
    // process, the first to start, sees it and replaces the scheme files.
    void expectNothingSeenHalfDone(bool p_bOldLayout) {
        const std::string strLog = readFile(SNS_ERROR_LOG);
        for (const char* sz :
             {"nSize == sizeof(KeyVal)*p_nKeyValNum", "keyValMatchLayout", "getVersion", "QVFile::rename", "file.open"})
            EXPECT_EQ(strLog.find(sz), std::string::npos) << sz << " in the log:\n" << strLog.substr(0, 3000);
        const char* const szLayout = "check the sensor version";
        const size_t nFirst = strLog.find(szLayout);
        const bool bOnce = nFirst != std::string::npos && strLog.find(szLayout, nFirst + 1) == std::string::npos;
        if (p_bOldLayout)
            EXPECT_TRUE(bOnce) << "one process replaces the old layout; the log:\n" << strLog.substr(0, 3000);
        else
            EXPECT_EQ(nFirst, std::string::npos) << "a version file taken for another layout:\n"
                                                 << strLog.substr(0, 3000);
    }

    s32 stored(u32 p_nScheme) { return brightnessOf(readRows(schemeFile(p_nScheme))); }

    std::vector<KeyVal> m_vecFactory;
};

// A status read: init loads every scheme, and (when nothing replaces the
// schemes beside it) each row is the one stored.
bool statusJob(bool p_bCheckRows) {
    Camera objCam;
    objCam.init();
    bool bOk = true;
    for (u32 s = 0; s < SCHEMES && p_bCheckRows; ++s) {
        KeyVal* pRow = SensorControllerProbe::rows(objCam.objCtl)[s];
        u32 nLen = SensorControllerProbe::keyValSum(objCam.objCtl);
        if (s != 1 && s != 2 && brightnessOf(std::vector<KeyVal>(pRow, pRow + nLen)) != userValue(s)) bOk = false;
    }
    objCam.objCtl.uinit();
    return bOk;
}

bool storeJob(u32 p_nScheme, s32 p_nValue) {
    Camera objCam;
    objCam.init();
    bool bOk = objCam.objCtl.setParamScheme(static_cast<int>(p_nScheme));
    bOk = 0 == objCam.objCtl.setParameter(KEY_BRIGHTNESS, p_nValue, true) && bOk;
    bOk = 0 == objCam.objCtl.flush() && bOk;
    objCam.objCtl.uinit();
    return bOk;
}

bool resetJob() {
    Camera objCam;
    objCam.init();
    bool bOk = objCam.objCtl.resetParameters();
    objCam.objCtl.uinit();
    return bOk;
}

}  // namespace

TEST_F(SharedTreeTest, ThreeProcessesAtOnceLoseNothing) {
    const s32 nFactory = brightnessOf(m_vecFactory);
    const auto objStart = std::chrono::steady_clock::now();
    for (int r = 0; r < ROUNDS; ++r) {
        if (r >= MIN_ROUNDS && std::chrono::steady_clock::now() - objStart > ROUNDS_TIME) {
            std::printf("time bound reached after %d rounds\n", r);
            break;
        }
        SCOPED_TRACE("round " + std::to_string(r));
        const Round eRound = static_cast<Round>(r % 4);
        const bool bReset = RESET == eRound;
        const bool bOldLayout = STORES_OVER_AN_OLD_LAYOUT == eRound;
        writeUserFiles(bOldLayout ? 7 : 8);
        const s32 nFirst = 100 + r;
        const s32 nSecond = 200 + r;
        const bool bCheckRows = !bReset && !bOldLayout;
        std::vector<Job> vecJobs = {[bCheckRows] { return statusJob(bCheckRows); },
                                    [nFirst] { return storeJob(1, nFirst); }};
        if (bReset)
            vecJobs.push_back([] { return resetJob(); });
        else
            vecJobs.push_back([nSecond] { return storeJob(2, nSecond); });

        std::vector<int> vecStatus = runAtOnce(vecJobs);
        ASSERT_EQ(vecStatus.size(), 3u);
        EXPECT_EQ(vecStatus[0], CHILD_OK) << "the status read saw the stored schemes";
        EXPECT_EQ(vecStatus[1], CHILD_OK) << "the store of scheme 1 succeeded";
        EXPECT_EQ(vecStatus[2], CHILD_OK) << (bReset ? "the factory reset" : "the store of scheme 2");
        expectWholeFiles();
        expectNothingSeenHalfDone(bOldLayout);
        if (bReset) {
            // The store came before the reset or after it.
            EXPECT_TRUE(stored(1) == nFirst || stored(1) == nFactory) << stored(1);
            for (u32 s : {0u, 2u, 3u}) EXPECT_EQ(stored(s), nFactory) << schemeFile(s);
        } else {
            // Over an old layout the first init replaced every scheme with
            // the factory row before any store was made.
            EXPECT_EQ(stored(1), nFirst);
            EXPECT_EQ(stored(2), nSecond);
            for (u32 s : {0u, 3u}) EXPECT_EQ(stored(s), bOldLayout ? nFactory : userValue(s)) << schemeFile(s);
        }
        if (HasFailure()) return;
    }
}

// A folder at the lock's path: no process can take the folder lock. Four
// processes at once (a status read, two stores, a factory reset), over the
// current layout and an old one: every store, removal and rebuild is refused
// with a report naming the lock, the refused ones fail, and every stored
// scheme and the version file stay as they were.
TEST_F(SharedTreeTest, FourProcessesWithoutTheLockRefuseEveryStoreAndLoseNothing) {
    const std::string strLockReport = std::string("QVFileLock(SNS_STORE_LOCK).held()   ~~~Assertion failed.");
    const std::string strLockPath = std::string("lock_file(") + SNS_STORE_LOCK + ")";
    // Reports per round: each init (four, and the reset's second one), each
    // refused flush (two) and the reset's refused removal.
    const size_t nReports = 4 + 1 + 2 + 1;
    const auto objStart = std::chrono::steady_clock::now();
    for (int r = 0; r < ROUNDS / 4; ++r) {
        if (r >= MIN_ROUNDS && std::chrono::steady_clock::now() - objStart > ROUNDS_TIME) break;
        SCOPED_TRACE("round " + std::to_string(r));
        const u32 nVersion = r % 2 == 0 ? 8 : 7;
        writeUserFiles(nVersion);
        removeFile(SNS_STORE_LOCK);
        ASSERT_EQ(::mkdir(path(SNS_STORE_LOCK).c_str(), 0755), 0);
        const std::string strVersion(reinterpret_cast<const char*>(&nVersion), sizeof(nVersion));

        std::vector<int> vecStatus = runAtOnce({[] { return statusJob(true); }, [r] { return storeJob(1, 100 + r); },
                                                [r] { return storeJob(2, 200 + r); }, [] { return resetJob(); }});
        ASSERT_EQ(vecStatus.size(), 4u);
        EXPECT_EQ(vecStatus[0], CHILD_OK) << "the status read saw the stored schemes";
        EXPECT_EQ(vecStatus[1], CHILD_FAILED) << "the store of scheme 1 is refused";
        EXPECT_EQ(vecStatus[2], CHILD_FAILED) << "the store of scheme 2 is refused";
        EXPECT_EQ(vecStatus[3], CHILD_FAILED) << "the factory reset is refused";
        for (u32 s = 0; s < SCHEMES; ++s) {
            EXPECT_EQ(readFile(schemeFile(s)).size(), 8 * m_vecFactory.size()) << schemeFile(s);
            EXPECT_EQ(stored(s), userValue(s)) << schemeFile(s);
        }
        EXPECT_EQ(readFile(SNS_VERSION_FILE), strVersion);
        expectNothingSeenHalfDone(false);

        const std::string strLog = readFile(SNS_ERROR_LOG);
        size_t nFound = 0;
        for (size_t p = strLog.find(strLockReport); p != std::string::npos; p = strLog.find(strLockReport, p + 1)) {
            ++nFound;
            EXPECT_NE(strLog.find(strLockPath, p), std::string::npos) << "the report names the lock";
        }
        EXPECT_EQ(nFound, nReports) << strLog.substr(0, 3000);
        ::rmdir(path(SNS_STORE_LOCK).c_str());
        if (HasFailure()) return;
    }
}
