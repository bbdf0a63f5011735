// SPDX-License-Identifier: Apache-2.0
// Fixture of the scheme tests: a controller with four user rows and the
// factory row installed by hand, rows that differ only in brightness (key
// 34: 50 + row index), and helpers to read what reached the ISP.
#pragma once
#include <memory>
#include <utility>
#include <vector>
#include "SensorFixture.h"

typedef std::vector<std::pair<u32, s32>> KeyValues;

class SchemeTest : public SandboxTest {
public:  // table lambdas call the helpers
    typedef SensorControllerProbe P;
    static const u32 SCHEMES = 4;

    // The five scheme keys first, then keys that all go through doIaCmd.
    static std::vector<KeyVal> baseRow() {
        return {{8000, 0}, {8001, 0},  {8002, 0}, {8003, 0}, {8004, 0},
                {34, 50},  {2337, 60}, {144, 1},  {96, 0},   {49, 10}};
    }

    void SetUp() override {
        SandboxTest::SetUp();
        m_pCtl.reset(new ISensorController());
        P::installRows(ctl(), SCHEMES, baseRow());
        for (u32 r = 0; r <= SCHEMES; ++r) setValue(r, 34, 50 + static_cast<s32>(r));
        P::setCurScheme(ctl(), 0);
        P::setLastScheme(ctl(), 0);
    }

    void TearDown() override {
        P::freeRows(ctl());
        m_pCtl.reset();
        SandboxTest::TearDown();
    }

    ISensorController& ctl() { return *m_pCtl; }

    void setValue(u32 p_nRow, u32 p_nKey, s32 p_nValue) {
        KeyVal* pRow = P::rows(ctl())[p_nRow];
        for (u32 i = 0; i < P::keyValSum(ctl()); ++i)
            if (pRow[i].key == p_nKey) pRow[i].value = p_nValue;
    }

    s32 value(u32 p_nRow, u32 p_nKey) {
        KeyVal* pRow = P::rows(ctl())[p_nRow];
        for (u32 i = 0; i < P::keyValSum(ctl()); ++i)
            if (pRow[i].key == p_nKey) return pRow[i].value;
        return -12345;
    }

    // Time window of a user row, read by position 1 to 4.
    void setWindow(u32 p_nRow, s32 p_nStartH, s32 p_nStartM, s32 p_nEndH, s32 p_nEndM) {
        setValue(p_nRow, 8001, p_nStartH);
        setValue(p_nRow, 8002, p_nStartM);
        setValue(p_nRow, 8003, p_nEndH);
        setValue(p_nRow, 8004, p_nEndM);
    }

    // Values set on the ISP since the journal was last cleared.
    static KeyValues sets() {
        KeyValues vec;
        for (const sim::IspCall& c : sim::ispJournal())
            if (c.dir == IA_CMD_OPT_SET) vec.push_back({c.cmd, c.firstWord});
        return vec;
    }

    // What a full application of row p_nRow sends (day/night mode 0 for the
    // plate-recognition copy).
    KeyValues fullRow(u32 p_nRow, bool p_bDnOff = false) {
        KeyValues vec;
        for (const auto& kv : baseRow()) {
            if (kv.key >= 8000 && kv.key <= 8004) continue;
            s32 nVal = value(p_nRow, kv.key);
            if (p_bDnOff && kv.key == 144) nVal = 0;
            vec.push_back({kv.key, nVal});
        }
        return vec;
    }

    std::unique_ptr<ISensorController> m_pCtl;
};
