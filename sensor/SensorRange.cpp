// SPDX-License-Identifier: Apache-2.0
// Allowed values of the few settings whose range the host may ask for: the
// ISP reports a default and a list of items for each.
#include <cstdio>
#include <cstring>
#include <string>
#include "ISensorController.h"
#include "SensorDebug.h"
#include "SensorKeyTraits.h"
#include "SensorRecords.h"
#include "ia_ioctrl.h"

namespace {

// attr_type of a record the ISP left unfilled (a held-back lens query).
const u32 RANGE_NOT_FILLED = 0xFFFFFFFFu;
const u32 RANGE_ITEM_LIST = 0;

// Settings the host may ask the range of (their ISP command is their key).
bool isRangeCmd(u32 p_nCmd) {
    const SensorKeyTraits* pTraits = keyTraits(p_nCmd);
    return pTraits != nullptr && pTraits->bRanged;
}

}  // namespace

bool ISensorController::getSensorParamRange(int p_nCmd, int& p_nDefaultParam, std::string& p_strParamRange) {
    int nIspChannel = 0;
    if (!ispChannelOf(m_nCameraID, nIspChannel)) return false;
    ia_dynamic_params_cmds_st dnaCmdList;
    int nRet = SNS_GET_RANGED_CMDS(nIspChannel, dnaCmdList,
                                   "SNS_SUCCESS == ia_ioctrl_v2(m_nCameraID-1, IA_CMD_DYNAMIC_PARAMS_CMDS_GET, "
                                   "IA_CMD_OPT_GET, (void*)(&dnaCmdList))");

    u32 nCmd = static_cast<u32>(p_nCmd);
    if (!isRangeCmd(nCmd)) return false;
    u32 nCmdCnt = boundedCmdCount(dnaCmdList);
    bool bListed = false;
    for (u32 i = 0; i < nCmdCnt && !bListed; ++i) bListed = dnaCmdList.cmd_list[i] == nCmd;
    if (!bListed) return false;

    ia_dynamic_params_attr_st stDynamicParam;
    std::memset(&stDynamicParam, 0, sizeof(stDynamicParam));
    stDynamicParam.attr_type = RANGE_NOT_FILLED;
    nRet = doIaCmd(nCmd, IA_CMD_OPT_GET_PARAM_RNAGE, &stDynamicParam);
    SNS_ASSERT(SNS_SUCCESS == nRet,
               "SNS_SUCCESS == doIaCmd(p_nCmd, IA_CMD_OPT_GET_PARAM_RNAGE, (void*)(&stDynamicParam))");
    // No answer from the ISP (refused, or held back by the lens lock): there
    // is no range to report, rather than a made-up empty one.
    if (SNS_SUCCESS != nRet || RANGE_NOT_FILLED == stDynamicParam.attr_type) return false;
    if (RANGE_ITEM_LIST != stDynamicParam.attr_type) return true;

    p_nDefaultParam = stDynamicParam.default_value;
    u32 nItems = boundedItemCount(stDynamicParam);
    for (u32 j = 0; j < nItems; ++j) {
        if (j > 0) p_strParamRange += ' ';
        p_strParamRange += std::to_string(stDynamicParam.item[j]);
    }
    std::printf("cmd=%d DefaltParam=%d strParamRange=%s\n", p_nCmd, p_nDefaultParam, p_strParamRange.c_str());
    std::fflush(stdout);
    return true;
}
