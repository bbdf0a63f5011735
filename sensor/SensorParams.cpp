// SPDX-License-Identifier: Apache-2.0
// Single-parameter access for the host: reads come from the current scheme's
// row and fall back to the ISP, writes go through the common apply loop and
// are recorded in the current row (they reach flash at the next flush).
#include "ISensorController.h"
#include "SensorDebug.h"
#include "SensorKeyTraits.h"
#include "IspCommands.h"

namespace {

// Infrared keys that a module without infrared lacks in its rows; the UI
// expects -1 for them rather than whatever the ISP would answer.
bool isNoInfraredKey(u32 p_nKey) {
    const SensorKeyTraits* pTraits = keyTraits(p_nKey);
    return pTraits != nullptr && pTraits->bNoInfrared;
}

}  // namespace

bool ISensorController::getParameter(int p_nKey, int& p_nVal) {
    QVMutexManager guard(m_objMutex, __FILE__, __LINE__);
    SNS_DBG("p_nKey(%d)\n", p_nKey);

    // Before the first switch (or after uinit) no row is current: the cache
    // traces the invalid scheme and every key is answered as if the row
    // lacked it.
    u32 nVal = 0;
    if (-1 != getKeyValFromCache(static_cast<u32>(m_nCurScheme.load()), static_cast<u32>(p_nKey), nVal)) {
        p_nVal = static_cast<int>(nVal);
        return true;
    }
    if (isNoInfraredKey(static_cast<u32>(p_nKey))) {
        p_nVal = -1;
        return true;
    }
    // The key is the command: the reply may be a whole record (the version
    // text, the diagnostic record), which would run past one int.
    s32 arrReply[SNS_ISP_RECORD_WORDS] = {p_nVal};
    int nRet = doIaCmd(static_cast<u32>(p_nKey), IA_CMD_OPT_GET, arrReply);
    p_nVal = arrReply[0];
    if (SNS_SUCCESS == nRet) return true;
    SNS_ASSERT(false, "SNS_SUCCESS == doIaCmd(p_nKey, IA_CMD_OPT_GET, &p_nVal)", "get key(%d) val from 2a err", p_nKey);
    return false;
}

int ISensorController::setParameter(int p_nKey, int p_nVal, bool p_bRecord) {
    QVMutexManager guard(m_objMutex, __FILE__, __LINE__);
    SNS_DBG("p_Parameters22222222222(%d, %d)\n", p_nKey, p_nVal);
    KeyVal stKeyVal = {static_cast<u32>(p_nKey), p_nVal};
    return setParameters(&stKeyVal, 1, p_bRecord);
}

bool ISensorController::getBeaway(int& p_nVal) { return getParameter(KEY_BEAWAY, p_nVal); }

bool ISensorController::getMirrorValue(int& p_nVal) { return getParameter(KEY_MIRROR, p_nVal); }

bool ISensorController::setMirrorMode(int p_nMode) {
    // setParameter and flush lock separately: the mutex is never taken twice.
    if (SNS_SUCCESS != setParameter(KEY_MIRROR, p_nMode, true)) return false;
    flush();
    return true;
}

bool ISensorController::setDNMode(int p_nMode) { return SNS_SUCCESS == setParameter(KEY_DN_MODE, p_nMode, true); }

// Infrared and white light exclude each other: switching one on first turns
// the other off. Turning a light off never turns the other on, so the pair
// never recurses beyond one level.
bool ISensorController::setIRSwitch(int p_nVal) {
    if (1 == p_nVal) {
        int nWhite = 0;
        if (!getWhiteSwitch(nWhite)) return false;
        if (1 == nWhite && !setWhiteSwitch(0)) return false;
    }
    return SNS_SUCCESS == setParameter(KEY_IR_SWITCH, p_nVal, true);
}

bool ISensorController::setWhiteSwitch(int p_nVal) {
    if (1 == p_nVal) {
        int nIR = 0;
        if (!getIRSwitch(nIR)) return false;
        if (1 == nIR && !setIRSwitch(0)) return false;
    }
    return SNS_SUCCESS == setParameter(KEY_WHITE_SWITCH, p_nVal, true);
}

bool ISensorController::setWhiteMode(int p_nVal) { return SNS_SUCCESS == setParameter(KEY_WHITE_MODE, p_nVal, true); }

// The light getters ask the ISP itself: the live state, not the row.
bool ISensorController::getIRSwitch(int& p_nVal) {
    return SNS_SUCCESS == doIaCmd(IA_CMD_IR_SWITCH, IA_CMD_OPT_GET, &p_nVal);
}

bool ISensorController::getWhiteSwitch(int& p_nVal) {
    return SNS_SUCCESS == doIaCmd(IA_CMD_WHITE_SWITCH, IA_CMD_OPT_GET, &p_nVal);
}

bool ISensorController::getWhiteMode(int& p_nVal) {
    return SNS_SUCCESS == doIaCmd(IA_CMD_WHITE_MODE, IA_CMD_OPT_GET, &p_nVal);
}
