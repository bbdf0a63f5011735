// SPDX-License-Identifier: Apache-2.0
// Refusals from outside: the ISP, the video stream module and the flash.
#include <filesystem>
#include <string>
#include "BadInputFixture.h"
#include "SensorFile.h"

// Makes the simulated ISP, the video module or the file tree refuse a request and checks what the
// controller returns, keeps in its row and leaves on flash. A refused setting must leave the row
// at the value last accepted, so that a later flush stores what the hardware really has. Faults
// are either used up by one call or, with a final false argument, last until they are cleared.
// Those meant for init are therefore set before start(), and the others after it.
TEST_F(BadInputTest, IspRefusingASettingKeepsTheRowAsTheIspHasIt) {
    start();
    ASSERT_EQ(ctl().setParameter(KEY_BRIGHTNESS, 60, true), SNS_SUCCESS);
    sim::failIsp(KEY_BRIGHTNESS, IA_CMD_OPT_SET, -1);
    int nRet = 0;
    console([&] { nRet = ctl().setParameter(KEY_BRIGHTNESS, 70, true); });
    // The result is the negated key, which tells the caller which setting failed: key 34 gives
    // -34.
    EXPECT_EQ(nRet, -static_cast<int>(KEY_BRIGHTNESS));
    EXPECT_EQ(valueOf(row(0), KEY_BRIGHTNESS), 60);
    EXPECT_EQ(sim::ispValue(0, KEY_BRIGHTNESS), 60);
    EXPECT_EQ(ctl().flush(), SNS_SUCCESS);
    // The flush writes the row, so the file holds the accepted 60 and not the refused 70.
    EXPECT_EQ(valueOf(readRows(schemeFile(0)), KEY_BRIGHTNESS), 60);
    // The refusal was one-shot: the next try goes through.
    EXPECT_EQ(ctl().setParameter(KEY_BRIGHTNESS, 70, true), SNS_SUCCESS);
}

TEST_F(BadInputTest, IspRefusingDuringASwitchStopsTheSwitchThere) {
    writeUserSchemes(sampleFactory());
    start();
    // This fault lasts, because the switch sends a whole row and the later checks need the ISP to
    // have gone without this key.
    sim::failIsp(KEY_BRIGHTNESS, IA_CMD_OPT_SET, -1, false);
    bool bRet = false;
    Console out = console([&] { bRet = ctl().setParamScheme(2); });
    EXPECT_TRUE(bRet) << "the switch counts as made";
    EXPECT_TRUE(out.asserted("SNS_SUCCESS == setParameters(m_ppUserKeyVal[m_nCurScheme], m_nKeyValSum, true)"));
    EXPECT_EQ(P::curScheme(ctl()), 2);
    // Unlike a single refused set, a refused switch does not take the row back: 13 is what scheme
    // 2 has stored, and restore() below can send it again.
    EXPECT_EQ(valueOf(row(2), KEY_BRIGHTNESS), 13) << "the stored value stays";
    EXPECT_TRUE(rowsWhole());
    sim::clearIspFaults();
    // Re-sending the stored value mends the ISP.
    EXPECT_EQ(ctl().restore(KEY_BRIGHTNESS), SNS_SUCCESS);
    EXPECT_EQ(sim::ispValue(0, KEY_BRIGHTNESS), 13);
}

TEST_F(BadInputTest, IspRefusingQueriesLeavesTheStyleUntrimmed) {
    struct Case {
        const char* szName;
        u32 nCmd;
        int nDir;
        const char* szReport;
    };
    const Case arrCases[] = {
        {"command list", IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET,
         "SNS_SUCCESS == ia_ioctrl_v2(p_channelID-1, IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET, "
         "(void*)(&dnaCmdList))"},
        {"one range", KEY_BRIGHTNESS, IA_CMD_OPT_GET_PARAM_RNAGE,
         "SNS_SUCCESS == ia_ioctrl_v2(p_channelID-1, (ia_cmd_e)dnaCmdList.cmd_list[i], IA_CMD_OPT_GET_PARAM_RNAGE, "
         "(void*)(&dnaParamList))"},
    };
    for (const Case& c : arrCases) {
        SCOPED_TRACE(c.szName);
        sim::setIspRange(0, KEY_BRIGHTNESS, 40, {0, 40, 80});
        sim::failIsp(c.nCmd, c.nDir, -1, false);
        Console out = start();
        EXPECT_TRUE(out.asserted(c.szReport)) << out.strOut.substr(0, 2000);
        EXPECT_GT(P::keyValSum(ctl()), 5u);
        EXPECT_TRUE(rowsWhole());
        // The controller is stopped before the fault is lifted, so the next round starts with its
        // own fault alone.
        stop();
        sim::clearIspFaults();
    }
}

TEST_F(BadInputTest, IspRefusingReads) {
    start();
    int nVal = 7;
    sim::failIsp(77777, IA_CMD_OPT_GET, -1);
    bool bRet = true;
    Console out = console([&] { bRet = ctl().getParameter(77777, nVal); });
    EXPECT_FALSE(bRet);
    EXPECT_TRUE(out.has("get key(77777) val from 2a err"));

    // A failed day/night read counts as day: the pass goes to scheme 0.
    ASSERT_TRUE(ctl().setParamScheme(1));
    P::setDNSchemeMode(ctl(), true);
    sim::setDayNight(0, 1);
    sim::failIsp(153, IA_CMD_OPT_GET, -1, false);
    sim::stepThreads(1);
    EXPECT_EQ(P::curScheme(ctl()), 0);
}

TEST_F(BadInputTest, VideoModuleRefusalsAreTheKeysFailure) {
    start();
    m_objVideo.failNotify(-1, -1, false);
    const u32 arrKeys[] = {KEY_WDR_MODE, KEY_CAP_OFF_ADJ_DIRECTION};
    for (u32 nKey : arrKeys) {
        SCOPED_TRACE(nKey);
        const s32 nBefore = valueOf(row(0), nKey);
        int nRet = 0;
        // One more than the present value, so the call asks for a real change and an unchanged row
        // shows the refusal.
        console([&] { nRet = ctl().setParameter(static_cast<int>(nKey), nBefore + 1, true); });
        EXPECT_EQ(nRet, -static_cast<int>(nKey));
        EXPECT_EQ(valueOf(row(0), nKey), nBefore);
    }
    m_objVideo.clearFaults();

    // Without any video module, init skips the stream list and notifies nothing.
    stop();
    // A fresh controller that is given no video module; the one from start() already has one.
    m_pCtl.reset(new ISensorController());
    bool bInit = false;
    console([&] { bInit = m_pCtl->init(ModuleConfigure(1, "sensor=imx290", DETAIL)); });
    EXPECT_TRUE(bInit);
    EXPECT_EQ(ctl().setParameter(KEY_WDR_MODE, 1, true), SNS_SUCCESS);
}

TEST_F(BadInputTest, FlashRefusingWritesKeepsTheOldFiles) {
    writeUserSchemes(sampleFactory());
    start();
    const std::string strOld = readFile(schemeFile(0));
    // Something in the way of the temporary files: no store can be made.
    std::filesystem::create_directories(path(storeTmpName(schemeFile(0).c_str())));
    std::filesystem::create_directories(path(storeTmpName(SNS_VERSION_FILE)));
    ctl().setParameter(KEY_BRIGHTNESS, 77, true);
    int nRet = 0;
    Console out = console([&] { nRet = ctl().flush(); });
    EXPECT_EQ(nRet, -1) << "the host hears of the failure";
    EXPECT_TRUE(out.asserted("file.open(file_name, QVFile::modeWrite | QVFile::modeTruncate)"));
    EXPECT_EQ(readFile(schemeFile(0)), strOld);

    stop();
    out = start();
    EXPECT_TRUE(out.asserted("SNS_SUCCESS == setVersion(m_nVersion)"));
    // The explicit length of 4 keeps the zero bytes; without it the string would end after the
    // first byte. The file still has its old content although setVersion failed.
    EXPECT_EQ(readFile(SNS_VERSION_FILE), std::string("\x08\x00\x00\x00", 4));
    // The 77 was in memory only and went with the stopped controller, so the row is read back from
    // the old file with 11.
    EXPECT_EQ(valueOf(row(0), KEY_BRIGHTNESS), 11) << "the stored scheme is still there";
}
