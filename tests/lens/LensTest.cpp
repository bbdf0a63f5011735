// SPDX-License-Identifier: Apache-2.0
// Lens and direct ISP controls: which commands reach the ISP, in which order,
// the zoom table, the failure rules and the lens lock.
#include <functional>
#include <string>
#include <vector>
#include "SensorFixture.h"

namespace {

// One expected ISP call. The setter tables write the direction as 0, and a read, as in the lens
// lock test, as 1. A read carries no value to compare, so its value is just 0.
struct Sent {
    u32 cmd;
    int dir;
    s32 value;  // compared for sets only
};

// Compares the whole journal, in order, with the wanted calls. Nothing is cleared here, so a
// caller must clear the journal before the calls it wants to check. The size check comes first
// because it ends this helper before a longer journal could index past the wanted list; the
// calling test still goes on.
void expectCalls(const std::vector<Sent>& p_vecWant, const std::string& p_strWhat) {
    std::vector<sim::IspCall> vecGot = sim::ispJournal();
    ASSERT_EQ(vecGot.size(), p_vecWant.size()) << p_strWhat;
    for (size_t i = 0; i < vecGot.size(); ++i) {
        EXPECT_EQ(vecGot[i].cmd, p_vecWant[i].cmd) << p_strWhat << " call " << i;
        EXPECT_EQ(vecGot[i].dir, p_vecWant[i].dir) << p_strWhat << " call " << i;
        if (p_vecWant[i].dir == IA_CMD_OPT_SET) {
            EXPECT_EQ(vecGot[i].firstWord, p_vecWant[i].value) << p_strWhat;
        }
        // The fixture's controller is given no channel ID, and its calls are expected on channel
        // 0.
        EXPECT_EQ(vecGot[i].channel, 0) << p_strWhat;
    }
}

class LensTest : public SandboxTest {
protected:
    // Used as constructed: no test in this file calls init, so these controls are expected to work
    // without a style or stored rows.
    ISensorController m_objCtl;

    // Starts from a fresh parameter object, so every field but the lock goes back to its
    // constructed value.
    void setLock(bool p_bLock) {
        SensorZoomFocusParam objParam;
        objParam.setLockZoomFocusEnable(p_bLock);
        m_objCtl.setSensorZoomFocusParam(objParam);
    }
};

}  // namespace

// A focus move first sends command 1536 with 1, and an iris move first sends 16 with 3. The zoom
// and value setters send a single command.
TEST_F(LensTest, SettersSendTheirCommandsInOrder) {
    struct Case {
        const char* name;
        std::function<bool(ISensorController&)> call;
        std::vector<Sent> want;
    } cases[] = {
        {"focusFar", [](ISensorController& c) { return c.focusFar(); }, {{1536, 0, 1}, {1554, 0, 1}}},
        {"focusNear", [](ISensorController& c) { return c.focusNear(); }, {{1536, 0, 1}, {1553, 0, 1}}},
        {"irisUp", [](ISensorController& c) { return c.irisUp(); }, {{16, 0, 3}, {83, 0, 1}}},
        {"irisDown", [](ISensorController& c) { return c.irisDown(); }, {{16, 0, 3}, {84, 0, 1}}},
        {"zoomIn", [](ISensorController& c) { return c.zoomIn(); }, {{1569, 0, 1}}},
        {"zoomOut", [](ISensorController& c) { return c.zoomOut(); }, {{1570, 0, 1}}},
        {"setZoomValue", [](ISensorController& c) { return c.setZoomValue(24576); }, {{1568, 0, 24576}}},
        {"setPTZRunState", [](ISensorController& c) { return c.setPTZRunState(2); }, {{1632, 0, 2}}},
        {"setFocusValue", [](ISensorController& c) { return c.setFocusValue(777); }, {{1552, 0, 777}}},
        {"setFocusMode", [](ISensorController& c) { return c.setFocusMode(4); }, {{1536, 0, 4}}},
    };
    for (const Case& c : cases) {
        sim::clearIspJournal();
        EXPECT_TRUE(c.call(m_objCtl)) << c.name;
        expectCalls(c.want, c.name);
    }
}

TEST_F(LensTest, GettersReadTheirCommand) {
    struct Case {
        u32 cmd;
        std::function<bool(ISensorController&, s32&)> call;
    } cases[] = {
        {1552, [](ISensorController& c, s32& v) { return c.getFocusValue(v); }},
        {1536, [](ISensorController& c, s32& v) { return c.getFocusMode(v); }},
        {153, [](ISensorController& c, s32& v) { return c.getDNState(v); }},
        {2368, [](ISensorController& c, s32& v) { return c.getWDR(v); }},
        {1648,
         [](ISensorController& c, s32& v) {
             // getAFStatistic wants an unsigned int, so it reads into a local that is cast to fit
             // the table's common signature.
             unsigned int n = 0;
             bool b = c.getAFStatistic(n);
             v = static_cast<s32>(n);
             return b;
         }},
    };
    for (const Case& c : cases) {
        // The planted value differs from the starting 0 of nVal, so a getter that returns true
        // without reading would be noticed.
        sim::setIspValue(0, c.cmd, 4242);
        sim::clearIspJournal();
        s32 nVal = 0;
        EXPECT_TRUE(c.call(m_objCtl, nVal)) << c.cmd;
        EXPECT_EQ(nVal, 4242) << c.cmd;
        expectCalls({{c.cmd, IA_CMD_OPT_GET, 0}}, std::to_string(c.cmd));
        // The failure is set after the good read and names this row's command only, so the rows
        // that follow still read normally.
        sim::failIsp(c.cmd, IA_CMD_OPT_GET, -1);
        EXPECT_FALSE(c.call(m_objCtl, nVal)) << c.cmd;
    }
}

TEST_F(LensTest, FirstCommandFailure) {
    // The exposure mode must be set before an iris move; the focus mode need not.
    sim::failIsp(16, IA_CMD_OPT_SET, -1);
    EXPECT_FALSE(m_objCtl.irisUp());
    // The refused command is itself in the journal; what matters is that 83, the move, does not
    // follow it.
    expectCalls({{16, 0, 3}}, "irisUp");

    sim::clearIspJournal();
    sim::failIsp(1536, IA_CMD_OPT_SET, -1);
    EXPECT_TRUE(m_objCtl.focusNear());
    expectCalls({{1536, 0, 1}, {1553, 0, 1}}, "focusNear");

    // The result of a focus call is that of the move: 1553 failing makes it false, while 1536
    // failing above did not.
    sim::failIsp(1553, IA_CMD_OPT_SET, -4);
    EXPECT_FALSE(m_objCtl.focusNear());
    sim::failIsp(84, IA_CMD_OPT_SET, -4);
    EXPECT_FALSE(m_objCtl.irisDown());
}

// Positions between two table entries are interpolated. 20480 lies halfway from 16384 (1000) to
// 24576 (2000), giving 1500. 16385 is 1/8192 of that way, about 0.12, and still gives 1001, so a
// fraction is rounded up. Below the first entry the result stays 1000.
TEST_F(LensTest, ZoomValueFromPosition) {
    struct Case {
        s32 position;
        int zoom;
    } cases[] = {
        {0, 1000},
        {16384, 1000},
        {16385, 1001},
        {20480, 1500},
        {24576, 2000},
        {29248, 5500},
        {31328, 15500},
        {31424, 16000},
        // Beyond the table, and a position that reads as a huge unsigned value.
        {31425, 16000},
        {-1, 16000},
    };
    for (const Case& c : cases) {
        sim::setIspValue(0, 1568, c.position);
        // The odd start value shows whether the call wrote the zoom at all.
        int nPos = 0, nZoom = -7;
        EXPECT_TRUE(m_objCtl.getZoomValue(nPos, nZoom)) << c.position;
        EXPECT_EQ(nPos, c.position);
        EXPECT_EQ(nZoom, c.zoom) << c.position;
    }
    // Every table entry is a whole step.
    const s32 anTable[] = {16384, 24576, 27264, 28672, 29056, 29440, 29728, 30016,
                           30208, 30400, 30560, 30720, 30912, 31104, 31232, 31424};
    for (int j = 0; j < 16; ++j) {
        sim::setIspValue(0, 1568, anTable[j]);
        int nPos = 0, nZoom = 0;
        m_objCtl.getZoomValue(nPos, nZoom);
        EXPECT_EQ(nZoom, (j + 1) * 1000) << j;
    }

    // With the position unreadable the call fails and must leave the caller's zoom as it was.
    sim::failIsp(1568, IA_CMD_OPT_GET, -1);
    int nPos = 5, nZoom = 5;
    EXPECT_FALSE(m_objCtl.getZoomValue(nPos, nZoom));
    EXPECT_EQ(nZoom, 5);
}

TEST_F(LensTest, LensLockHoldsBackLensCommandsOnly) {
    setLock(true);
    // The ISP holds a position worth 16000 while the caller passes one worth 1500, so the result
    // tells which of the two was used.
    sim::setIspValue(0, 1568, 31424);
    int nPos = 20480, nZoom = 0;
    EXPECT_TRUE(m_objCtl.getZoomValue(nPos, nZoom));
    EXPECT_EQ(nPos, 20480);  // caller's value kept, zoom computed from it
    EXPECT_EQ(nZoom, 1500);
    EXPECT_TRUE(m_objCtl.focusFar());
    EXPECT_TRUE(m_objCtl.zoomIn());
    EXPECT_TRUE(m_objCtl.setFocusMode(1));
    // The held-back calls return true although nothing was sent. The empty journal also shows that
    // getZoomValue did not read the position.
    EXPECT_TRUE(sim::ispJournal().empty());

    EXPECT_TRUE(m_objCtl.irisUp());
    EXPECT_TRUE(m_objCtl.setPTZRunState(1));
    int nState = 0;
    EXPECT_TRUE(m_objCtl.getDNState(nState));
    expectCalls({{16, 0, 3}, {83, 0, 1}, {1632, 0, 1}, {153, 1, 0}}, "unlocked commands");
    setLock(false);
}

// The text is cut at 50 characters: a reply of 60 comes back as its first 50. A good read replaces
// the caller's string, and a failed one leaves it alone.
TEST_F(LensTest, CameraVersionText) {
    struct Case {
        std::string reply;
        std::string want;
    } cases[] = {
        {"V1.2.3", "V1.2.3"},
        {std::string(50, 'x'), std::string(50, 'x')},
        {std::string(60, 'y'), std::string(50, 'y')},
    };
    for (const Case& c : cases) {
        sim::setVersionText(0, c.reply);
        std::string strVer = "old";
        EXPECT_TRUE(m_objCtl.getCameraVerInf(strVer));
        EXPECT_EQ(strVer, c.want);
    }
    sim::failIsp(2496, IA_CMD_OPT_GET, -1);
    std::string strVer = "kept";
    EXPECT_FALSE(m_objCtl.getCameraVerInf(strVer));
    EXPECT_EQ(strVer, "kept");
}
