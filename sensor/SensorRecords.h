// SPDX-License-Identifier: Apache-2.0
// The ISP's records as the library reads them: the day/night records
// (IspCommands.h) and the bounded counts of the range and command-list
// records.
#pragma once
#include <cstring>
#include "IspCommands.h"
#include "SensorDebug.h"
#include "qvtypes.h"

// The ISP counts channels from 0, the host from 1: p_nChannel's ISP
// channel into p_nIsp. A number below 1 names no channel (INT_MIN has no
// number below it at all): false with a report, and nothing may be sent.
inline bool ispChannelOf(int p_nChannel, int& p_nIsp) {
    SNS_ASSERT(p_nChannel >= 1, "m_nCameraID >= 1", "channel(%d) has no ISP channel\n", p_nChannel);
    if (p_nChannel < 1) return false;
    p_nIsp = p_nChannel - 1;
    return true;
}

// The counts an ISP range record or command list reports, never beyond the
// room the record has: the ISP is outside input.
inline u32 boundedCmdCount(const ia_dynamic_params_cmds_st& p_stList) {
    return p_stList.cmd_cnt < IA_DYNAMIC_CMDS_MAX ? p_stList.cmd_cnt : IA_DYNAMIC_CMDS_MAX;
}

inline u32 boundedItemCount(const ia_dynamic_params_attr_st& p_stRange) {
    return p_stRange.items_cnt < IA_DYNAMIC_ITEMS_MAX ? p_stRange.items_cnt : IA_DYNAMIC_ITEMS_MAX;
}

// The ISP's list of the commands it reports ranges for, into p_stList,
// zeroed first so that a refused query leaves it empty. A refusal makes the
// assertion report p_szExpr at the caller's place: use SNS_GET_RANGED_CMDS.
inline int getRangedCmdList(int p_nIspChannel, ia_dynamic_params_cmds_st& p_stList, const char* p_szExpr,
                            const char* p_szFile, const char* p_szFunc, const char* p_szSignature, int p_nLine) {
    std::memset(&p_stList, 0, sizeof(p_stList));
    int nRet = ia_ioctrl_v2(p_nIspChannel, IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET, &p_stList);
    if (SNS_SUCCESS != nRet) sns_assert_report(p_szExpr, p_szFile, p_szFunc, p_szSignature, p_nLine);
    return nRet;
}
#define SNS_GET_RANGED_CMDS(channel, list, expr) \
    getRangedCmdList(channel, list, expr, __FILE__, __func__, __PRETTY_FUNCTION__, __LINE__)
