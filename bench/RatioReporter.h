// SPDX-License-Identifier: Apache-2.0
// Console reporter that also keeps each run's time and, at the end, prints
// every operation beside its floors as ratios (a Markdown table, so that it
// can go into docs/performance.md as it is). Wall time decides; the CPU
// ratio is given beside it because storage syncs make wall times of file
// writes vary from run to run.
#pragma once
#include <benchmark/benchmark.h>
#include <map>
#include <string>
#include <vector>

namespace bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : benchmark::ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& p_vecRuns) override;
    void Finalize() override;

private:
    struct Timing {
        double dSeconds = 0;  // wall time per iteration
        double dCpuSeconds = 0;
        bool bMedian = false;  // from a median aggregate (wins over plain runs)
        int nRuns = 0;
        double dIsp = 0;
        double dReports = 0;
    };
    std::map<std::string, Timing> m_mapTimes;
    std::vector<std::string> m_vecOrder;
};

}  // namespace bench
