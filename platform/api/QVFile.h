// SPDX-License-Identifier: Apache-2.0
/// \file
/// Whole-file access. Paths are the system's own absolute paths; a platform
/// may keep them under a root folder of its own.
#pragma once
#include <cstdio>
#include <string>
#include "qvtypes.h"

/// A file on the flash (system paths; the platform may keep them under a root).
class PLATFORM_EXPORT QVFile {
public:
    enum : unsigned char {
        modeRead = 0x01,
        modeWrite = 0x02,
        modeTruncate = 0x40,
        /// With modeWrite: create the file, failing when anything (a file, a
        /// link) already has the name.
        modeExclusive = 0x80,
    };
    /// ReadOneLine returns at most this many bytes of a line.
    static const size_t maxLine = 4096;

    QVFile() = default;
    ~QVFile();
    QVFile(const QVFile&) = delete;
    QVFile& operator=(const QVFile&) = delete;

    /// Nonzero on success. modeRead opens an existing file for reading;
    /// modeWrite | modeTruncate creates the file or empties it, then writes.
    /// Only regular files open, and an open never blocks (a FIFO in the
    /// place of a file is refused). A write never follows a link at the last
    /// component.
    int open(const char* p_szName, unsigned char p_nMode = modeRead);
    /// Opens p_strName in mode p_nMode (modeRead, modeWrite | modeTruncate, ...).
    /// \return nonzero on success.
    int open(const std::string& p_strName, unsigned char p_nMode = modeRead) {
        return open(p_strName.c_str(), p_nMode);
    }
    /// Opens a brand-new file for writing: whatever stood at the name (a
    /// planted link included) is removed first, and the create refuses to
    /// follow a link or to take over a file that appeared meanwhile.
    /// Nonzero on success.
    int createNew(const char* p_szName);
    /// Opens p_szName for reading, reads at most p_nCount bytes of its head
    /// in one read and closes it, without a stream or the heap (the debug
    /// switch file, read at every report). Bytes read, 0 for a folder or a
    /// FIFO without data; -1 when it cannot be opened. The type is not
    /// checked: a device gives its first bytes, never more than p_nCount.
    static s32 readHead(const char* p_szName, void* p_pBuf, u32 p_nCount);
    /// Bytes moved; -1 when the file is not open.
    s32 read(void* p_pBuf, u32 p_nCount);
    /// Writes p_nCount bytes. \return bytes written, -1 when not open.
    s32 write(const void* p_pBuf, u32 p_nCount);
    /// Size in bytes; -1 when the file is not open.
    INT64 getLength();
    /// \return the open stream, or null.
    FILE* getFileHandle() { return m_pFile; }
    /// Next line without its line end; empty when none is left. A line
    /// longer than maxLine is cut there and the rest of it skipped.
    static std::string ReadOneLine(FILE* p_pFile);
    /// Closes the file.
    void close();

    /// Pushes what was written down to the storage device (flush, then
    /// fsync), so a power cut after it cannot lose it. Nonzero on success.
    int sync();
    /// Puts p_szFrom in the place of p_szTo in one step: a reader sees the
    /// old file or the new one, never a mix. Nonzero on success.
    static int rename(const char* p_szFrom, const char* p_szTo);
    /// Makes the folder's entries (a rename into it, a new file) durable.
    /// Nonzero on success.
    static int syncDir(const char* p_szDir);
    /// Removes one file (not a folder). Nonzero on success.
    static int remove(const char* p_szName);

private:
    FILE* m_pFile = nullptr;
};

/// Advisory lock shared by every process that stores into one folder: an
/// exclusive flock on a lock file there (created when missing), held from
/// construction to destruction. Other threads of the process wait as well;
/// one thread may nest guards of the same lock file.
class PLATFORM_EXPORT QVFileLock {
public:
    /// Waits until this thread holds the lock of p_szLockFile.
    explicit QVFileLock(const char* p_szLockFile);
    ~QVFileLock();
    QVFileLock(const QVFileLock&) = delete;
    QVFileLock& operator=(const QVFileLock&) = delete;
    /// false when the lock file could not be opened or locked: the guard
    /// then only excludes the other threads of this process.
    bool held() const { return m_bHeld; }

private:
    void* m_pState = nullptr;
    bool m_bHeld = false;
};
