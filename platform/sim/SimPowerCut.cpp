// SPDX-License-Identifier: Apache-2.0
// Power-cut model of the file layer. Each name the process changes points
// to a file body (an inode) now and, as far as the storage device knows,
// at the last sync of its folder; each body has its content now and at its
// last sync. A cut writes the durable picture back into the flash tree.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>
#include "SimInternal.h"
#include "Simulator.h"

namespace fs = std::filesystem;

namespace {

// Reported file steps update an in-memory model beside the real tree, and cutPower uses that model
// to rewrite the tree just before the process ends. Names and open streams both hold indexes into
// one list of bodies, so a rename moves an index while a stream keeps writing to the same body.
// Syncing a stream makes content durable and syncing a folder makes names durable; a newly written
// file comes back whole only after both. A name enters the model when it is first touched, with
// its state at that moment taken as durable.
const size_t SECTOR = 512;
// Stands in for a body index: in nNow the name is gone, in nDurable the device does not know it.
const int ABSENT = -1;

// Bodies stay in the list until a reset, even after a remove, so the indexes held by names and
// streams remain valid.
struct Body {
    std::string strNow;
    std::string strDurable;
};

// What a name was when this process last let go of the folder lock, so a
// change by another process is seen when the lock is taken again.
struct Seen {
    bool bExists = false;
    dev_t nDev = 0;
    ino_t nIno = 0;
    off_t nSize = 0;
    long long nMtime = 0;
    // One difference is enough: a replaced file shows in the inode, a rewrite of equal size in the
    // time. Two missing files compare equal.
    bool operator!=(const Seen& o) const {
        return bExists != o.bExists || nDev != o.nDev || nIno != o.nIno || nSize != o.nSize || nMtime != o.nMtime;
    }
};

struct Name {
    int nNow = ABSENT;
    int nDurable = ABSENT;
    Seen stSeen;
};

// nOffset is the model's own write position for the stream; it starts at 0 and moves with each
// write.
struct Handle {
    int nBody;
    size_t nOffset;
};

// objLock guards all three containers. Helpers that take a Model& expect it to be held already.
struct Model {
    std::mutex objLock;
    std::map<std::string, Name> mapNames;
    std::vector<Body> vecBodies;
    std::map<FILE*, Handle> mapHandles;
};

std::atomic<int> g_nMode{static_cast<int>(sim::PowerCut::Off)};
std::atomic<bool> g_bWholeGroup{false};
std::atomic<u32> g_nSyncs{0};
std::atomic<u32> g_nSkipSync{0};

// Counts one sync; true for the one setSkipSync chose.
bool skipThisSync() {
    // File and folder syncs share one count: with 3 chosen, the first two pass, the third is
    // skipped and later ones pass again. With 0 nothing is counted.
    u32 nSkip = g_nSkipSync.load();
    if (nSkip == 0) return false;
    return g_nSyncs.fetch_add(1) + 1 == nSkip;
}

Model& model() {
    static Model* s_pModel = new Model;  // never destroyed: a cut may come at exit
    return *s_pModel;
}

bool on() { return g_nMode.load(std::memory_order_relaxed) != static_cast<int>(sim::PowerCut::Off); }

// lstat looks at a link itself, not its target. A failed lstat reads as a missing file.
Seen seenOf(const std::string& p_strHost) {
    Seen st;
    struct stat stInfo;
    if (lstat(p_strHost.c_str(), &stInfo) != 0) return st;
    st.bExists = true;
    st.nDev = stInfo.st_dev;
    st.nIno = stInfo.st_ino;
    st.nSize = stInfo.st_size;
    // One number in nanoseconds: 2 s and 5 ns become 2000000005.
    st.nMtime = static_cast<long long>(stInfo.st_mtim.tv_sec) * 1000000000LL + stInfo.st_mtim.tv_nsec;
    return st;
}

// The name as it stands in the tree, taken as durable.
Name snapshot(Model& p_objModel, const std::string& p_strHost) {
    Name stName;
    struct stat stInfo;
    // A missing name or anything but a regular file gets no body, so both indexes stay ABSENT.
    if (lstat(p_strHost.c_str(), &stInfo) == 0 && S_ISREG(stInfo.st_mode)) {
        Body stBody;
        int fd = ::open(p_strHost.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            char buf[4096];
            ssize_t n;
            while ((n = ::read(fd, buf, sizeof(buf))) > 0) stBody.strNow.append(buf, static_cast<size_t>(n));
            ::close(fd);
        }
        stBody.strDurable = stBody.strNow;
        p_objModel.vecBodies.push_back(stBody);
        // Now and durable share one body, so later writes change only its strNow until the next
        // sync.
        stName.nNow = stName.nDurable = static_cast<int>(p_objModel.vecBodies.size() - 1);
    }
    stName.stSeen = seenOf(p_strHost);
    return stName;
}

// The reference stays valid when other names are added, as std::map does not move its elements;
// pcRenamed holds two at once.
Name& known(Model& p_objModel, const std::string& p_strHost) {
    auto it = p_objModel.mapNames.find(p_strHost);
    if (it == p_objModel.mapNames.end())
        it = p_objModel.mapNames.emplace(p_strHost, snapshot(p_objModel, p_strHost)).first;
    return it->second;
}

// What a torn write leaves: the new content up to the last whole sector
// before its end, then what the device held beyond that.
std::string torn(const Body& p_stBody) {
    const std::string& strNow = p_stBody.strNow;
    // Subtracting 1 makes the last sector count as lost even when it is full: 1300 bytes give
    // 1024, 512 bytes give 0. If the device held 1100 bytes, the 1300-byte file comes back as 1024
    // new bytes and 76 old ones.
    size_t nCut = strNow.empty() ? 0 : (strNow.size() - 1) / SECTOR * SECTOR;
    std::string str = strNow.substr(0, nCut);
    if (p_stBody.strDurable.size() > nCut) str += p_stBody.strDurable.substr(nCut);
    return str;
}

void writeWhole(const std::string& p_strHost, const std::string& p_strContent) {
    ::unlink(p_strHost.c_str());
    std::error_code ec;
    // The folder may be gone from the tree although the device still holds the name.
    fs::create_directories(fs::path(p_strHost).parent_path(), ec);
    int fd = ::open(p_strHost.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return;
    const char* p = p_strContent.data();
    size_t nLeft = p_strContent.size();
    // write may take fewer bytes than asked, so the rest is offered again until it is done or
    // fails.
    while (nLeft > 0) {
        ssize_t n = ::write(fd, p, nLeft);
        if (n <= 0) break;
        p += n;
        nLeft -= static_cast<size_t>(n);
    }
    ::close(fd);
}

}  // namespace

namespace sim {

// The reset also clears the skipped sync, so setSkipSync has to be called after this, not before.
// The mode is set last, when the model is empty and the group flag is in place.
void setPowerCut(PowerCut p_eMode, bool p_bWholeGroup) {
    detail::resetPowerCut();
    g_bWholeGroup.store(p_bWholeGroup);
    g_nMode.store(static_cast<int>(p_eMode));
}

void setSkipSync(u32 p_nSync) {
    g_nSyncs.store(0);
    g_nSkipSync.store(p_nSync);
}

// Ends this process alone, even when the whole group was asked for.
void powerCutNow(int p_nExitStatus) { detail::cutPower(p_nExitStatus, false); }

namespace detail {

// The mode goes off first so that handlers starting from then on return at once while the model is
// emptied.
void resetPowerCut() {
    g_nMode.store(static_cast<int>(PowerCut::Off));
    g_bWholeGroup.store(false);
    setSkipSync(0);
    Model& objModel = model();
    std::lock_guard<std::mutex> objGuard(objModel.objLock);
    objModel.mapNames.clear();
    objModel.vecBodies.clear();
    objModel.mapHandles.clear();
}

// Has to run before the tree is changed; a first look afterwards would take the changed state as
// durable.
void fileTouched(const char* p_szHost) {
    if (!on() || p_szHost == nullptr) return;
    Model& objModel = model();
    std::lock_guard<std::mutex> objGuard(objModel.objLock);
    known(objModel, p_szHost);
}

static void pcOpened(FILE* p_pFile, const std::string& p_strHost, bool p_bTruncate) {
    if (p_pFile == nullptr) return;
    Model& objModel = model();
    std::lock_guard<std::mutex> objGuard(objModel.objLock);
    Name& stName = known(objModel, p_strHost);
    // A new name gets an empty body that no folder sync has recorded yet. Truncating clears only
    // the current content, so a cut can still bring the old content back.
    if (stName.nNow == ABSENT) {
        objModel.vecBodies.push_back(Body());
        stName.nNow = static_cast<int>(objModel.vecBodies.size() - 1);
    } else if (p_bTruncate) {
        objModel.vecBodies[stName.nNow].strNow.clear();
    }
    objModel.mapHandles[p_pFile] = Handle{stName.nNow, 0};
}

static void pcWritten(FILE* p_pFile, const void* p_pData, size_t p_nBytes) {
    if (p_pFile == nullptr) return;
    Model& objModel = model();
    std::lock_guard<std::mutex> objGuard(objModel.objLock);
    auto it = objModel.mapHandles.find(p_pFile);
    // A stream opened while the mode was off has no handle, and its writes are not modelled.
    if (it == objModel.mapHandles.end()) return;
    std::string& strNow = objModel.vecBodies[it->second.nBody].strNow;
    size_t nEnd = it->second.nOffset + p_nBytes;
    // Grows the body first so the replace below stays in range: 50 bytes at offset 100 need a size
    // of at least 150.
    if (strNow.size() < nEnd) strNow.resize(nEnd);
    strNow.replace(it->second.nOffset, p_nBytes, static_cast<const char*>(p_pData), p_nBytes);
    it->second.nOffset = nEnd;
}

// Makes the content durable but not the name; a new file still vanishes in a cut until its folder
// is synced.
static void pcSynced(FILE* p_pFile) {
    if (p_pFile == nullptr) return;
    Model& objModel = model();
    std::lock_guard<std::mutex> objGuard(objModel.objLock);
    auto it = objModel.mapHandles.find(p_pFile);
    if (it == objModel.mapHandles.end()) return;
    Body& stBody = objModel.vecBodies[it->second.nBody];
    stBody.strDurable = stBody.strNow;
}

static void pcRenamed(const std::string& p_strFrom, const std::string& p_strTo) {
    Model& objModel = model();
    std::lock_guard<std::mutex> objGuard(objModel.objLock);
    Name& stFrom = known(objModel, p_strFrom);
    Name& stTo = known(objModel, p_strTo);
    // Both nDurable values stay as they were, so a cut before the folder sync brings back the old
    // target and the old source name.
    stTo.nNow = stFrom.nNow;
    stFrom.nNow = ABSENT;
}

static void pcRemoved(const std::string& p_strHost) {
    Model& objModel = model();
    std::lock_guard<std::mutex> objGuard(objModel.objLock);
    known(objModel, p_strHost).nNow = ABSENT;
    // The slash keeps a removal of /a/b from also hitting /a/bc.
    const std::string strBelow = p_strHost + "/";
    for (auto& kv : objModel.mapNames)
        if (kv.first.compare(0, strBelow.size(), strBelow) == 0) kv.second.nNow = ABSENT;
}

// Covers names directly in the folder, not deeper ones. A removed name copies ABSENT, which makes
// the removal durable; content that was not synced stays as the device last held it.
static void pcFolderSynced(const std::string& p_strHostDir) {
    Model& objModel = model();
    std::lock_guard<std::mutex> objGuard(objModel.objLock);
    fs::path objDir = fs::path(p_strHostDir).lexically_normal();
    for (auto& kv : objModel.mapNames)
        if (fs::path(kv.first).parent_path().lexically_normal() == objDir) kv.second.nDurable = kv.second.nNow;
}

static void pcLockTaken() {
    Model& objModel = model();
    std::lock_guard<std::mutex> objGuard(objModel.objLock);
    // Another process changed the name meanwhile: what it left is what the
    // device holds as far as this process can tell.
    for (auto& kv : objModel.mapNames)
        if (seenOf(kv.first) != kv.second.stSeen) kv.second = snapshot(objModel, kv.first);
}

static void pcLockReleased() {
    Model& objModel = model();
    std::lock_guard<std::mutex> objGuard(objModel.objLock);
    // Records this process's own changes, so the next pcLockTaken does not mistake them for
    // another's and declare them durable.
    for (auto& kv : objModel.mapNames) kv.second.stSeen = seenOf(kv.first);
}

static void applyCut() {
    const bool bTorn = g_nMode.load() == static_cast<int>(PowerCut::Torn);
    Model& objModel = model();
    std::lock_guard<std::mutex> objGuard(objModel.objLock);
    for (const auto& kv : objModel.mapNames) {
        const Name& stName = kv.second;
        // The device never recorded this name, so the file goes; a folder of that name is left
        // standing.
        if (stName.nDurable == ABSENT) {
            struct stat stInfo;
            if (lstat(kv.first.c_str(), &stInfo) == 0 && !S_ISDIR(stInfo.st_mode)) ::unlink(kv.first.c_str());
            continue;
        }
        const Body& stBody = objModel.vecBodies[stName.nDurable];
        // Only nDurable picks the body, so a name removed without a folder sync comes back.
        // Tearing applies just where the content has changed since its last sync.
        writeWhole(kv.first, bTorn && stBody.strNow != stBody.strDurable ? torn(stBody) : stBody.strDurable);
    }
}

// Closing does not sync. The handle must go because the C library may give the same FILE address
// to a later stream.
void pcClosed(FILE* p_pFile) {
    if (!on() || p_pFile == nullptr) return;
    Model& objModel = model();
    std::lock_guard<std::mutex> objGuard(objModel.objLock);
    objModel.mapHandles.erase(p_pFile);
}

void pcTornWrite(FILE* p_pFile, const void* p_pData, size_t p_nCount) {
    if (on()) pcWritten(p_pFile, p_pData, p_nCount);
}

void fileStepDone(posixplatform::FileStep p_eStep, FILE* p_pFile, const char* p_szHost, const char* p_szHost2,
                  const void* p_pData, size_t p_nCount) {
    using posixplatform::FileStep;
    if (!on()) return;
    const std::string strHost = p_szHost ? p_szHost : "";
    switch (p_eStep) {
    // For this step p_nCount is a flag: 1 means the open truncates.
    case FileStep::OpenForWrite: pcOpened(p_pFile, strHost, p_nCount == 1); break;
    case FileStep::Write: pcWritten(p_pFile, p_pData, p_nCount); break;
    case FileStep::Sync:
        // A skipped sync is left out of the model only, so a cut shows what would be lost without
        // it.
        if (!skipThisSync()) pcSynced(p_pFile);
        break;
    case FileStep::SyncDir:
        if (!skipThisSync()) pcFolderSynced(strHost);
        break;
    case FileStep::Rename: pcRenamed(strHost, p_szHost2 ? p_szHost2 : ""); break;
    case FileStep::Remove:
    case FileStep::RemoveMatch: pcRemoved(strHost); break;
    }
}

void storeLock(bool p_bTaken) {
    if (!on()) return;
    if (p_bTaken)
        pcLockTaken();
    else
        pcLockReleased();
}

void cutPower(int p_nExitStatus, bool p_bCrashPoint) {
    if (on()) applyCut();
    // Signal target 0 is the caller's whole process group, this process included, so the tree has
    // to be rewritten before this.
    if (p_bCrashPoint && g_bWholeGroup.load()) kill(0, SIGKILL);
    // _exit runs no exit handlers and flushes no stdio buffers, which could otherwise write to the
    // tree after the cut.
    _exit(p_nExitStatus);
}

}  // namespace detail
}  // namespace sim
