// SPDX-License-Identifier: Apache-2.0
// What the change events cost the caller of a change: one key changed and a
// switch of 16 differing keys, with 0, 1 and 4 subscribers (callbacks that
// do nothing, queues deep enough to lose nothing). Floors: the same ISP
// calls made straight and the reports' switch-file checks; the difference
// between the subscriber counts is the events' price.
#include <string>
#include "ControllerCase.h"
#include "SensorEvents.h"

namespace bench {
namespace {

void ignoreEvent(const SensorEvent&, void*) {}

class EventCase : public ControllerCase {
public:
    EventCase(int p_nSubscribers, bool p_bSwitch) : m_nSubscribers(p_nSubscribers), m_bSwitch(p_bSwitch) {}
    void setUp() override {
        ControllerCase::setUp();
        if (m_bSwitch) {
            ctl().setParamScheme(1);
            for (u32 i = 0; i < rowLen(); ++i)
                ctl().setParameter(static_cast<int>(row(0)[i].key), row(0)[i].value, true);
            for (const KeyVal& kv : plainKeys(16)) ctl().setParameter(static_cast<int>(kv.key), kv.value + 7, true);
            ctl().setParamScheme(0);
        }
        for (int i = 0; i < m_nSubscribers; ++i)
            m_arrIds[i] = sensorSubscribe(ctl(), &ignoreEvent, nullptr, SNS_EVENT_MAX_DEPTH);
    }
    void tearDown() override {
        for (int i = 0; i < m_nSubscribers; ++i) sensorUnsubscribe(ctl(), m_arrIds[i]);
        ControllerCase::tearDown();
    }
    void op() override {
        if (m_bSwitch) {
            ctl().setParamScheme(1);
            ctl().setParamScheme(0);
            return;
        }
        m_nValue ^= 1;
        benchmark::DoNotOptimize(ctl().setParameter(KEY_BRIGHTNESS, 60 + m_nValue, true));
    }

private:
    int m_nSubscribers;
    bool m_bSwitch;
    int m_arrIds[4] = {};
    int m_nValue = 0;
};

}  // namespace

void registerEventBenchmarks() {
    for (int n : {0, 1, 4}) {
        registerCase("events/set/subscribers:" + std::to_string(n), FloorParts{false, true, true},
                     [n] { return std::unique_ptr<CostCase>(new EventCase(n, false)); });
        registerCase("events/switch16/subscribers:" + std::to_string(n), FloorParts{false, true, false},
                     [n] { return std::unique_ptr<CostCase>(new EventCase(n, true)); });
    }
}

}  // namespace bench
