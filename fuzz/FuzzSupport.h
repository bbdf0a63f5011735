// SPDX-License-Identifier: Apache-2.0
// Shared pieces of the fuzz bodies: cutting one input into the texts a call
// takes, and a clean simulator before each input. The bodies themselves are
// header-only so the libFuzzer programs and the corpus replay test compile
// the very same code.
//
// A body returns nullptr when the library behaved, or the name of the
// property it broke; a fuzz program turns that into a crash, a test into a
// failure.
#pragma once
#include <sys/mman.h>
#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include "ISensorController.h"
#include "SensorDebug.h"
#include "Simulator.h"

namespace fuzz {

typedef const char* Failure;

// The input cut at its NUL bytes into at most p_nParts texts; the last one
// keeps any further NULs (a C string reading it stops there). Missing parts
// are empty.
inline std::vector<std::string> splitParts(const uint8_t* p_pData, size_t p_nSize, size_t p_nParts) {
    std::vector<std::string> vecParts;
    const char* p = reinterpret_cast<const char*>(p_pData);
    const char* pEnd = p + p_nSize;
    while (vecParts.size() + 1 < p_nParts) {
        const char* pNul = p;
        while (pNul < pEnd && *pNul != '\0') ++pNul;
        if (pNul == pEnd) break;
        vecParts.emplace_back(p, pNul);
        p = pNul + 1;
    }
    vecParts.emplace_back(p, pEnd);
    vecParts.resize(p_nParts);
    return vecParts;
}

// One file of a framed input; absent when the input ended before it.
struct Frame {
    bool bPresent = false;
    std::string strContent;
};

// The input cut into p_nFrames frames, each a 2-byte little-endian length
// and that many bytes (fewer when the input ends first). Unlike NUL
// separators, framing lets every file hold any byte.
inline std::vector<Frame> splitFrames(const uint8_t* p_pData, size_t p_nSize, size_t p_nFrames) {
    std::vector<Frame> vecFrames(p_nFrames);
    size_t nPos = 0;
    for (Frame& stFrame : vecFrames) {
        if (nPos + 2 > p_nSize) break;
        size_t nLen = static_cast<size_t>(p_pData[nPos]) | (static_cast<size_t>(p_pData[nPos + 1]) << 8);
        nPos += 2;
        if (nLen > p_nSize - nPos) nLen = p_nSize - nPos;
        stFrame.bPresent = true;
        stFrame.strContent.assign(reinterpret_cast<const char*>(p_pData + nPos), nLen);
        nPos += nLen;
    }
    return vecFrames;
}

// A C string whose terminator is the last byte before an inaccessible page:
// a reader that steps over the terminator faults at once, also inside code
// built without the sanitizers (TinyXML).
class GuardedText {
public:
    explicit GuardedText(const std::string& p_strText) {
        const size_t nNeed = std::strlen(p_strText.c_str()) + 1;
        const size_t nPage = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        const size_t nDataPages = (nNeed + nPage - 1) / nPage;
        m_nMapLen = (nDataPages + 1) * nPage;
        void* pMap = mmap(nullptr, m_nMapLen, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pMap == MAP_FAILED) std::abort();
        m_pMap = static_cast<char*>(pMap);
        char* pGuard = m_pMap + nDataPages * nPage;
        if (mprotect(pGuard, nPage, PROT_NONE) != 0) std::abort();
        m_szText = pGuard - nNeed;
        std::memcpy(m_szText, p_strText.c_str(), nNeed);
    }
    ~GuardedText() { munmap(m_pMap, m_nMapLen); }
    GuardedText(const GuardedText&) = delete;
    GuardedText& operator=(const GuardedText&) = delete;
    char* get() { return m_szText; }

private:
    char* m_pMap = nullptr;
    size_t m_nMapLen = 0;
    char* m_szText = nullptr;
};

// First input byte as option bits, the rest as the payload.
struct Flags {
    uint8_t nBits;
    const uint8_t* pRest;
    size_t nRest;
    bool has(uint8_t p_nBit) const { return (nBits & p_nBit) != 0; }
};

inline Flags takeFlags(const uint8_t* p_pData, size_t p_nSize) {
    if (p_nSize == 0) return Flags{0, p_pData, 0};
    return Flags{p_pData[0], p_pData + 1, p_nSize - 1};
}

// Host path of a system path under the current root; parents are created.
inline std::string hostFile(const std::string& p_strSys) {
    std::string strHost = sim::hostPath(p_strSys);
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(strHost).parent_path(), ec);
    return strHost;
}

inline void writeSysFile(const std::string& p_strSys, const std::string& p_strContent) {
    std::ofstream out(hostFile(p_strSys), std::ios::binary | std::ios::trunc);
    out.write(p_strContent.data(), static_cast<std::streamsize>(p_strContent.size()));
}

inline void removeSysFile(const std::string& p_strSys) {
    std::error_code ec;
    std::filesystem::remove(sim::hostPath(p_strSys), ec);
}

// Debug traces on (level 7: every trace form) or back to the default level.
// The level is held, not written to the switch file: reading that file
// before every report was most of the time of an input (the switch file
// has a target of its own).
inline void setTraces(bool p_bOn) { sns_holdReportSwitches(true, p_bOn ? 7 : 1, false); }

// A fresh simulator (the root stays), instant waits, manual threads, syncs
// that do not wait for the disk, and reports that never abort and touch no
// file: what an input costs is the library's own work on it.
inline void freshWorld() {
    sim::reset();
    sim::setInstantWaits(true);
    sim::setManualThreads(true);
    sim::setInstantSyncs(true);
    sns_holdReportSwitches(true, 1, false);
}

}  // namespace fuzz
