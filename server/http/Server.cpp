// SPDX-License-Identifier: Apache-2.0
#include "http/Server.h"
#include "http/Head.h"
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

namespace {

// Threads beyond the connection cap only turn connections away.
const size_t THREAD_SLACK = 16;
const size_t THREAD_STACK = 1024 * 1024;
// After an answer to a body left unread, what is still read (and dropped)
// before closing, so the client sees the answer instead of a reset.
const size_t LINGER_BYTES = 256 * 1024;
const int LINGER_MS = 500;
// The TLS 1.2 suites offered: ECDHE key exchange (forward secrecy) and
// AEAD ciphers only; TLS 1.3's own suites are all of that kind.
const char* const TLS12_SUITES =
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:ECDHE-ECDSA-AES256-GCM-SHA384:"
    "ECDHE-RSA-AES256-GCM-SHA384:ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305";
const char* const TLS_GROUPS = "X25519:P-256:P-384";

int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string addressText(const sockaddr_storage& p_stAddr, int* p_pPort) {
    char szText[INET6_ADDRSTRLEN] = "";
    int nPort = 0;
    if (p_stAddr.ss_family == AF_INET) {
        const sockaddr_in& stIn = reinterpret_cast<const sockaddr_in&>(p_stAddr);
        inet_ntop(AF_INET, &stIn.sin_addr, szText, sizeof szText);
        nPort = ntohs(stIn.sin_port);
    } else if (p_stAddr.ss_family == AF_INET6) {
        const sockaddr_in6& stIn6 = reinterpret_cast<const sockaddr_in6&>(p_stAddr);
        nPort = ntohs(stIn6.sin6_port);
        if (IN6_IS_ADDR_V4MAPPED(&stIn6.sin6_addr)) {
            // An IPv4 client of a dual-stack socket is that IPv4 address.
            inet_ntop(AF_INET, reinterpret_cast<const unsigned char*>(&stIn6.sin6_addr) + 12, szText, sizeof szText);
        } else {
            inet_ntop(AF_INET6, &stIn6.sin6_addr, szText, sizeof szText);
        }
    }
    if (p_pPort) *p_pPort = nPort;
    return szText;
}

std::string peerOf(int p_nFd, int* p_pPort) {
    sockaddr_storage stAddr = {};
    socklen_t nLen = sizeof stAddr;
    if (getpeername(p_nFd, reinterpret_cast<sockaddr*>(&stAddr), &nLen) != 0) return "";
    return addressText(stAddr, p_pPort);
}

std::string localOf(int p_nFd, int* p_pPort) {
    sockaddr_storage stAddr = {};
    socklen_t nLen = sizeof stAddr;
    if (getsockname(p_nFd, reinterpret_cast<sockaddr*>(&stAddr), &nLen) != 0) return "";
    return addressText(stAddr, p_pPort);
}

bool hasBody(const httplib::Request& p_objReq) {
    if (p_objReq.has_header("Transfer-Encoding")) return true;
    const std::string strLength = p_objReq.get_header_value("Content-Length");
    return !strLength.empty() && strLength.find_first_not_of('0') != std::string::npos;
}

void refuse(httplib::Response& p_objRes, int p_nStatus, const std::string& p_strWhy) {
    p_objRes.status = p_nStatus;
    p_objRes.set_content(ctlHttpErrorBody(p_strWhy), "application/json");
}

}  // namespace

std::string ctlHttpErrorBody(const std::string& p_strWhy) {
    return nlohmann::json{{"error", p_strWhy}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// ---- TLS ----

struct CtlHttpServer::Tls {
    SSL_CTX* pCtx = nullptr;
    ~Tls() {
        if (pCtx) SSL_CTX_free(pCtx);
    }
};

bool CtlHttpServer::useTls(const std::string& p_strCert, const std::string& p_strKey, std::string& p_strError,
                           std::string* p_pWarning) {
    std::unique_ptr<Tls> pTls(new Tls);
    pTls->pCtx = SSL_CTX_new(TLS_server_method());
    auto fail = [&](const std::string& p_strWhat) {
        unsigned long nErr = ERR_get_error();
        char szErr[256] = "";
        if (nErr) ERR_error_string_n(nErr, szErr, sizeof szErr);
        ERR_clear_error();
        p_strError = p_strWhat + (szErr[0] ? std::string(" (") + szErr + ")" : std::string());
        return false;
    };
    if (!pTls->pCtx) return fail("no TLS context");
    SSL_CTX_set_min_proto_version(pTls->pCtx, TLS1_2_VERSION);
    SSL_CTX_set_options(pTls->pCtx, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION);
    if (SSL_CTX_set_cipher_list(pTls->pCtx, TLS12_SUITES) != 1 || SSL_CTX_set1_groups_list(pTls->pCtx, TLS_GROUPS) != 1)
        return fail("the TLS library lacks the suites this server offers");
    if (SSL_CTX_use_certificate_chain_file(pTls->pCtx, p_strCert.c_str()) != 1)
        return fail("cannot read the certificate " + p_strCert);
    if (SSL_CTX_use_PrivateKey_file(pTls->pCtx, p_strKey.c_str(), SSL_FILETYPE_PEM) != 1)
        return fail("cannot use the key " + p_strKey + " with the certificate " + p_strCert);
    if (SSL_CTX_check_private_key(pTls->pCtx) != 1) return fail("the key " + p_strKey + " is not the certificate's");
    struct stat stKey = {};
    if (p_pWarning && ::stat(p_strKey.c_str(), &stKey) == 0 && (stKey.st_mode & (S_IRWXG | S_IRWXO))) {
        char szMode[8];
        std::snprintf(szMode, sizeof szMode, "%04o", static_cast<unsigned>(stKey.st_mode & 07777));
        *p_pWarning = "the key " + p_strKey + " can be read by others than its owner (mode " + szMode +
                      "): chmod 600 " + p_strKey;
    }
    m_pTls = std::move(pTls);
    return true;
}

// ---- one connection ----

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
    int64_t nHeadSince = 0;
    std::atomic<bool> bEvicted{false};  // its place went to a newcomer

    // Waits for p_nEvents on the socket until p_nUntil (ms, steady clock);
    // false on timeout, stop or error.
    bool wait(short p_nEvents, int64_t p_nUntil) {
        for (;;) {
            int64_t nLeft = p_nUntil - nowMs();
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
        const int64_t nUntil = nowMs() + nWriteMs;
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

namespace {

thread_local CtlHttpServer::Conn* t_pConn = nullptr;
// Set while the accepting thread admits a connection: the one admitted,
// to be served on a thread of its own.
thread_local bool t_bAdmitting = false;
thread_local CtlHttpServer::Conn* t_pAdmitted = nullptr;

// cpp-httplib's view of a connection: reads under the request's deadline
// and byte budget, writes under the write timeout.
class ConnStream : public httplib::Stream {
public:
    explicit ConnStream(CtlHttpServer::Conn& p_stConn) : m_stConn(p_stConn) {}

    bool is_readable() const override {
        if (m_stConn.buffered()) return true;
        return m_stConn.wait(POLLIN, m_stConn.nDeadline);
    }
    bool is_writable() const override {
        pollfd stFd{m_stConn.nFd, POLLOUT, 0};
        return ::poll(&stFd, 1, m_stConn.nWriteMs) > 0 && !(stFd.revents & (POLLERR | POLLHUP | POLLNVAL));
    }
    ssize_t read(char* p_pOut, size_t p_nSize) override {
        CtlHttpServer::Conn& c = m_stConn;
        if (c.nReadThisRequest >= c.nReadCap) return -1;
        if (c.nBufOff >= c.nBufLen) {
            c.nBufOff = c.nBufLen = 0;
            ssize_t nRead = c.recvSome(c.vecBuf.data(), c.vecBuf.size(), c.nDeadline);
            if (nRead <= 0) return nRead < 0 ? -1 : 0;
            c.nBufLen = static_cast<size_t>(nRead);
        }
        size_t nCopy = std::min(p_nSize, c.nBufLen - c.nBufOff);
        nCopy = std::min(nCopy, c.nReadCap - c.nReadThisRequest);
        std::memcpy(p_pOut, c.vecBuf.data() + c.nBufOff, nCopy);
        c.nBufOff += nCopy;
        c.nReadThisRequest += nCopy;
        return static_cast<ssize_t>(nCopy);
    }
    ssize_t write(const char* p_pData, size_t p_nSize) override {
        CtlHttpServer::Conn& c = m_stConn;
        // The head of the answer (not a 100 Continue) comes in one write.
        if (!c.bHeadOut && p_nSize > 12 && std::memcmp(p_pData, "HTTP/1.", 7) == 0 && p_pData[9] != '1') {
            c.bHeadOut = true;
            if (c.bCloseAfter) {
                const std::string strHead = ctlHttpSayingClose(std::string(p_pData, p_nSize));
                if (!c.sendAll(strHead.data(), strHead.size())) return -1;
                c.nWrittenThisRequest += p_nSize;
                return static_cast<ssize_t>(p_nSize);
            }
        }
        if (!c.sendAll(p_pData, p_nSize)) return -1;
        c.nWrittenThisRequest += p_nSize;
        return static_cast<ssize_t>(p_nSize);
    }
    void get_remote_ip_and_port(std::string& p_strIp, int& p_nPort) const override {
        p_strIp = peerOf(m_stConn.nFd, &p_nPort);
    }
    void get_local_ip_and_port(std::string& p_strIp, int& p_nPort) const override {
        p_strIp = localOf(m_stConn.nFd, &p_nPort);
    }
    socket_t socket() const override { return m_stConn.nFd; }

private:
    CtlHttpServer::Conn& m_stConn;
};

}  // namespace

// ---- threads ----

// The accepting thread admits each connection or turns it away itself, so
// that a crowd being turned away takes no thread; an admitted one gets a
// thread of its own (with a small stack), up to the cap and a little more
// for those ending.
class CtlHttpServer::Queue : public httplib::TaskQueue {
public:
    Queue(CtlHttpServer& p_objServer, size_t p_nMaxThreads) : m_objServer(p_objServer), m_nMax(p_nMaxThreads) {}
    void enqueue(std::function<void()> p_fnTask) override {
        t_bAdmitting = true;
        t_pAdmitted = nullptr;
        p_fnTask();  // process_and_close_socket, on this thread
        t_bAdmitting = false;
        Conn* pConn = t_pAdmitted;
        t_pAdmitted = nullptr;
        if (!pConn) return;
        {
            std::lock_guard<std::mutex> objGuard(m_objLock);
            if (m_nRunning < m_nMax) {
                auto* pTask = new Task{this, pConn};
                pthread_attr_t stAttr;
                pthread_attr_init(&stAttr);
                pthread_attr_setstacksize(&stAttr, THREAD_STACK);
                pthread_attr_setdetachstate(&stAttr, PTHREAD_CREATE_DETACHED);
                pthread_t nThread;
                bool bStarted = pthread_create(&nThread, &stAttr, &Queue::run, pTask) == 0;
                pthread_attr_destroy(&stAttr);
                if (bStarted) {
                    ++m_nRunning;
                    return;
                }
                delete pTask;
            }
        }
        m_objServer.finish(*pConn, "the server is busy; try again");
    }
    void shutdown() override {
        std::unique_lock<std::mutex> objGuard(m_objLock);
        m_objDone.wait(objGuard, [this]() { return m_nRunning == 0; });
    }

private:
    struct Task {
        Queue* pQueue;
        Conn* pConn;
    };
    static void* run(void* p_pArg) {
        std::unique_ptr<Task> pTask(static_cast<Task*>(p_pArg));
        Queue* pQueue = pTask->pQueue;
        pQueue->m_objServer.finish(*pTask->pConn, "");
        pTask.reset();
        std::lock_guard<std::mutex> objGuard(pQueue->m_objLock);
        if (--pQueue->m_nRunning == 0) pQueue->m_objDone.notify_all();
        return nullptr;
    }
    CtlHttpServer& m_objServer;
    size_t m_nMax;
    size_t m_nRunning = 0;
    std::mutex m_objLock;
    std::condition_variable m_objDone;
};

// ---- server ----

CtlHttpServer::CtlHttpServer() {
    if (::pipe2(m_aStop, O_CLOEXEC | O_NONBLOCK) != 0) m_aStop[0] = m_aStop[1] = -1;
    new_task_queue = [this]() { return new Queue(*this, m_stLimits.nMaxConnections + THREAD_SLACK); };
    setLimits(m_stLimits);
    set_tcp_nodelay(true);
    // A body that will be refused is not asked for.
    set_expect_100_continue_handler([this](const httplib::Request& p_objReq, httplib::Response& p_objRes) {
        const std::string strLength = p_objReq.get_header_value("Content-Length");
        bool bTooLong = strLength.size() > 18 ||
                        (!strLength.empty() && strLength.find_first_not_of("0123456789") == std::string::npos &&
                         std::stoull(strLength) > m_stLimits.nBodyMax);
        if (!bTooLong) return 100;
        closeAfterResponse();
        refuse(p_objRes, 413, tooLarge());
        return 413;
    });
    set_pre_routing_handler(
        [this](const httplib::Request& p_objReq, httplib::Response& p_objRes) { return preRoute(p_objReq, p_objRes); });
}

CtlHttpServer::~CtlHttpServer() {
    stopAll();
    if (m_aStop[0] >= 0) ::close(m_aStop[0]);
    if (m_aStop[1] >= 0) ::close(m_aStop[1]);
}

std::string CtlHttpServer::tooLarge() const {
    return "the request body is too large (more than " + std::to_string(m_stLimits.nBodyMax / 1024) + " KiB)";
}

void CtlHttpServer::setLimits(const SensorServerLimits& p_stLimits) {
    m_stLimits = p_stLimits;
    set_payload_max_length(m_stLimits.nBodyMax);
    set_keep_alive_max_count(m_stLimits.nKeepAliveRequests);
}

void CtlHttpServer::widenBacklog() {
    socket_t nSock = svr_sock_;
    if (nSock != INVALID_SOCKET) ::listen(nSock, SOMAXCONN);
}

void CtlHttpServer::stopAll() {
    if (!m_bStopping.exchange(true) && m_aStop[1] >= 0) {
        ssize_t nIgnored = ::write(m_aStop[1], "x", 1);
        (void)nIgnored;
    }
    stop();
}

void CtlHttpServer::closeAfterResponse() {
    if (t_pConn) t_pConn->bCloseAfter = true;
}

bool CtlHttpServer::requestTimedOut() { return t_pConn && t_pConn->bDeadlineHit; }

CtlHttpServer& CtlHttpServer::Get(const std::string& p_strPattern, Handler p_fnHandler) {
    m_vecRoutes.push_back({"GET", std::regex(p_strPattern)});
    httplib::Server::Get(p_strPattern, std::move(p_fnHandler));
    return *this;
}

CtlHttpServer& CtlHttpServer::Post(const std::string& p_strPattern, Handler p_fnHandler) {
    m_vecRoutes.push_back({"POST", std::regex(p_strPattern)});
    httplib::Server::Post(
        p_strPattern,
        HandlerWithContentReader([this, p_fnHandler](const httplib::Request& p_objReq, httplib::Response& p_objRes,
                                                     const httplib::ContentReader& p_objReader) {
            readBody(p_fnHandler, p_objReq, p_objRes, p_objReader);
        }));
    return *this;
}

void CtlHttpServer::readBody(const Handler& p_fnHandler, const httplib::Request& p_objReq, httplib::Response& p_objRes,
                             const httplib::ContentReader& p_objReader) {
    httplib::Request objReq = p_objReq;
    const std::string strLength = p_objReq.get_header_value("Content-Length");
    if (!p_objReq.has_header("Transfer-Encoding") && !strLength.empty()) {
        // Refused before a byte is read: the client may not even send it.
        if (strLength.size() > 18 || std::stoull(strLength) > m_stLimits.nBodyMax) {
            closeAfterResponse();
            refuse(p_objRes, 413, tooLarge());
            return;
        }
    }
    bool bOver = false;
    bool bRead = p_objReader([&](const char* p_pData, size_t p_nSize) {
        if (objReq.body.size() + p_nSize > m_stLimits.nBodyMax) {
            bOver = true;
            return false;
        }
        objReq.body.append(p_pData, p_nSize);
        return true;
    });
    if (bOver) {
        closeAfterResponse();
        refuse(p_objRes, 413, tooLarge());
        return;
    }
    if (!bRead) {
        closeAfterResponse();
        bool bLate = t_pConn && t_pConn->bDeadlineHit;
        refuse(p_objRes, bLate ? 408 : 400,
               bLate ? "the request did not arrive in time" : "the request body ended early or is malformed");
        return;
    }
    p_fnHandler(objReq, p_objRes);
}

httplib::Server::HandlerResponse CtlHttpServer::preRoute(const httplib::Request& p_objReq,
                                                         httplib::Response& p_objRes) {
    using HR = httplib::Server::HandlerResponse;
    auto refused = [&](int p_nStatus, const std::string& p_strWhy) {
        if (hasBody(p_objReq)) closeAfterResponse();
        refuse(p_objRes, p_nStatus, p_strWhy);
        return HR::Handled;
    };
    if (p_objReq.get_header_value_count("Host") > 1) return refused(400, "more than one Host header");
    if (p_objReq.get_header_value_count("Content-Length") > 1) return refused(400, "more than one Content-Length");
    if (p_objReq.has_header("Transfer-Encoding")) {
        if (p_objReq.get_header_value_count("Transfer-Encoding") > 1 ||
            !ctlHttpSameNoCase(p_objReq.get_header_value("Transfer-Encoding"), "chunked"))
            return refused(501, "only the chunked transfer coding is understood");
        if (p_objReq.has_header("Content-Length")) return refused(400, "both Content-Length and Transfer-Encoding");
    }
    const std::string strLength = p_objReq.get_header_value("Content-Length");
    if (!strLength.empty() && strLength.find_first_not_of("0123456789") != std::string::npos)
        return refused(400, "Content-Length is not a number");
    if (p_objReq.has_header("Content-Encoding") &&
        !ctlHttpSameNoCase(p_objReq.get_header_value("Content-Encoding"), "identity"))
        return refused(415, "compressed request bodies are not accepted (no Content-Encoding)");

    std::vector<std::string> vecMethods;
    for (const Route& stRoute : m_vecRoutes) {
        if (std::regex_match(p_objReq.path, stRoute.objPattern)) {
            if (std::find(vecMethods.begin(), vecMethods.end(), stRoute.strMethod) == vecMethods.end())
                vecMethods.push_back(stRoute.strMethod);
        }
    }
    if (vecMethods.empty()) return refused(404, "no such resource");
    const std::string strMethod = p_objReq.method == "HEAD" ? "GET" : p_objReq.method;
    if (std::find(vecMethods.begin(), vecMethods.end(), strMethod) == vecMethods.end()) {
        std::string strAllow;
        for (const std::string& strOne : vecMethods) {
            strAllow += (strAllow.empty() ? "" : ", ") + strOne;
            if (strOne == "GET") strAllow += ", HEAD";
        }
        p_objRes.set_header("Allow", strAllow);
        return refused(405, p_objReq.method + " is not allowed here (" + strAllow + ")");
    }
    if (strMethod == "GET" && hasBody(p_objReq)) return refused(400, "a GET request has no body");
    if (m_fnGuard) {
        HR eHandled = m_fnGuard(p_objReq, p_objRes);
        if (eHandled == HR::Handled && hasBody(p_objReq)) closeAfterResponse();
        return eHandled;
    }
    return HR::Unhandled;
}

std::string CtlHttpServer::admit(Conn& p_stConn) {
    std::lock_guard<std::mutex> objGuard(m_objLock);
    auto it = m_mapPerClient.find(p_stConn.strClient);
    if (it != m_mapPerClient.end() && it->second >= m_stLimits.nMaxPerClient)
        return "too many connections from this address (at most " + std::to_string(m_stLimits.nMaxPerClient) +
               "); try again";
    const int64_t nNow = nowMs();
    if (m_nOpen.load() >= m_stLimits.nMaxConnections) {
        Conn* pVictim = victimFor(p_stConn.strClient, nNow);
        if (!pVictim)
            return "too many connections (at most " + std::to_string(m_stLimits.nMaxConnections) +
                   " in all); try again";
        // Its thread wakes to an end of input and closes: the place is the
        // newcomer's now.
        pVictim->bEvicted = true;
        release(*pVictim);
        ::shutdown(pVictim->nFd, SHUT_RD);
        ++m_nEvicted;
    }
    ++m_mapPerClient[p_stConn.strClient];
    ++m_nOpen;
    m_vecConns.push_back(&p_stConn);
    p_stConn.bPlaced = true;
    p_stConn.bHeadWait = true;
    p_stConn.nHeadSince = nNow;
    return "";
}

// Under the lock: the connection to close for a newcomer from p_strClient,
// or none. Only one still waiting for its request head (or TLS handshake)
// gives way, from an address holding more places than the newcomer's:
// two more at least, or one more when it has waited past the head deadline
// (so that equal shares stay put). The address holding the most first, its
// fresh connections before its idle kept-alive ones, the oldest first.
CtlHttpServer::Conn* CtlHttpServer::victimFor(const std::string& p_strClient, int64_t p_nNow) {
    auto countOf = [this](const std::string& p_strAddress) {
        auto it = m_mapPerClient.find(p_strAddress);
        return it == m_mapPerClient.end() ? size_t(0) : it->second;
    };
    const size_t nNewcomer = countOf(p_strClient);
    Conn* pBest = nullptr;
    size_t nBestCount = 0;
    for (Conn* pConn : m_vecConns) {
        if (!pConn->bHeadWait) continue;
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
        p_stConn.nHeadSince = nowMs();
        p_stConn.bAnswered = true;
    }
    return p_stConn.bPlaced;
}

bool CtlHttpServer::process_and_close_socket(socket_t p_nSock) {
    std::unique_ptr<Conn> pConn(new Conn);
    pConn->nFd = p_nSock;
    pConn->nStopFd = m_aStop[0];
    pConn->nWriteMs = m_stLimits.nWriteMs;
    pConn->strClient = peerOf(p_nSock, nullptr);
    int nYes = 1;
    setsockopt(p_nSock, IPPROTO_TCP, TCP_NODELAY, &nYes, sizeof nYes);
    int nFlags = fcntl(p_nSock, F_GETFL, 0);
    fcntl(p_nSock, F_SETFL, nFlags | O_NONBLOCK);
    const std::string strWhy = m_bStopping ? "the server is stopping" : admit(*pConn);
    if (strWhy.empty() && t_bAdmitting) {
        t_pAdmitted = pConn.release();  // served on a thread of its own
        return true;
    }
    finish(*pConn.release(), strWhy);
    return strWhy.empty();
}

// Serves an admitted connection (p_strRefusal empty), or turns it away with
// that reason; then closes it and frees its place.
void CtlHttpServer::finish(Conn& p_stConn, const std::string& p_strRefusal) {
    std::unique_ptr<Conn> pConn(&p_stConn);
    if (p_strRefusal.empty()) {
        pConn->vecBuf.resize(std::max(pConn->vecBuf.size(), m_stLimits.nHeaderMax + 1024));
        serve(*pConn);
    } else {
        ++m_nRefused;
        if (!m_pTls) {
            // Said once, without waiting: a client that reads nothing costs nothing.
            const std::string strAnswer =
                ctlHttpClosingAnswer(503, "application/json", ctlHttpErrorBody(p_strRefusal), "Retry-After: 1\r\n");
            ssize_t nIgnored = ::send(pConn->nFd, strAnswer.data(), strAnswer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            (void)nIgnored;
        }
        ::shutdown(pConn->nFd, SHUT_WR);
        // What the client sent already is read, so that the close is not a
        // reset that could take the answer with it.
        char aDrop[4096];
        for (size_t nDropped = 0; nDropped < LINGER_BYTES;) {
            ssize_t nRead = ::recv(pConn->nFd, aDrop, sizeof aDrop, MSG_DONTWAIT);
            if (nRead <= 0) break;
            nDropped += static_cast<size_t>(nRead);
        }
    }
    {
        std::lock_guard<std::mutex> objGuard(m_objLock);
        release(*pConn);
    }
    if (pConn->pSsl) SSL_free(pConn->pSsl);
    ::close(pConn->nFd);
}

// A client speaking plain HTTP to the TLS port is told, briefly, where the
// console is, rather than reset. True when the connection is done with.
bool CtlHttpServer::plainOnTlsPort(Conn& p_stConn, int64_t p_nUntil) {
    unsigned char nFirst = 0;
    if (!p_stConn.wait(POLLIN, p_nUntil) || ::recv(p_stConn.nFd, &nFirst, 1, MSG_PEEK) != 1) return true;
    if (nFirst == 0x16) return false;        // a TLS handshake record
    if (!std::isupper(nFirst)) return true;  // neither TLS nor HTTP
    int nPort = 0;
    std::string strHost = localOf(p_stConn.nFd, &nPort);
    if (strHost.find(':') != std::string::npos) strHost = "[" + strHost + "]";
    const std::string strUrl = "https://" + strHost + ":" + std::to_string(nPort) + "/";
    const std::string strAnswer = ctlHttpClosingAnswer(
        400, "text/html; charset=utf-8",
        "<!DOCTYPE html>\n<title>HTTPS only</title>\n<p>This port speaks HTTPS only: open <a href=\"" + strUrl + "\">" +
            strUrl + "</a></p>\n");
    p_stConn.sendAll(strAnswer.data(), strAnswer.size());
    ::shutdown(p_stConn.nFd, SHUT_WR);
    linger(p_stConn, LINGER_MS);
    return true;
}

// Reads until the buffer holds a whole request head, each line checked as
// it arrives, so that a bad one is refused at once. 0 when the head is
// there and sound; -1 when the connection ended, timed out, was stopped or
// lost its place; else the status to refuse it with, p_strWhy the reason.
int CtlHttpServer::readHead(Conn& p_stConn, std::string& p_strWhy) {
    Conn& c = p_stConn;
    size_t nScan = c.nBufOff;
    bool bRequestLine = true;
    int nHosts = 0;
    for (;;) {
        for (;;) {
            const char* pBuf = c.vecBuf.data();
            const void* pNl = std::memchr(pBuf + nScan, '\n', c.nBufLen - nScan);
            if (!pNl) break;
            const size_t nNext = static_cast<size_t>(static_cast<const char*>(pNl) - pBuf) + 1;
            size_t nLineEnd = nNext - 1;
            if (nLineEnd > nScan && pBuf[nLineEnd - 1] == '\r') --nLineEnd;
            const std::string strLine(pBuf + nScan, nLineEnd - nScan);
            nScan = nNext;
            if (bRequestLine) {
                if (strLine.empty()) {
                    c.nBufOff = nScan;  // blank lines before a request are ignored
                    continue;
                }
                if (nScan - c.nBufOff > CTL_HTTP_REQUEST_LINE_MAX) {
                    p_strWhy = "the request target is too long (more than 8 KiB)";
                    return 414;
                }
                int nStatus = ctlHttpCheckRequestLine(strLine, p_strWhy);
                if (nStatus) return nStatus;
                bRequestLine = false;
                continue;
            }
            if (strLine.empty()) {
                if (nScan - c.nBufOff <= m_stLimits.nHeaderMax) return 0;
                p_strWhy = "bad request: the request head is larger than " +
                           std::to_string(m_stLimits.nHeaderMax / 1024) + " KiB";
                return 400;
            }
            int nStatus = ctlHttpCheckHeaderLine(strLine, nHosts, p_strWhy);
            if (nStatus) return nStatus;
        }
        if (bRequestLine && c.nBufLen - c.nBufOff > CTL_HTTP_REQUEST_LINE_MAX) {
            p_strWhy = "the request target is too long (more than 8 KiB)";
            return 414;
        }
        if (c.nBufLen - c.nBufOff > m_stLimits.nHeaderMax) {
            p_strWhy =
                "bad request: the request head is larger than " + std::to_string(m_stLimits.nHeaderMax / 1024) + " KiB";
            return 400;
        }
        if (c.nBufLen == c.vecBuf.size()) {
            std::memmove(c.vecBuf.data(), c.vecBuf.data() + c.nBufOff, c.nBufLen - c.nBufOff);
            nScan -= c.nBufOff;
            c.nBufLen -= c.nBufOff;
            c.nBufOff = 0;
        }
        ssize_t nRead = c.recvSome(c.vecBuf.data() + c.nBufLen, c.vecBuf.size() - c.nBufLen, c.nDeadline);
        if (nRead <= 0 || c.bEvicted) return -1;
        c.nBufLen += static_cast<size_t>(nRead);
    }
}

void CtlHttpServer::answerAndClose(Conn& p_stConn, int p_nStatus, const std::string& p_strWhy) {
    const std::string strAnswer = ctlHttpClosingAnswer(p_nStatus, "application/json", ctlHttpErrorBody(p_strWhy));
    p_stConn.sendAll(strAnswer.data(), strAnswer.size());
}

void CtlHttpServer::serve(Conn& p_stConn) {
    const int64_t nUntil = nowMs() + m_stLimits.nRequestMs;
    if (m_pTls) {
        if (plainOnTlsPort(p_stConn, nUntil)) return;
        p_stConn.pSsl = SSL_new(m_pTls->pCtx);
        if (!p_stConn.pSsl || SSL_set_fd(p_stConn.pSsl, p_stConn.nFd) != 1) return;
        for (;;) {
            int nRet = SSL_accept(p_stConn.pSsl);
            if (nRet == 1) break;
            int nErr = SSL_get_error(p_stConn.pSsl, nRet);
            bool bWait = (nErr == SSL_ERROR_WANT_READ && p_stConn.wait(POLLIN, nUntil)) ||
                         (nErr == SSL_ERROR_WANT_WRITE && p_stConn.wait(POLLOUT, nUntil));
            if (!bWait || p_stConn.bEvicted) {
                ERR_clear_error();
                return;
            }
        }
    }
    ConnStream objStream(p_stConn);
    t_pConn = &p_stConn;
    bool bLinger = false;
    // The first request's deadline runs from the connection's start; a
    // later one's from its first byte, after at most the idle timeout.
    const int64_t nFirstDeadline = nUntil;
    for (size_t nRequest = 0; !m_bStopping; ++nRequest) {
        const int64_t nIdleUntil = nRequest == 0 ? nFirstDeadline : nowMs() + m_stLimits.nIdleMs;
        if (!p_stConn.buffered() && !p_stConn.wait(POLLIN, nIdleUntil)) break;
        p_stConn.nDeadline = nRequest == 0 ? nFirstDeadline : nowMs() + m_stLimits.nRequestMs;
        p_stConn.bDeadlineHit = false;
        p_stConn.bCloseAfter = false;
        p_stConn.bHeadOut = false;
        p_stConn.nReadThisRequest = 0;
        p_stConn.nWrittenThisRequest = 0;
        std::string strWhy;
        const int nHead = readHead(p_stConn, strWhy);
        if (p_stConn.bStopped) break;
        if (nHead > 0) {
            answerAndClose(p_stConn, nHead, strWhy);
            bLinger = true;
            break;
        }
        if (nHead < 0) {
            // Part of a head, then nothing in time (or the place went to a
            // newcomer): told so; nothing at all: closed quietly.
            if (p_stConn.nBufLen > p_stConn.nBufOff && (p_stConn.bDeadlineHit || p_stConn.bEvicted)) {
                answerAndClose(p_stConn, 408,
                               p_stConn.bEvicted ? "the request head did not arrive in time"
                                                 : "the request did not arrive in time");
                bLinger = !p_stConn.bEvicted;
            }
            break;
        }
        if (!waitingForHead(p_stConn, false)) break;
        // A chunked body of tiny chunks carries several times its size.
        p_stConn.nReadCap = m_stLimits.nHeaderMax + 8 * m_stLimits.nBodyMax + 4096;
        bool bClosed = false;
        const bool bLast = nRequest + 1 >= m_stLimits.nKeepAliveRequests;
        bool bOk = process_request(objStream, bLast, bClosed, [&](httplib::Request& p_objReq) {
            (void)p_objReq;
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
            p_objReq.ssl = p_stConn.pSsl;
#endif
        });
        if (p_stConn.bStopped) break;
        if (p_stConn.bDeadlineHit && p_stConn.nWrittenThisRequest == 0 && p_stConn.nReadThisRequest > 0) {
            answerAndClose(p_stConn, 408, "the request did not arrive in time");
            bLinger = true;
            break;
        }
        if (p_stConn.bCloseAfter || p_stConn.bDeadlineHit || p_stConn.nReadThisRequest >= p_stConn.nReadCap) {
            bLinger = true;
            break;
        }
        if (!bOk || bClosed || bLast) break;
        if (!waitingForHead(p_stConn, true)) break;
    }
    t_pConn = nullptr;
    if (p_stConn.pSsl && !p_stConn.bStopped && !p_stConn.bEvicted) SSL_shutdown(p_stConn.pSsl);
    ::shutdown(p_stConn.nFd, SHUT_WR);
    if (bLinger && !p_stConn.bStopped) linger(p_stConn, LINGER_MS);
}

void CtlHttpServer::linger(Conn& p_stConn, int p_nMs) {
    // Read and drop what the client still sends for a moment: closed with
    // unread bytes, the socket would reset and the answer could be lost.
    const int64_t nLingerUntil = nowMs() + p_nMs;
    size_t nDropped = 0;
    char aDrop[4096];
    while (nDropped < LINGER_BYTES && p_stConn.wait(POLLIN, nLingerUntil)) {
        ssize_t nRead = ::recv(p_stConn.nFd, aDrop, sizeof aDrop, 0);
        if (nRead <= 0 && !(nRead < 0 && (errno == EAGAIN || errno == EINTR))) break;
        if (nRead > 0) nDropped += static_cast<size_t>(nRead);
    }
}
