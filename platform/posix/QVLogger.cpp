// SPDX-License-Identifier: Apache-2.0
// Appending log with size-based rotation. Each entry opens, appends and
// closes the file, so several loggers can share one path; a process-wide
// mutex keeps their entries and rotations from interleaving.
#include "QVLogger.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <system_error>
#include "PosixPlatform.h"

namespace fs = std::filesystem;

namespace {

std::mutex g_objLogLock;

std::string rotated(const std::string& p_strPath, int p_nIndex) { return p_strPath + "." + std::to_string(p_nIndex); }

// path.(n-2) -> path.(n-1), ..., path -> path.1; the oldest falls off.
void rotate(const std::string& p_strPath, int p_nFiles) {
    std::error_code ec;
    if (p_nFiles <= 1) {
        fs::remove(p_strPath, ec);
        return;
    }
    fs::remove(rotated(p_strPath, p_nFiles - 1), ec);
    for (int i = p_nFiles - 2; i >= 1; --i) {
        if (fs::exists(rotated(p_strPath, i), ec)) fs::rename(rotated(p_strPath, i), rotated(p_strPath, i + 1), ec);
    }
    fs::rename(p_strPath, rotated(p_strPath, 1), ec);
}

}  // namespace

int QVLogger::init(const char* p_szPath, int p_nMaxSize, int p_nFiles) {
    if (p_szPath == nullptr || *p_szPath == '\0') return -1;
    m_strPath = p_szPath;
    m_nMaxSize = p_nMaxSize;
    m_nFiles = p_nFiles < 1 ? 1 : p_nFiles;
    return 0;
}

int QVLogger::writeLog(const char* p_szTag, const char* p_szText) {
    if (m_strPath.empty()) return -1;
    std::string strEntry = p_szTag ? p_szTag : "";
    strEntry += ' ';
    strEntry += p_szText ? p_szText : "";
    if (strEntry.back() != '\n') strEntry += '\n';

    std::lock_guard<std::mutex> objGuard(g_objLogLock);
    std::string strHost = posixplatform::hostPath(m_strPath.c_str());
    if (!posixplatform::insideRoot(strHost)) return -1;
    std::error_code ec;
    fs::path objParent = fs::path(strHost).parent_path();
    if (!objParent.empty()) fs::create_directories(objParent, ec);
    // The size of what the name itself is: a link is not followed.
    struct stat stName;
    uintmax_t nSize = (lstat(strHost.c_str(), &stName) == 0 && S_ISREG(stName.st_mode)) ? stName.st_size : 0;
    if (m_nMaxSize > 0 && nSize > 0 && nSize + strEntry.size() > static_cast<uintmax_t>(m_nMaxSize))
        rotate(strHost, m_nFiles);
    // Never through a link at the log's name, never blocking on a FIFO,
    // only into a regular file.
    int fd =
        ::open(strHost.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    struct stat stInfo;
    if (fstat(fd, &stInfo) != 0 || !S_ISREG(stInfo.st_mode)) {
        ::close(fd);
        return -1;
    }
    const char* p = strEntry.data();
    size_t nLeft = strEntry.size();
    while (nLeft > 0) {
        ssize_t n = ::write(fd, p, nLeft);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        p += n;
        nLeft -= static_cast<size_t>(n);
    }
    int nClose = ::close(fd);
    return (nLeft == 0 && nClose == 0) ? 0 : -1;
}
