// SPDX-License-Identifier: Apache-2.0
// sensorctl users list | add NAME LEVEL | remove NAME | passwd NAME.
#pragma once
#include <istream>
#include <string>
#include <vector>

// Runs the users command over p_strRoot's users file; passwords come from
// p_objIn (without echo when p_bTerminal). The exit status, p_strError set
// when it is not CTL_OK.
int ctlRunUsers(const std::string& p_strRoot, const std::vector<std::string>& p_vecArgs, bool p_bJson,
                std::istream& p_objIn, bool p_bTerminal, std::string& p_strError);
