// SPDX-License-Identifier: Apache-2.0
/// \file
/// Parameter strings "(key,value)(key,value)..." and ISP correction of rows.
#pragma once
#include <cstddef>
#include <string>
#include "SensorTypes.h"

/// Longest parameter string the controller takes (1 MiB): a whole row of
/// 40 000 pairs at the widest "(-2147483648,-2147483648)" fits; longer
/// strings are refused before anything is decoded.
inline constexpr u32 SNS_PARAM_STRING_MAX = 1u << 20;

/// What one decoding found: records stored, pairs refused because a number
/// lies outside 32 bits, and characters looked at (at most twice the
/// text's length: the decoding is one pass).
struct KeyValDecode {
    u32 nCount = 0;       ///< records stored
    u32 nOutOfRange = 0;  ///< pairs refused: a number outside 32 bits
    size_t nSteps = 0;    ///< characters looked at
};
/// keyval_str2st with the whole account of the decoding.
SNS_EXPORT int keyval_decode(const std::string& p_strText, KeyVal* p_pKeyVal, u32 p_nCapacity,
                             KeyValDecode& p_stDecode);

/// Decodes at most p_nCapacity records; -1 when a "(" has no ")" after it,
/// -2 when pairs were left over for lack of room, else 0.
SNS_EXPORT int keyval_str2st(const std::string& p_strText, KeyVal* p_pKeyVal, u32* p_pnKeyValNum, u32 p_nCapacity);
/// The same into an array of SNS_KEYVAL_ARRAY_ENTRIES entries.
SNS_EXPORT int keyval_str2st(const std::string& p_strText, KeyVal* p_pKeyVal, u32* p_pnKeyValNum);
/// Appends "(%d,%d)" per record.
SNS_EXPORT void keyval_st2str(std::string& p_strOut, KeyVal* p_pKeyVal, u32 p_nKeyValNum);
/// The ISP brings each listed key's value into its range, in place.
SNS_EXPORT int keyval_correct(int p_nChannel_id, KeyVal* p_pKeyval, u32 p_nKeyValNum);
