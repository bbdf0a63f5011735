// SPDX-License-Identifier: Apache-2.0
// Test fixture of the ONVIF service: a controller on the simulator, three
// users, the service on a real loopback socket with the console's body cap,
// and SOAP requests built with any prefixes and WS-UsernameToken. Every
// answer is kept and validated against ONVIF's schemas when the suite ends
// (ONVIF_SPEC_DIR, default ../shared/onvif from the repository's root).
#pragma once
#include <httplib.h>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include "onvif/Service.h"
#include "SensorFixture.h"

namespace onviftest {

// An xs:dateTime in UTC ("2026-12-25T18:00:00Z"), as a client writes Created.
std::string isoTime(time_t p_nTime);

extern const char* const BOX;
extern const char* const MOTOR;

struct Token {
    std::string strUser;
    std::string strPassword;
    bool bDigest = true;
    std::string strNonce;    // raw bytes; empty: a fresh one
    std::string strCreated;  // empty: the service's clock now
    bool bNoNonce = false;
    bool bNoCreated = false;
};

struct Reply {
    int nStatus = 0;
    std::string strBody;
    std::string strChallenge;  // WWW-Authenticate
    bool has(const std::string& p_str) const { return strBody.find(p_str) != std::string::npos; }
};

class OnvifServiceTest : public SandboxTest {
protected:
    static void TearDownTestSuite();  // validates what the suite received
    void TearDown() override;

    // p_nLoginFails: the tables send many wrong logins from one address.
    // p_fnSnapshot: the camera's still pictures (none by default).
    void start(const char* p_szDetail = BOX, unsigned p_nLoginFails = 1000,
               std::function<bool(std::vector<uint8_t>&)> p_fnSnapshot = nullptr);

    // A SOAP 1.2 envelope around p_strOp (which declares its own prefixes),
    // with a Security header when a user is given.
    static std::string envelope(const std::string& p_strOp, const std::string& p_strHeader = "");
    std::string security(const Token& p_stToken);
    Reply post(const std::string& p_strBody, const httplib::Headers& p_mapHeaders = {},
               const char* p_szType = "application/soap+xml; charset=utf-8", bool p_bKeep = true,
               const std::string& p_strPath = "/onvif/device_service");
    // The operation, signed by the user (empty: none).
    Reply call(const std::string& p_strOp, const std::string& p_strUser = "", const std::string& p_strPassword = "");
    int value(u32 p_nKey);

    static time_t s_nNow;
    static std::vector<std::string> s_vecReceived;  // bodies to validate
    sim::SimVideoStreamModule m_objVideo;
    std::unique_ptr<ISensorController> m_pCtl;
    std::unique_ptr<onvifmap::ControllerCamera> m_pCamera;
    onvifsoap::MemoryUsers m_objUsers;
    std::unique_ptr<onvifsoap::Service> m_pService;
    httplib::Server m_objHttp;
    std::thread m_objThread;
    int m_nPort = 0;
    int m_nNonce = 0;
};

// Prefixes of the services, declared on the operation element.
inline const char* const IMG =
    "xmlns:timg=\"http://www.onvif.org/ver20/imaging/wsdl\" "
    "xmlns:tt=\"http://www.onvif.org/ver10/schema\"";
inline const char* const EVT =
    "xmlns:tev=\"http://www.onvif.org/ver10/events/wsdl\" "
    "xmlns:wsnt=\"http://docs.oasis-open.org/wsn/b-2\"";
inline const char* const DEV =
    "xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\" "
    "xmlns:tt=\"http://www.onvif.org/ver10/schema\"";

}  // namespace onviftest
