// SPDX-License-Identifier: Apache-2.0
// How many reports each operation makes. Every report, printed or not,
// first checks the debug switch file (an existence test, and with the file
// present an open and a read), so the count is what an operation pays on
// a camera for its diagnostics: a change that adds reports fails here
// instead of slipping into every benchmark ratio. Counted as opens of the
// switch file, present at level 1 (nothing printed).
#include <functional>
#include <string>
#include <vector>
#include "CostFixture.h"
#include "SensorDebug.h"

namespace {

class ReportCostTest : public CostTest {
public:
    void SetUp() override {
        CostTest::SetUp();
        writeSwitch(1);
        start();
        m_vecPlain = plainPositions();
    }

    // Reports made by p_fnOp.
    u32 reportsOf(const std::function<void()>& p_fnOp) {
        sim::clearFileStats();
        p_fnOp();
        return sim::fileStats(SNS_DEBUG_SIGN).opens;
    }

    // Row 1 becomes row 0 with the first p_nDiffering plain keys changed.
    void differInPlainKeys(size_t p_nDiffering) {
        for (u32 i = 0; i < rowLen(); ++i) row(1)[i] = row(0)[i];
        for (size_t j = 0; j < p_nDiffering; ++j) row(1)[m_vecPlain[j]].value += 7;
    }

    std::vector<u32> m_vecPlain;
};

}  // namespace

// A key applied through the map makes three reports (the "set" trace and
// the gateway's two), a key the row already holds one ("ignore ... is
// newest"), an operation its own trace line.
TEST_F(ReportCostTest, OperationsMakeTheReportsTheirTracesNeed) {
    const u32 N = rowLen();
    ASSERT_EQ(N, 76u) << "the sample's row";
    ASSERT_GE(m_vecPlain.size(), 16u);
    const s32 nBright = row(0)[m_vecPlain[0]].value;
    const u32 nBrightKey = row(0)[m_vecPlain[0]].key;
    struct Case {
        std::string strName;
        std::function<void()> fnPrepare;
        std::function<void()> fnOp;
        u32 nReports;
    };
    std::vector<Case> vecCases;
    for (size_t k : {0, 1, 5, 16}) {
        // The switch's own trace, then one report per key and two more per
        // differing key.
        vecCases.push_back({"switch, " + std::to_string(k) + " keys differing",
                            [=] {
                                ctl().setParamScheme(0);
                                differInPlainKeys(k);
                            },
                            [=] { ctl().setParamScheme(1); }, 1 + N + 2 * static_cast<u32>(k)});
    }
    vecCases.push_back(
        {"switch to the current scheme", [=] { ctl().setParamScheme(0); }, [=] { ctl().setParamScheme(0); }, 1 + N});
    vecCases.push_back({"setParameter, changed", nullptr,
                        [=] { ctl().setParameter(static_cast<int>(nBrightKey), nBright + 1, true); }, 4});
    vecCases.push_back({"setParameter, unchanged", [=] { ctl().setParameter(static_cast<int>(nBrightKey), 3, true); },
                        [=] { ctl().setParameter(static_cast<int>(nBrightKey), 3, true); }, 2});
    vecCases.push_back({"setParameter, not recorded", nullptr,
                        [=] { ctl().setParameter(static_cast<int>(nBrightKey), nBright + 2, false); }, 4});
    vecCases.push_back({"getParameter", nullptr,
                        [=] {
                            int nVal = 0;
                            ctl().getParameter(static_cast<int>(nBrightKey), nVal);
                        },
                        1});
    vecCases.push_back({"parameter string, two changed pairs", nullptr,
                        [=] {
                            const u32 nKey2 = row(0)[m_vecPlain[1]].key;
                            const s32 nVal2 = row(0)[m_vecPlain[1]].value + 1;
                            ctl().setParameters("(" + std::to_string(nBrightKey) + "," + std::to_string(nBright + 3) +
                                                    ")(" + std::to_string(nKey2) + "," + std::to_string(nVal2) + ")",
                                                true);
                        },
                        1 + 3 * 2});
    vecCases.push_back({"restore", nullptr, [=] { ctl().restore(static_cast<int>(nBrightKey)); }, 4});
    vecCases.push_back({"getAllParameters, no ranges", nullptr,
                        [=] {
                            std::string str;
                            ctl().getAllParameters(str);
                        },
                        1});
    vecCases.push_back({"flush", nullptr, [=] { ctl().flush(); }, 0});
    for (const Case& c : vecCases) {
        SCOPED_TRACE(c.strName);
        ASSERT_TRUE(ctl().setParamScheme(0));
        if (c.fnPrepare) c.fnPrepare();
        EXPECT_EQ(reportsOf(c.fnOp), c.nReports);
    }
}

// init, the UI style and the ranged row read make reports that scale with
// what the ISP lists; init's are pinned on the sample, part by part.
TEST_F(ReportCostTest, InitAndRangesMakeTheReportsTheirTracesNeed) {
    const u32 N = rowLen();
    ASSERT_EQ(N, 76u) << "the sample's row";
    // init's first switch applies the whole row with no previous scheme to
    // compare with: its trace, one "can not find val" per key, three per key
    // sent (all but the five scheme keys), and the composite handlers' own
    // lines (the mirror, four day/night times, three thresholds).
    const u32 nFirstSwitch = 1 + N + 3 * (N - 5) + 1 + 4 + 3;
    // The style pipeline and the files on the sample: the merge's 19 lines,
    // the trimming's command count, four file loads and init's own two.
    const u32 nPipeline = 19 + 1 + 4 + 2;
    const u32 arrStyleCmds[] = {34, 2337, 2353, 2321, 65, 66, 81, 82, 770, 771, 162, 163, 164, 165, 166, 167};
    // Ranges of the listed commands whose items are all offered.
    auto fnRanges = [&](size_t p_nCmds) {
        sim::clearIspRanges(-1);
        for (size_t i = 0; i < p_nCmds; ++i) sim::setIspRange(0, arrStyleCmds[i], 1, {0, 1, 2, 3});
    };
    auto fnStyle = [&] {
        testing::internal::CaptureStdout();  // the shutter settings print their items
        ctl().getUIStyleFile();
        testing::internal::GetCapturedStdout();
    };
    auto fnRow = [&] {
        std::string str;
        ctl().getAllParameters(str);
    };
    struct Case {
        std::string strName;
        std::function<void()> fnPrepare;
        std::function<void()> fnOp;
        u32 nReports;
    };
    std::vector<Case> vecCases = {
        {"init, later run", nullptr, [&] { start(); }, nFirstSwitch + nPipeline},
        // No version file: one warning before the scheme files are removed.
        {"init, first run",
         [&] {
             removeFile(SNS_VERSION_FILE);
             for (u32 s = 0; s < P::schemeSum(ctl()); ++s) removeFile(schemeFile(static_cast<int>(s)));
         },
         [&] { start(); }, nFirstSwitch + nPipeline + 1},
        // Its own line and the command count, then per ranged command its
        // line and the default's.
        {"UI style, no range", [&] { fnRanges(0); }, fnStyle, 2},
        {"UI style, one range", [&] { fnRanges(1); }, fnStyle, 2 + 2},
        {"UI style, 16 ranges", [&] { fnRanges(16); }, fnStyle, 2 + 2 * 16},
        {"UI style, more commands listed than are queried",
         [&] {
             fnRanges(16);
             sim::setIspRange(0, 5001, 1, {0});
             sim::setIspRange(0, 5002, 1, {0});
         },
         fnStyle, 2 + 2 * 16},
        // An item the ISP does not offer costs one line more.
        {"UI style, a range dropping two items",
         [&] {
             fnRanges(0);
             sim::setIspRange(0, 96, 0, {0});
         },
         fnStyle, 2 + 2 + 2},
        // Its own line, then a line before and after each correction.
        {"getAllParameters, one range", [&] { fnRanges(1); }, fnRow, 1 + 2},
        {"getAllParameters, 16 ranges", [&] { fnRanges(16); }, fnRow, 1 + 2 * 16},
        {"sensor pass, nothing due",
         [&] {
             fnRanges(0);
             ASSERT_TRUE(ctl().setParamMode(0));
         },
         [&] { ctl().sensorThread(); }, 0},
    };
    for (const Case& c : vecCases) {
        SCOPED_TRACE(c.strName);
        if (c.fnPrepare) c.fnPrepare();
        EXPECT_EQ(reportsOf(c.fnOp), c.nReports);
    }
}
