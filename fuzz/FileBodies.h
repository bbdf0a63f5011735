// SPDX-License-Identifier: Apache-2.0
// Fuzz body of the parameter files: any content as a scheme file and as the
// version file.
#pragma once
#include <cstring>
#include <memory>
#include <string>
#include "FuzzSupport.h"
#include "SensorFile.h"

namespace fuzz {

// Row length of the scheme file reader: a few records.
const u32 FILE_ROW_LEN = 16;
const uint8_t ROW_FILL = 0xA5;

inline Failure paramFiles(const uint8_t* p_pData, size_t p_nSize) {
    freshWorld();
    const std::string strContent(reinterpret_cast<const char*>(p_pData), p_nSize);
    char szScheme[64];
    std::snprintf(szScheme, sizeof(szScheme), SNS_SCHEME_FILE, 0);
    writeSysFile(szScheme, strContent);
    writeSysFile(SNS_VERSION_FILE, strContent);

    // The file's records replace the first entries; the rest keeps its bytes.
    const size_t nRowBytes = FILE_ROW_LEN * sizeof(KeyVal);
    std::unique_ptr<KeyVal[]> pRow(new KeyVal[FILE_ROW_LEN]);
    std::memset(pRow.get(), ROW_FILL, nRowBytes);
    if (keyValFromFile(szScheme, pRow.get(), FILE_ROW_LEN) != SNS_SUCCESS) return "keyValFromFile returns SNS_SUCCESS";
    const uint8_t* pBytes = reinterpret_cast<const uint8_t*>(pRow.get());
    const size_t nRead = p_nSize < nRowBytes ? p_nSize : nRowBytes;
    if (std::memcmp(pBytes, p_pData, nRead) != 0) return "the row holds the file's first records";
    for (size_t i = nRead; i < nRowBytes; ++i) {
        if (pBytes[i] != ROW_FILL) return "entries past the file's end keep their values";
    }

    u32 nVersion = 0;
    int nRet = getVersion(&nVersion);
    if (p_nSize < sizeof(u32) && nRet != -1) return "a version file under 4 bytes is refused";
    if (p_nSize >= sizeof(u32) && (nRet != 0 || std::memcmp(&nVersion, p_pData, sizeof(u32)) != 0))
        return "the version is the file's first 4 bytes";

    if (getFileLen(szScheme) != static_cast<INT64>(p_nSize)) return "getFileLen is the file's size";
    std::unique_ptr<char[]> pAll(new char[p_nSize + 1]);
    if (loadFromFile(szScheme, pAll.get(), static_cast<INT64>(p_nSize)) != static_cast<int>(p_nSize))
        return "loadFromFile reads the whole file";
    if (loadFromFile(szScheme, pAll.get(), static_cast<INT64>(p_nSize) + 1) != -1)
        return "loadFromFile past the end fails";

    // Written back, the row is the file's new content.
    if (keyValToFile(szScheme, pRow.get(), FILE_ROW_LEN) != SNS_SUCCESS) return "keyValToFile returns SNS_SUCCESS";
    std::unique_ptr<char[]> pBack(new char[nRowBytes]);
    if (getFileLen(szScheme) != static_cast<INT64>(nRowBytes) ||
        loadFromFile(szScheme, pBack.get(), static_cast<INT64>(nRowBytes)) != static_cast<int>(nRowBytes) ||
        std::memcmp(pBack.get(), pRow.get(), nRowBytes) != 0)
        return "keyValToFile writes the row's image";
    return nullptr;
}

}  // namespace fuzz
