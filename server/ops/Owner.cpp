// SPDX-License-Identifier: Apache-2.0
// The owner file: an flock held for the owner's life; its text names the
// owner. Readers look with a shared lock they cannot get while it is held.
#include "ops/Owner.h"
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// Keeps one process at a time as owner of a work folder through an exclusive flock on a file below
// it. OpsFolderOwner::take locks first and only then writes who it is; announce rewrites that text
// with the address, and release empties it and closes the descriptor. Whoever fails to get the
// lock reads the text to name the holder. The lock decides ownership, while the text only
// describes it. m_nFd is the state the methods share: -1 means nothing is held.
const char OWNER_FILE[] = "/var/run/sensorcontroller.owner";

bool makeFolders(const std::string& p_strFile) {
    // Starts at 1 to pass over the leading slash. For "/a/b/f" it makes "/a" and then "/a/b"; the
    // last part is the file itself and is left alone.
    for (size_t nPos = 1; (nPos = p_strFile.find('/', nPos)) != std::string::npos; ++nPos) {
        std::string strDir = p_strFile.substr(0, nPos);
        // A folder that is already there is the normal case and no failure.
        if (::mkdir(strDir.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    return true;
}

// Reads key=value lines in any order. Unknown keys and lines without '=' are skipped, missing keys
// keep their defaults, and empty text gives a default record.
OpsOwnerInfo parse(const std::string& p_strText) {
    OpsOwnerInfo st;
    size_t nPos = 0;
    while (nPos < p_strText.size()) {
        size_t nEnd = p_strText.find('\n', nPos);
        if (nEnd == std::string::npos) nEnd = p_strText.size();
        std::string strLine = p_strText.substr(nPos, nEnd - nPos);
        nPos = nEnd + 1;
        size_t nEq = strLine.find('=');
        if (nEq == std::string::npos) continue;
        std::string strKey = strLine.substr(0, nEq);
        // Splits at the first '=' only, so a url that has '=' in it stays whole.
        std::string strValue = strLine.substr(nEq + 1);
        if (strKey == "pid") st.nPid = std::strtol(strValue.c_str(), nullptr, 10);
        if (strKey == "program") st.strProgram = strValue;
        if (strKey == "url") st.strUrl = strValue;
        if (strKey == "brief") st.bBrief = strValue == "1";
    }
    return st;
}

std::string readAll(int p_nFd) {
    std::string strText;
    char aBuf[512];
    ssize_t nRead = 0;
    off_t nAt = 0;
    // pread with its own offset leaves the file position alone. The size test ends the loop on a
    // file that is far larger than an owner text.
    while ((nRead = ::pread(p_nFd, aBuf, sizeof(aBuf), nAt)) > 0 && strText.size() < 4096) {
        strText.append(aBuf, static_cast<size_t>(nRead));
        nAt += nRead;
    }
    return strText;
}

}  // namespace

std::string OpsOwnerInfo::text() const {
    std::string strOut = (strProgram.empty() ? "a process" : strProgram) + " (pid " + std::to_string(nPid) + ")";
    if (!strUrl.empty()) strOut += " at " + strUrl;
    return strOut;
}

std::string opsOwnerFile(const std::string& p_strRoot) {
    // Trailing slashes go, so "" and "/" both give the real /var/run, and "/srv/" gives
    // "/srv/var/run".
    std::string strRoot = p_strRoot;
    while (!strRoot.empty() && strRoot.back() == '/') strRoot.pop_back();
    return strRoot + OWNER_FILE;
}

bool opsFolderHeld(const std::string& p_strRoot, OpsOwnerInfo& p_stOwner) {
    // Opened without O_CREAT, so asking about a folder leaves no file behind.
    int nFd = ::open(opsOwnerFile(p_strRoot).c_str(), O_RDONLY | O_CLOEXEC);
    if (nFd < 0) return false;
    // Only EWOULDBLOCK means that somebody holds the lock; another flock error counts as not held.
    bool bHeld = ::flock(nFd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    if (bHeld) {
        p_stOwner = parse(readAll(nFd));
        p_stOwner.bHeld = true;
    }
    ::close(nFd);  // a shared lock taken goes with it
    return bHeld;
}

bool OpsFolderOwner::take(const std::string& p_strRoot, const std::string& p_strProgram, OpsOwnerInfo& p_stHolder,
                          std::string& p_strError, bool p_bBrief) {
    // An flock belongs to the open file, not the process, so a lock this object still had would
    // block its own new attempt.
    release();
    const std::string strFile = opsOwnerFile(p_strRoot);
    if (!makeFolders(strFile)) {
        p_strError = "cannot make the folder of " + strFile + ": " + std::strerror(errno);
        return false;
    }
    // No O_TRUNC: the file is opened before the lock is won, and truncating would wipe the text of
    // the present holder. O_CLOEXEC keeps a program started by exec from inheriting the descriptor
    // and with it the lock.
    int nFd = ::open(strFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (nFd < 0) {
        p_strError = "cannot open " + strFile + ": " + std::strerror(errno);
        return false;
    }
    if (::flock(nFd, LOCK_EX | LOCK_NB) != 0) {
        // Kept at once, because the reads and the close below can change errno.
        int nErr = errno;
        p_stHolder = parse(readAll(nFd));
        p_stHolder.bHeld = nErr == EWOULDBLOCK;
        ::close(nFd);
        p_strError = nErr == EWOULDBLOCK ? "the work folder " + p_strRoot + " is held by " + p_stHolder.text()
                                         : "cannot lock " + strFile + ": " + std::strerror(nErr);
        return false;
    }
    m_nFd = nFd;
    m_strFile = strFile;
    // Starts from a fresh record, so the url of an earlier hold is not written again.
    m_stSelf = OpsOwnerInfo();
    m_stSelf.nPid = static_cast<long>(::getpid());
    m_stSelf.strProgram = p_strProgram;
    m_stSelf.bBrief = p_bBrief;
    write();
    return true;
}

void OpsFolderOwner::announce(const std::string& p_strUrl) {
    if (m_nFd < 0) return;
    m_stSelf.strUrl = p_strUrl;
    // A process that serves an address is no longer holding the folder for one command.
    m_stSelf.bBrief = false;
    write();
}

void OpsFolderOwner::write() {
    // Readers take the text whole: it is small and written at once.
    std::string strText = "pid=" + std::to_string(m_stSelf.nPid) + "\nprogram=" + m_stSelf.strProgram + "\n";
    if (!m_stSelf.strUrl.empty()) strText += "url=" + m_stSelf.strUrl + "\n";
    if (m_stSelf.bBrief) strText += "brief=1\n";
    // Emptied first, or a shorter text would leave the tail of the longer one behind it.
    if (::ftruncate(m_nFd, 0) != 0) return;
    ssize_t nWritten = ::pwrite(m_nFd, strText.data(), strText.size(), 0);
    (void)nWritten;
}

void OpsFolderOwner::release() {
    if (m_nFd < 0) return;
    // The text goes first: a reader between the two sees no owner.
    if (::ftruncate(m_nFd, 0) != 0) {}
    ::close(m_nFd);
    // Makes held() false and turns a further release(), such as the destructor's, into a no-op.
    m_nFd = -1;
}
