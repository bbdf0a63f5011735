// SPDX-License-Identifier: Apache-2.0
// One SOAP request: the HTTP checks, the envelope, who sends it, the
// operation and its access class, and the answer or the fault.
#include "onvif/Service.h"
#include <unistd.h>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include "onvif/Discovery.h"
#include "onvif/Events.h"
#include "onvif/Ops.h"

namespace onvifsoap {

// Ends the request by throwing, so it does not come back: checkSource() and others use a pointer
// right after the fail() that guards it. handle() turns the exception into the answer. p_szSub and
// p_szDetail may be null, p_szCode may not.
void fail(const char* p_szCode, const char* p_szSub, const char* p_szDetail, const std::string& p_strReason) {
    Fault stFault;
    stFault.strCode = p_szCode;
    stFault.strSubcode = p_szSub ? p_szSub : "";
    stFault.strDetail = p_szDetail ? p_szDetail : "";
    stFault.strReason = p_strReason;
    // Only the exact code env:Sender gives 400. env:VersionMismatch and env:MustUnderstand go out
    // with 500, as env:Receiver does.
    stFault.nHttp = stFault.strCode == "env:Sender" ? 400 : 500;
    throw FaultError(stFault);
}

void failArg(const std::string& p_strReason) { fail("env:Sender", "ter:InvalidArgVal", nullptr, p_strReason); }

// A refusal holds empty strings where fail() takes null, which comes to the same Fault. The
// c_str() pointers need to last only until fail() has copied them.
void failRefusal(const onvifmap::Refusal& p_stWhy) {
    fail(p_stWhy.strCode.c_str(), p_stWhy.strSubcode.c_str(), p_stWhy.strDetail.c_str(), p_stWhy.strText);
}

// Only the text is escaped. The name goes in as it stands, so it has to be a literal of the
// caller's, and nested elements are joined around el() rather than passed through it as text.
std::string el(const std::string& p_strName, const std::string& p_strText) {
    return "<" + p_strName + ">" + esc(p_strText) + "</" + p_strName + ">";
}

std::string boolText(bool p_b) { return p_b ? "true" : "false"; }

std::string Service::Call::xaddr(const char* p_szService) const {
    // The Host header passed the server's host check (the console's) or is
    // the camera's own address; a missing one falls back to the loopback.
    std::string strHost = stRequest.strHost.empty() ? "127.0.0.1" : stRequest.strHost;
    // Letters, digits and the marks of names, ports and bracketed IPv6 addresses pass, so
    // "[fe80::1]:8080" is kept. One other character, such as a slash or a space, drops the whole
    // host for the loopback address.
    for (char c : strHost)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == ':' || c == '-' || c == '_' || c == '~' ||
              c == '[' || c == ']'))
            return "http://127.0.0.1" + stConfig.strBase + "/" + p_szService;
    return "http://" + strHost + stConfig.strBase + "/" + p_szService;
}

// Gives the 0-based index of the video source named in the request's p_szPart element. Both a left
// out element and an unknown token end in a ter:NoSource fault, so a returned index is within
// vecSources.
size_t Service::Call::checkSource(const char* p_szPart) const {
    const XNode* pToken = stOp.part(p_szPart);
    if (pToken == nullptr) fail("env:Sender", "ter:InvalidArgVal", "ter:NoSource", std::string("no ") + p_szPart);
    int nChannel = tokenChannel("VideoSource_", pToken->trimmed(), vecSources.size());
    if (nChannel < 0)
        fail("env:Sender", "ter:InvalidArgVal", "ter:NoSource", "no video source '" + pToken->trimmed() + "'");
    return static_cast<size_t>(nChannel);
}

// The inverse of tokenChannel(): indexes count from 0 and tokens from 1, so index 0 with
// "Profile_" gives "Profile_1".
std::string channelToken(const char* p_szPrefix, size_t p_nChannel) {
    return p_szPrefix + std::to_string(p_nChannel + 1);
}

int tokenChannel(const char* p_szPrefix, const std::string& p_strToken, size_t p_nChannels) {
    const size_t nLen = std::strlen(p_szPrefix);
    // A token shorter than the prefix compares unequal, so the substr() below starts within the
    // string.
    if (p_strToken.compare(0, nLen, p_szPrefix) != 0) return -1;
    const std::string strNumber = p_strToken.substr(nLen);
    // Four digits at most keep stoul() from overflowing or throwing. Refusing a leading zero
    // leaves one spelling per channel and keeps "0" from wrapping around in the subtraction below.
    if (strNumber.empty() || strNumber.size() > 4 || strNumber[0] == '0' ||
        strNumber.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    // With two channels, "VideoSource_2" gives 2 - 1 = 1 and is accepted, while "VideoSource_3"
    // gives 2, which is not below 2, and returns -1.
    size_t nChannel = std::stoul(strNumber) - 1;
    return nChannel < p_nChannels ? static_cast<int>(nChannel) : -1;
}

// The body goes in unescaped, so callers pass finished XML. A prefix used in an answer has to be
// declared here or in the body itself, else the client cannot parse the message.
std::string envelope(const std::string& p_strBody) {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<env:Envelope xmlns:env=\"") + NS_SOAP +
           "\" xmlns:tt=\"" + NS_TT + "\" xmlns:tds=\"" + NS_TDS + "\" xmlns:trt=\"" + NS_TRT + "\" xmlns:tr2=\"" +
           NS_TR2 + "\" xmlns:timg=\"" + NS_TIMG + "\" xmlns:ter=\"" + NS_TER + "\" xmlns:tev=\"" + NS_TEV +
           "\" xmlns:wsnt=\"" + NS_WSNT + "\" xmlns:wsa=\"" + NS_WSA2005 + "\" xmlns:tns1=\"" + NS_TNS1 +
           "\" xmlns:wstop=\"http://docs.oasis-open.org/wsn/t-1\"><env:Body>" + p_strBody +
           "</env:Body></env:Envelope>\n";
}

std::string faultBody(const Fault& p_stFault) {
    std::string strCode = "<env:Code><env:Value>" + p_stFault.strCode + "</env:Value>";
    // Subcodes nest: env:Sender with ter:InvalidArgVal and ter:NoSource becomes a Code holding a
    // Subcode that holds a second Subcode. A strDetail without a strSubcode is left out.
    if (!p_stFault.strSubcode.empty()) {
        strCode += "<env:Subcode><env:Value>" + p_stFault.strSubcode + "</env:Value>";
        if (!p_stFault.strDetail.empty())
            strCode += "<env:Subcode><env:Value>" + p_stFault.strDetail + "</env:Value></env:Subcode>";
        strCode += "</env:Subcode>";
    }
    strCode += "</env:Code>";
    std::string strDetail =
        p_stFault.strDetailXml.empty() ? "" : "<env:Detail>" + p_stFault.strDetailXml + "</env:Detail>";
    // The reason is escaped because it can quote the request, such as an element's name or a
    // token. strDetailXml is markup already and must be well-formed.
    return "<env:Fault>" + strCode + "<env:Reason><env:Text xml:lang=\"en\">" + esc(p_stFault.strReason) +
           "</env:Text></env:Reason>" + strDetail + "</env:Fault>";
}

namespace {

HttpResponse faultResponse(const Fault& p_stFault) {
    HttpResponse stRes;
    stRes.nStatus = p_stFault.nHttp;
    stRes.strBody = envelope(faultBody(p_stFault));
    return stRes;
}

// A scope's last part with what a URI segment may not hold escaped.
std::string scopePart(const std::string& p_strText) {
    static const char s_szHex[] = "0123456789ABCDEF";
    std::string strOut;
    // The unsigned type matters: isalnum() may not be given a negative value, and the shift has to
    // stay within the 16 hex digits. A space (0x20) becomes %20, and a slash becomes %2F, so it
    // cannot split the scope's path.
    for (unsigned char c : p_strText) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            strOut += static_cast<char>(c);
        } else {
            strOut += '%';
            strOut += s_szHex[c >> 4];
            strOut += s_szHex[c & 15];
        }
    }
    return strOut;
}

}  // namespace

namespace {

// p_pUser is the Source whose address the constructor gave to sensorSubscribe(). Its pOwner and
// nIndex lead the event back to the right service and channel.
void onSensorEvent(const SensorEvent& p_stEvent, void* p_pUser) {
    const Service::Source* pSource = static_cast<const Service::Source*>(p_pUser);
    pSource->pOwner->publish(pSource->nIndex, p_stEvent);
}

}  // namespace

// Members are set up in the order the class declares them, not the order of this list. m_stConfig
// has to stay declared ahead of m_objAuth and m_pEvents, which read it here after p_stConfig has
// been moved from.
Service::Service(std::vector<Channel> p_vecChannels, Users& p_objUsers, ServiceConfig p_stConfig)
    : m_objUsers(p_objUsers),
      m_stConfig(std::move(p_stConfig)),
      m_objAuth(p_objUsers, m_stConfig.fnNow, m_stConfig.strRealm, m_stConfig.nLoginFails),
      m_pEvents(new Events(m_stConfig)) {
    for (Channel& stChannel : p_vecChannels) {
        // A channel without a camera is dropped and the later ones move up: of {A, null, B}, B
        // gets index 1 and is VideoSource_2. An index passed to publish() counts the kept
        // channels.
        if (stChannel.pCamera == nullptr) continue;
        Source stSource;
        stSource.stChannel = stChannel;
        stSource.pImaging.reset(new onvifmap::Imaging(*stChannel.pCamera));
        m_vecSources.push_back(std::move(stSource));
    }
    // The list is complete: its entries stay where they are.
    for (size_t n = 0; n < m_vecSources.size(); ++n) {
        Source& stSource = m_vecSources[n];
        stSource.pOwner = this;
        stSource.nIndex = n;
        // -1 stands for an unknown scheme. A camera that does not answer does not stop the
        // construction; its channel starts with -1 and whatever presets were read.
        int nScheme = -1;
        std::vector<onvifmap::Preset> vecPresets;
        onvifmap::Refusal stWhy;
        {
            // The constructor takes the host's lock itself. std::mutex is not recursive, so the
            // host must not hold pLock while it creates the service.
            std::lock_guard<std::mutex> objGuard(m_stConfig.pLock ? *m_stConfig.pLock : m_objLock);
            stSource.pImaging->presets(vecPresets, stWhy);
            if (!stSource.stChannel.pCamera->currentScheme(nScheme)) nScheme = -1;
        }
        // The starting scheme and presets are handed over before the subscription below, so they
        // are in place when the channel's first event arrives.
        m_pEvents->knowScheme(n, nScheme, vecPresets);
        if (stSource.stChannel.pEvents != nullptr)
            stSource.nSubscription = sensorSubscribe(*stSource.stChannel.pEvents, onSensorEvent, &stSource, 0);
    }
}

// Braces fill Channel in field order: camera, video, events, pictures. The one channel thus takes
// its picture size from the config, and GetSnapshotUri is refused for it.
Service::Service(onvifmap::Camera& p_objCamera, Users& p_objUsers, ServiceConfig p_stConfig)
    : Service(std::vector<Channel>{Channel{&p_objCamera, nullptr, nullptr, nullptr}}, p_objUsers,
              std::move(p_stConfig)) {}

// Waiting pulls are ended first, then the subscriptions. Both happen while the members still
// exist, since onSensorEvent() is handed pointers into m_vecSources. An id above 0 is set only
// where pEvents is not null, so the dereference holds.
Service::~Service() {
    stopEvents();
    for (Source& stSource : m_vecSources)
        if (stSource.nSubscription > 0) sensorUnsubscribe(*stSource.stChannel.pEvents, stSource.nSubscription);
}

// An index past the last channel is dropped silently. The camera lock is not taken here, so an
// event can come in while an operation holds it.
void Service::publish(size_t p_nChannel, const SensorEvent& p_stEvent) {
    if (p_nChannel < m_vecSources.size()) m_pEvents->publish(p_nChannel, p_stEvent);
}

void Service::stopEvents() { m_pEvents->stop(); }

// With the default config this gives hardware/IPC (from strModel), name/sensorcontroller and then
// the type entry of vecScopes; the empty location is left out. The entries of vecScopes are whole
// URIs and are not escaped again.
std::vector<std::string> Service::scopes() const {
    const std::string strBase = "onvif://www.onvif.org/";
    std::vector<std::string> vecOut;
    const std::string& strHardware =
        m_stConfig.strHardwareScope.empty() ? m_stConfig.strModel : m_stConfig.strHardwareScope;
    if (!strHardware.empty()) vecOut.push_back(strBase + "hardware/" + scopePart(strHardware));
    if (!m_stConfig.strName.empty()) vecOut.push_back(strBase + "name/" + scopePart(m_stConfig.strName));
    if (!m_stConfig.strLocation.empty()) vecOut.push_back(strBase + "location/" + scopePart(m_stConfig.strLocation));
    vecOut.insert(vecOut.end(), m_stConfig.vecScopes.begin(), m_stConfig.vecScopes.end());
    return vecOut;
}

// Unlike fail(), this keeps the caller's HTTP status. 405 and 415 become env:Sender with
// ter:InvalidArgs, 503 becomes env:Receiver with ter:OutofMemory, and other statuses from 500 up
// get ter:Action.
HttpResponse faultFor(int p_nStatus, const std::string& p_strReason) {
    Fault stFault;
    stFault.nHttp = p_nStatus;
    stFault.strReason = p_strReason;
    if (p_nStatus == 401 || p_nStatus == 403 || p_nStatus == 429) {
        stFault.strSubcode = "ter:NotAuthorized";
    } else if (p_nStatus >= 500) {
        stFault.strCode = "env:Receiver";
        stFault.strSubcode = p_nStatus == 503 ? "ter:OutofMemory" : "ter:Action";
    } else {
        stFault.strSubcode = "ter:InvalidArgs";
    }
    return faultResponse(stFault);
}

// A file that cannot be read and one whose first line fails the check are treated alike: a new
// reference is made and replaces it. p_strEndpoint is set only on success, p_strError only on
// failure.
bool keptEndpoint(const std::string& p_strFile, std::string& p_strEndpoint, std::string& p_strError) {
    std::string strText;
    if (FILE* pFile = std::fopen(p_strFile.c_str(), "r")) {
        char szLine[128] = {};
        if (std::fgets(szLine, sizeof(szLine), pFile)) strText = szLine;
        std::fclose(pFile);
        while (!strText.empty() && std::isspace(static_cast<unsigned char>(strText.back()))) strText.pop_back();
        // urn:uuid: and 36 characters of hex and hyphens.
        if (strText.size() == 45 && strText.compare(0, 9, "urn:uuid:") == 0 &&
            strText.find_first_not_of("0123456789abcdefABCDEF-", 9) == std::string::npos) {
            p_strEndpoint = strText;
            return true;
        }
    }
    // Made once: written beside and renamed, so a power cut leaves the old
    // file or the new one.
    std::string strEndpoint = discoveryUuid();
    // The error is not looked at: if the folder cannot be made, the fopen() below fails and
    // reports it. A bare file name has an empty parent path and goes into the working directory.
    std::error_code objError;
    std::filesystem::create_directories(std::filesystem::path(p_strFile).parent_path(), objError);
    // The temporary file lies in the same folder because rename() replaces a file in one step only
    // within one file system.
    const std::string strTemp = p_strFile + ".new";
    FILE* pFile = std::fopen(strTemp.c_str(), "w");
    bool bOk = pFile != nullptr && std::fprintf(pFile, "%s\n", strEndpoint.c_str()) > 0;
    if (pFile != nullptr)
        bOk = (std::fflush(pFile) == 0 && fsync(fileno(pFile)) == 0 && bOk) & (std::fclose(pFile) == 0);
    // On failure the temporary file is removed and a reference kept earlier stays as it was.
    if (!bOk || std::rename(strTemp.c_str(), p_strFile.c_str()) != 0) {
        std::remove(strTemp.c_str());
        p_strError = "cannot keep the ONVIF endpoint reference in " + p_strFile;
        return false;
    }
    p_strEndpoint = strEndpoint;
    return true;
}

namespace {

// Namespace and name must both match, as GetSnapshotUri exists in Media and in Media2. The result
// points into the table, so a table has to outlive the request, like the static one in
// snapshotOperations().
const Operation* findOperation(const XNode& p_stOp) {
    for (const auto* pTable : {&deviceOperations(), &mediaOperations(), &imagingOperations(), &eventOperations(),
                               &networkOperations(), &snapshotOperations()})
        for (const Operation& stOp : *pTable)
            if (p_stOp.is(stOp.szNs, stOp.szName)) return &stOp;
    return nullptr;
}

// Only the attribute in the SOAP 1.2 namespace counts, and only "true" or "1" sets it. A block
// with an unprefixed mustUnderstand is treated as optional.
bool mustUnderstand(const XNode& p_stBlock) {
    for (const XAttr& stAttr : p_stBlock.vecAttrs)
        if (stAttr.strNs == NS_SOAP && stAttr.strLocal == "mustUnderstand")
            return stAttr.strValue == "true" || stAttr.strValue == "1";
    return false;
}

// The UsernameToken of the Security header, if any; a Security header with
// something else in it is a refusal.
bool usernameToken(const XNode* p_pHeader, UsernameToken& p_stToken, bool& p_bPresent) {
    // There are three outcomes: true with p_bPresent false means no Security header, true with it
    // set means a token to check, and false means a header that cannot be used.
    p_bPresent = false;
    if (p_pHeader == nullptr) return true;
    const XNode* pSecurity = p_pHeader->child(NS_WSSE, "Security");
    if (pSecurity == nullptr) return true;
    p_bPresent = true;
    const XNode* pToken = pSecurity->child(NS_WSSE, "UsernameToken");
    if (pToken == nullptr) return false;
    const XNode* pUser = pToken->child(NS_WSSE, "Username");
    const XNode* pPassword = pToken->child(NS_WSSE, "Password");
    if (pUser == nullptr || pPassword == nullptr) return false;
    p_stToken.strUser = pUser->trimmed();
    p_stToken.strPassword = pPassword->trimmed();
    const std::string* pType = pPassword->attr("Type");
    static const std::string s_strBase =
        "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0";
    // A Password without a Type counts as plain text. A Type that is neither of the two URIs makes
    // the token unusable.
    if (pType == nullptr || *pType == s_strBase + "#PasswordText")
        p_stToken.bDigest = false;
    else if (*pType == s_strBase + "#PasswordDigest")
        p_stToken.bDigest = true;
    else
        return false;
    // Nonce and Created are optional at this point. They stay empty when not sent, and
    // checkToken() gets the token either way.
    if (const XNode* pNonce = pToken->child(NS_WSSE, "Nonce")) p_stToken.strNonce = pNonce->trimmed();
    if (const XNode* pCreated = pToken->child(NS_WSU, "Created")) p_stToken.strCreated = pCreated->trimmed();
    return true;
}

}  // namespace

// bad_alloc derives from std::exception, so its handler has to come first to keep its own subcode.
// The text of other exceptions is not sent to the client.
HttpResponse Service::handle(const HttpRequest& p_stRequest) {
    try {
        return dispatch(p_stRequest);
    } catch (const FaultError& e) {
        return faultResponse(e.stFault);
    } catch (const std::bad_alloc&) {
        Fault stFault{"env:Receiver", "ter:OutofMemory", "", "out of memory", 500};
        return faultResponse(stFault);
    } catch (const std::exception&) {
        Fault stFault{"env:Receiver", "ter:Action", "", "the action failed", 500};
        return faultResponse(stFault);
    }
}

// The envelope is parsed before the login is checked, because the UsernameToken lies inside it and
// the access class comes from the operation. Refusals that need their own HTTP status or headers
// are returned; the rest are thrown through fail().
HttpResponse Service::dispatch(const HttpRequest& p_stRequest) {
    if (p_stRequest.strPath.compare(0, m_stConfig.strBase.size() + 1 + std::strlen(SNAPSHOT_PREFIX),
                                    m_stConfig.strBase + "/" + SNAPSHOT_PREFIX) == 0)
        return snapshot(p_stRequest);
    auto challenge = [&](bool p_bStale) {
        HttpResponse stRes = faultFor(401, "the sender is not authorized");
        for (const std::string& strValue : m_objAuth.challenges(p_bStale))
            stRes.vecHeaders.emplace_back("WWW-Authenticate", strValue);
        return stRes;
    };
    // Snapshot requests have branched off above, since they use GET or HEAD and do their own login
    // check.
    if (p_stRequest.strMethod != "POST") {
        HttpResponse stRes = faultFor(405, "ONVIF services take POST");
        stRes.vecHeaders.emplace_back("Allow", "POST");
        return stRes;
    }
    // HTTP Digest clients (curl --digest) send an empty body first to be
    // challenged.
    if (p_stRequest.strAuthorization.empty() && p_stRequest.strBody.find_first_not_of(" \t\r\n") == std::string::npos)
        return challenge(false);
    // Only the start is compared (20 and 8 characters), so parameters such as "; charset=utf-8"
    // may follow.
    const std::string& strType = p_stRequest.strContentType;
    if (strType.compare(0, 20, "application/soap+xml") != 0 && strType.compare(0, 8, "text/xml") != 0)
        return faultFor(415, "a SOAP 1.2 message is application/soap+xml");
    // pHeader, pBody and stOp point into this tree, so it must stay unchanged until the operation
    // has run.
    XNode stRoot;
    std::string strWhy;
    if (!parseXml(p_stRequest.strBody, stRoot, strWhy)) fail("env:Sender", "ter:WellFormed", nullptr, strWhy);
    if (!stRoot.is(NS_SOAP, "Envelope"))
        fail("env:VersionMismatch", nullptr, nullptr,
             stRoot.is(NS_SOAP11, "Envelope") ? "SOAP 1.1 is not served: send SOAP 1.2"
                                              : "the root element is not a SOAP 1.2 Envelope");
    const XNode* pHeader = nullptr;
    const XNode* pBody = nullptr;
    // This allows at most one Header, ahead of a single Body. A Header after the Body, a second
    // one of either, or another element is a fault.
    for (const XNode& stPart : stRoot.vecChildren) {
        if (stPart.is(NS_SOAP, "Header") && pHeader == nullptr && pBody == nullptr)
            pHeader = &stPart;
        else if (stPart.is(NS_SOAP, "Body") && pBody == nullptr)
            pBody = &stPart;
        else
            fail("env:Sender", "ter:TagMismatch", nullptr, "the Envelope holds <" + stPart.strLocal + "> out of place");
    }
    if (pBody == nullptr) fail("env:Sender", "ter:Tag", nullptr, "the Envelope has no Body");
    // Blocks marked mustUnderstand are refused unless they are WS-Security or in one of two
    // WS-Addressing namespaces. Unmarked blocks are ignored.
    if (pHeader != nullptr)
        for (const XNode& stBlock : pHeader->vecChildren)
            if (mustUnderstand(stBlock) && !stBlock.is(NS_WSSE, "Security") && stBlock.strNs != NS_WSA &&
                stBlock.strNs != "http://www.w3.org/2005/08/addressing")
                fail("env:MustUnderstand", nullptr, nullptr,
                     "header block <" + stBlock.strLocal + "> is not understood");
    // An empty Body is refused here too, which the access to the first child below relies on.
    if (pBody->vecChildren.size() != 1)
        fail("env:Sender", "ter:InvalidArgs", nullptr, "the Body must hold exactly one operation");
    const XNode& stOp = pBody->vecChildren[0];
    const Operation* pOperation = findOperation(stOp);
    if (pOperation == nullptr)
        fail("env:Receiver", "ter:ActionNotSupported", nullptr,
             "no operation " + stOp.strLocal + " in namespace '" + stOp.strNs + "'");

    // Who sends it: HTTP Digest is checked first when both are given.
    Caller stUser;
    // Without credentials stUser keeps its default level, and the access check still runs on it.
    // bAuthed only decides whether a refusal there is a challenge or a fault.
    bool bAuthed = false;
    if (!p_stRequest.strAuthorization.empty()) {
        // The digest covers the URI as the client sent it, query included. The bare path stands in
        // when the server gave no target.
        std::string strTarget = p_stRequest.strTarget.empty() ? p_stRequest.strPath : p_stRequest.strTarget;
        AuthResult eResult = m_objAuth.checkDigest(p_stRequest.strAuthorization, p_stRequest.strMethod, strTarget,
                                                   p_stRequest.strPeer, stUser, strWhy);
        // A held back address gets a plain fault and no challenge, so its client is not prompted
        // to log in again at once.
        if (eResult == AuthResult::Wait)
            fail("env:Sender", "ter:NotAuthorized", nullptr, "too many failed logins: try again later");
        if (eResult != AuthResult::Ok) return challenge(eResult == AuthResult::Stale);
        bAuthed = true;
    }
    UsernameToken stToken;
    bool bHasToken = false;
    if (!usernameToken(pHeader, stToken, bHasToken))
        fail("env:Sender", "ter:NotAuthorized", nullptr, "the Security header holds no usable UsernameToken");
    // The token is checked even after a good HTTP Digest, so a request carrying both needs both to
    // pass. The token's user is then the one whose level counts.
    if (bHasToken) {
        // One answer for every refusal: a client learns nothing of which
        // part was wrong (the reason goes to the log).
        Caller stTokenUser;
        AuthResult eResult = m_objAuth.checkToken(stToken, p_stRequest.strPeer, stTokenUser, strWhy);
        if (eResult == AuthResult::Wait)
            fail("env:Sender", "ter:NotAuthorized", nullptr, "too many failed logins: try again later");
        if (eResult != AuthResult::Ok) fail("env:Sender", "ter:NotAuthorized", nullptr, "the sender is not authorized");
        stUser = stTokenUser;
        bAuthed = true;
    }
    if (!accessAllowed(stUser.eLevel, pOperation->eAccess)) {
        // No credentials: the client may use HTTP Digest.
        if (!bAuthed) return challenge(false);
        fail("env:Sender", "ter:NotAuthorized", nullptr,
             std::string("a user of level ") + userLevelName(stUser.eLevel) + " may not call " + pOperation->szName);
    }

    // A table entry without fnRun is a known operation that this camera does not offer. It is
    // answered after the access check, so a sender without the right level is refused first.
    if (pOperation->fnRun == nullptr)
        fail("env:Receiver", pOperation->szSubcode ? pOperation->szSubcode : "ter:ActionNotSupported",
             pOperation->szDetail, std::string(pOperation->szName) + " is not supported by this camera");
    Call stCall{p_stRequest, stOp, pHeader, stUser, m_vecSources, m_objUsers, m_stConfig, *this, *m_pEvents};
    std::string strBody;
    // An unlocked operation has to lock for itself whatever it shares. A locked one must not take
    // the same mutex again, and while it runs it holds up the other locked ones and, with pLock
    // set, the host.
    if (pOperation->bUnlocked) {
        strBody = pOperation->fnRun(stCall);
    } else {
        std::lock_guard<std::mutex> objGuard(m_stConfig.pLock ? *m_stConfig.pLock : m_objLock);
        strBody = pOperation->fnRun(stCall);
    }
    // The guard's scope has ended by now, so the callback may take the same lock. It runs on the
    // request's thread, and the answer waits for it.
    if (stCall.bChanged && m_fnChanged) m_fnChanged();
    HttpResponse stRes;
    stRes.strBody = envelope(strBody);
    return stRes;
}

}  // namespace onvifsoap
