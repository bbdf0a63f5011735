// SPDX-License-Identifier: Apache-2.0
// Controller record after construction, and the small accessors.
#include "RefCountManager.h"
#include "SensorFixture.h"

// Checks a controller's starting values, its small accessors and its teardown, reading internal
// state through SensorControllerProbe. None of these tests calls init(), which is why the rows,
// the command map and the video module are still null. The fixture adds nothing to the sandbox it
// inherits.
class ControllerTest : public SandboxTest {};

TEST_F(ControllerTest, ConstructionValues) {
    ISensorController c;
    using P = SensorControllerProbe;
    EXPECT_EQ(c.getSensorStatus(), 0);
    bool b = false;
    EXPECT_TRUE(c.getShowWDRFalg(b));
    EXPECT_TRUE(b);
    EXPECT_TRUE(c.getShowBeawayFalg(b));
    EXPECT_TRUE(b);
    EXPECT_EQ(P::cameraId(c), 1);
    EXPECT_EQ(P::curScheme(c), -1);
    EXPECT_EQ(P::lastScheme(c), -1);
    EXPECT_EQ(P::paramMode(c), 1);
    EXPECT_EQ(P::keyValSum(c), 0u);
    EXPECT_EQ(P::keyCmdNum(c), 150u);
    EXPECT_EQ(P::version(c), 8u);
    EXPECT_EQ(P::lastSchedule(c), 255);
    EXPECT_EQ(P::flags(c), 0u);
    EXPECT_EQ(P::rows(c), nullptr);
    EXPECT_EQ(P::keyCmdMap(c), nullptr);
    EXPECT_EQ(P::video(c), nullptr);
    EXPECT_FALSE(P::lprMode(c));
    // ASSERT rather than EXPECT, because the next two checks dereference the thread.
    ASSERT_NE(P::thread(c), nullptr);
    EXPECT_EQ(P::thread(c)->getName(), "SensorThread");
    EXPECT_FALSE(P::thread(c)->isRunning());
}

TEST_F(ControllerTest, ChannelIdFollowsDeviceType) {
    struct Case {
        int nDeviceType;
        int nChannel;
        // Type 13 yields 2 for channel 1 and channel 3 alike; the other listed types pass the
        // channel through, as with type 0 and channel 4.
        int nExpected;
    } cases[] = {{13, 1, 2}, {13, 3, 2}, {1, 1, 1}, {1, 3, 3}, {8, 2, 2}, {0, 4, 4}};
    for (const Case& k : cases) {
        // Written before the controller is built, so the new type is in place for both the
        // constructor and setChannelID().
        writeMachineInfo(k.nDeviceType);
        ISensorController c;
        c.setChannelID(k.nChannel);
        EXPECT_EQ(SensorControllerProbe::cameraId(c), k.nExpected) << "device type " << k.nDeviceType;
    }
}

TEST_F(ControllerTest, BeawayFlagIsProcessWide) {
    ISensorController a, b;
    a.setShowBeawayFalg(false);
    bool bShow = true;
    b.getShowBeawayFalg(bShow);
    EXPECT_FALSE(bShow);
    EXPECT_FALSE(getshowBeawayFalg());
    // Also puts the flag back to true: it outlives both controllers, and the construction test
    // expects true.
    b.setShowBeawayFalg(true);
    a.getShowBeawayFalg(bShow);
    EXPECT_TRUE(bShow);
}

TEST_F(ControllerTest, DisplayAndZoomFocusAccessors) {
    ISensorController c;
    c.setShowWDRFalg(false);
    bool b = true;
    c.getShowWDRFalg(b);
    EXPECT_FALSE(b);
    SensorZoomFocusParam in, out;
    in.setLockZoomFocusEnable(true);
    EXPECT_EQ(c.setSensorZoomFocusParam(in), 0);
    EXPECT_EQ(c.getSensorZoomFocusParam(out), 0);
    EXPECT_TRUE(out.getLockZoomFocusEnable());
    EXPECT_EQ(c.getSensorType(), 0);
    c.printDebugMsg();
}

TEST_F(ControllerTest, DestroyingAnUninitialisedControllerReleasesTheThread) {
    size_t nBefore = RefCountManager::getInstance()->liveRecords();
    {
        ISensorController c;
        // A live controller accounts for three records, and the check after the scope requires
        // that its destructor returns them.
        EXPECT_EQ(RefCountManager::getInstance()->liveRecords(), nBefore + 3);
        c.uinit();  // never initialised: nothing to do
        EXPECT_EQ(SensorControllerProbe::flags(c), 0u);
    }
    EXPECT_EQ(RefCountManager::getInstance()->liveRecords(), nBefore);
    EXPECT_TRUE(sim::ispJournal().empty());
}
