// SPDX-License-Identifier: Apache-2.0
// Simulator state shared by the platform's own units. Not part of the
// library's interface: the library and tests use Simulator.h.
#pragma once
#include <cstdio>
#include "qvtypes.h"

namespace sim {
namespace detail {

void resetIsp();
void resetClock();
void resetWaits();
void resetThreads();
void resetSystem();
void resetFiles();

// File-layer counters, fed by QVFile: p_szSysPath is the path as the caller
// named it, before it is mapped under the root.
void fileOpened(FILE* p_pFile, const char* p_szSysPath);
void fileMoved(FILE* p_pFile, bool p_bWrite, s32 p_nBytes);
void fileClosed(FILE* p_pFile);

// Crash points of the file layer. Each mutation step (an open for writing,
// a write, a sync, a rename, a folder sync, a removal) calls fileStepDue()
// first; true means the step is the chosen crash step: the caller may carry
// out the part of the step a power cut would leave behind, then calls
// crashNow(), which ends the process at once.
void resetCrash();
bool fileStepDue();
[[noreturn]] void crashNow();
// true: syncs return at once (setInstantSyncs).
bool instantSyncs();

}  // namespace detail
}  // namespace sim
