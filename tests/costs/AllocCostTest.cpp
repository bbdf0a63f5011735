// SPDX-License-Identifier: Apache-2.0
// Parameter strings cost no allocation per pair: the decoder writes into the
// caller's records, the encoder appends into the caller's string, and the
// string form of setParameters costs what the record form costs plus a
// constant (its lock and its trace), whatever the number of pairs.
#include <cstdlib>
#include <string>
#include <vector>
#include "AllocCounter.h"
#include "CostFixture.h"
#include "SensorKeyVal.h"

namespace {

std::string pairsText(const std::vector<KeyVal>& p_vec) {
    std::string str;
    for (const KeyVal& kv : p_vec) str += "(" + std::to_string(kv.key) + "," + std::to_string(kv.value) + ")";
    return str;
}

}  // namespace

TEST_F(CostTest, CounterSeesTheLibrarysAllocations) {
    AllocCount c = countAllocations([] { std::string str(100, 'x'); });
    EXPECT_EQ(c.news, 1u);
    void* volatile pBlock = nullptr;
    c = countAllocations([&] { pBlock = std::malloc(16); });
    std::free(pBlock);
    EXPECT_EQ(c.mallocs, mallocCounted() ? 1u : 0u);
    // Inside the library too: the trace of an empty string maps the switch
    // file's path under the root.
    start();
    c = countAllocations([&] { ctl().setParameters(std::string(), false); });
    EXPECT_GT(c.news, 0u);
}

TEST_F(CostTest, ConvertersAllocateNothing) {
    std::vector<KeyVal> vecIn;
    for (u32 i = 0; i < 120; ++i) vecIn.push_back({8000 + i, static_cast<s32>(i) * 37 - 2000});
    const std::string arrTexts[] = {
        "",
        "(34,60)",
        pairsText(std::vector<KeyVal>(vecIn.begin(), vecIn.begin() + 16)),
        pairsText(vecIn),
        "xx(1,2)yy(a,b)(3,-4)(5,6",
    };
    std::vector<KeyVal> vecOut(128);
    for (const std::string& strText : arrTexts) {
        SCOPED_TRACE(strText.substr(0, 40));
        u32 nCount = 0;
        AllocCount c = countAllocations([&] { keyval_str2st(strText, vecOut.data(), &nCount, 128); });
        EXPECT_EQ(c, AllocCount()) << c;

        std::string strOut;
        strOut.reserve(4096);
        c = countAllocations([&] { keyval_st2str(strOut, vecOut.data(), nCount); });
        EXPECT_EQ(c, AllocCount()) << c;
    }
}

TEST_F(CostTest, ParameterStringAddsNoAllocationPerPair) {
    start();
    std::vector<u32> vecPlain = plainPositions();
    ASSERT_GE(vecPlain.size(), 16u);
    const size_t arrPairs[] = {1, 4, 16};
    for (size_t n : arrPairs) {
        SCOPED_TRACE("pairs: " + std::to_string(n));
        std::vector<KeyVal> vecRecords;
        for (size_t j = 0; j < n; ++j) vecRecords.push_back(row(0)[vecPlain[j]]);
        const std::string strText = pairsText(vecRecords);
        // Without recording every pair reaches the ISP and the state stays as it was.
        for (bool bRecord : {false, true}) {
            SCOPED_TRACE(bRecord ? "recorded" : "not recorded");
            ctl().setParameters(strText, bRecord);  // the simulator's journal has room now
            sim::clearIspJournal();
            AllocCount stRecords = countAllocations([&] { ctl().setParameters(vecRecords.data(), n, bRecord); });
            sim::clearIspJournal();
            AllocCount stText = countAllocations([&] { ctl().setParameters(strText, bRecord); });
            sim::clearIspJournal();
            AllocCount stEmpty = countAllocations([&] { ctl().setParameters(std::string(), bRecord); });
            EXPECT_EQ(stText, stRecords + stEmpty) << stText << " vs " << stRecords << " + " << stEmpty;
        }
    }
}
