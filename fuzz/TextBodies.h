// SPDX-License-Identifier: Apache-2.0
// Fuzz bodies of the text parsers: parameter strings, ID lists and the
// detail-field lookups.
#pragma once
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "FuzzSupport.h"
#include "SensorKeyVal.h"
#include "sensor.h"

namespace fuzz {

// Room of the decoding array: small, so the capacity limit is reached often.
const u32 KEYVAL_CAPACITY = 4;

inline bool sameRecords(const KeyVal* p_pA, const KeyVal* p_pB, u32 p_nNum) {
    for (u32 i = 0; i < p_nNum; ++i) {
        if (p_pA[i].key != p_pB[i].key || p_pA[i].value != p_pB[i].value) return false;
    }
    return true;
}

// keyval_str2st into a small array, then the records printed and read back.
inline Failure keyvalString(const uint8_t* p_pData, size_t p_nSize) {
    const std::string strText(reinterpret_cast<const char*>(p_pData), p_nSize);
    // Exactly the capacity on the heap: a write past it is an overflow.
    std::unique_ptr<KeyVal[]> pRecords(new KeyVal[KEYVAL_CAPACITY]);
    u32 nNum = 0xFFFFFFFFu;
    int nRet = keyval_str2st(strText, pRecords.get(), &nNum, KEYVAL_CAPACITY);
    if (nRet != 0 && nRet != -1 && nRet != -2) return "keyval_str2st result is 0, -1 or -2";
    if (nNum > KEYVAL_CAPACITY) return "keyval_str2st count within the capacity";
    if (nRet == -2 && nNum != KEYVAL_CAPACITY) return "keyval_str2st refuses surplus only when full";

    const std::string strPrefix = "p";
    std::string strOut = strPrefix;
    keyval_st2str(strOut, pRecords.get(), nNum);
    if (strOut.compare(0, strPrefix.size(), strPrefix) != 0) return "keyval_st2str keeps the prefix";

    KeyVal arrBack[KEYVAL_CAPACITY];
    u32 nBack = 0;
    if (keyval_str2st(strOut, arrBack, &nBack, KEYVAL_CAPACITY) != 0) return "printed records decode cleanly";
    if (nBack != nNum || !sameRecords(arrBack, pRecords.get(), nNum)) return "printed records decode to themselves";

    // Without an array nothing fits and nothing is written.
    u32 nNone = 0;
    keyval_str2st(strText, nullptr, &nNone, KEYVAL_CAPACITY);
    if (nNone != 0) return "keyval_str2st without an array decodes nothing";

    // Whatever its shape, a text costs a pass over it: a decoder that reads
    // the rest of the text again per pair is quadratic.
    KeyValDecode stDecode;
    keyval_decode(strText, pRecords.get(), KEYVAL_CAPACITY, stDecode);
    if (stDecode.nSteps > 2 * strText.size()) return "decoding looks at each character at most twice";
    if (stDecode.nCount != nNum) return "keyval_decode decodes what keyval_str2st does";
    return nullptr;
}

// parseSensorParameter, SensorCheck and getParameters on a controller that
// was constructed but not initialised.
inline Failure idList(ISensorController& p_objCtl, const uint8_t* p_pData, size_t p_nSize) {
    sim::clearIspJournal();
    const std::string strText(reinterpret_cast<const char*>(p_pData), p_nSize);
    std::vector<std::string> vecItems;
    bool bOk = p_objCtl.parseSensorParameter(strText, vecItems);
    const bool bFramed = strText.size() >= 3 && strText[0] == '(' && strText.find(')') == strText.size() - 1;
    if (bOk != bFramed) return "parseSensorParameter accepts exactly the framed lists";
    if (bOk) {
        if (vecItems.empty()) return "an accepted list has items";
        std::string strJoined;
        for (size_t i = 0; i < vecItems.size(); ++i) strJoined += (i ? "," : "") + vecItems[i];
        if (strJoined != strText.substr(1, strText.size() - 2)) return "the items are the list's text cut at ','";
    } else if (!vecItems.empty()) {
        return "a refused list gives no items";
    }

    std::string strCheck = strText;
    int nCheck = p_objCtl.SensorCheck(strCheck);
    if ((!bOk || vecItems.size() < 3) && (nCheck == 0 || strCheck != strText))
        return "SensorCheck refuses a list of fewer than three numbers and leaves the text";

    std::string strOut = "untouched";
    bool bRead = p_objCtl.getParameters(strText, strOut);
    if (bRead != bOk) return "getParameters succeeds exactly when the list parses";
    if (!bRead && strOut != "untouched") return "a failed getParameters leaves the output";
    return nullptr;
}

// The first field lookup of a detail text: detail and name are the input cut
// at its first NUL.
inline Failure detailField(const uint8_t* p_pData, size_t p_nSize) {
    std::vector<std::string> vecParts = splitParts(p_pData, p_nSize, 2);
    const std::string& strDetail = vecParts[0];
    // The name as a C string: it ends at its first NUL.
    const std::string strName = vecParts[1].c_str();

    const u32 nSentinel = 0xDEADBEEFu;
    u32 nValue = nSentinel;
    int nU32 = getDetailFieldTou32(strDetail.c_str(), strName.c_str(), &nValue);

    // The buffer of the style merge: 10 zeroed bytes, exactly, on the heap.
    const size_t nOut = 10;
    std::unique_ptr<char[]> pOut(new char[nOut]());
    int nStr = getDetailFieldToStr(strDetail.c_str(), strName.c_str(), pOut.get(), nOut);
    if (nU32 != nStr) return "both lookups find the same fields";
    if (nU32 != 0 && nU32 != -1) return "lookup result is 0 or -1";
    if (nU32 == -1 && nValue != nSentinel) return "a missed lookup leaves the number";
    if (pOut[nOut - 1] != '\0') return "the copied value leaves the buffer terminated";
    if (nStr == -1 && std::strlen(pOut.get()) != 0) return "a missed lookup leaves the text";

    // The lookup sees the detail as a C string, like every caller.
    const char* szDetail = strDetail.c_str();
    const char* szName = std::strstr(szDetail, strName.c_str());
    const char* szEq = szName ? std::strchr(szName, '=') : nullptr;
    const char* szClose = szEq ? std::strchr(szEq, ')') : nullptr;
    if ((szClose != nullptr) != (nStr == 0)) return "a field is found when name, '=' and ')' follow each other";
    if (szClose) {
        std::string strWant(szEq + 1, szClose);
        strWant = strWant.substr(0, nOut - 1).c_str();
        if (strWant != pOut.get()) return "the text is the value cut to the buffer";
    }
    return nullptr;
}

}  // namespace fuzz
