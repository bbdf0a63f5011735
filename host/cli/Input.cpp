// SPDX-License-Identifier: Apache-2.0
#include "cli/Input.h"
#include "cli/Commands.h"
#include "auth/Crypto.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace {

// Reads one import source whole into memory and hands it over only after each check has passed. A
// named file is opened first and judged through its descriptor, so the file checked is the file
// read; standard input skips those checks and meets only the size limit and the UTF-8 test in the
// shared part. Refusals and read failures return different codes, each with a one-line error.
std::string kindOf(mode_t p_nMode) {
    if (S_ISDIR(p_nMode)) return "a folder";
    if (S_ISFIFO(p_nMode)) return "a FIFO";
    if (S_ISCHR(p_nMode)) return "a character device";
    if (S_ISBLK(p_nMode)) return "a block device";
    if (S_ISSOCK(p_nMode)) return "a socket";
    return "not a regular file";
}

std::string tooLarge(const std::string& p_strFile) {
    return p_strFile + ": more than " + std::to_string(CTL_MAX_IMPORT_BYTES / 1024) +
           " KiB, larger than any scheme file: not imported";
}

}  // namespace

int ctlReadImportFile(const std::string& p_strFile, std::string& p_strOut, std::string& p_strError) {
    int nFd = STDIN_FILENO;
    if (p_strFile != "-") {
        // Non-blocking: opening a FIFO that has no writer must not wait.
        nFd = ::open(p_strFile.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (nFd < 0) {
            p_strError = "cannot read " + p_strFile + ": " + std::strerror(errno);
            return CTL_FAILED;
        }
        struct stat st;
        if (::fstat(nFd, &st) != 0 || !S_ISREG(st.st_mode)) {
            p_strError = p_strFile + ": " + kindOf(st.st_mode) + ", not a scheme file (- reads standard input)";
            ::close(nFd);
            return CTL_REFUSED;
        }
        // Refuses early, before reading; the cast avoids comparing a signed size with an unsigned
        // limit.
        if (static_cast<unsigned long long>(st.st_size) > CTL_MAX_IMPORT_BYTES) {
            p_strError = tooLarge(p_strFile);
            ::close(nFd);
            return CTL_REFUSED;
        }
    }
    std::string strText;
    char arrBuf[8192];
    int nRet = CTL_OK;
    for (;;) {
        ssize_t n = ::read(nFd, arrBuf, sizeof(arrBuf));
        // A signal interrupted the read before any data came, so it is simply repeated.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            p_strError = "cannot read " + p_strFile + ": " + std::strerror(errno);
            nRet = CTL_FAILED;
            break;
        }
        if (n == 0) break;
        strText.append(arrBuf, static_cast<size_t>(n));
        // Standard input has no size to ask for beforehand, and a file may grow while being read,
        // so the limit is checked again per chunk. At most 65536 + 8192 bytes are ever held.
        if (strText.size() > CTL_MAX_IMPORT_BYTES) {
            p_strError = tooLarge(p_strFile == "-" ? "standard input" : p_strFile);
            nRet = CTL_REFUSED;
            break;
        }
    }
    if (nFd != STDIN_FILENO) ::close(nFd);
    if (nRet != CTL_OK) return nRet;
    if (!authValidUtf8(strText)) {
        p_strError = (p_strFile == "-" ? "standard input" : p_strFile) + ": not UTF-8 text: not imported";
        return CTL_REFUSED;
    }
    // The caller's string changes only here; on any error it keeps its old content.
    p_strOut.swap(strText);
    return CTL_OK;
}
