// SPDX-License-Identifier: Apache-2.0
// uinit while another host thread is inside a call and the sensor thread
// keeps switching schemes: uinit waits the call (or the switch, the reset,
// the restore) out before it frees anything, and the calls that come after
// it are refused as calls before init are. Each host call in turn, in
// rounds, those that take no lock (switch_to, the apply loop, the cache)
// too; under AddressSanitizer a row read after it was freed, under
// ThreadSanitizer a race, fails the program. Never sleeps.
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>
#include "SensorControls.h"
#include "SensorFixture.h"

namespace {

typedef SensorControllerProbe P;

const char* const DETAIL = "(max_scheme=4)(isInfrared=1)(hasWDR=1)(lensType=fixed)(isThermal=0)(isPanorama=0)";
const u32 SCHEMES = 4;
const int ROUNDS = 8;
// Calls each host thread makes once uinit has returned.
const int CALLS_AFTER = 3;

struct HostCall {
    const char* szName;
    void (*call)(ISensorController&, int);
    // Takes no lock: the host keeps it from the sensor thread's switches
    // itself, so the world does not flip while it runs.
    bool bNoLock = false;
};

const HostCall g_arrCalls[] = {
    {"setParameter", [](ISensorController& c, int i) { c.setParameter(KEY_BRIGHTNESS, i % 100, true); }},
    {"getParameter",
     [](ISensorController& c, int) {
         int nVal = 0;
         c.getParameter(KEY_SATURATION, nVal);
     }},
    {"setParameters",
     [](ISensorController& c, int i) {
         c.setParameters("(34," + std::to_string(i % 100) + ")(2337," + std::to_string(i % 50) + ")", true);
     }},
    {"getAllParameters",
     [](ISensorController& c, int) {
         std::string str;
         c.getAllParameters(str);
     }},
    {"setParamScheme", [](ISensorController& c, int i) { c.setParamScheme(i % (SCHEMES + 1)); }},
    {"flush", [](ISensorController& c, int) { c.flush(); }},
    {"restore", [](ISensorController& c, int) { c.restore(KEY_BRIGHTNESS); }},
    {"resetToLastParameters", [](ISensorController& c, int) { c.resetToLastParameters(); }},
    {"resetParameters", [](ISensorController& c, int) { c.resetParameters(); }},
    {"getUIStyleFile", [](ISensorController& c, int) { c.getUIStyleFile(); }},
    {"describeSensorControls",
     [](ISensorController& c, int) {
         SensorControlSet stSet;
         describeSensorControls(c, stSet);
     }},
    {"switch_to", [](ISensorController& c, int i) { c.switch_to(i % static_cast<int>(SCHEMES + 1), i % 2 == 0); },
     true},
    {"LPR_switch_to", [](ISensorController& c, int i) { c.LPR_switch_to(i % static_cast<int>(SCHEMES)); }, true},
    {"setParameters(KeyVal*)",
     [](ISensorController& c, int i) {
         KeyVal arr[2] = {{KEY_BRIGHTNESS, i % 100}, {KEY_SATURATION, i % 50}};
         c.setParameters(arr, 2, true);
     },
     true},
    {"setKeyValToCache",
     [](ISensorController& c, int i) { c.setKeyValToCache(static_cast<u32>(i) % SCHEMES, KEY_BRIGHTNESS, 7, false); },
     true},
    {"getKeyValFromCache",
     [](ISensorController& c, int i) {
         u32 nVal = 0;
         c.getKeyValFromCache(static_cast<u32>(i) % SCHEMES, KEY_SATURATION, nVal);
     },
     true},
};

}  // namespace

class UinitOverlapTest : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        copySample();
        // Scheme 0 in day/night mode: the sensor thread switches between
        // schemes 0 and 1 as the state flips.
        std::vector<KeyVal> vecFactory;
        {
            ISensorController objCtl;
            objCtl.setVideoStreamModule(&m_objVideo);
            testing::internal::CaptureStdout();
            ASSERT_TRUE(objCtl.init(ModuleConfigure(1, "sensor=imx290", DETAIL)));
            testing::internal::GetCapturedStdout();
            KeyVal* pFct = P::factoryRow(objCtl);
            vecFactory.assign(pFct, pFct + P::keyValSum(objCtl));
            objCtl.uinit();
        }
        ASSERT_GT(vecFactory.size(), 5u);
        ASSERT_EQ(vecFactory[0].key, static_cast<u32>(KEY_SCHEME_MODE));
        for (u32 s = 0; s < SCHEMES; ++s) {
            std::vector<KeyVal> vec = vecFactory;
            vec[0].value = 0 == s ? 2 : 0;
            writeRows(schemeFile(static_cast<int>(s)), vec);
        }
        sim::setManualThreads(false);
        sim::setInstantWaits(true);
    }

    sim::SimVideoStreamModule m_objVideo;
};

TEST_F(UinitOverlapTest, UinitWaitsOutEveryHostCallAndTheSensorThreadsSwitch) {
    for (const HostCall& stCall : g_arrCalls) {
        for (int nRound = 0; nRound < ROUNDS; ++nRound) {
            ISensorController objCtl;
            objCtl.setChannelID(1);
            objCtl.setVideoStreamModule(&m_objVideo);
            testing::internal::CaptureStdout();
            bool bInit = objCtl.init(ModuleConfigure(1, "sensor=imx290", DETAIL));

            std::atomic<int> nCalls{0};
            std::atomic<bool> bReleased{false};
            std::thread objHost([&] {
                for (int i = 0, nAfter = 0; nAfter < CALLS_AFTER; ++i) {
                    bool bAfter = bReleased.load();
                    stCall.call(objCtl, i);
                    nCalls.fetch_add(1);
                    if (bAfter) ++nAfter;
                }
            });
            // The world flips day and night, so the sensor thread switches.
            std::thread objWorld([&] {
                for (int i = 0; !bReleased.load() && !stCall.bNoLock; ++i) sim::setDayNight(0, i % 2);
            });
            // uinit lands inside a later call: the host thread calls without pause.
            while (nCalls.load() < 1 + nRound % 3) std::this_thread::yield();
            objCtl.uinit();
            bReleased.store(true);
            objHost.join();
            objWorld.join();
            std::string strAll;
            bool bAll = objCtl.getAllParameters(strAll);
            bool bReset = objCtl.resetParameters();
            const std::string strOut = testing::internal::GetCapturedStdout();

            // Released, and nothing that came after started it again.
            std::string strWhat = std::string(stCall.szName) + " round " + std::to_string(nRound);
            ASSERT_TRUE(bInit) << strWhat;
            EXPECT_EQ(P::rows(objCtl), nullptr) << strWhat;
            EXPECT_EQ(P::keyValSum(objCtl), 0u) << strWhat;
            EXPECT_FALSE(P::thread(objCtl)->isRunning()) << strWhat;
            EXPECT_EQ(P::curScheme(objCtl), -1) << strWhat;
            // Refused as before init.
            EXPECT_FALSE(bAll) << strWhat;
            EXPECT_FALSE(bReset) << strWhat;
            EXPECT_EQ(P::rows(objCtl), nullptr) << strWhat;
            if (HasFailure()) {
                std::printf("%s\n", strOut.substr(0, 4000).c_str());
                return;
            }
        }
    }
}

// uinit from two threads at once, while the sensor thread switches: the
// thread is stopped and everything freed once, with no race between them.
TEST_F(UinitOverlapTest, TwoUinitsAtOnceReleaseOnce) {
    for (int nRound = 0; nRound < ROUNDS; ++nRound) {
        ISensorController objCtl;
        objCtl.setChannelID(1);
        objCtl.setVideoStreamModule(&m_objVideo);
        testing::internal::CaptureStdout();
        bool bInit = objCtl.init(ModuleConfigure(1, "sensor=imx290", DETAIL));
        std::atomic<bool> bGo{false};
        std::thread objOther([&] {
            while (!bGo.load()) std::this_thread::yield();
            objCtl.uinit();
        });
        sim::setDayNight(0, nRound % 2);
        bGo.store(true);
        objCtl.uinit();
        objOther.join();
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(bInit) << "round " << nRound;
        EXPECT_EQ(P::rows(objCtl), nullptr) << "round " << nRound;
        EXPECT_FALSE(P::thread(objCtl)->isRunning()) << "round " << nRound;
    }
}
