// SPDX-License-Identifier: Apache-2.0
// Keys and values as people write them: a key by number, KEY_ name, short
// name ("brightness") or the style's UI name ("Brightness"), any case; a
// menu value by its item name ("Indoor"); near misses get a "did you mean".
// The one resolver every front end uses.
#pragma once
#include <string>
#include <vector>
#include "SensorControls.h"

// The key p_strText names. A decimal number (0 .. 4294967295) is taken as
// it is: whether the key exists is the operation's question. A name is
// looked up among the descriptors (or, with p_pSet null, the key table's
// names only). False with p_strError set to one line, with a suggestion
// when a name is close to a known one.
bool opsResolveKey(const SensorControlSet* p_pSet, const std::string& p_strText, u32& p_nKey, std::string& p_strError);
// A value for p_stCtl: a decimal number, or the name of one of its menu
// items (any case). False with p_strError set.
bool opsResolveValue(const SensorControl& p_stCtl, const std::string& p_strText, int& p_nValue,
                     std::string& p_strError);
// A whole decimal key number, 0 .. 4294967295; false for anything else.
bool opsParseKeyNumber(const std::string& p_strText, u32& p_nKey);
// Short name of a key: "brightness" for KEY_BRIGHTNESS; the number when the
// table does not know the key.
std::string ctlShortName(const SensorControl& p_stCtl);
// The closest of p_vecWords to p_strWord (case ignored) within a distance
// that still reads as a typo; empty when none.
std::string ctlClosest(const std::string& p_strWord, const std::vector<std::string>& p_vecWords);
// p_str in lower case (ASCII).
std::string opsLower(std::string p_str);
// The described controls, or without descriptors the key table's keys
// with their names only.
std::vector<SensorControl> opsKnownControls(const SensorControlSet* p_pSet);
