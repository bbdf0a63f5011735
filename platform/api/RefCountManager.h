// SPDX-License-Identifier: Apache-2.0
/// \file
/// Process-wide registry of shared reference counts, one record per object.
#pragma once
#include <mutex>
#include <string>
#include "qvtypes.h"

/// Reference-count record of one object: its pointer, count and lock.
class PLATFORM_EXPORT ref_count {
public:
    /// The record of object p_pObj.
    explicit ref_count(void* p_pObj) : m_pObj(p_pObj) {}
    int lock();  ///< 0 = locked
    /// Releases the record's lock.
    int unLock();
    /// \return the object.
    void* getPointer() const { return m_pObj; }
    int inc_reference();  ///< 0 = refused (object already released)
    int dec_reference();  ///< references left

private:
    friend class RefCountManager;
    std::recursive_mutex m_objLock;
    void* m_pObj;
    int m_nCount = 0;
};

/// The process-wide registry of reference-count records (SafePointer).
class PLATFORM_EXPORT RefCountManager {
public:
    /// \return the registry.
    static RefCountManager* getInstance();
    /// The object's record with one reference taken.
    ref_count* retrieveRefCount(void* p_pObj, const std::string& p_strType);
    /// Hands a record back; the record stays valid for unLock().
    void returnbackRefCount(ref_count* p_pRecord, const std::string& p_strType);
    /// Records currently handed out (for leak checks).
    size_t liveRecords();

private:
    RefCountManager() = default;
    std::mutex m_objLock;
};
