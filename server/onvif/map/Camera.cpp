// SPDX-License-Identifier: Apache-2.0
// The mapping's camera seam straight over a controller: what a camera's own
// daemon uses when nothing else must hear of the changes.
#include <cstdio>
#include "OnvifMap.h"

namespace onvifmap {

bool ControllerCamera::describe(SensorControlSet& p_stSet) { return describeSensorControls(m_objCtl, p_stSet); }

int ControllerCamera::apply(const std::vector<KeyVal>& p_vecValues) {
    std::string strParams;
    char szPair[32];
    for (const KeyVal& stKv : p_vecValues) {
        std::snprintf(szPair, sizeof(szPair), "(%u,%d)", stKv.key, stKv.value);
        strParams += szPair;
    }
    return m_objCtl.setParameters(strParams, true);
}

bool ControllerCamera::setSchemeMode(int p_nMode, bool p_bPersist) {
    // Scheme 0 carries the mode of every scheme.
    int nScheme = -1;
    m_objCtl.getParamScheme(nScheme);
    if (nScheme != 0 && !m_objCtl.setParamScheme(0)) return false;
    bool bOk = m_objCtl.setParameter(KEY_SCHEME_MODE, p_nMode, true) == 0;
    if (bOk && p_bPersist) bOk = m_objCtl.flush() == 0;
    if (nScheme > 0) m_objCtl.setParamScheme(nScheme);
    return bOk;
}

bool ControllerCamera::persist() { return m_objCtl.flush() == 0; }

bool ControllerCamera::currentScheme(int& p_nScheme) { return m_objCtl.getParamScheme(p_nScheme); }

bool ControllerCamera::selectScheme(int p_nScheme) { return m_objCtl.setParamScheme(p_nScheme); }

bool ControllerCamera::focusPosition(int& p_nPosition) { return m_objCtl.getFocusValue(p_nPosition); }

bool ControllerCamera::setFocusPosition(int p_nPosition) { return m_objCtl.setFocusValue(p_nPosition); }

bool ControllerCamera::focusStep(bool p_bFar) { return p_bFar ? m_objCtl.focusFar() : m_objCtl.focusNear(); }

bool ControllerCamera::focusMoving(bool& p_bMoving) {
    // The ISP's execution status of the focus position command: nonzero
    // while the motor runs.
    int nStatus = 0;
    if (!m_objCtl.getCmdExecStatus(KEY_MF_POSITION, nStatus)) return false;
    p_bMoving = nStatus != 0;
    return true;
}

}  // namespace onvifmap
