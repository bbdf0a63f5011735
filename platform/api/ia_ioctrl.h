// SPDX-License-Identifier: Apache-2.0
/// \file
/// The ISP control entry. The host process provides ia_ioctrl_v2: on a camera
/// the ISP's driver, elsewhere a stand-in.
#pragma once
#include "qvtypes.h"

/// ISP command numbers travel as plain 32-bit numbers; the enum only names the
/// few the library refers to by name.
enum ia_cmd_e : uint32_t {
    IA_CMD_UI_MIRROR = 2384,
    IA_CMD_SENSOR_CHECK = 2816,
    IA_CMD_DYNAMIC_PARAMS_CMDS_GET = 4112,
};

/// Directions of an ISP command (the third argument of ia_ioctrl_v2()).
enum ia_cmd_opt_e {
    IA_CMD_OPT_SET = 0,
    IA_CMD_OPT_GET = 1,
    IA_CMD_OPT_GET_PARAM_RNAGE = 2,
    IA_CMD_OPT_CORRECT_PARAM = 3,
    IA_CMD_OPT_GET_EXEC_STATUS = 4,
};

inline constexpr int IA_DYNAMIC_CMDS_MAX = 16;   ///< Commands a command-list record holds.
inline constexpr int IA_DYNAMIC_ITEMS_MAX = 64;  ///< Items a range record holds.

/// Payload of IA_CMD_DYNAMIC_PARAMS_CMDS_GET with IA_CMD_OPT_GET (68 bytes).
struct ia_dynamic_params_cmds_st {
    u32 cmd_cnt;                        ///< commands in cmd_list
    u32 cmd_list[IA_DYNAMIC_CMDS_MAX];  ///< the commands the ISP reports ranges for
};

/// Payload of IA_CMD_OPT_GET_PARAM_RNAGE (276 bytes).
struct ia_dynamic_params_attr_st {
    u32 attr_type;                   ///< 0: the range is a list of items
    s32 default_value;               ///< the ISP's default value
    u32 reserved[2];                 ///< not read
    u32 items_cnt;                   ///< items in item
    s32 item[IA_DYNAMIC_ITEMS_MAX];  ///< the allowed values
};

static_assert(sizeof(ia_dynamic_params_cmds_st) == 68, "ISP command-list record layout");
static_assert(sizeof(ia_dynamic_params_attr_st) == 276, "ISP range record layout");

/// Returns 0 on success, anything else on failure.
PLATFORM_EXPORT int ia_ioctrl_v2(int p_nChannel, ia_cmd_e p_eCmd, int p_nDir, void* p_pPayload);
