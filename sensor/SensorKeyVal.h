// SPDX-License-Identifier: Apache-2.0
// Parameter strings "(key,value)(key,value)..." and ISP correction of rows.
#pragma once
#include <string>
#include "SensorTypes.h"

// Decodes at most p_nCapacity records; -1 when a "(" has no ")" after it,
// -2 when pairs were left over for lack of room, else 0.
SNS_EXPORT int keyval_str2st(const std::string& p_strText, KeyVal* p_pKeyVal, u32* p_pnKeyValNum,
                             u32 p_nCapacity = 0xFFFFFFFFu);
// Appends "(%d,%d)" per record.
SNS_EXPORT void keyval_st2str(std::string& p_strOut, KeyVal* p_pKeyVal, u32 p_nKeyValNum);
// The ISP brings each listed key's value into its range, in place.
SNS_EXPORT int keyval_correct(int p_nChannel_id, KeyVal* p_pKeyval, u32 p_nKeyValNum);
