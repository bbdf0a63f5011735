// SPDX-License-Identifier: Apache-2.0
// Parameter strings "(KEY,VALUE)(KEY,VALUE)..." and ID lists "(ID,ID,...)",
// the forms the controller reads and writes, as the front ends take them.
#pragma once
#include <string>
#include <vector>
#include "ISensorController.h"

// "(k,v)(k,v)..." into pairs (keys 32-bit unsigned, values signed); false,
// with p_vecOut untouched, on anything else.
bool ctlParamPairs(const std::string& p_strText, std::vector<KeyVal>& p_vecOut);
// The pairs as "(k,v)(k,v)...".
std::string ctlParamString(const std::vector<KeyVal>& p_vecValues);
// "(34, 49,50)" into its numbers; false, with p_strError naming the part,
// when the text is not an ID list of key numbers.
bool opsIdList(const std::string& p_strText, std::vector<u32>& p_vecOut, std::string& p_strError);
