// SPDX-License-Identifier: Apache-2.0
// Still pictures: Media's and Media2's GetSnapshotUri, and the picture at
// that URI, behind the service's own logins (HTTP Digest, as a client
// fetches a URI). A channel without pictures (no Channel::fnSnapshot)
// answers GetSnapshotUri with ter:ActionNotSupported and serves nothing.
// Streams are the host application's: GetStreamUri stays unsupported.
#include "onvif/Ops.h"

namespace onvifsoap {

namespace {

// The channel of the profile asked for, which must serve pictures.
size_t pictureChannel(const Service::Call& p_stCall) {
    const XNode* pToken = p_stCall.stOp.part("ProfileToken");
    int nChannel = pToken ? tokenChannel("Profile_", pToken->trimmed(), p_stCall.vecSources.size()) : -1;
    if (nChannel < 0) fail("env:Sender", "ter:InvalidArgVal", "ter:NoProfile", "no such profile");
    if (!p_stCall.vecSources[static_cast<size_t>(nChannel)].stChannel.fnSnapshot)
        fail("env:Receiver", "ter:ActionNotSupported", nullptr, "this camera serves no pictures");
    return static_cast<size_t>(nChannel);
}

std::string pictureUri(const Service::Call& p_stCall, size_t p_nChannel) {
    return p_stCall.xaddr(channelToken(SNAPSHOT_PREFIX, p_nChannel).c_str());
}

std::string snapshotUri(Service::Call& p_stCall) {
    size_t nChannel = pictureChannel(p_stCall);
    // A fresh picture at every fetch, for as long as the camera runs.
    return "<trt:GetSnapshotUriResponse><trt:MediaUri>" + el("tt:Uri", pictureUri(p_stCall, nChannel)) +
           el("tt:InvalidAfterConnect", "false") + el("tt:InvalidAfterReboot", "false") + el("tt:Timeout", "PT0S") +
           "</trt:MediaUri></trt:GetSnapshotUriResponse>";
}

std::string snapshotUri2(Service::Call& p_stCall) {
    size_t nChannel = pictureChannel(p_stCall);
    return "<tr2:GetSnapshotUriResponse>" + el("tr2:Uri", pictureUri(p_stCall, nChannel)) +
           "</tr2:GetSnapshotUriResponse>";
}

HttpResponse plain(int p_nStatus, const std::string& p_strText) {
    HttpResponse stRes;
    stRes.nStatus = p_nStatus;
    stRes.strContentType = "text/plain";
    stRes.strBody = p_strText + "\n";
    return stRes;
}

}  // namespace

bool servesPictures(const std::vector<Service::Source>& p_vecSources) {
    for (const Service::Source& stSource : p_vecSources)
        if (stSource.stChannel.fnSnapshot) return true;
    return false;
}

const std::vector<Operation>& snapshotOperations() {
    static const std::vector<Operation> s_vec = {
        {NS_TRT, "GetSnapshotUri", Access::ReadMedia, snapshotUri},
        {NS_TR2, "GetSnapshotUri", Access::ReadMedia, snapshotUri2},
    };
    return s_vec;
}

HttpResponse Service::snapshot(const HttpRequest& p_stRequest) {
    if (p_stRequest.strMethod != "GET" && p_stRequest.strMethod != "HEAD") {
        HttpResponse stRes = plain(405, "the picture is fetched with GET");
        stRes.vecHeaders.emplace_back("Allow", "GET, HEAD");
        return stRes;
    }
    const std::string strName = p_stRequest.strPath.substr(m_stConfig.strBase.size() + 1);
    int nChannel = tokenChannel(SNAPSHOT_PREFIX, strName, m_vecSources.size());
    if (nChannel < 0 || !m_vecSources[static_cast<size_t>(nChannel)].stChannel.fnSnapshot)
        return plain(404, "no picture at " + p_stRequest.strPath);
    // A reader of media, as GetSnapshotUri itself: HTTP Digest, refusals
    // challenged again and failed logins held back as for SOAP requests.
    Caller stUser;
    bool bAuthed = false;
    auto challenge = [&](bool p_bStale) {
        HttpResponse stRes = plain(401, "log in with HTTP Digest");
        for (const std::string& strValue : m_objAuth.challenges(p_bStale))
            stRes.vecHeaders.emplace_back("WWW-Authenticate", strValue);
        return stRes;
    };
    if (!p_stRequest.strAuthorization.empty()) {
        std::string strWhy;
        std::string strTarget = p_stRequest.strTarget.empty() ? p_stRequest.strPath : p_stRequest.strTarget;
        AuthResult eResult = m_objAuth.checkDigest(p_stRequest.strAuthorization, p_stRequest.strMethod, strTarget,
                                                   p_stRequest.strPeer, stUser, strWhy);
        if (eResult == AuthResult::Wait) return plain(403, "too many failed logins: try again later");
        if (eResult != AuthResult::Ok) return challenge(eResult == AuthResult::Stale);
        bAuthed = true;
    }
    if (!accessAllowed(stUser.eLevel, Access::ReadMedia)) {
        if (!bAuthed) return challenge(false);
        return plain(403, std::string("a user of level ") + userLevelName(stUser.eLevel) + " may not see the picture");
    }
    std::vector<uint8_t> vecJpeg;
    if (!m_vecSources[static_cast<size_t>(nChannel)].stChannel.fnSnapshot(vecJpeg) || vecJpeg.empty())
        return plain(503, "the camera gave no picture");
    HttpResponse stRes;
    stRes.strContentType = "image/jpeg";
    stRes.vecHeaders.emplace_back("Cache-Control", "no-store");
    stRes.strBody.assign(vecJpeg.begin(), vecJpeg.end());  // the server leaves it out for HEAD
    return stRes;
}

}  // namespace onvifsoap
