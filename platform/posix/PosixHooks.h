// SPDX-License-Identifier: Apache-2.0
/// \file
/// The hooks through which a layer built over the POSIX services watches and
/// steers them: the simulator maps paths under its sandbox root, counts file
/// traffic, ends the process at a chosen file step, makes waits instant, fixes
/// the clock and runs threads by hand. A program that uses the services as
/// they are installs no hooks, and then every call below is skipped.
///
/// Every member may be null. The table must outlive every service call; the
/// simulator installs a static one when it is loaded.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>
#include "GThread.h"
#include "QVTime.h"
#include "qvtypes.h"

namespace posixplatform {

/// File-layer steps that change what is stored, in the forms a power cut can
/// interrupt: an open for writing, one write call, a sync, a rename, a folder
/// sync, a file removal, the removal of one match of sy_system's pattern.
enum class FileStep { OpenForWrite, Write, Sync, Rename, SyncDir, Remove, RemoveMatch };

/// What happened to a GThread (Hooks::threadEvent).
enum class ThreadEvent {
    Created,        ///< constructor done
    Destroyed,      ///< destructor, after the thread stopped
    StartedByHand,  ///< start() while threadsByHand() is true: no thread runs
    StoppedByHand,  ///< stop() of a thread started by hand
};

/// The hook table. Its layout is part of the library's ABI (the POSIX
/// library reads the table of an older caller): a hook is added with a new
/// SONAME major.
struct Hooks {
    // ---- files ----
    /// The path the process opens for a system path; replaces the root of
    /// PosixPlatform.h.
    std::string (*mapPath)(const char* p_szSysPath);
    /// The folder every mapped path lies in (sy_system keeps its removals
    /// inside it); replaces PosixPlatform.h's root().
    std::string (*root)();
    /// Called before each step is carried out; may end the process. For a
    /// Write step p_pData and p_nCount are the bytes about to be written to
    /// p_pFile; the hook may write part of them first.
    void (*beforeFileStep)(FileStep p_eStep, FILE* p_pFile, const void* p_pData, size_t p_nCount);
    /// false: QVFile::sync and QVFile::syncDir skip the device sync.
    bool (*deviceSyncs)();
    /// QVFile traffic; p_szSysPath is the path as the caller named it.
    void (*fileOpened)(FILE* p_pFile, const char* p_szSysPath);
    /// A read (p_bWrite false) or write on p_pFile moved p_nBytes.
    void (*fileMoved)(FILE* p_pFile, bool p_bWrite, s32 p_nBytes);
    /// p_pFile was closed.
    void (*fileClosed)(FILE* p_pFile);

    // ---- time ----
    /// Before every QuovelTime::wait; true ends the wait at once.
    bool (*beforeWait)(long long p_nUsec);
    /// May change the clock's reading before QVDeviceTime hands it out.
    void (*clockRead)(QVSystemTime& p_stTime);

    // ---- threads ----
    /// true: GThread::start() starts no thread; the layer runs passes with
    /// GThread::runOnce().
    bool (*threadsByHand)();
    /// What happened to p_pThread.
    void (*threadEvent)(GThread* p_pThread, ThreadEvent p_eEvent);

    // ---- shell ----
    /// Every command handed to sy_system, before it is checked.
    void (*commandIssued)(const char* p_szCmd);

    // ---- what reaches the storage device (the simulator's power cuts) ----
    /// Before a step changes the host path p_szHost (a rename: both paths;
    /// a removal of a folder: every path below it): what it holds now.
    void (*fileTouched)(const char* p_szHost);
    /// After a step was carried out (never for one that failed): the host
    /// path it changed (a rename: from and to; a folder sync: the folder),
    /// the stream of a step on an open file, the bytes of a Write. For an
    /// OpenForWrite p_nCount is 1 when the open emptied the file.
    void (*fileStepDone)(FileStep p_eStep, FILE* p_pFile, const char* p_szHost, const char* p_szHost2,
                         const void* p_pData, size_t p_nCount);
    /// QVFileLock: this process took the lock (true) or lets it go (false).
    void (*storeLock)(bool p_bTaken);

    // ---- refusals ----
    /// A write refused because it would leave the root: the host path and
    /// the line the layer would print on standard error. true: the hook took
    /// it and nothing is printed (a tool sums them up in one line).
    bool (*writeRefused)(const char* p_szHost, const char* p_szLine);
};

/// true when a system path holds "//", a "." or a ".." component: only
/// those need lexical normalisation (the system's own paths never do).
PLATFORM_EXPORT bool needsNormalising(const char* p_szSysPath);

/// Installs the table (null: none). Not meant to change while services run.
PLATFORM_EXPORT void setHooks(const Hooks* p_pHooks);
/// \return the table installed (null: none).
PLATFORM_EXPORT const Hooks* hooks();

}  // namespace posixplatform
