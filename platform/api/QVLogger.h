// SPDX-License-Identifier: Apache-2.0
/// \file
/// Appending log with size-based rotation: "<path>" is the live file, the
/// older ones are "<path>.1" .. "<path>.<keep-1>".
#pragma once
#include <string>
#include "qvtypes.h"

/// Appends entries to a rotating log file.
class PLATFORM_EXPORT QVLogger {
public:
    QVLogger() = default;
    /// p_nMaxSize: bytes after which the live file rotates; p_nFiles: files kept.
    int init(const char* p_szPath, int p_nMaxSize, int p_nFiles);
    /// Appends one entry "<tag> <text>" (a line end is added when missing).
    int writeLog(const char* p_szTag, const char* p_szText);

private:
    std::string m_strPath;
    int m_nMaxSize = 0;
    int m_nFiles = 1;
};
