// SPDX-License-Identifier: Apache-2.0
#include "auth/Guard.h"
#include <cstdio>

// Counts failed logins per client address and makes client text printable for logs. A caller asks
// waitFor() before it checks a login, then reports the outcome to failed() or succeeded(); these
// share one map under one mutex. The time comes from the caller, in seconds, and must be the same
// clock in each call.
int64_t AuthLoginGuard::waitFor(const std::string& p_strClient, int64_t p_nNow) {
    std::lock_guard<std::mutex> objGuard(m_objLock);
    auto it = m_mapClients.find(p_strClient);
    if (it == m_mapClients.end() || it->second.nUntil <= p_nNow) return 0;
    return it->second.nUntil - p_nNow;
}

unsigned AuthLoginGuard::failed(const std::string& p_strClient, int64_t p_nNow) {
    std::lock_guard<std::mutex> objGuard(m_objLock);
    auto it = m_mapClients.find(p_strClient);
    if (it == m_mapClients.end()) {
        // A full table drops the entry whose last failure is oldest, found by a scan of the whole
        // map under the lock.
        if (m_mapClients.size() >= m_nMaxClients) {
            auto itOldest = m_mapClients.begin();
            for (auto itOther = m_mapClients.begin(); itOther != m_mapClients.end(); ++itOther) {
                if (itOther->second.nLast < itOldest->second.nLast) itOldest = itOther;
            }
            m_mapClients.erase(itOldest);
        }
        it = m_mapClients.emplace(p_strClient, Client()).first;
    }
    Client& stClient = it->second;
    // The window is fixed, not sliding. With 60 seconds and a first failure at 0, one at 59 still
    // adds to the count, and one at 60 starts again at 1.
    if (stClient.nFails == 0 || p_nNow - stClient.nFirst >= m_nWindow) {
        stClient.nFirst = p_nNow;
        stClient.nFails = 0;
    }
    stClient.nLast = p_nNow;
    ++stClient.nFails;
    // Each further failure in the window moves the end of the wait: with a lockout of 60, a fifth
    // failure at 40 locks until 100, a sixth at 45 until 105.
    if (stClient.nFails >= m_nMaxFails) stClient.nUntil = p_nNow + m_nLockout;
    return stClient.nFails;
}

void AuthLoginGuard::succeeded(const std::string& p_strClient) {
    std::lock_guard<std::mutex> objGuard(m_objLock);
    m_mapClients.erase(p_strClient);
}

std::string authLogText(const std::string& p_strText) {
    std::string strOut;
    for (size_t i = 0; i < p_strText.size(); ++i) {
        // The cut counts input bytes, before escaping, so the result has at most 64 * 4 + 3 = 259
        // characters.
        if (i == 64) {
            strOut += "...";
            break;
        }
        unsigned char c = static_cast<unsigned char>(p_strText[i]);
        if (c == '"' || c == '\\') {
            strOut += '\\';
            strOut += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F) {
            strOut += static_cast<char>(c);
        } else {
            // Room for backslash, x, two digits and the NUL. Two digits are enough because c is
            // unsigned; a negative char would print as ffffffxx.
            char aBuf[5];
            std::snprintf(aBuf, sizeof aBuf, "\\x%02x", c);
            strOut += aBuf;
        }
    }
    return strOut;
}
