// SPDX-License-Identifier: Apache-2.0
// The console's HTTP server: cpp-httplib's request handling over
// connections this class runs itself, so that what a client costs is
// bounded whatever it does (limits and timeouts: docs/web-console.md).
//
// - Each connection has its own thread, and connections are capped in all
//   and per client address: idle or slow clients cannot take the threads
//   that answer the others. With every place taken, a connection still
//   waiting for its request head gives its place to a newcomer (the
//   address holding the most first), so a crowd of slow clients cannot
//   keep others out.
// - The request head is read and checked here before cpp-httplib parses
//   it: a malformed one is refused once (400, 414, 501, 505) and the
//   connection closed; every answer after which it closes says so.
// - A request's headers and body must arrive within one deadline that is
//   not renewed by each byte; an idle kept-alive connection is closed after
//   its timeout; the bytes a request may send are bounded.
// - Every wait also watches a stop pipe, so stop() ends every connection
//   at once, whatever the clients do.
// - TCP_NODELAY on every connection; optional TLS (OpenSSL, Tls.cpp): TLS
//   1.2 with forward-secret AEAD suites only, and TLS 1.3.
// - POST bodies are read through a counting receiver, cut at the cap
//   whatever their framing (413); a connection whose body was not read
//   whole is closed after the answer.
// - A request for a path no route has is a 404, a method a path does not
//   take a 405 with Allow, before any body is read.
#pragma once
#include <httplib.h>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <vector>
#include "console/Server.h"

class CtlHttpServer : public httplib::Server {
public:
    CtlHttpServer();
    ~CtlHttpServer() override;

    // Before listening.
    void setLimits(const SensorServerLimits& p_stLimits);
    const SensorServerLimits& limits() const { return m_stLimits; }

    // TLS with a PEM certificate (chain) and key; false with p_strError set.
    // TLS 1.2 with forward-secret AEAD suites only, and TLS 1.3.
    // p_strWarning is set when the key file can be read by others than its owner.
    bool useTls(const std::string& p_strCert, const std::string& p_strKey, std::string& p_strError,
                std::string* p_pWarning = nullptr);
    bool tls() const { return m_pTls != nullptr; }

    // Routes: as cpp-httplib's, recorded for the 404 and 405 answers; a
    // POST handler gets the body read under the cap in req.body.
    CtlHttpServer& Get(const std::string& p_strPattern, Handler p_fnHandler);
    CtlHttpServer& Post(const std::string& p_strPattern, Handler p_fnHandler);
    // A pre-routing check run after the server's own (path, method, framing).
    void setGuard(HandlerWithResponse p_fnGuard) { m_fnGuard = std::move(p_fnGuard); }

    // After binding: a backlog of connections to accept as deep as the
    // system allows (cpp-httplib asks for 5; a burst of clients past it
    // would be dropped before this server could answer them).
    void widenBacklog();
    // Stops listening and ends every connection; from any thread.
    void stopAll();
    // Readable once the server stops: for waits of its own that must not
    // hold a stop up.
    int stopFd() const { return m_aStop[0]; }
    size_t openConnections() const { return m_nOpen.load(); }
    size_t refusedConnections() const { return m_nRefused.load(); }
    // Connections that gave their place to a newcomer.
    size_t evictedConnections() const { return m_nEvicted.load(); }

    // From a handler: close the connection after this answer (its body was
    // not read, or not read whole).
    static void closeAfterResponse();
    // From the error handler: the request being answered missed its deadline.
    static bool requestTimedOut();

    struct Tls;
    struct Conn;

private:
    class Queue;
    bool process_and_close_socket(socket_t p_nSock) override;
    // Why a connection is turned away, or empty when it has its place.
    std::string admit(Conn& p_stConn);
    void release(Conn& p_stConn);
    void evict(Conn& p_stConn);
    void finish(Conn& p_stConn, const std::string& p_strRefusal);
    Conn* victimFor(const std::string& p_strClient, int64_t p_nNow);
    bool waitingForHead(Conn& p_stConn, bool p_bWaiting);
    bool plainOnTlsPort(Conn& p_stConn, int64_t p_nUntil);
    int readHead(Conn& p_stConn, std::string& p_strWhy);
    void answerAndClose(Conn& p_stConn, int p_nStatus, const std::string& p_strWhy);
    void serve(Conn& p_stConn);
    void linger(Conn& p_stConn, int p_nMs);
    std::string tooLarge() const;
    httplib::Server::HandlerResponse preRoute(const httplib::Request& p_objReq, httplib::Response& p_objRes);
    void readBody(const Handler& p_fnHandler, const httplib::Request& p_objReq, httplib::Response& p_objRes,
                  const httplib::ContentReader& p_objReader);

    SensorServerLimits m_stLimits;
    std::unique_ptr<Tls> m_pTls;
    int m_aStop[2] = {-1, -1};  // readable once stopping
    std::atomic<bool> m_bStopping{false};
    std::atomic<size_t> m_nOpen{0};
    std::atomic<size_t> m_nRefused{0};
    std::atomic<size_t> m_nEvicted{0};
    std::mutex m_objLock;
    std::map<std::string, size_t> m_mapPerClient;
    std::vector<Conn*> m_vecConns;  // those holding a place
    struct Route {
        std::string strMethod;
        std::regex objPattern;
    };
    std::vector<Route> m_vecRoutes;
    HandlerWithResponse m_fnGuard;
};

// An error answer's JSON text for a refusal made before any route ran.
std::string ctlHttpErrorBody(const std::string& p_strWhy);
