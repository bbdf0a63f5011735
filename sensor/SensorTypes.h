// SPDX-License-Identifier: Apache-2.0
// Types every unit of the library shares.
#pragma once
#include "qvtypes.h"

#define SNS_SUCCESS 0
#define SNS_EXPORT __attribute__((visibility("default")))

// One parameter value; the unit of scheme rows, scheme files and parameter
// strings. A scheme file is the memory image of an array of these.
struct KeyVal {
    u32 key;
    s32 value;
};
static_assert(sizeof(KeyVal) == 8, "scheme files store 8-byte records");

// Style's keys of the schedule window, always the first five of a row.
#define SNS_ROW_POS_SCHEME_MODE 0
#define SNS_ROW_POS_START_HOUR 1
#define SNS_ROW_POS_START_MIN 2
#define SNS_ROW_POS_END_HOUR 3
#define SNS_ROW_POS_END_MIN 4
