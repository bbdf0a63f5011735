// SPDX-License-Identifier: Apache-2.0
#include "cli/Input.h"
#include "cli/Commands.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace {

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

bool ctlIsUtf8(const std::string& p_strText) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(p_strText.data());
    const unsigned char* pEnd = p + p_strText.size();
    while (p < pEnd) {
        unsigned char c = *p++;
        if (c < 0x80) continue;
        int nMore = 0;
        unsigned nCode = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            nMore = 1;
            nCode = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            nMore = 2;
            nCode = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            nMore = 3;
            nCode = c & 0x07;
        } else {
            return false;
        }
        if (pEnd - p < nMore) return false;
        for (int i = 0; i < nMore; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
            nCode = (nCode << 6) | (p[i] & 0x3F);
        }
        p += nMore;
        static const unsigned s_anMin[] = {0, 0x80, 0x800, 0x10000};
        if (nCode < s_anMin[nMore] || nCode > 0x10FFFF || (nCode >= 0xD800 && nCode <= 0xDFFF)) return false;
    }
    return true;
}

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
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            p_strError = "cannot read " + p_strFile + ": " + std::strerror(errno);
            nRet = CTL_FAILED;
            break;
        }
        if (n == 0) break;
        strText.append(arrBuf, static_cast<size_t>(n));
        if (strText.size() > CTL_MAX_IMPORT_BYTES) {
            p_strError = tooLarge(p_strFile == "-" ? "standard input" : p_strFile);
            nRet = CTL_REFUSED;
            break;
        }
    }
    if (nFd != STDIN_FILENO) ::close(nFd);
    if (nRet != CTL_OK) return nRet;
    if (!ctlIsUtf8(strText)) {
        p_strError = (p_strFile == "-" ? "standard input" : p_strFile) + ": not UTF-8 text: not imported";
        return CTL_REFUSED;
    }
    p_strOut.swap(strText);
    return CTL_OK;
}
