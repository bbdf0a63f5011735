// SPDX-License-Identifier: Apache-2.0
#include "daemon/Log.h"
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// Formats one message per call and sends it to syslog, to the systemd journal through standard
// error, or to plain standard error. daemonLogSetup picks the target and the level, and daemonLog
// reads that choice from atomics on each call, so a reload can change them while other threads
// log. The name put before a line is a string, so a mutex guards it instead. Until
// daemonLogStarted is called, syslog lines are also written to standard error.
struct LogNames {
    DaemonLogLevel eLevel;
    const char* szName;
};
const LogNames g_aLevels[] = {
    {DaemonLogLevel::Error, "error"}, {DaemonLogLevel::Warning, "warning"}, {DaemonLogLevel::Notice, "notice"},
    {DaemonLogLevel::Info, "info"},   {DaemonLogLevel::Debug, "debug"},
};

std::atomic<int> g_nLevel{static_cast<int>(DaemonLogLevel::Info)};
std::atomic<bool> g_bSyslog{false};
std::atomic<bool> g_bJournal{false};
std::atomic<bool> g_bStarting{true};
std::mutex g_objIdentLock;
std::string g_strIdent = "sensord";

// systemd sets JOURNAL_STREAM to the device and inode of the stream it
// connected standard error to; a redirected standard error no longer matches.
bool stderrIsJournal() {
    // The text is "device:inode" in decimal, such as "8:4711"; both numbers must equal what fstat
    // gives for standard error, and a missing or malformed variable counts as no journal.
    const char* szStream = std::getenv("JOURNAL_STREAM");
    if (!szStream) return false;
    struct stat stErr = {};
    if (::fstat(STDERR_FILENO, &stErr) != 0) return false;
    unsigned long long nDev = 0, nIno = 0;
    if (std::sscanf(szStream, "%llu:%llu", &nDev, &nIno) != 2) return false;
    return nDev == static_cast<unsigned long long>(stErr.st_dev) &&
           nIno == static_cast<unsigned long long>(stErr.st_ino);
}

}  // namespace

const char* daemonLogLevelName(DaemonLogLevel p_eLevel) {
    for (const LogNames& stName : g_aLevels)
        if (stName.eLevel == p_eLevel) return stName.szName;
    return "info";
}

bool daemonParseLogLevel(const std::string& p_strText, DaemonLogLevel& p_eLevel) {
    for (const LogNames& stName : g_aLevels) {
        if (p_strText == stName.szName) {
            p_eLevel = stName.eLevel;
            return true;
        }
    }
    return false;
}

void daemonLogSetup(DaemonLogLevel p_eLevel, bool p_bSyslog, const std::string& p_strIdent) {
    g_nLevel = static_cast<int>(p_eLevel);
    {
        std::lock_guard<std::mutex> objLock(g_objIdentLock);
        // Opens syslog when it was off or the name changes; a reload that keeps both neither
        // reopens nor closes it.
        if (p_bSyslog && (!g_bSyslog || p_strIdent != g_strIdent)) {
            g_strIdent = p_strIdent;
            // openlog keeps the pointer: the string lives as long as the process.
            ::openlog(g_strIdent.c_str(), LOG_PID | LOG_NDELAY, LOG_DAEMON);
        } else if (!p_bSyslog && g_bSyslog) {
            ::closelog();
        }
        if (!p_bSyslog) g_strIdent = p_strIdent;
    }
    g_bSyslog = p_bSyslog;
    g_bJournal = !p_bSyslog && stderrIsJournal();
}

void daemonLogStarted() { g_bStarting = false; }

void daemonLog(DaemonLogLevel p_eLevel, const char* p_szFormat, ...) {
    int nLevel = static_cast<int>(p_eLevel);
    // Numbers grow as severity falls: at Info (6) a Debug line (7) is dropped and an Error (3)
    // passes.
    if (nLevel > g_nLevel) return;
    char szMessage[1024];
    va_list args;
    va_start(args, p_szFormat);
    std::vsnprintf(szMessage, sizeof szMessage, p_szFormat, args);
    va_end(args);
    if (g_bSyslog) {
        ::syslog(nLevel, "%s", szMessage);
        if (!g_bStarting) return;
    }
    char szLine[1200];
    int nLength;
    if (g_bJournal && !g_bSyslog) {
        nLength = std::snprintf(szLine, sizeof szLine, "<%d>%s\n", nLevel, szMessage);
    } else {
        std::lock_guard<std::mutex> objLock(g_objIdentLock);
        nLength = std::snprintf(szLine, sizeof szLine, "%s: %s: %s\n", g_strIdent.c_str(), daemonLogLevelName(p_eLevel),
                                szMessage);
    }
    if (nLength < 0) return;
    // snprintf returns the length it wanted, not what fitted: a result of 1300 is cut to 1199
    // here, and the next line puts the newline back over the last character kept.
    size_t nSize = static_cast<size_t>(nLength) < sizeof szLine ? static_cast<size_t>(nLength) : sizeof szLine - 1;
    if (nSize > 0 && szLine[nSize - 1] != '\n') szLine[nSize - 1] = '\n';
    ssize_t nIgnored = ::write(STDERR_FILENO, szLine, nSize);
    (void)nIgnored;
}
