// SPDX-License-Identifier: Apache-2.0
// Parameter ranges reported by the ISP, and the UI texts.
#include <cstring>
#include "ParamsFixture.h"

// Checks two kinds of answers a host asks the controller for. A range query goes to the ISP's
// simulated range list and comes back as a default value plus items joined by spaces, but only for
// commands 49, 50, 82 and 1537. UI texts come from a language table placed directly into the
// controller's configuration, or from the style that init reads. Only the style test therefore
// needs an initialised controller; the others work on a bare one.
TEST_F(ParamsTest, SensorParamRangeReportsTheIspListForTheFourSettings) {
    struct Case {
        const char* szName;
        int nCmd;
        // Differs from nCmd in one row, which covers a supported setting that the ISP does not
        // list.
        u32 nListed;  // the one command the ISP lists
        u32 nAttrType;
        std::vector<s32> vecItems;
        bool bQueryFails;
        bool bLensLock;
        bool bOk;
        const char* szRange;  // null: outputs untouched and nothing printed
    } cases[] = {
        {"three items", 49, 49, 0, {100, 200, 400}, false, false, true, "100 200 400"},
        {"one item", 50, 50, 0, {5}, false, false, true, "5"},
        {"no items", 82, 82, 0, {}, false, false, true, ""},
        {"focus near limit", 1537, 1537, 0, {-2, 7}, false, false, true, "-2 7"},
        {"listed, not one of the four", 34, 34, 0, {1, 2}, false, false, false, nullptr},
        {"one of the four, not listed", 50, 49, 0, {1, 2}, false, false, false, nullptr},
        {"not a list", 49, 49, 1, {1, 2}, false, false, true, nullptr},
        {"range query refused", 49, 49, 0, {1, 2}, true, false, false, nullptr},
        {"held back by the lens lock", 1537, 1537, 0, {1, 2}, false, true, false, nullptr},
    };
    for (const Case& k : cases) {
        sim::clearIspRanges(0);
        sim::clearIspFaults();
        // Each row uses 200 as the ISP's default, so a filled output can be told from the -77 it
        // starts with.
        sim::setIspRange(0, k.nListed, 200, k.vecItems, k.nAttrType);
        if (k.bQueryFails) sim::failIsp(k.nCmd, IA_CMD_OPT_GET_PARAM_RNAGE, -1);
        ISensorController c;
        SensorZoomFocusParam objLock;
        // The lock is a setting of the controller, not of the ISP: 1537 is refused although the
        // ISP lists it with two items.
        objLock.setLockZoomFocusEnable(k.bLensLock);
        c.setSensorZoomFocusParam(objLock);

        int nDefault = -77;
        std::string strRange;
        std::string strOut = captured([&] { EXPECT_EQ(c.getSensorParamRange(k.nCmd, nDefault, strRange), k.bOk); });
        // The return value alone does not tell whether the outputs were filled: the "not a list"
        // row returns true and still leaves both untouched. An empty list, in contrast, does set
        // the default and prints.
        if (!k.szRange) {
            EXPECT_EQ(nDefault, -77) << k.szName;
            EXPECT_EQ(strRange, "") << k.szName;
            EXPECT_FALSE(has(strOut, "DefaltParam")) << k.szName << ": " << strOut;
            continue;
        }
        EXPECT_EQ(nDefault, 200) << k.szName;
        EXPECT_EQ(strRange, k.szRange) << k.szName;
        EXPECT_TRUE(has(strOut, "cmd=" + std::to_string(k.nCmd) + " DefaltParam=200 strParamRange=" + k.szRange + "\n"))
            << k.szName << ": " << strOut;
    }
}

TEST_F(ParamsTest, SensorParamRangeAppendsToTheGivenText) {
    sim::setIspRange(0, 49, 3, {1, 3});
    ISensorController c;
    int nDefault = 0;
    std::string strRange;
    captured([&] {
        EXPECT_TRUE(c.getSensorParamRange(49, nDefault, strRange));
        EXPECT_TRUE(c.getSensorParamRange(49, nDefault, strRange));
    });
    // Two calls that each add "1 3" give "1 31 3", with no separator between them, so a caller who
    // wants one clean list must pass an empty string.
    EXPECT_EQ(strRange, "1 31 3");
}

TEST_F(ParamsTest, UiLanguageTextsComeFromTheTableWithTheFirstEntryAsFallback) {
    ISensorController c;
    EXPECT_EQ(c.getUILanguageFile(1), "");  // empty table
    EXPECT_EQ(c.getUICommonFile(1), "");
    EXPECT_EQ(c.getUIStyleFile(), "");  // no style before init

    char szLang1[] = "lang-1", szCommon1[] = "common-1", szLang2[] = "lang-2";
    UILanguageConfig arrTable[2];
    std::memset(arrTable, 0, sizeof(arrTable));
    arrTable[0] = UILanguageConfig{1, "one", szLang1, szCommon1};
    // The missing common text of entry 2 gives an empty string; the fallback to the first entry is
    // for an unknown id such as 7, not for a null text.
    arrTable[1] = UILanguageConfig{2, "two", szLang2, nullptr};
    SysConfig& stConf = P::sysConf(c);
    stConf.pstUILanguage = arrTable;
    stConf.nUILanguageSum = 2;

    struct Case {
        int nId;
        const char* szLanguage;
        const char* szCommon;
    } cases[] = {{1, "lang-1", "common-1"}, {2, "lang-2", ""}, {7, "lang-1", "common-1"}};
    for (const Case& k : cases) {
        EXPECT_EQ(c.getUILanguageFile(k.nId), k.szLanguage) << k.nId;
        EXPECT_EQ(c.getUICommonFile(k.nId), k.szCommon) << k.nId;
    }
    // The table is a local declared after c and so ends before it; taking the pointer back keeps
    // the controller from holding a dangling one while it is destroyed.
    stConf.pstUILanguage = nullptr;
    stConf.nUILanguageSum = 0;
}

TEST_F(ParamsTest, UiStyleFollowsTheWdrFlag) {
    writeStyle();
    initController();
    std::string strFirst = ctl().getUIStyleFile();
    EXPECT_TRUE(has(strFirst, "id=\"34\"")) << strFirst;
    EXPECT_FALSE(has(strFirst, "id=\"10\"")) << strFirst;
    // The placeholder 10 is hidden while WDR is offered. Changing the flag shows up in the next
    // style text without another init.
    ctl().setShowWDRFalg(false);
    EXPECT_TRUE(has(ctl().getUIStyleFile(), "id=\"10\""));
}
