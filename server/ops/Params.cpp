// SPDX-License-Identifier: Apache-2.0
#include "ops/Params.h"
#include <cctype>
#include <climits>
#include <cstdint>
#include <sstream>
#include "ops/Names.h"

namespace {

// "(k,v)(k,v)..." into pairs; false on anything else.
bool parsePairs(const std::string& p_str, std::vector<KeyVal>& p_vecOut) {
    // The cursor is shared: number() moves it past the digits it reads, and the loop below moves
    // it past the punctuation.
    size_t i = 0;
    auto number = [&](long long& p_nOut) {
        size_t nStart = i;
        if (i < p_str.size() && p_str[i] == '-') ++i;
        size_t nDigits = i;
        while (i < p_str.size() && std::isdigit(static_cast<unsigned char>(p_str[i]))) ++i;
        // Needs at least one digit and allows 11 characters with the sign, enough for -2147483648.
        // That length fits long long, so stoll cannot throw.
        if (i == nDigits || i - nStart > 11) return false;
        p_nOut = std::stoll(p_str.substr(nStart, i - nStart));
        return true;
    };
    if (p_str.empty()) return false;
    while (i < p_str.size()) {
        long long nKey = 0;
        long long nVal = 0;
        // The order of the tests matters: each step moves the cursor, and the bounds are checked
        // before the next character is read. "(34,50)" gives 34 and 50 and leaves the cursor at 7,
        // the end.
        if (p_str[i++] != '(' || !number(nKey) || i >= p_str.size() || p_str[i++] != ',' || !number(nVal) ||
            i >= p_str.size() || p_str[i++] != ')')
            return false;
        if (nKey < 0 || nKey > UINT32_MAX || nVal < INT32_MIN || nVal > INT32_MAX) return false;
        p_vecOut.push_back({static_cast<u32>(nKey), static_cast<s32>(nVal)});
    }
    return true;
}

}  // namespace

bool ctlParamPairs(const std::string& p_strText, std::vector<KeyVal>& p_vecOut) {
    // parsePairs may have stored some pairs before it meets a fault, so it fills a local list that
    // is swapped in only on success. Repeated keys are kept as they come.
    std::vector<KeyVal> vecOut;
    if (!parsePairs(p_strText, vecOut)) return false;
    p_vecOut.swap(vecOut);
    return true;
}

// The reverse of ctlParamPairs, except that an empty list gives an empty string, which
// ctlParamPairs refuses.
std::string ctlParamString(const std::vector<KeyVal>& p_vecValues) {
    std::string strOut;
    for (const KeyVal& stKv : p_vecValues)
        strOut += "(" + std::to_string(stKv.key) + "," + std::to_string(stKv.value) + ")";
    return strOut;
}

bool opsIdList(const std::string& p_strText, std::vector<u32>& p_vecOut, std::string& p_strError) {
    // The length test keeps a lone bracket out and makes the substr below valid. "()" passes and
    // gives an empty list.
    if (p_strText.size() < 2 || p_strText.front() != '(' || p_strText.back() != ')') {
        p_strError = "bad ID list '" + p_strText + "', expected (ID,ID,...)";
        return false;
    }
    std::vector<u32> vecOut;
    std::istringstream objIds(p_strText.substr(1, p_strText.size() - 2));
    std::string strId;
    while (std::getline(objIds, strId, ',')) {
        // Trims spaces on both sides, since opsParseKeyNumber takes digits only. A part of spaces
        // alone becomes empty and is refused there.
        strId.erase(0, strId.find_first_not_of(' '));
        strId.erase(strId.find_last_not_of(' ') + 1);
        u32 nKey = 0;
        if (!opsParseKeyNumber(strId, nKey)) {
            p_strError = "bad ID list '" + p_strText + "': '" + strId + "' is not a key number";
            return false;
        }
        vecOut.push_back(nKey);
    }
    p_vecOut.swap(vecOut);
    return true;
}
