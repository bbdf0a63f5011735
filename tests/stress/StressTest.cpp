// SPDX-License-Identifier: Apache-2.0
// Host threads and the real sensor thread in one controller at once: single
// parameters, parameter strings, scheme and mode selection, flush, the style
// text and reloads, while another thread flips the day/night state and the
// clock so the sensor thread keeps switching schemes, and a factory reset in
// the middle. Under ThreadSanitizer no race may be reported; the test ends
// by itself (no deadlock), and afterwards the rows and the files are whole.
// Bounded by a deadline and iteration counts, never by sleeping.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "SensorFixture.h"

namespace {

typedef SensorControllerProbe P;
typedef std::chrono::steady_clock Clock;

const char* const DETAIL = "(max_scheme=4)(isInfrared=1)(hasWDR=1)(lensType=fixed)(isThermal=0)(isPanorama=0)";
const u32 SCHEMES = 4;
// Each phase (before and after the reset) runs this long; a thread that got
// little time still makes its minimum number of rounds.
const auto PHASE = std::chrono::milliseconds(700);
const int MIN_ROUNDS = 10;
// Only a deadlock takes this long: the watchdog then ends the program.
const auto WATCHDOG = std::chrono::seconds(120);

// Ends the process when the test has not finished in time: a hung test
// would otherwise only end at the harness's timeout, without a word.
class Watchdog {
public:
    Watchdog() : m_objThread([this] { watch(); }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> objGuard(m_objLock);
            m_bDone = true;
        }
        m_objCond.notify_all();
        m_objThread.join();
    }

private:
    void watch() {
        std::unique_lock<std::mutex> objLock(m_objLock);
        if (!m_objCond.wait_for(objLock, WATCHDOG, [this] { return m_bDone; })) {
            std::fprintf(stderr, "stress test still running after %lld s: deadlock\n",
                         static_cast<long long>(WATCHDOG.count()));
            std::abort();
        }
    }

    std::mutex m_objLock;
    std::condition_variable m_objCond;
    bool m_bDone = false;
    std::thread m_objThread;
};

class StressTest : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        copySample();
        // The factory row, from a first run with manual threads.
        {
            ISensorController objCtl;
            objCtl.setVideoStreamModule(&m_objVideo);
            ASSERT_TRUE(objCtl.init(ModuleConfigure(1, "sensor=imx290", DETAIL)));
            KeyVal* pFct = P::factoryRow(objCtl);
            m_vecFactory.assign(pFct, pFct + P::keyValSum(objCtl));
            objCtl.uinit();
        }
        ASSERT_GT(m_vecFactory.size(), 5u);
        ASSERT_EQ(m_vecFactory[0].key, static_cast<u32>(KEY_SCHEME_MODE));
        // Scheme s covers hours 6*s to 6*(s+1); scheme 0 starts in day/night mode.
        for (u32 s = 0; s < SCHEMES; ++s) {
            std::vector<KeyVal> vec = m_vecFactory;
            vec[0].value = 0 == s ? 2 : 0;
            vec[1].value = static_cast<s32>(6 * s);
            vec[2].value = 0;
            vec[3].value = static_cast<s32>(6 * (s + 1));
            vec[4].value = 0;
            writeRows(schemeFile(s), vec);
        }
        sim::setManualThreads(false);
        sim::setInstantWaits(true);
    }

    // Every row holds the factory row's keys in the factory row's order.
    void expectRowsWhole(ISensorController& p_objCtl) {
        ASSERT_EQ(P::keyValSum(p_objCtl), m_vecFactory.size());
        for (u32 r = 0; r <= P::schemeSum(p_objCtl); ++r) {
            const KeyVal* pRow = P::rows(p_objCtl)[r];
            for (size_t i = 0; i < m_vecFactory.size(); ++i)
                ASSERT_EQ(pRow[i].key, m_vecFactory[i].key) << "row " << r << " entry " << i;
        }
    }

    void expectFilesWhole() {
        for (u32 s = 0; s < SCHEMES; ++s) {
            ASSERT_EQ(readFile(schemeFile(s)).size(), 8 * m_vecFactory.size()) << schemeFile(s);
            std::vector<KeyVal> vec = readRows(schemeFile(s));
            for (size_t i = 0; i < vec.size(); ++i) ASSERT_EQ(vec[i].key, m_vecFactory[i].key) << schemeFile(s);
        }
    }

    sim::SimVideoStreamModule m_objVideo;
    std::vector<KeyVal> m_vecFactory;
};

// Keys the host threads write, with the values they cycle through.
struct KeyUse {
    u32 nKey;
    s32 nLow;
    s32 nHigh;
};
const KeyUse g_arrKeys[] = {
    {KEY_BRIGHTNESS, 0, 100}, {KEY_SATURATION, 0, 100}, {KEY_CONTRAST, 0, 100},
    {KEY_SHARPNESS, 0, 100},  {KEY_SCHEME_MODE, 1, 2},  // on scheme 0: schedule or day/night for every scheme
};

}  // namespace

TEST_F(StressTest, HostThreadsAndSensorThreadShareOneController) {
    Watchdog objWatchdog;
    ISensorController objCtl;
    objCtl.setChannelID(1);
    objCtl.setVideoStreamModule(&m_objVideo);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(objCtl.init(ModuleConfigure(1, "sensor=imx290", DETAIL)));
    ASSERT_TRUE(P::thread(objCtl)->isRunning());
    // The sensor thread follows the day/night state on its own.
    for (s32 nState : {1, 0}) {
        sim::setDayNight(0, nState);
        int nScheme = -1;
        Clock::time_point tGiveUp = Clock::now() + std::chrono::seconds(10);
        while (nScheme != nState && Clock::now() < tGiveUp) objCtl.getParamScheme(nScheme);
        ASSERT_EQ(nScheme, nState) << "the sensor thread did not switch";
    }

    std::atomic<int> nPhase{1};  // 1, then 2 after the reset, then 0: stop
    std::atomic<long> nHostCalls{0};

    // Each worker repeats its round until the phases are over, and at least
    // MIN_ROUNDS times.
    auto worker = [&](std::function<void(int)> p_fnRound) {
        return std::thread([&nPhase, &nHostCalls, p_fnRound] {
            for (int i = 0; nPhase.load() != 0 || i < MIN_ROUNDS; ++i) {
                p_fnRound(i);
                nHostCalls.fetch_add(1);
            }
        });
    };

    std::vector<std::thread> vecThreads;
    // The world: day and night alternate, the clock walks through the day.
    // The journal is emptied as it goes: the sensor thread reads the state
    // on every pass.
    vecThreads.push_back(worker([](int i) {
        sim::setDayNight(0, i % 2);
        sim::setClock((i * 5) % 24, (i * 7) % 60);
        sim::clearIspJournal();
    }));
    vecThreads.push_back(worker([&objCtl](int i) {
        const KeyUse& k = g_arrKeys[i % (sizeof(g_arrKeys) / sizeof(g_arrKeys[0]))];
        objCtl.setParameter(static_cast<int>(k.nKey), k.nLow + i % (k.nHigh - k.nLow + 1), true);
        int nVal = 0;
        objCtl.getParameter(static_cast<int>(k.nKey), nVal);
    }));
    vecThreads.push_back(worker([&objCtl](int i) {
        std::string strOut;
        objCtl.setParameters("(34," + std::to_string(i % 100) + ")(2337," + std::to_string(i % 50) + ")", true);
        objCtl.getParameters("(34,2337,2353,8000)", strOut);
        strOut.clear();
        objCtl.getAllParameters(strOut);
    }));
    vecThreads.push_back(worker([&objCtl](int i) {
        objCtl.setParamScheme(i % (SCHEMES + 1));  // the factory row included
        int nScheme = 0;
        objCtl.getParamScheme(nScheme);
        // Mostly automatic, now and then held.
        objCtl.setParamMode(i % 7 == 3 ? 0 : 1);
        int nMode = 0;
        objCtl.getParamMode(nMode);
    }));
    vecThreads.push_back(worker([&objCtl](int i) {
        objCtl.flush();
        if (i % 3 == 0) objCtl.resetToLastParameters();
        if (i % 5 == 0) {
            EXPECT_FALSE(objCtl.getUIStyleFile().empty());
        }
    }));

    // This thread: the factory reset between the phases.
    Clock::time_point tEnd = Clock::now() + PHASE;
    int nOwnRounds = 0;
    for (; Clock::now() < tEnd || nOwnRounds < MIN_ROUNDS; ++nOwnRounds) {
        int nStatus = objCtl.getSensorStatus();
        EXPECT_EQ(nStatus, 1);
    }
    EXPECT_TRUE(objCtl.resetParameters());
    nPhase.store(2);
    tEnd = Clock::now() + PHASE;
    for (nOwnRounds = 0; Clock::now() < tEnd || nOwnRounds < MIN_ROUNDS; ++nOwnRounds) {
        std::string strOut;
        objCtl.getAllParameters(strOut);
    }
    nPhase.store(0);
    for (std::thread& t : vecThreads) t.join();

    // Still running; nothing went wrong on the way.
    EXPECT_TRUE(P::thread(objCtl)->isRunning());
    EXPECT_GT(nHostCalls.load(), 5L * MIN_ROUNDS);
    expectRowsWhole(objCtl);
    objCtl.uinit();
    // Read once the sensor thread stopped: while it runs, a switch of its
    // own may be under way.
    EXPECT_EQ(P::flags(objCtl) & SNS_FLAG_BUSY_MASK, 0u);
    std::string strOut = testing::internal::GetCapturedStdout();
    EXPECT_EQ(strOut.find("~~~Assertion failed."), std::string::npos) << strOut.substr(0, 2000);
    expectFilesWhole();
}
