// SPDX-License-Identifier: Apache-2.0
// Records the composite handlers hand to the ISP in place of a bare value:
// the ISP takes the whole group of day/night settings where the user changes
// one of them. Fields are 32-bit and unpadded, as the ISP reads them.
#pragma once
#include "ia_ioctrl.h"
#include "qvtypes.h"

// Day/night thresholds: KEY_DTN_THR, KEY_NTD_THR, KEY_DN_SENSITIVITY.
struct dn_thr_st {
    u32 d2n_thr;
    u32 n2d_thr;
    u32 dn_sensitivity;
};

// Day/night switch times: KEY_DTN_H, KEY_DTN_M, KEY_NTD_H, KEY_NTD_M.
struct dn_time_st {
    u32 d2n_hour;
    u32 d2n_min;
    u32 n2d_hour;
    u32 n2d_min;
};

static_assert(sizeof(dn_thr_st) == 12, "ISP day/night threshold record layout");
static_assert(sizeof(dn_time_st) == 16, "ISP day/night time record layout");

// The counts an ISP range record or command list reports, never beyond the
// room the record has: the ISP is outside input.
inline u32 boundedCmdCount(const ia_dynamic_params_cmds_st& p_stList) {
    return p_stList.cmd_cnt < IA_DYNAMIC_CMDS_MAX ? p_stList.cmd_cnt : IA_DYNAMIC_CMDS_MAX;
}

inline u32 boundedItemCount(const ia_dynamic_params_attr_st& p_stRange) {
    return p_stRange.items_cnt < IA_DYNAMIC_ITEMS_MAX ? p_stRange.items_cnt : IA_DYNAMIC_ITEMS_MAX;
}
