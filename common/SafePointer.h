// SPDX-License-Identifier: Apache-2.0
/// \file
/// Reference-counted pointer whose count lives in a record handed out by the
/// platform's RefCountManager; the pointer itself holds no lock.
#pragma once
#include <cstdio>
#include <string>
#include <typeinfo>
#include "QVRuntimeError.h"
#include "RefCountManager.h"

/// Base of every SafePointer (a virtual destructor that may throw).
class BaseSafePointer {
public:
    virtual ~BaseSafePointer() noexcept(false) {}
};

/// Reference-counted pointer to a T allocated with new: the count lives in
/// the platform's ref_count record of the object; the last pointer deletes it.
/// Throws QVRuntimeError on inconsistent bookkeeping.
template <typename T>
class SafePointer : public BaseSafePointer {
public:
    /// Takes p (not null) and its record, with one reference.
    explicit SafePointer(T* p) : m_pObj(p), m_pRefCount(nullptr) {
        if (p == nullptr) report_error("Construct from NULL original pointer");
        m_pRefCount = RefCountManager::getInstance()->retrieveRefCount(p, typeid(T).name());
    }

    /// Shares other's object: one more reference.
    SafePointer(const SafePointer& other) : m_pObj(nullptr), m_pRefCount(nullptr) {
        if (other.m_pObj == nullptr) report_error("Construct from NULL <T>pointer");
        other.inc_reference();
        m_pObj = other.m_pObj;
        m_pRefCount = other.m_pRefCount;
    }

    SafePointer& operator=(const SafePointer&) = delete;

    ~SafePointer() noexcept(false) override { dec_reference(); }

    /// \return the object.
    T* get() const { return m_pObj; }
    /// \return the object.
    T* operator->() const { return m_pObj; }

    /// Takes one more reference, under the record's lock.
    void inc_reference() const {
        if (m_pRefCount == nullptr) report_error("Already destructed 1");
        if (m_pRefCount->lock() != 0) report_error("Already destructed 2");
        if (m_pRefCount->getPointer() != static_cast<void*>(m_pObj)) {
            m_pRefCount->unLock();
            throw QVRuntimeError("not valid pointer in inc_reference ");
        }
        if (m_pRefCount->inc_reference() == 0) {
            m_pRefCount->unLock();
            report_error("Already destructed 3");
        }
        m_pRefCount->unLock();
    }

    /// Throws only on corrupt bookkeeping, which leaves nothing sane to do but
    /// propagate; destructors therefore allow it.
    void dec_reference() noexcept(false) {
        if (m_pObj == nullptr) return;
        ref_count* pRecord = m_pRefCount;
        pRecord->lock();
        if (pRecord->getPointer() != static_cast<void*>(m_pObj)) {
            pRecord->unLock();
            throw QVRuntimeError("not valid pointer in dec_reference");
        }
        if (pRecord->dec_reference() == 0) {
            delete m_pObj;
            m_pObj = nullptr;
            RefCountManager::getInstance()->returnbackRefCount(pRecord, typeid(T).name());
        }
        pRecord->unLock();
    }

    /// Prints "SafePointer Report:<type> <text>" and throws QVRuntimeError.
    [[noreturn]] static void report_error(const char* text) {
        std::string strMsg = std::string("SafePointer Report:") + typeid(T).name() + " " + text;
        std::puts(strMsg.c_str());
        throw QVRuntimeError(strMsg);
    }

private:
    T* m_pObj;
    ref_count* m_pRefCount;
};
