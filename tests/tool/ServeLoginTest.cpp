// SPDX-License-Identifier: Apache-2.0
// Logins to the web console: HTTP Digest against the users file, the
// level of each endpoint, failed logins held back and reported, the
// console refusing to start without an administrator, and TLS.
#ifdef SENSORCTL_WITH_SERVE
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <cstdio>
#include <map>
#include <memory>
#include <thread>
#include "auth/HttpDigest.h"
#include "auth/Users.h"
#include "sim/console/Server.h"
#include "SensorFixture.h"
#include "Simulator.h"

namespace {

class ServeLoginTest : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        CtlSettings stSettings;
        stSettings.strRoot = m_strRoot;
        stSettings.strSeed = SENSOR_SAMPLE_DIR;
        stSettings.bQuiet = true;
        std::string strError;
        ASSERT_TRUE(m_objSession.open(stSettings, strError)) << strError;
        addUser("admin", AuthLevel::Administrator, "admin pass");
        addUser("op", AuthLevel::Operator, "op pass");
        addUser("viewer", AuthLevel::User, "viewer pass");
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
    void addUser(const std::string& p_strName, AuthLevel p_eLevel, const std::string& p_strPassword) {
        std::string strError;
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
        stOptions.nPort = 0;
        stOptions.strTool = SENSORCTL_TOOL_PATH;
        stOptions.strUsersFile = authUsersPath(m_strRoot);
        stOptions.bLoginOnLoopback = true;
        stOptions.nLoginFails = 3;
        return stOptions;
    }
    bool start(const CtlServeOptions& p_stOptions, std::string& p_strError) {
        m_pServer.reset(new CtlServer(m_objSession));
        if (!m_pServer->bind(p_stOptions, p_strError)) return false;
        m_objThread = std::thread([this]() { m_pServer->run(); });
        return true;
    }
    // A request as p_strUser (no login when empty) from 127.0.0.1.
    int call(const std::string& p_strUser, const std::string& p_strPassword, const std::string& p_strMethod,
             const std::string& p_strPath, const std::string& p_strBody = "{}") {
        httplib::Client objClient("127.0.0.1", m_pServer->port());
        objClient.set_read_timeout(30);
        if (!p_strUser.empty()) objClient.set_digest_auth(p_strUser.c_str(), p_strPassword.c_str());
        httplib::Headers objHeaders = {{"Host", "127.0.0.1:" + std::to_string(m_pServer->port())}};
        httplib::Result objRes = p_strMethod == "GET"
                                     ? objClient.Get(p_strPath.c_str(), objHeaders)
                                     : objClient.Post(p_strPath.c_str(), objHeaders, p_strBody, "application/json");
        if (!objRes) return 0;
        m_strLastBody = objRes->body;
        m_strLastChallenge = objRes->get_header_value("WWW-Authenticate");
        return objRes->status;
    }

    // One login attempt exactly: the server's challenge, then one answer
    // to it (a library client may retry on its own).
    int attempt(const std::string& p_strUser, const std::string& p_strPassword) {
        httplib::Client objClient("127.0.0.1", m_pServer->port());
        httplib::Headers objHeaders = {{"Host", "127.0.0.1:" + std::to_string(m_pServer->port())}};
        httplib::Result objRes = objClient.Get("/api/state", objHeaders);
        if (!objRes) return 0;
        if (objRes->status != 401) return objRes->status;
        std::map<std::string, std::string> mapChallenge;
        if (!authParseDigestHeader(objRes->get_header_value("WWW-Authenticate"), mapChallenge)) return -1;
        const std::string strResponse = authDigestResponse("SHA-256", p_strUser, "sensorctl", p_strPassword, "GET",
                                                           "/api/state", mapChallenge["nonce"], "00000001", "c0ffee");
        objHeaders.emplace("Authorization", "Digest username=\"" + p_strUser +
                                                "\", realm=\"sensorctl\", algorithm=SHA-256, nonce=\"" +
                                                mapChallenge["nonce"] +
                                                "\", uri=\"/api/state\", qop=auth, "
                                                "nc=00000001, cnonce=\"c0ffee\", response=\"" +
                                                strResponse + "\"");
        objRes = objClient.Get("/api/state", objHeaders);
        return objRes ? objRes->status : 0;
    }

    CtlSession m_objSession;
    std::unique_ptr<CtlServer> m_pServer;
    std::thread m_objThread;
    std::string m_strLastBody;
    std::string m_strLastChallenge;
};

TEST_F(ServeLoginTest, EveryRequestLogsInAndEachEndpointNeedsItsLevel) {
    std::string strError;
    ASSERT_TRUE(start(options(), strError)) << strError;
    EXPECT_EQ(401, call("", "", "GET", "/api/state"));
    EXPECT_NE(std::string::npos, m_strLastChallenge.find("Digest realm=\"sensorctl\"")) << m_strLastChallenge;
    EXPECT_NE(std::string::npos, m_strLastChallenge.find("algorithm=SHA-256")) << m_strLastChallenge;
    EXPECT_EQ(401, call("", "", "GET", "/"));  // the page too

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
    const std::map<std::string, std::string> mapPasswords = {
        {"admin", "admin pass"}, {"op", "op pass"}, {"viewer", "viewer pass"}};
    for (const auto& stCase : astCases) {
        EXPECT_EQ(stCase.nStatus,
                  call(stCase.szUser, mapPasswords.at(stCase.szUser), stCase.szMethod, stCase.szPath, stCase.szBody))
            << stCase.szUser << " " << stCase.szMethod << " " << stCase.szPath << ": " << m_strLastBody;
    }
    // The viewer's refused set changed nothing; the operator's did.
    int nValue = 0;
    m_objSession.controller().getParameter(34, nValue);
    EXPECT_EQ(61, nValue);
}

TEST_F(ServeLoginTest, FailedLoginsAreHeldBackAndReported) {
    std::string strError;
    ASSERT_TRUE(start(options(), strError)) << strError;
    testing::internal::CaptureStderr();
    EXPECT_EQ(401, attempt("admin", "wrong"));
    EXPECT_EQ(401, attempt("nobody", "admin pass"));
    // A good login between failures does not wipe them.
    EXPECT_EQ(200, attempt("viewer", "viewer pass"));
    EXPECT_EQ(401, attempt("admin", "Admin pass"));
    // Three failures: this address now waits, even with the right password.
    EXPECT_EQ(429, attempt("admin", "admin pass"));
    std::string strLog = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, strLog.find("failed login as \"admin\" from 127.0.0.1: wrong password")) << strLog;
    EXPECT_NE(std::string::npos, strLog.find("failed login as \"nobody\" from 127.0.0.1: no such user")) << strLog;
    EXPECT_NE(std::string::npos, strLog.find("127.0.0.1 waits")) << strLog;
    EXPECT_EQ(std::string::npos, strLog.find("admin pass")) << "a password reached the log";
    EXPECT_EQ(std::string::npos, strLog.find("Admin pass")) << "a password reached the log";
}

TEST_F(ServeLoginTest, OffTheLoopbackTheConsoleNeedsAnAdministrator) {
    // Only an operator: off the loopback the console does not start.
    std::string strError;
    ASSERT_TRUE(authUpdateUsers(
        authUsersPath(m_strRoot),
        [](AuthUsers& p_objUsers, std::string& p_strWhy) { return p_objUsers.remove("admin", p_strWhy); }, strError));
    CtlServeOptions stOptions = options();
    stOptions.bLoginOnLoopback = false;
    stOptions.strListen = "0.0.0.0";
    EXPECT_FALSE(start(stOptions, strError));
    EXPECT_NE(std::string::npos, strError.find("no administrator")) << strError;
    // On the loopback it stays open by default, without any user.
    stOptions.strListen = "127.0.0.1";
    ASSERT_TRUE(start(stOptions, strError)) << strError;
    EXPECT_EQ(200, call("", "", "GET", "/api/state"));
}

// A self-signed certificate and key for 127.0.0.1, written into the sandbox.
void writeCertificate(const std::string& p_strCert, const std::string& p_strKey) {
    EVP_PKEY* pKey = EVP_EC_gen("P-256");
    ASSERT_NE(nullptr, pKey);
    X509* pCert = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(pCert), 1);
    X509_gmtime_adj(X509_getm_notBefore(pCert), 0);
    X509_gmtime_adj(X509_getm_notAfter(pCert), 3600);
    X509_set_pubkey(pCert, pKey);
    X509_NAME* pName = X509_get_subject_name(pCert);
    X509_NAME_add_entry_by_txt(pName, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                               0);
    X509_set_issuer_name(pCert, pName);
    ASSERT_GT(X509_sign(pCert, pKey, EVP_sha256()), 0);
    FILE* pOut = std::fopen(p_strCert.c_str(), "w");
    PEM_write_X509(pOut, pCert);
    std::fclose(pOut);
    pOut = std::fopen(p_strKey.c_str(), "w");
    PEM_write_PrivateKey(pOut, pKey, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(pOut);
    X509_free(pCert);
    EVP_PKEY_free(pKey);
}

TEST_F(ServeLoginTest, TlsWithACertificateAndKey) {
    const std::string strCert = path("/cert.pem");
    const std::string strKey = path("/key.pem");
    writeCertificate(strCert, strKey);
    CtlServeOptions stOptions = options();
    stOptions.strCert = strCert;
    stOptions.strKey = strKey;
    std::string strError;
    ASSERT_TRUE(start(stOptions, strError)) << strError;
    EXPECT_EQ(0u, m_pServer->url().find("https://127.0.0.1:")) << m_pServer->url();

    httplib::SSLClient objClient("127.0.0.1", m_pServer->port());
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
    objRes = objClient.Post("/api/values", {{"Host", strHost}, {"Origin", "http://" + strHost}},
                            R"({"key": 34, "value": 63})", "application/json");
    ASSERT_TRUE(objRes);
    EXPECT_EQ(403, objRes->status) << objRes->body;

    // Plain HTTP to the TLS port gets nothing it could read as an answer.
    httplib::Client objPlain("127.0.0.1", m_pServer->port());
    objPlain.set_read_timeout(5);
    httplib::Result objNone = objPlain.Get("/api/state");
    EXPECT_TRUE(!objNone || objNone->status != 200);

    // A key that is not the certificate's is refused at start.
    const std::string strOther = path("/other.pem");
    writeCertificate(path("/other-cert.pem"), strOther);
    CtlServer objSecond(m_objSession);
    stOptions.strKey = strOther;
    EXPECT_FALSE(objSecond.bind(stOptions, strError));
    EXPECT_NE(std::string::npos, strError.find(strOther)) << strError;
}

}  // namespace
#endif
