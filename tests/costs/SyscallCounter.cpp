// SPDX-License-Identifier: Apache-2.0
// A child stops itself for its parent, which then follows it from system
// call to system call. Two getppid calls, which nothing under test makes,
// mark where the code under test starts and ends.
#include "SyscallCounter.h"
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>

namespace {

// Forks a child to run the given code and collects the numbers of the system calls it enters
// between two marks. The parent waits for the child's first stop, sets the trace options, resumes
// it from stop to stop and finally reaps it. The result counts only if bTraced is true; names()
// turns the numbers into text for failure messages through nameOf.
const char* nameOf(long p_nNr) {
    struct Known {
        long nNr;
        const char* szName;
    };
    // The guarded entries exist only on architectures that define the call; arm64, for one, has
    // openat but no open.
    static const Known s_arrKnown[] = {
#ifdef SYS_access
        {SYS_access, "access"},
#endif
#ifdef SYS_faccessat
        {SYS_faccessat, "faccessat"},
#endif
#ifdef SYS_open
        {SYS_open, "open"},
#endif
        {SYS_openat, "openat"},
        {SYS_read, "read"},
        {SYS_close, "close"},
#ifdef SYS_fstat
        {SYS_fstat, "fstat"},
#endif
#ifdef SYS_newfstatat
        {SYS_newfstatat, "newfstatat"},
#endif
#ifdef SYS_fstat64
        {SYS_fstat64, "fstat64"},
#endif
#ifdef SYS_statx
        {SYS_statx, "statx"},
#endif
#ifdef SYS_fcntl
        {SYS_fcntl, "fcntl"},
#endif
#ifdef SYS_fcntl64
        {SYS_fcntl64, "fcntl64"},
#endif
#ifdef SYS_brk
        {SYS_brk, "brk"},
#endif
#ifdef SYS_mmap
        {SYS_mmap, "mmap"},
#endif
        {SYS_futex, "futex"},
        {SYS_write, "write"},
    };
    for (const Known& k : s_arrKnown)
        if (k.nNr == p_nNr) return k.szName;
    return nullptr;
}

}  // namespace

std::string SyscallTrace::names() const {
    std::string str;
    for (long nNr : vecNr) {
        if (!str.empty()) str += ", ";
        const char* sz = nameOf(nNr);
        // A number missing from the table stays visible: 999 prints as "#999".
        str += sz ? sz : "#" + std::to_string(nNr);
    }
    return str.empty() ? "(none)" : str;
}

// p_fn works on the child's copy of memory, so variables it changes keep their old values in the
// caller.
SyscallTrace traceSyscalls(const std::function<void()>& p_fn) {
    SyscallTrace stTrace;
    // Text still buffered at the fork would be copied into the child and could be printed twice.
    std::fflush(stdout);
    pid_t nPid = fork();
    if (nPid < 0) return stTrace;
    if (nPid == 0) {
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(3);
        // Holds the child until the parent has set its options, before the first mark.
        raise(SIGSTOP);
        syscall(SYS_getppid);
        p_fn();
        syscall(SYS_getppid);
        _exit(0);
    }
    int nStatus = 0;
    // A child that was refused tracing exits with 3 instead of stopping and ends up here.
    if (waitpid(nPid, &nStatus, 0) != nPid || !WIFSTOPPED(nStatus)) {
        waitpid(nPid, &nStatus, 0);
        return stTrace;
    }
    // TRACESYSGOOD sets bit 0x80 in system call stops, which tells them from a real SIGTRAP;
    // EXITKILL ends the child if the parent dies.
    if (ptrace(PTRACE_SETOPTIONS, nPid, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL)) !=
        0) {
        kill(nPid, SIGKILL);
        waitpid(nPid, &nStatus, 0);
        return stTrace;
    }
    int nMarks = 0;
    int nSignal = 0;
    bool bInfo = true;
    while (ptrace(PTRACE_SYSCALL, nPid, nullptr, reinterpret_cast<void*>(static_cast<long>(nSignal))) == 0) {
        nSignal = 0;
        if (waitpid(nPid, &nStatus, 0) != nPid) break;
        if (WIFEXITED(nStatus) || WIFSIGNALED(nStatus)) break;
        if (!WIFSTOPPED(nStatus)) continue;
        if (WSTOPSIG(nStatus) != (SIGTRAP | 0x80)) {
            // Any other stop is a signal meant for the child, handed over at the next resume or it
            // would be lost. SIGSTOP is swallowed so that the child runs on.
            nSignal = WSTOPSIG(nStatus) == SIGSTOP ? 0 : WSTOPSIG(nStatus);
            continue;
        }
        struct __ptrace_syscall_info stInfo {};
        if (ptrace(PTRACE_GET_SYSCALL_INFO, nPid, reinterpret_cast<void*>(sizeof(stInfo)), &stInfo) <= 0) {
            bInfo = false;
            break;
        }
        // A call stops the child on entry and again on exit; counting entries alone records it
        // once.
        if (stInfo.op != PTRACE_SYSCALL_INFO_ENTRY) continue;
        const long nNr = static_cast<long>(stInfo.entry.nr);
        if (nNr == SYS_getppid) {
            ++nMarks;
            continue;
        }
        // The count is 0 before the first mark and 2 after the second, so start-up and the final
        // _exit stay out.
        if (nMarks == 1) stTrace.vecNr.push_back(nNr);
    }
    if (!bInfo) kill(nPid, SIGKILL);
    // If the loop above already reaped the child, waitpid fails at once and nStatus keeps the exit
    // status tested below.
    while (waitpid(nPid, &nStatus, 0) == nPid && !(WIFEXITED(nStatus) || WIFSIGNALED(nStatus))) {
        ptrace(PTRACE_CONT, nPid, nullptr, nullptr);
    }
    // A missing second mark or a non-zero exit also gives false, so p_fn has to return normally
    // for its calls to count.
    stTrace.bTraced = bInfo && nMarks == 2 && WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0;
    return stTrace;
}
