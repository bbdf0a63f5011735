// SPDX-License-Identifier: Apache-2.0
// Keys and values as people write them: a key by number, KEY_ name, short
// name ("brightness") or the style's UI name ("Brightness"), a menu value by
// its item name ("Indoor"); near misses get a "did you mean". Also the words
// the shell and the bash completion offer.
#pragma once
#include <string>
#include <vector>
#include "SensorControls.h"

// The key p_strText names, among the descriptors (or, with p_pSet null, the
// key table). False with p_strError set to one line, with a suggestion
// when a name is close to a known one.
bool ctlResolveKey(const SensorControlSet* p_pSet, const std::string& p_strText, u32& p_nKey, std::string& p_strError);
// A value for p_stCtl: a decimal number, or the name of one of its menu
// items (any case). False with p_strError set.
bool ctlResolveValue(const SensorControl& p_stCtl, const std::string& p_strText, int& p_nValue,
                     std::string& p_strError);
// Short name of a key: "brightness" for KEY_BRIGHTNESS; the number when the
// table does not know the key.
std::string ctlShortName(const SensorControl& p_stCtl);
// The closest of p_vecWords to p_strWord (case ignored) within a distance
// that still reads as a typo; empty when none.
std::string ctlClosest(const std::string& p_strWord, const std::vector<std::string>& p_vecWords);

// Words that complete p_strPrefix as the p_nIndex-th word (0: the command)
// of a line whose earlier words are p_vecBefore. Menu items need the
// descriptors (p_pSet); without them only commands and key names come.
std::vector<std::string> ctlCompletions(const std::vector<std::string>& p_vecBefore, const std::string& p_strPrefix,
                                        const SensorControlSet* p_pSet);
