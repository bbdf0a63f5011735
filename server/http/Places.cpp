// SPDX-License-Identifier: Apache-2.0
// The server's places: connections capped in all and per address, and
// who gives way to a newcomer when every place is taken.
#include <algorithm>
#include "http/Conn.h"

std::string CtlHttpServer::admit(Conn& p_stConn) {
    std::lock_guard<std::mutex> objGuard(m_objLock);
    auto it = m_mapPerClient.find(p_stConn.strClient);
    if (it != m_mapPerClient.end() && it->second >= m_stLimits.nMaxPerClient) {
        // The address's own connection that is only draining after its
        // answer gives way; else the address has its share.
        Conn* pOwn = nullptr;
        for (Conn* pConn : m_vecConns)
            if (pConn->bClosing && pConn->strClient == p_stConn.strClient &&
                (!pOwn || pConn->nHeadSince < pOwn->nHeadSince))
                pOwn = pConn;
        if (!pOwn)
            return "too many connections from this address (at most " + std::to_string(m_stLimits.nMaxPerClient) +
                   "); try again";
        evict(*pOwn);
    }
    const int64_t nNow = ctlHttpNowMs();
    if (m_nOpen.load() >= m_stLimits.nMaxConnections) {
        Conn* pVictim = victimFor(p_stConn.strClient, nNow);
        if (!pVictim)
            return "too many connections (at most " + std::to_string(m_stLimits.nMaxConnections) +
                   " in all); try again";
        evict(*pVictim);
    }
    ++m_mapPerClient[p_stConn.strClient];
    ++m_nOpen;
    m_vecConns.push_back(&p_stConn);
    p_stConn.bPlaced = true;
    p_stConn.bHeadWait = true;
    p_stConn.nHeadSince = nNow;
    return "";
}

// Under the lock: its thread wakes to an end of input and closes; the
// place is a newcomer's now.
void CtlHttpServer::evict(Conn& p_stConn) {
    p_stConn.bEvicted = true;
    release(p_stConn);
    ::shutdown(p_stConn.nFd, SHUT_RD);
    ++m_nEvicted;
}

// Under the lock: the connection to close for a newcomer from p_strClient,
// or none. One that is only draining after its answer goes first, the
// oldest of them (a client's own last connection would otherwise count
// against its next one). Else only one still waiting for its request head (or TLS handshake)
// gives way, from an address holding more places than the newcomer's:
// two more at least, or one more when it has waited past the head deadline
// (so that equal shares stay put). The address holding the most first, its
// fresh connections before its idle kept-alive ones, the oldest first.
CtlHttpServer::Conn* CtlHttpServer::victimFor(const std::string& p_strClient, int64_t p_nNow) {
    auto countOf = [this](const std::string& p_strAddress) {
        auto it = m_mapPerClient.find(p_strAddress);
        return it == m_mapPerClient.end() ? size_t(0) : it->second;
    };
    Conn* pBest = nullptr;
    for (Conn* pConn : m_vecConns)
        if (pConn->bClosing && (!pBest || pConn->nHeadSince < pBest->nHeadSince)) pBest = pConn;
    if (pBest) return pBest;
    const size_t nNewcomer = countOf(p_strClient);
    size_t nBestCount = 0;
    for (Conn* pConn : m_vecConns) {
        if (!pConn->bHeadWait || pConn->bClosing) continue;
        const size_t nTheirs = countOf(pConn->strClient);
        const bool bLate = p_nNow - pConn->nHeadSince >= m_stLimits.nHeadMs;
        if (nTheirs < nNewcomer + (bLate ? 1 : 2)) continue;
        bool bBetter =
            !pBest || nTheirs > nBestCount ||
            (nTheirs == nBestCount && (pConn->bAnswered < pBest->bAnswered || (pConn->bAnswered == pBest->bAnswered &&
                                                                               pConn->nHeadSince < pBest->nHeadSince)));
        if (bBetter) {
            pBest = pConn;
            nBestCount = nTheirs;
        }
    }
    return pBest;
}

// Under the lock.
void CtlHttpServer::release(Conn& p_stConn) {
    if (!p_stConn.bPlaced) return;
    p_stConn.bPlaced = false;
    auto it = m_mapPerClient.find(p_stConn.strClient);
    if (it != m_mapPerClient.end() && --it->second == 0) m_mapPerClient.erase(it);
    m_vecConns.erase(std::find(m_vecConns.begin(), m_vecConns.end(), &p_stConn));
    --m_nOpen;
}

// False when the connection lost its place meanwhile.
bool CtlHttpServer::waitingForHead(Conn& p_stConn, bool p_bWaiting) {
    std::lock_guard<std::mutex> objGuard(m_objLock);
    p_stConn.bHeadWait = p_bWaiting;
    if (p_bWaiting) {
        p_stConn.nHeadSince = ctlHttpNowMs();
        p_stConn.bAnswered = true;
    }
    return p_stConn.bPlaced;
}
