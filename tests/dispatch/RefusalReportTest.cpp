// SPDX-License-Identifier: Apache-2.0
// What a host sees when the ISP refuses, as the porting guide states it: a
// refused SET through setParameter answers the negated key, keeps the row's
// value and makes the error trace only for the ISP codes -1, -4 and -5 (at
// debug level 6 and above); a refused GET through getParameter (of a key the
// current row lacks) answers false with an assertion report at every level.
#include "DispatchFixture.h"
#include "IspCommands.h"

namespace {

class RefusalReportTest : public DispatchTest {
protected:
    void SetUp() override {
        DispatchTest::SetUp();
        install(standardRow());
    }
};

struct SetRefusal {
    int nIspResult;
    int nLevel;
    bool bTrace;  // the "[sensor err]" line of the apply loop
};

const SetRefusal g_astSetRefusals[] = {
    {-1, 6, true},  {-4, 6, true},  {-5, 9, true}, {-1, 5, false},
    {-3, 9, false}, {-2, 9, false}, {1, 9, false}, {-34, 9, false},
};

TEST_F(RefusalReportTest, RefusedSetAnswersTheNegatedKeyAndTracesTheGuidesCodes) {
    for (const SetRefusal& st : g_astSetRefusals) {
        SCOPED_TRACE(std::to_string(st.nIspResult) + " at level " + std::to_string(st.nLevel));
        writeSwitch(st.nLevel);
        sim::failIsp(KEY_BRIGHTNESS, IA_CMD_OPT_SET, st.nIspResult);
        int nRet = 0;
        std::string strOut = captured([&] { nRet = ctl().setParameter(KEY_BRIGHTNESS, 150, true); });
        EXPECT_EQ(nRet, -static_cast<int>(KEY_BRIGHTNESS));
        EXPECT_EQ(row(0, KEY_BRIGHTNESS), 50);  // not recorded
        ASSERT_FALSE(sim::ispJournal().empty());
        EXPECT_EQ(sim::ispJournal().back().result, st.nIspResult);
        std::string strLine =
            "set KEY_BRIGHTNESS (34,150) func:&ISensorController::doIaCmd ia_cmd:34 ~~~failed ia_ret=" +
            std::to_string(st.nIspResult) + "\n";
        EXPECT_EQ(has(strOut, strLine), st.bTrace) << strOut;
        EXPECT_EQ(has(strOut, "[sensor err]"), st.bTrace) << strOut;
        EXPECT_FALSE(has(strOut, "[sensor assert]")) << strOut;
        sim::clearIspFaults();
        sim::clearIspJournal();
    }
}

TEST_F(RefusalReportTest, RefusedGetAnswersFalseWithAnAssertionReport) {
    for (int nLevel : {0, 1, 9}) {
        SCOPED_TRACE(nLevel);
        writeSwitch(nLevel);
        // A key the current row lacks is read from the ISP.
        sim::failIsp(IA_CMD_AF_STATISTIC, IA_CMD_OPT_GET, -3);
        int nVal = 0;
        bool bOk = true;
        std::string strOut = captured([&] { bOk = ctl().getParameter(IA_CMD_AF_STATISTIC, nVal); });
        EXPECT_FALSE(bOk);
        EXPECT_TRUE(has(strOut, "SNS_SUCCESS == doIaCmd(p_nKey, IA_CMD_OPT_GET, &p_nVal)")) << strOut;
        sim::clearIspFaults();
    }
}

}  // namespace
