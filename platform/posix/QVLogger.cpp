// SPDX-License-Identifier: Apache-2.0
// Appending log with size-based rotation. Each entry opens, appends and
// closes the file, so several loggers can share one path; a process-wide
// mutex keeps their entries and rotations from interleaving.
#include "QVLogger.h"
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
    std::error_code ec;
    fs::path objParent = fs::path(strHost).parent_path();
    if (!objParent.empty()) fs::create_directories(objParent, ec);
    uintmax_t nSize = fs::file_size(strHost, ec);
    if (ec) nSize = 0;
    if (m_nMaxSize > 0 && nSize > 0 && nSize + strEntry.size() > static_cast<uintmax_t>(m_nMaxSize))
        rotate(strHost, m_nFiles);
    FILE* pFile = std::fopen(strHost.c_str(), "ab");
    if (pFile == nullptr) return -1;
    size_t nWritten = std::fwrite(strEntry.data(), 1, strEntry.size(), pFile);
    int nClose = std::fclose(pFile);
    return (nWritten == strEntry.size() && nClose == 0) ? 0 : -1;
}
