// SPDX-License-Identifier: Apache-2.0
// Still pictures over ONVIF: GetSnapshotUri and the picture at its URI
// behind the service's logins, and a camera that serves none.
#include <string>
#include "OnvifServer.h"
#include "auth/HttpDigest.h"

using namespace onviftest;

namespace {

const char* const TRT = "xmlns:trt=\"http://www.onvif.org/ver10/media/wsdl\"";
const char* const TR2 = "xmlns:tr2=\"http://www.onvif.org/ver20/media/wsdl\"";

std::string snapshotUri(const char* p_szNs, const char* p_szPrefix, const char* p_szProfile = "Profile_1") {
    return std::string("<") + p_szPrefix + ":GetSnapshotUri " + p_szNs + "><" + p_szPrefix + ":ProfileToken>" +
           p_szProfile + "</" + p_szPrefix + ":ProfileToken></" + p_szPrefix + ":GetSnapshotUri>";
}

bool simPicture(std::vector<uint8_t>& p_vecJpeg) {
    std::string strError;
    return sim::snapshot(0, 320, 180, p_vecJpeg, strError);
}

struct Fetched {
    int nStatus = 0;  // 0: no answer
    std::string strType;
    std::string strChallenge;
    std::string strBody;
};

Fetched fetched(const httplib::Result& p_objRes) {
    Fetched st;
    if (!p_objRes) return st;
    st.nStatus = p_objRes->status;
    st.strType = p_objRes->get_header_value("Content-Type");
    st.strChallenge = p_objRes->get_header_value("WWW-Authenticate");
    st.strBody = p_objRes->body;
    return st;
}

class OnvifSnapshotTest : public OnvifServiceTest {
protected:
    // GET of the picture, logged in with HTTP Digest when a user is given
    // (the nonce from a first, refused fetch).
    Fetched fetch(const std::string& p_strUser = "", const std::string& p_strPassword = "",
                  const char* p_szMethod = "GET") {
        Fetched st;
        captured([&] { st = fetchOnce(p_strUser, p_strPassword, p_szMethod); });
        return st;
    }

    Fetched fetchOnce(const std::string& p_strUser, const std::string& p_strPassword, const char* p_szMethod) {
        httplib::Client objClient("127.0.0.1", m_nPort);
        objClient.set_read_timeout(10, 0);
        httplib::Headers mapHeaders;
        if (!p_strUser.empty()) {
            Fetched stFirst = fetched(objClient.Get("/onvif/snapshot_1"));
            size_t nAt = stFirst.strChallenge.find("nonce=\"");
            if (nAt == std::string::npos) return stFirst;
            std::string strNonce = stFirst.strChallenge.substr(nAt + 7);
            strNonce.resize(strNonce.find('"'));
            std::string strResp = authDigestResponse("SHA-256", p_strUser, "ONVIF", p_strPassword, p_szMethod,
                                                     "/onvif/snapshot_1", strNonce, "00000001", "abc");
            mapHeaders.emplace("Authorization", "Digest username=\"" + p_strUser + "\", realm=\"ONVIF\", nonce=\"" +
                                                    strNonce +
                                                    "\", uri=\"/onvif/snapshot_1\", algorithm=SHA-256, qop=auth, "
                                                    "nc=00000001, cnonce=\"abc\", response=\"" +
                                                    strResp + "\"");
        }
        if (std::string(p_szMethod) == "POST")
            return fetched(objClient.Post("/onvif/snapshot_1", mapHeaders, "", "text/plain"));
        return fetched(objClient.Get("/onvif/snapshot_1", mapHeaders));
    }
};

}  // namespace

TEST_F(OnvifSnapshotTest, SnapshotUriGivesThePictureBehindTheLogin) {
    start(BOX, 1000, simPicture);
    Reply st = call(std::string("<trt:GetServiceCapabilities ") + TRT + "/>");
    EXPECT_TRUE(st.has("SnapshotUri=\"true\"")) << st.strBody;
    st = call(std::string("<tds:GetServices ") + DEV +
              "><tds:IncludeCapability>true</tds:IncludeCapability></tds:GetServices>");
    EXPECT_TRUE(st.has("SnapshotUri=\"true\"")) << st.strBody;

    const std::string strUri = "http://127.0.0.1:" + std::to_string(m_nPort) + "/onvif/snapshot_1";
    st = call(snapshotUri(TRT, "trt"), "viewer", "viewer-pw");
    EXPECT_EQ(st.nStatus, 200) << st.strBody;
    EXPECT_TRUE(st.has("<tt:Uri>" + strUri + "</tt:Uri>")) << st.strBody;
    st = call(snapshotUri(TR2, "tr2"), "viewer", "viewer-pw");
    EXPECT_TRUE(st.has("<tr2:Uri>" + strUri + "</tr2:Uri>")) << st.strBody;
    EXPECT_TRUE(call(snapshotUri(TRT, "trt", "Profile_9"), "viewer", "viewer-pw").has("ter:NoProfile"));
    EXPECT_EQ(call(snapshotUri(TRT, "trt")).nStatus, 401) << "a reader of media only";
    st = call(
        std::string("<trt:GetStreamUri ") + TRT + "><trt:ProfileToken>Profile_1</trt:ProfileToken></trt:GetStreamUri>",
        "viewer", "viewer-pw");
    EXPECT_TRUE(st.has("ter:ActionNotSupported")) << "no stream is served: " << st.strBody;

    struct Case {
        const char* szWhat;
        const char* szUser;
        const char* szPassword;
        const char* szMethod;
        int nStatus;
    } astCases[] = {
        {"no login", "", "", "GET", 401},
        {"a wrong password", "viewer", "wrong", "GET", 401},
        {"a user", "viewer", "viewer-pw", "GET", 200},
        {"an administrator", "admin", "admin-pw", "GET", 200},
        {"not GET", "viewer", "viewer-pw", "POST", 405},
    };
    for (const Case& stCase : astCases) {
        Fetched stGot = fetch(stCase.szUser, stCase.szPassword, stCase.szMethod);
        EXPECT_EQ(stGot.nStatus, stCase.nStatus) << stCase.szWhat;
        if (stCase.nStatus == 401) {
            EXPECT_EQ(stGot.strChallenge.compare(0, 7, "Digest "), 0) << stCase.szWhat;
        }
        if (stCase.nStatus != 200) continue;
        EXPECT_EQ(stGot.strType, "image/jpeg") << stCase.szWhat;
        ASSERT_GT(stGot.strBody.size(), 2u);
        EXPECT_EQ(stGot.strBody.substr(0, 2), "\xFF\xD8") << stCase.szWhat << ": a JPEG's start of image";
    }

    // The picture follows a setting made over ONVIF.
    Fetched stBefore = fetch("viewer", "viewer-pw");
    ASSERT_EQ(stBefore.nStatus, 200);
    st = call(std::string("<timg:SetImagingSettings ") + IMG +
                  "><timg:VideoSourceToken>VideoSource_1</timg:VideoSourceToken><timg:ImagingSettings>"
                  "<tt:Brightness>90</tt:Brightness></timg:ImagingSettings></timg:SetImagingSettings>",
              "oper", "oper-pw");
    ASSERT_EQ(st.nStatus, 200) << st.strBody;
    Fetched stAfter = fetch("viewer", "viewer-pw");
    ASSERT_EQ(stAfter.nStatus, 200);
    EXPECT_NE(stAfter.strBody, stBefore.strBody);
}

TEST_F(OnvifSnapshotTest, ACameraWithoutPicturesSaysSo) {
    start();
    Reply st = call(std::string("<trt:GetServiceCapabilities ") + TRT + "/>");
    EXPECT_TRUE(st.has("SnapshotUri=\"false\"")) << st.strBody;
    for (const std::string& strOp : {snapshotUri(TRT, "trt"), snapshotUri(TR2, "tr2")}) {
        st = call(strOp, "viewer", "viewer-pw");
        EXPECT_EQ(st.nStatus, 500) << strOp;
        EXPECT_TRUE(st.has("ter:ActionNotSupported")) << st.strBody;
    }
    EXPECT_EQ(fetch().nStatus, 404);
}
