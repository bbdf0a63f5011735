// SPDX-License-Identifier: Apache-2.0
// Fixture of the cost tests: a controller initialised over the sample flash
// tree on channel 1, and helpers that read what reached the ISP and the
// file layer.
#pragma once
#include <cstdio>
#include <memory>
#include <string>
#include <vector>
#include "SensorFixture.h"

class CostTest : public SandboxTest {
public:  // table lambdas call the helpers
    typedef SensorControllerProbe P;

    // The module of the sample's IPC-A100 box camera.
    static constexpr const char* DETAIL =
        "(max_scheme=4)(isInfrared=1)(hasWDR=1)(lensType=fixed)(isThermal=0)(isPanorama=0)";

    void SetUp() override {
        SandboxTest::SetUp();
        copySample();
    }

    void TearDown() override {
        if (m_pCtl) m_pCtl->uinit();
        m_pCtl.reset();
        SandboxTest::TearDown();
    }

    ISensorController& start() {
        if (m_pCtl) m_pCtl->uinit();
        m_pCtl.reset(new ISensorController());
        m_pCtl->setChannelID(1);
        m_pCtl->setVideoStreamModule(&m_objVideo);
        EXPECT_TRUE(m_pCtl->init(ModuleConfigure(1, "sensor=imx290", DETAIL)));
        return *m_pCtl;
    }

    ISensorController& ctl() { return *m_pCtl; }

    KeyVal* row(u32 p_nRow) { return P::rows(ctl())[p_nRow]; }
    u32 rowLen() { return P::keyValSum(ctl()); }

    // Row positions of the keys that doIaCmd sends as one SET of their own
    // ISP command, so that one changed key is one command.
    std::vector<u32> plainPositions() {
        std::vector<u32> vec;
        const KeyVal* pRow = row(0);
        for (u32 i = 0; i < rowLen(); ++i) {
            keycmd stCmd;
            if (-1 == ctl().findFromKeyCmdMap(P::keyCmdMap(ctl()), pRow[i].key, stCmd)) continue;
            if (stCmd.func == &ISensorController::doIaCmd && stCmd.ia_cmd != 0) vec.push_back(i);
        }
        return vec;
    }

    u32 ispCommandOf(u32 p_nKey) {
        keycmd stCmd;
        ctl().findFromKeyCmdMap(P::keyCmdMap(ctl()), p_nKey, stCmd);
        return stCmd.ia_cmd;
    }

    sim::SimVideoStreamModule m_objVideo;
    std::unique_ptr<ISensorController> m_pCtl;
};
