// SPDX-License-Identifier: Apache-2.0
// The descriptors' "not on this camera" and "inactive" flags: which keys a
// camera lacks by its channel and module, and which have no effect while
// the key they depend on holds another value, with the reasons given.
#include <memory>
#include <string>
#include "SensorControls.h"
#include "SensorFixture.h"

namespace {

// Runs a simulated controller on the sample files and checks two flags of its control descriptors,
// together with the texts that explain them. A test calls start(), which fixes the channel and the
// module details, and then describe(), which returns a snapshot of the descriptors. set() changes
// the controller and not a snapshot taken earlier, so a test has to describe again after a change;
// inactive() does so on each call. Absence is tested by varying what start() is given, inactivity
// by varying the mode keys.
const char* const BOX_DETAIL = "(max_scheme=4)(isInfrared=1)(hasWDR=1)(lensType=fixed)(isThermal=0)(isPanorama=0)";
const char* const PANORAMA_DETAIL = "(max_scheme=4)(isInfrared=1)(hasWDR=1)(lensType=fixed)(isThermal=0)(isPanorama=1)";

class ControlFlagsTest : public SandboxTest {
protected:
    // The controller is shut down and destroyed before the base class tears down the sandbox. The
    // null check covers a test that ended before it created one.
    void TearDown() override {
        if (m_pCtl) {
            captured([&] { m_pCtl->uinit(); });
            m_pCtl.reset();
        }
        SandboxTest::TearDown();
    }
    void start(const char* p_szDetail = BOX_DETAIL, int p_nChannel = 1) {
        copySample();
        m_pCtl.reset(new ISensorController());
        m_pCtl->setChannelID(p_nChannel);
        m_pCtl->setVideoStreamModule(&m_objVideo);
        bool bOk = false;
        captured([&] { bOk = m_pCtl->init(ModuleConfigure(1, "sensor=imx290", p_szDetail)); });
        // A failed ASSERT leaves only start(), not the test that called it. It stands outside the
        // lambda because inside it would leave only the lambda.
        ASSERT_TRUE(bOk);
    }
    SensorControlSet describe() {
        SensorControlSet st;
        captured([&] { EXPECT_TRUE(describeSensorControls(*m_pCtl, st)); });
        return st;
    }
    void set(u32 p_nKey, int p_nValue) {
        captured([&] { EXPECT_EQ(0, m_pCtl->setParameter(static_cast<int>(p_nKey), p_nValue, true)); });
    }
    bool inactive(u32 p_nKey) {
        SensorControlSet st = describe();
        const SensorControl* pCtl = st.find(p_nKey);
        EXPECT_NE(nullptr, pCtl) << p_nKey;
        // EXPECT_NE does not stop the function, so the pointer is tested again before use.
        return pCtl && pCtl->has(SNS_CTL_INACTIVE);
    }

    // Declared before m_pCtl, so it is destroyed after the controller that was given its address.
    sim::SimVideoStreamModule m_objVideo;
    std::unique_ptr<ISensorController> m_pCtl;
};

}  // namespace

TEST_F(ControlFlagsTest, KeysForHardwareThisCameraLacksAreMarkedWithTheReason) {
    start();
    SensorControlSet stSet = describe();
    struct {
        u32 nKey;
        bool bAbsent;
        const char* szReason;
    } astCases[] = {
        {KEY_NONE_COLOR_MODE, true, "thermal channel"},
        {KEY_TEMPERATURE_STRIP_SWITCH, true, "thermal channel"},
        {IA_CMD_UI_SHUTTER_RESET, true, "thermal channel"},
        {KEY_PANO_STITCH_DIST, true, "panorama module"},
        {KEY_PANO_YAW_4, true, "panorama module"},
        {KEY_BRIGHTNESS, false, ""},
        {KEY_MIRROR, false, ""},
    };
    for (const auto& stCase : astCases) {
        const SensorControl* pCtl = stSet.find(stCase.nKey);
        ASSERT_NE(nullptr, pCtl) << stCase.nKey;
        EXPECT_EQ(stCase.bAbsent, pCtl->has(SNS_CTL_NOT_ON_CAMERA)) << stCase.nKey;
        // An empty szReason is found in every string, so for the keys that are present this line
        // proves nothing and the exact comparison below does the work.
        EXPECT_NE(std::string::npos, sensorControlAbsentReason(*pCtl).find(stCase.szReason)) << stCase.nKey;
        if (!stCase.bAbsent) {
            EXPECT_EQ("", sensorControlAbsentReason(*pCtl)) << stCase.nKey;
        }
    }
    EXPECT_EQ("not-on-camera", sensorControlFlagNames(SNS_CTL_NOT_ON_CAMERA).at(0));
}

TEST_F(ControlFlagsTest, TheThermalChannelAndThePanoramaModuleHaveTheirKeys) {
    start(PANORAMA_DETAIL);
    SensorControlSet stSet = describe();
    EXPECT_FALSE(stSet.find(KEY_PANO_STITCH_DIST)->has(SNS_CTL_NOT_ON_CAMERA));
    EXPECT_TRUE(stSet.find(KEY_NONE_COLOR_MODE)->has(SNS_CTL_NOT_ON_CAMERA));
    // start() constructs the new controller before the old one is deleted, so the old one is shut
    // down first.
    m_pCtl->uinit();
    // Channel 2 with the box details turns both results round: the colour key is now there and the
    // stitching key is not.
    start(BOX_DETAIL, 2);
    stSet = describe();
    EXPECT_FALSE(stSet.find(KEY_NONE_COLOR_MODE)->has(SNS_CTL_NOT_ON_CAMERA));
    EXPECT_TRUE(stSet.find(KEY_PANO_STITCH_DIST)->has(SNS_CTL_NOT_ON_CAMERA));
}

TEST_F(ControlFlagsTest, SettingsWithoutEffectFollowTheModesTheyDependOn) {
    start();
    struct {
        const char* szWhat;
        u32 nMode;
        int nValue;
        u32 nKey;
        bool bInactive;
    } astCases[] = {
        {"white balance auto: red gain", KEY_WB_MODE, 0, KEY_R_GAIN, true},
        {"white balance auto: blue gain", KEY_WB_MODE, 0, KEY_B_GAIN, true},
        {"white balance manual: red gain", KEY_WB_MODE, 1, KEY_R_GAIN, false},
        {"exposure auto: fixed shutter", KEY_EXPOSE_MODE, 0, KEY_FIX_SHUTTER, true},
        {"exposure auto: fixed gain", KEY_EXPOSE_MODE, 0, KEY_FIX_GAIN, true},
        {"exposure auto: maximum shutter", KEY_EXPOSE_MODE, 0, KEY_MAX_SHUTTER, false},
        {"shutter priority: fixed shutter", KEY_EXPOSE_MODE, 1, KEY_FIX_SHUTTER, false},
        {"shutter priority: maximum shutter", KEY_EXPOSE_MODE, 1, KEY_MAX_SHUTTER, true},
        {"manual exposure: fixed gain", KEY_EXPOSE_MODE, 3, KEY_FIX_GAIN, false},
        {"day/night auto: schedule hour", KEY_DN_MODE, 0, KEY_DTN_H, true},
        {"day/night auto: threshold", KEY_DN_MODE, 0, KEY_DTN_THR, false},
        {"day/night schedule: schedule hour", KEY_DN_MODE, 3, KEY_NTD_M, false},
        {"day/night schedule: threshold", KEY_DN_MODE, 3, KEY_DTN_THR, true},
        {"normal scheme mode: window", KEY_SCHEME_MODE, 0, KEY_SCHEME_START_HOUR, true},
        {"schedule scheme mode: window", KEY_SCHEME_MODE, 1, KEY_SCHEME_END_MIN, false},
    };
    // The controller carries over from row to row, so each row sets its own mode before it looks
    // at the dependent key. Exposure mode 1, for example, frees the fixed shutter and idles the
    // maximum shutter, the reverse of mode 0.
    for (const auto& stCase : astCases) {
        set(stCase.nMode, stCase.nValue);
        EXPECT_EQ(stCase.bInactive, inactive(stCase.nKey)) << stCase.szWhat;
    }
    // The reason names the key it depends on, its value and when it acts.
    set(KEY_WB_MODE, 0);
    SensorControlSet stSet = describe();
    EXPECT_EQ("no effect while WhiteBalanceMode is Auto (it acts when it is Manual)",
              sensorControlInactiveReason(stSet, *stSet.find(KEY_R_GAIN)));
    // The mode key itself depends on nothing here, so its reason is empty.
    EXPECT_EQ("", sensorControlInactiveReason(stSet, *stSet.find(KEY_WB_MODE)));
    set(KEY_EXPOSE_MODE, 0);
    // The earlier snapshot still holds the old exposure mode, and the reason is worked out from
    // the set passed in.
    stSet = describe();
    EXPECT_EQ("no effect while ExposureMode is Auto (it acts when it is ShutterPriority or Manual)",
              sensorControlInactiveReason(stSet, *stSet.find(KEY_FIX_SHUTTER)));
    // An inactive key may still be set: it is a flag, not a refusal.
    EXPECT_TRUE(stSet.validate(KEY_FIX_SHUTTER, 7).ok());
}

TEST_F(ControlFlagsTest, ADependencyChainCountsFromItsFirstKey) {
    start();
    // Infrared manual strength: needs the mode manual, and the mode needs
    // the infrared switch on.
    set(KEY_IR_SWITCH, 1);
    set(KEY_IR_MODE, 1);
    // With the switch on and the mode at 1 the whole chain holds for the manual strength, while
    // the automatic strength needs another mode.
    EXPECT_FALSE(inactive(KEY_IR_MANUAL_STRG_NEAR));
    EXPECT_TRUE(inactive(KEY_IR_AUTO_STRG_NEAR));
    set(KEY_IR_SWITCH, 0);
    EXPECT_TRUE(inactive(KEY_IR_MODE));
    // The mode was left at 1, which would suit this key; it is inactive only because the mode
    // above it has lost its effect.
    EXPECT_TRUE(inactive(KEY_IR_MANUAL_STRG_NEAR));
    SensorControlSet stSet = describe();
    // The text names the nearest key of the chain, InfraredMode, and not the switch that stopped
    // it.
    EXPECT_EQ("no effect while InfraredMode has none (it acts when InfraredMode is Manual)",
              sensorControlInactiveReason(stSet, *stSet.find(KEY_IR_MANUAL_STRG_NEAR)));
}
