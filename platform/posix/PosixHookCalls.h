// SPDX-License-Identifier: Apache-2.0
// Calls of the installed hooks (PosixHooks.h) for the POSIX services' own
// units: each does nothing when no hook is installed.
#pragma once
#include "PosixHooks.h"

namespace posixplatform {
namespace hook {

// Forwards service events to the optional hook table and asks it for decisions. Each call fetches
// the table afresh and tests both it and the wanted member before calling through. Notifications
// simply return when either is null, while queries fall back to the answer that keeps normal
// behaviour: device syncs stay on, waits run, threads are real and refusals are printed.
inline void beforeFileStep(FileStep p_eStep, FILE* p_pFile = nullptr, const void* p_pData = nullptr,
                           size_t p_nCount = 0) {
    const Hooks* p = hooks();
    if (p && p->beforeFileStep) p->beforeFileStep(p_eStep, p_pFile, p_pData, p_nCount);
}

inline bool deviceSyncs() {
    const Hooks* p = hooks();
    // The fallback here is true, unlike the other queries; the left side short-circuits, so the
    // member is called only when table and member exist.
    return !(p && p->deviceSyncs) || p->deviceSyncs();
}

inline void fileOpened(FILE* p_pFile, const char* p_szSysPath) {
    const Hooks* p = hooks();
    if (p && p->fileOpened) p->fileOpened(p_pFile, p_szSysPath);
}

inline void fileMoved(FILE* p_pFile, bool p_bWrite, s32 p_nBytes) {
    const Hooks* p = hooks();
    if (p && p->fileMoved) p->fileMoved(p_pFile, p_bWrite, p_nBytes);
}

inline void fileClosed(FILE* p_pFile) {
    const Hooks* p = hooks();
    if (p && p->fileClosed) p->fileClosed(p_pFile);
}

inline bool waitEndsAtOnce(long long p_nUsec) {
    const Hooks* p = hooks();
    return p && p->beforeWait && p->beforeWait(p_nUsec);
}

inline void clockRead(QVSystemTime& p_stTime) {
    const Hooks* p = hooks();
    if (p && p->clockRead) p->clockRead(p_stTime);
}

// GThread::start() asks this before creating a thread; on true it runs the init function on the
// caller's thread and returns.
inline bool threadsByHand() {
    const Hooks* p = hooks();
    return p && p->threadsByHand && p->threadsByHand();
}

// A thread started by hand and still running when destroyed reports StoppedByHand before
// Destroyed, since the destructor calls stop() first.
inline void threadEvent(GThread* p_pThread, ThreadEvent p_eEvent) {
    const Hooks* p = hooks();
    if (p && p->threadEvent) p->threadEvent(p_pThread, p_eEvent);
}

inline void commandIssued(const char* p_szCmd) {
    const Hooks* p = hooks();
    if (p && p->commandIssued) p->commandIssued(p_szCmd);
}

// The hook gets a pointer into the caller's string, so it must copy the path to keep it after the
// call.
inline void fileTouched(const std::string& p_strHost) {
    const Hooks* p = hooks();
    if (p && p->fileTouched) p->fileTouched(p_strHost.c_str());
}

// A step with one path leaves p_strHost2 at its default, so the hook receives an empty string
// there, not null.
inline void fileStepDone(FileStep p_eStep, FILE* p_pFile, const std::string& p_strHost,
                         const std::string& p_strHost2 = std::string(), const void* p_pData = nullptr,
                         size_t p_nCount = 0) {
    const Hooks* p = hooks();
    if (p && p->fileStepDone)
        p->fileStepDone(p_eStep, p_pFile, p_strHost.c_str(), p_strHost2.c_str(), p_pData, p_nCount);
}

inline bool writeRefused(const std::string& p_strHost, const std::string& p_strLine) {
    const Hooks* p = hooks();
    return p && p->writeRefused && p->writeRefused(p_strHost.c_str(), p_strLine.c_str());
}

inline void storeLock(bool p_bTaken) {
    const Hooks* p = hooks();
    if (p && p->storeLock) p->storeLock(p_bTaken);
}

}  // namespace hook
}  // namespace posixplatform
