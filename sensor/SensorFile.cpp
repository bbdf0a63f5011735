// SPDX-License-Identifier: Apache-2.0
// Whole-file transfers between flash and memory: byte buffers, scheme rows
// and the version word. Each call opens, moves everything in one read or
// write, and closes; nothing is cached between calls. Writes replace the
// whole file in one step (see commitFile).
#include "SensorFile.h"
#include <unistd.h>
#include <cstdint>
#include <cstring>
#include <string>
#include "ISensorController.h"
#include "QVFile.h"
#include "SensorDebug.h"

namespace {

// Paths are printed in reports; a null one must not reach printf.
const char* nameOf(const char* p_szName) { return p_szName ? p_szName : ""; }

// A file is replaced, never rewritten in place: the new content goes to a
// temporary file beside it, reaches the storage device, and is then renamed
// over the old one. A power cut at any moment leaves the old content or the
// new, never a torn or empty file. The temporary name extends the file's
// own, so "rm -rf /mnt/mtd/code/config*/sensor*" also sweeps the leftover of
// a scheme file, and init, which asks for exact names, never takes it for one.
// It carries the process id: two processes never share one temporary file.
const char g_szTmpSuffix[] = ".tmp-";
const unsigned char g_nTmpMode = QVFile::modeWrite | QVFile::modeTruncate | QVFile::modeExclusive;

// Creates the temporary file exclusively, never through a link. Something
// already at its name (the leftover of a dead process that had this pid, a
// planted link) is removed - a link goes, not what it points to - and the
// creation tried once more; when that succeeds the refusal is reported
// here, otherwise the caller reports the failed open.
bool openTmp(QVFile& p_objFile, const std::string& p_strTmp) {
    if (p_objFile.open(p_strTmp.c_str(), g_nTmpMode)) return true;
    if (!QVFile::remove(p_strTmp.c_str()) || !p_objFile.open(p_strTmp.c_str(), g_nTmpMode)) return false;
    SNS_ASSERT(false, "file.open(szTmp, QVFile::modeWrite | QVFile::modeExclusive)",
               "tmp_name(%s) was in the way and is removed\n", p_strTmp.c_str());
    return true;
}

// Folder holding p_szName ("/a/b" for "/a/b/c.cfg", "." for a bare name).
std::string folderOf(const char* p_szName) {
    std::string strName = nameOf(p_szName);
    std::string::size_type nSlash = strName.rfind('/');
    if (nSlash == std::string::npos) return ".";
    return nSlash == 0 ? std::string("/") : strName.substr(0, nSlash);
}

// The batch of this thread, or null: each store then syncs its folder.
thread_local FolderSyncBatch* t_pSyncBatch = nullptr;

bool syncFolder(const std::string& p_strDir) {
    bool bDirSynced = 0 != QVFile::syncDir(p_strDir.c_str());
    SNS_ASSERT(bDirSynced, "QVFile::syncDir(szDir)", "dir(%s)\n", p_strDir.c_str());
    return bDirSynced;
}

// Completes a store whose whole content was written into p_objTmp: pushed to
// storage, put in the place of p_szName, and the folder entry made durable.
// false when the old file stays; the temporary file is then removed.
bool commitFile(QVFile& p_objTmp, const std::string& p_strTmp, const char* p_szName) {
    bool bSynced = 0 != p_objTmp.sync();
    SNS_ASSERT(bSynced, "file.sync()", "file_name(%s)\n", nameOf(p_szName));
    p_objTmp.close();
    bool bRenamed = bSynced && 0 != QVFile::rename(p_strTmp.c_str(), p_szName);
    SNS_ASSERT(!bSynced || bRenamed, "QVFile::rename(szTmp, file_name)", "file_name(%s)\n", nameOf(p_szName));
    if (!bRenamed) {
        QVFile::remove(p_strTmp.c_str());
        return false;
    }
    // The new content is in place; a folder that cannot be synced may only
    // lose the rename at a power cut, which leaves the old whole content.
    const std::string strDir = folderOf(p_szName);
    if (t_pSyncBatch != nullptr)
        t_pSyncBatch->add(strDir);
    else
        syncFolder(strDir);
    return true;
}

// Drops a store that did not get its whole content: the old file stays.
bool discardFile(QVFile& p_objTmp, const std::string& p_strTmp) {
    p_objTmp.close();
    QVFile::remove(p_strTmp.c_str());
    return false;
}

// A store runs under the folder lock. A lock file that cannot be opened or
// locked (a folder in its place, a read-only folder) would let it run beside
// another process's store, removal or version check: it is refused, with
// the lock's path in the report, and the old file stays.
bool storeLockHeld(const QVFileLock& p_objLock, const char* p_szName) {
    SNS_ASSERT(p_objLock.held(), "QVFileLock(SNS_STORE_LOCK).held()", "lock_file(%s) file_name(%s) not stored\n",
               SNS_STORE_LOCK, nameOf(p_szName));
    return p_objLock.held();
}

}  // namespace

FolderSyncBatch::FolderSyncBatch() : m_pOuter(t_pSyncBatch) { t_pSyncBatch = this; }

FolderSyncBatch::~FolderSyncBatch() {
    sync();
    t_pSyncBatch = m_pOuter;
}

void FolderSyncBatch::add(const std::string& p_strDir) {
    for (size_t i = 0; i < m_nDirs; ++i)
        if (m_arrDirs[i] == p_strDir) return;
    if (m_nDirs == sizeof(m_arrDirs) / sizeof(m_arrDirs[0])) {
        syncFolder(p_strDir);  // more folders than a flash tree has: synced at once
        return;
    }
    m_arrDirs[m_nDirs++] = p_strDir;
}

bool FolderSyncBatch::sync() {
    bool bAll = true;
    for (size_t i = 0; i < m_nDirs; ++i) bAll = syncFolder(m_arrDirs[i]) && bAll;
    m_nDirs = 0;
    return bAll;
}

std::string storeTmpName(const char* p_szName) {
    // pid_t is an int here; to_string(int) is the library's one decimal
    // writer (another integer type would link a second copy).
    static_assert(sizeof(pid_t) <= sizeof(int), "a process id fits an int");
    return std::string(nameOf(p_szName)) + g_szTmpSuffix + std::to_string(static_cast<int>(getpid()));
}

INT64 getFileLen(const char* file_name) {
    QVFile file;
    bool bOpen = file_name && file.open(file_name);
    SNS_ASSERT(bOpen, "file.open(file_name)", "file_name(%s)", nameOf(file_name));
    return file.getLength();
}

bool textRoom(INT64 p_nLen, INT64 p_nMax, size_t& p_nRoom) {
    if (p_nLen < 0 || p_nLen > p_nMax) return false;
    if (static_cast<uint64_t>(p_nLen) >= static_cast<uint64_t>(SIZE_MAX)) return false;
    p_nRoom = static_cast<size_t>(p_nLen) + 1;
    return true;
}

int loadFromFile(const char* file_name, char* data, INT64 file_len) {
    SNS_DBG_COLOUR(37, true, "open file:%s\n", nameOf(file_name));
    // A negative length would turn into a 4 GiB read into the caller's
    // buffer; one past 31 bits does not fit the read's count and result.
    if (!file_name || !data || file_len < 0 || file_len > INT32_MAX) return -1;
    QVFile file;
    if (!file.open(file_name)) return -1;
    s32 nSize = file.read(data, static_cast<u32>(file_len));
    if (static_cast<INT64>(nSize) != file_len) return -1;
    file.close();
    return nSize;
}

int saveToFile(char* file_name, char* data, INT64 file_len) {
    QVFileLock objLock(SNS_STORE_LOCK);
    if (!storeLockHeld(objLock, file_name)) return -1;
    const std::string strTmp = storeTmpName(file_name);
    QVFile file;
    bool bOpen = file_name && openTmp(file, strTmp);
    SNS_ASSERT(bOpen, "file.open(file_name, QVFile::modeWrite | QVFile::modeTruncate)", "file_name(%s)\n",
               nameOf(file_name));
    // A negative length would read 4 GiB past the caller's buffer.
    s32 nSize = (data && file_len >= 0) ? file.write(data, static_cast<u32>(file_len)) : -1;
    SNS_ASSERT(static_cast<INT64>(nSize) == file_len, "file_len == (nSize=file.write(data, file_len))",
               "file_len(%d)\n", static_cast<int>(file_len));
    if (!bOpen) return nSize;
    // Only a whole content may replace the old one; a part of it counts as
    // nothing stored.
    bool bStored =
        static_cast<INT64>(nSize) == file_len ? commitFile(file, strTmp, file_name) : discardFile(file, strTmp);
    return bStored ? nSize : -1;
}

int keyValFromFile(char* file_name, KeyVal* p_pKeyVal, u32 p_nKeyValNum) {
    const INT64 nWant = static_cast<INT64>(sizeof(KeyVal)) * p_nKeyValNum;
    QVFile file;
    bool bOpen = file_name && file.open(file_name);
    SNS_ASSERT(bOpen, "file.open(file_name)", "file_name(%s)\n", nameOf(file_name));
    // A row past 31 bits of bytes cannot be read in one call: nothing is read.
    s32 nSize = p_pKeyVal && nWant <= INT32_MAX ? file.read(p_pKeyVal, static_cast<u32>(nWant)) : -1;
    SNS_ASSERT(static_cast<INT64>(nSize) == nWant, "nSize == sizeof(KeyVal)*p_nKeyValNum",
               "file_name(%s) nSize(%d) sizeof(KeyVal) = %d, p_nKeyValNum(%d)\n", nameOf(file_name), nSize,
               static_cast<int>(sizeof(KeyVal)), static_cast<int>(p_nKeyValNum));
    file.close();
    return SNS_SUCCESS;
}

int keyValToFile(char* file_name, KeyVal* p_pKeyVal, u32 p_nKeyValNum) {
    QVFileLock objLock(SNS_STORE_LOCK);
    if (!storeLockHeld(objLock, file_name)) return -1;
    const INT64 nWant = static_cast<INT64>(sizeof(KeyVal)) * p_nKeyValNum;
    const std::string strTmp = storeTmpName(file_name);
    QVFile file;
    bool bOpen = file_name && openTmp(file, strTmp);
    SNS_ASSERT(bOpen, "file.open(file_name, QVFile::modeWrite | QVFile::modeTruncate)", "file_name(%s)\n",
               nameOf(file_name));
    s32 nSize = (p_pKeyVal || nWant == 0) ? file.write(p_pKeyVal, static_cast<u32>(nWant)) : -1;
    SNS_ASSERT(static_cast<INT64>(nSize) == nWant, "nSize == sizeof(KeyVal)*p_nKeyValSum",
               "nSize(%d) sizeof(KeyVal) = %d, p_nKeyValNum(%d)\n", nSize, static_cast<int>(sizeof(KeyVal)),
               static_cast<int>(p_nKeyValNum));
    if (!bOpen) return -1;
    // A failed store is told to the caller (flush hands it to the host):
    // the scheme's file keeps its old row.
    bool bStored = static_cast<INT64>(nSize) == nWant ? commitFile(file, strTmp, file_name) : discardFile(file, strTmp);
    return bStored ? SNS_SUCCESS : -1;
}

int getVersion(u32* p_pnVersion) {
    if (!p_pnVersion) return -1;
    return loadFromFile(SNS_VERSION_FILE, reinterpret_cast<char*>(p_pnVersion), sizeof(u32)) > 0 ? SNS_SUCCESS : -1;
}

int setVersion(u32 p_nVersion) {
    // saveToFile takes a writable name.
    char szPath[sizeof(SNS_VERSION_FILE)];
    std::memcpy(szPath, SNS_VERSION_FILE, sizeof(szPath));
    return saveToFile(szPath, reinterpret_cast<char*>(&p_nVersion), sizeof(u32)) > 0 ? SNS_SUCCESS : -1;
}
