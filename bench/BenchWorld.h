// SPDX-License-Identifier: Apache-2.0
// The world every benchmark runs in: one sandbox root per process seeded
// from the sample flash tree, the simulator with instant waits and manual
// threads, and the pieces the floors are built from (bare ISP calls replayed
// from a probe, the switch-file checks of the reports, plain file moves).
#pragma once
#include <benchmark/benchmark.h>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "ISensorController.h"
#include "Simulator.h"

namespace bench {

// The sample's IPC-A100 box camera on channel 1.
extern const char* const g_szDetail;

// Sandbox root of the process (created on first use, removed at exit).
const std::string& root();
// Debug switch file present (level 1, no abort) or absent.
void setSwitchFile(bool p_bPresent);
bool switchFile();
// Scheme files and version file removed: the next init is a first run.
void removeSchemeFiles();
std::string schemeFile(int p_nScheme);

// A controller initialised over the sample tree.
std::unique_ptr<ISensorController> startController();

// What one call of an operation costs in ISP calls and reports.
struct Probe {
    std::vector<sim::IspCall> vecCalls;
    u32 nReports = 0;  // updateDebugLevel calls: opens of the switch file
};
// Runs p_fnOp once with the switch file present and counts.
Probe probe(const std::function<void()>& p_fnOp);

// The same ISP calls again, straight to ia_ioctrl_v2.
void replay(const std::vector<sim::IspCall>& p_vecCalls);
// The switch-file checks of p_nReports reports.
void reportChecks(u32 p_nReports);

// Keeps the simulator's ISP journal short in long loops; call once per
// iteration, in the operation's loop and in its floor's alike.
void trimJournal();

// Row positions of keys that doIaCmd sends as one SET of their own command.
std::vector<u32> plainPositions(ISensorController& p_objCtl);

// Whole-file moves through the platform's file layer, as the library makes
// them: open, one transfer, close.
size_t readWhole(const char* p_szSysPath, std::vector<char>& p_vecBuf);
void writeWhole(const char* p_szSysPath, const void* p_pData, size_t p_nLen);
// A store that a power cut cannot tear, as the library makes it: a temporary
// file beside the target, written, synced, renamed over it, folder synced
// (unless p_bSyncFolder is false: init syncs its folder once for all).
void storeWhole(const char* p_szSysPath, const void* p_pData, size_t p_nLen, bool p_bSyncFolder = true);

// Benchmark name with the switch-file state appended.
std::string named(const std::string& p_strName, bool p_bSwitch);

}  // namespace bench
