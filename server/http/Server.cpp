// SPDX-License-Identifier: Apache-2.0
#include "http/Server.h"
#include "http/Conn.h"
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
#include <unistd.h>
#include <cerrno>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

namespace {

// Threads beyond the connection cap: those of connections that gave their
// place to a newcomer and are ending.
const size_t THREAD_SLACK = 16;
// One MiB for a connection's thread, so 100 of them reserve about 100 MiB of address space.
// Request handlers run on this stack, so their recursion and local arrays must fit in it.
const size_t THREAD_STACK = 1024 * 1024;
// An address family other than IPv4 and IPv6 gives an empty text and port 0. p_pPort may be null.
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

}  // namespace

// When getpeername fails, for instance because the client is gone already, the text is empty and
// *p_pPort is left as it was.
std::string ctlHttpPeerOf(int p_nFd, int* p_pPort) {
    sockaddr_storage stAddr = {};
    socklen_t nLen = sizeof stAddr;
    if (getpeername(p_nFd, reinterpret_cast<sockaddr*>(&stAddr), &nLen) != 0) return "";
    return addressText(stAddr, p_pPort);
}

std::string ctlHttpLocalOf(int p_nFd, int* p_pPort) {
    sockaddr_storage stAddr = {};
    socklen_t nLen = sizeof stAddr;
    if (getsockname(p_nFd, reinterpret_cast<sockaddr*>(&stAddr), &nLen) != 0) return "";
    return addressText(stAddr, p_pPort);
}

namespace {

// A Content-Length of "0" or "000" counts as no body, and a Transfer-Encoding header counts as one
// whatever its value. preRoute uses this to decide whether a refusal leaves unread bytes on the
// connection.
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

// The reason may repeat text from the request, such as its method. With the replace handler, bytes
// that are not valid UTF-8 become U+FFFD; the default handler would throw.
std::string ctlHttpErrorBody(const std::string& p_strWhy) {
    return nlohmann::json{{"error", p_strWhy}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

namespace {

// The connection that serve is working on in this thread. Handlers get just a request and a
// response, so closeAfterResponse and requestTimedOut find their connection through this; in a
// thread a handler starts itself it is null.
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

    // Bytes already taken from the socket into the buffer must be asked for first: polling the
    // socket would not show them.
    bool is_readable() const override {
        if (m_stConn.buffered()) return true;
        return m_stConn.wait(POLLIN, m_stConn.nDeadline);
    }
    bool is_writable() const override {
        pollfd stFd{m_stConn.nFd, POLLOUT, 0};
        return ::poll(&stFd, 1, m_stConn.nWriteMs) > 0 && !(stFd.revents & (POLLERR | POLLHUP | POLLNVAL));
    }
    // Hands out buffered bytes first and goes to the socket when there are none left. What lies
    // beyond the current request stays in vecBuf for the next readHead. A spent budget is reported
    // as an error: with nReadCap 10000 and 9900 read, a call for 4096 gets at most 100 bytes and
    // the next one -1.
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
            // Index 9 is the first digit of the status, as in "HTTP/1.1 200", so a 100 Continue
            // leaves the flag unset for the real head. Once it is set, body bytes that happen to
            // begin like a status line pass unchanged.
            c.bHeadOut = true;
            if (c.bCloseAfter) {
                const std::string strHead = ctlHttpSayingClose(std::string(p_pData, p_nSize));
                if (!c.sendAll(strHead.data(), strHead.size())) return -1;
                // The caller's own size is reported although the rewritten head has another
                // length; a different count would look to cpp-httplib like a partial write.
                c.nWrittenThisRequest += p_nSize;
                return static_cast<ssize_t>(p_nSize);
            }
        }
        if (!c.sendAll(p_pData, p_nSize)) return -1;
        c.nWrittenThisRequest += p_nSize;
        return static_cast<ssize_t>(p_nSize);
    }
    void get_remote_ip_and_port(std::string& p_strIp, int& p_nPort) const override {
        p_strIp = ctlHttpPeerOf(m_stConn.nFd, &p_nPort);
    }
    void get_local_ip_and_port(std::string& p_strIp, int& p_nPort) const override {
        p_strIp = ctlHttpLocalOf(m_stConn.nFd, &p_nPort);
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
    // How long an admitted connection waits for a thread to end.
    static constexpr int THREAD_WAIT_MS = 250;
    Queue(CtlHttpServer& p_objServer, size_t p_nMaxThreads) : m_objServer(p_objServer), m_nMax(p_nMaxThreads) {}
    // The task is cpp-httplib's call for one accepted socket. With t_bAdmitting set it just admits
    // and leaves the connection in t_pAdmitted; null afterwards means that it was refused and
    // closed already. Since this is the accepting thread, the wait below holds up further
    // accepting, which is why it is short.
    void enqueue(std::function<void()> p_fnTask) override {
        t_bAdmitting = true;
        t_pAdmitted = nullptr;
        p_fnTask();  // process_and_close_socket, on this thread
        t_bAdmitting = false;
        Conn* pConn = t_pAdmitted;
        t_pAdmitted = nullptr;
        if (!pConn) return;
        {
            std::unique_lock<std::mutex> objGuard(m_objLock);
            // A connection that just gave its place to this one ends its
            // thread a moment later: wait that moment rather than refuse.
            m_objDone.wait_for(objGuard, std::chrono::milliseconds(THREAD_WAIT_MS),
                               [this]() { return m_nRunning < m_nMax; });
            if (m_nRunning < m_nMax) {
                // run takes over the task once the thread has started; if it does not start, the
                // task is deleted here and the connection is turned away below.
                auto* pTask = new Task{this, pConn};
                pthread_attr_t stAttr;
                pthread_attr_init(&stAttr);
                pthread_attr_setstacksize(&stAttr, THREAD_STACK);
                pthread_attr_setdetachstate(&stAttr, PTHREAD_CREATE_DETACHED);
                pthread_t nThread;
                bool bStarted = pthread_create(&nThread, &stAttr, &Queue::run, pTask) == 0;
                pthread_attr_destroy(&stAttr);
                if (bStarted) {
                    // Counted after the thread has started but still under m_objLock. run needs
                    // the same lock to count down, so even a thread that ends at once cannot do so
                    // before this.
                    ++m_nRunning;
                    return;
                }
                delete pTask;
            }
        }
        // The connection still holds the place admit gave it; finish frees that and deletes the
        // connection. The queue's lock is released by now, so ending threads can count down
        // meanwhile.
        m_objServer.finish(*pConn, "the server is busy; try again");
    }
    // The threads are detached and cannot be joined, so the count stands in for joining them. This
    // does not tell them to stop: stopAll does that.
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
        // finish owns the connection from here and uses the server, so it must be over before the
        // count goes down and lets shutdown return.
        pQueue->m_objServer.finish(*pTask->pConn, "");
        pTask.reset();
        // Counting and notifying under the lock keeps shutdown from returning, and the queue from
        // being destroyed, while m_objDone is still in use here.
        std::lock_guard<std::mutex> objGuard(pQueue->m_objLock);
        --pQueue->m_nRunning;
        pQueue->m_objDone.notify_all();  // a waiting newcomer, or the shutdown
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
    // When the pipe cannot be made both ends are -1, which stopAll and the destructor test for
    // before they use them.
    if (::pipe2(m_aStop, O_CLOEXEC | O_NONBLOCK) != 0) m_aStop[0] = m_aStop[1] = -1;
    // cpp-httplib calls this when it starts listening, so the thread cap comes from the limits in
    // force then: 64 connections would give 80 threads.
    new_task_queue = [this]() { return new Queue(*this, m_stLimits.nMaxConnections + THREAD_SLACK); };
    // Assigns the limits to themselves; the point is to pass the defaults on to cpp-httplib.
    setLimits(m_stLimits);
    set_tcp_nodelay(true);
    // A body that will be refused is not asked for.
    set_expect_100_continue_handler([this](const httplib::Request& p_objReq, httplib::Response& p_objRes) {
        const std::string strLength = p_objReq.get_header_value("Content-Length");
        // A number of up to 18 digits fits in 64 bits, so std::stoull cannot overflow; a longer
        // text is taken as too large unread. A shorter one that is not a number passes here and is
        // refused by preRoute.
        bool bTooLong = strLength.size() > 18 ||
                        (!strLength.empty() && strLength.find_first_not_of("0123456789") == std::string::npos &&
                         std::stoull(strLength) > m_stLimits.nBodyMax);
        if (!bTooLong) return 100;
        // The client may send the body in spite of the refusal, and on a connection kept open it
        // would be read as the next request.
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

// The division rounds down: a limit of 65536 bytes is told as 64 KiB, one of 1500 as 1 KiB.
std::string CtlHttpServer::tooLarge() const {
    return "the request body is too large (more than " + std::to_string(m_stLimits.nBodyMax / 1024) + " KiB)";
}

// No lock is taken here, while connection threads read m_stLimits as they serve, so set the limits
// before the server listens.
void CtlHttpServer::setLimits(const SensorServerLimits& p_stLimits) {
    m_stLimits = p_stLimits;
    set_payload_max_length(m_stLimits.nBodyMax);
    set_keep_alive_max_count(m_stLimits.nKeepAliveRequests);
}

// Calling listen again on a socket that already listens changes its backlog. Before the socket
// exists this does nothing.
void CtlHttpServer::widenBacklog() {
    socket_t nSock = svr_sock_;
    if (nSock != INVALID_SOCKET) ::listen(nSock, SOMAXCONN);
}

// exchange returns the old value, so the byte is written on the first call alone, while stop runs
// on later calls too. The flag is set before the write, so a thread woken by the pipe finds
// m_bStopping true.
void CtlHttpServer::stopAll() {
    if (!m_bStopping.exchange(true) && m_aStop[1] >= 0) {
        ssize_t nIgnored = ::write(m_aStop[1], "x", 1);
        (void)nIgnored;
    }
    stop();
}

// Call it on the thread that serves the request, before the answer's head is written:
// ConnStream::write looks at the flag then to put "Connection: close" in. Set later, the
// connection still closes but the head has not said so.
void CtlHttpServer::closeAfterResponse() {
    if (t_pConn) t_pConn->bCloseAfter = true;
}

bool CtlHttpServer::requestTimedOut() { return t_pConn && t_pConn->bDeadlineHit; }

// The pattern is kept a second time in m_vecRoutes, where preRoute looks up which methods a path
// has. A route registered past this method would be answered 404 there. Register before listening,
// since the list has no lock.
CtlHttpServer& CtlHttpServer::Get(const std::string& p_strPattern, Handler p_fnHandler) {
    m_vecRoutes.push_back({"GET", std::regex(p_strPattern)});
    httplib::Server::Get(p_strPattern, std::move(p_fnHandler));
    return *this;
}

// Registered with a content reader so that readBody collects the body under this server's limit
// and picks the status when that fails. The handler still finds the whole body in its request.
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
    // A copy, because the request given is const and the handler expects the body in it.
    httplib::Request objReq = p_objReq;
    const std::string strLength = p_objReq.get_header_value("Content-Length");
    // preRoute has run by now and refused a Content-Length with anything but digits, so
    // std::stoull below has a number to read.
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
        // Checked before appending, so the collected body stays within the limit; a body of
        // exactly nBodyMax passes. For a chunked body, which declares no length, this is the check
        // that counts.
        if (objReq.body.size() + p_nSize > m_stLimits.nBodyMax) {
            bOver = true;
            return false;
        }
        objReq.body.append(p_pData, p_nSize);
        return true;
    });
    // Stopping the reader makes it return false as well, so bOver must be looked at before bRead
    // or an oversized body would be answered 400.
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

// Runs before a request is routed, and the first check that fails decides the answer. How the body
// is framed comes first, then path and method, then the guard. Handled means that p_objRes is the
// answer; Unhandled lets cpp-httplib go on to the handler.
httplib::Server::HandlerResponse CtlHttpServer::preRoute(const httplib::Request& p_objReq,
                                                         httplib::Response& p_objRes) {
    using HR = httplib::Server::HandlerResponse;
    auto refused = [&](int p_nStatus, const std::string& p_strWhy) {
        // An unread body would be taken for the next request, so the connection closes; a refused
        // request without a body may keep it.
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
        // The two could disagree on where the body ends, and with that on where the next request
        // begins.
        if (p_objReq.has_header("Content-Length")) return refused(400, "both Content-Length and Transfer-Encoding");
    }
    const std::string strLength = p_objReq.get_header_value("Content-Length");
    if (!strLength.empty() && strLength.find_first_not_of("0123456789") != std::string::npos)
        return refused(400, "Content-Length is not a number");
    if (p_objReq.has_header("Content-Encoding") &&
        !ctlHttpSameNoCase(p_objReq.get_header_value("Content-Encoding"), "identity"))
        return refused(415, "compressed request bodies are not accepted (no Content-Encoding)");

    // Gathers the methods of the routes whose pattern matches the whole path, each once. None
    // means 404; some, but not the one asked for, means 405.
    std::vector<std::string> vecMethods;
    for (const Route& stRoute : m_vecRoutes) {
        if (std::regex_match(p_objReq.path, stRoute.objPattern)) {
            if (std::find(vecMethods.begin(), vecMethods.end(), stRoute.strMethod) == vecMethods.end())
                vecMethods.push_back(stRoute.strMethod);
        }
    }
    if (vecMethods.empty()) return refused(404, "no such resource");
    // HEAD is served by the GET routes, so the body check further down holds for it as well.
    const std::string strMethod = p_objReq.method == "HEAD" ? "GET" : p_objReq.method;
    if (std::find(vecMethods.begin(), vecMethods.end(), strMethod) == vecMethods.end()) {
        std::string strAllow;
        for (const std::string& strOne : vecMethods) {
            // A path with GET and then POST registered gives "GET, HEAD, POST".
            strAllow += (strAllow.empty() ? "" : ", ") + strOne;
            if (strOne == "GET") strAllow += ", HEAD";
        }
        p_objRes.set_header("Allow", strAllow);
        return refused(405, p_objReq.method + " is not allowed here (" + strAllow + ")");
    }
    if (strMethod == "GET" && hasBody(p_objReq)) return refused(400, "a GET request has no body");
    if (m_fnGuard) {
        HR eHandled = m_fnGuard(p_objReq, p_objRes);
        // The guard may have answered without reading the body, so the same rule as in refused
        // applies.
        if (eHandled == HR::Handled && hasBody(p_objReq)) closeAfterResponse();
        return eHandled;
    }
    return HR::Unhandled;
}

// Called by cpp-httplib for an accepted socket. Within Queue::enqueue it hands an admitted
// connection over through t_pAdmitted; otherwise it serves it on the calling thread. strClient
// must be filled in before admit, which counts places by it.
bool CtlHttpServer::process_and_close_socket(socket_t p_nSock) {
    std::unique_ptr<Conn> pConn(new Conn);
    pConn->nFd = p_nSock;
    pConn->nStopFd = m_aStop[0];
    pConn->nWriteMs = m_stLimits.nWriteMs;
    pConn->strClient = ctlHttpPeerOf(p_nSock, nullptr);
    int nYes = 1;
    setsockopt(p_nSock, IPPROTO_TCP, TCP_NODELAY, &nYes, sizeof nYes);
    int nFlags = fcntl(p_nSock, F_GETFL, 0);
    // Non-blocking, so that SSL_accept in serve returns instead of waiting and the deadline can be
    // kept by polling.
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
    // Takes ownership of what was passed by reference: the caller must not touch the connection
    // after this call.
    std::unique_ptr<Conn> pConn(&p_stConn);
    if (p_strRefusal.empty()) {
        // The 1024 bytes beyond nHeaderMax keep room for reading: readHead refuses a head once
        // more than nHeaderMax bytes of it are buffered, so after moving the rest to the front
        // there is space left.
        pConn->vecBuf.resize(std::max(pConn->vecBuf.size(), m_stLimits.nHeaderMax + 1024));
        serve(*pConn);
    } else {
        ++m_nRefused;
        // On a TLS port the client awaits a handshake, so a plain answer would mean nothing to it
        // and none is sent.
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
        // This may run on the accepting thread, so it takes what is there without waiting and
        // stops at a fixed amount, however fast the client sends.
        for (size_t nDropped = 0; nDropped < CTL_HTTP_LINGER_BYTES;) {
            ssize_t nRead = ::recv(pConn->nFd, aDrop, sizeof aDrop, MSG_DONTWAIT);
            if (nRead <= 0) break;
            nDropped += static_cast<size_t>(nRead);
        }
    }
    {
        // Does nothing when the connection was not admitted or was evicted before. It must come
        // before the close: evict calls shutdown on nFd under this lock, and after the close that
        // number may belong to another connection. m_vecConns also holds a plain pointer to the
        // object deleted here.
        std::lock_guard<std::mutex> objGuard(m_objLock);
        release(*pConn);
    }
    // SSL_set_fd leaves the descriptor with the caller, so it is closed separately below.
    if (pConn->pSsl) SSL_free(pConn->pSsl);
    ::close(pConn->nFd);
}

// Reads until the buffer holds a whole request head, each line checked as
// it arrives, so that a bad one is refused at once. 0 when the head is
// there and sound; -1 when the connection ended, timed out, was stopped or
// lost its place; else the status to refuse it with, p_strWhy the reason.
int CtlHttpServer::readHead(Conn& p_stConn, std::string& p_strWhy) {
    Conn& c = p_stConn;
    // nScan moves on from line to line, while nBufOff stays at the request's first byte, so that
    // cpp-httplib can read the same head again through ConnStream.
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
            // A line may end in CRLF or in LF alone; the comparison with nScan keeps an empty line
            // from looking at the byte before it.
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
        // No line end has come yet, so a request line that is too long is refused here without
        // waiting for its end.
        if (bRequestLine && c.nBufLen - c.nBufOff > CTL_HTTP_REQUEST_LINE_MAX) {
            p_strWhy = "the request target is too long (more than 8 KiB)";
            return 414;
        }
        if (c.nBufLen - c.nBufOff > m_stLimits.nHeaderMax) {
            p_strWhy =
                "bad request: the request head is larger than " + std::to_string(m_stLimits.nHeaderMax / 1024) + " KiB";
            return 400;
        }
        // Requests handled earlier leave nBufOff above 0. Moving the rest to the front shifts the
        // three positions alike: offset 3000, scan 3200 and length 17408 become 0, 200 and 14408.
        if (c.nBufLen == c.vecBuf.size()) {
            std::memmove(c.vecBuf.data(), c.vecBuf.data() + c.nBufOff, c.nBufLen - c.nBufOff);
            nScan -= c.nBufOff;
            c.nBufLen -= c.nBufOff;
            c.nBufOff = 0;
        }
        ssize_t nRead = c.recvSome(c.vecBuf.data() + c.nBufLen, c.vecBuf.size() - c.nBufLen, c.nDeadline);
        // evict shuts down the reading side, which ends a waiting read; the flag is tested too,
        // for bytes that came in just before.
        if (nRead <= 0 || c.bEvicted) return -1;
        c.nBufLen += static_cast<size_t>(nRead);
    }
}

// Sends the answer and no more: the caller leaves its loop, and finish closes the socket. Use it
// while nothing of another answer has been written.
void CtlHttpServer::answerAndClose(Conn& p_stConn, int p_nStatus, const std::string& p_strWhy) {
    const std::string strAnswer = ctlHttpClosingAnswer(p_nStatus, "application/json", ctlHttpErrorBody(p_strWhy));
    p_stConn.sendAll(strAnswer.data(), strAnswer.size());
}

void CtlHttpServer::serve(Conn& p_stConn) {
    // One deadline for the TLS handshake and the first request together, so a slow handshake
    // leaves less time for the request.
    const int64_t nUntil = ctlHttpNowMs() + m_stLimits.nRequestMs;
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
                // OpenSSL's error queue belongs to the thread, and entries left in it could
                // mislead a later SSL_get_error there.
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
        const int64_t nIdleUntil = nRequest == 0 ? nFirstDeadline : ctlHttpNowMs() + m_stLimits.nIdleMs;
        // A client may send its next request before the last answer; those bytes are in the buffer
        // already and need no wait.
        if (!p_stConn.buffered() && !p_stConn.wait(POLLIN, nIdleUntil)) break;
        p_stConn.nDeadline = nRequest == 0 ? nFirstDeadline : ctlHttpNowMs() + m_stLimits.nRequestMs;
        // These values belong to one request. With bHeadOut left set, for instance, write would
        // not rewrite the next answer's head.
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
                // An evicted connection has no place any more and its reading side is shut down,
                // so there is nothing to linger for.
                bLinger = !p_stConn.bEvicted;
            }
            break;
        }
        // From here on victimFor passes this connection over, so a request being handled is not
        // cut off for a newcomer. False means that the place went just before.
        if (!waitingForHead(p_stConn, false)) break;
        // A chunked body of tiny chunks carries several times its size.
        p_stConn.nReadCap = m_stLimits.nHeaderMax + 8 * m_stLimits.nBodyMax + 4096;
        bool bClosed = false;
        // nRequest counts from 0: with a limit of 100, number 99 is the last.
        const bool bLast = nRequest + 1 >= m_stLimits.nKeepAliveRequests;
        bool bOk = process_request(objStream, bLast, bClosed, [&](httplib::Request& p_objReq) {
            (void)p_objReq;
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
            p_objReq.ssl = p_stConn.pSsl;
#endif
        });
        if (p_stConn.bStopped) break;
        // Answered here if nothing has been written yet; otherwise a second answer would land in
        // the middle of the first. readBody's own 408 counts as written.
        if (p_stConn.bDeadlineHit && p_stConn.nWrittenThisRequest == 0 && p_stConn.nReadThisRequest > 0) {
            answerAndClose(p_stConn, 408, "the request did not arrive in time");
            bLinger = true;
            break;
        }
        // In these cases part of the request may be unread, so where the next one starts is
        // unknown. The read budget leaves room for tiny chunks: one byte of body sent as "1",
        // CRLF, the byte, CRLF takes six bytes.
        if (p_stConn.bCloseAfter || p_stConn.bDeadlineHit || p_stConn.nReadThisRequest >= p_stConn.nReadCap) {
            bLinger = true;
            break;
        }
        if (!bOk || bClosed || bLast) break;
        // Makes the connection one that may give way again and restarts the time victimFor
        // measures its wait by.
        if (!waitingForHead(p_stConn, true)) break;
    }
    t_pConn = nullptr;
    // Sends the TLS closing notice without waiting for the client's; it must go out before the
    // writing side is shut down.
    if (p_stConn.pSsl && !p_stConn.bStopped && !p_stConn.bEvicted) SSL_shutdown(p_stConn.pSsl);
    ::shutdown(p_stConn.nFd, SHUT_WR);
    if (bLinger && !p_stConn.bStopped) linger(p_stConn, CTL_HTTP_LINGER_MS);
}

void CtlHttpServer::linger(Conn& p_stConn, int p_nMs) {
    // Read and drop what the client still sends for a moment: closed with
    // unread bytes, the socket would reset and the answer could be lost.
    // Its place is the first to go to a newcomer meanwhile: its work is done.
    {
        // admit and victimFor read bClosing under this lock.
        std::lock_guard<std::mutex> objGuard(m_objLock);
        p_stConn.bClosing = true;
    }
    const int64_t nLingerUntil = ctlHttpNowMs() + p_nMs;
    size_t nDropped = 0;
    char aDrop[4096];
    // Bounded by time and by bytes, so a client that keeps sending cannot hold the thread. The
    // bytes are thrown away, so under TLS they are read raw, without decrypting.
    while (nDropped < CTL_HTTP_LINGER_BYTES && p_stConn.wait(POLLIN, nLingerUntil)) {
        ssize_t nRead = ::recv(p_stConn.nFd, aDrop, sizeof aDrop, 0);
        if (nRead <= 0 && !(nRead < 0 && (errno == EAGAIN || errno == EINTR))) break;
        if (nRead > 0) nDropped += static_cast<size_t>(nRead);
    }
}
