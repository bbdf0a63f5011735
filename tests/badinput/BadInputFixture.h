// SPDX-License-Identifier: Apache-2.0
// Fixture of the bad-input tests: the sample flash tree, a controller of the
// sample's box camera on channel 1, and the console output of a call with
// its assertion reports.
#pragma once
#include <cstdio>
#include <memory>
#include <string>
#include <vector>
#include "SensorFixture.h"

// Console output of a call. Checks go after the call, outside the capture:
// a failure message printed inside it would be captured too.
struct Console {
    std::string strOut;
    int asserts() const { return count("   ~~~Assertion failed."); }
    bool asserted(const std::string& p_strExpr) const { return has(p_strExpr + "   ~~~Assertion failed."); }
    bool has(const std::string& p_strText) const { return strOut.find(p_strText) != std::string::npos; }
    int count(const std::string& p_strText) const {
        int n = 0;
        for (size_t p = strOut.find(p_strText); p != std::string::npos; p = strOut.find(p_strText, p + 1)) ++n;
        return n;
    }
};

template <typename Fn>
Console console(Fn&& p_fn) {
    testing::internal::CaptureStdout();
    p_fn();
    return Console{testing::internal::GetCapturedStdout()};
}

class BadInputTest : public SandboxTest {
public:  // table lambdas call the helpers
    typedef SensorControllerProbe P;

    // The module of the sample's IPC-A100 box camera.
    static constexpr const char* DETAIL =
        "(max_scheme=4)(isInfrared=1)(hasWDR=1)(lensType=fixed)(isThermal=0)(isPanorama=0)";
    static constexpr const char* STYLE = "/hd1/moduleConfig/sensorConfig/style/Style.xml";
    static constexpr const char* DIVERSITY = "/hd1/moduleConfig/sensorConfig/styleDiversity/StyleDiversity.xml";

    void SetUp() override {
        SandboxTest::SetUp();
        copySample();
    }

    void TearDown() override {
        stop();
        SandboxTest::TearDown();
    }

    // A fresh controller, initialised; the console output of init.
    Console start(const std::string& p_strDetail = DETAIL, const std::string& p_strParameters = "sensor=imx290") {
        stop();
        m_pCtl.reset(new ISensorController());
        m_pCtl->setChannelID(1);
        m_pCtl->setVideoStreamModule(&m_objVideo);
        bool bInit = false;
        Console out = console([&] { bInit = m_pCtl->init(ModuleConfigure(1, p_strParameters, p_strDetail)); });
        EXPECT_TRUE(bInit);
        return out;
    }

    void stop() {
        if (m_pCtl) m_pCtl->uinit();
        m_pCtl.reset();
    }

    ISensorController& ctl() { return *m_pCtl; }

    std::vector<KeyVal> row(u32 p_nRow) {
        const KeyVal* p = P::rows(ctl())[p_nRow];
        return std::vector<KeyVal>(p, p + P::keyValSum(ctl()));
    }
    std::vector<KeyVal> factory() { return row(P::schemeSum(ctl())); }

    // Every row of the controller holds the factory row's keys in order.
    bool rowsWhole() {
        std::vector<KeyVal> vecFct = factory();
        for (u32 r = 0; r < P::schemeSum(ctl()); ++r) {
            std::vector<KeyVal> vec = row(r);
            for (size_t i = 0; i < vec.size(); ++i)
                if (vec[i].key != vecFct[i].key) return false;
        }
        return true;
    }

    // Value of a key in a row; -12345 when the row lacks it.
    static s32 valueOf(const std::vector<KeyVal>& p_vecRow, u32 p_nKey) {
        for (const KeyVal& kv : p_vecRow)
            if (kv.key == p_nKey) return kv.value;
        return -12345;
    }

    void writeVersion(u32 p_nVersion) {
        writeFile(SNS_VERSION_FILE, std::string(reinterpret_cast<const char*>(&p_nVersion), sizeof(p_nVersion)));
    }

    // Scheme files as a user left them: the factory row with brightness
    // 11 + s in scheme s, and the version file of this layout.
    void writeUserSchemes(const std::vector<KeyVal>& p_vecFactory) {
        for (int s = 0; s < 4; ++s) {
            std::vector<KeyVal> vec = p_vecFactory;
            for (KeyVal& kv : vec) {
                if (KEY_SCHEME_MODE == kv.key) kv.value = 0;
                if (KEY_BRIGHTNESS == kv.key) kv.value = 11 + s;
            }
            writeRows(schemeFile(s), vec);
        }
        writeVersion(8);
    }

    // The factory row of the sample, from a first run in a scratch controller.
    std::vector<KeyVal> sampleFactory() {
        std::vector<KeyVal> vec;
        {
            ISensorController objCtl;
            objCtl.setVideoStreamModule(&m_objVideo);
            console([&] { objCtl.init(ModuleConfigure(1, "sensor=imx290", DETAIL)); });
            const KeyVal* p = P::factoryRow(objCtl);
            vec.assign(p, p + P::keyValSum(objCtl));
            objCtl.uinit();
        }
        for (int s = 0; s < 4; ++s) removeFile(schemeFile(s));
        removeFile(SNS_VERSION_FILE);
        sim::reset();
        sim::setInstantWaits(true);
        sim::setManualThreads(true);
        sim::setInstantSyncs(true);
        return vec;
    }

    sim::SimVideoStreamModule m_objVideo;
    std::unique_ptr<ISensorController> m_pCtl;
};
