// SPDX-License-Identifier: Apache-2.0
// The tool as a client of a running web console (--console URL).
#pragma once
#include <string>
#include <vector>

// Runs each command of p_vecChain against the console at p_strUrl
// ("http://127.0.0.1:8080/") through its API. CTL_OK, or the first failing
// command's result with p_strError set to one line.
int ctlRunRemote(const std::string& p_strUrl, const std::vector<std::vector<std::string>>& p_vecChain, bool p_bJson,
                 std::string& p_strError);
