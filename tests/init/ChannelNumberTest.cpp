// SPDX-License-Identifier: Apache-2.0
// Channel numbers that name no channel (0, negatives, INT_MIN, where the ISP
// channel below it does not exist): checked before the ISP channel is worked
// out, so nothing reaches the ISP and no arithmetic overflows; the
// controller still starts over the stored schemes.
#include <climits>
#include <string>
#include "CapturedReports.h"
#include "InitFixture.h"

TEST_F(InitTest, ChannelNumbersWithoutAnIspChannelReachNoIsp) {
    for (int nChannel : {INT_MIN, -1, 0}) {
        resetWorld();
        const std::string strWhat = "channel " + std::to_string(nChannel);
        Captured stInit = capture([&] { start(nChannel); });
        EXPECT_TRUE(stInit.reported("m_nCameraID >= 1")) << strWhat;
        EXPECT_TRUE(stInit.has("channel(" + std::to_string(nChannel) + ") has no ISP channel")) << strWhat;
        EXPECT_EQ(P::keyValSum(*m_pCtl), factory().size()) << strWhat;

        int nSet = 0, nCheck = 0, nDefault = 0;
        bool bRange = true, bAll = true;
        std::string strRange, strCheck = "(1,0,0)", strAll;
        capture([&] {
            nSet = m_pCtl->setParameter(KEY_BRIGHTNESS, 61, true);
            bRange = m_pCtl->getSensorParamRange(49, nDefault, strRange);
            nCheck = m_pCtl->SensorCheck(strCheck);
            bAll = m_pCtl->getAllParameters(strAll);
        });
        EXPECT_NE(nSet, SNS_SUCCESS) << strWhat;
        EXPECT_FALSE(bRange) << strWhat;
        EXPECT_EQ(nCheck, -1) << strWhat;
        EXPECT_TRUE(bAll) << strWhat;  // the row, uncorrected
        EXPECT_TRUE(sim::ispJournal().empty()) << strWhat << ": " << sim::ispJournal().size() << " ISP calls";
    }
}
