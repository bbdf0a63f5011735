// SPDX-License-Identifier: Apache-2.0
#include "daemon/Service.h"
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <stddef.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include "daemon/Log.h"

namespace {

// The write end a detached child reports readiness on; -1 when not detached.
int g_nReadyFd = -1;

// Shared by daemonBlockSignals() and daemonWaitSignal(), because sigwait() may only wait for
// signals that are already blocked. A signal added here also needs a place in daemonWaitSignal(),
// which takes whatever is not SIGHUP as a stop.
sigset_t serviceSignals() {
    sigset_t stSet;
    sigemptyset(&stSet);
    sigaddset(&stSet, SIGTERM);
    sigaddset(&stSet, SIGINT);
    sigaddset(&stSet, SIGHUP);
    return stSet;
}

bool numeric(const std::string& p_strText, unsigned long& p_nValue) {
    if (p_strText.empty() || p_strText.find_first_not_of("0123456789") != std::string::npos) return false;
    p_nValue = std::strtoul(p_strText.c_str(), nullptr, 10);
    return true;
}

std::string errnoText(const std::string& p_strWhat) { return p_strWhat + ": " + std::strerror(errno); }

}  // namespace

void daemonBlockSignals() {
    sigset_t stSet = serviceSignals();
    // A blocked signal stays pending, so a SIGTERM arriving during the start is kept until
    // daemonWaitSignal() takes it.
    pthread_sigmask(SIG_BLOCK, &stSet, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
}

DaemonSignal daemonWaitSignal() {
    sigset_t stSet = serviceSignals();
    int nSignal = 0;
    while (sigwait(&stSet, &nSignal) != 0) {}
    return nSignal == SIGHUP ? DaemonSignal::Reload : DaemonSignal::Stop;
}

bool daemonNotify(const std::string& p_strState) {
    const char* szSocket = std::getenv("NOTIFY_SOCKET");
    if (!szSocket || !*szSocket) return true;
    struct sockaddr_un stAddress = {};
    stAddress.sun_family = AF_UNIX;
    size_t nLength = std::strlen(szSocket);
    // The length must stay below the size of sun_path, so that the zeroed structure still ends a
    // path with a zero byte.
    if ((szSocket[0] != '/' && szSocket[0] != '@') || nLength >= sizeof stAddress.sun_path) return false;
    std::memcpy(stAddress.sun_path, szSocket, nLength);
    // "@name" is a name in the abstract namespace: a leading zero byte.
    if (szSocket[0] == '@') stAddress.sun_path[0] = '\0';
    int nSocket = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (nSocket < 0) return false;
    // A path counts its closing zero, an abstract name does not, since there every byte is part of
    // the name. With sun_path at offset 2, "/run/n" gives 2 + 6 + 1 = 9 and "@abc" gives 2 + 4 =
    // 6.
    socklen_t nSize =
        static_cast<socklen_t>(offsetof(struct sockaddr_un, sun_path) + nLength + (szSocket[0] == '@' ? 0 : 1));
    ssize_t nSent = ::sendto(nSocket, p_strState.data(), p_strState.size(), MSG_NOSIGNAL,
                             reinterpret_cast<struct sockaddr*>(&stAddress), nSize);
    ::close(nSocket);
    return nSent == static_cast<ssize_t>(p_strState.size());
}

bool daemonDetach(std::string& p_strError) {
    int aPipe[2];
    if (::pipe2(aPipe, O_CLOEXEC) != 0) {
        p_strError = errnoText("no pipe");
        return false;
    }
    pid_t nChild = ::fork();
    if (nChild < 0) {
        p_strError = errnoText("cannot fork");
        return false;
    }
    // The parent must close its own write end before reading: otherwise a child that dies would
    // not bring the end of file, and the read would hang.
    if (nChild > 0) {
        ::close(aPipe[1]);
        char cByte = 0;
        ssize_t nRead;
        do {
            nRead = ::read(aPipe[0], &cByte, 1);
        } while (nRead < 0 && errno == EINTR);
        // One byte comes from daemonReady(); a read of 0 means the child's end was closed without
        // it. _Exit() skips exit handlers and the flushing of buffers the child holds a copy of.
        if (nRead == 1) std::_Exit(0);
        // The child ended before serving: its status is the start's.
        int nStatus = 0;
        while (::waitpid(nChild, &nStatus, 0) < 0 && errno == EINTR) {}
        // A child that exits with 3 gives 3. One killed by a signal, or one that exits with 0
        // before being ready, gives 1, so a start that did not get to serving is not reported as a
        // success.
        std::_Exit(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) != 0 ? WEXITSTATUS(nStatus) : 1);
    }
    ::close(aPipe[0]);
    g_nReadyFd = aPipe[1];
    ::setsid();
    // Standard error keeps its target, so faults later in the start still reach whoever ran the
    // command.
    int nNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (nNull >= 0) {
        ::dup2(nNull, STDIN_FILENO);
        ::dup2(nNull, STDOUT_FILENO);
        // If the process was started with a standard descriptor closed, open() may return 0, 1 or
        // 2 itself; closing it then would undo the redirection.
        if (nNull > STDERR_FILENO) ::close(nNull);
    }
    return true;
}

bool daemonWritePidFile(const std::string& p_strPidFile, std::string& p_strError) {
    if (p_strPidFile.empty()) return true;
    // Whole or not at all: a reader never sees half a number.
    std::string strTemp = p_strPidFile + ".new";
    bool bOk;
    {
        std::ofstream objFile(strTemp, std::ios::trunc);
        objFile << ::getpid() << "\n";
        // The flush brings a write error, such as a full disk, to light here; the destructor would
        // swallow it. The block closes the stream before the rename.
        bOk = static_cast<bool>(objFile.flush());
    }
    if (!bOk || std::rename(strTemp.c_str(), p_strPidFile.c_str()) != 0) {
        p_strError = errnoText("cannot write the pid file " + p_strPidFile);
        std::remove(strTemp.c_str());
        return false;
    }
    return true;
}

void daemonReady() {
    daemonNotify("READY=1");
    // The descriptor is set back to -1 afterwards, so a second call does not write to a closed or
    // reused one. A failed write is ignored: the daemon serves on even if the parent has gone.
    if (g_nReadyFd >= 0) {
        ssize_t nIgnored = ::write(g_nReadyFd, "R", 1);
        (void)nIgnored;
        ::close(g_nReadyFd);
        g_nReadyFd = -1;
    }
    daemonLogStarted();
}

void daemonRemovePidFile(const std::string& p_strPidFile) {
    if (p_strPidFile.empty()) return;
    std::ifstream objFile(p_strPidFile);
    long nPid = 0;
    if (objFile >> nPid && nPid == static_cast<long>(::getpid())) std::remove(p_strPidFile.c_str());
}

bool daemonStaysRoot(const std::string& p_strUser) {
    if (::geteuid() != 0) return false;
    if (p_strUser.empty()) return true;
    unsigned long nUid = 0;
    // Both a number and a name can mean root: "0" does, and so does an account name whose uid is
    // 0.
    if (numeric(p_strUser, nUid)) return nUid == 0;
    const struct passwd* pUser = ::getpwnam(p_strUser.c_str());
    return pUser && pUser->pw_uid == 0;
}

bool daemonCheckWorkFolder(const std::string& p_strFolder, bool p_bAsRoot, std::string& p_strError) {
    struct stat stFolder = {};
    // A folder not made yet is made by the daemon itself, with its own mode.
    if (!p_bAsRoot || ::stat(p_strFolder.c_str(), &stFolder) != 0) return true;
    // Only the write bit for others counts, so 0775 passes while 0777 and a sticky 1777 are
    // refused.
    if (stFolder.st_mode & S_IWOTH) {
        char szMode[8];
        std::snprintf(szMode, sizeof szMode, "%04o", static_cast<unsigned>(stFolder.st_mode & 07777));
        p_strError = "refusing to run as root on the world-writable work folder " + p_strFolder + " (mode " + szMode +
                     "): chmod o-w it, or set [service] user";
        return false;
    }
    return true;
}

namespace {

// The ids of p_strUser (name or number) and p_strGroup (its own group
// when empty).
bool resolveAccount(const std::string& p_strUser, const std::string& p_strGroup, uid_t& p_nUid, gid_t& p_nGid,
                    std::string& p_strError) {
    unsigned long nNumber = 0;
    const struct passwd* pUser =
        numeric(p_strUser, nNumber) ? ::getpwuid(static_cast<uid_t>(nNumber)) : ::getpwnam(p_strUser.c_str());
    // A number without an account is still accepted and serves as both ids: an unknown "1500"
    // gives uid 1500 and gid 1500, unless a group is named below. An unknown name is an error.
    if (pUser) {
        p_nUid = pUser->pw_uid;
        p_nGid = pUser->pw_gid;
    } else if (numeric(p_strUser, nNumber)) {
        p_nUid = static_cast<uid_t>(nNumber);
        p_nGid = static_cast<gid_t>(nNumber);
    } else {
        p_strError = "no user " + p_strUser;
        return false;
    }
    if (!p_strGroup.empty()) {
        const struct group* pGroup =
            numeric(p_strGroup, nNumber) ? ::getgrgid(static_cast<gid_t>(nNumber)) : ::getgrnam(p_strGroup.c_str());
        if (pGroup) {
            p_nGid = pGroup->gr_gid;
        } else if (numeric(p_strGroup, nNumber)) {
            p_nGid = static_cast<gid_t>(nNumber);
        } else {
            p_strError = "no group " + p_strGroup;
            return false;
        }
    }
    return true;
}

}  // namespace

bool daemonActAs(const std::string& p_strUser, const std::string& p_strGroup, std::string& p_strError) {
    // The real uid is tested because it stays 0 while the effective one changes; that is what lets
    // daemonActAsRoot() switch back.
    if (p_strUser.empty() || ::getuid() != 0) return true;
    uid_t nUid;
    gid_t nGid;
    if (!resolveAccount(p_strUser, p_strGroup, nUid, nGid, p_strError)) return false;
    // The group goes first: once the effective user is no longer root, the process may not change
    // to another group.
    if (::setegid(nGid) != 0 || ::seteuid(nUid) != 0) {
        p_strError = errnoText("cannot act as user " + p_strUser);
        return false;
    }
    return true;
}

bool daemonActAsRoot(std::string& p_strError) {
    if (::getuid() != 0 || ::geteuid() == 0) return true;
    // The reverse order of daemonActAs(): the effective root has to be back before the group can
    // be set.
    if (::seteuid(0) != 0 || ::setegid(0) != 0) {
        p_strError = errnoText("cannot act as root again");
        return false;
    }
    return true;
}

bool daemonGiveToUser(const std::string& p_strFile, const std::string& p_strUser, const std::string& p_strGroup,
                      std::string& p_strError) {
    if (p_strUser.empty() || p_strFile.empty() || ::geteuid() != 0 || ::access(p_strFile.c_str(), F_OK) != 0)
        return true;
    uid_t nUid;
    gid_t nGid;
    if (!resolveAccount(p_strUser, p_strGroup, nUid, nGid, p_strError)) return false;
    // lchown() changes a symbolic link itself, not the file it points to.
    if (::lchown(p_strFile.c_str(), nUid, nGid) != 0) {
        p_strError = errnoText("cannot give " + p_strFile + " to user " + p_strUser);
        return false;
    }
    return true;
}

bool daemonDropPrivileges(const std::string& p_strUser, const std::string& p_strGroup, std::string& p_strError) {
    if (p_strUser.empty()) return true;
    uid_t nUid;
    gid_t nGid;
    if (!resolveAccount(p_strUser, p_strGroup, nUid, nGid, p_strError)) return false;
    // Without root the call can only confirm that the process already runs with the wanted user
    // and group.
    if (::getuid() != 0) {
        if (::geteuid() == nUid && ::getegid() == nGid) return true;
        p_strError = "cannot become user " + p_strUser + ": not started as root";
        return false;
    }
    if (!daemonActAsRoot(p_strError)) return false;
    // Groups, then gid, then uid, as each needs the root that setuid() gives up. With an effective
    // uid of 0, setuid() sets the real, effective and saved ids together, unlike the seteuid() of
    // daemonActAs().
    if (::setgroups(1, &nGid) != 0 || ::setgid(nGid) != 0 || ::setuid(nUid) != 0) {
        p_strError = errnoText("cannot become user " + p_strUser);
        return false;
    }
    // Both calls have to fail here. The test is skipped for uid 0, where they would rightly
    // succeed.
    if (nUid != 0 && (::setuid(0) == 0 || ::seteuid(0) == 0)) {
        p_strError = "became user " + p_strUser + " but root could be regained";
        return false;
    }
    return true;
}
