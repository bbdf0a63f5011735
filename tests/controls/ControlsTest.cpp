// SPDX-License-Identifier: Apache-2.0
// Control descriptors over the sample tree and over a style the ISP trims,
// and validate() for every kind of verdict.
#include <memory>
#include <string>
#include <vector>
#include "SensorControls.h"
#include "SensorFixture.h"

namespace {

// Builds control descriptors from a simulated controller and checks their limits, items, defaults,
// flags and stored values, then the verdicts that validate() gives on them. A test first lays out
// the files, streams and ISP ranges, then calls start() and describe(); the order matters because
// the controller is initialised over that setup. The descriptor set is a snapshot, so changes to
// the controller or the display flags come before describe(). Other tests cover the traffic a
// description causes, the result for a controller that was never initialised, and the fixed names
// of flags and kinds.
const char* const BOX_DETAIL = "(max_scheme=4)(isInfrared=1)(hasWDR=1)(lensType=fixed)(isThermal=0)(isPanorama=0)";

class ControlsTest : public SandboxTest {
protected:
    // The controller goes before the sandbox it works in, and before m_objVideo, whose address it
    // was given. A test that creates its own controller leaves m_pCtl null, so there is nothing to
    // shut down.
    void TearDown() override {
        if (m_pCtl) {
            captured([&] { m_pCtl->uinit(); });
            m_pCtl.reset();
        }
        SandboxTest::TearDown();
    }

    // A box camera over the sample tree, with the ISP's ranges given first.
    void start(const char* p_szDetail = BOX_DETAIL) {
        // copySample() is left to the caller, unlike the streams pointer set here, so that a test
        // can replace sample files and set ISP ranges before init() runs.
        m_pCtl.reset(new ISensorController());
        m_pCtl->setVideoStreamModule(&m_objVideo);
        bool bOk = false;
        captured([&] { bOk = m_pCtl->init(ModuleConfigure(1, "sensor=imx290", p_szDetail)); });
        // On failure this leaves only start(); the calling test goes on.
        ASSERT_TRUE(bOk);
    }

    SensorControlSet describe() {
        SensorControlSet st;
        bool bOk = false;
        captured([&] { bOk = describeSensorControls(*m_pCtl, st); });
        // Checked outside the lambda, and with EXPECT because a function that returns a value
        // cannot use ASSERT. On failure the caller still receives the set, whatever it holds.
        EXPECT_TRUE(bOk);
        return st;
    }

    // Declared before m_pCtl, so members are destroyed in the order the pointer between them
    // needs.
    sim::SimVideoStreamModule m_objVideo;
    std::unique_ptr<ISensorController> m_pCtl;
};

// Joins the items into one string so that a single comparison covers their number, order, indexes
// and names. Each item ends with a space, the last one too, so expected texts read like "0=Dark
// 2=Bright ".
std::string itemNames(const SensorControl& p_st) {
    std::string str;
    for (const SensorMenuItem& stItem : p_st.vecItems)
        str += std::to_string(stItem.nIndex) + "=" + stItem.strName + " ";
    return str;
}

}  // namespace

TEST_F(ControlsTest, SampleTreeDescribesEveryKeyOfTheStyleAndTheTable) {
    copySample();
    // As on the box camera the tool simulates: 25 fps streams (WDR and Beaway
    // offered), a shutter range, a white balance without the sodium lamp.
    m_objVideo.setStreams({AVStreamParam(25, 0, 1080), AVStreamParam(25, 0, 576)});
    // The third argument is the value the ISP proposes and the list holds the indexes it offers.
    // The eleven indexes here are the eleven items expected for key 49 below.
    sim::setIspRange(0, KEY_MAX_SHUTTER, 5, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    sim::setIspRange(0, KEY_WB_MODE, 0, {0, 1, 2, 3});
    start();
    SensorControlSet stSet = describe();
    // The sum comes from max_scheme=4 in the module details, and no scheme has been chosen yet, so
    // the current one is 0.
    EXPECT_EQ(stSet.nSchemeSum, 4u);
    EXPECT_EQ(stSet.nCurScheme, 0);

    // One expected descriptor. nHas lists flags that must all be set and nLacks flags that must
    // all be clear; a flag in neither column is not checked.
    struct Case {
        u32 nKey;
        SensorControlType eType;
        int nMin, nMax, nDefault;
        size_t nItems;
        const char* szUiName;  // "" when the style does not list the key
        const char* szTab;
        u32 nHas, nLacks;
    };
    const u32 STYLE = SNS_CTL_IN_STYLE | SNS_CTL_STORED;
    // The rows pick out different kinds of key: ranges, menus, a switch, an action and stored-only
    // keys, inside and outside the style. Where a row has SNS_CTL_NO_LIMITS or lacks
    // SNS_CTL_STORED, its zeros for limits or default are fillers that the loop skips.
    const Case arrCases[] = {
        {34, SensorControlType::Range, 0, 100, 50, 0, "Brightness", "image", STYLE,
         SNS_CTL_TRIMMED | SNS_CTL_NO_LIMITS},
        {8000, SensorControlType::Menu, 0, 2, 0, 3, "SchemeMode", "scheme", STYLE, SNS_CTL_TRIMMED},
        {8003, SensorControlType::StoredOnly, 0, 24, 24, 0, "EndHour", "scheme", STYLE, 0},
        {49, SensorControlType::Menu, 0, 10, 5, 11, "MaxShutter", "exposure", STYLE | SNS_CTL_TRIMMED, 0},
        {768, SensorControlType::Menu, 0, 3, 0, 4, "WhiteBalanceMode", "whitebalance", STYLE | SNS_CTL_TRIMMED, 0},
        {112, SensorControlType::Switch, 0, 1, 0, 2, "HighlightSwitch", "wdr", STYLE, 0},
        {144, SensorControlType::Menu, 0, 3, 0, 4, "DayNightMode", "daynight", STYLE | SNS_CTL_DAY_NIGHT, 0},
        // The Beaway item is offered: its placeholder is gone from the style.
        {11, SensorControlType::StoredOnly, 0, 0, 0, 0, "", "", SNS_CTL_NO_LIMITS, STYLE},
        {2368, SensorControlType::Menu, 0, 2, 0, 3, "WDRMode", "wdr", STYLE, SNS_CTL_WDR_HIDDEN},
        {2385, SensorControlType::Menu, 0, 2, 0, 3, "Corridor", "image", STYLE, SNS_CTL_BEAWAY_HIDDEN},
        // The fixed lens removes the lens tab: the table still knows the keys.
        {1536, SensorControlType::Range, 0, 0, 0, 0, "", "", SNS_CTL_LENS_LOCK | SNS_CTL_NO_LIMITS, STYLE},
        {1569, SensorControlType::Action, 0, 0, 0, 0, "", "", SNS_CTL_LENS_LOCK, STYLE},
        {8201, SensorControlType::Range, 0, 0, 0, 0, "", "", SNS_CTL_CHANNEL2_ONLY, STYLE},
        {8004, SensorControlType::StoredOnly, 0, 59, 0, 0, "EndMinute", "scheme", STYLE, SNS_CTL_DAY_NIGHT},
    };
    for (const Case& c : arrCases) {
        SCOPED_TRACE(c.nKey);
        const SensorControl* p = stSet.find(c.nKey);
        // ASSERT, since the lines below dereference the pointer.
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->eType, c.eType) << sensorControlTypeName(p->eType);
        EXPECT_EQ(p->strUiName, c.szUiName);
        EXPECT_EQ(p->strTab, c.szTab);
        EXPECT_EQ(p->vecItems.size(), c.nItems) << itemNames(*p);
        // The masked value is compared with the whole mask, because a test for non-zero would pass
        // with only one of several flags set.
        EXPECT_EQ(p->nFlags & c.nHas, c.nHas);
        EXPECT_EQ(p->nFlags & c.nLacks, 0u);
        // Limits mean something only without this flag. Key 11, for example, has no limits, so its
        // zeros are not compared.
        if (!p->has(SNS_CTL_NO_LIMITS)) {
            EXPECT_EQ(p->nMin, c.nMin);
            EXPECT_EQ(p->nMax, c.nMax);
        }
        if (p->has(SNS_CTL_STORED)) {
            EXPECT_EQ(p->nDefault, c.nDefault);
            // A stored key has one value for each scheme, hence four with max_scheme=4; a key that
            // is not stored has an empty list.
            EXPECT_EQ(p->vecSchemeValues.size(), 4u);
        } else {
            EXPECT_TRUE(p->vecSchemeValues.empty());
        }
    }
    EXPECT_EQ(stSet.find(768)->vecItems.back().strName, "Outdoor");
    // The placeholder of the WDR item is gone while WDR is offered.
    EXPECT_FALSE(stSet.find(KEY_EMPTY1)->has(SNS_CTL_IN_STYLE));

    // One descriptor per key; the style's keys first, in its order.
    std::vector<u32> vecSeen;
    // Compares each key with all those before it, so a key found in both the style and the table
    // must have been merged into one descriptor.
    for (const SensorControl& st : stSet.vecControls) {
        for (u32 n : vecSeen) ASSERT_NE(n, st.nKey);
        vecSeen.push_back(st.nKey);
    }
    // The set covers the whole key table and may hold more. ASSERT also keeps the fixed indexes
    // below from being read in a set that is too short.
    ASSERT_GE(stSet.vecControls.size(), static_cast<size_t>(SENSOR_KEY_COUNT));
    EXPECT_EQ(stSet.vecControls[0].nKey, 8000u);
    // Brightness at index 5 shows that exactly five keys come before it, starting with the scheme
    // mode at index 0.
    EXPECT_EQ(stSet.vecControls[5].nKey, 34u);
    EXPECT_EQ(stSet.vecControls[0].strKeyName, "KEY_SCHEME_MODE");
}

TEST_F(ControlsTest, DisplayFlagsOffHideTheirItems) {
    copySample();
    // 50 fps: neither WDR nor Beaway is offered.
    m_objVideo.setStreams({AVStreamParam(50, 0, 1080)});
    start();
    // Set after start() and before describe(), so the description sees the flag switched off
    // whatever start() did with it.
    setshowBeawayFalg(false);
    SensorControlSet stSet = describe();
    EXPECT_FALSE(stSet.bShowWdr);
    EXPECT_TRUE(stSet.find(KEY_WDR_MODE)->has(SNS_CTL_WDR_HIDDEN));
    EXPECT_TRUE(stSet.find(KEY_WDR_STRG)->has(SNS_CTL_WDR_HIDDEN));
    EXPECT_TRUE(stSet.find(KEY_BEAWAY)->has(SNS_CTL_BEAWAY_HIDDEN));
    // The opposite of the sample tree test: with WDR hidden the placeholder stays in the style.
    EXPECT_TRUE(stSet.find(KEY_EMPTY1)->has(SNS_CTL_IN_STYLE));
    // A key that has nothing to do with either feature must carry neither flag.
    EXPECT_FALSE(stSet.find(KEY_BRIGHTNESS)->has(SNS_CTL_WDR_HIDDEN | SNS_CTL_BEAWAY_HIDDEN));
}

TEST_F(ControlsTest, TrimmedStyleMovesDefaultsAndDropsItems) {
    copySample();
    // Written after copySample(), so that a sample file at the same path cannot replace it, and
    // before start(), so that the controller works with this style.
    writeFile("/hd1/moduleConfig/sensorConfig/style/Style.xml",
              "<style><tab key=\"scheme\" name=\"Scheme\">"
              "<p id=\"8000\" type=\"combo\" value=\"0\"><i index=\"0\" name=\"Normal\"/><i index=\"1\" "
              "name=\"Schedule\"/></p>"
              "<p id=\"8001\" type=\"slider\" min=\"0\" max=\"24\" value=\"0\"/>"
              "<p id=\"8002\" type=\"slider\" min=\"0\" max=\"59\" value=\"0\"/>"
              "<p id=\"8003\" type=\"slider\" min=\"0\" max=\"24\" value=\"24\"/>"
              "<p id=\"8004\" type=\"slider\" min=\"0\" max=\"59\" value=\"0\"/></tab>"
              "<tab key=\"image\" name=\"Image\">"
              "<p id=\"34\" name=\"Brightness\" type=\"combo\" value=\"50\">"
              "<i index=\"0\" name=\"Dark\"/><i index=\"1\" name=\"Mid\"/><i index=\"2\" name=\"Bright\"/></p>"
              "<p id=\"2321\" name=\"Sharpness\" type=\"slider\" min=\"10\" max=\"90\" step=\"5\" value=\"30\"/>"
              "<p id=\"49\" name=\"MaxShutter\" type=\"combo\" value=\"3\">"
              "<i index=\"1\" name=\"a\"/><i index=\"3\" name=\"b\"/><i index=\"4\" name=\"c\"/></p>"
              "<p id=\"50\" name=\"FixShutter\" type=\"combo\" value=\"4\">"
              "<i index=\"1\" name=\"a\"/><i index=\"3\" name=\"b\"/><i index=\"4\" name=\"c\"/></p>"
              "<p id=\"1569\" name=\"ZoomIn\" type=\"button\"/>"
              "</tab></style>");
    writeFile("/hd1/moduleConfig/sensorConfig/styleDiversity/StyleDiversity.xml", "");
    // The style gives brightness the items 0, 1 and 2 and the value 50. The ISP offers 0 and 2 and
    // proposes 2, so item 1 is dropped and the default becomes 2.
    sim::setIspRange(0, KEY_BRIGHTNESS, 2, {0, 2});
    // 49 keeps a style value the ISP offers; 50's value is not offered.
    sim::setIspRange(0, KEY_MAX_SHUTTER, 1, {1, 3});
    // The style's 4 is not in the offered list, so the default falls back to the proposed 1. For
    // key 49 the style's 3 is in the list and stays.
    sim::setIspRange(0, KEY_FIX_SHUTTER, 1, {1, 3});
    start();
    // The scheme is chosen before the sharpness is written, so the 55 lands in scheme 2 and the
    // other three keep their 30.
    ASSERT_TRUE(m_pCtl->setParamScheme(2));
    captured([&] { m_pCtl->setParameter(KEY_SHARPNESS, 55, true); });
    SensorControlSet stSet = describe();
    EXPECT_EQ(stSet.nCurScheme, 2);

    struct Case {
        u32 nKey;
        SensorControlType eType;
        int nDefault;
        const char* szItems;
        bool bTrimmed;
    };
    // Keys 2321 and 8000 have no ISP range set in this test: they keep the style's default and
    // items and are not marked as trimmed.
    const Case arrCases[] = {
        {34, SensorControlType::Menu, 2, "0=Dark 2=Bright ", true},
        {49, SensorControlType::Menu, 3, "1=a 3=b ", true},
        {50, SensorControlType::Menu, 1, "1=a 3=b ", true},
        {2321, SensorControlType::Range, 30, "", false},
        {8000, SensorControlType::Menu, 0, "0=Normal 1=Schedule ", false},
    };
    for (const Case& c : arrCases) {
        SCOPED_TRACE(c.nKey);
        const SensorControl* p = stSet.find(c.nKey);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->eType, c.eType);
        EXPECT_EQ(p->nDefault, c.nDefault);
        EXPECT_EQ(itemNames(*p), c.szItems);
        // The trimmed flag must follow the dropped items: set for the three menus that lost one,
        // clear for the others.
        EXPECT_EQ(p->has(SNS_CTL_TRIMMED), c.bTrimmed);
    }
    const SensorControl* pSharp = stSet.find(KEY_SHARPNESS);
    EXPECT_EQ(pSharp->nStep, 5);
    // nValue is the value of the current scheme, here scheme 2, while nDefault stays at the
    // style's 30.
    EXPECT_EQ(pSharp->nValue, 55);
    EXPECT_EQ(pSharp->vecSchemeValues, (std::vector<int>{30, 30, 55, 30}));
    const SensorControl* pZoom = stSet.find(1569);
    EXPECT_EQ(pZoom->eType, SensorControlType::Action);
    EXPECT_TRUE(pZoom->has(SNS_CTL_IN_STYLE));
    // A button is listed in the style but has no value to keep, so it is an action and not stored.
    EXPECT_FALSE(pZoom->has(SNS_CTL_STORED));
    EXPECT_EQ(pZoom->strUiName, "ZoomIn");

    struct Check {
        u32 nKey;
        int nValue;
        SensorValidity eResult;
        const char* szMessagePart;
    };
    // Sharpness runs from 10 to 90 in steps of 5, both ends included: 9 and 91 fall outside, and
    // 12 is refused because it is 2 above the minimum and no multiple of the step. The smallest
    // int is there because subtracting the minimum from it would overflow, so the limits have to
    // be compared before the step is worked out.
    const Check arrChecks[] = {
        {34, 2, SensorValidity::Ok, "ok"},
        {34, 1, SensorValidity::NotMenuItem, "1 is not a menu item of KEY_BRIGHTNESS(34) (items: 0 Dark, 2 Bright)"},
        {2321, 10, SensorValidity::Ok, "ok"},
        {2321, 90, SensorValidity::Ok, "ok"},
        {2321, 9, SensorValidity::OutOfRange, "9 is out of range for KEY_SHARPNESS(2321) (10..90, step 5)"},
        {2321, 91, SensorValidity::OutOfRange, "(10..90, step 5)"},
        {2321, 12, SensorValidity::OutOfRange, "12 is out of range"},
        {2321, -2147483647 - 1, SensorValidity::OutOfRange, "out of range"},
        {8001, 25, SensorValidity::OutOfRange, "(0..24)"},
        {8001, 24, SensorValidity::Ok, "ok"},
        {99999, 1, SensorValidity::UnknownKey, "unknown key 99999"},
        {0, 0, SensorValidity::UnknownKey, "unknown key 0"},
        {1569, 1, SensorValidity::Ok, "ok"},
        // A key of the table the style does not list: nothing to check against.
        {9406, -5, SensorValidity::Ok, "ok"},
    };
    for (const Check& c : arrChecks) {
        SCOPED_TRACE(std::to_string(c.nKey) + "=" + std::to_string(c.nValue));
        SensorValidation st = stSet.validate(c.nKey, c.nValue);
        EXPECT_EQ(st.eResult, c.eResult) << st.strMessage;
        // Only a part of the message is compared, so a row can test the key, the limits or the
        // item list without repeating the full text.
        EXPECT_NE(st.strMessage.find(c.szMessagePart), std::string::npos) << st.strMessage;
        // Messages must stay on one line, also when they list the items of a menu.
        EXPECT_EQ(st.strMessage.find('\n'), std::string::npos);
    }
}

TEST_F(ControlsTest, ReadOnlyAndEmptyMenusRefuseEveryValue) {
    copySample();
    m_objVideo.setStreams({AVStreamParam(25, 0, 1080)});
    // The ISP offers none of the white balance modes.
    sim::setIspRange(0, KEY_WB_MODE, 0, {});
    start();
    // Not offered: the style keeps the placeholder, which no caller may set.
    setshowBeawayFalg(false);
    SensorControlSet stSet = describe();
    const SensorControl* pWb = stSet.find(KEY_WB_MODE);
    ASSERT_NE(pWb, nullptr);
    EXPECT_TRUE(pWb->vecItems.empty());
    // The same values are tried on both keys. An empty menu matches nothing, not even 0, and a
    // read-only key refuses a value whatever it is.
    for (int nValue : {0, 1, -1}) {
        EXPECT_EQ(stSet.validate(KEY_WB_MODE, nValue).eResult, SensorValidity::NotMenuItem);
        EXPECT_EQ(stSet.validate(KEY_EMPTY2, nValue).eResult, SensorValidity::ReadOnly);
    }
    EXPECT_EQ(stSet.validate(KEY_EMPTY2, 0).strMessage, "KEY_EMPTY2(11) is read only");
}

TEST_F(ControlsTest, LensLockAndDayNightSchemesAreReported) {
    copySample();
    // Three schemes and a motorized lens: here the lens keys stay in the style, while the fixed
    // lens of the box camera removes them.
    start("(max_scheme=3)(isInfrared=1)(lensType=motorized)");
    SensorZoomFocusParam objParam;
    objParam.setLockZoomFocusEnable(true);
    // The lock is switched on before the description, which reports it for the whole set in
    // bLensLocked. SNS_CTL_LENS_LOCK is a mark on single keys, and the sample tree test expects it
    // without any lock being set.
    m_pCtl->setSensorZoomFocusParam(objParam);
    // Scheme 0 carries the mode: 2 switches schemes by day/night.
    captured([&] { EXPECT_EQ(m_pCtl->setParameter(KEY_SCHEME_MODE, 2, true), 0); });
    SensorControlSet stSet = describe();
    EXPECT_EQ(stSet.nSchemeSum, 3u);
    EXPECT_TRUE(stSet.bLensLocked);
    EXPECT_TRUE(stSet.bDayNightSchemes);
    const SensorControl* pFocus = stSet.find(KEY_AUTO_FOCUS_MODE);
    ASSERT_NE(pFocus, nullptr);
    EXPECT_TRUE(pFocus->has(SNS_CTL_IN_STYLE | SNS_CTL_LENS_LOCK));
    // The number of stored values follows max_scheme=3, as it follows 4 elsewhere.
    EXPECT_EQ(pFocus->vecSchemeValues.size(), 3u);
    EXPECT_EQ(stSet.find(KEY_ZOOM_IN)->eType, SensorControlType::Action);
}

// A description costs the ISP queries of one UI style build and nothing
// more: no command sent, no file of the flash tree opened, no notice to the
// video module.
TEST_F(ControlsTest, DescribingCostsOneStyleBuildAndNoOtherTraffic) {
    copySample();
    m_objVideo.setStreams({AVStreamParam(25, 0, 1080)});
    sim::setIspRange(0, KEY_MAX_SHUTTER, 5, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    sim::setIspRange(0, KEY_WB_MODE, 0, {0, 1, 2, 3});
    sim::setIspRange(0, KEY_IRIS_POSITION, 40, {0, 50, 100});
    start();
    // Cleared after start(), so that the queries made during initialisation do not count.
    sim::clearIspJournal();
    captured([&] { m_pCtl->getUIStyleFile(); });
    // Copied before the journal is cleared again, as the baseline for the description.
    std::vector<sim::IspCall> vecStyle = sim::ispJournal();

    sim::clearIspJournal();
    sim::clearFileStats();
    m_objVideo.clearJournal();
    describe();
    std::vector<sim::IspCall> vecDescribe = sim::ispJournal();
    // ASSERT, because the loop below uses one index for both journals.
    ASSERT_EQ(vecDescribe.size(), vecStyle.size());
    // A fixed ceiling besides the comparison: if the style build itself became dearer, both
    // journals would grow together and still match.
    EXPECT_LE(vecDescribe.size(), 17u);
    for (size_t i = 0; i < vecDescribe.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(vecDescribe[i].cmd, vecStyle[i].cmd);
        EXPECT_EQ(vecDescribe[i].dir, vecStyle[i].dir);
        // Checked on its own, since a set command sent by both calls would pass the two
        // comparisons above.
        EXPECT_NE(vecDescribe[i].dir, IA_CMD_OPT_SET);
    }
    const char* const arrFiles[] = {
        "/mnt/mtd/code/config_file/sensor0.cfg",
        "/mnt/mtd/code/config_file/sensor3.cfg",
        "/mnt/mtd/code/config_file/snsversion.cfg",
        "/hd1/moduleConfig/sensorConfig/style/Style.xml",
        "/hd1/moduleConfig/sensorConfig/styleDiversity/StyleDiversity.xml",
        "/tmp/merge_style.xml",
        "/mnt/mtd/code/factory_setting/machineinfo.ini",
        "/hd1/moduleConfig/moduleConfig.xml",
    };
    for (const char* szFile : arrFiles) {
        sim::FileStats st = sim::fileStats(szFile);
        // One sum covers the three counters, so any open, read or write of the file since the
        // clearing fails the test.
        EXPECT_EQ(st.opens + st.reads + st.writes, 0u) << szFile;
    }
    EXPECT_TRUE(m_objVideo.journal().empty());
    // The counters do see the scheme files: reloading one opens it.
    ASSERT_GE(vecStyle.size(), 4u);
    captured([&] { EXPECT_TRUE(m_pCtl->resetToLastParameters()); });
    EXPECT_GT(sim::fileStats(arrFiles[0]).opens, 0u);
}

TEST_F(ControlsTest, UninitialisedControllerHasNoDescriptors) {
    ISensorController objCtl;
    SensorControlSet stSet;
    // A leftover value, to show that a failed description resets the set and does not just leave
    // it alone.
    stSet.nSchemeSum = 9;
    EXPECT_FALSE(describeSensorControls(objCtl, stSet));
    EXPECT_TRUE(stSet.vecControls.empty());
    EXPECT_EQ(stSet.nSchemeSum, 0u);
    // An empty set knows no key, so even 34, which is valid elsewhere, is unknown here.
    EXPECT_EQ(stSet.validate(34, 1).eResult, SensorValidity::UnknownKey);
}

TEST(ControlNames, FlagsAndKindsHaveStableNames) {
    // The whole list is compared, so the order of the names is fixed as well as their spelling.
    EXPECT_EQ(sensorControlFlagNames(SNS_CTL_DAY_NIGHT | SNS_CTL_NO_LIMITS),
              (std::vector<std::string>{"day-night", "no-limits"}));
    EXPECT_TRUE(sensorControlFlagNames(0).empty());
    // EXPECT_STREQ compares the characters; EXPECT_EQ on two C strings would compare their
    // addresses.
    EXPECT_STREQ(sensorControlTypeName(SensorControlType::StoredOnly), "stored-only");
    EXPECT_STREQ(sensorValidityName(SensorValidity::NotMenuItem), "not-a-menu-item");
}
