// SPDX-License-Identifier: Apache-2.0
// What makes the daemon a service, in-process: the notify socket, the pid
// file, the signals it waits for, the log's forms, the work folder it
// refuses as root and leaving root.
#include <gtest/gtest.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include "daemon/Log.h"
#include "daemon/Service.h"
#include "SensorFixture.h"

namespace {

// Checks the daemon's dealings with its host against real kernel objects: a bound datagram socket,
// a pid file, signals sent to its own process and a forked child that gives up root. Files live in
// the fixture's sandbox folder. Environment variables, the signal mask and the log's setup belong
// to the whole process, so the test that changes one puts it back at its end. The test about
// leaving root takes a shorter path when the program was not started as root.
class DaemonService : public SandboxTest {};

// A datagram socket where systemd's would be: what the daemon tells it.
TEST_F(DaemonService, ReadinessGoesToTheNotifySocket) {
    struct Case {
        bool bAbstract;
    };
    for (const Case& stCase : {Case{false}, Case{true}}) {
        // A leading @ is how the variable spells an abstract socket name. Such a name has no file
        // in the sandbox to keep it apart from other runs, so the pid does that.
        std::string strName =
            stCase.bAbstract ? "@sensord-test-" + std::to_string(::getpid()) : m_strSandbox + "/notify";
        int nSocket = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(nSocket, 0);
        struct sockaddr_un stAddress = {};
        stAddress.sun_family = AF_UNIX;
        std::memcpy(stAddress.sun_path, strName.c_str(), strName.size());
        // The kernel knows an abstract address by its zero first byte, so the @ is overwritten
        // after the copy.
        if (stCase.bAbstract) stAddress.sun_path[0] = '\0';
        // Counts the name's own bytes only, because trailing zeros would be part of an abstract
        // name. With pid 42, @sensord-test-42 adds 16 bytes to the offset of sun_path.
        socklen_t nSize = static_cast<socklen_t>(offsetof(struct sockaddr_un, sun_path) + strName.size());
        ASSERT_EQ(0, ::bind(nSocket, reinterpret_cast<struct sockaddr*>(&stAddress), nSize)) << strName;
        ::setenv("NOTIFY_SOCKET", strName.c_str(), 1);
        daemonReady();
        EXPECT_TRUE(daemonNotify("STOPPING=1"));
        char szBuffer[64] = {};
        // Datagrams keep their boundaries, so each recv gives one message: 7 bytes here, without a
        // terminator, then 10. MSG_DONTWAIT turns a missing message into a failure instead of a
        // hang.
        EXPECT_EQ(7, ::recv(nSocket, szBuffer, sizeof szBuffer, MSG_DONTWAIT));
        EXPECT_STREQ("READY=1", szBuffer);
        std::memset(szBuffer, 0, sizeof szBuffer);
        EXPECT_EQ(10, ::recv(nSocket, szBuffer, sizeof szBuffer, MSG_DONTWAIT));
        EXPECT_STREQ("STOPPING=1", szBuffer);
        ::close(nSocket);
    }
    ::setenv("NOTIFY_SOCKET", (m_strSandbox + "/gone").c_str(), 1);
    EXPECT_FALSE(daemonNotify("READY=1"));  // set, and nobody listens: said
    ::unsetenv("NOTIFY_SOCKET");
    EXPECT_TRUE(daemonNotify("READY=1"));  // not under systemd: nothing to do
}

TEST_F(DaemonService, ThePidFileNamesThisProcessAndGoesWithIt) {
    std::string strPidFile = m_strSandbox + "/sensord.pid", strError;
    ASSERT_TRUE(daemonWritePidFile(strPidFile, strError)) << strError;
    std::ifstream objFile(strPidFile);
    long nPid = 0;
    ASSERT_TRUE(objFile >> nPid);
    EXPECT_EQ(static_cast<long>(::getpid()), nPid);
    daemonRemovePidFile(strPidFile);
    EXPECT_NE(0, ::access(strPidFile.c_str(), F_OK));
    // Another process's pid file stays.
    std::ofstream(strPidFile) << "1\n";
    daemonRemovePidFile(strPidFile);
    EXPECT_EQ(0, ::access(strPidFile.c_str(), F_OK));
    EXPECT_FALSE(daemonWritePidFile(m_strSandbox + "/no/such/folder/sensord.pid", strError));
    EXPECT_NE(std::string::npos, strError.find("cannot write the pid file")) << strError;
}

TEST_F(DaemonService, StopAndReloadSignalsAreWaitedFor) {
    sigset_t stOld;
    pthread_sigmask(SIG_SETMASK, nullptr, &stOld);
    // Must come before the first kill, since the default action of these signals would end the
    // test program.
    daemonBlockSignals();
    struct Case {
        int nSignal;
        DaemonSignal eSignal;
    };
    for (const Case& stCase :
         {Case{SIGHUP, DaemonSignal::Reload}, Case{SIGTERM, DaemonSignal::Stop}, Case{SIGINT, DaemonSignal::Stop}}) {
        ASSERT_EQ(0, ::kill(::getpid(), stCase.nSignal));
        EXPECT_EQ(stCase.eSignal, daemonWaitSignal()) << stCase.nSignal;
    }
    // Each signal has been taken by its wait before the old mask returns; one still pending would
    // be delivered here.
    pthread_sigmask(SIG_SETMASK, &stOld, nullptr);
}

TEST_F(DaemonService, LogLinesHaveTheirLevelAndObeyTheThreshold) {
    struct Case {
        bool bJournal;
        std::string strExpected;
    };
    // The Info line is missing from both expectations because the threshold is Warning. The
    // journal form replaces the program and level words by syslog's numbers, 4 for a warning and 3
    // for an error.
    for (const Case& stCase : {Case{false, "sensord: warning: port 80 in use\nsensord: error: gone\n"},
                               Case{true, "<4>port 80 in use\n<3>gone\n"}}) {
        // Capturing comes first because it points descriptor 2 at another file, and that file's
        // identity is the one to announce.
        testing::internal::CaptureStderr();
        // systemd names the stream it gave standard error by device and inode.
        struct stat stErr = {};
        ::fstat(STDERR_FILENO, &stErr);
        // Device 2049 and inode 77 would give 2049:77.
        std::string strStream = std::to_string(stErr.st_dev) + ":" + std::to_string(stErr.st_ino);
        if (stCase.bJournal) ::setenv("JOURNAL_STREAM", strStream.c_str(), 1);
        daemonLogSetup(DaemonLogLevel::Warning, false, "sensord");
        daemonLog(DaemonLogLevel::Info, "serving");
        daemonLog(DaemonLogLevel::Warning, "port %d in use", 80);
        daemonLog(DaemonLogLevel::Error, "gone");
        ::unsetenv("JOURNAL_STREAM");
        EXPECT_EQ(stCase.strExpected, testing::internal::GetCapturedStderr());
    }
    daemonLogSetup(DaemonLogLevel::Info, false, "sensord");
}

TEST_F(DaemonService, RootRefusesAWorldWritableWorkFolder) {
    struct Case {
        mode_t nMode;
        bool bAsRoot;
        bool bOk;
    };
    std::string strFolder = m_strSandbox + "/work";
    ASSERT_EQ(0, ::mkdir(strFolder.c_str(), 0700));
    // Only write permission for others matters: 0775 passes, and the sticky bit in 01777 does not
    // excuse it. The last case repeats 0777 without root and is accepted.
    for (const Case& stCase : {Case{0755, true, true}, Case{0775, true, true}, Case{0777, true, false},
                               Case{01777, true, false}, Case{0777, false, true}}) {
        // chmod sets the exact mode, whereas a mode given to mkdir would be cut by the umask.
        ASSERT_EQ(0, ::chmod(strFolder.c_str(), stCase.nMode));
        std::string strError;
        EXPECT_EQ(stCase.bOk, daemonCheckWorkFolder(strFolder, stCase.bAsRoot, strError)) << std::oct << stCase.nMode;
        if (!stCase.bOk) {
            EXPECT_NE(std::string::npos, strError.find("world-writable work folder " + strFolder)) << strError;
        }
    }
    std::string strError;
    // A folder that does not exist yet is no reason to refuse.
    EXPECT_TRUE(daemonCheckWorkFolder(m_strSandbox + "/not-made-yet", true, strError));
}

TEST_F(DaemonService, LeavingRootForAConfiguredUser) {
    std::string strError;
    EXPECT_TRUE(daemonDropPrivileges("", "", strError));  // none asked: stays as started
    EXPECT_FALSE(daemonDropPrivileges("no-such-user-here", "", strError));
    EXPECT_EQ("no user no-such-user-here", strError);
    const struct passwd* pNobody = ::getpwnam("nobody");
    if (!pNobody) GTEST_SKIP() << "no user nobody";
    // Copied out now, because later user lookups may overwrite the record getpwnam points to.
    uid_t nNobody = pNobody->pw_uid;
    if (::geteuid() != 0) {
        EXPECT_FALSE(daemonDropPrivileges("nobody", "", strError));
        EXPECT_EQ("cannot become user nobody: not started as root", strError);
        EXPECT_FALSE(daemonStaysRoot(""));
        return;
    }
    EXPECT_TRUE(daemonStaysRoot(""));
    EXPECT_TRUE(daemonStaysRoot("root"));
    EXPECT_FALSE(daemonStaysRoot("nobody"));
    // In a child: this test program stays root.
    pid_t nChild = ::fork();
    ASSERT_GE(nChild, 0);
    std::string strFile = m_strSandbox + "/made-as-nobody";
    // The child, once it acts as nobody, needs write access here to create its file.
    ASSERT_EQ(0, ::chmod(m_strSandbox.c_str(), 0777));
    // The child reports through its exit code alone, since a test failure recorded in its copy of
    // the memory would not reach the parent.
    if (nChild == 0) {
        std::string strChildError;
        // Files made as the user, while root can still come back to bind.
        bool bOk = daemonActAs("nobody", "", strChildError) && ::geteuid() == nNobody;
        std::ofstream(strFile) << "x";
        struct stat stFile = {};
        bOk = bOk && ::stat(strFile.c_str(), &stFile) == 0 && stFile.st_uid == nNobody;
        bOk = bOk && daemonActAsRoot(strChildError) && ::geteuid() == 0;
        bOk = bOk && daemonDropPrivileges("nobody", "", strChildError);
        // With more than four groups getgroups returns -1, which also fails the check for exactly
        // one.
        gid_t aGroups[4];
        int nGroups = ::getgroups(4, aGroups);
        // A failing setuid(0) shows that the saved user id is gone too, not just the real and
        // effective ones. The single group left must be the process's own, so none of root's extra
        // groups remain.
        bool bDropped = ::getuid() == nNobody && ::geteuid() == nNobody && ::setuid(0) != 0 && nGroups == 1 &&
                        aGroups[0] == ::getgid();
        // Leaves without running exit handlers or flushing buffers inherited from the parent.
        std::_Exit(bOk && bDropped ? 0 : 1);
    }
    EXPECT_EQ(0, waitChild(nChild));
}

}  // namespace
