// SPDX-License-Identifier: Apache-2.0
// Parameter strings "(key,value)(key,value)..." to and from key-value
// arrays, and the ISP's correction of a row into its current ranges.
#include "SensorKeyVal.h"
#include <cstdio>
#include <cstring>
#include "SensorDebug.h"
#include "SensorRecords.h"
#include "ia_ioctrl.h"

int keyval_str2st(const std::string& p_strText, KeyVal* p_pKeyVal, u32* p_pnKeyValNum, u32 p_nCapacity) {
    u32 nLocal = 0;
    u32& nCount = p_pnKeyValNum ? *p_pnKeyValNum : nLocal;
    nCount = 0;
    if (!p_pKeyVal) p_nCapacity = 0;
    const size_t nLen = p_strText.size();
    size_t nPos = 0;
    while (nPos < nLen) {
        size_t nOpen = p_strText.find('(', nPos);
        if (nOpen == std::string::npos || nOpen == nLen - 1) break;
        size_t nClose = p_strText.find(')', nOpen + 1);
        if (nClose == std::string::npos) return -1;
        int nKey = 0;
        int nValue = 0;
        // Numbers cannot run past the ")": the pattern reads this pair only.
        // A pair that does not read as two integers is skipped rather than
        // stored with made-up values.
        if (std::sscanf(p_strText.c_str() + nOpen, "(%d,%d)", &nKey, &nValue) == 2) {
            if (nCount >= p_nCapacity) return -2;
            p_pKeyVal[nCount].key = static_cast<u32>(nKey);
            p_pKeyVal[nCount].value = nValue;
            ++nCount;
        }
        nPos = nClose + 1;
    }
    return 0;
}

void keyval_st2str(std::string& p_strOut, KeyVal* p_pKeyVal, u32 p_nKeyValNum) {
    if (!p_pKeyVal) return;
    char szPair[32];
    for (u32 i = 0; i < p_nKeyValNum; ++i) {
        int n = std::snprintf(szPair, sizeof(szPair), "(%d,%d)", static_cast<int>(p_pKeyVal[i].key),
                              p_pKeyVal[i].value);
        p_strOut.append(szPair, static_cast<size_t>(n));
    }
}

int keyval_correct(int p_nChannel_id, KeyVal* p_pKeyval, u32 p_nKeyValNum) {
    SNS_ASSERT(NULL != p_pKeyval, "NULL != p_pKeyval");
    if (!p_pKeyval) return SNS_SUCCESS;

    ia_dynamic_params_cmds_st dnaCmdList;
    std::memset(&dnaCmdList, 0, sizeof(dnaCmdList));
    int nRet = ia_ioctrl_v2(p_nChannel_id, IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET, &dnaCmdList);
    SNS_ASSERT(SNS_SUCCESS == nRet,
               "SNS_SUCCESS == ia_ioctrl_v2(p_nChannel_id, IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET, "
               "(void*)(&dnaCmdList))");

    const u32 nCmds = boundedCmdCount(dnaCmdList);
    for (u32 i = 0; i < nCmds; ++i) {
        int index = -1;
        for (u32 j = 0; j < p_nKeyValNum; ++j) {
            if (p_pKeyval[j].key == dnaCmdList.cmd_list[i]) {
                index = static_cast<int>(j);
                break;
            }
        }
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
