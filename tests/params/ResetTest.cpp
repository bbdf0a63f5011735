// SPDX-License-Identifier: Apache-2.0
// Whole-controller journeys over the sandbox flash: one change from the host
// to the next start, the factory reset, repeated init/uinit cycles, the
// sample tree, and the lock the host operations hold while applying.
#include <algorithm>
#include <functional>
#include "RefCountManager.h"
#include "SensorDebug.h"
#include "ParamsFixture.h"

namespace {

// Looks for a matching write anywhere in the journal, whatever its position or number of repeats,
// because init and reset also send other keys that the callers here do not care about.
bool sent(u32 p_nCmd, s32 p_nValue) {
    std::vector<sim::IspCall> vec = sim::ispJournal();
    return std::any_of(vec.begin(), vec.end(), [&](const sim::IspCall& st) {
        return st.dir == IA_CMD_OPT_SET && st.cmd == p_nCmd && st.firstWord == p_nValue;
    });
}

}  // namespace

// Follows brightness 60 through each station: the ISP and row 0 on the change, the scheme file on
// flush, then the ISP, the row and the getter of a second controller.
TEST_F(ParamsTest, OneChangeTravelsFromTheHostToTheNextStart) {
    writeStyle();
    initController();
    EXPECT_EQ(rowVal(0, KEY_BRIGHTNESS), 50);
    EXPECT_EQ(ctl().setParameter(KEY_BRIGHTNESS, 60, true), 0);
    EXPECT_TRUE(sent(34, 60));
    EXPECT_EQ(ctl().flush(), 0);
    std::vector<KeyVal> vecStored = readRows(schemeFile(0));
    ASSERT_EQ(vecStored.size(), paramsFactoryRow().size());
    // Index 5 is the first image key, because the five schedule keys 8000 to 8004 come before it
    // in row order.
    EXPECT_EQ(vecStored[5].key, 34u);
    EXPECT_EQ(vecStored[5].value, 60);

    initController();  // a new controller over the same flash
    // The journal was emptied just before the second init, so this 60 was sent by init from the
    // stored file and not by the earlier change.
    EXPECT_TRUE(sent(34, 60));
    EXPECT_EQ(rowVal(0, KEY_BRIGHTNESS), 60);
    int nVal = 0;
    EXPECT_TRUE(ctl().getParameter(KEY_BRIGHTNESS, nVal));
    EXPECT_EQ(nVal, 60);
}

TEST_F(ParamsTest, FactoryResetRewritesEverySchemeFile) {
    writeStyle();
    initController();
    EXPECT_EQ(ctl().setParameter(KEY_BRIGHTNESS, 60, true), 0);
    EXPECT_EQ(ctl().flush(), 0);
    std::vector<KeyVal> vecOther = paramsFactoryRow();
    // Scheme 2 is not current and its file is altered behind the controller's back. A reset that
    // rewrote only the current scheme would leave this 99 in place.
    vecOther[6].value = 99;
    writeRows(schemeFile(2), vecOther);
    const std::string strVersion = readFile("/mnt/mtd/code/config_file/snsversion.cfg");
    sim::clearIspJournal();

    const u32 nWaits = sim::waitCount();
    EXPECT_TRUE(ctl().resetParameters());
    // The pass of the init inside the reset runs on the thread that holds
    // the lock: it does not wait, which would only make the reset longer.
    EXPECT_EQ(sim::waitCount(), nWaits);
    EXPECT_TRUE(sent(34, 50));  // the factory value reached the ISP
    for (int s = 0; s < 4; ++s) EXPECT_EQ(rowsText(readRows(schemeFile(s))), rowsText(paramsFactoryRow())) << s;
    // The reset replaces the scheme files but has to leave the version file with the content it
    // had before.
    EXPECT_EQ(readFile("/mnt/mtd/code/config_file/snsversion.cfg"), strVersion);
    EXPECT_EQ(P::curScheme(ctl()), 0);
    EXPECT_EQ(P::flags(ctl()) & SNS_FLAG_RESETTING, 0u);
    EXPECT_EQ(ctl().getSensorStatus(), 1);
    EXPECT_EQ(rowVal(0, KEY_BRIGHTNESS), 50);
}

// Each case starts with module 7 and two schemes, then resets at its own debug level. Level 6 with
// a matching hardware entry switches to module 9 and three schemes; level 1, or an entry for
// another model, keeps what init was given.
TEST_F(ParamsTest, FactoryResetTakesTheModuleConfigurationByDebugLevel) {
    struct Case {
        int nLevel;
        const char* szListedModel;
        int nModuleId;
        u32 nSchemeSum;
    } cases[] = {
        {1, "Hi3516AV100", 7, 2},  // reuses what the controller held
        {6, "Hi3516AV100", 9, 3},  // re-read for this machine
        {6, "OtherModel", 7, 2},   // nothing listed for this machine: held
    };
    for (const Case& k : cases) {
        writeStyle();
        writeFile(SNS_MODULE_CONFIG, std::string("<moduleConfig><hardware model=\"") + k.szListedModel +
                                         "\" code=\"IPC-A100\"><module id=\"9\" parameters=\"p\" "
                                         "detail=\"(max_scheme=3)\"/></hardware></moduleConfig>");
        // Init runs at level 1 in every case, so the level under test affects the reset alone.
        writeSwitch(1);
        initController(1, "(max_scheme=2)");
        ASSERT_EQ(P::schemeSum(ctl()), 2u);
        writeSwitch(k.nLevel);
        captured([&] { EXPECT_TRUE(ctl().resetParameters()); });
        // Put back at once, so that neither the checks below nor the next case runs at the level
        // under test.
        writeSwitch(1);
        EXPECT_EQ(ctl().getSensorType(), k.nModuleId) << k.nLevel << " " << k.szListedModel;
        EXPECT_EQ(P::schemeSum(ctl()), k.nSchemeSum) << k.nLevel << " " << k.szListedModel;
        for (u32 s = 0; s < k.nSchemeSum; ++s) EXPECT_TRUE(exists(schemeFile(s))) << s;
        drop();
    }
}

// The refusal has to come before any side effect: no system command, no ISP call, and a status
// that stays 0.
TEST_F(ParamsTest, FactoryResetOfAControllerThatNeverRanInitDoesNothing) {
    ISensorController c;
    captured([&] { EXPECT_FALSE(c.resetParameters()); });
    EXPECT_TRUE(sim::systemCommands().empty());
    EXPECT_EQ(c.getSensorStatus(), 0);
    EXPECT_TRUE(sim::ispJournal().empty());
}

TEST_F(ParamsTest, RepeatedInitAndUinitCyclesGiveTheSameController) {
    writeStyle();
    size_t nRecords = RefCountManager::getInstance()->liveRecords();
    ISensorController c;
    c.setVideoStreamModule(&m_objVideo);
    std::string strFirst;
    for (int nCycle = 0; nCycle < 3; ++nCycle) {
        // The same object is initialised again, so anything uinit failed to put back would show up
        // in the next cycle as a different row length, command count or parameter text.
        ASSERT_TRUE(c.init(ModuleConfigure(7, "", "")));
        EXPECT_EQ(P::keyValSum(c), paramsFactoryRow().size());
        EXPECT_EQ(P::keyCmdNum(c), 138u);
        std::string strAll;
        EXPECT_TRUE(c.getAllParameters(strAll));
        if (0 == nCycle) strFirst = strAll;
        EXPECT_EQ(strAll, strFirst) << nCycle;

        c.uinit();
        EXPECT_EQ(P::rows(c), nullptr);
        EXPECT_EQ(P::tmpRow(c), nullptr);
        EXPECT_EQ(P::workRow(c), nullptr);
        EXPECT_EQ(P::keyCmdMap(c), nullptr);
        EXPECT_EQ(P::curScheme(c), -1);
        EXPECT_EQ(P::keyValSum(c), 0u);
        // Released storage answers nothing rather than reading freed rows.
        std::string strNone;
        EXPECT_FALSE(c.getAllParameters(strNone));
        // With the current scheme back at -1 there is nothing to store, and flush reports that as
        // success.
        EXPECT_EQ(c.flush(), 0);
    }
    EXPECT_EQ(RefCountManager::getInstance()->liveRecords(), nRecords + 3);
}

TEST_F(ParamsTest, SampleFlashRoundTripsItsParameterString) {
    copySample();
    drop();
    m_pCtl.reset(new ISensorController());
    m_pCtl->setVideoStreamModule(&m_objVideo);
    ASSERT_TRUE(m_pCtl->init(ModuleConfigure(1, "sensor=imx290", "(max_scheme=4)(isInfrared=1)(hasWDR=1)")));
    // This test calls init itself instead of using initController, so it sets the flag by hand;
    // without it drop() would destroy the controller without calling uinit.
    m_bInited = true;

    std::string strAll;
    ASSERT_TRUE(ctl().getAllParameters(strAll));
    EXPECT_EQ(strAll, rowsText(row(0)));
    ASSERT_FALSE(strAll.empty());
    sim::clearIspJournal();
    // The text comes from the current row, so with recording on each pair equals the stored value
    // and is skipped. This ties the printed format to the one the parser reads.
    EXPECT_EQ(ctl().setParameters(strAll, true), 0);  // every pair is already current
    EXPECT_TRUE(ispCalls().empty());
    EXPECT_EQ(ctl().flush(), 0);
    EXPECT_EQ(rowsText(readRows(schemeFile(0))), strAll);
    EXPECT_TRUE(ctl().resetParameters());
    // Row 0 is read again after the reset, since the factory values may differ from the sample's
    // stored ones in strAll.
    EXPECT_EQ(rowsText(readRows(schemeFile(0))), rowsText(row(0)));
}

// The video module hears of a mirror change from inside the apply loop, so
// it can tell whether the host operation around it holds the controller lock.
class LockProbeVideo : public sim::SimVideoStreamModule {
public:
    // Records the lock state at the moment of the notification, then passes the call on so that
    // the simulated module behaves as usual. Without a controller set it only passes the call on.
    int notifySensorCmd(int p_nChannel, int p_nCmd, int p_nValue) const override {
        if (m_pCtl) m_vecHeld.push_back(SensorControllerProbe::mutex(*m_pCtl).IsHeldByCurrentThread());
        return sim::SimVideoStreamModule::notifySensorCmd(p_nChannel, p_nCmd, p_nValue);
    }
    ISensorController* m_pCtl = nullptr;
    // Mutable because the overridden notification is const and still has to note what it saw.
    mutable std::vector<bool> m_vecHeld;
};

// Each operation is picked so that it makes the video module hear of the mirror key, which is the
// only point where the test can look at the lock from inside.
TEST_F(ParamsTest, HostOperationsHoldTheLockWhileApplying) {
    struct Case {
        const char* szName;
        std::function<void(ISensorController&)> fnRun;
    } cases[] = {
        {"setParameter", [](ISensorController& c) { c.setParameter(KEY_MIRROR, 1, true); }},
        {"setParameters", [](ISensorController& c) { c.setParameters(std::string("(2384,2)"), true); }},
        {"setMirrorMode", [](ISensorController& c) { c.setMirrorMode(3); }},
        {"restore", [](ISensorController& c) { c.restore(KEY_MIRROR); }},
        {"resetToLastParameters",
         [](ISensorController& c) {
             // Stores mirror 0 first and then changes it to 1, so that going back to the file is a
             // real change and has something to apply.
             c.flush();
             c.setParameter(KEY_MIRROR, 1, true);
             c.resetToLastParameters();
         }},
    };
    LockProbeVideo objVideo;
    for (const Case& k : cases) {
        rowsController();
        ctl().setVideoStreamModule(&objVideo);
        objVideo.m_pCtl = &ctl();
        objVideo.m_vecHeld.clear();
        k.fnRun(ctl());
        // Without this check an operation that never notified the module would pass, because the
        // loop below would have nothing to test.
        ASSERT_FALSE(objVideo.m_vecHeld.empty()) << k.szName;
        for (bool bHeld : objVideo.m_vecHeld) EXPECT_TRUE(bHeld) << k.szName;
        // The lock must also be free again afterwards, or a host call from another thread would
        // block.
        EXPECT_FALSE(P::mutex(ctl()).IsHeldByCurrentThread()) << k.szName;
        // The next rowsController() destroys this controller, so the probe must let go of the
        // pointer first.
        objVideo.m_pCtl = nullptr;
    }
}
