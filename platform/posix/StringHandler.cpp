// SPDX-License-Identifier: Apache-2.0
#include "StringHandler.h"

// Cuts the text at each separator, left to right, keeping empty pieces: "a,,b" at "," gives "a",
// "" and "b".
void StringHandler::split(const std::string& p_strText, std::vector<std::string>& p_vecOut,
                          const std::string& p_strSep) {
    p_vecOut.clear();
    if (p_strText.empty()) return;
    // find() matches an empty separator at nStart itself, so the loop below would never advance.
    if (p_strSep.empty()) {
        p_vecOut.push_back(p_strText);
        return;
    }
    size_t nStart = 0;
    for (;;) {
        size_t nPos = p_strText.find(p_strSep, nStart);
        if (nPos == std::string::npos) {
            p_vecOut.push_back(p_strText.substr(nStart));
            return;
        }
        p_vecOut.push_back(p_strText.substr(nStart, nPos - nStart));
        nStart = nPos + p_strSep.size();
    }
}
