// SPDX-License-Identifier: Apache-2.0
// Logins to the web console: HTTP Digest against the users file, the
// level of each endpoint, failed logins held back and reported, the
// console refusing to start without an administrator, and TLS.
#ifdef SENSORCTL_WITH_SERVE
#include <gtest/gtest.h>
#include <httplib.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <cstdio>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <memory>
#include <thread>
#include "auth/HttpDigest.h"
#include "auth/Users.h"
#include "sim/console/Server.h"
#include "SensorFixture.h"
#include "Simulator.h"

namespace {

// Starts the web console inside the test process and logs in to it over the loopback with real
// HTTP requests. SetUp opens a session on a sandbox and writes one user of each level into the
// users file; start binds a CtlServer to that session and runs it on a thread of its own. Tests
// then send requests through call, where the client library handles the Digest login, or through
// attempt, which controls each answer sent. They judge by the status, the last body and challenge
// kept in the fixture, and what reaches standard error. TearDown stops the thread before the
// server and session go.
class ServeLoginTest : public SandboxTest {
protected:
    void SetUp() override {
        // The base class comes first: the root it sets up is used by the lines below.
        SandboxTest::SetUp();
        CtlSettings stSettings;
        stSettings.strRoot = m_strRoot;
        stSettings.strSeed = SENSOR_SAMPLE_DIR;
        stSettings.bQuiet = true;
        std::string strError;
        ASSERT_TRUE(m_objSession.open(stSettings, strError)) << strError;
        // One user per level, so that each endpoint can be tried from just below and just at the
        // level it needs. The names and passwords are repeated in the tests.
        addUser("admin", AuthLevel::Administrator, "admin pass");
        addUser("op", AuthLevel::Operator, "op pass");
        addUser("viewer", AuthLevel::User, "viewer pass");
    }
    void TearDown() override {
        // There is no thread to join when a test did not start the server or when bind failed.
        if (m_objThread.joinable()) {
            // The join waits for run to return, so stop has to come first. A thread still joinable
            // at its destruction would end the whole test program.
            m_pServer->stop();
            m_objThread.join();
        }
        // The server was built on the session and has to be gone before the session closes.
        m_pServer.reset();
        m_objSession.close();
        SandboxTest::TearDown();
    }
    void addUser(const std::string& p_strName, AuthLevel p_eLevel, const std::string& p_strPassword) {
        std::string strError;
        // The change is passed as a callback on the set of users. A failed ASSERT leaves addUser
        // only, but as a fatal failure in SetUp it still keeps the test body from running.
        ASSERT_TRUE(authUpdateUsers(
            authUsersPath(m_strRoot),
            [&](AuthUsers& p_objUsers, std::string& p_strWhy) {
                AuthUser stUser;
                stUser.strName = p_strName;
                stUser.eLevel = p_eLevel;
                stUser.strPassword = p_strPassword;
                return p_objUsers.add(stUser, p_strWhy);
            },
            strError))
            << strError;
    }
    CtlServeOptions options() const {
        CtlServeOptions stOptions;
        // Port 0 lets the system choose a free one, so tests can run side by side; the requests
        // ask the server for the number.
        stOptions.nPort = 0;
        stOptions.strTool = SENSORCTL_TOOL_PATH;
        stOptions.strUsersFile = authUsersPath(m_strRoot);
        // The loopback is open without a login by default, as a later test shows, and the tests
        // connect from there.
        stOptions.bLoginOnLoopback = true;
        // A low limit keeps the lockout tests short; they count their failures against this 3.
        stOptions.nLoginFails = 3;
        return stOptions;
    }
    bool start(const CtlServeOptions& p_stOptions, std::string& p_strError) {
        // This destroys an earlier server, so its thread has to be joined before start is called
        // again.
        m_pServer.reset(new CtlServer(m_objSession));
        // Binding is done on the caller's thread: its error can be returned, and the port is known
        // before the first request. After a failure the server object stays but has no thread,
        // which TearDown allows for.
        if (!m_pServer->bind(p_stOptions, p_strError)) return false;
        m_objThread = std::thread([this]() { m_pServer->run(); });
        return true;
    }
    // A request as p_strUser (no login when empty) from 127.0.0.1.
    int call(const std::string& p_strUser, const std::string& p_strPassword, const std::string& p_strMethod,
             const std::string& p_strPath, const std::string& p_strBody = "{}") {
        httplib::Client objClient("127.0.0.1", m_pServer->port());
        objClient.set_read_timeout(30);
        // With these set the library answers the 401 by itself, so the caller sees the status
        // after the login and not the first challenge.
        if (!p_strUser.empty()) objClient.set_digest_auth(p_strUser.c_str(), p_strPassword.c_str());
        httplib::Headers objHeaders = {{"Host", "127.0.0.1:" + std::to_string(m_pServer->port())}};
        httplib::Result objRes = p_strMethod == "GET"
                                     ? objClient.Get(p_strPath.c_str(), objHeaders)
                                     : objClient.Post(p_strPath.c_str(), objHeaders, p_strBody, "application/json");
        // 0 means that no answer came at all, which no HTTP status can be mistaken for.
        if (!objRes) return 0;
        // Kept for the checks that follow a call and for failure messages; without an answer they
        // still hold the values of the call before.
        m_strLastBody = objRes->body;
        m_strLastChallenge = objRes->get_header_value("WWW-Authenticate");
        return objRes->status;
    }

    // One login attempt exactly: the server's challenge, then one answer
    // to it (a library client may retry on its own), sent p_nTimes.
    int attempt(const std::string& p_strUser, const std::string& p_strPassword, int p_nTimes = 1) {
        httplib::Client objClient("127.0.0.1", m_pServer->port());
        httplib::Headers objHeaders = {{"Host", "127.0.0.1:" + std::to_string(m_pServer->port())}};
        // The first request carries no login and only fetches the nonce. It is not counted as a
        // failed login.
        httplib::Result objRes = objClient.Get("/api/state", objHeaders);
        if (!objRes) return 0;
        // An address that has to wait gets its 429 already here, so that status is handed back
        // without sending an answer.
        if (objRes->status != 401) return objRes->status;
        std::map<std::string, std::string> mapChallenge;
        // The value -1 marks a challenge that does not parse, apart from 0 for no answer and from
        // any status.
        if (!authParseDigestHeader(objRes->get_header_value("WWW-Authenticate"), mapChallenge)) return -1;
        // The digest covers user, realm, password, method, path, nonce, count and client nonce.
        // Each has to be the same here as in the header and request below, or even the right
        // password would be refused.
        const std::string strResponse = authDigestResponse("SHA-256", p_strUser, "sensorctl", p_strPassword, "GET",
                                                           "/api/state", mapChallenge["nonce"], "00000001", "c0ffee");
        objHeaders.emplace("Authorization", "Digest username=\"" + p_strUser +
                                                "\", realm=\"sensorctl\", algorithm=SHA-256, nonce=\"" +
                                                mapChallenge["nonce"] +
                                                "\", uri=\"/api/state\", qop=auth, "
                                                "nc=00000001, cnonce=\"c0ffee\", response=\"" +
                                                strResponse + "\"");
        int nStatus = 0;
        // The same header goes out each time, with the same nonce and the count 00000001. The
        // first sending can log in; from the second on it is a replay. Only the status and
        // challenge of the last one are kept.
        for (int i = 0; i < p_nTimes; ++i) {
            objRes = objClient.Get("/api/state", objHeaders);
            nStatus = objRes ? objRes->status : 0;
            m_strLastChallenge = objRes ? objRes->get_header_value("WWW-Authenticate") : "";
        }
        return nStatus;
    }

    // The session is declared before the server that uses it, so it is also destroyed after it.
    CtlSession m_objSession;
    std::unique_ptr<CtlServer> m_pServer;
    std::thread m_objThread;
    std::string m_strLastBody;
    std::string m_strLastChallenge;
};

TEST_F(ServeLoginTest, EveryRequestLogsInAndEachEndpointNeedsItsLevel) {
    std::string strError;
    ASSERT_TRUE(start(options(), strError)) << strError;
    // An empty user sends no login at all, which shows the challenge itself.
    EXPECT_EQ(401, call("", "", "GET", "/api/state"));
    EXPECT_NE(std::string::npos, m_strLastChallenge.find("Digest realm=\"sensorctl\"")) << m_strLastChallenge;
    EXPECT_NE(std::string::npos, m_strLastChallenge.find("algorithm=SHA-256")) << m_strLastChallenge;
    EXPECT_EQ(401, call("", "", "GET", "/"));  // the page too

    // Each row is one request and its status. Rows run in order against one server, and the last
    // successful set decides the value checked at the end.
    struct {
        const char* szUser;
        const char* szMethod;
        const char* szPath;
        const char* szBody;
        int nStatus;
    } astCases[] = {
        {"viewer", "GET", "/api/state", "", 200},
        {"viewer", "GET", "/api/controls", "", 200},
        {"viewer", "POST", "/api/validate", R"({"key": 34, "value": 60})", 200},
        {"viewer", "POST", "/api/values", R"({"key": 34, "value": 60})", 403},
        {"viewer", "POST", "/api/schemes/current", R"({"scheme": 1})", 403},
        {"viewer", "POST", "/api/flush", "{}", 403},
        {"op", "POST", "/api/values", R"({"key": 34, "value": 60})", 200},
        {"op", "POST", "/api/sim", R"({"daynight": "day"})", 200},
        {"op", "POST", "/api/flush", "{}", 403},
        {"op", "POST", "/api/reset", "{}", 403},
        {"op", "POST", "/api/schemes/1/import", R"({"values": []})", 403},
        {"admin", "POST", "/api/flush", "{}", 200},
        {"admin", "POST", "/api/values", R"({"key": 34, "value": 61})", 200},
    };
    // The lookup below uses at, so a row with a user not listed here throws instead of trying an
    // empty password.
    const std::map<std::string, std::string> mapPasswords = {
        {"admin", "admin pass"}, {"op", "op pass"}, {"viewer", "viewer pass"}};
    for (const auto& stCase : astCases) {
        EXPECT_EQ(stCase.nStatus,
                  call(stCase.szUser, mapPasswords.at(stCase.szUser), stCase.szMethod, stCase.szPath, stCase.szBody))
            << stCase.szUser << " " << stCase.szMethod << " " << stCase.szPath << ": " << m_strLastBody;
    }
    // The viewer's refused set changed nothing; the operator's did.
    int nValue = 0;
    // Read from the session itself and not through the server. The operator set 60 and the
    // administrator's last row set 61 after it, so 61 is what remains.
    m_objSession.controller().getParameter(34, nValue);
    EXPECT_EQ(61, nValue);
}

TEST_F(ServeLoginTest, FailedLoginsAreHeldBackAndReported) {
    std::string strError;
    ASSERT_TRUE(start(options(), strError)) << strError;
    // Capture starts after the server is up, which keeps its start messages out of the log checked
    // below.
    testing::internal::CaptureStderr();
    EXPECT_EQ(401, attempt("admin", "wrong"));
    // An unknown name gets the same 401 as a wrong password; only the log tells the two apart.
    EXPECT_EQ(401, attempt("nobody", "admin pass"));
    // A good login between failures does not wipe them.
    EXPECT_EQ(200, attempt("viewer", "viewer pass"));
    // The third failure, after wrong and nobody: it differs from the right password in one capital
    // letter. It still gets 401, and the wait begins with the next request.
    EXPECT_EQ(401, attempt("admin", "Admin pass"));
    // Three failures: this address now waits, even with the right password.
    EXPECT_EQ(429, attempt("admin", "admin pass"));
    std::string strLog = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, strLog.find("failed login as \"admin\" from 127.0.0.1: wrong password")) << strLog;
    EXPECT_NE(std::string::npos, strLog.find("failed login as \"nobody\" from 127.0.0.1: no such user")) << strLog;
    EXPECT_NE(std::string::npos, strLog.find("127.0.0.1 waits")) << strLog;
    // Both spellings are searched for, because a near miss in the log would give away almost as
    // much as the password itself.
    EXPECT_EQ(std::string::npos, strLog.find("admin pass")) << "a password reached the log";
    EXPECT_EQ(std::string::npos, strLog.find("Admin pass")) << "a password reached the log";
}

TEST_F(ServeLoginTest, AReplayedAnswerIsReportedAndCounted) {
    std::string strError;
    ASSERT_TRUE(start(options(), strError)) << strError;
    testing::internal::CaptureStderr();
    // The first sending logs in; each sending again is a replay.
    EXPECT_EQ(401, attempt("viewer", "viewer pass", 2));
    std::string strLog = testing::internal::GetCapturedStderr();
    const std::string strLine = "failed login as \"viewer\" from 127.0.0.1: a replayed answer";
    EXPECT_NE(std::string::npos, strLog.find(strLine + " (a nonce count used before) (1 in 60 s)")) << strLog;
    // The first and the last place found are the same only if the line occurs once.
    EXPECT_EQ(strLog.find(strLine), strLog.rfind(strLine)) << "reported once: " << strLog;
    // In Digest, stale=true tells a client that its nonce was the trouble, so it can retry with
    // the new one without asking for the password again.
    EXPECT_NE(std::string::npos, m_strLastChallenge.find("stale=true")) << "a real client may go on";
    // Counted as the failures they are: two more replays and the address waits.
    testing::internal::CaptureStderr();
    EXPECT_EQ(401, attempt("viewer", "viewer pass", 2));
    // Now the third failure: each pair of sendings adds one, and the good login that starts each
    // pair takes none away. With the limit at 3 the next attempt gets 429.
    EXPECT_EQ(401, attempt("viewer", "viewer pass", 2));
    EXPECT_EQ(429, attempt("viewer", "viewer pass"));
    testing::internal::GetCapturedStderr();
}

TEST_F(ServeLoginTest, ABrokenUsersFileIsNoFailedLoginOfTheClient) {
    std::string strError;
    ASSERT_TRUE(start(options(), strError)) << strError;
    const std::string strPath = authUsersPath(m_strRoot);
    std::string strGood;
    {
        std::FILE* pIn = std::fopen(strPath.c_str(), "r");
        ASSERT_NE(nullptr, pIn);
        // The file is read in one go, so the users written by SetUp have to fit into 4096 bytes
        // for the restore below to be complete.
        char aBuf[4096];
        size_t n = std::fread(aBuf, 1, sizeof aBuf, pIn);
        std::fclose(pIn);
        strGood.assign(aBuf, n);
    }
    // Writes a second file and renames it over the first. The rename replaces the file in one
    // step, so the running server reads either the old text or the new one, not a half-written
    // one.
    auto fnWrite = [&](const std::string& p_strText) {
        std::FILE* pOut = std::fopen((strPath + ".new").c_str(), "w");
        std::fwrite(p_strText.data(), 1, p_strText.size(), pOut);
        std::fclose(pOut);
        std::rename((strPath + ".new").c_str(), strPath.c_str());
    };
    testing::internal::CaptureStderr();
    // JSON that breaks off inside the users array: the file is there and can be read, but does not
    // parse.
    fnWrite("{\"schema\": 1, \"users\": [");
    // Far more tries than the lockout allows: each is the file's fault.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(503, call("admin", "admin pass", "GET", "/api/state")) << i;
    // The client is told that the users file is at fault, so a correct password is not doubted.
    EXPECT_NE(std::string::npos, m_strLastBody.find("users file")) << m_strLastBody;
    std::string strLog = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::string::npos, strLog.find("failed login")) << strLog;
    // Mended: nobody is locked out.
    fnWrite(strGood);
    // The same server goes on without a restart. Had the five tries counted, the limit of 3 would
    // have given 429 here.
    EXPECT_EQ(200, call("admin", "admin pass", "GET", "/api/state")) << m_strLastBody;

    // A lock file that cannot be opened is named as such.
    const std::string strLock = strPath + ".lock";
    std::remove(strLock.c_str());
    // A directory in place of the lock file cannot be opened for writing even by root, whom
    // permission bits would not stop.
    ASSERT_EQ(0, ::mkdir(strLock.c_str(), 0700));
    // The callback accepts at once, so the failure can only come from the step before it.
    EXPECT_FALSE(authUpdateUsers(
        strPath, [](AuthUsers&, std::string&) { return true; }, strError));
    EXPECT_NE(std::string::npos, strError.find("lock file " + strLock)) << strError;
}

TEST_F(ServeLoginTest, AStreamEndsWhenItsUserIsRemovedOrGivenAnotherPassword) {
    std::string strError;
    ASSERT_TRUE(start(options(), strError)) << strError;
    // The rows build on each other: the second changes the viewer's password, so the third has to
    // log in with the new one. The first row is the counterpart, a change to the file that leaves
    // the viewer alone.
    const struct {
        const char* szWhat;
        const char* szPassword;  // the viewer's, before the change
        std::function<bool(AuthUsers&, std::string&)> fnChange;
        bool bEnds;
    } aCases[] = {
        {"another user added", "viewer pass",
         [](AuthUsers& u, std::string& e) {
             return u.add({"guest", AuthLevel::User, "g"}, e);
         },
         false},
        {"its password changed", "viewer pass",
         [](AuthUsers& u, std::string& e) { return u.setPassword("viewer", "new pass", e); }, true},
        {"its user removed", "new pass", [](AuthUsers& u, std::string& e) { return u.remove("viewer", e); }, true},
    };
    for (const auto& stCase : aCases) {
        // The stream as the viewer, on a thread of its own; its first bytes
        // say it is open.
        std::atomic<bool> bOpen{false};
        // Both flags are written by the reader thread and polled by the test, hence atomic. bEnded
        // is also set when the stream did not open, so the wait for the opening cannot hang on a
        // refused login.
        std::atomic<bool> bEnded{false};
        std::thread objReader([&]() {
            httplib::Client objClient("127.0.0.1", m_pServer->port());
            objClient.set_digest_auth("viewer", stCase.szPassword);
            // Bounds a read on a silent stream, so that the reader thread does not wait without
            // end.
            objClient.set_read_timeout(10);
            int nStatus = 0;
            objClient.Get(
                "/api/events", {{"Host", "127.0.0.1:" + std::to_string(m_pServer->port())}},
                [&](const httplib::Response& p_objRes) {
                    // The status arrives before the content. Both callbacks run on the reader
                    // thread, so nStatus needs no lock.
                    nStatus = p_objRes.status;
                    return true;
                },
                [&](const char*, size_t) {
                    // Bytes alone do not prove an open stream, as an error has a body too; only
                    // content under status 200 counts. Returning true keeps the stream going.
                    bOpen = nStatus == 200;
                    return true;
                });
            bEnded = true;
        });
        while (!bOpen && !bEnded) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(bOpen) << stCase.szWhat;
        // The users file is changed while the server runs and the stream is open; the server is
        // not told in any other way.
        ASSERT_TRUE(authUpdateUsers(authUsersPath(m_strRoot), stCase.fnChange, strError)) << strError;
        // Within a second; one that would end does so within two of the
        // stream's steps, so the case that must not end waits half as long.
        const auto tChanged = std::chrono::steady_clock::now();
        const auto tWait = std::chrono::milliseconds(stCase.bEnds ? 1000 : 500);
        // The loop leaves as soon as the stream ends, so only the case that must stay open takes
        // its full wait.
        while (!bEnded && std::chrono::steady_clock::now() - tChanged < tWait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(stCase.bEnds, bEnded.load()) << stCase.szWhat;
        if (!bEnded) {
            // The order matters: stop makes the stream return, the reader is joined while the
            // server it uses still exists, and the server's thread is joined before start puts a
            // new one in its place. The next row then finds a running server, on a port of its
            // own.
            m_pServer->stop();  // ends every stream
            objReader.join();
            m_objThread.join();
            ASSERT_TRUE(start(options(), strError)) << strError;
        } else {
            objReader.join();
        }
    }
}

TEST_F(ServeLoginTest, TheLoginSaysItsLevelAndWhatEachChangeNeeds) {
    std::string strError;
    ASSERT_TRUE(start(options(), strError)) << strError;
    // Even the lowest level may ask this, and it is told the level needed by endpoints above its
    // own, so a page can tell beforehand which changes would be refused.
    ASSERT_EQ(200, call("viewer", "viewer pass", "GET", "/api/login"));
    nlohmann::json objLogin = nlohmann::json::parse(m_strLastBody);
    EXPECT_EQ("viewer", objLogin["user"]);
    EXPECT_EQ("user", objLogin["level"]);
    EXPECT_EQ("operator", objLogin["needs"]["/api/values"]);
    EXPECT_EQ("administrator", objLogin["needs"]["/api/reset"]);
    ASSERT_EQ(200, call("op", "op pass", "GET", "/api/login"));
    EXPECT_EQ("operator", nlohmann::json::parse(m_strLastBody)["level"]);
}

TEST_F(ServeLoginTest, OffTheLoopbackTheConsoleNeedsAnAdministrator) {
    // Only an operator: off the loopback the console does not start.
    std::string strError;
    // This leaves op and viewer in the file, so the refusal below is about the level and not about
    // an empty file.
    ASSERT_TRUE(authUpdateUsers(
        authUsersPath(m_strRoot),
        [](AuthUsers& p_objUsers, std::string& p_strWhy) { return p_objUsers.remove("admin", p_strWhy); }, strError));
    CtlServeOptions stOptions = options();
    stOptions.bLoginOnLoopback = false;
    stOptions.strListen = "0.0.0.0";
    // The refusal comes from bind, before a thread exists, which is why start can simply be called
    // again further down.
    EXPECT_FALSE(start(stOptions, strError));
    EXPECT_NE(std::string::npos, strError.find("no administrator")) << strError;
    // On the loopback it stays open by default, without any user.
    stOptions.strListen = "127.0.0.1";
    ASSERT_TRUE(start(stOptions, strError)) << strError;
    // No login is sent and none is asked for, although op and viewer are still in the users file.
    EXPECT_EQ(200, call("", "", "GET", "/api/state"));
}

// A self-signed certificate and key for 127.0.0.1, written into the sandbox.
void writeCertificate(const std::string& p_strCert, const std::string& p_strKey) {
    // An elliptic curve key, which is why the suites accepted further down are those with ECDSA.
    EVP_PKEY* pKey = EVP_EC_gen("P-256");
    ASSERT_NE(nullptr, pKey);
    X509* pCert = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(pCert), 1);
    X509_gmtime_adj(X509_getm_notBefore(pCert), 0);
    // Valid from now for 3600 seconds, enough for a test run.
    X509_gmtime_adj(X509_getm_notAfter(pCert), 3600);
    X509_set_pubkey(pCert, pKey);
    X509_NAME* pName = X509_get_subject_name(pCert);
    // The first -1 lets the library measure the text; the last two arguments append the entry as a
    // part of its own.
    X509_NAME_add_entry_by_txt(pName, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                               0);
    // Issuer and subject are the same name, which makes the certificate self-signed.
    X509_set_issuer_name(pCert, pName);
    // Signing comes last, since the signature covers all the fields set above. The call returns
    // the signature's length, or 0 on failure.
    ASSERT_GT(X509_sign(pCert, pKey, EVP_sha256()), 0);
    FILE* pOut = std::fopen(p_strCert.c_str(), "w");
    PEM_write_X509(pOut, pCert);
    std::fclose(pOut);
    pOut = std::fopen(p_strKey.c_str(), "w");
    // No cipher is given, so the key is written unencrypted and loading it asks for no passphrase.
    PEM_write_PrivateKey(pOut, pKey, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(pOut);
    // The certificate holds its own reference to the key, so both are freed here. The name belongs
    // to the certificate and is not freed.
    X509_free(pCert);
    EVP_PKEY_free(pKey);
}

// Whether a TLS handshake of p_nVersion offering p_szSuites (TLS 1.2's
// list; TLS 1.3 offers its own) is accepted.
bool handshake(int p_nPort, int p_nVersion, const char* p_szSuites) {
    int nFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in stTo = {};
    stTo.sin_family = AF_INET;
    stTo.sin_port = htons(static_cast<uint16_t>(p_nPort));
    inet_pton(AF_INET, "127.0.0.1", &stTo.sin_addr);
    // A port that does not answer also gives false, the same as a refused handshake; the rows that
    // expect true show that the port is up.
    if (::connect(nFd, reinterpret_cast<sockaddr*>(&stTo), sizeof stTo) != 0) {
        ::close(nFd);
        return false;
    }
    SSL_CTX* pCtx = SSL_CTX_new(TLS_client_method());
    // Lowest and highest version are the same, so the client cannot settle on another version and
    // hide a refusal.
    SSL_CTX_set_min_proto_version(pCtx, p_nVersion);
    SSL_CTX_set_max_proto_version(pCtx, p_nVersion);
    // This list rules TLS 1.2 and below. An empty one leaves the library's default in place.
    if (*p_szSuites) SSL_CTX_set_cipher_list(pCtx, p_szSuites);
    SSL* pSsl = SSL_new(pCtx);
    SSL_set_fd(pSsl, nFd);
    // Only 1 means a completed handshake. The certificate is not verified by default, so a
    // self-signed one does not turn the result into false.
    bool bOk = SSL_connect(pSsl) == 1;
    SSL_free(pSsl);
    SSL_CTX_free(pCtx);
    // A refused handshake leaves entries in this thread's error queue, which could be taken for
    // errors of the next TLS call, such as those of the HTTPS client below.
    ERR_clear_error();
    ::close(nFd);
    return bOk;
}

TEST_F(ServeLoginTest, TlsWithACertificateAndKey) {
    const std::string strCert = path("/cert.pem");
    const std::string strKey = path("/key.pem");
    writeCertificate(strCert, strKey);
    CtlServeOptions stOptions = options();
    stOptions.strCert = strCert;
    stOptions.strKey = strKey;
    std::string strError;
    // A key others may read is served, with a warning.
    ::chmod(strKey.c_str(), 0644);
    // The key file is checked while the server starts, so the capture encloses start.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(start(stOptions, strError)) << strError;
    const std::string strLog = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, strLog.find("warning: the key " + strKey + " can be read by others")) << strLog;
    // Found at position 0, so the address begins with https.
    EXPECT_EQ(0u, m_pServer->url().find("https://127.0.0.1:")) << m_pServer->url();

    // TLS 1.2 with forward-secret AEAD suites only, and TLS 1.3.
    const struct {
        int nVersion;
        const char* szSuites;
        bool bAccepted;
    } aHandshakes[] = {
        {TLS1_2_VERSION, "AES128-SHA", false},
        {TLS1_2_VERSION, "AES256-SHA256", false},
        {TLS1_2_VERSION, "AES128-GCM-SHA256", false},       // AEAD, no forward secrecy
        {TLS1_2_VERSION, "ECDHE-ECDSA-AES128-SHA", false},  // forward secret, not AEAD
        {TLS1_2_VERSION, "ECDHE-ECDSA-AES128-GCM-SHA256", true},
        {TLS1_2_VERSION, "ECDHE-ECDSA-CHACHA20-POLY1305", true},
        {TLS1_3_VERSION, "", true},
        {TLS1_1_VERSION, "ALL:@SECLEVEL=0", false},
    };
    // In the TLS 1.1 row the security level is lowered to 0 on the client's side, so that its own
    // library does not refuse the old version before the server can.
    for (const auto& stCase : aHandshakes) {
        EXPECT_EQ(stCase.bAccepted, handshake(m_pServer->port(), stCase.nVersion, stCase.szSuites))
            << stCase.nVersion << " " << stCase.szSuites;
    }

    httplib::SSLClient objClient("127.0.0.1", m_pServer->port());
    // The certificate is self-signed, so verification against known authorities would fail.
    objClient.enable_server_certificate_verification(false);
    objClient.set_digest_auth("op", "op pass");
    const std::string strHost = "127.0.0.1:" + std::to_string(m_pServer->port());
    httplib::Result objRes = objClient.Get("/api/state", {{"Host", strHost}});
    ASSERT_TRUE(objRes);
    EXPECT_EQ(200, objRes->status) << objRes->body;
    // Under TLS the origin is https.
    objRes = objClient.Post("/api/values", {{"Host", strHost}, {"Origin", "https://" + strHost}},
                            R"({"key": 34, "value": 62})", "application/json");
    ASSERT_TRUE(objRes);
    EXPECT_EQ(200, objRes->status) << objRes->body;
    // The host and port are the same and only the scheme differs. The scheme is part of an origin,
    // so this counts as another site and gets 403, although the operator may set values.
    objRes = objClient.Post("/api/values", {{"Host", strHost}, {"Origin", "http://" + strHost}},
                            R"({"key": 34, "value": 63})", "application/json");
    ASSERT_TRUE(objRes);
    EXPECT_EQ(403, objRes->status) << objRes->body;

    // Plain HTTP to the TLS port is told, briefly, to use https.
    httplib::Client objPlain("127.0.0.1", m_pServer->port());
    objPlain.set_read_timeout(5);
    httplib::Result objPlainRes = objPlain.Get("/api/state");
    ASSERT_TRUE(objPlainRes);
    EXPECT_EQ(400, objPlainRes->status);
    // The answer holds the full address with the port, so a user who typed http can follow it
    // directly.
    EXPECT_NE(std::string::npos, objPlainRes->body.find("https://127.0.0.1:" + std::to_string(m_pServer->port()) + "/"))
        << objPlainRes->body;
    EXPECT_LT(objPlainRes->body.size(), 512u);

    // A key that is not the certificate's is refused at start.
    const std::string strOther = path("/other.pem");
    // Makes a second, unrelated pair, of which only the key is used: together with the first
    // certificate both files are valid but do not match.
    writeCertificate(path("/other-cert.pem"), strOther);
    // A second server on the same session, only bound and not run. The first one keeps running,
    // and with port 0 the two cannot collide, so the failure comes from the key.
    CtlServer objSecond(m_objSession);
    stOptions.strKey = strOther;
    EXPECT_FALSE(objSecond.bind(stOptions, strError));
    // The message names the key file, so an administrator sees which of the two paths to look at.
    EXPECT_NE(std::string::npos, strError.find(strOther)) << strError;
}

}  // namespace
#endif
