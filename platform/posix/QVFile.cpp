// SPDX-License-Identifier: Apache-2.0
// Whole-file access on stdio streams; system paths become host paths
// through PosixPlatform.h.
#include "QVFile.h"
#include <cerrno>
#include <climits>
#include <filesystem>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <map>
#include <mutex>
#include "HostPath.h"
#include "PosixHookCalls.h"
#include "PosixPlatform.h"

// A file past 2 GiB must show its size, or the size checks above this layer
// cannot refuse it: 32-bit builds need 64-bit file offsets.
static_assert(sizeof(off_t) >= 8, "build with -D_FILE_OFFSET_BITS=64");

namespace {

// A camera's flash tree has its folders; a fresh sandbox does not, so a
// write-open creates the missing parents.
void makeParents(const std::string& p_strHostPath) {
    std::filesystem::path objParent = std::filesystem::path(p_strHostPath).parent_path();
    if (objParent.empty()) return;
    std::error_code ec;
    std::filesystem::create_directories(objParent, ec);
}

int openFlags(unsigned char p_nMode) {
    if (!(p_nMode & QVFile::modeWrite)) return O_RDONLY;
    int nFlags = (p_nMode & QVFile::modeRead) ? O_RDWR : O_WRONLY;
    nFlags |= O_CREAT | O_NOFOLLOW;
    if (p_nMode & QVFile::modeTruncate) nFlags |= O_TRUNC;
    if (p_nMode & QVFile::modeExclusive) nFlags |= O_EXCL;
    return nFlags;
}

const char* fdopenMode(unsigned char p_nMode) {
    if (!(p_nMode & QVFile::modeWrite)) return "rb";
    return (p_nMode & QVFile::modeRead) ? "r+b" : "wb";
}

// Opens without blocking (a FIFO would wait for a peer forever) and keeps
// the descriptor only for a regular file: a device or a FIFO in the place
// of a flash file gives endless or no data. -1 with errno set.
int openRegular(const char* p_szHost, int p_nFlags) {
    int fd = ::open(p_szHost, p_nFlags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    struct stat stInfo;
    if (fstat(fd, &stInfo) != 0 || !S_ISREG(stInfo.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    // O_NONBLOCK stays: it changes nothing for a regular file.
    return fd;
}

FILE* streamOf(int p_fd, const char* p_szMode) {
    if (p_fd < 0) return nullptr;
    FILE* pFile = ::fdopen(p_fd, p_szMode);
    if (pFile == nullptr) ::close(p_fd);
    return pFile;
}

using posixplatform::FileStep;
namespace hook = posixplatform::hook;

}  // namespace

QVFile::~QVFile() { close(); }

int QVFile::open(const char* p_szName, unsigned char p_nMode) {
    close();
    if (p_szName == nullptr || *p_szName == '\0') return 0;
    if (!(p_nMode & (modeRead | modeWrite))) return 0;
    if (!(p_nMode & modeWrite)) {
        const posixplatform::HostPath objHost(p_szName);
        m_pFile = streamOf(openRegular(objHost.c_str(), O_RDONLY), fdopenMode(p_nMode));
        if (m_pFile == nullptr) return 0;
        hook::fileOpened(m_pFile, p_szName);
        return 1;
    }
    std::string strHost = posixplatform::hostPath(p_szName);
    hook::beforeFileStep(FileStep::OpenForWrite);
    if (!posixplatform::insideRoot(strHost)) return 0;
    makeParents(strHost);
    hook::fileTouched(strHost);
    m_pFile = streamOf(openRegular(strHost.c_str(), openFlags(p_nMode)), fdopenMode(p_nMode));
    if (m_pFile == nullptr) return 0;
    hook::fileStepDone(FileStep::OpenForWrite, m_pFile, strHost, std::string(), nullptr,
                       (p_nMode & modeTruncate) ? 1 : 0);
    hook::fileOpened(m_pFile, p_szName);
    return 1;
}

s32 QVFile::readHead(const char* p_szName, void* p_pBuf, u32 p_nCount) {
    if (p_szName == nullptr || *p_szName == '\0' || (p_pBuf == nullptr && p_nCount != 0)) return -1;
    const posixplatform::HostPath objHost(p_szName);
    // Without a type check (a stat more): a FIFO or a folder reads nothing
    // and never blocks, a device its first bytes, bounded by the count.
    int fd = ::open(objHost.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    // The hooks know a transfer by its stream; this one has none, so the
    // descriptor's address stands in for it while the call runs.
    FILE* pToken = reinterpret_cast<FILE*>(&fd);
    hook::fileOpened(pToken, p_szName);
    size_t nCount = p_nCount > static_cast<u32>(INT_MAX) ? static_cast<size_t>(INT_MAX) : p_nCount;
    ssize_t nRead;
    do nRead = ::read(fd, p_pBuf, nCount);
    while (nRead < 0 && errno == EINTR);
    if (nRead < 0) nRead = 0;  // a folder, a FIFO without data
    hook::fileMoved(pToken, false, static_cast<s32>(nRead));
    hook::fileClosed(pToken);
    ::close(fd);
    return static_cast<s32>(nRead);
}

int QVFile::createNew(const char* p_szName) {
    close();
    if (p_szName == nullptr || *p_szName == '\0') return 0;
    std::string strHost = posixplatform::hostPath(p_szName);
    hook::beforeFileStep(FileStep::OpenForWrite);
    if (!posixplatform::insideRoot(strHost)) return 0;
    makeParents(strHost);
    hook::fileTouched(strHost);
    if (::unlink(strHost.c_str()) != 0 && errno != ENOENT) return 0;
    m_pFile = streamOf(openRegular(strHost.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW), "wb");
    if (m_pFile == nullptr) return 0;
    hook::fileStepDone(FileStep::OpenForWrite, m_pFile, strHost, std::string(), nullptr, 1);
    hook::fileOpened(m_pFile, p_szName);
    return 1;
}

s32 QVFile::read(void* p_pBuf, u32 p_nCount) {
    if (m_pFile == nullptr || (p_pBuf == nullptr && p_nCount != 0)) return -1;
    size_t nCount = p_nCount > static_cast<u32>(INT_MAX) ? static_cast<size_t>(INT_MAX) : p_nCount;
    s32 nRead = static_cast<s32>(std::fread(p_pBuf, 1, nCount, m_pFile));
    hook::fileMoved(m_pFile, false, nRead);
    return nRead;
}

s32 QVFile::write(const void* p_pBuf, u32 p_nCount) {
    if (m_pFile == nullptr || (p_pBuf == nullptr && p_nCount != 0)) return -1;
    size_t nCount = p_nCount > static_cast<u32>(INT_MAX) ? static_cast<size_t>(INT_MAX) : p_nCount;
    hook::beforeFileStep(FileStep::Write, m_pFile, p_pBuf, nCount);
    s32 nWritten = static_cast<s32>(std::fwrite(p_pBuf, 1, nCount, m_pFile));
    if (nWritten > 0)
        hook::fileStepDone(FileStep::Write, m_pFile, std::string(), std::string(), p_pBuf,
                           static_cast<size_t>(nWritten));
    hook::fileMoved(m_pFile, true, nWritten);
    return nWritten;
}

INT64 QVFile::getLength() {
    if (m_pFile == nullptr) return -1;
    std::fflush(m_pFile);
    struct stat stInfo;
    if (fstat(fileno(m_pFile), &stInfo) != 0) return -1;
    return static_cast<INT64>(stInfo.st_size);
}

std::string QVFile::ReadOneLine(FILE* p_pFile) {
    std::string strLine;
    if (p_pFile == nullptr) return strLine;
    int nChar;
    while ((nChar = std::fgetc(p_pFile)) != EOF && nChar != '\n') {
        if (strLine.size() < maxLine) strLine.push_back(static_cast<char>(nChar));
    }
    if (!strLine.empty() && strLine.back() == '\r') strLine.pop_back();
    return strLine;
}

void QVFile::close() {
    hook::fileClosed(m_pFile);
    if (m_pFile != nullptr) std::fclose(m_pFile);
    m_pFile = nullptr;
}

int QVFile::sync() {
    if (m_pFile == nullptr) return 0;
    hook::beforeFileStep(FileStep::Sync, m_pFile);
    if (std::fflush(m_pFile) != 0) return 0;
    hook::fileStepDone(FileStep::Sync, m_pFile, std::string());
    if (!hook::deviceSyncs()) return 1;
    return fsync(fileno(m_pFile)) == 0 ? 1 : 0;
}

int QVFile::rename(const char* p_szFrom, const char* p_szTo) {
    if (p_szFrom == nullptr || p_szTo == nullptr || *p_szFrom == '\0' || *p_szTo == '\0') return 0;
    hook::beforeFileStep(FileStep::Rename);
    const std::string strFrom = posixplatform::hostPath(p_szFrom);
    const std::string strTo = posixplatform::hostPath(p_szTo);
    if (!posixplatform::insideRoot(strFrom) || !posixplatform::insideRoot(strTo)) return 0;
    hook::fileTouched(strFrom);
    hook::fileTouched(strTo);
    if (std::rename(strFrom.c_str(), strTo.c_str()) != 0) return 0;
    hook::fileStepDone(FileStep::Rename, nullptr, strFrom, strTo);
    return 1;
}

int QVFile::syncDir(const char* p_szDir) {
    if (p_szDir == nullptr || *p_szDir == '\0') return 0;
    hook::beforeFileStep(FileStep::SyncDir);
    const std::string strDir = posixplatform::hostPath(p_szDir);
    int fd = ::open(strDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 0;
    hook::fileStepDone(FileStep::SyncDir, nullptr, strDir);
    if (!hook::deviceSyncs()) {
        ::close(fd);
        return 1;
    }
    int nRet = fsync(fd);
    ::close(fd);
    return nRet == 0 ? 1 : 0;
}

int QVFile::remove(const char* p_szName) {
    if (p_szName == nullptr || *p_szName == '\0') return 0;
    hook::beforeFileStep(FileStep::Remove);
    const std::string strHost = posixplatform::hostPath(p_szName);
    if (!posixplatform::insideRoot(strHost)) return 0;
    hook::fileTouched(strHost);
    if (::unlink(strHost.c_str()) != 0) return 0;
    hook::fileStepDone(FileStep::Remove, nullptr, strHost);
    return 1;
}

// ---- folder lock ----

namespace {

// One per lock file: the threads of this process queue on the mutex, and
// the outermost guard holds the flock for them all.
struct LockState {
    std::recursive_mutex objMutex;
    int nDepth = 0;
    int fd = -1;
};

LockState& lockState(const std::string& p_strHost) {
    static std::mutex s_objTableLock;
    static auto* s_pTable = new std::map<std::string, LockState>;  // never destroyed: guards may run at exit
    std::lock_guard<std::mutex> objGuard(s_objTableLock);
    return (*s_pTable)[p_strHost];
}

}  // namespace

QVFileLock::QVFileLock(const char* p_szLockFile) {
    if (p_szLockFile == nullptr || *p_szLockFile == '\0') return;
    const std::string strHost = posixplatform::hostPath(p_szLockFile);
    LockState& stState = lockState(strHost);
    stState.objMutex.lock();
    m_pState = &stState;
    if (stState.nDepth++ > 0) {
        m_bHeld = stState.fd >= 0;
        return;
    }
    if (posixplatform::insideRoot(strHost)) {
        makeParents(strHost);
        stState.fd = openRegular(strHost.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW);
    }
    if (stState.fd >= 0) {
        int nRet;
        do nRet = flock(stState.fd, LOCK_EX);
        while (nRet != 0 && errno == EINTR);
        if (nRet != 0) {
            ::close(stState.fd);
            stState.fd = -1;
        }
    }
    m_bHeld = stState.fd >= 0;
    hook::storeLock(true);
}

QVFileLock::~QVFileLock() {
    LockState* pState = static_cast<LockState*>(m_pState);
    if (pState == nullptr) return;
    if (--pState->nDepth == 0) {
        hook::storeLock(false);
        if (pState->fd >= 0) ::close(pState->fd);  // drops the flock
        pState->fd = -1;
    }
    pState->objMutex.unlock();
}
