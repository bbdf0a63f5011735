// SPDX-License-Identifier: Apache-2.0
// The motorised lens: steps and position reads. These are the controller's
// direct lens commands: they reach the ISP without the parameter loop, so
// nothing is recorded in a scheme.
#include "ops/SensorOps.h"

OpsResult SensorOps::lensPosition(OpsLensPosition& p_stOut) {
    OpsLensPosition stRead;
    if (!m_objCtl.getZoomValue(stRead.nZoomPosition, stRead.nZoom))
        return OpsResult::fail(OpsCode::IspFailed, "reading the zoom position failed");
    if (!m_objCtl.getFocusValue(stRead.nFocusPosition))
        return OpsResult::fail(OpsCode::IspFailed, "reading the focus position failed");
    p_stOut = stRead;
    return OpsResult();
}

OpsResult SensorOps::lensStep(OpsLensStep p_eStep) {
    bool bOk = false;
    const char* szWhat = "";
    switch (p_eStep) {
    case OpsLensStep::ZoomIn: bOk = m_objCtl.zoomIn(), szWhat = "zoom in"; break;
    case OpsLensStep::ZoomOut: bOk = m_objCtl.zoomOut(), szWhat = "zoom out"; break;
    case OpsLensStep::FocusNear: bOk = m_objCtl.focusNear(), szWhat = "focus near"; break;
    case OpsLensStep::FocusFar: bOk = m_objCtl.focusFar(), szWhat = "focus far"; break;
    }
    if (!bOk) return OpsResult::fail(OpsCode::IspFailed, std::string("the lens step (") + szWhat + ") failed");
    return OpsResult();
}
