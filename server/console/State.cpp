// SPDX-License-Identifier: Apache-2.0
// The server's views of its channel: the descriptors and values, and the
// state the page polls.
#include "console/Internal.h"

// ---- controller views ----

SensorServerImpl::SensorServerImpl(const std::vector<SensorServerChannel>& p_vecChannels)
    : vecChannels(p_vecChannels), objOps(*p_vecChannels.at(0).pController, p_vecChannels.at(0).nCameraId) {
    objOps.setLibraryCall([this](SensorOps::Call, const std::function<void()>& p_fnCall) { libraryCall(p_fnCall); });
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

void ctlThrowOps(const OpsResult& p_stResult) {
    json objRefusals = json::array();
    for (const OpsRefusal& st : p_stResult.vecRefusals) {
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
        throw CtlApiError(422, p_stResult.strMessage, objRefusals.empty() ? json() : json{{"refusals", objRefusals}});
    case OpsCode::NotFound: throw CtlApiError(404, p_stResult.strMessage);
    case OpsCode::Conflict: throw CtlApiError(409, p_stResult.strMessage);
    case OpsCode::IspFailed: throw CtlApiError(502, p_stResult.strMessage, {{"key", p_stResult.nKey}});
    case OpsCode::Failed: throw CtlApiError(500, p_stResult.strMessage);
    case OpsCode::Unavailable: break;
    }
    throw CtlApiError(503, p_stResult.strMessage);
}

const SensorControlSet& SensorServerImpl::controls(bool p_bFresh) {
    OpsResult stResult = objOps.describe(p_bFresh);
    if (!stResult.ok()) ctlThrowOps(stResult);
    return objOps.controls();
}

json SensorServerImpl::stateJson() {
    OpsSchemeState stState = objOps.schemeState();
    json objState = {{"scheme", stState.nScheme},
                     {"scheme_sum", stState.nSchemeSum},
                     {"factory", stState.bFactory},
                     {"scheme_mode", stState.nSchemeMode},
                     {"auto_switching", stState.bAutoSwitching},
                     {"unsaved", stState.vecUnsaved}};
    if (pExtension) pExtension->addState(objState);
    return objState;
}
