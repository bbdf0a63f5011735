// SPDX-License-Identifier: Apache-2.0
// File-layer counters: what QVFile did to each system path. Costs of the
// library (one read per scheme file, one write per flush) are checked
// against these, so counting must not add allocations of its own once a
// path has been seen: open streams sit in a reserved slot table and the
// per-path record is found without building a string.
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>
#include "SimInternal.h"
#include "Simulator.h"

namespace {

// Open streams beyond this still count; the table then grows.
const size_t OPEN_SLOTS = 64;

struct Slot {
    FILE* pFile;
    sim::FileStats* pStats;
};

struct Files {
    std::mutex objLock;
    std::map<std::string, sim::FileStats, std::less<>> mapStats;
    std::vector<Slot> vecSlots;
    Files() { vecSlots.reserve(OPEN_SLOTS); }
};

Files& files() {
    static Files* s_pFiles = new Files;  // never destroyed: files may close at exit
    return *s_pFiles;
}

Slot* findSlot(Files& p_objFiles, FILE* p_pFile) {
    for (Slot& stSlot : p_objFiles.vecSlots)
        if (stSlot.pFile == p_pFile) return &stSlot;
    return nullptr;
}

}  // namespace

namespace sim {

FileStats fileStats(const std::string& p_strSysPath) {
    Files& objFiles = files();
    std::lock_guard<std::mutex> objGuard(objFiles.objLock);
    auto it = objFiles.mapStats.find(p_strSysPath);
    return it == objFiles.mapStats.end() ? FileStats() : it->second;
}

void clearFileStats() {
    Files& objFiles = files();
    std::lock_guard<std::mutex> objGuard(objFiles.objLock);
    for (auto& kv : objFiles.mapStats) kv.second = FileStats();
}

namespace detail {

void resetFiles() {
    Files& objFiles = files();
    std::lock_guard<std::mutex> objGuard(objFiles.objLock);
    // Streams still open stop counting: their records go with the map.
    objFiles.vecSlots.clear();
    objFiles.mapStats.clear();
}

void fileOpened(FILE* p_pFile, const char* p_szSysPath) {
    if (p_pFile == nullptr || p_szSysPath == nullptr) return;
    Files& objFiles = files();
    std::lock_guard<std::mutex> objGuard(objFiles.objLock);
    std::string_view strPath(p_szSysPath);
    auto it = objFiles.mapStats.find(strPath);
    if (it == objFiles.mapStats.end()) it = objFiles.mapStats.emplace(std::string(strPath), FileStats()).first;
    ++it->second.opens;
    Slot* pSlot = findSlot(objFiles, p_pFile);
    if (pSlot == nullptr) pSlot = findSlot(objFiles, nullptr);
    if (pSlot == nullptr) {
        objFiles.vecSlots.push_back(Slot{nullptr, nullptr});
        pSlot = &objFiles.vecSlots.back();
    }
    pSlot->pFile = p_pFile;
    pSlot->pStats = &it->second;
}

void fileMoved(FILE* p_pFile, bool p_bWrite, s32 p_nBytes) {
    if (p_pFile == nullptr) return;
    Files& objFiles = files();
    std::lock_guard<std::mutex> objGuard(objFiles.objLock);
    Slot* pSlot = findSlot(objFiles, p_pFile);
    if (pSlot == nullptr) return;
    uint64_t nBytes = p_nBytes > 0 ? static_cast<uint64_t>(p_nBytes) : 0;
    if (p_bWrite) {
        ++pSlot->pStats->writes;
        pSlot->pStats->bytesWritten += nBytes;
    } else {
        ++pSlot->pStats->reads;
        pSlot->pStats->bytesRead += nBytes;
    }
}

void fileClosed(FILE* p_pFile) {
    if (p_pFile == nullptr) return;
    Files& objFiles = files();
    std::lock_guard<std::mutex> objGuard(objFiles.objLock);
    Slot* pSlot = findSlot(objFiles, p_pFile);
    if (pSlot != nullptr) *pSlot = Slot{nullptr, nullptr};
}

}  // namespace detail
}  // namespace sim
