// SPDX-License-Identifier: Apache-2.0
// Crash points of the file layer: a chosen mutation step ends the process
// the way a power cut would, so tests can check that every stored file is
// whole afterwards. Also the switch that spares tests the device syncs.
#include <unistd.h>
#include <atomic>
#include "SimInternal.h"
#include "Simulator.h"

namespace {

std::atomic<u32> g_nSteps{0};
std::atomic<u32> g_nCrashAt{0};
std::atomic<bool> g_bInstantSyncs{false};

}  // namespace

namespace sim {

void setCrashAtFileStep(u32 p_nStep) {
    g_nSteps.store(0);
    g_nCrashAt.store(p_nStep);
}

u32 fileSteps() { return g_nSteps.load(); }

void setInstantSyncs(bool p_bInstant) { g_bInstantSyncs.store(p_bInstant); }

namespace detail {

void resetCrash() {
    setCrashAtFileStep(0);
    setInstantSyncs(false);
}

bool instantSyncs() { return g_bInstantSyncs.load(); }

bool fileStepDue() {
    u32 nStep = g_nSteps.fetch_add(1) + 1;
    u32 nCrashAt = g_nCrashAt.load();
    return nCrashAt != 0 && nStep == nCrashAt;
}

void crashNow() { _exit(SIM_CRASH_EXIT); }

}  // namespace detail
}  // namespace sim
