// SPDX-License-Identifier: Apache-2.0
// Fuzz body of the host tool's argument parsers: keys, numbers and clock
// times as a user types them.
#pragma once
#include <cerrno>
#include <cstdlib>
#include <string>
#include "CtlKeys.h"
#include "FuzzSupport.h"

namespace fuzz {

// The input as one argument of the tool.
inline Failure toolParsers(const uint8_t* p_pData, size_t p_nSize) {
    const std::string strArg(reinterpret_cast<const char*>(p_pData), p_nSize);

    int nValue = 0;
    if (ctlParseInt(strArg, nValue)) {
        errno = 0;
        char* pEnd = nullptr;
        long long nRead = std::strtoll(strArg.c_str(), &pEnd, 10);
        if (errno != 0 || pEnd != strArg.c_str() + strArg.size() || nRead != nValue)
            return "a number the tool takes is the whole argument, read as it is";
        int nAgain = 0;
        if (!ctlParseInt(std::to_string(nValue), nAgain) || nAgain != nValue)
            return "a number the tool prints reads back";
    }

    int nHour = -1, nMinute = -1, nSecond = -1;
    if (ctlParseClock(strArg, nHour, nMinute, nSecond) &&
        (nHour < 0 || nHour > 23 || nMinute < 0 || nMinute > 59 || nSecond < 0 || nSecond > 59))
        return "a clock time the tool takes is one of the day";

    u32 nKey = 0;
    std::string strError;
    if (ctlParseKey(strArg, nKey, strError)) {
        if (ctlKeyLabel(nKey).empty()) return "a key the tool takes has a label";
        // What the tool prints for a table key names it again.
        if (ctlKeyByNumber(nKey)) {
            u32 nAgain = 0;
            if (!ctlParseKey(std::to_string(nKey), nAgain, strError) || nAgain != nKey)
                return "a key's number reads back as that key";
        }
    } else if (strError.empty()) {
        return "a refused key says why";
    }
    return nullptr;
}

}  // namespace fuzz
