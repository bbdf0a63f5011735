// SPDX-License-Identifier: Apache-2.0
// The ISP's records as the library reads them: the day/night records
// (IspCommands.h) and the bounded counts of the range and command-list
// records.
#pragma once
#include "IspCommands.h"
#include "qvtypes.h"

// The counts an ISP range record or command list reports, never beyond the
// room the record has: the ISP is outside input.
inline u32 boundedCmdCount(const ia_dynamic_params_cmds_st& p_stList) {
    return p_stList.cmd_cnt < IA_DYNAMIC_CMDS_MAX ? p_stList.cmd_cnt : IA_DYNAMIC_CMDS_MAX;
}

inline u32 boundedItemCount(const ia_dynamic_params_attr_st& p_stRange) {
    return p_stRange.items_cnt < IA_DYNAMIC_ITEMS_MAX ? p_stRange.items_cnt : IA_DYNAMIC_ITEMS_MAX;
}
