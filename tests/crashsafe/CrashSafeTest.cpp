// SPDX-License-Identifier: Apache-2.0
// Power cuts during the operations that write flash. A child process runs
// init, flush or resetParameters with a crash point at file-layer step
// n = 1, 2, 3, ... (the simulator ends the child there, leaving a torn write
// behind for a write step) until a run completes without reaching n. After
// every crash each scheme file and the version file must hold its old or its
// new whole content (or be absent where the operation deletes files), and a
// following init must find whole rows again.
//
// The kernel keeps every write of an ended process, so the same sweep runs
// again in the simulator's power-cut modes: at the cut, what no sync made
// durable is lost or torn. Then a run that completes must also have made
// its whole result durable, and a store with one sync fewer is caught.
#include <fcntl.h>
#include <signal.h>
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
#include "QVFile.h"
#include "SensorFixture.h"

namespace {

const char* const DETAIL = "(max_scheme=4)(isInfrared=1)(hasWDR=1)(lensType=fixed)(isThermal=0)(isPanorama=0)";
const u32 SCHEMES = 4;
// No operation here needs nearly as many steps; a run that does is a fault.
const u32 MAX_STEPS = 400;
const std::string ABSENT = "<absent>";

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

    // How a child runs: the power-cut mode (Off: the process only ends at
    // the crash point) and the sync of the act that makes nothing durable.
    struct Mode {
        sim::PowerCut eCut;
        u32 nSkipSync;
    };

    // Runs the scenario in a child with the crash point at p_nStep (0: none);
    // the child's exit status: SIM_CRASH_EXIT at the crash point, 0 when the
    // act completed (in a power-cut mode, the power is cut right after it).
    int runChild(const Scenario& p_stCase, u32 p_nStep, const Mode& p_stMode = Mode{sim::PowerCut::Off, 0}) {
        std::fflush(stdout);
        pid_t nPid = fork();
        if (nPid == 0) {
            // Reports of the child are not the parent's output.
            int fd = ::open("/dev/null", O_WRONLY);
            if (fd >= 0) dup2(fd, STDOUT_FILENO);
            {
                Camera objCam;
                p_stCase.fnSetup(objCam);
                sim::setPowerCut(p_stMode.eCut);
                sim::setSkipSync(p_stMode.nSkipSync);
                sim::setCrashAtFileStep(p_nStep);
                p_stCase.fnAct(objCam);
                sim::setCrashAtFileStep(0);
                objCam.objCtl.uinit();
                if (p_stMode.eCut != sim::PowerCut::Off) {
                    std::fflush(stdout);
                    sim::powerCutNow(0);
                }
            }
            std::fflush(stdout);
            _exit(0);
        }
        return waitChild(nPid);
    }

    // Every watched file holds its old or its new whole content; what is not.
    std::vector<std::string> wholeProblems(const Snapshot& p_mapOld, const Snapshot& p_mapNew,
                                           bool p_bMayDelete) const {
        std::vector<std::string> vec;
        Snapshot mapNow = snapshot();
        for (const auto& kv : mapNow) {
            const std::string& strNow = kv.second;
            bool bOk = strNow == p_mapOld.at(kv.first) || strNow == p_mapNew.at(kv.first) ||
                       (p_bMayDelete && strNow == ABSENT);
            std::string strWhat = strNow == ABSENT ? strNow : std::to_string(strNow.size()) + " bytes";
            if (!bOk) vec.push_back(kv.first + ": " + strWhat + " is neither its old nor its new content");
        }
        return vec;
    }

    // After the crash the camera starts again: every scheme file is a whole
    // row with the factory row's keys in order.
    std::vector<std::string> recoveryProblems() {
        {
            Camera objCam;
            if (!objCam.init()) return {"init after the crash failed"};
            objCam.objCtl.uinit();
        }
        for (u32 s = 0; s < SCHEMES; ++s) {
            std::vector<KeyVal> vec = readRows(schemeFile(s));
            if (readFile(schemeFile(s)).size() != 8 * m_vecFactory.size())
                return {schemeFile(s) + " is not a whole row after the next init"};
            for (size_t i = 0; i < vec.size(); ++i)
                if (vec[i].key != m_vecFactory[i].key)
                    return {schemeFile(s) + " has another layout after the next init"};
        }
        if (readFile(SNS_VERSION_FILE) != std::string("\x08\x00\x00\x00", 4))
            return {"the version file is not 8 after the next init"};
        return {};
    }

    struct SweepResult {
        u32 nSteps = 0;                      // file steps of the act
        std::vector<std::string> vecFaults;  // the first crash step that showed any, with them
    };

    // The whole crash sweep of one scenario. The new content is what a plain
    // run leaves; in a power-cut mode a completed run must leave exactly it.
    SweepResult sweep(const Scenario& p_stCase, const Mode& p_stMode = Mode{sim::PowerCut::Off, 0}) {
        SweepResult stResult;
        wipeSchemes();
        p_stCase.fnPrepare(*this);
        const Snapshot mapOld = snapshot();
        if (runChild(p_stCase, 0) != 0) {
            stResult.vecFaults.push_back("the run without a crash failed");
            return stResult;
        }
        const Snapshot mapNew = snapshot();

        u32 nStep = 1;
        for (; nStep <= MAX_STEPS; ++nStep) {
            wipeSchemes();
            p_stCase.fnPrepare(*this);
            int nExit = runChild(p_stCase, nStep, p_stMode);
            std::vector<std::string> vecFaults;
            if (0 == nExit) {
                if (snapshot() != mapNew)
                    vecFaults.push_back("a run past every step does not end with the new content");
            } else if (SIM_CRASH_EXIT != nExit) {
                vecFaults.push_back("the child ended with " + std::to_string(nExit));
            } else {
                vecFaults = wholeProblems(mapOld, mapNew, p_stCase.bMayDelete);
                for (const std::string& str : recoveryProblems()) vecFaults.push_back(str);
            }
            if (!vecFaults.empty()) {
                for (std::string& str : vecFaults) str = "crash at step " + std::to_string(nStep) + ": " + str;
                stResult.vecFaults = vecFaults;
                break;
            }
            if (0 == nExit) break;
        }
        if (nStep > MAX_STEPS) stResult.vecFaults.push_back("more than " + std::to_string(MAX_STEPS) + " steps");
        stResult.nSteps = nStep - 1;
        return stResult;
    }

    static std::string joined(const std::vector<std::string>& p_vec) {
        std::string str;
        for (const std::string& s : p_vec) str += s + "\n";
        return str;
    }

    static std::vector<Scenario> scenarios();

    // Two processes of one process group, each storing its own value in its
    // own scheme at the same moment, with the crash point at p_nStep in
    // both (a crash ends both, as a power cut would). Exit statuses.
    std::vector<int> runTwoFlushing(u32 p_nStep, sim::PowerCut p_eCut) {
        int arrGate[2];
        if (pipe(arrGate) != 0) return {};
        std::fflush(stdout);
        pid_t arrPids[2] = {-1, -1};
        for (int i = 0; i < 2; ++i) {
            pid_t nPid = fork();
            if (nPid == 0) {
                setpgid(0, i == 0 ? 0 : arrPids[0]);
                ::close(arrGate[1]);
                int fd = ::open("/dev/null", O_WRONLY);
                if (fd >= 0) dup2(fd, STDOUT_FILENO);
                Camera objCam;
                objCam.init();
                objCam.objCtl.setParamScheme(TWO_SCHEMES[i]);
                objCam.objCtl.setParameter(KEY_BRIGHTNESS, TWO_VALUES[i], true);
                sim::setPowerCut(p_eCut, true);
                sim::setCrashAtFileStep(p_nStep);
                char c;
                while (::read(arrGate[0], &c, 1) < 0) {}
                int nRet = objCam.objCtl.flush();
                sim::setCrashAtFileStep(0);
                objCam.objCtl.uinit();
                std::fflush(stdout);
                {
                    QVFileLock objLock(SNS_STORE_LOCK);
                    if (p_eCut != sim::PowerCut::Off) sim::powerCutNow(0 == nRet ? 0 : 1);
                }
                _exit(0 == nRet ? 0 : 1);
            }
            if (nPid > 0) setpgid(nPid, i == 0 ? nPid : arrPids[0]);
            arrPids[i] = nPid;
        }
        ::close(arrGate[0]);
        ::close(arrGate[1]);
        std::vector<int> vecStatus;
        for (pid_t nPid : arrPids) vecStatus.push_back(waitChild(nPid));
        return vecStatus;
    }

    static constexpr int TWO_SCHEMES[2] = {1, 2};
    static constexpr s32 TWO_VALUES[2] = {71, 72};

    std::vector<KeyVal> m_vecFactory;
};

void none(Camera&) {}
void doInit(Camera& p_objCam) { p_objCam.init(); }

}  // namespace

std::vector<CrashSafeTest::Scenario> CrashSafeTest::scenarios() {
    return {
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
}

TEST_F(CrashSafeTest, EveryStoredFileStaysWholeAtEveryCrashPoint) {
    for (const Scenario& c : scenarios()) {
        SCOPED_TRACE(c.szName);
        SweepResult stResult = sweep(c);
        EXPECT_TRUE(stResult.vecFaults.empty()) << joined(stResult.vecFaults);
        // Each operation writes at least one file: a sweep that crashed
        // nowhere would prove nothing.
        EXPECT_GE(stResult.nSteps, 3u);
        if (HasFailure()) return;
    }
}

TEST_F(CrashSafeTest, EveryStoredFileStaysWholeAtEveryPowerCut) {
    const struct {
        const char* szName;
        sim::PowerCut eCut;
    } arrModes[] = {{"unsynced writes lost", sim::PowerCut::Lose}, {"unsynced writes torn", sim::PowerCut::Torn}};
    for (const auto& m : arrModes) {
        for (const Scenario& c : scenarios()) {
            SCOPED_TRACE(std::string(m.szName) + ", " + c.szName);
            SweepResult stResult = sweep(c, Mode{m.eCut, 0});
            EXPECT_TRUE(stResult.vecFaults.empty()) << joined(stResult.vecFaults);
            EXPECT_GE(stResult.nSteps, 3u);
            if (HasFailure()) return;
        }
    }
}

TEST_F(CrashSafeTest, AStoreWithOneSyncFewerIsCaught) {
    // The flush stores one file: the sync of its temporary file, then the
    // sync of the folder after the rename. Without either, a power cut can
    // lose what flush reported stored, and the sweep must see it.
    const Scenario stFlush = scenarios()[3];
    ASSERT_STREQ(stFlush.szName, "flush");
    for (u32 k = 1; k <= 2; ++k) {
        SCOPED_TRACE("sync " + std::to_string(k) + " skipped");
        for (sim::PowerCut eCut : {sim::PowerCut::Lose, sim::PowerCut::Torn})
            EXPECT_FALSE(sweep(stFlush, Mode{eCut, k}).vecFaults.empty());
    }
    // A skip past the flush's syncs skips nothing of it.
    SweepResult stResult = sweep(stFlush, Mode{sim::PowerCut::Lose, 3});
    EXPECT_TRUE(stResult.vecFaults.empty()) << joined(stResult.vecFaults);
}

TEST_F(CrashSafeTest, AFirstInitWithOneSyncFewerIsCaught) {
    // A first init stores four scheme files and the version file, each
    // synced, then syncs their folder once: six syncs, and without any one
    // of them a power cut can lose what init stored.
    for (const Scenario& c : {scenarios()[0], scenarios()[2]}) {
        SCOPED_TRACE(c.szName);
        for (u32 k = 1; k <= 6; ++k) {
            SCOPED_TRACE("sync " + std::to_string(k) + " skipped");
            EXPECT_FALSE(sweep(c, Mode{sim::PowerCut::Lose, k}).vecFaults.empty());
        }
        // There is no seventh.
        SweepResult stResult = sweep(c, Mode{sim::PowerCut::Lose, 7});
        EXPECT_TRUE(stResult.vecFaults.empty()) << joined(stResult.vecFaults);
    }
}

TEST_F(CrashSafeTest, TwoProcessesFlushingAtEveryPowerCut) {
    // The new content: both stores made, as a run without a crash leaves it.
    writeUserFiles(8);
    const Snapshot mapOld = snapshot();
    std::vector<int> vecStatus = runTwoFlushing(0, sim::PowerCut::Off);
    ASSERT_EQ(vecStatus, (std::vector<int>{0, 0}));
    const Snapshot mapNew = snapshot();
    for (int i = 0; i < 2; ++i) ASSERT_NE(mapNew.at(schemeFile(TWO_SCHEMES[i])), mapOld.at(schemeFile(TWO_SCHEMES[i])));

    for (sim::PowerCut eCut : {sim::PowerCut::Lose, sim::PowerCut::Torn}) {
        u32 nStep = 1;
        for (; nStep <= MAX_STEPS; ++nStep) {
            SCOPED_TRACE(std::string(eCut == sim::PowerCut::Lose ? "lost" : "torn") + ", crash at step " +
                         std::to_string(nStep));
            wipeSchemes();
            writeUserFiles(8);
            vecStatus = runTwoFlushing(nStep, eCut);
            ASSERT_EQ(vecStatus.size(), 2u);
            for (int n : vecStatus) EXPECT_TRUE(0 == n || SIM_CRASH_EXIT == n || 128 + SIGKILL == n) << n;
            std::vector<std::string> vecFaults = wholeProblems(mapOld, mapNew, false);
            // A store that reported success is on flash, whatever the other
            // process was doing when the power went.
            for (int i = 0; i < 2; ++i)
                if (0 == vecStatus[i] && readFile(schemeFile(TWO_SCHEMES[i])) != mapNew.at(schemeFile(TWO_SCHEMES[i])))
                    vecFaults.push_back(schemeFile(TWO_SCHEMES[i]) + " lost a store that reported success");
            for (const std::string& str : recoveryProblems()) vecFaults.push_back(str);
            EXPECT_TRUE(vecFaults.empty()) << joined(vecFaults);
            if (HasFailure() || vecStatus == std::vector<int>{0, 0}) break;
        }
        EXPECT_LE(nStep, MAX_STEPS);
        EXPECT_GE(nStep, 3u) << "the stores crashed nowhere";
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
