// SPDX-License-Identifier: Apache-2.0
// Failed logins, counted per client address: after a few within a window
// the address waits before it may try again. The caller reports each
// failure (authLogText keeps what a client sent printable).
#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

class AuthLoginGuard {
public:
    // After p_nMaxFails failures within p_nWindow seconds an address waits
    // p_nLockout seconds. At most p_nMaxClients addresses are tracked (the
    // one with the oldest failure is forgotten first).
    explicit AuthLoginGuard(unsigned p_nMaxFails = 5, int64_t p_nWindow = 60, int64_t p_nLockout = 60,
                            size_t p_nMaxClients = 4096)
        : m_nMaxFails(p_nMaxFails), m_nWindow(p_nWindow), m_nLockout(p_nLockout), m_nMaxClients(p_nMaxClients) {}
    // Seconds p_strClient must still wait; 0 when it may try now.
    int64_t waitFor(const std::string& p_strClient, int64_t p_nNow);
    // Counts a failed login; the failures of the address within the window.
    unsigned failed(const std::string& p_strClient, int64_t p_nNow);
    // A good login clears the address's count.
    void succeeded(const std::string& p_strClient);

private:
    struct Client {
        int64_t nFirst = 0;   // first failure of the window
        int64_t nLast = 0;    // last failure
        unsigned nFails = 0;  // failures since nFirst
        int64_t nUntil = 0;   // locked out until then
    };
    unsigned m_nMaxFails;
    int64_t m_nWindow;
    int64_t m_nLockout;
    size_t m_nMaxClients;
    std::mutex m_objLock;
    std::map<std::string, Client> m_mapClients;
};

// A client's text for a log line: printable ASCII kept, every other byte
// as \xNN, quotes and backslashes escaped, cut after 64 bytes.
std::string authLogText(const std::string& p_strText);
