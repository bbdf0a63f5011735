// SPDX-License-Identifier: Apache-2.0
#include "BenchCase.h"

namespace bench {

namespace {

// Registers each case as one to three benchmarks per switch-file state and runs them. registerCase
// decides from the floor's parts which forms exist, and each registered callback ends in run.
// There a fresh case is set up, called once to settle, then probed, and the timed loop repeats
// either op() or the floor that runFloor assembles from that probe.
enum Form { FORM_OP, FORM_FLOOR, FORM_FULL };

const FloorParts FULL_PARTS = {true, true, true};

void runFloor(CostCase& p_objCase, const FloorParts& p_stParts) {
    if (p_stParts.bBare) p_objCase.bare();
    if (p_stParts.bIsp) replay(p_objCase.probed().vecCalls);
    if (p_stParts.bReports) reportChecks(p_objCase.probed().nReports);
}

void run(benchmark::State& p_objState, const CaseFactory& p_fnFactory, Form p_eForm, const FloorParts& p_stFloor,
         bool p_bSwitch) {
    // Must precede setUp, which may rely on the switch file's state; probe puts the same state
    // back after its own call.
    setSwitchFile(p_bSwitch);
    std::unique_ptr<CostCase> pCase = p_fnFactory();
    pCase->setUp();
    // One call first: the probe counts the steady state (an unchanged key is
    // unchanged from its second setting on).
    auto fnOnce = [&] {
        if (pCase->needsPrepare()) pCase->prepare();
        pCase->op();
    };
    fnOnce();
    pCase->setProbe(probe(fnOnce));
    const FloorParts& stParts = p_eForm == FORM_FULL ? FULL_PARTS : p_stFloor;
    for (auto _ : p_objState) {
        if (pCase->needsPrepare()) {
            p_objState.PauseTiming();
            pCase->prepare();
            p_objState.ResumeTiming();
        }
        if (p_eForm == FORM_OP)
            pCase->op();
        else
            runFloor(*pCase, stParts);
        trimJournal();
    }
    p_objState.counters["isp"] = static_cast<double>(pCase->probed().vecCalls.size());
    p_objState.counters["reports"] = static_cast<double>(pCase->probed().nReports);
    pCase->tearDown();
}

// The bare flag is ignored for a case without bare work: {false, true, true} then equals
// FULL_PARTS, so its floor already serves as the full form.
bool sameParts(const FloorParts& p_stA, const FloorParts& p_stB, bool p_bHasBare) {
    return (p_stA.bBare == p_stB.bBare || !p_bHasBare) && p_stA.bIsp == p_stB.bIsp && p_stA.bReports == p_stB.bReports;
}

}  // namespace

void registerCase(const std::string& p_strName, const FloorParts& p_stFloor, const CaseFactory& p_fnFactory) {
    // This case only answers hasBare() and is destroyed at once; setUp is not called on it.
    bool bHasBare = p_fnFactory()->hasBare();
    bool bFloor = (p_stFloor.bBare && bHasBare) || p_stFloor.bIsp || p_stFloor.bReports;
    // A floor that already holds everything needs no second, full form.
    bool bFull = bFloor && !sameParts(p_stFloor, FULL_PARTS, bHasBare);
    for (bool bSwitch : {false, true}) {
        // Captures by value because the callback runs after registerCase has returned, when the
        // referenced floor and factory may be gone.
        benchmark::RegisterBenchmark(named(p_strName, bSwitch).c_str(), [=](benchmark::State& p_objState) {
            run(p_objState, p_fnFactory, FORM_OP, p_stFloor, bSwitch);
        })->Unit(benchmark::kMicrosecond);
        if (bFloor)
            benchmark::RegisterBenchmark(
                named(p_strName + "/floor", bSwitch).c_str(),
                [=](benchmark::State& p_objState) { run(p_objState, p_fnFactory, FORM_FLOOR, p_stFloor, bSwitch); })
                ->Unit(benchmark::kMicrosecond);
        if (bFull)
            benchmark::RegisterBenchmark(
                named(p_strName + "/full", bSwitch).c_str(),
                [=](benchmark::State& p_objState) { run(p_objState, p_fnFactory, FORM_FULL, p_stFloor, bSwitch); })
                ->Unit(benchmark::kMicrosecond);
    }
}

}  // namespace bench
