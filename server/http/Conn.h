// SPDX-License-Identifier: Apache-2.0
// Inside the HTTP server: one connection as its thread runs it, and the
// socket helpers the server's files share.
#pragma once
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>
#include "http/Server.h"

// After an answer to a body left unread, what is still read (and dropped)
// before closing, so the client sees the answer instead of a reset.
const size_t CTL_HTTP_LINGER_BYTES = 256 * 1024;
const int CTL_HTTP_LINGER_MS = 500;

inline int64_t ctlHttpNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The address of a socket's peer, or its own ("" when unknown); the port
// in *p_pPort when given.
std::string ctlHttpPeerOf(int p_nFd, int* p_pPort);
std::string ctlHttpLocalOf(int p_nFd, int* p_pPort);

struct CtlHttpServer::Tls {
    SSL_CTX* pCtx = nullptr;
    ~Tls() {
        if (pCtx) SSL_CTX_free(pCtx);
    }
};

struct CtlHttpServer::Conn {
    int nFd = -1;
    int nStopFd = -1;
    SSL* pSsl = nullptr;
    std::string strClient;
    std::vector<char> vecBuf = std::vector<char>(16 * 1024);
    size_t nBufOff = 0;
    size_t nBufLen = 0;
    int64_t nDeadline = 0;  // of the request being read
    bool bDeadlineHit = false;
    bool bStopped = false;
    bool bCloseAfter = false;
    size_t nReadThisRequest = 0;
    size_t nReadCap = 0;
    size_t nWrittenThisRequest = 0;
    bool bHeadOut = false;  // this answer's head was written
    int nWriteMs = 10000;
    // Under the server's lock: a place held, waiting for a request head
    // since nHeadSince, after an answer already given.
    bool bPlaced = false;
    bool bHeadWait = false;
    bool bAnswered = false;
    bool bClosing = false;  // answered and closed for writing: only draining
    int64_t nHeadSince = 0;
    std::atomic<bool> bEvicted{false};  // its place went to a newcomer

    // Waits for p_nEvents on the socket until p_nUntil (ms, steady clock);
    // false on timeout, stop or error.
    bool wait(short p_nEvents, int64_t p_nUntil) {
        for (;;) {
            int64_t nLeft = p_nUntil - ctlHttpNowMs();
            if (nLeft <= 0) {
                bDeadlineHit = true;
                return false;
            }
            pollfd aFds[2] = {{nFd, p_nEvents, 0}, {nStopFd, POLLIN, 0}};
            int nReady = ::poll(aFds, 2, static_cast<int>(nLeft > 1000000 ? 1000000 : nLeft));
            if (nReady < 0 && errno == EINTR) continue;
            if (nReady < 0) return false;
            if (aFds[1].revents) {
                bStopped = true;
                return false;
            }
            if (aFds[0].revents) return true;
        }
    }

    // Bytes from the socket (or TLS) into p_pOut; 0 at the end, -1 on error,
    // timeout or stop.
    ssize_t recvSome(char* p_pOut, size_t p_nSize, int64_t p_nUntil) {
        for (;;) {
            if (pSsl) {
                int nRead = SSL_read(pSsl, p_pOut, static_cast<int>(p_nSize > 65536 ? 65536 : p_nSize));
                if (nRead > 0) return nRead;
                int nErr = SSL_get_error(pSsl, nRead);
                if (nErr == SSL_ERROR_ZERO_RETURN) return 0;
                if (nErr == SSL_ERROR_WANT_READ) {
                    if (!wait(POLLIN, p_nUntil)) return -1;
                } else if (nErr == SSL_ERROR_WANT_WRITE) {
                    if (!wait(POLLOUT, p_nUntil)) return -1;
                } else {
                    ERR_clear_error();
                    return -1;
                }
                continue;
            }
            ssize_t nRead = ::recv(nFd, p_pOut, p_nSize, 0);
            if (nRead >= 0) return nRead;
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
            if (!wait(POLLIN, p_nUntil)) return -1;
        }
    }

    bool sendAll(const char* p_pData, size_t p_nSize) {
        const int64_t nUntil = ctlHttpNowMs() + nWriteMs;
        size_t nDone = 0;
        while (nDone < p_nSize) {
            if (pSsl) {
                size_t nChunk = p_nSize - nDone > 65536 ? 65536 : p_nSize - nDone;
                int nSent = SSL_write(pSsl, p_pData + nDone, static_cast<int>(nChunk));
                if (nSent > 0) {
                    nDone += static_cast<size_t>(nSent);
                    continue;
                }
                int nErr = SSL_get_error(pSsl, nSent);
                if (nErr == SSL_ERROR_WANT_WRITE) {
                    if (!wait(POLLOUT, nUntil)) return false;
                } else if (nErr == SSL_ERROR_WANT_READ) {
                    if (!wait(POLLIN, nUntil)) return false;
                } else {
                    ERR_clear_error();
                    return false;
                }
                continue;
            }
            ssize_t nSent = ::send(nFd, p_pData + nDone, p_nSize - nDone, MSG_NOSIGNAL);
            if (nSent > 0) {
                nDone += static_cast<size_t>(nSent);
            } else if (nSent < 0 && errno == EINTR) {
                continue;
            } else if (nSent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                if (!wait(POLLOUT, nUntil)) return false;
            } else {
                return false;
            }
        }
        return true;
    }

    bool buffered() const { return nBufLen > nBufOff || (pSsl && SSL_pending(pSsl) > 0); }
};
