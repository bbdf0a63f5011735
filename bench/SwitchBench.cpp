// SPDX-License-Identifier: Apache-2.0
// A scheme switch where k of the row's keys differ from the current scheme:
// one operation switches to scheme 1 and back. Floor: the 2k ISP calls.
#include <string>
#include "ControllerCase.h"

namespace bench {
namespace {

class SwitchCase : public ControllerCase {
public:
    explicit SwitchCase(size_t p_nDiffering) : m_nDiffering(p_nDiffering) {}
    void setUp() override {
        ControllerCase::setUp();
        // Row 1 becomes row 0 with k plain keys changed, through the host API.
        ctl().setParamScheme(1);
        for (u32 i = 0; i < rowLen(); ++i) ctl().setParameter(static_cast<int>(row(0)[i].key), row(0)[i].value, true);
        for (const KeyVal& kv : plainKeys(m_nDiffering))
            ctl().setParameter(static_cast<int>(kv.key), kv.value + 7, true);
        ctl().setParamScheme(0);
    }
    void op() override {
        ctl().setParamScheme(1);
        ctl().setParamScheme(0);
    }

private:
    size_t m_nDiffering;
};

}  // namespace

void registerSwitchBenchmarks() {
    for (size_t k : {0, 1, 4, 16, 32}) {
        registerCase("switch/differing:" + std::to_string(k), FloorParts{false, true, false},
                     [k] { return std::unique_ptr<CostCase>(new SwitchCase(k)); });
    }
}

}  // namespace bench
