// SPDX-License-Identifier: Apache-2.0
// Simulator state shared by the simulator's own units, and the handlers it
// installs as hooks of the POSIX services (PosixHooks.h). Not part of any
// interface: tests and the host tool use Simulator.h.
#pragma once
#include <cstddef>
#include <cstdio>
#include "PosixHooks.h"
#include "qvtypes.h"

namespace sim {
namespace detail {

void resetIsp();
void resetClock();
void resetWaits();
void resetThreads();
void resetSystem();
void resetFiles();
void resetCrash();

// File-layer counters, fed by QVFile: p_szSysPath is the path as the caller
// named it, before it is mapped under the root.
void fileOpened(FILE* p_pFile, const char* p_szSysPath);
void fileMoved(FILE* p_pFile, bool p_bWrite, s32 p_nBytes);
void fileClosed(FILE* p_pFile);

// Crash points: each mutation step of the file layer comes here first; the
// chosen step ends the process as a power cut would (a write step stores the
// first half of its bytes first).
void beforeFileStep(posixplatform::FileStep p_eStep, FILE* p_pFile, const void* p_pData, size_t p_nCount);
// false while setInstantSyncs(true).
bool deviceSyncs();

// Power-cut model (setPowerCut): what the storage device holds durably.
// Each handler returns at once while the mode is off.
void resetPowerCut();
void fileTouched(const char* p_szHost);
void fileStepDone(posixplatform::FileStep p_eStep, FILE* p_pFile, const char* p_szHost, const char* p_szHost2,
                  const void* p_pData, size_t p_nCount);
void storeLock(bool p_bTaken);
// The POSIX layer's refused write; true while collecting.
bool writeRefused(const char* p_szHost, const char* p_szLine);
void pcClosed(FILE* p_pFile);
// A write step about to be cut: the part of it that reached the file.
void pcTornWrite(FILE* p_pFile, const void* p_pData, size_t p_nCount);
// Puts the flash tree in the state the cut leaves (nothing while off), and
// ends the process with p_nExitStatus (at a crash point, the process group
// when setPowerCut asked for it).
[[noreturn]] void cutPower(int p_nExitStatus, bool p_bCrashPoint);

// Waits, clock, threads, shell.
bool beforeWait(long long p_nUsec);
void clockRead(QVSystemTime& p_stTime);
bool threadsByHand();
void threadEvent(GThread* p_pThread, posixplatform::ThreadEvent p_eEvent);
void commandIssued(const char* p_szCmd);

}  // namespace detail
}  // namespace sim
