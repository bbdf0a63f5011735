// SPDX-License-Identifier: Apache-2.0
#include "cli/Output.h"
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <condition_variable>
#include <cstdarg>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

// Written into the pipe by a sync; the library's texts never hold a NUL.
const char SYNC_TOKEN = '\0';
const char ESC = '\x1b';

// Escape removal that survives sequences split between two reads.
class EscapeFilter {
public:
    // The state outlives the call, so a sequence may start in one read and end in the next: "a ESC
    // [ 3" followed by "1 m b" gives "a" and then "b".
    std::string feed(const char* p_pData, size_t p_nLen) {
        std::string strOut;
        for (size_t i = 0; i < p_nLen; ++i) {
            char c = p_pData[i];
            switch (m_eState) {
            case State::Text:
                if (c == ESC)
                    m_eState = State::Escape;
                else
                    strOut += c;
                break;
            // An ESC followed by anything but "[" is taken as a two-character sequence, and that
            // second character is dropped with it.
            case State::Escape: m_eState = c == '[' ? State::Csi : State::Text; break;
            case State::Csi:
                // A byte from 0x40 to 0x7e ends the sequence and is dropped too. Parameters such
                // as "0;31" lie below that range, so "ESC[0;31m" runs up to its "m".
                if (c >= 0x40 && c <= 0x7e) m_eState = State::Text;
                break;
            }
        }
        return strOut;
    }

private:
    enum class State { Text, Escape, Csi };
    State m_eState = State::Text;
};

// The library's assertion reports and parameter traces kept off standard
// error (the library writes the reports to its error log; the tool says
// what failed in its own line): an assertion is a framed block
// "ESC[0mESC[31m[sensor assert] ...ESC[0m" and the framed detail after it,
// a trace a line "@@ ... @@". Survives blocks split between two reads.
class ReportFilter {
public:
    // Works on the bytes left from earlier calls plus the new ones. Everything before i has been
    // passed on or dropped; each break leaves the undecided tail from i in m_strPending, for the
    // next feed or a flush.
    std::string feed(const char* p_pData, size_t p_nLen) {
        m_strPending.append(p_pData, p_nLen);
        std::string strOut;
        size_t i = 0;
        const size_t nSize = m_strPending.size();
        while (i < nSize) {
            if (m_eState == State::Drop) {
                // CLOSE is 4 bytes long, so with 100 pending bytes and no close in them i moves to
                // 96. The max keeps i from stepping back over bytes already dealt with.
                size_t nClose = m_strPending.find(CLOSE, i);
                if (nClose == std::string::npos) {
                    // The close may be split: keep its possible start.
                    i = std::max(i, nSize > CLOSE.size() ? nSize - CLOSE.size() : 0);
                    break;
                }
                i = nClose + CLOSE.size();
                // The first close after a tagged block leads to AfterAssert, where one untagged
                // frame may still be dropped; the close of that second frame leads back to Pass.
                m_eState = m_bDetailNext ? State::AfterAssert : State::Pass;
                m_bDetailNext = false;
                continue;
            }
            if (m_eState == State::DropLine) {
                size_t nEnd = m_strPending.find('\n', i);
                if (nEnd == std::string::npos) {
                    i = nSize;
                    break;
                }
                i = nEnd + 1;
                m_eState = State::Pass;
                m_bLineStart = true;
                continue;
            }
            char c = m_strPending[i];
            if (c == ESC) {
                const std::string strAssert = OPEN + TAG;
                size_t nLeft = nSize - i;
                // Too few bytes to tell yet, but all of them fit the 24-byte start of an
                // assertion: wait for more rather than let half a marker out.
                if (nLeft < strAssert.size() && strAssert.compare(0, nLeft, m_strPending, i, nLeft) == 0) break;
                if (m_strPending.compare(i, strAssert.size(), strAssert) == 0) {
                    m_eState = State::Drop;
                    m_bDetailNext = true;
                    // OPEN itself begins with the bytes of CLOSE. Without stepping over it, the
                    // search in the Drop state would match at once and let the report through.
                    i += OPEN.size();
                    continue;
                }
                // A red frame without the tag is dropped only straight after an assertion. One
                // passed byte sets the state back to Pass, so other red text stays visible.
                if (m_eState == State::AfterAssert && m_strPending.compare(i, OPEN.size(), OPEN) == 0) {
                    m_eState = State::Drop;
                    i += OPEN.size();
                    continue;
                }
            }
            // A trace counts only at the start of a line: "x @@ y" passes whole, while a lone "@@"
            // at the end of the input waits for its third byte.
            if (m_bLineStart && c == '@') {
                size_t nLeft = nSize - i;
                if (nLeft < TRACE.size() && TRACE.compare(0, nLeft, m_strPending, i, nLeft) == 0) break;
                if (m_strPending.compare(i, TRACE.size(), TRACE) == 0) {
                    m_eState = State::DropLine;
                    continue;
                }
            }
            m_eState = State::Pass;
            strOut += c;
            m_bLineStart = c == '\n';
            ++i;
        }
        m_strPending.erase(0, i);
        return strOut;
    }

    // At a sync everything the library wrote is in: what waits for more
    // goes out, unless it is being dropped.
    std::string flush() {
        // The pending bytes stay where they are here, as they may hold the first half of a close
        // that the next feed completes.
        if (m_eState == State::Drop || m_eState == State::DropLine) return "";
        std::string strOut;
        strOut.swap(m_strPending);
        if (!strOut.empty()) m_bLineStart = strOut.back() == '\n';
        return strOut;
    }

private:
    enum class State { Pass, Drop, DropLine, AfterAssert };
    const std::string OPEN = "\x1b[0m\x1b[31m";
    const std::string CLOSE = "\x1b[0m";
    const std::string TAG = "[sensor assert]";
    const std::string TRACE = "@@ ";
    State m_eState = State::Pass;
    bool m_bDetailNext = false;
    bool m_bLineStart = true;
    std::string m_strPending;
};

// Set by the tool's thread and read by the relay thread for each piece of text, hence atomic.
std::atomic<bool> g_bShowReports{false};

// Goes on after a short write or an interrupting signal; on any other failure the rest of the text
// is given up without a report.
void writeAll(int p_nFd, const char* p_pData, size_t p_nLen) {
    while (p_nLen > 0) {
        ssize_t n = ::write(p_nFd, p_pData, p_nLen);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        p_pData += n;
        p_nLen -= static_cast<size_t>(n);
    }
}

// Keeps the tool's data apart from what the library prints. Descriptor 1 becomes a pipe, whose
// text a relay thread filters and writes to standard error, while m_pData writes to the original
// standard output. A sync sends a token through the pipe and waits until the relay has read it, so
// everything written before it is out.
class Streams {
public:
    void begin() {
        std::lock_guard<std::mutex> objGuard(m_objLock);
        if (m_nUsers++ > 0) return;
        // Text still buffered from before belongs to the original output; flushed later, it would
        // land in the pipe.
        std::fflush(stdout);
        int arrPipe[2];
        m_nSaved = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
        // On failure descriptor 1 stays as it was and m_nSaved is -1: data() then gives stdout,
        // and sync() and end() have nothing to do.
        if (m_nSaved < 0 || ::pipe2(arrPipe, O_CLOEXEC) != 0) {
            if (m_nSaved >= 0) ::close(m_nSaved);
            m_nSaved = -1;
            return;
        }
        // A second duplicate, because fclose on m_pData closes its descriptor while end() still
        // needs m_nSaved to restore standard output.
        int nDataFd = ::fcntl(m_nSaved, F_DUPFD_CLOEXEC, 3);
        m_pData = nDataFd >= 0 ? ::fdopen(nDataFd, "w") : nullptr;
        if (m_pData && ::isatty(m_nSaved)) ::setvbuf(m_pData, nullptr, _IOLBF, 0);
        m_bStripLibrary = !ctlColourFor(STDERR_FILENO);
        ::dup2(arrPipe[1], STDOUT_FILENO);
        ::close(arrPipe[1]);
        m_nPipeRead = arrPipe[0];
        struct stat st;
        if (::fstat(STDOUT_FILENO, &st) == 0) m_nPipeInode = st.st_ino;
        m_nSyncSeen = m_nSyncSent = 0;
        m_objRelay = std::thread([this] { relay(); });
    }

    void end() {
        std::unique_lock<std::mutex> objGuard(m_objLock);
        if (m_nUsers == 0 || --m_nUsers > 0) return;
        if (m_nSaved < 0) return;
        // Must come before descriptor 1 is restored: library text still in the buffer would
        // otherwise end up among the data.
        std::fflush(stdout);
        if (m_pData) {
            std::fflush(m_pData);
            std::fclose(m_pData);
            m_pData = nullptr;
        }
        // Puts the original back; the pipe's last writer goes, the relay ends.
        ::dup2(m_nSaved, STDOUT_FILENO);
        ::close(m_nSaved);
        m_nSaved = -1;
        // The relay takes this lock once more before it ends, so joining it with the lock held
        // would wait forever.
        objGuard.unlock();
        m_objRelay.join();
        ::close(m_nPipeRead);
        m_nPipeRead = -1;
    }

    FILE* data() {
        std::lock_guard<std::mutex> objGuard(m_objLock);
        return m_pData ? m_pData : stdout;
    }

    void sync() {
        // Nothing is written while holding the lock: a full pipe would then
        // keep the relay from reaching an earlier token.
        FILE* pData = data();
        if (pData != stdout) std::fflush(pData);
        std::fflush(stdout);
        std::unique_lock<std::mutex> objGuard(m_objLock);
        if (m_nSaved < 0 || !pipeIsStdout()) return;
        // Each sync waits for its own number: with two at once, the second returns when both
        // tokens have been read.
        u64 nWanted = ++m_nSyncSent;
        objGuard.unlock();
        writeAll(STDOUT_FILENO, &SYNC_TOKEN, 1);
        objGuard.lock();
        m_objSynced.wait(objGuard, [&] { return m_nSyncSeen >= nWanted; });
    }

private:
    typedef unsigned long long u64;

    // CtlMute points descriptor 1 elsewhere for a while: no sync then.
    bool pipeIsStdout() const {
        struct stat st;
        // Inode numbers are unique only within one file system, so the type is compared as well. A
        // token written elsewhere would not reach the relay, and the wait would not end.
        return ::fstat(STDOUT_FILENO, &st) == 0 && st.st_ino == m_nPipeInode && S_ISFIFO(st.st_mode);
    }

    void relay() {
        // Signals are for the threads that wait for them (serve waits for SIGTERM).
        sigset_t stAll;
        sigfillset(&stAll);
        pthread_sigmask(SIG_BLOCK, &stAll, nullptr);
        EscapeFilter objFilter;
        ReportFilter objReports;
        // Some library reports end without a line break; the tool's next
        // line on standard error, or the shell's prompt, starts a new one.
        char cLast = '\n';
        auto endLine = [&cLast]() {
            if (cLast != '\n') writeAll(STDERR_FILENO, "\n", 1);
            cLast = '\n';
        };
        char arrBuf[4096];
        for (;;) {
            ssize_t n = ::read(m_nPipeRead, arrBuf, sizeof(arrBuf));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            size_t nStart = 0;
            // Runs one step past the last byte so that the text after the last token is handled
            // too: "ab", token, "cd" gives "ab" at i = 2 and "cd" at i = 5.
            for (size_t i = 0; i <= static_cast<size_t>(n); ++i) {
                bool bToken = i < static_cast<size_t>(n) && arrBuf[i] == SYNC_TOKEN;
                if (!bToken && i < static_cast<size_t>(n)) continue;
                std::string strRaw(arrBuf + nStart, i - nStart);
                if (!g_bShowReports.load()) {
                    strRaw = objReports.feed(strRaw.data(), strRaw.size());
                    if (bToken) strRaw += objReports.flush();
                }
                // Escapes are removed after the report filter has run, since it recognises
                // assertions by them.
                std::string strPart = m_bStripLibrary ? objFilter.feed(strRaw.data(), strRaw.size()) : strRaw;
                writeAll(STDERR_FILENO, strPart.data(), strPart.size());
                if (!strPart.empty()) cLast = strPart.back();
                nStart = i + 1;
                if (bToken) {
                    // The line is ended before the sync is counted, so the woken thread's own
                    // message starts on a fresh line.
                    endLine();
                    std::lock_guard<std::mutex> objGuard(m_objLock);
                    ++m_nSyncSeen;
                    m_objSynced.notify_all();
                }
            }
        }
        endLine();
        std::lock_guard<std::mutex> objGuard(m_objLock);
        // No more tokens can be read, so whoever still waits is let go.
        m_nSyncSeen = m_nSyncSent;
        m_objSynced.notify_all();
    }

    std::mutex m_objLock;
    std::condition_variable m_objSynced;
    int m_nUsers = 0;
    // The original standard output, or -1 while nothing is redirected.
    int m_nSaved = -1;
    int m_nPipeRead = -1;
    ino_t m_nPipeInode = 0;
    FILE* m_pData = nullptr;
    bool m_bStripLibrary = true;
    u64 m_nSyncSent = 0;
    u64 m_nSyncSeen = 0;
    std::thread m_objRelay;
};

// One object for the process, as descriptor 1 is shared by all its threads.
Streams& streams() {
    static Streams s_objStreams;
    return s_objStreams;
}

}  // namespace

CtlOutputScope::CtlOutputScope() { streams().begin(); }

CtlOutputScope::~CtlOutputScope() { streams().end(); }

FILE* ctlOut() { return streams().data(); }

int ctlPrintf(const char* p_szFormat, ...) {
    va_list args;
    va_start(args, p_szFormat);
    int n = std::vfprintf(ctlOut(), p_szFormat, args);
    va_end(args);
    return n;
}

void ctlWrite(const std::string& p_strText) { std::fwrite(p_strText.data(), 1, p_strText.size(), ctlOut()); }

std::string ctlFormat(const char* p_szFormat, ...) {
    va_list args;
    va_start(args, p_szFormat);
    // The measuring pass uses up args, so the writing pass needs its own copy.
    va_list argsCopy;
    va_copy(argsCopy, args);
    int nLen = std::vsnprintf(nullptr, 0, p_szFormat, args);
    va_end(args);
    std::string strOut(nLen > 0 ? static_cast<size_t>(nLen) : 0, '\0');
    // The extra byte is for the terminating NUL, which falls on the string's own terminator:
    // "ab-7" measures 4 and is written with a limit of 5.
    if (nLen > 0) std::vsnprintf(&strOut[0], strOut.size() + 1, p_szFormat, argsCopy);
    va_end(argsCopy);
    return strOut;
}

void ctlLog(const char* p_szFormat, ...) {
    // Flushes the data and waits for the library's text first, so that this line comes after both.
    streams().sync();
    va_list args;
    va_start(args, p_szFormat);
    std::vfprintf(stderr, p_szFormat, args);
    va_end(args);
    std::fflush(stderr);
}

void ctlSyncOutput() { streams().sync(); }

void ctlShowLibraryReports(bool p_bShow) { g_bShowReports.store(p_bShow); }

bool ctlColourFor(int p_nFd) {
    const char* szNoColour = std::getenv("NO_COLOR");
    // An empty NO_COLOR counts as not set.
    if (szNoColour && *szNoColour) return false;
    return ::isatty(p_nFd) != 0;
}

bool ctlDataColour() {
    // Asks about the data stream's own descriptor, because descriptor 1 may be the pipe.
    FILE* pOut = ctlOut();
    return ctlColourFor(::fileno(pOut));
}

std::string ctlStripEscapes(const std::string& p_strText) {
    // A new filter for each call: a sequence left open at the end of one text does not swallow the
    // start of the next.
    EscapeFilter objFilter;
    return objFilter.feed(p_strText.data(), p_strText.size());
}

std::string ctlRefusedWritesText(size_t p_nCount, const std::string& p_strFirst) {
    return std::to_string(p_nCount) + (p_nCount == 1 ? " write" : " writes") +
           " refused: outside the work folder (a link out of it?), the first to " + p_strFirst;
}
