// SPDX-License-Identifier: Apache-2.0
// Parameter strings "(key,value)(key,value)..." to and from key-value
// arrays, and the ISP's correction of a row into its current ranges.
#include "SensorKeyVal.h"
#include <cstdint>
#include <cstdio>
#include <cstring>
#include "SensorDebug.h"
#include "SensorRecords.h"
#include "SensorRow.h"
#include "ia_ioctrl.h"

namespace {

// A number as "%d" reads it: blanks, an optional sign, at least one digit.
// Stops at the first character that is not a digit; p_bInRange is false
// when the digits lie outside 32 bits (the number is then not used).
// p_nPos ends after the last character read.
bool readNumber(const char* p_pText, size_t& p_nPos, size_t p_nEnd, s32& p_nOut, bool& p_bInRange) {
    size_t& i = p_nPos;
    while (i < p_nEnd && (p_pText[i] == ' ' || (p_pText[i] >= '\t' && p_pText[i] <= '\r'))) ++i;
    bool bNegative = false;
    if (i < p_nEnd && (p_pText[i] == '+' || p_pText[i] == '-')) bNegative = p_pText[i++] == '-';
    if (i >= p_nEnd || p_pText[i] < '0' || p_pText[i] > '9') return false;
    const int64_t nLimit = bNegative ? -static_cast<int64_t>(INT32_MIN) : INT32_MAX;
    int64_t nMagnitude = 0;
    p_bInRange = true;
    for (; i < p_nEnd && p_pText[i] >= '0' && p_pText[i] <= '9'; ++i) {
        // Past the limit the digits are still read, but no longer summed.
        if (p_bInRange) nMagnitude = nMagnitude * 10 + (p_pText[i] - '0');
        if (nMagnitude > nLimit) p_bInRange = false;
    }
    p_nOut = static_cast<s32>(bNegative ? -nMagnitude : nMagnitude);
    return true;
}

// One pair "(key,value" between p_nOpen (its "(") and p_nClose (the first
// ")" after it), read as the pattern "(%d,%d)" reads it; p_nPos ends
// after the last character read.
enum PairRead { PAIR_UNREAD, PAIR_OUT_OF_RANGE, PAIR_READ };
PairRead readPair(const char* p_pText, size_t p_nOpen, size_t p_nClose, KeyVal& p_stOut, size_t& p_nPos) {
    size_t& i = p_nPos;
    i = p_nOpen + 1;
    s32 nKey = 0;
    s32 nValue = 0;
    bool bKeyInRange = false;
    bool bValueInRange = false;
    if (!readNumber(p_pText, i, p_nClose, nKey, bKeyInRange)) return PAIR_UNREAD;
    if (i >= p_nClose || p_pText[i] != ',') return PAIR_UNREAD;
    ++i;
    if (!readNumber(p_pText, i, p_nClose, nValue, bValueInRange)) return PAIR_UNREAD;
    if (!bKeyInRange || !bValueInRange) return PAIR_OUT_OF_RANGE;
    p_stOut.key = static_cast<u32>(nKey);
    p_stOut.value = nValue;
    return PAIR_READ;
}

}  // namespace

int keyval_decode(const std::string& p_strText, KeyVal* p_pKeyVal, u32 p_nCapacity, KeyValDecode& p_stDecode) {
    p_stDecode = KeyValDecode();
    if (!p_pKeyVal) p_nCapacity = 0;
    const char* pText = p_strText.data();
    const size_t nLen = p_strText.size();
    // One pass: every character is looked at once by the search for "(" or
    // ")" and at most once more by the pair it belongs to.
    size_t nPos = 0;
    while (nPos < nLen) {
        size_t nOpen = nPos;
        while (nOpen < nLen && pText[nOpen] != '(') ++nOpen;
        p_stDecode.nSteps += nOpen - nPos;
        if (nOpen >= nLen || nOpen == nLen - 1) break;
        size_t nClose = nOpen + 1;
        while (nClose < nLen && pText[nClose] != ')') ++nClose;
        p_stDecode.nSteps += nClose - nOpen;
        if (nClose >= nLen) return -1;
        KeyVal stPair{0, 0};
        size_t nRead = nOpen;
        // A pair that does not read as two integers is skipped rather than
        // stored with made-up values; so is one whose number would wrap.
        const PairRead eRead = readPair(pText, nOpen, nClose, stPair, nRead);
        p_stDecode.nSteps += nRead - nOpen;
        switch (eRead) {
        case PAIR_READ:
            if (p_stDecode.nCount >= p_nCapacity) return -2;
            p_pKeyVal[p_stDecode.nCount++] = stPair;
            break;
        case PAIR_OUT_OF_RANGE: ++p_stDecode.nOutOfRange; break;
        case PAIR_UNREAD: break;
        }
        nPos = nClose + 1;
    }
    return 0;
}

int keyval_str2st(const std::string& p_strText, KeyVal* p_pKeyVal, u32* p_pnKeyValNum, u32 p_nCapacity) {
    KeyValDecode stDecode;
    int nRet = keyval_decode(p_strText, p_pKeyVal, p_nCapacity, stDecode);
    if (p_pnKeyValNum) *p_pnKeyValNum = stDecode.nCount;
    return nRet;
}

int keyval_str2st(const std::string& p_strText, KeyVal* p_pKeyVal, u32* p_pnKeyValNum) {
    return keyval_str2st(p_strText, p_pKeyVal, p_pnKeyValNum, SNS_KEYVAL_ARRAY_ENTRIES);
}

void keyval_st2str(std::string& p_strOut, KeyVal* p_pKeyVal, u32 p_nKeyValNum) {
    if (!p_pKeyVal) return;
    char szPair[32];
    for (u32 i = 0; i < p_nKeyValNum; ++i) {
        int n =
            std::snprintf(szPair, sizeof(szPair), "(%d,%d)", static_cast<int>(p_pKeyVal[i].key), p_pKeyVal[i].value);
        p_strOut.append(szPair, static_cast<size_t>(n));
    }
}

int keyval_correct(int p_nChannel_id, KeyVal* p_pKeyval, u32 p_nKeyValNum) {
    SNS_ASSERT(NULL != p_pKeyval, "NULL != p_pKeyval");
    if (!p_pKeyval) return SNS_SUCCESS;

    ia_dynamic_params_cmds_st dnaCmdList;
    int nRet = SNS_GET_RANGED_CMDS(p_nChannel_id, dnaCmdList,
                                   "SNS_SUCCESS == ia_ioctrl_v2(p_nChannel_id, IA_CMD_DYNAMIC_PARAMS_CMDS_GET, "
                                   "IA_CMD_OPT_GET, (void*)(&dnaCmdList))");

    const u32 nCmds = boundedCmdCount(dnaCmdList);
    for (u32 i = 0; i < nCmds; ++i) {
        int index = findKeyInRow(p_pKeyval, p_nKeyValNum, dnaCmdList.cmd_list[i]);
        SNS_ASSERT(-1 != index, "-1 != index");
        if (index == -1) continue;
        KeyVal& entry = p_pKeyval[index];
        SNS_DBG("before correct: (%d,%d)\n", static_cast<int>(entry.key), entry.value);
        nRet = ia_ioctrl_v2(p_nChannel_id, static_cast<ia_cmd_e>(entry.key), IA_CMD_OPT_CORRECT_PARAM, &entry.value);
        SNS_ASSERT(SNS_SUCCESS == nRet,
                   "SNS_SUCCESS == ia_ioctrl_v2(p_nChannel_id, (ia_cmd_e)p_pKeyval[index].key, "
                   "IA_CMD_OPT_CORRECT_PARAM, &p_pKeyval[index].value)");
        SNS_DBG("after correct: (%d,%d)\n", static_cast<int>(entry.key), entry.value);
    }
    return SNS_SUCCESS;
}
