// SPDX-License-Identifier: Apache-2.0
/// \file
/// StringHandler.h
#pragma once
#include <string>
#include <vector>
#include "qvtypes.h"

/// String helpers.
class PLATFORM_EXPORT StringHandler {
public:
    /// Splits at every separator; "a,,b" gives "a", "", "b"; "" gives nothing.
    /// The pieces replace the list's content.
    static void split(const std::string& p_strText, std::vector<std::string>& p_vecOut, const std::string& p_strSep);
};
