// SPDX-License-Identifier: Apache-2.0
// Base of the cases that measure a method of a running controller.
#pragma once
#include <memory>
#include <vector>
#include "BenchCase.h"
#include "BenchProbe.h"

namespace bench {

class ControllerCase : public CostCase {
public:
    void setUp() override {
        m_pCtl = startController();
        m_vecPlain = plainPositions(*m_pCtl);
    }
    void tearDown() override {
        m_pCtl->uinit();
        m_pCtl.reset();
        sim::clearIspRanges(-1);
    }

protected:
    ISensorController& ctl() { return *m_pCtl; }
    KeyVal* row(u32 p_nRow) { return SensorControllerProbe::rows(*m_pCtl)[p_nRow]; }
    u32 rowLen() { return SensorControllerProbe::keyValSum(*m_pCtl); }
    // The first p_nCount plain keys of row 0 (all of them when fewer).
    std::vector<KeyVal> plainKeys(size_t p_nCount) {
        std::vector<KeyVal> vec;
        for (size_t i = 0; i < p_nCount && i < m_vecPlain.size(); ++i) vec.push_back(row(0)[m_vecPlain[i]]);
        return vec;
    }
    size_t plainCount() const { return m_vecPlain.size(); }
    // Plain keys to give ISP ranges: not the shutter and focus settings,
    // whose ranges the style pass prints to the console.
    std::vector<KeyVal> rangedKeys(size_t p_nCount) {
        std::vector<KeyVal> vec;
        for (const KeyVal& kv : plainKeys(m_vecPlain.size())) {
            if (vec.size() == p_nCount) break;
            if (kv.key == KEY_MAX_SHUTTER || kv.key == KEY_FIX_SHUTTER || kv.key == KEY_AUTO_FOCUS_NEAR_LIMIT) continue;
            vec.push_back(kv);
        }
        return vec;
    }

private:
    std::unique_ptr<ISensorController> m_pCtl;
    std::vector<u32> m_vecPlain;
};

}  // namespace bench
