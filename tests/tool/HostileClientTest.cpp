// SPDX-License-Identifier: Apache-2.0
// The web console under clients that do not play by the rules, over real
// sockets: each case of the table is sent as raw bytes, its answer checked,
// and after each the server must still answer a normal client at once and
// hold about the memory it held before. The server runs with short
// deadlines, so waiting for one takes a fraction of a second.
#ifdef SENSORCTL_WITH_SERVE
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include "sim/console/Server.h"
#include "SensorFixture.h"
#include "Simulator.h"

namespace {

const int REQUEST_MS = 1000;
const int IDLE_MS = 300;
const size_t BODY_MAX = 4096;
const size_t PER_CLIENT = 16;
// Sanitizer builds carry shadow memory and a quarantine of freed blocks:
// their footprint moves several times as far for the same work.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define HOSTILE_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define HOSTILE_SANITIZED 1
#endif
#endif
#ifdef HOSTILE_SANITIZED
const long MEMORY_FACTOR = 4;
#else
const long MEMORY_FACTOR = 1;
#endif
// Memory the server may gain over a case: far below what any of the
// bodies would take if it were kept (the largest is 300 MB).
const long MEMORY_SLACK_KB = 24 * 1024 * MEMORY_FACTOR;

int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

long rssKb() {
    std::ifstream objIn("/proc/self/status");
    std::string strLine;
    while (std::getline(objIn, strLine)) {
        if (strLine.compare(0, 6, "VmRSS:") == 0) return std::atol(strLine.c_str() + 6);
    }
    return 0;
}

// A raw client from a loopback address of its own choosing.
class Raw {
public:
    Raw(int p_nPort, const char* p_szFrom = "127.0.0.1") {
        m_nFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in stFrom = {};
        stFrom.sin_family = AF_INET;
        inet_pton(AF_INET, p_szFrom, &stFrom.sin_addr);
        ::bind(m_nFd, reinterpret_cast<sockaddr*>(&stFrom), sizeof stFrom);
        sockaddr_in stTo = {};
        stTo.sin_family = AF_INET;
        stTo.sin_port = htons(static_cast<uint16_t>(p_nPort));
        inet_pton(AF_INET, "127.0.0.1", &stTo.sin_addr);
        m_bConnected = ::connect(m_nFd, reinterpret_cast<sockaddr*>(&stTo), sizeof stTo) == 0;
    }
    ~Raw() {
        if (m_nFd >= 0) ::close(m_nFd);
    }
    bool connected() const { return m_bConnected; }
    // Sends without reading: for a thread that only drips bytes while
    // another waits for the answer.
    bool drip(const std::string& p_strData) {
        return ::send(m_nFd, p_strData.data(), p_strData.size(), MSG_NOSIGNAL | MSG_DONTWAIT) > 0;
    }
    // False once the server stopped taking bytes.
    bool send(const std::string& p_strData) {
        size_t nDone = 0;
        while (nDone < p_strData.size()) {
            pollfd stFd{m_nFd, POLLOUT, 0};
            if (::poll(&stFd, 1, 5000) <= 0) return false;
            ssize_t n = ::send(m_nFd, p_strData.data() + nDone, p_strData.size() - nDone, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (n <= 0) return false;
            nDone += static_cast<size_t>(n);
            readAvailable();
        }
        return true;
    }
    // What arrived so far, without waiting.
    void readAvailable() {
        char aBuf[8192];
        for (;;) {
            ssize_t n = ::recv(m_nFd, aBuf, sizeof aBuf, MSG_DONTWAIT);
            if (n > 0) {
                m_strIn.append(aBuf, static_cast<size_t>(n));
                continue;
            }
            // The end, or a reset: nothing more will come.
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) m_bClosed = true;
            return;
        }
    }
    // Waits up to p_nMs for an answer's status line, head and body (by its
    // Content-Length) or for the end of the connection.
    int status(int p_nMs = 10000) {
        const int64_t nUntil = nowMs() + p_nMs;
        while (!complete() && !m_bClosed && nowMs() < nUntil) {
            pollfd stFd{m_nFd, POLLIN, 0};
            if (::poll(&stFd, 1, static_cast<int>(std::max<int64_t>(1, nUntil - nowMs()))) > 0) readAvailable();
        }
        if (m_strIn.compare(0, 9, "HTTP/1.1 ") != 0) return 0;
        return std::atoi(m_strIn.c_str() + 9);
    }
    // Waits until the server closed the connection.
    bool closedWithin(int p_nMs) {
        const int64_t nUntil = nowMs() + p_nMs;
        while (!m_bClosed && nowMs() < nUntil) {
            pollfd stFd{m_nFd, POLLIN, 0};
            if (::poll(&stFd, 1, static_cast<int>(std::max<int64_t>(1, nUntil - nowMs()))) > 0) {
                size_t nBefore = m_strIn.size();
                readAvailable();
                if (!m_bClosed && m_strIn.size() == nBefore) m_bClosed = true;  // a reset
            }
        }
        return m_bClosed;
    }
    std::string head() const { return m_strIn.substr(0, m_strIn.find("\r\n\r\n")); }
    std::string body() const {
        size_t nEnd = m_strIn.find("\r\n\r\n");
        return nEnd == std::string::npos ? "" : m_strIn.substr(nEnd + 4);
    }
    void forget() { m_strIn.clear(); }
    // Ends the sending half only: the request is all there is.
    void halfClose() { ::shutdown(m_nFd, SHUT_WR); }

private:
    // A whole answer is in: its head, then as many bytes as its
    // Content-Length says (header names have no case); an answer without
    // one ends with the connection.
    bool complete() const {
        size_t nEnd = m_strIn.find("\r\n\r\n");
        if (nEnd == std::string::npos) return false;
        std::string strHead = m_strIn.substr(0, nEnd + 2);
        std::transform(strHead.begin(), strHead.end(), strHead.begin(),
                       [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
        const std::string strName = "\r\ncontent-length:";
        size_t nLen = strHead.find(strName);
        if (nLen == std::string::npos) return m_bClosed;
        size_t nValue = strHead.find_first_not_of(" \t", nLen + strName.size());
        if (nValue == std::string::npos || !std::isdigit(static_cast<unsigned char>(strHead[nValue]))) return m_bClosed;
        return m_strIn.size() >= nEnd + 4 + std::stoul(strHead.substr(nValue));
    }
    int m_nFd = -1;
    bool m_bConnected = false;
    bool m_bClosed = false;
    std::string m_strIn;
};

class HostileClientTest : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        CtlSettings stSettings;
        stSettings.strRoot = m_strRoot;
        stSettings.strSeed = SENSOR_SAMPLE_DIR;
        stSettings.bQuiet = true;
        std::string strError;
        ASSERT_TRUE(m_objSession.open(stSettings, strError)) << strError;
        m_pServer.reset(new CtlServer(m_objSession));
        CtlServeOptions stOptions;
        stOptions.nPort = 0;
        stOptions.strTool = SENSORCTL_TOOL_PATH;
        stOptions.stLimits = limits();
        stOptions.stLimits.nBodyMax = BODY_MAX;
        ASSERT_TRUE(m_pServer->bind(stOptions, strError)) << strError;
        m_objThread = std::thread([this]() { m_pServer->run(); });
        m_nPort = m_pServer->port();
        m_strHost = "Host: 127.0.0.1:" + std::to_string(m_nPort) + "\r\n";
    }

    void TearDown() override {
        if (m_objThread.joinable()) {
            m_pServer->stop();
            m_objThread.join();
        }
        m_pServer.reset();
        m_objSession.close();
        SandboxTest::TearDown();
    }

    virtual SensorServerLimits limits() const {
        SensorServerLimits stLimits;
        stLimits.nRequestMs = REQUEST_MS;
        stLimits.nIdleMs = IDLE_MS;
        stLimits.nWriteMs = 2000;
        stLimits.nMaxConnections = 100;
        stLimits.nMaxPerClient = PER_CLIENT;
        return stLimits;
    }

    // A normal request from an address of its own, on a new connection.
    int normalRequest() {
        Raw objClient(m_nPort, "127.0.0.2");
        objClient.send("GET /api/state HTTP/1.1\r\n" + m_strHost + "Connection: close\r\n\r\n");
        return objClient.status(2000);
    }

    size_t brightnessSets() {
        size_t nSets = 0;
        for (const sim::IspCall& stCall : sim::ispJournal()) nSets += stCall.dir == 0 && stCall.cmd == 34;
        return nSets;
    }

    CtlSession m_objSession;
    std::unique_ptr<CtlServer> m_pServer;
    std::thread m_objThread;
    int m_nPort = 0;
    std::string m_strHost;
};

// A request sent as raw bytes, the status of its answer and a text its body holds.
struct RawCase {
    const char* szWhat;
    std::string strRequest;
    int nStatus;
    const char* szInBody;
};

std::string post(const std::string& p_strHost, const std::string& p_strHeaders, const std::string& p_strBody,
                 const std::string& p_strType = "application/json") {
    return "POST /api/values HTTP/1.1\r\n" + p_strHost + "Content-Type: " + p_strType + "\r\n" + p_strHeaders +
           "Content-Length: " + std::to_string(p_strBody.size()) + "\r\n\r\n" + p_strBody;
}

TEST_F(HostileClientTest, EachHostileRequestGetsItsAnswerAndCostsNothingLasting) {
    ASSERT_EQ(200, normalRequest());
    const std::string strSet = R"({"key": 34, "value": 60})";
    const std::string& h = m_strHost;
    struct Case {
        const char* szWhat;
        std::function<int(Raw&)> fnSend;  // sends, then returns the status seen
        int nStatus;
        const char* szInBody;
    };
    const Case aCases[] = {
        {"chunked body over the cap, up to 300 MB",
         [&](Raw& c) {
             c.send("POST /api/values HTTP/1.1\r\n" + h +
                    "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n");
             const std::string strChunk = "10000\r\n" + std::string(0x10000, ' ') + "\r\n";
             for (size_t nSent = 0; nSent < 300u * 1024 * 1024 && c.send(strChunk); nSent += 0x10000) {
                 if (c.status(0) != 0) break;
             }
             return c.status();
         },
         413, "too large"},
        {"small chunks over the cap",
         [&](Raw& c) {
             std::string strReq = "POST /api/values HTTP/1.1\r\n" + h +
                                  "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n";
             for (size_t i = 0; i < BODY_MAX + 10; ++i) strReq += "1\r\n \r\n";
             c.send(strReq);
             return c.status();
         },
         413, "too large"},
        {"Content-Length of 300 MB",
         [&](Raw& c) {
             c.send("POST /api/values HTTP/1.1\r\n" + h +
                    "Content-Type: application/json\r\nContent-Length: 314572800\r\n\r\n{\"key\"");
             return c.status();
         },
         413, "too large"},
        {"gzip body",
         [&](Raw& c) {
             c.send(post(h, "Content-Encoding: gzip\r\n", std::string("\x1f\x8b\x08\0", 4) + "xx"));
             return c.status();
         },
         415, "compressed"},
        {"deflate body",
         [&](Raw& c) {
             c.send(post(h, "Content-Encoding: deflate\r\n", "x"));
             return c.status();
         },
         415, "compressed"},
        {"two Host headers",
         [&](Raw& c) {
             c.send("GET /api/state HTTP/1.1\r\n" + h + "Host: rebound.example\r\n\r\n");
             return c.status();
         },
         400, "Host"},
        {"Host without its port (not port 80)",
         [&](Raw& c) {
             c.send("GET /api/state HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
             return c.status();
         },
         403, "Host"},
        {"no Host",
         [&](Raw& c) {
             c.send("GET /api/state HTTP/1.1\r\n\r\n");
             return c.status();
         },
         403, "Host"},
        {"wrong method",
         [&](Raw& c) {
             c.send("PUT /api/state HTTP/1.1\r\n" + h + "Content-Length: 0\r\n\r\n");
             return c.status();
         },
         405, "PUT is not allowed"},
        {"GET on a POST path",
         [&](Raw& c) {
             c.send("GET /api/flush HTTP/1.1\r\n" + h + "\r\n");
             return c.status();
         },
         405, "GET is not allowed"},
        {"unknown path with a body",
         [&](Raw& c) {
             c.send("POST /api/nothing HTTP/1.1\r\n" + h + "Transfer-Encoding: chunked\r\n\r\nffff\r\n");
             return c.status();
         },
         404, "no such"},
        {"partial body",
         [&](Raw& c) {
             const std::string strReq = post(h, "", std::string(100, ' '));
             c.send(strReq.substr(0, strReq.size() - 90));
             return c.status();
         },
         408, "in time"},
        {"partial chunk",
         [&](Raw& c) {
             c.send("POST /api/values HTTP/1.1\r\n" + h +
                    "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n20\r\n{\"key\"");
             return c.status();
         },
         408, "in time"},
        {"headers never ending",
         [&](Raw& c) {
             c.send("GET /api/state HTTP/1.1\r\n" + h);
             return c.status();
         },
         408, "in time"},
        {"a flood of headers",
         [&](Raw& c) {
             std::string strReq = "GET /api/state HTTP/1.1\r\n" + h;
             for (int i = 0; i < 20000; ++i)
                 strReq += "X-Junk-" + std::to_string(i) + ": " + std::string(90, 'j') + "\r\n";
             c.send(strReq + "\r\n");
             return c.status();
         },
         400, ""},
        {"request line too long",
         [&](Raw& c) {
             c.send("GET /api/state?" + std::string(9000, 'a') + " HTTP/1.1\r\n" + h + "\r\n");
             return c.status();
         },
         414, "too long"},
        {"unknown transfer coding",
         [&](Raw& c) {
             c.send("POST /api/values HTTP/1.1\r\n" + h + "Transfer-Encoding: gzip, chunked\r\n\r\n");
             return c.status();
         },
         501, "chunked"},
        {"Content-Length beside chunked",
         [&](Raw& c) {
             c.send("POST /api/values HTTP/1.1\r\n" + h +
                    "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n");
             return c.status();
         },
         400, "both"},
        {"two Content-Lengths",
         [&](Raw& c) {
             c.send("POST /api/values HTTP/1.1\r\n" + h + "Content-Length: 2\r\nContent-Length: 200\r\n\r\n{}");
             return c.status();
         },
         400, "Content-Length"},
        {"GET with a body",
         [&](Raw& c) {
             c.send("GET /api/state HTTP/1.1\r\n" + h + "Content-Length: 2\r\n\r\n{}");
             return c.status();
         },
         400, "no body"},
        {"invalid UTF-8",
         [&](Raw& c) {
             c.send(post(h, "", "{\"key\": \"KEY_\xff\xfe\", \"value\": 60}"));
             return c.status();
         },
         400, "not valid JSON"},
        {"NUL inside a key name",
         [&](Raw& c) {
             c.send(post(h, "", R"({"key": "KEY_\u0000BRIGHTNESS<b>", "value": 60})"));
             return c.status();
         },
         422, "BRIGHTNESS<b>"},
        {"media type by another name",
         [&](Raw& c) {
             c.send(post(h, "", strSet, "application/jsonx"));
             return c.status();
         },
         415, "JSON"},
        {"two media types",
         [&](Raw& c) {
             c.send(post(h, "Content-Type: text/plain\r\n", strSet));
             return c.status();
         },
         415, "JSON"},
        {"Expect 100-continue over the cap",
         [&](Raw& c) {
             c.send("POST /api/values HTTP/1.1\r\n" + h +
                    "Content-Type: application/json\r\nExpect: 100-continue\r\nContent-Length: 99999999\r\n\r\n");
             return c.status();
         },
         413, "too large"},
    };
    const long nIdleKb = rssKb();
    for (const Case& stCase : aCases) {
        sim::clearIspJournal();
        std::atomic<bool> bDone{false};
        std::atomic<long> nPeakKb{0};
        std::thread objSampler([&]() {
            while (!bDone) {
                nPeakKb = std::max(nPeakKb.load(), rssKb());
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        Raw objClient(m_nPort);
        ASSERT_TRUE(objClient.connected()) << stCase.szWhat;
        int nStatus = stCase.fnSend(objClient);
        bDone = true;
        objSampler.join();
        EXPECT_EQ(stCase.nStatus, nStatus) << stCase.szWhat << "\n" << objClient.head();
        EXPECT_NE(std::string::npos, objClient.body().find(stCase.szInBody))
            << stCase.szWhat << ": " << objClient.body();
        EXPECT_EQ(0u, brightnessSets()) << stCase.szWhat << ": a refused request changed a value";
        EXPECT_EQ(200, normalRequest()) << "after " << stCase.szWhat;
        EXPECT_LT(nPeakKb.load() - nIdleKb, MEMORY_SLACK_KB) << stCase.szWhat;
        EXPECT_LT(rssKb() - nIdleKb, MEMORY_SLACK_KB) << stCase.szWhat;
    }
    // Media types are compared without case, parameters allowed.
    Raw objUpper(m_nPort);
    objUpper.send(post(h, "", strSet, "APPLICATION/JSON; charset=utf-8"));
    EXPECT_EQ(200, objUpper.status()) << objUpper.body();
}

// Requests that cannot be read: one answer, said to close, and closed,
// whatever follows them on the connection.
TEST_F(HostileClientTest, AnUnreadableRequestGetsOneAnswerAndTheConnectionCloses) {
    const std::string& h = m_strHost;
    std::string strHosts;
    for (int i = 0; i < 1000; ++i) strHosts += h;
    const RawCase aCases[] = {
        {"a request line that is not one", "GARBAGE\r\nX-One: 1\r\nX-Two: 2\r\nX-Three: 3\r\n\r\n", 400,
         "request line"},
        {"a target with a blank", "GET /api/state now HTTP/1.1\r\n" + h + "\r\n", 400, "request line"},
        {"a header line without a colon", "GET /api/state HTTP/1.1\r\n" + h + "X-Junk\r\n\r\n", 400, "header"},
        {"a folded header line", "GET /api/state HTTP/1.1\r\n" + h + "X-A: 1\r\n  more\r\n\r\n", 400, "folding"},
        {"a control character in a value", "GET /api/state HTTP/1.1\r\n" + h + "X-A: a\x01b\r\n\r\n", 400, "header"},
        {"a blank before the colon", "GET /api/state HTTP/1.1\r\n" + h + "X-A : 1\r\n\r\n", 400, "header"},
        {"another HTTP version", "GET /api/state HTTP/2.0\r\n" + h + "\r\n", 505, "HTTP/1.1"},
        {"a method nobody knows", "BREW /api/state HTTP/1.1\r\n" + h + "\r\n", 501, "BREW"},
        // Refused before the head ends: the deadline would answer 408.
        {"a second Host, the head unfinished", "GET /api/state HTTP/1.1\r\n" + h + "Host: other.example\r\n", 400,
         "Host"},
        {"a thousand Host headers", "GET /api/state HTTP/1.1\r\n" + strHosts + "\r\n", 400, "Host"},
        {"a 10 MB target", "GET /" + std::string(10 * 1024 * 1024, 'a') + " HTTP/1.1\r\n" + h + "\r\n", 414,
         "too long"},
        // Refusals after which the body is left unread: they close too, and say so.
        {"a body to a path nobody has", "POST /api/nothing HTTP/1.1\r\n" + h + "Content-Length: 5\r\n\r\n{}", 404,
         "no such"},
        {"a body too large", post(h, "", std::string(BODY_MAX + 1, ' ')), 413, "too large"},
        {"a body from another origin", post(h, "Origin: http://evil.example\r\n", "{}"), 403, "origin"},
    };
    for (const auto& stCase : aCases) {
        Raw objClient(m_nPort);
        ASSERT_TRUE(objClient.connected()) << stCase.szWhat;
        objClient.send(stCase.strRequest);
        EXPECT_EQ(stCase.nStatus, objClient.status()) << stCase.szWhat << "\n" << objClient.head();
        EXPECT_NE(std::string::npos, objClient.body().find(stCase.szInBody))
            << stCase.szWhat << ": " << objClient.body();
        EXPECT_NE(std::string::npos, objClient.head().find("Connection: close")) << stCase.szWhat;
        EXPECT_TRUE(objClient.closedWithin(2000)) << stCase.szWhat;
        EXPECT_EQ(std::string::npos, objClient.body().find("\r\n\r\n")) << stCase.szWhat << ": more than one answer";
    }
    // Blank lines before a request are allowed.
    Raw objBlank(m_nPort);
    objBlank.send("\r\n\r\nGET /api/state HTTP/1.1\r\n" + h + "Connection: close\r\n\r\n");
    EXPECT_EQ(200, objBlank.status());
}

// A crowd of slow clients from many addresses, each under its per-address
// cap, fills the pool with connections that never finish their heads and
// reopens each one that is closed; a normal client is still answered,
// each time, far inside the crowd's request deadline.
class HostileCrowdTest : public HostileClientTest {
protected:
    static constexpr int HEAD_MS = 200;
    SensorServerLimits limits() const override {
        SensorServerLimits stLimits = HostileClientTest::limits();
        stLimits.nMaxConnections = 64;
        stLimits.nRequestMs = 30000;
        stLimits.nHeadMs = HEAD_MS;
        return stLimits;
    }
};

TEST_F(HostileCrowdTest, SlowClientsFromTwentyAddressesLeaveANormalClientAnswered) {
    const int ADDRESSES = 20;
    const int EACH = 10;
    const std::string strPartial = "GET /api/state HTTP/1.1\r\n" + m_strHost;
    std::vector<std::unique_ptr<Raw>> vecCrowd(ADDRESSES * EACH);
    std::vector<std::string> vecFrom;
    for (int i = 0; i < ADDRESSES; ++i) vecFrom.push_back("127.0.0." + std::to_string(2 + i));
    std::atomic<bool> bStop{false};
    std::atomic<int> nOpened{0};
    std::thread objCrowd([&]() {
        while (!bStop) {
            for (size_t i = 0; i < vecCrowd.size(); ++i) {
                std::unique_ptr<Raw>& pSlow = vecCrowd[i];
                if (pSlow) pSlow->readAvailable();
                if (pSlow && !pSlow->closedWithin(0)) {
                    pSlow->drip("X");  // a byte now and then, never the end of the head
                    continue;
                }
                pSlow.reset(new Raw(m_nPort, vecFrom[i % ADDRESSES].c_str()));
                pSlow->drip(strPartial);
                ++nOpened;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    // The pool is the crowd's before the normal client comes.
    while (nOpened < ADDRESSES * EACH) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(HEAD_MS));
    const int REQUESTS = 88;
    int nAnswered = 0;
    std::string strOthers;
    for (int i = 0; i < REQUESTS; ++i) {
        Raw objClient(m_nPort, "127.0.0.1");
        objClient.send("GET /api/state HTTP/1.1\r\n" + m_strHost + "Connection: close\r\n\r\n");
        const int nStatus = objClient.status(2000);
        nAnswered += nStatus == 200;
        if (nStatus != 200) strOthers += " " + std::to_string(nStatus) + " " + objClient.body();
    }
    bStop = true;
    objCrowd.join();
    EXPECT_EQ(REQUESTS, nAnswered) << "of the normal client's requests answered; the others:" << strOthers;
}

TEST_F(HostileClientTest, SlowClientsTakeNeitherTheThreadsNorTheDeadline) {
    // 64 clients sending one header byte every 50 ms: one address holds
    // its share of connections, the rest are turned away at once. One
    // thread drips and reads for all of them.
    std::vector<std::unique_ptr<Raw>> vecSlow;
    for (int i = 0; i < 64; ++i) vecSlow.emplace_back(new Raw(m_nPort, "127.0.0.3"));
    std::vector<int> vecStatus(vecSlow.size(), 0);
    std::vector<bool> vecClosed(vecSlow.size(), false);
    std::thread objDripper([&]() {
        const std::string strReq = "GET /api/state HTTP/1.1\r\n" + m_strHost + "\r\n";
        for (size_t nByte = 0; nByte < strReq.size(); ++nByte) {
            for (auto& pSlow : vecSlow) pSlow->send(strReq.substr(nByte, 1));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        for (size_t i = 0; i < vecSlow.size(); ++i) {
            vecStatus[i] = vecSlow[i]->status(3000);
            vecClosed[i] = vecSlow[i]->closedWithin(3000);
        }
    });
    // A normal client from elsewhere is answered while they drip.
    EXPECT_EQ(200, normalRequest());
    EXPECT_EQ(200, normalRequest());
    objDripper.join();
    // The deadline is the request's, not renewed by each byte: every slow
    // client that got in is answered 408, the others were turned away with
    // 503, and every connection is closed.
    EXPECT_EQ(PER_CLIENT, static_cast<size_t>(std::count(vecStatus.begin(), vecStatus.end(), 408)));
    EXPECT_EQ(64 - PER_CLIENT, static_cast<size_t>(std::count(vecStatus.begin(), vecStatus.end(), 503)));
    EXPECT_EQ(vecSlow.size(), static_cast<size_t>(std::count(vecClosed.begin(), vecClosed.end(), true)));
    EXPECT_EQ(200, normalRequest());
}

TEST_F(HostileClientTest, IdleKeptAliveConnectionsAreClosedAndHoldNoThread) {
    std::vector<std::unique_ptr<Raw>> vecIdle;
    for (size_t i = 0; i < PER_CLIENT; ++i) {
        vecIdle.emplace_back(new Raw(m_nPort, "127.0.0.4"));
        vecIdle.back()->send("GET /api/state HTTP/1.1\r\n" + m_strHost + "\r\n");
        EXPECT_EQ(200, vecIdle.back()->status());
    }
    // One more from that address waits for a place: turned away.
    Raw objExtra(m_nPort, "127.0.0.4");
    EXPECT_EQ(503, objExtra.status());
    EXPECT_EQ(200, normalRequest());
    for (auto& pIdle : vecIdle) EXPECT_TRUE(pIdle->closedWithin(3000));
    // Their places are free again.
    Raw objAgain(m_nPort, "127.0.0.4");
    objAgain.send("GET /api/state HTTP/1.1\r\n" + m_strHost + "Connection: close\r\n\r\n");
    EXPECT_EQ(200, objAgain.status());
}

TEST_F(HostileClientTest, KeptAliveRequestsShareAConnectionWithNoDelay) {
    Raw objClient(m_nPort);
    for (int i = 0; i < 5; ++i) {
        objClient.forget();
        objClient.send("GET /api/state HTTP/1.1\r\n" + m_strHost + "\r\n");
        EXPECT_EQ(200, objClient.status()) << i;
    }
    // Pipelined: two requests in one send, two answers in order.
    objClient.forget();
    const std::string strReq = "GET /api/schemes HTTP/1.1\r\n" + m_strHost + "\r\n";
    objClient.send(strReq + strReq);
    EXPECT_EQ(200, objClient.status());
}

// Deadlines far longer than a test: stop must not wait for them.
class HostileClientStopTest : public HostileClientTest {
protected:
    SensorServerLimits limits() const override {
        SensorServerLimits stLimits = HostileClientTest::limits();
        stLimits.nRequestMs = 120000;
        stLimits.nIdleMs = 120000;
        return stLimits;
    }
};

TEST_F(HostileClientStopTest, StopEndsEveryConnectionWhateverTheClientsDo) {
    std::vector<std::unique_ptr<Raw>> vecHeld;
    for (int i = 0; i < 8; ++i) {
        vecHeld.emplace_back(new Raw(m_nPort, "127.0.0.5"));
        vecHeld.back()->send("POST /api/values HTTP/1.1\r\n" + m_strHost + "Content-Length: 10\r\n\r\n{");
    }
    for (int i = 0; i < 4; ++i) {
        vecHeld.emplace_back(new Raw(m_nPort, "127.0.0.6"));
        vecHeld.back()->send("GET /api/state HTTP/1.1\r\n" + m_strHost + "\r\n");
        vecHeld.back()->status();
    }
    ASSERT_EQ(200, normalRequest());
    const int64_t nStart = nowMs();
    m_pServer->stop();
    m_objThread.join();
    // Far inside the deadlines the clients hold: nobody was waited for.
    EXPECT_LT(nowMs() - nStart, 60000) << "stop waited for the clients";
    for (auto& pHeld : vecHeld) EXPECT_TRUE(pHeld->closedWithin(1000));
}

// A client that shuts down its sending half once the request is out still
// gets its whole answer: the end of what it sends ends the request, not the
// connection.
TEST_F(HostileClientTest, AHalfClosedRequestIsAnswered) {
    const RawCase aCases[] = {
        {"a read", "GET /api/state HTTP/1.1\r\n" + m_strHost + "Connection: close\r\n\r\n", 200, "{"},
        {"a write", post(m_strHost, "Connection: close\r\n", R"({"key": 34, "value": 61})"), 200, "{"},
        {"a read kept alive", "GET /api/state HTTP/1.1\r\n" + m_strHost + "\r\n", 200, "{"},
    };
    for (const auto& stCase : aCases) {
        Raw objClient(m_nPort);
        ASSERT_TRUE(objClient.connected()) << stCase.szWhat;
        ASSERT_TRUE(objClient.send(stCase.strRequest)) << stCase.szWhat;
        objClient.halfClose();
        EXPECT_EQ(stCase.nStatus, objClient.status()) << stCase.szWhat << "\n" << objClient.head();
        EXPECT_NE(std::string::npos, objClient.body().find(stCase.szInBody)) << stCase.szWhat;
        EXPECT_TRUE(objClient.closedWithin(2000)) << stCase.szWhat << ": the connection is ended after the answer";
    }
}

}  // namespace
#endif
