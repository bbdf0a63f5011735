// SPDX-License-Identifier: Apache-2.0
// Controller lock. The owner is tracked so a second Lock by the holder, or
// an Unlock by a thread that does not hold it, is caught instead of
// hanging or corrupting the mutex.
#include "QVMutex.h"
#include <cstdio>
#include <cstdlib>

namespace {
const char* label(const char* p_szFile) { return p_szFile ? p_szFile : ""; }
}  // namespace

void QVMutex::Lock(const char* file, int line) {
    if (IsHeldByCurrentThread()) {
        std::fprintf(stderr, "QVMutex: %s:%d locks a mutex its thread already holds\n", label(file), line);
        std::abort();
    }
    m_objMutex.lock();
    m_objOwner.store(std::this_thread::get_id());
}

void QVMutex::Unlock(const char* file, int line) {
    if (!IsHeldByCurrentThread()) {
        std::fprintf(stderr, "QVMutex: %s:%d unlocks a mutex its thread does not hold; ignored\n", label(file), line);
        return;
    }
    m_objOwner.store(std::thread::id());
    m_objMutex.unlock();
}

bool QVMutex::TryLock(const char* /*file*/, int /*line*/) {
    if (IsHeldByCurrentThread()) return false;
    if (!m_objMutex.try_lock()) return false;
    m_objOwner.store(std::this_thread::get_id());
    return true;
}

bool QVMutex::IsHeldByCurrentThread() const { return m_objOwner.load() == std::this_thread::get_id(); }

QVMutexManager::QVMutexManager(QVMutex& p_objMutex, const char* file, int line) : m_pMutex(&p_objMutex) {
    m_pMutex->Lock(file, line);
}

QVMutexManager::QVMutexManager(QVMutex* p_pMutex, const char* file, int line) : m_pMutex(p_pMutex) {
    if (m_pMutex) m_pMutex->Lock(file, line);
}

QVMutexManager::~QVMutexManager() {
    if (m_pMutex) m_pMutex->Unlock();
}
