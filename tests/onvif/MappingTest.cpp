// SPDX-License-Identifier: Apache-2.0
// The ONVIF mapping over a controller on the simulator: what a box camera
// and a motorised one report, an all-or-nothing set, presets as schemes and
// the focus motor, and the conversions.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>
#include "OnvifMap.h"
#include "SensorFixture.h"

using namespace onvifmap;

namespace {

// BOX and MOTOR differ only in lensType, so any difference in the focus fields and moves comes
// from the lens.
const char* const BOX = "(max_scheme=4)(isInfrared=1)(hasWDR=1)(lensType=fixed)(isThermal=0)(isPanorama=0)";
const char* const MOTOR = "(max_scheme=4)(isInfrared=1)(hasWDR=1)(lensType=motorized)(isThermal=0)(isPanorama=0)";

// Each test calls start() itself, because the lens type is chosen there. The tests then go through
// m_pImaging and check the outcome at the controller with value(), at the simulated ISP, or in the
// scheme file.
class MappingTest : public SandboxTest {
protected:
    void TearDown() override {
        // Null when a test never got as far as creating the controller in start().
        if (m_pCtl) {
            captured([&] { m_pCtl->uinit(); });
            m_pCtl.reset();
        }
        SandboxTest::TearDown();
    }

    // The sample tree, with the shutter and white-balance ranges of the
    // tool's simulated sensor (no shutter above 1 s, no sodium lamp mode).
    void start(const char* p_szDetail = BOX) {
        copySample();
        m_objVideo.setStreams({AVStreamParam(25, 0, 1080)});
        // Ranges must be in place before init below. The 5 and 7 are the items the box camera then
        // reports, 1/25 s and 1/50 s.
        sim::setIspRange(0, KEY_MAX_SHUTTER, 5, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
        sim::setIspRange(0, KEY_FIX_SHUTTER, 7, {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20});
        sim::setIspRange(0, KEY_WB_MODE, 0, {0, 1, 2, 3});
        m_pCtl.reset(new ISensorController());
        m_pCtl->setVideoStreamModule(&m_objVideo);
        // The result is carried out of the lambda because ASSERT_TRUE returns only from the
        // function it stands in; inside the lambda it would not end start().
        bool bOk = false;
        captured([&] { bOk = m_pCtl->init(ModuleConfigure(1, "sensor=imx290", p_szDetail)); });
        ASSERT_TRUE(bOk);
        m_pCamera.reset(new ControllerCamera(*m_pCtl));
        m_pImaging.reset(new Imaging(*m_pCamera));
        // Drops the calls made by init, so sets() counts only what the test itself causes.
        sim::clearIspJournal();
    }

    std::vector<Field> settings() {
        std::vector<Field> vec;
        Refusal stWhy;
        captured([&] { EXPECT_TRUE(m_pImaging->settings(vec, stWhy)); });
        return vec;
    }
    // "<absent>" tells a field that was not reported from one reported with an empty text.
    static std::string text(const std::vector<Field>& p_vec, const std::string& p_strPath) {
        for (const Field& st : p_vec)
            if (st.strPath == p_strPath) return st.strText;
        return "<absent>";
    }
    // Reads through the controller, not the simulator. The -1 remains if the controller writes
    // nothing, and no test expects that value.
    int value(u32 p_nKey) {
        int n = -1;
        captured([&] { m_pCtl->getParameter(static_cast<int>(p_nKey), n); });
        return n;
    }
    // Counts writes to the ISP since the journal was last cleared. Reads are journalled too, so
    // the direction has to be checked.
    static size_t sets() {
        size_t n = 0;
        for (const sim::IspCall& st : sim::ispJournal())
            if (st.dir == IA_CMD_OPT_SET) ++n;
        return n;
    }

    // Declared first so that it is destroyed last: the controller is given a pointer to it. The
    // camera is built on the controller and Imaging on the camera, in the same order.
    sim::SimVideoStreamModule m_objVideo;
    std::unique_ptr<ISensorController> m_pCtl;
    std::unique_ptr<ControllerCamera> m_pCamera;
    std::unique_ptr<Imaging> m_pImaging;
};

}  // namespace

// Times are in microseconds: 1/25 s is 40000 and 1/50 s is 20000. The offset spreads 0..100 over
// -1..1, so a threshold of 30 gives 30/50 - 1 = -0.4.
TEST_F(MappingTest, BoxCameraReadsItsSettingsInOnvifUnits) {
    start();
    std::vector<Field> vec = settings();
    struct Case {
        const char* szPath;
        const char* szText;
    } aCases[] = {
        {"Brightness", "50"},
        {"Exposure/Mode", "AUTO"},
        {"Exposure/MaxExposureTime", "40000"},  // item 5, "1/25"
        {"Exposure/ExposureTime", "20000"},     // item 7, "1/50"
        {"IrCutFilter", "AUTO"},
        {"WhiteBalance/Mode", "AUTO"},
        {"IrCutFilterAutoAdjustment/ToOff/BoundaryOffset", "-0.4"},  // threshold 30 of 0..100
        {"IrCutFilterAutoAdjustment/ToOn/BoundaryOffset", "0.4"},
        {"IrCutFilterAutoAdjustment/ResponseTime", "PT5S"},
        {"NoiseReduction/Level", "0.5"},
        {"Focus/AutoFocusMode", "<absent>"},  // a fixed lens
    };
    for (const Case& stCase : aCases) EXPECT_EQ(text(vec, stCase.szPath), stCase.szText) << stCase.szPath;
    // In the table's (the schema's) order.
    auto itBlc = std::find_if(vec.begin(), vec.end(), [](const Field& f) { return f.strPath == "Brightness"; });
    // A missing field would give end() and could pass the comparison, but the cases above already
    // fail if either path is absent.
    auto itWb = std::find_if(vec.begin(), vec.end(), [](const Field& f) { return f.strPath == "WhiteBalance/Mode"; });
    EXPECT_LT(itBlc, itWb);
}

// The limits follow the items the ISP range leaves: the shortest maximum exposure is 1/120 s, or
// 8333.333 microseconds, and the longest 1 s, or 1000000. The four white-balance items of the
// range come out as just two modes, AUTO and MANUAL.
TEST_F(MappingTest, OptionsComeFromTheTrimmedDescriptors) {
    start();
    std::vector<FieldOption> vec;
    Refusal stWhy;
    captured([&] { ASSERT_TRUE(m_pImaging->options(vec, stWhy)); });
    // Returns a pointer into vec, valid as long as vec is not changed, or null when the field has
    // no options. A null is the expected result for the focus fields of a fixed lens.
    auto find = [&](const std::string& p) -> const FieldOption* {
        for (const FieldOption& o : vec)
            if (o.strPath == p) return &o;
        return nullptr;
    };
    ASSERT_NE(find("Exposure/MaxExposureTime"), nullptr);
    EXPECT_FLOAT_EQ(find("Exposure/MaxExposureTime")->fMin, 8333.333f);  // 1/120 left by the ISP
    EXPECT_FLOAT_EQ(find("Exposure/MaxExposureTime")->fMax, 1000000.f);
    EXPECT_FLOAT_EQ(find("Exposure/ExposureTime")->fMin, 10.f);  // 1/100000
    ASSERT_NE(find("WhiteBalance/Mode"), nullptr);
    EXPECT_EQ(find("WhiteBalance/Mode")->vecModes, (std::vector<std::string>{"AUTO", "MANUAL"}));
    EXPECT_EQ(find("IrCutFilter")->vecModes, (std::vector<std::string>{"ON", "OFF", "AUTO"}));
    EXPECT_EQ(find("Brightness")->fMax, 100.f);
    EXPECT_EQ(find("Focus/AutoFocusMode"), nullptr);
    EXPECT_EQ(find("Focus/NearLimit"), nullptr);
}

// In the cases that start with a valid Brightness of 60, a set applied field by field would
// already have changed it before reaching the bad one. Brightness still at 50 and no write to the
// ISP show that the whole list is checked first.
TEST_F(MappingTest, SetIsAllOrNothingAndNamesTheRefusedField) {
    start();
    struct Case {
        std::vector<Field> vecFields;
        const char* szNamed;  // nullptr: accepted
    } aCases[] = {
        {{{"Brightness", "60"}, {"Focus/AutoFocusMode", "AUTO"}}, "Focus/AutoFocusMode"},  // no focus on this lens
        {{{"Brightness", "60"}, {"Contrast", "101"}}, "Contrast"},
        {{{"Brightness", "60"}, {"Sharpness", "sixty"}}, "Sharpness"},
        {{{"Brightness", "nan"}}, "Brightness"},
        {{{"Brightness", "60"}, {"WhiteBalance/Mode", "SODIUM"}}, "WhiteBalance/Mode"},
        {{{"Brightness", "60"}, {"Exposure/MaxExposureTime", "2000000"}}, "Exposure/MaxExposureTime"},  // 2 s
        {{{"Brightness", "60"}, {"IrCutFilterAutoAdjustment/ResponseTime", "P1Y"}}, "ResponseTime"},
        {{{"Brightness", "60"}, {"NoSuchField", "1"}}, "NoSuchField"},
        // The schema's required Mode of a group.
        {{{"Brightness", "60"}, {"Exposure/ExposureTime", "20000"}}, "Exposure/Mode"},
        {{{"WhiteBalance/CrGain", "70"}}, "WhiteBalance/Mode"},
    };
    for (const Case& stCase : aCases) {
        // Cleared for each case, so a write is blamed on the case that made it.
        sim::clearIspJournal();
        Refusal stWhy;
        // Starts as true, the wrong answer here, so the check passes only if set() really returned
        // false.
        bool bOk = true;
        captured([&] { bOk = m_pImaging->set(stCase.vecFields, true, stWhy); });
        EXPECT_FALSE(bOk) << stCase.szNamed;
        // Looks for a part of the text, so a case may give just the end of a path, as with
        // ResponseTime.
        EXPECT_NE(stWhy.strText.find(stCase.szNamed), std::string::npos) << stWhy.strText;
        EXPECT_EQ(stWhy.strSubcode, "ter:InvalidArgVal");
        EXPECT_EQ(stWhy.strDetail, "ter:SettingsInvalid");
        EXPECT_EQ(sets(), 0u) << stCase.szNamed;
        EXPECT_EQ(value(KEY_BRIGHTNESS), 50);
    }
}

// The conversions by number: 60.4 rounds to 60, 20000 microseconds is 1/50 s and so item 7, PT1M
// is 60 seconds, and level 0.25 becomes 25 of 100. The exposure time stands before its Mode in the
// list, so the order of the fields within a group does not matter.
TEST_F(MappingTest, SetConvertsToKeysAndPersists) {
    start();
    Refusal stWhy;
    bool bOk = false;
    captured([&] {
        bOk = m_pImaging->set({{"Brightness", "60.4"},
                               {"Exposure/MaxExposureTime", "20000"},  // nearest item: 1/50
                               {"Exposure/Mode", "MANUAL"},
                               {"WhiteBalance/Mode", "MANUAL"},
                               {"WhiteBalance/CrGain", "70"},
                               {"IrCutFilterAutoAdjustment/ResponseTime", "PT1M"},
                               {"NoiseReduction/Level", "0.25"}},
                              true, stWhy);
    });
    ASSERT_TRUE(bOk) << stWhy.strText;
    EXPECT_EQ(value(KEY_BRIGHTNESS), 60);
    EXPECT_EQ(value(KEY_MAX_SHUTTER), 7);
    EXPECT_EQ(value(KEY_EXPOSE_MODE), 3);
    EXPECT_EQ(value(KEY_R_GAIN), 70);
    EXPECT_EQ(value(KEY_DELAY), 60);
    EXPECT_EQ(value(KEY_3D_NR_STRG_M), 25);
    // value() shows what the controller holds; this shows that the setting also reached the ISP.
    EXPECT_EQ(sim::ispValue(0, KEY_BRIGHTNESS), 60);
    // ForcePersistence: the scheme file holds it.
    bool bFound = false;
    // bFound stays false both when the row is missing and when it holds another value.
    for (const KeyVal& stKv : readRows(schemeFile(0)))
        if (stKv.key == KEY_BRIGHTNESS) bFound = stKv.value == 60;
    EXPECT_TRUE(bFound);
}

// One ONVIF field drives two keys. AUTO sets the day/night mode to 0 and the scheme mode to 2,
// while ON and OFF put the scheme mode at 0. OFF comes after AUTO so that the return from 2 to 0
// is seen.
TEST_F(MappingTest, IrCutFilterAutoMakesTheSchemesFollowDayAndNight) {
    start();
    Refusal stWhy;
    captured([&] { ASSERT_TRUE(m_pImaging->set({{"IrCutFilter", "ON"}}, true, stWhy)); });
    EXPECT_EQ(value(KEY_DN_MODE), 1);
    EXPECT_EQ(value(KEY_SCHEME_MODE), 0);
    captured([&] { ASSERT_TRUE(m_pImaging->set({{"IrCutFilter", "AUTO"}}, true, stWhy)); });
    EXPECT_EQ(value(KEY_DN_MODE), 0);
    EXPECT_EQ(value(KEY_SCHEME_MODE), 2);
    EXPECT_EQ(text(settings(), "IrCutFilter"), "AUTO");
    captured([&] { ASSERT_TRUE(m_pImaging->set({{"IrCutFilter", "OFF"}}, true, stWhy)); });
    EXPECT_EQ(value(KEY_SCHEME_MODE), 0);
    EXPECT_EQ(text(settings(), "IrCutFilter"), "OFF");
}

TEST_F(MappingTest, PresetsAreTheSchemes) {
    start();
    std::vector<Preset> vec;
    Refusal stWhy;
    captured([&] { ASSERT_TRUE(m_pImaging->presets(vec, stWhy)); });
    // Four schemes from max_scheme=4, plus Factory as the last entry.
    ASSERT_EQ(vec.size(), 5u);
    EXPECT_EQ(vec[1].strToken, "Scheme1");
    EXPECT_EQ(vec[4].strToken, "Factory");
    captured([&] { ASSERT_TRUE(m_pImaging->setCurrentPreset("Scheme2", stWhy)); });
    // Asks the controller directly, so the preset is checked against the scheme really in use and
    // not only against what Imaging reports back.
    int nScheme = -1;
    m_pCtl->getParamScheme(nScheme);
    EXPECT_EQ(nScheme, 2);
    Preset stNow;
    captured([&] { ASSERT_TRUE(m_pImaging->currentPreset(stNow, stWhy)); });
    EXPECT_EQ(stNow.strToken, "Scheme2");
    captured([&] { EXPECT_FALSE(m_pImaging->setCurrentPreset("Scheme9", stWhy)); });
    EXPECT_EQ(stWhy.strDetail, "ter:NoImagingPreset");
}

// Both asking for the move options and moving are refused, with a fault that says the action is
// unsupported rather than that an argument was bad.
TEST_F(MappingTest, FixedLensSaysItHasNoFocusMotor) {
    start();
    MoveOptions stOpt;
    Refusal stWhy;
    captured([&] { EXPECT_FALSE(m_pImaging->moveOptions(stOpt, stWhy)); });
    EXPECT_EQ(stWhy.strSubcode, "ter:ActionNotSupported");
    Move stMove;
    stMove.eKind = Move::Continuous;
    stMove.fValue = 0.5f;
    captured([&] { EXPECT_FALSE(m_pImaging->move(stMove, stWhy)); });
    EXPECT_EQ(stWhy.strCode, "env:Receiver");
}

// The steps build on each other: 1200 absolute, then -200 relative gives 1000, then 4001 is
// refused as beyond 4000 and the lens stays at 1000. The continuous move later starts from there,
// so reordering the steps changes the numbers expected.
TEST_F(MappingTest, MotorisedLensMovesStopsAndReportsItsFocus) {
    start(MOTOR);
    MoveOptions stOpt;
    Refusal stWhy;
    captured([&] { ASSERT_TRUE(m_pImaging->moveOptions(stOpt, stWhy)) << stWhy.strText; });
    EXPECT_TRUE(stOpt.bAbsolute && stOpt.bRelative && stOpt.bContinuous);
    EXPECT_EQ(stOpt.fPosMax, 4000.f);
    EXPECT_NE(text(settings(), "Focus/NearLimit"), "<absent>");

    Move stMove;
    stMove.eKind = Move::Absolute;
    stMove.fValue = 1200;
    captured([&] { ASSERT_TRUE(m_pImaging->move(stMove, stWhy)); });
    EXPECT_EQ(sim::ispValue(0, KEY_MF_POSITION), 1200);
    stMove.eKind = Move::Relative;
    stMove.fValue = -200;
    captured([&] { ASSERT_TRUE(m_pImaging->move(stMove, stWhy)); });
    EXPECT_EQ(sim::ispValue(0, KEY_MF_POSITION), 1000);
    stMove.eKind = Move::Absolute;
    stMove.fValue = 4001;
    captured([&] { EXPECT_FALSE(m_pImaging->move(stMove, stWhy)); });
    EXPECT_EQ(sim::ispValue(0, KEY_MF_POSITION), 1000);

    // The earlier moves are dropped, so a focus-far write found below can only come from the
    // continuous move. A positive speed means toward far.
    sim::clearIspJournal();
    stMove.eKind = Move::Continuous;
    stMove.fValue = 1;
    captured([&] { ASSERT_TRUE(m_pImaging->move(stMove, stWhy)); });
    bool bFar = false;
    for (const sim::IspCall& st : sim::ispJournal()) bFar |= st.cmd == KEY_FOCUS_FAR && st.dir == IA_CMD_OPT_SET;
    EXPECT_TRUE(bFar);

    Status stStatus;
    // The test plays the motor: 1 makes the status report a move in progress, and it is put back
    // to 0 before stop. The position is 1000 from the relative move plus one simulated step of 64.
    sim::setExecStatus(0, KEY_MF_POSITION, 1);
    captured([&] { ASSERT_TRUE(m_pImaging->status(stStatus, stWhy)); });
    EXPECT_TRUE(stStatus.bMoving);
    EXPECT_EQ(stStatus.fPosition, 1064.f) << "the continuous move stepped the simulated lens once toward far";
    sim::setExecStatus(0, KEY_MF_POSITION, 0);
    captured([&] { ASSERT_TRUE(m_pImaging->stop(stWhy)); });
    captured([&] { ASSERT_TRUE(m_pImaging->status(stStatus, stWhy)); });
    EXPECT_FALSE(stStatus.bMoving);
}

TEST(MappingConversions, TextsConvertOrAreRefused) {
    double d = 0;
    struct Micros {
        const char* szName;
        bool bOk;
        double dMicros;
    } aShutter[] = {{"1", true, 1e6},  {"1/50", true, 20000}, {"1/100000", true, 10}, {"2", true, 2e6},
                    {"1/0", false, 0}, {"0", false, 0},       {"1/", false, 0},       {"x/5", false, 0}};
    // d is shared by all the conversions and is compared only after an accepted text; what it
    // holds after a refusal is not checked.
    for (const Micros& st : aShutter) {
        EXPECT_EQ(shutterMicros(st.szName, d), st.bOk) << st.szName;
        if (st.bOk) {
            EXPECT_DOUBLE_EQ(d, st.dMicros) << st.szName;
        }
    }
    EXPECT_TRUE(itemMeters("1.5m", d));
    EXPECT_DOUBLE_EQ(d, 1.5);
    EXPECT_TRUE(itemMeters("10cm", d));
    EXPECT_DOUBLE_EQ(d, 0.1);
    EXPECT_FALSE(itemMeters("far", d));
    struct Dur {
        const char* szText;
        bool bOk;
        double dSeconds;
    } aDur[] = {{"PT5S", true, 5},    {"PT1M30S", true, 90}, {"PT0.5S", true, 0.5}, {"P1D", true, 86400},
                {"P1DT1S", false, 0}, {"PT", false, 0},      {"P", false, 0},       {"PT5", false, 0},
                {"P1Y", false, 0},    {"PT1S1M", false, 0},  {"-PT5S", false, 0},   {"PT1.5M", false, 0}};
    // Worked examples: PT1M30S is 60 + 30 = 90 and P1D is 24 * 3600 = 86400. Days are not combined
    // with a time part, units must run from large to small, a fraction is taken on seconds only,
    // and years are refused.
    for (const Dur& st : aDur) {
        EXPECT_EQ(durationSeconds(st.szText, d), st.bOk) << st.szText;
        if (st.bOk) {
            EXPECT_DOUBLE_EQ(d, st.dSeconds) << st.szText;
        }
    }
    // Surrounding spaces, an exponent and a bare leading or trailing point are accepted. Refused
    // are texts that do not name a finite decimal number: 1e999 is well formed but overflows a
    // double.
    for (const char* sz : {"60", " 60 ", "-1.5", "1e3", ".5", "5."}) EXPECT_TRUE(parseFloat(sz, d)) << sz;
    for (const char* sz : {"", "nan", "INF", "1e", "0x10", "1,5", "--1", "1e999"})
        EXPECT_FALSE(parseFloat(sz, d)) << sz;
    // The shortest form is expected: no trailing zeros or point, and no exponent for 20000.
    EXPECT_EQ(floatText(0.1), "0.1");
    EXPECT_EQ(floatText(20000), "20000");
}
