// SPDX-License-Identifier: Apache-2.0
// Completion of the shell's and bash's command lines.
#pragma once
#include <string>
#include <vector>
#include "SensorControls.h"

// Words that complete p_strPrefix as the p_nIndex-th word (0: the command)
// of a line whose earlier words are p_vecBefore. Menu items need the
// descriptors (p_pSet); without them only commands and key names come.
std::vector<std::string> ctlCompletions(const std::vector<std::string>& p_vecBefore, const std::string& p_strPrefix,
                                        const SensorControlSet* p_pSet);
