// SPDX-License-Identifier: Apache-2.0
/// \file
/// Controller lock and its scoped guard.
#pragma once
#include <atomic>
#include <mutex>
#include <thread>
#include "qvtypes.h"

/// The controller lock.
class PLATFORM_EXPORT QVMutex {
public:
    QVMutex() = default;
    QVMutex(const QVMutex&) = delete;
    QVMutex& operator=(const QVMutex&) = delete;

    /// file and line only label the call site.
    void Lock(const char* file = "", int line = 0);
    /// Releases the lock.
    void Unlock(const char* file = "", int line = 0);
    /// true when the lock was taken; never blocks.
    bool TryLock(const char* file = "", int line = 0);
    /// true when the calling thread holds the lock.
    bool IsHeldByCurrentThread() const;

private:
    std::mutex m_objMutex;
    std::atomic<std::thread::id> m_objOwner{};
};

/// Scoped guard: construction locks a QVMutex, destruction unlocks it.
class PLATFORM_EXPORT QVMutexManager {
public:
    /// Locks p_objMutex until destruction.
    explicit QVMutexManager(QVMutex& p_objMutex, const char* file = "", int line = 0);
    /// Locks *p_pMutex until destruction.
    explicit QVMutexManager(QVMutex* p_pMutex, const char* file = "", int line = 0);
    ~QVMutexManager();
    QVMutexManager(const QVMutexManager&) = delete;
    QVMutexManager& operator=(const QVMutexManager&) = delete;

private:
    QVMutex* m_pMutex;
};
