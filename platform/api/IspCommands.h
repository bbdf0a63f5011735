// SPDX-License-Identifier: Apache-2.0
/// \file
/// ISP commands the library sends outside the key-command map, the records
/// they and the day/night handlers carry, and the one command number the
/// library gives the video module that is no key. Shared by the library, the
/// ISP stand-ins and the host tool; ia_ioctrl.h has the entry itself.
#pragma once
#include <cstddef>
#include "ia_ioctrl.h"
#include "qvtypes.h"

/// Commands the library reads or writes directly: ones no key sends, and the
/// ones of keys that the direct controls and reads use by number.
enum IspCommand : u32 {
    IA_CMD_EXPOSE_MODE = 16,
    IA_CMD_IRIS_UP = 83,
    IA_CMD_IRIS_DOWN = 84,
    IA_CMD_DTN_THR = 145,         ///< dn_thr_st
    IA_CMD_NTD_THR = 146,         ///< dn_thr_st
    IA_CMD_DTN_H = 149,           ///< dn_time_st
    IA_CMD_DTN_M = 150,           ///< dn_time_st
    IA_CMD_NTD_H = 151,           ///< dn_time_st
    IA_CMD_NTD_M = 152,           ///< dn_time_st
    IA_CMD_DN_STATE = 153,        ///< day/night state, read: 0 day, 1 night
    IA_CMD_DN_SENSITIVITY = 154,  ///< dn_thr_st
    IA_CMD_IR_SWITCH = 160,
    IA_CMD_WHITE_SWITCH = 168,
    IA_CMD_WHITE_MODE = 169,
    IA_CMD_FOCUS_MODE = 1536,
    IA_CMD_FOCUS_POSITION = 1552,
    IA_CMD_FOCUS_NEAR = 1553,
    IA_CMD_FOCUS_FAR = 1554,
    IA_CMD_ZOOM_POSITION = 1568,
    IA_CMD_ZOOM_IN = 1569,
    IA_CMD_ZOOM_OUT = 1570,
    IA_CMD_PTZ_RUN_STATE = 1632,
    IA_CMD_AF_STATISTIC = 1648,
    IA_CMD_WDR = 2368,
    IA_CMD_CAMERA_VERSION = 2496,  ///< read: IA_CAMERA_VERSION_LEN bytes of text
    // IA_CMD_UI_MIRROR (2384), IA_CMD_SENSOR_CHECK (2816) and
    // IA_CMD_DYNAMIC_PARAMS_CMDS_GET (4112) are in ia_ioctrl.h.
};

/// Lens commands (reads included) that the lens lock holds back.
inline constexpr u32 IA_CMD_LENS_FIRST = 1536u;
inline constexpr u32 IA_CMD_LENS_LAST = 1616u;  ///< Last command of the lens range the zoom/focus lock holds back.

/// Bytes the ISP fills for IA_CMD_CAMERA_VERSION; a text of that length has
/// no terminator.
inline constexpr u32 IA_CAMERA_VERSION_LEN = 50u;

/// Words of the IA_CMD_SENSOR_CHECK record: three request words (the second
/// says read or write), then the reply.
inline constexpr u32 IA_SENSOR_CHECK_WORDS = 4u;
inline constexpr int IA_SENSOR_CHECK_READ = 2;         ///< Second word of a diagnostic exchange that asks for a reply.
inline constexpr u32 IA_SENSOR_CHECK_REPLY_WORD = 3u;  ///< Word of the diagnostic record that carries the reply.

/// Told to the video module around a WDR mode change: 0 before, 1 after.
inline constexpr int VIDEO_CMD_WDR_CHANGE = 2370;

// Records the day/night handlers hand to the ISP in place of a bare value:
// the ISP takes the whole group where the user changes one of them. Fields
// are 32-bit and unpadded, as the ISP reads them.

/// IA_CMD_DTN_THR, IA_CMD_NTD_THR, IA_CMD_DN_SENSITIVITY.
struct dn_thr_st {
    u32 d2n_thr;         ///< day-to-night threshold
    u32 n2d_thr;         ///< night-to-day threshold
    u32 dn_sensitivity;  ///< switch sensitivity
};

/// IA_CMD_DTN_H, IA_CMD_DTN_M, IA_CMD_NTD_H, IA_CMD_NTD_M.
struct dn_time_st {
    u32 d2n_hour;  ///< hour of the day-to-night switch
    u32 d2n_min;   ///< its minute
    u32 n2d_hour;  ///< hour of the night-to-day switch
    u32 n2d_min;   ///< its minute
};

static_assert(sizeof(dn_thr_st) == 12, "ISP day/night threshold record layout");
static_assert(sizeof(dn_time_st) == 16, "ISP day/night time record layout");

/// A SET of a record command: the record's size and the word that holds the
/// command's own field (what the command stands for as a plain value).
struct IspRecordField {
    u32 nCmd;      ///< ISP command
    size_t nSize;  ///< bytes of its record
    size_t nWord;  ///< word of the record that carries the value
};

/// The commands that carry a record when set; any other carries one word.
inline const IspRecordField* ispRecordField(u32 p_nCmd) {
    static const IspRecordField s_astFields[] = {
        {IA_CMD_DTN_THR, sizeof(dn_thr_st), offsetof(dn_thr_st, d2n_thr) / sizeof(u32)},
        {IA_CMD_NTD_THR, sizeof(dn_thr_st), offsetof(dn_thr_st, n2d_thr) / sizeof(u32)},
        {IA_CMD_DN_SENSITIVITY, sizeof(dn_thr_st), offsetof(dn_thr_st, dn_sensitivity) / sizeof(u32)},
        {IA_CMD_DTN_H, sizeof(dn_time_st), offsetof(dn_time_st, d2n_hour) / sizeof(u32)},
        {IA_CMD_DTN_M, sizeof(dn_time_st), offsetof(dn_time_st, d2n_min) / sizeof(u32)},
        {IA_CMD_NTD_H, sizeof(dn_time_st), offsetof(dn_time_st, n2d_hour) / sizeof(u32)},
        {IA_CMD_NTD_M, sizeof(dn_time_st), offsetof(dn_time_st, n2d_min) / sizeof(u32)},
        {IA_CMD_SENSOR_CHECK, IA_SENSOR_CHECK_WORDS * sizeof(s32), 0},
    };
    for (const IspRecordField& st : s_astFields)
        if (st.nCmd == p_nCmd) return &st;
    return nullptr;
}
