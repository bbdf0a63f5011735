// SPDX-License-Identifier: Apache-2.0
// The daemon's life in-process: signals turned into reloads and a stop,
// serving that fails by itself, and SIGHUP's reading of the configuration.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>
#include "daemon/Run.h"
#include "daemon/Service.h"
#include "SensorFixture.h"

namespace {

// Drives the daemon's serving loop and its configuration reload inside the test process. The
// fixture blocks the daemon's signals around each test, so a signal sent to the process stays
// pending until something waits for it. Two tests hand daemonServeUntilStopped a DaemonLife made
// of lambdas and check its exit code and its log. The last test loads a real file, rewrites it
// between calls of daemonReloadConfig and compares the log word for word.
class DaemonRun : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        // A null new set makes this call only read the mask. It has to come before the blocking,
        // or TearDown would put back the blocked mask.
        pthread_sigmask(SIG_SETMASK, nullptr, &m_stOldMask);
        daemonBlockSignals();
    }
    void TearDown() override {
        pthread_sigmask(SIG_SETMASK, &m_stOldMask, nullptr);
        SandboxTest::TearDown();
    }
    sigset_t m_stOldMask;
};

TEST_F(DaemonRun, SighupReloadsAndSigtermStopsTheServing) {
    std::mutex objLock;
    std::condition_variable objWake;
    bool bStopped = false;
    int nReloads = 0;
    DaemonLife stLife;
    // Plays the serving part: it sleeps until fnStop sets the flag. The predicate also covers a
    // stop that arrives before the wait begins.
    stLife.fnRun = [&]() {
        std::unique_lock<std::mutex> objGuard(objLock);
        objWake.wait(objGuard, [&]() { return bStopped; });
        return true;
    };
    stLife.fnStop = [&]() {
        std::lock_guard<std::mutex> objGuard(objLock);
        bStopped = true;
        objWake.notify_all();
    };
    stLife.fnReload = [&]() { ++nReloads; };
    // Signals for the process, taken by whichever thread waits for them.
    std::thread objSender([]() {
        ::kill(::getpid(), SIGHUP);
        ::kill(::getpid(), SIGTERM);
    });
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, daemonServeUntilStopped(stLife));
    std::string strLog = testing::internal::GetCapturedStderr();
    objSender.join();
    EXPECT_TRUE(bStopped);
    EXPECT_EQ(1, nReloads);  // pending together, the lower signal (SIGHUP) is taken first
    EXPECT_NE(std::string::npos, strLog.find("stopping")) << strLog;
}

TEST_F(DaemonRun, ServingThatFailsStopsTheDaemonWithAFailure) {
    DaemonLife stLife;
    bool bStopCalled = false;
    // Returns at once, with no signal involved. The loop must notice that by itself, still call
    // fnStop and end with 1.
    stLife.fnRun = []() { return false; };
    stLife.fnStop = [&]() { bStopCalled = true; };
    testing::internal::CaptureStderr();
    EXPECT_EQ(1, daemonServeUntilStopped(stLife));
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("serving failed"));
    EXPECT_TRUE(bStopCalled);
}

TEST_F(DaemonRun, SighupTakesTheLogAndRefusesAFaultyFile) {
    std::string strFile = m_strSandbox + "/sensord.conf";
    std::ofstream(strFile) << "[server]\nport = 8081\n";
    DaemonCommandLine stLine;
    stLine.strConfigFile = strFile;
    stLine.bConfigGiven = true;
    DaemonConfig stRunning;
    std::vector<DaemonConfigError> vecErrors;
    ASSERT_TRUE(daemonLoadConfig(stLine, {}, "", stRunning, vecErrors));

    struct Case {
        std::string strFile;
        bool bRead;
        std::string strLogged;
    };
    const std::vector<Case> vecCases = {
        {"[server]\nport = 8082\n[log]\nlevel = debug\n", true,
         "sensord: warning: [server] port = 8082 takes effect at the next start (running with 8081)\n"
         "sensord: notice: [log] level = debug\n"},
        {"[server]\nport = 8082\nport = 1\n", false,
         "sensord: error: " + strFile +
             ":3: [server] port is set twice (first on line 2)\n"
             "sensord: error: the configuration has faults: the running one stays\n"},
    };
    for (const Case& stCase : vecCases) {
        std::ofstream(strFile) << stCase.strFile;
        testing::internal::CaptureStderr();
        EXPECT_EQ(stCase.bRead, daemonReloadConfig(stLine, {}, "", stRunning));
        EXPECT_EQ(stCase.strLogged, testing::internal::GetCapturedStderr());
        // Holds for both cases: a new port is only announced for the next start, and the faulty
        // file changes nothing.
        EXPECT_EQ(8081, stRunning.nPort);
    }
    // Debug came from the first case, so the refused second file did not undo it.
    EXPECT_EQ(DaemonLogLevel::Debug, stRunning.eLogLevel);
    // The log's setup belongs to the process, so later tests get the Info level back.
    daemonLogSetup(DaemonLogLevel::Info, false, "sensord");
}

}  // namespace
