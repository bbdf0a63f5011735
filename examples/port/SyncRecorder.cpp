// SPDX-License-Identifier: Apache-2.0
// The program's own fsync and fdatasync: every library of the process calls
// these in place of the C library's (a program's symbols come first), and
// they pass each call on to the next definition, the C library's.
#include "SyncRecorder.h"
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <mutex>

namespace {

typedef int (*SyncFn)(int);

std::mutex& recordLock() {
    static std::mutex s_objLock;
    return s_objLock;
}

std::vector<SyncCall>& records() {
    static std::vector<SyncCall> s_vecCalls;
    return s_vecCalls;
}

void record(int p_fd) {
    SyncCall stCall;
    struct stat stInfo;
    stCall.bFolder = fstat(p_fd, &stInfo) == 0 && S_ISDIR(stInfo.st_mode);
    char szLink[64];
    char szPath[4096];
    std::snprintf(szLink, sizeof(szLink), "/proc/self/fd/%d", p_fd);
    ssize_t nLen = readlink(szLink, szPath, sizeof(szPath) - 1);
    if (nLen > 0) stCall.strPath.assign(szPath, static_cast<size_t>(nLen));
    std::lock_guard<std::mutex> objGuard(recordLock());
    records().push_back(stCall);
}

int passOn(const char* p_szName, int p_fd) {
    int nErrno = errno;
    record(p_fd);
    errno = nErrno;
    SyncFn fn = reinterpret_cast<SyncFn>(dlsym(RTLD_NEXT, p_szName));
    if (fn == nullptr) {
        errno = ENOSYS;
        return -1;
    }
    return fn(p_fd);
}

}  // namespace

extern "C" int fsync(int p_fd) { return passOn("fsync", p_fd); }
extern "C" int fdatasync(int p_fd) { return passOn("fdatasync", p_fd); }

std::vector<SyncCall> syncCalls() {
    std::lock_guard<std::mutex> objGuard(recordLock());
    return records();
}

void clearSyncCalls() {
    std::lock_guard<std::mutex> objGuard(recordLock());
    records().clear();
}

bool fileThenFolderSynced(const std::vector<SyncCall>& p_vecCalls, const std::string& p_strFilePrefix,
                          const std::string& p_strFolder) {
    bool bFile = false;
    for (const SyncCall& stCall : p_vecCalls) {
        if (!stCall.bFolder && stCall.strPath.compare(0, p_strFilePrefix.size(), p_strFilePrefix) == 0) bFile = true;
        if (bFile && stCall.bFolder && stCall.strPath == p_strFolder) return true;
    }
    return false;
}
