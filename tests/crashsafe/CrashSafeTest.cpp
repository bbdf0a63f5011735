// SPDX-License-Identifier: Apache-2.0
// Power cuts during the operations that write flash. A child process runs
// init, flush or resetParameters with a crash point at file-layer step
// n = 1, 2, 3, ... (the simulator ends the child there, leaving a torn write
// behind for a write step) until a run completes without reaching n. After
// every crash each scheme file and the version file must hold its old or its
// new whole content (or be absent where the operation deletes files), and a
// following init must find whole rows again.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include "SensorFixture.h"

namespace {

const char* const DETAIL = "(max_scheme=4)(isInfrared=1)(hasWDR=1)(lensType=fixed)(isThermal=0)(isPanorama=0)";
const u32 SCHEMES = 4;
// No operation here needs nearly as many steps; a run that does is a fault.
const u32 MAX_STEPS = 400;
const std::string ABSENT = "<absent>";

std::string schemeFile(u32 p_nScheme) {
    char sz[64];
    std::snprintf(sz, sizeof(sz), SNS_SCHEME_FILE, static_cast<int>(p_nScheme));
    return sz;
}

std::vector<std::string> watchedFiles() {
    std::vector<std::string> vec;
    for (u32 s = 0; s < SCHEMES; ++s) vec.push_back(schemeFile(s));
    vec.push_back(SNS_VERSION_FILE);
    return vec;
}

typedef std::map<std::string, std::string> Snapshot;  // path -> content or ABSENT

// One controller of a child process (or of the parent's recovery check).
struct Camera {
    sim::SimVideoStreamModule objVideo;
    ISensorController objCtl;
    Camera() {
        objCtl.setChannelID(1);
        objCtl.setVideoStreamModule(&objVideo);
    }
    bool init() { return objCtl.init(ModuleConfigure(1, "sensor=imx290", DETAIL)); }
};

class CrashSafeTest : public SandboxTest {
public:
    typedef std::function<void(CrashSafeTest&)> Prepare;
    typedef std::function<void(Camera&)> Step;

    struct Scenario {
        const char* szName;
        Prepare fnPrepare;  // parent: the flash before the run
        Step fnSetup;       // child, before the crash point is armed
        Step fnAct;         // child, armed
        bool bMayDelete;    // the operation deletes scheme files on purpose
    };

    void SetUp() override {
        SandboxTest::SetUp();
        copySample();
        // The factory row, as a first run stores it in a scheme other than 0.
        {
            Camera objCam;
            objCam.init();
            objCam.objCtl.uinit();
        }
        m_vecFactory = readRows(schemeFile(1));
        ASSERT_GT(m_vecFactory.size(), 5u);
        wipeSchemes();
    }

    void wipeSchemes() {
        std::error_code ec;
        std::filesystem::remove_all(path("/mnt/mtd/code/config_file"), ec);
    }

    // Scheme files that differ from the factory row, and a version file.
    void writeUserFiles(u32 p_nVersion) {
        for (u32 s = 0; s < SCHEMES; ++s) {
            std::vector<KeyVal> vec = m_vecFactory;
            for (KeyVal& kv : vec) {
                if (KEY_SCHEME_MODE == kv.key) kv.value = 0;
                if (KEY_BRIGHTNESS == kv.key) kv.value = static_cast<s32>(11 + s);
            }
            writeRows(schemeFile(s), vec);
        }
        writeFile(SNS_VERSION_FILE, std::string(reinterpret_cast<const char*>(&p_nVersion), sizeof(p_nVersion)));
    }

    Snapshot snapshot() const {
        Snapshot map;
        for (const std::string& str : watchedFiles()) map[str] = exists(str) ? readFile(str) : ABSENT;
        return map;
    }

    // Runs the scenario in a child with the crash point at p_nStep (0: none);
    // the child's exit status.
    int runChild(const Scenario& p_stCase, u32 p_nStep) {
        std::fflush(stdout);
        pid_t nPid = fork();
        if (nPid == 0) {
            // Reports of the child are not the parent's output.
            int fd = ::open("/dev/null", O_WRONLY);
            if (fd >= 0) dup2(fd, STDOUT_FILENO);
            {
                Camera objCam;
                p_stCase.fnSetup(objCam);
                sim::setCrashAtFileStep(p_nStep);
                p_stCase.fnAct(objCam);
                sim::setCrashAtFileStep(0);
                objCam.objCtl.uinit();
            }
            std::fflush(stdout);
            _exit(0);
        }
        int nStatus = 0;
        if (nPid < 0 || waitpid(nPid, &nStatus, 0) != nPid) return -1;
        return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 128 + WTERMSIG(nStatus);
    }

    // Every watched file holds its old or its new whole content.
    void expectWhole(const Snapshot& p_mapOld, const Snapshot& p_mapNew, bool p_bMayDelete) const {
        Snapshot mapNow = snapshot();
        for (const auto& kv : mapNow) {
            const std::string& strNow = kv.second;
            bool bOk = strNow == p_mapOld.at(kv.first) || strNow == p_mapNew.at(kv.first) ||
                       (p_bMayDelete && strNow == ABSENT);
            std::string strWhat = strNow == ABSENT ? strNow : std::to_string(strNow.size()) + " bytes";
            EXPECT_TRUE(bOk) << kv.first << ": " << strWhat << " is neither its old nor its new content";
        }
    }

    // After the crash the camera starts again: every scheme file is a whole
    // row with the factory row's keys in order.
    void expectRecovery() {
        {
            Camera objCam;
            EXPECT_TRUE(objCam.init());
            objCam.objCtl.uinit();
        }
        for (u32 s = 0; s < SCHEMES; ++s) {
            std::vector<KeyVal> vec = readRows(schemeFile(s));
            ASSERT_EQ(readFile(schemeFile(s)).size(), 8 * m_vecFactory.size()) << schemeFile(s);
            for (size_t i = 0; i < vec.size(); ++i) ASSERT_EQ(vec[i].key, m_vecFactory[i].key) << schemeFile(s);
        }
        u32 nVersion = 0;
        std::string strVersion = readFile(SNS_VERSION_FILE);
        ASSERT_EQ(strVersion.size(), sizeof(nVersion));
        std::memcpy(&nVersion, strVersion.data(), sizeof(nVersion));
        EXPECT_EQ(nVersion, 8u);
    }

    // The whole crash sweep of one scenario; the number of steps it has.
    u32 sweep(const Scenario& p_stCase) {
        wipeSchemes();
        p_stCase.fnPrepare(*this);
        const Snapshot mapOld = snapshot();
        EXPECT_EQ(runChild(p_stCase, 0), 0) << "run without a crash";
        const Snapshot mapNew = snapshot();

        u32 nStep = 1;
        for (; nStep <= MAX_STEPS; ++nStep) {
            SCOPED_TRACE("crash at step " + std::to_string(nStep));
            wipeSchemes();
            p_stCase.fnPrepare(*this);
            int nExit = runChild(p_stCase, nStep);
            if (0 == nExit) {
                EXPECT_TRUE(snapshot() == mapNew) << "a run past every step ends with the new content";
                break;
            }
            EXPECT_EQ(nExit, SIM_CRASH_EXIT);
            expectWhole(mapOld, mapNew, p_stCase.bMayDelete);
            expectRecovery();
            if (HasFailure()) break;
        }
        EXPECT_LE(nStep, MAX_STEPS);
        return nStep - 1;
    }

    std::vector<KeyVal> m_vecFactory;
};

void none(Camera&) {}
void doInit(Camera& p_objCam) { p_objCam.init(); }

}  // namespace

TEST_F(CrashSafeTest, EveryStoredFileStaysWholeAtEveryCrashPoint) {
    const Scenario arrCases[] = {
        {"first init on a fresh camera", [](CrashSafeTest&) {}, none, doInit, false},
        {"later init, same version", [](CrashSafeTest& t) { t.writeUserFiles(8); }, none, doInit, false},
        // A version of another row layout deletes every scheme file and
        // writes them afresh.
        {"later init, old version", [](CrashSafeTest& t) { t.writeUserFiles(7); }, none, doInit, true},
        {"flush", [](CrashSafeTest& t) { t.writeUserFiles(8); },
         [](Camera& c) {
             c.init();
             c.objCtl.setParameter(KEY_BRIGHTNESS, 77, true);
         },
         [](Camera& c) { c.objCtl.flush(); }, false},
        {"resetParameters", [](CrashSafeTest& t) { t.writeUserFiles(8); }, doInit,
         [](Camera& c) { c.objCtl.resetParameters(); }, true},
    };
    for (const Scenario& c : arrCases) {
        SCOPED_TRACE(c.szName);
        u32 nSteps = sweep(c);
        // Each operation writes at least one file: a sweep that crashed
        // nowhere would prove nothing.
        EXPECT_GE(nSteps, 3u);
        if (HasFailure()) return;
    }
}

TEST_F(CrashSafeTest, LeftoverTemporaryFilesAreNotTakenForSchemes) {
    // A crash right after a scheme's temporary file was written: init must
    // not take it for the scheme, and the delete command sweeps it.
    writeUserFiles(7);
    const std::string strTmp = schemeFile(2) + ".tmp";
    writeFile(strTmp, "torn");
    removeFile(schemeFile(2));
    {
        Camera objCam;
        EXPECT_TRUE(objCam.init());
        objCam.objCtl.uinit();
    }
    EXPECT_FALSE(exists(strTmp));
    EXPECT_EQ(readRows(schemeFile(2)).size(), m_vecFactory.size());

    // Same version: nothing is deleted, the missing scheme is written from
    // the factory row, and the stale temporary file does not stand in for it.
    writeFile(strTmp, "torn");
    removeFile(schemeFile(3));
    {
        Camera objCam;
        EXPECT_TRUE(objCam.init());
        objCam.objCtl.uinit();
    }
    EXPECT_EQ(readRows(schemeFile(3)).size(), m_vecFactory.size());
    EXPECT_EQ(readRows(schemeFile(2)).size(), m_vecFactory.size());
}
