// SPDX-License-Identifier: Apache-2.0
// The ISP gateway: lens lock, user actions during a replay, the video channel.
#include "DispatchFixture.h"

namespace {

// Covers the three ways out of the controller: doIaCmd to the ISP, doIaCmd_User for user actions,
// and notifyToVideo to the video module. Each test checks whether a call gets through, on which
// channel, and what comes back. A call that is held back returns 0, just like a success, so the
// tests count journal entries as well as checking results.
class GatewayTest : public DispatchTest {};

struct LockCase {
    u32 cmd;
    bool held;  // with the lens lock on
};

// The neighbours 1535/1536 and 1616/1617 mark where holding back begins and ends.
const LockCase g_astLock[] = {
    {1535, false}, {1536, true},  {1552, true},  {1570, true},  {1584, true},
    {1616, true},  {1617, false}, {1632, false}, {1648, false}, {34, false},
};

TEST_F(GatewayTest, LensLockHoldsBackZoomFocusAndLensCommands) {
    SensorZoomFocusParam objLock;
    // Locked comes first, so the second pass also shows that the same controller lets the commands
    // through once the lock is released.
    for (bool bLocked : {true, false}) {
        objLock.setLockZoomFocusEnable(bLocked);
        ctl().setSensorZoomFocusParam(objLock);
        for (const LockCase& st : g_astLock) {
            SCOPED_TRACE(std::to_string(st.cmd) + (bLocked ? " locked" : " unlocked"));
            sim::clearIspJournal();
            sim::setIspValue(0, st.cmd, 77);
            s32 nVal = 5;
            // A read: held back, the value stays as the caller had it.
            EXPECT_EQ(ctl().doIaCmd(st.cmd, IA_CMD_OPT_GET, &nVal), 0);
            bool bHeld = bLocked && st.held;
            EXPECT_EQ(sim::ispJournal().size(), bHeld ? 0u : 1u);
            EXPECT_EQ(nVal, bHeld ? 5 : 77);
        }
    }
}

TEST_F(GatewayTest, SendsOnCameraChannelAndPassesResultBack) {
    // The ISP channel is the camera number minus one, so camera 3 uses channel 2.
    struct Case {
        int camera;
        int channel;
        int fault;
    } astCases[] = {{1, 0, 0}, {1, 0, -7}, {3, 2, 0}, {2, 1, 12}};
    for (const Case& st : astCases) {
        makeController(st.camera);
        sim::clearIspJournal();
        if (st.fault) sim::failIsp(34, IA_CMD_OPT_SET, st.fault);
        s32 nVal = 60;
        // Negative and positive results both come back unchanged, as -7 and 12 show.
        EXPECT_EQ(ctl().doIaCmd(34, IA_CMD_OPT_SET, &nVal), st.fault);
        std::vector<sim::IspCall> vec = sim::ispJournal();
        ASSERT_EQ(vec.size(), 1u);
        EXPECT_EQ(vec[0].channel, st.channel);
        EXPECT_EQ(vec[0].firstWord, 60);
        sim::clearIspFaults();
    }
}

TEST_F(GatewayTest, TracesAroundEachCommand) {
    writeSwitch(6);
    sim::setIspValue(0, 2368, 3);
    s32 nVal = 1;
    // The value starts at 1 and the ISP answers 3, so the begin line shows what the caller passed
    // and the end line what was read.
    std::string strOut = captured([&] { ctl().doIaCmd(2368, IA_CMD_OPT_GET, &nVal); });
    EXPECT_TRUE(has(strOut, "[sensor dbg] file:"));
    EXPECT_TRUE(has(strOut, "====================== cmd:2368 dir:1 val:1 ======m_nCameraID=(1)===============begin\n"));
    EXPECT_TRUE(has(strOut, "====================== cmd:2368 dir:1 val:3 =====================end\n"));

    // Below level 6 both stay silent.
    writeSwitch(5);
    EXPECT_EQ(captured([&] { ctl().doIaCmd(2368, IA_CMD_OPT_GET, &nVal); }), "");
}

// Initing, resetting, restoring and switching each block a user action; inited and uniniting do
// not. The last case shows that a blocking flag wins even when inited is set too.
TEST_F(GatewayTest, UserActionsDroppedDuringReplay) {
    struct Case {
        u32 flags;
        bool sent;
    } astCases[] = {
        {0, true},
        {SNS_FLAG_INITED, true},
        {SNS_FLAG_UNINITING, true},
        {SNS_FLAG_INITING, false},
        {SNS_FLAG_RESETTING, false},
        {SNS_FLAG_RESTORING, false},
        {SNS_FLAG_SWITCHING, false},
        {SNS_FLAG_INITED | SNS_FLAG_SWITCHING, false},
    };
    writeSwitch(6);
    for (const Case& st : astCases) {
        SCOPED_TRACE(st.flags);
        P::setFlags(ctl(), st.flags);
        sim::clearIspJournal();
        // The fault makes the outcomes distinct: a command that was sent returns -4, a dropped one
        // returns 0.
        sim::failIsp(KEY_AUTO_FOCUS_ONCE, IA_CMD_OPT_SET, -4);
        s32 nVal = 1;
        int nRet = 99;
        std::string strOut = captured([&] { nRet = ctl().doIaCmd_User(KEY_AUTO_FOCUS_ONCE, IA_CMD_OPT_SET, &nVal); });
        EXPECT_EQ(nRet, st.sent ? -4 : 0);
        EXPECT_EQ(sim::ispJournal().size(), st.sent ? 1u : 0u);
        EXPECT_EQ(has(strOut, "ignored auto focus once !!!\n"), !st.sent);
        EXPECT_EQ(P::flags(ctl()), st.flags) << "flags are only read";
        sim::clearIspFaults();
    }
}

TEST_F(GatewayTest, NotifyPicksVideoChannelAndReturnsModuleResult) {
    struct Case {
        int camera;
        int deviceType;
        // Video channels use the camera number itself, without the minus one of the ISP side;
        // device type 13 gives channel 1.
        int channel;
    } astCases[] = {{1, 1, 1}, {3, 1, 3}, {1, 13, 1}, {2, 13, 1}};
    for (const Case& st : astCases) {
        makeController(st.camera, st.deviceType);
        // The video module outlives each controller, so its journal must be emptied for the count
        // of two below to hold.
        m_objVideo.clear();
        EXPECT_EQ(ctl().notifyToVideo(2370, 4), 0);
        m_objVideo.failNotify(2370, -3);
        EXPECT_EQ(ctl().notifyToVideo(2370, 5), -3);
        std::vector<sim::VideoCall> vec = m_objVideo.journal();
        ASSERT_EQ(vec.size(), 2u);
        EXPECT_EQ(vec[0].channel, st.channel);
        EXPECT_EQ(vec[0].cmd, 2370);
        EXPECT_EQ(vec[0].value, 4);
    }
    // Device type 13 always runs as camera 2, yet its video is channel 1.
    EXPECT_EQ(P::cameraId(ctl()), 2);
}

TEST_F(GatewayTest, NotifyWithoutVideoModuleSucceeds) {
    // The fault is set on the module before it is detached, so a call that still reached it would
    // show up as something other than 0.
    m_objVideo.failNotify(-1, -3, false);
    ctl().setVideoStreamModule(nullptr);
    EXPECT_EQ(ctl().notifyToVideo(2370, 1), 0);
    EXPECT_TRUE(m_objVideo.journal().empty());
}

}  // namespace
