// SPDX-License-Identifier: Apache-2.0
// The server's views of its channel: the descriptors and values, and the
// state the page polls.
#include "console/Internal.h"

// ---- controller views ----

SensorServerImpl::SensorServerImpl(const std::vector<SensorServerChannel>& p_vecChannels) {
    // selectChannel and channelOf take vecChannels.front() without a test, so an empty list has to
    // be refused here.
    if (p_vecChannels.empty()) throw std::invalid_argument("SensorServer: no channel to serve");
    for (const SensorServerChannel& stChannel : p_vecChannels) {
        if (!stChannel.pController) throw std::invalid_argument("SensorServer: a channel without its controller");
        vecChannels.emplace_back(new CtlChannel(stChannel));
        // The lambda holds this and looks pExtension up at each call, so an extension set after
        // construction still gets the calls.
        vecChannels.back()->objOps.setLibraryCall(
            [this](SensorOps::Call, const std::function<void()>& p_fnCall) { libraryCall(p_fnCall); });
    }
    pChannel = vecChannels.front().get();
}

CtlChannel& SensorServerImpl::selectChannel(const httplib::Request& p_objReq) {
    // channelOf may throw, so the first channel is set beforehand: a request with a bad channel
    // leaves pChannel there, not on the previous request's choice. pChannel is shared, which is
    // why ctlServeGuarded calls this under objLock.
    pChannel = vecChannels.front().get();
    return *(pChannel = &channelOf(p_objReq));
}

CtlChannel& SensorServerImpl::channelOf(const httplib::Request& p_objReq) const {
    if (!p_objReq.has_param("channel")) return *vecChannels.front();
    const std::string strText = p_objReq.get_param_value("channel");
    // Digits only, so signs and spaces are refused; at most nine of them (999999999) fit an int,
    // so std::stoi cannot overflow. "007" reads as 7.
    if (strText.empty() || strText.size() > 9 || strText.find_first_not_of("0123456789") != std::string::npos)
        throw CtlApiError(400, "bad channel '" + strText + "': a camera id such as 1");
    const int nId = std::stoi(strText);
    // The number is matched against the camera ids, not used as an index into the list.
    for (auto& p : vecChannels) {
        if (p->stChannel.nCameraId == nId) return *p;
    }
    throw CtlApiError(404, "no channel " + strText + " (the channels are in /api/channels)");
}

json SensorServerImpl::channelsJson() const {
    json objList = json::array();
    for (const auto& p : vecChannels) {
        const SensorServerChannel& st = p->stChannel;
        // A channel without a name is shown by its id: id 2 becomes "Channel 2".
        objList.push_back({{"channel", st.nCameraId},
                           {"name", st.strName.empty() ? "Channel " + std::to_string(st.nCameraId) : st.strName}});
    }
    return {{"channels", objList}};
}

void SensorServerImpl::libraryCall(const std::function<void()>& p_fnCall) {
    if (pExtension) {
        pExtension->libraryCall(p_fnCall);
    } else {
        p_fnCall();
    }
}

void SensorServerImpl::afterIsp() {
    if (pExtension) pExtension->afterIsp();
}

// Does not return: whatever the code, it ends in a throw that ctlServeGuarded turns into the
// reply. Callers test ok() first, as controls() does.
void ctlThrowOps(const OpsResult& p_stResult) {
    json objRefusals = json::array();
    for (const OpsRefusal& st : p_stResult.vecRefusals) {
        // A known key goes out as a number, an unknown one as the text it was given as.
        objRefusals.push_back({{"key", st.bKnownKey ? json(st.nKey) : json(st.strKey)},
                               {"value", st.nValue},
                               {"result", st.strResult},
                               {"message", st.strMessage}});
    }
    switch (p_stResult.eCode) {
    case OpsCode::Ok:
    case OpsCode::BadInput: throw CtlApiError(400, p_stResult.strMessage);
    case OpsCode::UnknownKey:
        throw CtlApiError(422, p_stResult.strMessage, {{"result", "unknown-key"}, {"refusals", objRefusals}});
    case OpsCode::Refused:
        // Without refusals the extra part is a null json, which ctlReplyError replaces with an
        // empty object, so the reply holds only "error".
        throw CtlApiError(422, p_stResult.strMessage, objRefusals.empty() ? json() : json{{"refusals", objRefusals}});
    case OpsCode::NotFound: throw CtlApiError(404, p_stResult.strMessage);
    case OpsCode::Conflict: throw CtlApiError(409, p_stResult.strMessage);
    case OpsCode::IspFailed: throw CtlApiError(502, p_stResult.strMessage, {{"key", p_stResult.nKey}});
    case OpsCode::Failed: throw CtlApiError(500, p_stResult.strMessage);
    // Leaves the switch for the 503 below.
    case OpsCode::Unavailable: break;
    }
    throw CtlApiError(503, p_stResult.strMessage);
}

const SensorControlSet& SensorServerImpl::controls(bool p_bFresh) {
    // Describing comes first: the set is handed out only after a describe that succeeded, and a
    // failure leaves through ctlThrowOps.
    OpsResult stResult = ops().describe(p_bFresh);
    if (!stResult.ok()) ctlThrowOps(stResult);
    return ops().controls();
}

json SensorServerImpl::stateJson() {
    OpsSchemeState stState = ops().schemeState();
    json objState = {{"channel", channel().stChannel.nCameraId},
                     {"scheme", stState.nScheme},
                     {"scheme_sum", stState.nSchemeSum},
                     {"factory", stState.bFactory},
                     {"scheme_mode", stState.nSchemeMode},
                     {"auto_switching", stState.bAutoSwitching},
                     {"unsaved", stState.vecUnsaved}};
    // Called last, so the extension receives the object with the server's own fields already in
    // it.
    if (pExtension) pExtension->addState(objState);
    return objState;
}
