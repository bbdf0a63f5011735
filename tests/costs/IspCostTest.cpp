// SPDX-License-Identifier: Apache-2.0
// What the library asks of the ISP and the clock: a difference-only switch
// sends exactly the keys that differ, a sensor pass reads the day/night
// state or the clock once, and the UI style costs at most 17 queries.
#include <string>
#include <vector>
#include "CostFixture.h"

namespace {

// Each test brings the controller to a known state, clears the simulator's journal, runs one
// operation and then compares what the journal gained with an exact expectation. Setup must come
// before the clearing, because its own calls would otherwise be counted. ispSets reduces the
// journal to Sent pairs in call order, so a vector comparison checks commands, values and order at
// once, and the stream operator makes a mismatch readable. Clock reads are a running total,
// compared as a difference.
struct Sent {
    u32 cmd;
    s32 value;
    bool operator==(const Sent& p_stOther) const { return cmd == p_stOther.cmd && value == p_stOther.value; }
};

std::ostream& operator<<(std::ostream& p_objOut, const Sent& p_stSent) {
    return p_objOut << "(" << p_stSent.cmd << "," << p_stSent.value << ")";
}

// Drops the calls that are not sets, so a test that also forbids reads has to check the size of
// the whole journal as well.
std::vector<Sent> ispSets() {
    std::vector<Sent> vec;
    for (const sim::IspCall& c : sim::ispJournal())
        if (c.dir == IA_CMD_OPT_SET) vec.push_back({c.cmd, c.firstWord});
    return vec;
}

}  // namespace

// Rewrites row 1 in memory for each k, then switches 0 to 1, 1 to 1 and 1 to 0, checking the calls
// of each switch.
TEST_F(CostTest, DifferenceSwitchSendsOnlyTheDifferingKeys) {
    start();
    const std::vector<u32> vecPlain = plainPositions();
    ASSERT_GE(vecPlain.size(), 16u);
    // The assertion above keeps 16 within the plain positions; the last entry changes all of them.
    const size_t arrDiffering[] = {0, 1, 5, 16, vecPlain.size()};
    for (size_t k : arrDiffering) {
        SCOPED_TRACE("differing keys: " + std::to_string(k));
        // Row 1 is row 0 with k plain keys changed.
        for (u32 i = 0; i < rowLen(); ++i) row(1)[i] = row(0)[i];
        std::vector<Sent> vecToOne, vecToZero;
        for (size_t j = 0; j < k; ++j) {
            KeyVal& kv = row(1)[vecPlain[j]];
            // Must run before the value changes: row 1 still equals row 0 here, so this is what
            // the switch back has to send. With a value of 50, vecToZero gets 50 and vecToOne gets
            // 57.
            vecToZero.push_back({ispCommandOf(kv.key), kv.value});
            kv.value += 7;
            vecToOne.push_back({ispCommandOf(kv.key), kv.value});
        }
        // Makes row 0 the applied state, the baseline the next switch is compared with.
        ASSERT_TRUE(ctl().setParamScheme(0));
        sim::clearIspJournal();
        m_objVideo.clearJournal();

        ASSERT_TRUE(ctl().setParamScheme(1));
        EXPECT_EQ(ispSets(), vecToOne);
        // Catches reads too, which ispSets filters out.
        EXPECT_EQ(sim::ispJournal().size(), k) << "nothing but the sets";
        EXPECT_TRUE(m_objVideo.journal().empty());

        sim::clearIspJournal();
        ASSERT_TRUE(ctl().setParamScheme(1));
        EXPECT_TRUE(sim::ispJournal().empty()) << "switching to the current scheme sends nothing";

        ASSERT_TRUE(ctl().setParamScheme(0));
        // The repeated switch added nothing to the journal, so these sets come from the switch
        // back alone.
        EXPECT_EQ(ispSets(), vecToZero);
    }
}

// Runs one sensor pass per combination of modes, with nothing due to change, and counts its reads
// of the ISP and the clock.
TEST_F(CostTest, SensorPassReadsOnce) {
    start();
    // Plate recognition reads the clock first and asks the ISP only when no window matches, hence
    // 0 and 1 reads inside a window but 1 and 1 outside.
    struct Case {
        const char* name;
        int paramMode;
        bool dnMode;
        bool scheduleMode;
        bool lpr;
        bool window;  // scheme 0's window covers the clock
        size_t ispReads;
        u32 clockReads;
    } arrCases[] = {
        {"automatic switching off", 0, true, false, false, true, 0, 0},
        {"day/night", 1, true, false, false, true, 1, 0},
        {"schedule", 1, false, true, false, true, 0, 1},
        {"schedule outside every window", 1, false, true, false, false, 0, 1},
        {"plate recognition inside a window", 1, false, true, true, true, 0, 1},
        {"plate recognition outside every window", 1, false, true, true, false, 1, 1},
        {"neither mode", 1, false, false, false, true, 0, 0},
    };
    // Noon lies inside 00:00-24:00, so the window column alone decides whether a schedule matches.
    sim::setClock(12, 0);
    sim::setDayNight(0, 0);
    for (const Case& c : arrCases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(ctl().setParamScheme(0));
        // Row positions 1 to 4 hold the window: 00:00-24:00 or none at all.
        for (u32 r = 0; r < P::schemeSum(ctl()); ++r) {
            row(r)[1].value = 0;
            row(r)[2].value = 0;
            // Only row 0 can get a window; the other rows keep 0,0,0,0, whose start equals its end
            // and which covers no time.
            row(r)[3].value = (c.window && r == 0) ? 24 : 0;
            row(r)[4].value = 0;
        }
        ASSERT_TRUE(ctl().setParamMode(c.paramMode));
        P::setDNSchemeMode(ctl(), c.dnMode);
        P::setScheduleMode(ctl(), c.scheduleMode);
        P::setLprMode(ctl(), c.lpr);
        // The state a pass leaves when nothing changes.
        P::setLastSchedule(ctl(), c.window ? 1 : 0);

        sim::clearIspJournal();
        // The counter is not reset between cases, so the pass is charged with the difference.
        u32 nClock = sim::clockReads();
        ctl().sensorThread();
        std::vector<sim::IspCall> vecCalls = sim::ispJournal();
        EXPECT_EQ(vecCalls.size(), c.ispReads);
        for (const sim::IspCall& call : vecCalls) {
            EXPECT_EQ(call.cmd, 153u);
            EXPECT_EQ(call.dir, IA_CMD_OPT_GET);
        }
        EXPECT_EQ(sim::clockReads() - nClock, c.clockReads);
        EXPECT_EQ(P::curScheme(ctl()), 0) << "no switch was due";
    }
}

// Offers the ISP's ranges in growing numbers and checks both the count and the order of the
// queries.
TEST_F(CostTest, UiStyleQueriesTheIspAtMost17Times) {
    start();
    // Commands the style holds and commands it lacks cost the same queries.
    const u32 arrCmds[] = {34,  2337, 2353, 2321, 65,  66, 81, 82,   770,  771, 162,
                           163, 164,  165,  166,  167, 49, 50, 1537, 5001, 5002};
    const size_t arrRanges[] = {0, 1, 16, sizeof(arrCmds) / sizeof(arrCmds[0])};
    for (size_t n : arrRanges) {
        SCOPED_TRACE("ranges: " + std::to_string(n));
        // Removes the ranges of the previous round, so that exactly n are listed.
        sim::clearIspRanges(-1);
        for (size_t i = 0; i < n; ++i) sim::setIspRange(0, arrCmds[i], 1, {0, 1, 2, 3});
        sim::clearIspJournal();
        testing::internal::CaptureStdout();  // the shutter settings print their items
        std::string strStyle = ctl().getUIStyleFile();
        testing::internal::GetCapturedStdout();
        EXPECT_FALSE(strStyle.empty());
        std::vector<sim::IspCall> vecCalls = sim::ispJournal();
        // One call for the list, then one per range up to 16: n of 0, 1, 16 and 21 give 1, 2, 17
        // and 17 calls.
        EXPECT_EQ(vecCalls.size(), 1 + std::min<size_t>(n, 16));
        EXPECT_LE(vecCalls.size(), 17u);
        for (size_t i = 0; i < vecCalls.size(); ++i) {
            // The list has to be read first, since it tells which ranges to ask for.
            EXPECT_EQ(vecCalls[i].dir, i == 0 ? IA_CMD_OPT_GET : IA_CMD_OPT_GET_PARAM_RNAGE);
        }
    }
}
