// SPDX-License-Identifier: Apache-2.0
#include "OnvifServer.h"
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace onviftest {

// Brings up an ONVIF service on a loopback port, over a controller whose sensor is simulated, and
// signs, sends and records the SOAP requests of the tests. start() has to succeed before call(),
// post() or value(), as it creates the controller and learns the port. call() chains security(),
// envelope() and post(), and post() adds answers to the static s_vecReceived, which
// TearDownTestSuite() writes out for the validator. The static s_nNow is the one clock of both the
// service and the signed tokens.
const char* const BOX = "(max_scheme=4)(isInfrared=1)(hasWDR=1)(lensType=fixed)(isThermal=0)(isPanorama=0)";
const char* const MOTOR = "(max_scheme=4)(isInfrared=1)(hasWDR=1)(lensType=motorized)(isThermal=0)(isPanorama=0)";

time_t OnvifServiceTest::s_nNow = 1798221600;  // 2026-12-25T18:00:00Z
std::vector<std::string> OnvifServiceTest::s_vecReceived;

namespace {

std::string specDir() {
    const char* sz = std::getenv("ONVIF_SPEC_DIR");
    return sz && *sz ? sz : std::string(SENSOR_SOURCE_DIR) + "/../shared/onvif";
}

}  // namespace

std::string isoTime(time_t p_nTime) {
    char szBuf[32];
    struct tm stTm;
    gmtime_r(&p_nTime, &stTm);
    std::strftime(szBuf, sizeof(szBuf), "%Y-%m-%dT%H:%M:%SZ", &stTm);
    return szBuf;
}

void OnvifServiceTest::TearDownTestSuite() {
    if (s_vecReceived.empty()) return;
    std::string strDir = specDir();
    if (!std::filesystem::exists(strDir + "/validate.py")) {
        std::printf("ONVIF schema validation SKIPPED: %s/validate.py not found (set ONVIF_SPEC_DIR)\n", strDir.c_str());
        s_vecReceived.clear();
        return;
    }
    char szTemplate[] = "/tmp/onvif-replies-XXXXXX";
    // mkdtemp fills in the X's in place, so the array must be writable; afterwards szTemplate is
    // the folder's real name.
    ASSERT_NE(mkdtemp(szTemplate), nullptr);
    std::string strCmd = "/usr/bin/python3 '" + strDir + "/validate.py'";
    for (size_t i = 0; i < s_vecReceived.size(); ++i) {
        std::string strFile = std::string(szTemplate) + "/" + std::to_string(i) + ".xml";
        // The temporary stream closes at the end of this statement, so the file is complete before
        // python3 reads it.
        std::ofstream(strFile) << s_vecReceived[i];
        strCmd += " '" + strFile + "'";
    }
    strCmd += " 2>&1";
    std::string strOut;
    FILE* pPipe = popen(strCmd.c_str(), "r");
    ASSERT_NE(pPipe, nullptr);
    char szLine[4096];
    while (std::fgets(szLine, sizeof(szLine), pPipe)) strOut += szLine;
    // pclose waits for the validator and returns a wait status, hence WEXITSTATUS below. The files
    // may go only after that.
    int nStatus = pclose(pPipe);
    std::filesystem::remove_all(szTemplate);
    EXPECT_EQ(WEXITSTATUS(nStatus), 0) << strOut;
    EXPECT_EQ(strOut.find("INVALID"), std::string::npos) << strOut;
    std::printf("ONVIF schema validation: %zu messages checked against %s\n", s_vecReceived.size(), strDir.c_str());
    s_vecReceived.clear();
}

void OnvifServiceTest::start(const char* p_szDetail, unsigned p_nLoginFails,
                             std::function<bool(std::vector<uint8_t>&)> p_fnSnapshot) {
    copySample();
    m_objVideo.setStreams({AVStreamParam(25, 0, 1080)});
    sim::setIspRange(0, KEY_MAX_SHUTTER, 5, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    sim::setIspRange(0, KEY_WB_MODE, 0, {0, 1, 2, 3});
    m_pCtl.reset(new ISensorController());
    m_pCtl->setVideoStreamModule(&m_objVideo);
    bool bOk = false;
    captured([&] { bOk = m_pCtl->init(ModuleConfigure(1, "sensor=imx290", p_szDetail)); });
    ASSERT_TRUE(bOk);
    m_pCamera.reset(new onvifmap::ControllerCamera(*m_pCtl));
    std::string strWhy;
    // The chain stops at the first refused user and leaves the reason in strWhy. Tests build
    // passwords as the name plus "-pw", so keep that pattern.
    ASSERT_TRUE(m_objUsers.change(
        [](AuthUsers& p_objUsers, std::string& p_strWhy) {
            return p_objUsers.add({"admin", AuthLevel::Administrator, "admin-pw"}, p_strWhy) &&
                   p_objUsers.add({"oper", AuthLevel::Operator, "oper-pw"}, p_strWhy) &&
                   p_objUsers.add({"viewer", AuthLevel::User, "viewer-pw"}, p_strWhy);
        },
        strWhy))
        << strWhy;
    onvifsoap::ServiceConfig stConfig;
    // Reads the static on each call, so a test that moves s_nNow moves the service's clock while
    // it runs.
    stConfig.fnNow = [] { return s_nNow; };
    stConfig.nLoginFails = p_nLoginFails;
    m_pService.reset(new onvifsoap::Service(
        {onvifsoap::Channel{m_pCamera.get(), &m_objVideo, m_pCtl.get(), std::move(p_fnSnapshot)}}, m_objUsers,
        stConfig));
    // The console's limits.
    m_objHttp.set_payload_max_length(64 * 1024);
    m_objHttp.set_keep_alive_timeout(2);
    m_pService->mount(m_objHttp);
    // Binding before the thread starts makes the port known to this thread; the system picks a
    // free one. The wait at the end holds the test until the server runs, so that TearDown() has
    // something to stop.
    m_nPort = m_objHttp.bind_to_any_port("127.0.0.1");
    ASSERT_GT(m_nPort, 0);
    m_objThread = std::thread([this] { m_objHttp.listen_after_bind(); });
    while (!m_objHttp.is_running()) std::this_thread::yield();
}

// The order matters: the server thread ends first so that no request is in progress, then the
// service goes, then the controller it points to. A test that never called start() has no thread
// and no controller, and both blocks are skipped.
void OnvifServiceTest::TearDown() {
    if (m_objThread.joinable()) {
        m_objHttp.stop();
        m_objThread.join();
    }
    m_pService.reset();
    if (m_pCtl) {
        captured([&] { m_pCtl->uinit(); });
        m_pCtl.reset();
    }
    SandboxTest::TearDown();
}

std::string OnvifServiceTest::envelope(const std::string& p_strOp, const std::string& p_strHeader) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\">" +
           (p_strHeader.empty() ? std::string() : "<s:Header>" + p_strHeader + "</s:Header>") + "<s:Body>" + p_strOp +
           "</s:Body></s:Envelope>";
}

// The digest is made over the raw nonce, while the message carries it in Base64. bNoNonce and
// bNoCreated drop only the element; the digest still covers the value.
std::string OnvifServiceTest::security(const Token& p_stToken) {
    std::string strNonce = p_stToken.strNonce;
    // The counter makes each default nonce new within a test, "nonce-1-0123456789" first, so that
    // repeated calls are not taken for replays.
    if (strNonce.empty()) strNonce = "nonce-" + std::to_string(++m_nNonce) + "-0123456789";
    std::string strCreated = p_stToken.strCreated.empty() ? isoTime(s_nNow) : p_stToken.strCreated;
    std::string strPassword = p_stToken.bDigest ? authUsernameTokenDigest(strNonce, strCreated, p_stToken.strPassword)
                                                : p_stToken.strPassword;
    const char* szType = p_stToken.bDigest ? "#PasswordDigest" : "#PasswordText";
    return "<wsse:Security s:mustUnderstand=\"1\" "
           "xmlns:wsse=\"http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd\" "
           "xmlns:wsu=\"http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd\">"
           "<wsse:UsernameToken><wsse:Username>" +
           p_stToken.strUser +
           "</wsse:Username><wsse:Password "
           "Type=\"http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0" +
           szType + "\">" + strPassword + "</wsse:Password>" +
           (p_stToken.bNoNonce ? std::string()
                               : "<wsse:Nonce EncodingType=\"http://docs.oasis-open.org/wss/2004/01/"
                                 "oasis-200401-soap-message-security-1.0#Base64Binary\">" +
                                     authBase64Encode(strNonce) + "</wsse:Nonce>") +
           (p_stToken.bNoCreated ? std::string() : "<wsu:Created>" + strCreated + "</wsu:Created>") +
           "</wsse:UsernameToken></wsse:Security>";
}

Reply OnvifServiceTest::post(const std::string& p_strBody, const httplib::Headers& p_mapHeaders, const char* p_szType,
                             bool p_bKeep, const std::string& p_strPath) {
    httplib::Client objClient("127.0.0.1", m_nPort);
    objClient.set_read_timeout(10, 0);
    Reply stReply;
    auto objRes = objClient.Post(p_strPath, p_mapHeaders, p_strBody, p_szType);
    // No answer at all leaves nStatus at 0, which no expected HTTP status matches.
    if (!objRes) return stReply;
    stReply.nStatus = objRes->status;
    stReply.strBody = objRes->body;
    stReply.strChallenge = objRes->get_header_value("WWW-Authenticate");
    // SOAP answers (results and faults) go to the schema check.
    if (p_bKeep && stReply.strBody.find("Envelope") != std::string::npos) s_vecReceived.push_back(stReply.strBody);
    // The event messages of a pull, each by the schema of tt:Message (the
    // Event service's own schema is not among those checked).
    for (size_t nAt = stReply.strBody.find("<tt:Message "); p_bKeep && nAt != std::string::npos;
         nAt = stReply.strBody.find("<tt:Message ", nAt + 1)) {
        size_t nEnd = stReply.strBody.find("</tt:Message>", nAt);
        if (nEnd == std::string::npos) break;
        // Cut out alone, the element would lose the outer declaration of tt, so its start tag is
        // rebuilt with one. 12 is the length of "<tt:Message " and 13 that of "</tt:Message>":
        // with nAt 100 and nEnd 300 the copy starts at 112 and takes 201 characters, through the
        // end tag.
        s_vecReceived.push_back(envelope("<tt:Message xmlns:tt=\"http://www.onvif.org/ver10/schema\" " +
                                         stReply.strBody.substr(nAt + 12, nEnd + 13 - nAt - 12)));
    }
    return stReply;
}

Reply OnvifServiceTest::call(const std::string& p_strOp, const std::string& p_strUser,
                             const std::string& p_strPassword) {
    std::string strHeader;
    if (!p_strUser.empty()) {
        Token stToken;
        stToken.strUser = p_strUser;
        stToken.strPassword = p_strPassword;
        strHeader = security(stToken);
    }
    Reply stReply;
    captured([&] { stReply = post(envelope(p_strOp, strHeader)); });
    return stReply;
}

int OnvifServiceTest::value(u32 p_nKey) {
    // The value comes from the controller itself, not over SOAP, so it shows what a request really
    // changed. -1 stays if getParameter() writes nothing.
    int n = -1;
    captured([&] { m_pCtl->getParameter(static_cast<int>(p_nKey), n); });
    return n;
}

}  // namespace onviftest
