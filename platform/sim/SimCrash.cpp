// SPDX-License-Identifier: Apache-2.0
// Crash points of the file layer: a chosen mutation step ends the process
// the way a power cut would, so tests can check that every stored file is
// whole afterwards. Also the switch that spares tests the device syncs.
#include <atomic>
#include <cstdio>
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
    resetPowerCut();
}

bool deviceSyncs() { return !g_bInstantSyncs.load(); }

void beforeFileStep(posixplatform::FileStep p_eStep, FILE* p_pFile, const void* p_pData, size_t p_nCount) {
    u32 nStep = g_nSteps.fetch_add(1) + 1;
    u32 nCrashAt = g_nCrashAt.load();
    if (nCrashAt == 0 || nStep != nCrashAt) return;
    if (p_eStep == posixplatform::FileStep::Write && p_pFile != nullptr && p_pData != nullptr) {
        // A power cut in the middle of the write: half of it reaches the file.
        std::fwrite(p_pData, 1, p_nCount / 2, p_pFile);
        std::fflush(p_pFile);
        pcTornWrite(p_pFile, p_pData, p_nCount / 2);
    }
    cutPower(SIM_CRASH_EXIT, true);
}

}  // namespace detail
}  // namespace sim
