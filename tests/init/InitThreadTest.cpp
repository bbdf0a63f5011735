// SPDX-License-Identifier: Apache-2.0
// The started sensor thread on a real thread beside host calls: no
// deadlock with a reset that stops the thread under the lock, no torn flags.
#include "InitFixture.h"

TEST_F(InitTest, RealThreadBesideHostCallsAndReset) {
    for (int s = 0; s < 4; ++s) writeScheme(s, with(factory(), {{8000, 2}, {34, 70 + s}}));
    writeVersion(8);
    sim::setManualThreads(false);  // waits stay instant: the thread spins passes
    ISensorController& ctl = start();
    ASSERT_TRUE(P::thread(ctl)->isRunning());

    for (int i = 0; i < 50; ++i) {
        sim::setDayNight(0, i % 2);
        int nCur = -1, nVal = 0;
        EXPECT_TRUE(ctl.setParamScheme(i % 5));
        EXPECT_TRUE(ctl.getParamScheme(nCur));
        EXPECT_TRUE(ctl.getParameter(34, nVal));
        EXPECT_TRUE(ctl.setParamMode(i % 2));
    }
    // The reset holds the lock while it stops and restarts the thread.
    EXPECT_TRUE(ctl.resetParameters());
    EXPECT_EQ(P::flags(ctl) & ~SNS_FLAG_INITED, 0u);
    EXPECT_TRUE(P::thread(ctl)->isRunning());
    ctl.uinit();
    EXPECT_FALSE(P::thread(ctl)->isRunning());
    EXPECT_EQ(P::flags(ctl), SNS_FLAG_INITED);
}
