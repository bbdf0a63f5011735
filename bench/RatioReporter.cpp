// SPDX-License-Identifier: Apache-2.0
#include "RatioReporter.h"
#include <cstdio>
#include <ostream>

namespace bench {

namespace {

// Adds a Markdown table to the console output, setting each operation beside its floors.
// ReportRuns collects times and counters under the full benchmark name, while m_vecOrder keeps the
// order of first appearance. Finalize splits each name with stem and finds the related entries by
// building their names again, so the "/floor", "/full" and "/sign" parts must stay as registerCase
// and named write them.
const char* const SIGN_OFF = "/sign:off";
const char* const SIGN_ON = "/sign:on";

bool endsWith(const std::string& p_str, const std::string& p_strTail) {
    return p_str.size() >= p_strTail.size() &&
           p_str.compare(p_str.size() - p_strTail.size(), p_strTail.size(), p_strTail) == 0;
}

// Returns the name without its switch-file ending and puts that ending in p_strSign:
// "flush/floor/sign:on" gives "flush/floor" and "/sign:on". Without a known ending the name comes
// back whole and p_strSign is empty.
std::string stem(const std::string& p_strName, std::string& p_strSign) {
    for (const char* szSign : {SIGN_OFF, SIGN_ON}) {
        if (endsWith(p_strName, szSign)) {
            p_strSign = szSign;
            return p_strName.substr(0, p_strName.size() - p_strSign.size());
        }
    }
    p_strSign.clear();
    return p_strName;
}

std::string micros(double p_dSeconds) {
    char sz[32];
    std::snprintf(sz, sizeof(sz), "%.2f", p_dSeconds * 1e6);
    return sz;
}

// A floor of a few nanoseconds is an empty loop (no ISP call to make): no ratio.
// One ISP call alone takes longer than this.
const double EMPTY_FLOOR_SECONDS = 5e-8;

std::string ratio(double p_dOp, double p_dFloor) {
    // Also keeps a zero floor out of the division. An operation of 3 µs over a floor of 1.5 µs
    // gives "2.00".
    if (p_dFloor < EMPTY_FLOOR_SECONDS) return "n/a";
    char sz[32];
    std::snprintf(sz, sizeof(sz), "%.2f", p_dOp / p_dFloor);
    return sz;
}

}  // namespace

void RatioReporter::ReportRuns(const std::vector<Run>& p_vecRuns) {
    benchmark::ConsoleReporter::ReportRuns(p_vecRuns);
    for (const Run& r : p_vecRuns) {
        if (r.error_occurred) continue;
        bool bMedian = r.run_type == Run::RT_Aggregate;
        // Of the aggregates only the median counts; mean and deviation would otherwise overwrite
        // it.
        if (bMedian && r.aggregate_name != "median") continue;
        const std::string strName = r.run_name.function_name;
        // The adjusted time is per iteration in the run's own unit; dividing by the multiplier
        // gives seconds, so 2.5 µs becomes 2.5e-6.
        double dSeconds = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
        double dCpuSeconds = r.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
        auto it = m_mapTimes.find(strName);
        if (it == m_mapTimes.end()) {
            m_vecOrder.push_back(strName);
            it = m_mapTimes.emplace(strName, Timing()).first;
        }
        Timing& t = it->second;
        // A median replaces any mean gathered so far, and the flag stops later single runs from
        // changing it.
        if (bMedian) {
            t.dSeconds = dSeconds;
            t.dCpuSeconds = dCpuSeconds;
            t.bMedian = true;
        } else if (!t.bMedian) {
            // Repetitions without aggregates: their mean.
            t.dSeconds = (t.dSeconds * t.nRuns + dSeconds) / (t.nRuns + 1);
            t.dCpuSeconds = (t.dCpuSeconds * t.nRuns + dCpuSeconds) / (t.nRuns + 1);
            // Raised only after both means, which weight the old value by the old count: 2 µs from
            // one run and a new 4 µs give (2 * 1 + 4) / 2 = 3 µs.
            ++t.nRuns;
        }
        auto itIsp = r.counters.find("isp");
        if (itIsp != r.counters.end()) t.dIsp = itIsp->second.value;
        auto itRep = r.counters.find("reports");
        if (itRep != r.counters.end()) t.dReports = itRep->second.value;
    }
}

void RatioReporter::Finalize() {
    benchmark::ConsoleReporter::Finalize();
    std::ostream& out = GetOutputStream();
    out << "\n| operation | switch file | ISP calls | reports | op µs | floor µs | × floor | full µs | × full | × full "
           "(CPU) "
           "| × without switch file |\n"
        << "|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n";
    for (const std::string& strName : m_vecOrder) {
        std::string strSign;
        std::string strStem = stem(strName, strSign);
        // Floors get no row of their own; they fill columns in their operation's row.
        if (endsWith(strStem, "/floor") || endsWith(strStem, "/full")) continue;
        const Timing& t = m_mapTimes[strName];
        auto find = [&](const std::string& p_strKey) -> const Timing* {
            auto it = m_mapTimes.find(p_strKey);
            return it == m_mapTimes.end() ? nullptr : &it->second;
        };
        // Null when the floor was not registered or a filter left it out; its columns then show
        // "-".
        const Timing* pFloor = find(strStem + "/floor" + strSign);
        // A case registers no full form when its floor already holds everything.
        const Timing* pFull = find(strStem + "/full" + strSign);
        if (!pFull) pFull = pFloor;
        // Only rows with the switch file present have this ratio, taken against the same operation
        // with it absent.
        const Timing* pOff = strSign == SIGN_ON ? find(strStem + SIGN_OFF) : nullptr;
        out << "| " << strStem << " | " << (strSign == SIGN_ON ? "present" : "absent") << " | " << t.dIsp << " | "
            << t.dReports << " | " << micros(t.dSeconds) << " | " << (pFloor ? micros(pFloor->dSeconds) : "-") << " | "
            << (pFloor ? ratio(t.dSeconds, pFloor->dSeconds) : "-") << " | " << (pFull ? micros(pFull->dSeconds) : "-")
            << " | " << (pFull ? ratio(t.dSeconds, pFull->dSeconds) : "-") << " | "
            << (pFull ? ratio(t.dCpuSeconds, pFull->dCpuSeconds) : "-") << " | "
            << (pOff ? ratio(t.dSeconds, pOff->dSeconds) : "-") << " |\n";
    }
    out.flush();
}

}  // namespace bench
