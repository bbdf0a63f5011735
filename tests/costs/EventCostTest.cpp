// SPDX-License-Identifier: Apache-2.0
// What the change events cost the thread that makes a change: with a
// subscriber as without one, each operation makes the same allocations,
// ISP calls and reports (an event is copied into a queue made when the
// subscription was, and told on the subscriber's own thread).
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>
#include "AllocCounter.h"
#include "CostFixture.h"
#include "SensorDebug.h"
#include "SensorEvents.h"

namespace {

struct Cost {
    AllocCount stAllocs;
    size_t nIspCalls = 0;
    u32 nReports = 0;
};

std::atomic<unsigned> g_nHeard{0};

// Allocates nothing itself, so nothing but the library's own work counts.
void countEvent(const SensorEvent&, void*) { ++g_nHeard; }

class EventCostTest : public CostTest {
public:
    void SetUp() override {
        CostTest::SetUp();
        writeSwitch(1);
        start();
    }

    Cost costOf(const std::function<void()>& p_fnOp) {
        Cost st;
        sim::clearIspJournal();
        sim::clearFileStats();
        st.stAllocs = countAllocations(p_fnOp);
        st.nIspCalls = sim::ispJournal().size();
        st.nReports = sim::fileStats(SNS_DEBUG_SIGN).opens;
        return st;
    }
};

}  // namespace

TEST_F(EventCostTest, ASubscriberAddsNoAllocationIspCallOrReport) {
    std::vector<u32> vecPlain = plainPositions();
    ASSERT_GE(vecPlain.size(), 4u);
    const u32 nKey = row(0)[vecPlain[0]].key;
    const s32 nBase = row(0)[vecPlain[0]].value;
    // Row 1 differs from row 0 in four plain keys.
    for (u32 i = 0; i < rowLen(); ++i) row(1)[i] = row(0)[i];
    for (size_t j = 0; j < 4; ++j) row(1)[vecPlain[j]].value += 3;
    const struct {
        const char* name;
        std::function<void()> fn;
    } ops[] = {
        {"set", [&] { ctl().setParameter(static_cast<int>(nKey), nBase + 1, true); }},
        {"set back", [&] { ctl().setParameter(static_cast<int>(nKey), nBase, true); }},
        {"switch", [&] { ctl().setParamScheme(1); }},
        {"switch back", [&] { ctl().setParamScheme(0); }},
        {"day/night read",
         [&] {
             int nState = 0;
             ctl().getDNState(nState);
         }},
        {"flush", [&] { ctl().flush(); }},
    };
    std::vector<Cost> vecWithout;
    for (const auto& op : ops) vecWithout.push_back(costOf(op.fn));

    const int nId = sensorSubscribe(ctl(), &countEvent, nullptr, SNS_EVENT_MAX_DEPTH);
    ASSERT_GT(nId, 0);
    g_nHeard = 0;
    for (size_t i = 0; i < sizeof(ops) / sizeof(ops[0]); ++i) {
        SCOPED_TRACE(ops[i].name);
        // Each operation is followed by its inverse, so it does the same work again.
        Cost st = costOf(ops[i].fn);
        EXPECT_EQ(st.stAllocs, vecWithout[i].stAllocs);
        EXPECT_EQ(st.nIspCalls, vecWithout[i].nIspCalls);
        EXPECT_EQ(st.nReports, vecWithout[i].nReports);
    }
    // Unsubscribing drops what is still queued: on a loaded machine the
    // subscriber's thread may not have run yet, so wait for its first call.
    for (int i = 0; i < 5000 && g_nHeard.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    sensorUnsubscribe(ctl(), nId);
    EXPECT_GT(g_nHeard.load(), 0u);
}
