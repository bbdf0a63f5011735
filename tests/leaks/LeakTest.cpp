// SPDX-License-Identifier: Apache-2.0
// Repeated start and stop of a controller holds no more memory than one
// round: everything init allocates goes back in uinit, resetParameters and
// the destructor. In the plain build the heap in use after the first rounds
// and after many more is compared; under sanitizers (which replace malloc)
// the leak checker is asked instead.
#include <malloc.h>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include "SensorFixture.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SENSOR_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define SENSOR_TEST_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

const char* const DETAIL = "(max_scheme=4)(isInfrared=1)(hasWDR=1)(lensType=fixed)(isThermal=0)(isPanorama=0)";
// The first rounds set up what stays for good (the round threads' arena,
// buffers made on first use): the baseline is taken after them.
const int WARMUP_ROUNDS = 2;
const int ROUNDS = 20;
// Blocks that move between the allocator's bins and its caches; a leak of
// 110 bytes a round already exceeds this.
const size_t SLACK_BYTES = 2048;

size_t heapInUse() { return mallinfo2().uordblks; }

// glibc keeps a thread's recently freed blocks in a per-thread cache that
// mallinfo counts as in use; a round on a thread of its own hands them all
// back when the thread ends, so rounds compare without that noise.
void onOwnThread(const std::function<void()>& p_fn) { std::thread(p_fn).join(); }

class LeakTest : public SandboxTest {
public:  // table lambdas call the helpers
    void SetUp() override {
        SandboxTest::SetUp();
        copySample();
    }

    // What the simulator records grows with every call; it is not the
    // library's memory, so each round starts from an empty record.
    void forgetSimulatorRecords() {
        sim::reset();
        sim::setInstantWaits(true);
        sim::setManualThreads(true);
        sim::setInstantSyncs(true);
        m_objVideo.clearJournal();
    }

    bool init(ISensorController& p_objCtl) {
        p_objCtl.setChannelID(1);
        p_objCtl.setVideoStreamModule(&m_objVideo);
        return p_objCtl.init(ModuleConfigure(1, "sensor=imx290", DETAIL));
    }

    // Some work between start and stop, so rows, scratch arrays and texts
    // are all in use.
    void exercise(ISensorController& p_objCtl) {
        EXPECT_EQ(p_objCtl.setParameter(KEY_BRIGHTNESS, 61, true), SNS_SUCCESS);
        EXPECT_EQ(p_objCtl.setParameters(std::string("(34,62)(2337,40)"), true), SNS_SUCCESS);
        std::string strOut;
        EXPECT_TRUE(p_objCtl.getAllParameters(strOut));
        EXPECT_FALSE(p_objCtl.getUIStyleFile().empty());
        EXPECT_EQ(p_objCtl.flush(), SNS_SUCCESS);
        EXPECT_TRUE(p_objCtl.resetToLastParameters());
        sim::stepThreads(2);
    }

    sim::SimVideoStreamModule m_objVideo;
};

}  // namespace

TEST_F(LeakTest, RoundsOfStartAndStopHoldOneRoundsMemory) {
    ISensorController objKept;
    struct Case {
        const char* szName;
        std::function<void(LeakTest&)> fnRound;
    };
    const Case arrCases[] = {
        {"init and uinit of one controller",
         [&objKept](LeakTest& t) {
             EXPECT_TRUE(t.init(objKept));
             t.exercise(objKept);
             objKept.uinit();
         }},
        {"factory reset between init and uinit",
         [&objKept](LeakTest& t) {
             EXPECT_TRUE(t.init(objKept));
             t.exercise(objKept);
             EXPECT_TRUE(objKept.resetParameters());
             t.exercise(objKept);
             objKept.uinit();
         }},
        // The host forgets uinit: the destructor releases what init took.
        {"a fresh controller each round, destroyed without uinit",
         [](LeakTest& t) {
             std::unique_ptr<ISensorController> pCtl(new ISensorController());
             EXPECT_TRUE(t.init(*pCtl));
             t.exercise(*pCtl);
         }},
    };
    for (const Case& c : arrCases) {
        SCOPED_TRACE(c.szName);
        auto fnRound = [this, &c] {
            c.fnRound(*this);
            forgetSimulatorRecords();
        };
        for (int i = 0; i < WARMUP_ROUNDS; ++i) onOwnThread(fnRound);
        const size_t nAfterFirst = heapInUse();
        for (int i = 0; i < ROUNDS; ++i) onOwnThread(fnRound);
        const size_t nAfterLast = heapInUse();
#ifndef SENSOR_TEST_SANITIZED
        EXPECT_LE(nAfterLast, nAfterFirst + SLACK_BYTES)
            << "heap in use grew by " << (nAfterLast - nAfterFirst) << " bytes over " << ROUNDS << " rounds";
#else
        (void)nAfterFirst;
        (void)nAfterLast;
#endif
        if (HasFailure()) return;
    }
#if defined(__SANITIZE_ADDRESS__)
    // Nonzero when anything allocated so far is no longer reachable.
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}
