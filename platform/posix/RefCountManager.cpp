// SPDX-License-Identifier: Apache-2.0
// Reference-count records, one per live object.
//
// A record handed back is never freed: SafePointer still unlocks it after
// handing it back, and another thread may hold a stale pointer to it for a
// moment. Returned records go to a free list and are reused for new objects
// once nobody holds their lock, so memory stays bounded by the most records
// ever live at once.
//
// Lock order: a record's lock may be held while the manager's lock is taken
// (dec_reference hands the record back under its own lock), never the other
// way round.
#include "RefCountManager.h"
#include <algorithm>
#include <unordered_map>
#include <vector>

namespace {

struct Registry {
    std::unordered_map<void*, ref_count*> mapLive;
    std::vector<ref_count*> vecFree;
};

Registry& registry() {
    static Registry* s_pRegistry = new Registry;  // lives as long as the process
    return *s_pRegistry;
}

}  // namespace

int ref_count::lock() {
    m_objLock.lock();
    return 0;
}

int ref_count::unLock() {
    m_objLock.unlock();
    return 0;
}

int ref_count::inc_reference() {
    std::lock_guard<std::recursive_mutex> objGuard(m_objLock);
    if (m_nCount <= 0) return 0;
    return ++m_nCount;
}

int ref_count::dec_reference() {
    std::lock_guard<std::recursive_mutex> objGuard(m_objLock);
    // Already at zero: nothing to release. Answering 0 here would make the
    // caller delete the object a second time.
    if (m_nCount <= 0) return -1;
    return --m_nCount;
}

RefCountManager* RefCountManager::getInstance() {
    static RefCountManager* s_pInstance = new RefCountManager;
    return s_pInstance;
}

ref_count* RefCountManager::retrieveRefCount(void* p_pObj, const std::string& /*p_strType*/) {
    if (p_pObj == nullptr) return nullptr;
    Registry& objReg = registry();
    for (;;) {
        ref_count* pRecord = nullptr;
        {
            std::lock_guard<std::mutex> objGuard(m_objLock);
            auto it = objReg.mapLive.find(p_pObj);
            if (it == objReg.mapLive.end()) {
                // A new object: a free record nobody still holds, else a new one.
                for (auto itFree = objReg.vecFree.begin(); itFree != objReg.vecFree.end(); ++itFree) {
                    if (!(*itFree)->m_objLock.try_lock()) continue;
                    pRecord = *itFree;
                    objReg.vecFree.erase(itFree);
                    pRecord->m_pObj = p_pObj;
                    pRecord->m_nCount = 1;
                    pRecord->m_objLock.unlock();
                    break;
                }
                if (pRecord == nullptr) {
                    pRecord = new ref_count(p_pObj);
                    pRecord->m_nCount = 1;
                }
                objReg.mapLive[p_pObj] = pRecord;
                return pRecord;
            }
            pRecord = it->second;
        }
        // An object already registered: take a reference under its record's
        // lock (not under the manager's, see the lock order above).
        pRecord->lock();
        if (pRecord->m_pObj == p_pObj && pRecord->m_nCount > 0) {
            ++pRecord->m_nCount;
            pRecord->unLock();
            return pRecord;
        }
        // Its last reference is gone and it is being handed back: a new
        // object at the same address gets a record of its own.
        {
            std::lock_guard<std::mutex> objGuard(m_objLock);
            auto it = objReg.mapLive.find(p_pObj);
            if (it != objReg.mapLive.end() && it->second == pRecord) objReg.mapLive.erase(it);
        }
        pRecord->unLock();
    }
}

void RefCountManager::returnbackRefCount(ref_count* p_pRecord, const std::string& /*p_strType*/) {
    if (p_pRecord == nullptr) return;
    Registry& objReg = registry();
    std::lock_guard<std::mutex> objGuard(m_objLock);
    auto it = objReg.mapLive.find(p_pRecord->m_pObj);
    if (it != objReg.mapLive.end() && it->second == p_pRecord) objReg.mapLive.erase(it);
    if (std::find(objReg.vecFree.begin(), objReg.vecFree.end(), p_pRecord) == objReg.vecFree.end())
        objReg.vecFree.push_back(p_pRecord);
}

size_t RefCountManager::liveRecords() {
    std::lock_guard<std::mutex> objGuard(m_objLock);
    return registry().mapLive.size();
}
