// SPDX-License-Identifier: Apache-2.0
// GThread (real and manual), QuovelTime::wait, the clock and QVMutex.
#include <atomic>
#include <chrono>
#include <thread>
#include "GThread.h"
#include "QVMutex.h"
#include "QVTime.h"
#include "SensorFixture.h"

namespace {

// Run functions for GThread count into these.
struct Counter {
    // The counters are atomic because a real GThread raises them while the test's own thread polls
    // them.
    std::atomic<int> nInit{0};
    std::atomic<int> nRun{0};
    std::atomic<int> nUninit{0};
    std::atomic<bool> bSawCurrent{false};
    GThread* pThread = nullptr;
    QuovelTime objPass{0, 0};
    // Only the step-order test sets this, with manual threads; in the real-thread tests it stays
    // null, so the vector needs no lock.
    std::vector<int>* pOrder = nullptr;
    int nTag = 0;

    int init() { return ++nInit, 0; }
    int uninit() { return ++nUninit, 0; }
    int run() {
        // Outside a GThread current() is null, which would equal a pThread that was never set; the
        // second condition rules that match out.
        if (GThread::current() == pThread && pThread != nullptr) bSawCurrent = true;
        if (pOrder) pOrder->push_back(nTag);
        // Counted before the wait, so a test that sees the count knows the pass has begun even
        // when its wait is a minute long.
        ++nRun;
        QuovelTime::wait(objPass);
        return 0;
    }
};

// The thread's functions keep the address of c, so the Counter must outlive the thread. The tests
// declare it first, and locals are destroyed in reverse order.
std::unique_ptr<GThread> makeThread(Counter& c, const char* p_szName = "T") {
    auto p = std::make_unique<GThread>(function<int>(&c, &Counter::run), p_szName, function<int>(&c, &Counter::init),
                                       function<int>(&c, &Counter::uninit));
    c.pThread = p.get();
    return p;
}

template <typename F>
bool eventually(F p_fn) {
    // Polls about once a millisecond for at least two seconds, so a slow machine gets time while a
    // quick one goes on at once.
    for (int i = 0; i < 2000; ++i) {
        if (p_fn()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // One last look, since the condition may have come true during the final sleep.
    return p_fn();
}

class RealThreadTest : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        // These switches follow the base SetUp, whose manual threads and instant waits
        // ManualThreadTest uses as they are.
        sim::setManualThreads(false);
        sim::setInstantWaits(false);
    }
};

TEST_F(RealThreadTest, StartStopAndStartAgain) {
    Counter c;
    c.objPass = QuovelTime(0, 1000);
    auto p = makeThread(c, "SensorThread");
    EXPECT_EQ(p->getName(), "SensorThread");
    EXPECT_FALSE(p->isRunning());
    // start() and stop() return nonzero for success and 0 for refusal, the reverse of the 0 that
    // init, run and uninit return here.
    EXPECT_NE(p->stop(), 0) << "stopping a thread that never ran succeeds";
    for (int nRound = 1; nRound <= 2; ++nRound) {
        EXPECT_NE(p->start(), 0);
        EXPECT_TRUE(p->isRunning());
        EXPECT_EQ(p->start(), 0) << "already running";
        EXPECT_TRUE(eventually([&] { return c.nRun.load() >= 2 * nRound; }));
        EXPECT_NE(p->stop(), 0);
        EXPECT_FALSE(p->isRunning());
        // Read without polling: by the time stop() returns, uninit has run. Each start adds one
        // init and each stop one uninit, so both equal the round number.
        EXPECT_EQ(c.nInit.load(), nRound);
        EXPECT_EQ(c.nUninit.load(), nRound);
    }
    EXPECT_TRUE(c.bSawCurrent.load()) << "GThread::current() names the running thread";
    EXPECT_EQ(GThread::current(), nullptr);
}

TEST_F(RealThreadTest, StopInterruptsALongWait) {
    Counter c;
    c.objPass = QuovelTime(60, 0);  // a pass that would wait a minute
    auto p = makeThread(c);
    ASSERT_NE(p->start(), 0);
    // The count stays at 1 once reached, because the 60 second wait holds back the second pass.
    ASSERT_TRUE(eventually([&] { return c.nRun.load() == 1; }));
    EXPECT_NE(p->stop(), 0);  // would hang the test if the wait were not cut short
    EXPECT_EQ(c.nRun.load(), 1);
    EXPECT_EQ(c.nUninit.load(), 1);
}

TEST_F(RealThreadTest, DestructorStops) {
    Counter c;
    c.objPass = QuovelTime(60, 0);
    {
        auto p = makeThread(c);
        ASSERT_NE(p->start(), 0);
        ASSERT_TRUE(eventually([&] { return c.nRun.load() == 1; }));
    }
    // No polling here either: the destructor has to finish the thread, uninit included, before it
    // returns.
    EXPECT_EQ(c.nUninit.load(), 1);
}

TEST_F(RealThreadTest, ShortWaitOutsideAThreadSleeps) {
    auto tStart = std::chrono::steady_clock::now();
    // The second argument is in microseconds: 20000 make the 20 ms expected below.
    QuovelTime::wait(QuovelTime(0, 20000));
    EXPECT_GE(std::chrono::steady_clock::now() - tStart, std::chrono::milliseconds(20));
    QuovelTime::wait(QuovelTime(-1, 0));  // a negative span is no wait
    // The negative wait returns without sleeping but is still counted, hence 2.
    EXPECT_EQ(sim::waitCount(), 2u);
}

class ManualThreadTest : public SandboxTest {};

TEST_F(ManualThreadTest, StepRunsStartedThreadsInStartOrder) {
    std::vector<int> vecOrder;
    Counter a, b, idle;
    a.pOrder = b.pOrder = idle.pOrder = &vecOrder;
    a.nTag = 1;
    b.nTag = 2;
    idle.nTag = 3;
    a.objPass = b.objPass = QuovelTime(1, 0);  // instant in the fixture
    // b is created before a but started after it, so the expected order 1, 2 follows the starts
    // and not the creation. The idle thread is never started, and its tag 3 must not appear.
    auto pB = makeThread(b);
    auto pA = makeThread(a);
    auto pIdle = makeThread(idle);
    ASSERT_NE(pA->start(), 0);
    ASSERT_NE(pB->start(), 0);
    EXPECT_TRUE(pA->isRunning());
    EXPECT_EQ(a.nRun.load(), 0) << "a manual start runs nothing";

    sim::stepThreads(2);
    EXPECT_EQ(vecOrder, (std::vector<int>{1, 2, 1, 2}));
    EXPECT_TRUE(a.bSawCurrent.load());
    // Two steps of two threads make four passes, and each pass waits once.
    EXPECT_EQ(sim::waitCount(), 4u);

    EXPECT_NE(pA->stop(), 0);
    EXPECT_FALSE(pA->isRunning());
    vecOrder.clear();
    sim::stepThreads();
    EXPECT_EQ(vecOrder, (std::vector<int>{2}));

    ASSERT_NE(pA->start(), 0);  // started again: now after b
    vecOrder.clear();
    sim::stepThreads();
    EXPECT_EQ(vecOrder, (std::vector<int>{2, 1}));
    EXPECT_EQ(a.nInit.load(), 2);
    // The first stop gave the one uninit; the second start has not been stopped yet.
    EXPECT_EQ(a.nUninit.load(), 1);
}

TEST_F(ManualThreadTest, DestroyedThreadIsNoLongerStepped) {
    Counter c;
    {
        auto p = makeThread(c);
        p->start();
    }
    sim::stepThreads(3);
    EXPECT_EQ(c.nRun.load(), 0);
    // The thread was started but never stepped, and its destructor still runs uninit.
    EXPECT_EQ(c.nUninit.load(), 1);
}

TEST_F(ManualThreadTest, ClockFixedAndRealAndCounted) {
    sim::setClock(23, 59, 7);
    QVSystemTime st = QVDeviceTime::getCurrentTime();
    EXPECT_EQ(st.wHour, 23);
    EXPECT_EQ(st.wMinute, 59);
    EXPECT_EQ(st.wSecond, 7);
    sim::useRealClock();
    std::time_t nNow = std::time(nullptr);
    std::tm stTm{};
    localtime_r(&nNow, &stTm);
    st = QVDeviceTime::getCurrentTime();
    // Only the year is compared, since finer fields could change between the two readings.
    EXPECT_EQ(st.wYear, stTm.tm_year + 1900);
    EXPECT_EQ(sim::clockReads(), 2u);
    // Fixes the clock again so that reset has something to undo.
    sim::setClock(1, 2);
    sim::reset();
    EXPECT_EQ(sim::clockReads(), 0u);
    EXPECT_EQ(QVDeviceTime::getCurrentTime().wYear, stTm.tm_year + 1900) << "reset returns to the real clock";
}

TEST_F(ManualThreadTest, MutexOwnershipAndGuard) {
    QVMutex objMutex;
    EXPECT_FALSE(objMutex.IsHeldByCurrentThread());
    {
        QVMutexManager objGuard(objMutex, __FILE__, __LINE__);
        EXPECT_TRUE(objMutex.IsHeldByCurrentThread());
        EXPECT_FALSE(objMutex.TryLock()) << "no second hold by the same thread";
        // Both begin as true, so a false after the join can only have been written by the other
        // thread.
        bool bOtherGot = true, bOtherHeld = true;
        std::thread([&] {
            bOtherGot = objMutex.TryLock();
            bOtherHeld = objMutex.IsHeldByCurrentThread();
        }).join();
        EXPECT_FALSE(bOtherGot);
        EXPECT_FALSE(bOtherHeld);
    }
    EXPECT_FALSE(objMutex.IsHeldByCurrentThread());
    // Taken without a guard, so the mutex stays held until the explicit Unlock below, through the
    // other thread's attempt to release it.
    EXPECT_TRUE(objMutex.TryLock());
    testing::internal::CaptureStderr();
    std::thread([&] { objMutex.Unlock(); }).join();  // not the holder: ignored
    EXPECT_NE(testing::internal::GetCapturedStderr().find("does not hold"), std::string::npos);
    EXPECT_TRUE(objMutex.IsHeldByCurrentThread());
    objMutex.Unlock();
    // A guard over a null pointer must construct and destruct without touching a mutex.
    QVMutexManager objNull(static_cast<QVMutex*>(nullptr));
}

TEST_F(ManualThreadTest, MutexLockedFromManyThreadsSerialises) {
    QVMutex objMutex;
    // A plain int on purpose: the mutex alone orders the increments. Four threads of 1000 give
    // 4000, and a lost update would leave less.
    int nShared = 0;
    std::vector<std::thread> vec;
    for (int t = 0; t < 4; ++t)
        vec.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) {
                QVMutexManager objGuard(&objMutex);
                ++nShared;
            }
        });
    for (auto& th : vec) th.join();
    EXPECT_EQ(nShared, 4000);
}

TEST(QVMutexDeathTest, SecondLockByTheHolderAborts) {
    // In this style GoogleTest runs the test program anew for the death statement instead of only
    // forking, which suits a process that has already used threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QVMutex objMutex;
    EXPECT_DEATH(
        {
            objMutex.Lock("here.cpp", 7);
            objMutex.Lock("here.cpp", 8);
        },
        "here.cpp:8 locks a mutex its thread already holds");
}

}  // namespace
