// SPDX-License-Identifier: Apache-2.0
// One owner per work folder: the process that serves a folder (sensord,
// sensorctl serve or shell) holds it for its whole life, and a command
// that writes holds it while it runs. The holder is an flock on the
// folder's owner file, which also says who holds it and where it answers
// ("pid=N", "program=NAME", "url=http://..."): a second daemon names it,
// a writing sensorctl command is sent there or refused. The lock goes with
// the process, however it ends. docs/operations.md, "Who owns a folder".
#pragma once
#include <string>

// Who holds a folder.
struct OpsOwnerInfo {
    long nPid = 0;
    std::string strProgram;  // "sensord", "sensorctl"
    std::string strUrl;      // where it serves ("http://127.0.0.1:8080/"); empty: it serves nothing
    bool bBrief = false;     // it holds the folder for one command only
    bool bHeld = false;      // take(): another process holds the folder (else the owner file failed)
    // "sensord (pid 123) at http://127.0.0.1:8080/"
    std::string text() const;
};

// The owner file of a work folder (a file-system root; "" or "/": the real one).
std::string opsOwnerFile(const std::string& p_strRoot);

// Whether a process holds the folder now, and who (false: nobody, or the
// folder has no owner file yet).
bool opsFolderHeld(const std::string& p_strRoot, OpsOwnerInfo& p_stOwner);

class OpsFolderOwner {
public:
    OpsFolderOwner() = default;
    ~OpsFolderOwner() { release(); }
    OpsFolderOwner(const OpsFolderOwner&) = delete;
    OpsFolderOwner& operator=(const OpsFolderOwner&) = delete;

    // Takes the folder for this process: false when another holds it (who,
    // in p_stHolder; p_strError says so) or the owner file cannot be made.
    // p_bBrief: for one command only (others wait their turn).
    bool take(const std::string& p_strRoot, const std::string& p_strProgram, OpsOwnerInfo& p_stHolder,
              std::string& p_strError, bool p_bBrief = false);
    // Once serving: the address the others reach it at.
    void announce(const std::string& p_strUrl);
    bool held() const { return m_nFd >= 0; }
    void release();

private:
    void write();
    int m_nFd = -1;
    std::string m_strFile;
    OpsOwnerInfo m_stSelf;
};
