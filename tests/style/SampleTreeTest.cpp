// SPDX-License-Identifier: Apache-2.0
// The sample flash tree: every device family parses, merges and gives a
// factory row that starts with the scheme keys.
#include <set>
#include <string>
#include <vector>
#include "SensorFile.h"
#include "SensorFixture.h"
#include "CapturedReports.h"
#include "sensor.h"

namespace {

// Runs the style code over the sample flash tree, which SetUp copies into the root once the base
// SetUp has created it. One test lets initSysConf merge a style for a device type, channel and
// module detail, sizes an array with countStyleSettings and fills it through getFctData. The other
// compares the keys of the plain Style.xml with the controller's key-command map in both
// directions, so a key known to one side alone is noticed.
class SampleTreeTest : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        copySample();
    }
};

bool hasKey(const std::vector<KeyVal>& p_vecRow, u32 p_nKey) {
    for (const KeyVal& kv : p_vecRow) {
        if (kv.key == p_nKey) return true;
    }
    return false;
}

}  // namespace

TEST_F(SampleTreeTest, EveryFamilyMergesIntoAFactoryRow) {
    struct Case {
        int nDeviceType;
        int nChannel;
        const char* szDetail;
        const char* szTab;  // a tab the merged style must hold
        u32 nPresent;       // a key the row must hold (0: none)
        u32 nAbsent;        // a key the row must lack (0: none)
    };
    const Case arrCases[] = {
        {1, 1, "(max_scheme=4)(isInfrared=1)(hasWDR=1)(lensType=fixed)(isThermal=0)(isPanorama=0)", "\"wdr\"", 160,
         1536},
        {1, 1, "(isInfrared=0)(lensType=motorized)", "\"lens_control\"", 9406, 160},
        {4, 1, "(isInfrared=1)(hasWDR=0)", "\"lens_control\"", 1568, 2368},
        {8, 1, "(hasWDR=1)(lensType=zoom)(isThermal=0)(isPanorama=0)", "\"lens_control\"", 163, 9000},
        {13, 1, "(isInfrared=1)(isThermal=0)(isPanorama=0)", "\"illumination\"", 2368, 8201},
        {13, 2, "(isTemperature=1)(hasFocus=1)", "\"temperature\"", 8217, 2368},
        {19, 1, "(isInfrared=0)(hasDefog=0)", "\"advanced\"", 2416, 2400},
        {19, 2, "(isTemperature=0)(hasFocus=0)", "\"thermal\"", 8201, 1536},
        {104, 1, "(isInfrared=1)", "\"illumination\"", 1537, 0},
    };
    for (const Case& c : arrCases) {
        SCOPED_TRACE(std::to_string(c.nDeviceType) + " channel " + std::to_string(c.nChannel));
        // This must come before initSysConf, whose arguments carry the channel and the module but
        // no device type.
        writeMachineInfo(c.nDeviceType);
        SysConfig stConf;
        Captured out = capture([&] { initSysConf(c.nChannel, ModuleConfigure(1, "", c.szDetail), &stConf); });
        EXPECT_EQ(out.reports(), 0) << out.strOut;
        // This has to stop the test on null, because the next line builds a std::string from the
        // pointer.
        ASSERT_NE(stConf.szUIStyle, nullptr);
        EXPECT_NE(std::string(stConf.szUIStyle).find(c.szTab), std::string::npos);

        // The count is an upper limit for the row, since elements with an id may still be left
        // out. An array of this size therefore holds the whole row, and the lack of reports below
        // confirms that no setting was refused.
        u32 nCapacity = countStyleSettings(stConf.szUIStyle);
        EXPECT_LT(nCapacity, 150u);
        std::vector<KeyVal> vecRow(nCapacity);
        u32 nCount = 0;
        out = capture([&] { getFctData(c.nChannel, stConf.szUIStyle, vecRow.data(), &nCount, true, nCapacity); });
        EXPECT_EQ(out.reports(), 0) << out.strOut;
        // Without the cut, the unused zeroed entries would remain and key 0 would turn up as a
        // duplicate below.
        vecRow.resize(nCount);
        // The loop below reads entries 0 to 4, so a shorter row has to end the test here.
        ASSERT_GT(nCount, 5u);
        const KeyVal arrScheme[] = {{8000, 0}, {8001, 0}, {8002, 0}, {8003, 24}, {8004, 0}};
        for (u32 i = 0; i < 5; ++i) {
            EXPECT_EQ(vecRow[i].key, arrScheme[i].key);
            EXPECT_EQ(vecRow[i].value, arrScheme[i].value);
        }
        std::set<u32> setKeys;
        // insert() returns false in its second member when the key is already in the set, which
        // exposes a setting that the merged style lists twice.
        for (const KeyVal& kv : vecRow) EXPECT_TRUE(setKeys.insert(kv.key).second) << "key twice: " << kv.key;
        EXPECT_FALSE(hasKey(vecRow, 10)) << "the WDR flag removes the placeholder";
        if (c.nPresent) {
            EXPECT_TRUE(hasKey(vecRow, c.nPresent));
        }
        if (c.nAbsent) {
            EXPECT_FALSE(hasKey(vecRow, c.nAbsent));
        }
        uinitSysConf(&stConf);
    }
}

TEST_F(SampleTreeTest, BoxStyleCoversEveryStoredKey) {
    // One-shot user actions are buttons, not stored settings.
    const std::set<u32> setActions = {17, 18, 1539, 1616, 1570, 1569, 1553, 1554, 2497, 8212, 8231};
    ISensorController objController;
    // The row can be empty, because the test needs installRows just for the key-command map it
    // builds.
    SensorControllerProbe::installRows(objController, 1, {});
    const keycmd* pMap = SensorControllerProbe::keyCmdMap(objController);

    std::string strStyle = readFile("/hd1/moduleConfig/sensorConfig/style/Style.xml");
    std::vector<KeyVal> vecRow(150);
    u32 nCount = 0;
    g_bShoWBeawayFalg = false;
    getFctData(1, &strStyle[0], vecRow.data(), &nCount, false, 150);
    vecRow.resize(nCount);
    std::set<u32> setStyle;
    for (const KeyVal& kv : vecRow) {
        keycmd stEntry;
        // First direction: a key in the style must have an entry in the map, and a negative result
        // means it was not found.
        EXPECT_GE(objController.findFromKeyCmdMap(pMap, kv.key, stEntry), 0) << kv.key;
        setStyle.insert(kv.key);
    }
    for (u32 i = 0; i < SensorControllerProbe::keyCmdNum(objController); ++i) {
        // Second direction: a key in the map must have a setting in the style, unless it is one of
        // the actions listed above. A new action key in the table has to be added to that set, or
        // this check fails.
        if (!setActions.count(pMap[i].key)) {
            EXPECT_TRUE(setStyle.count(pMap[i].key)) << pMap[i].key_name;
        }
    }
    // installRows allocated these blocks with calloc, and freeRows is their counterpart.
    SensorControllerProbe::freeRows(objController);
}
