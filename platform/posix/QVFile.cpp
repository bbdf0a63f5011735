// SPDX-License-Identifier: Apache-2.0
// Whole-file access on stdio streams; system paths become host paths
// through PosixPlatform.h.
#include "QVFile.h"
#include <cerrno>
#include <climits>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include "PosixHookCalls.h"
#include "PosixPlatform.h"

namespace {

// A camera's flash tree has its folders; a fresh sandbox does not, so a
// write-open creates the missing parents.
void makeParents(const std::string& p_strHostPath) {
    std::filesystem::path objParent = std::filesystem::path(p_strHostPath).parent_path();
    if (objParent.empty()) return;
    std::error_code ec;
    std::filesystem::create_directories(objParent, ec);
}

const char* fopenMode(unsigned char p_nMode) {
    if (!(p_nMode & QVFile::modeWrite)) return "rb";
    return (p_nMode & QVFile::modeTruncate) ? ((p_nMode & QVFile::modeRead) ? "w+b" : "wb") : "r+b";
}

using posixplatform::FileStep;
namespace hook = posixplatform::hook;

}  // namespace

QVFile::~QVFile() { close(); }

int QVFile::open(const char* p_szName, unsigned char p_nMode) {
    close();
    if (p_szName == nullptr || *p_szName == '\0') return 0;
    if (!(p_nMode & (modeRead | modeWrite))) return 0;
    std::string strHost = posixplatform::hostPath(p_szName);
    if (p_nMode & modeWrite) hook::beforeFileStep(FileStep::OpenForWrite);
    if (p_nMode & modeWrite) makeParents(strHost);
    m_pFile = std::fopen(strHost.c_str(), fopenMode(p_nMode));
    // Writing without truncation into a file that does not exist yet creates it.
    if (m_pFile == nullptr && (p_nMode & modeWrite) && !(p_nMode & modeTruncate))
        m_pFile = std::fopen(strHost.c_str(), "w+b");
    hook::fileOpened(m_pFile, p_szName);
    return m_pFile != nullptr ? 1 : 0;
}

int QVFile::createNew(const char* p_szName) {
    close();
    if (p_szName == nullptr || *p_szName == '\0') return 0;
    std::string strHost = posixplatform::hostPath(p_szName);
    hook::beforeFileStep(FileStep::OpenForWrite);
    makeParents(strHost);
    if (::unlink(strHost.c_str()) != 0 && errno != ENOENT) return 0;
    int fd = ::open(strHost.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return 0;
    m_pFile = ::fdopen(fd, "wb");
    if (m_pFile == nullptr) {
        ::close(fd);
        return 0;
    }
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
    while ((nChar = std::fgetc(p_pFile)) != EOF && nChar != '\n') strLine.push_back(static_cast<char>(nChar));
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
    if (!hook::deviceSyncs()) return 1;
    return fsync(fileno(m_pFile)) == 0 ? 1 : 0;
}

int QVFile::rename(const char* p_szFrom, const char* p_szTo) {
    if (p_szFrom == nullptr || p_szTo == nullptr || *p_szFrom == '\0' || *p_szTo == '\0') return 0;
    hook::beforeFileStep(FileStep::Rename);
    return std::rename(posixplatform::hostPath(p_szFrom).c_str(), posixplatform::hostPath(p_szTo).c_str()) == 0 ? 1 : 0;
}

int QVFile::syncDir(const char* p_szDir) {
    if (p_szDir == nullptr || *p_szDir == '\0') return 0;
    hook::beforeFileStep(FileStep::SyncDir);
    int fd = ::open(posixplatform::hostPath(p_szDir).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 0;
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
    return ::unlink(posixplatform::hostPath(p_szName).c_str()) == 0 ? 1 : 0;
}
