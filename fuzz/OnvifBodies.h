// SPDX-License-Identifier: Apache-2.0
// Fuzz bodies of the ONVIF service: SOAP requests, whole or as the body of
// an envelope signed by a known user (so the mapping and the camera are
// reached), and WS-Discovery datagrams, over a motorised camera on the
// sample flash. Every answer must be a SOAP envelope of well-formed XML
// with a status the service documents.
#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include "FuzzSupport.h"
#include "onvif/Discovery.h"
#include "onvif/Service.h"

namespace fuzz {

// Runs fuzz input against an ONVIF service and a discovery responder that sit on one simulated
// motorised camera. The constructor builds the stack bottom up: flash files, controller, camera
// adapter, user list, then service and discovery. onvifSoap picks a path from the first input
// byte, hands the rest to one of the two and checks the answer. The stack is built once and shared
// by the inputs given to it: only the journals are cleared between them, so a setting changed by
// one request can still be in force for the next.
class FuzzOnvif {
public:
    FuzzOnvif() {
        freshWorld();
        std::error_code ec;
        std::filesystem::copy(
            SENSOR_FUZZ_SAMPLE_DIR, sim::hostPath("/"),
            std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing, ec);
        // Written after the sample copy, which overwrites existing files, so this hardware model
        // and code are the ones init finds.
        writeSysFile(SNS_MACHINE_INFO, "deviceType=1\nhardwareModel=Hi3516AV100\nhardwareCode=IPC-Z200\n");
        m_pCtl.reset(new ISensorController());
        m_pCtl->setChannelID(1);
        m_pCtl->setVideoStreamModule(&m_objVideo);
        // The result is only kept here, since a constructor has no Failure to return; onvifSoap
        // reports it on the first input.
        m_bInited = m_pCtl->init(
            ModuleConfigure(1, "sensor=imx385",
                            "(max_scheme=4)(isInfrared=1)(hasWDR=1)(lensType=motorized)(isThermal=0)(isPanorama=0)"));
        m_pCamera.reset(new onvifmap::ControllerCamera(*m_pCtl));
        std::string strWhy;
        m_objUsers.change(
            [](AuthUsers& p_objUsers, std::string& p_strWhy) {
                return p_objUsers.add({"op", AuthLevel::Operator, "pw"}, p_strWhy);
            },
            strWhy);
        onvifsoap::ServiceConfig stConfig;
        // The clock stands still at the very instant security() writes as Created, so a token's
        // age is zero however long the run lasts.
        stConfig.fnNow = [] { return static_cast<time_t>(1798221600); };
        stConfig.nLoginFails = 1u << 30;  // every input logs in
        m_pService.reset(new onvifsoap::Service(*m_pCamera, m_objUsers, stConfig));
        onvifsoap::DiscoveryConfig stDiscovery;
        stDiscovery.vecScopes = stConfig.vecScopes;
        stDiscovery.strXAddr = "http://127.0.0.1/onvif/device_service";
        m_objDiscovery.configure(stDiscovery);
    }
    ~FuzzOnvif() {
        // The service works through the camera on the controller, so it goes before the controller
        // is shut down.
        m_pService.reset();
        m_pCtl->uinit();
    }
    FuzzOnvif(const FuzzOnvif&) = delete;
    FuzzOnvif& operator=(const FuzzOnvif&) = delete;

    bool inited() const { return m_bInited; }
    onvifsoap::Service& service() { return *m_pService; }
    onvifsoap::Discovery& discovery() { return m_objDiscovery; }
    // A fresh, correct UsernameToken of the operator.
    std::string security() {
        // The counter gives each token of this object its own nonce, "fuzz-nonce-1" first. The
        // digest is taken over the raw nonce, while the Nonce element carries it in Base64.
        std::string strNonce = "fuzz-nonce-" + std::to_string(++m_nNonce);
        const std::string strCreated = "2026-12-25T18:00:00Z";
        return "<wsse:Security xmlns:wsse=\"http://docs.oasis-open.org/wss/2004/01/"
               "oasis-200401-wss-wssecurity-secext-1.0.xsd\" xmlns:wsu=\"http://docs.oasis-open.org/wss/2004/01/"
               "oasis-200401-wss-wssecurity-utility-1.0.xsd\"><wsse:UsernameToken><wsse:Username>op</wsse:Username>"
               "<wsse:Password Type=\"http://docs.oasis-open.org/wss/2004/01/"
               "oasis-200401-wss-username-token-profile-1.0#PasswordDigest\">" +
               authUsernameTokenDigest(strNonce, strCreated, "pw") + "</wsse:Password><wsse:Nonce>" +
               authBase64Encode(strNonce) + "</wsse:Nonce><wsu:Created>" + strCreated +
               "</wsu:Created></wsse:UsernameToken></wsse:Security>";
    }
    void clearJournals() {
        sim::clearIspJournal();
        m_objVideo.clearJournal();
    }

private:
    // Declared ahead of the controller that is given its address: members are destroyed in reverse
    // order, so it outlives the controller, as the controller outlives the camera adapter.
    sim::SimVideoStreamModule m_objVideo;
    std::unique_ptr<ISensorController> m_pCtl;
    std::unique_ptr<onvifmap::ControllerCamera> m_pCamera;
    onvifsoap::MemoryUsers m_objUsers;
    std::unique_ptr<onvifsoap::Service> m_pService;
    onvifsoap::Discovery m_objDiscovery;
    bool m_bInited = false;
    uint64_t m_nNonce = 0;
};

enum : uint8_t {
    OPT_SIGNED_BODY = 0x01,  // the rest is the Body's content, in a signed envelope
    OPT_DISCOVERY = 0x02,    // the rest is a WS-Discovery datagram
    OPT_TEXT_XML = 0x04,     // sent as text/xml
};

inline Failure onvifSoap(FuzzOnvif& p_objWorld, const uint8_t* p_pData, size_t p_nSize) {
    if (!p_objWorld.inited()) return "the motorised camera initialises over the sample flash";
    p_objWorld.clearJournals();
    // An empty input gives no bits and an empty rest, so it becomes an unsigned request with an
    // empty body.
    Flags stFlags = takeFlags(p_pData, p_nSize);
    const std::string strRest(reinterpret_cast<const char*>(stFlags.pRest), stFlags.nRest);
    onvifsoap::XNode stRoot;
    std::string strWhy;
    // Tested first, so this bit overrides the other two: 0x03 is a datagram, not a signed body.
    if (stFlags.has(OPT_DISCOVERY)) {
        std::string strAnswer = p_objWorld.discovery().answer(strRest);
        // No answer at all is accepted; only a non-empty one must parse.
        if (!strAnswer.empty() && !onvifsoap::parseXml(strAnswer, stRoot, strWhy))
            return "a ProbeMatches is well-formed XML";
        return nullptr;
    }
    onvifsoap::HttpRequest stReq;
    stReq.strPath = "/onvif/device_service";
    stReq.strPeer = "127.0.0.1";
    stReq.strContentType = stFlags.has(OPT_TEXT_XML) ? "text/xml" : "application/soap+xml";
    // The rest is inserted unescaped, so it can close the Body early or break the envelope; the
    // checks on the answer hold all the same.
    stReq.strBody = stFlags.has(OPT_SIGNED_BODY)
                        ? "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\"><s:Header>" +
                              p_objWorld.security() + "</s:Header><s:Body>" + strRest + "</s:Body></s:Envelope>"
                        : strRest;
    onvifsoap::HttpResponse stRes = p_objWorld.service().handle(stReq);
    if (stRes.nStatus != 200 && stRes.nStatus != 400 && stRes.nStatus != 401 && stRes.nStatus != 500)
        return "a SOAP request is answered 200, 400, 401 or 500";
    if (!onvifsoap::parseXml(stRes.strBody, stRoot, strWhy)) return "every answer is well-formed XML";
    if (!stRoot.is(onvifsoap::NS_SOAP, "Envelope")) return "every answer is a SOAP 1.2 envelope";
    const onvifsoap::XNode* pBody = stRoot.child(onvifsoap::NS_SOAP, "Body");
    if (pBody == nullptr || pBody->vecChildren.size() != 1) return "every answer's Body holds one element";
    bool bFault = pBody->vecChildren[0].is(onvifsoap::NS_SOAP, "Fault");
    // Equal truth values are the broken cases: a Fault with 200 (true, true) or a result with 400
    // (false, false). A Fault with 400 gives true against false and passes.
    if (bFault == (stRes.nStatus == 200)) return "a fault is never answered 200, a result always";
    return nullptr;
}

}  // namespace fuzz
