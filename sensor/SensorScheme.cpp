// SPDX-License-Identifier: Apache-2.0
// Scheme switching: the switching primitives, the time-window evaluation and
// the host methods that select a scheme or the parameter mode.
//
// Locking: the primitives take no lock; their callers hold m_objMutex (host
// methods, resetParameters, and the sensor pass, which takes it with TryLock
// so it can never deadlock against a reset that stops the thread). So a host
// switch and an automatic switch never run at the same time.
#include "ISensorController.h"
#include "SensorRow.h"
#include "QVMutex.h"
#include "QVTime.h"
#include "SensorDebug.h"
#include "SensorEventHub.h"

namespace {

// Host methods poll the busy bits at this interval, holding the lock.
const QuovelTime g_objBusyPoll(0, 500000);

}  // namespace

int ISensorController::switch_to(int nScheme, bool p_bAll) {
    RowReader objReader(*this);
    if (!objReader.ok()) return -1;
    SNS_DBG("switch_to(): %d -> %d\n", m_nCurScheme.load(), nScheme);
    // Without rows (before init) or with an index past the factory row there
    // is nothing to apply; the current scheme stays as it was.
    bool bValid = NULL != m_ppUserKeyVal && nScheme >= 0 && static_cast<u32>(nScheme) <= m_stSysConf.nSchemeSum;
    SNS_ASSERT(bValid, "NULL != m_ppUserKeyVal && nScheme >= 0 && (u32)nScheme <= m_stSysConf.nSchemeSum",
               "nScheme(%d)\n", nScheme);
    if (!bValid) return -1;

    setFlag(SNS_FLAG_SWITCHING);
    m_nLastScheme = m_nCurScheme.load();
    m_nCurScheme = nScheme;
    SensorOwnOrigin objOrigin(SNS_ORIGIN_SWITCH);
    if (p_bAll) {
        // Full application: every key is sent, the cache is neither compared nor written.
        setParameters(m_ppUserKeyVal[nScheme], m_nKeyValSum, false);
    } else {
        // Difference only: while switching, keys equal to the previous scheme are skipped.
        int nRet = setParameters(m_ppUserKeyVal[nScheme], m_nKeyValSum, true);
        SNS_ASSERT(SNS_SUCCESS == nRet,
                   "SNS_SUCCESS == setParameters(m_ppUserKeyVal[m_nCurScheme], m_nKeyValSum, true)",
                   "m_nCurScheme(%d) m_nKeyValSum(%d)\n", m_nCurScheme.load(), m_nKeyValSum);
    }
    clearFlag(SNS_FLAG_SWITCHING);
    SensorEventAccess::switched(*this, m_nLastScheme.load(), nScheme);
    return SNS_SUCCESS;
}

int ISensorController::LPR_switch_to(int nScheme) {
    RowReader objReader(*this);
    if (!objReader.ok()) return -1;
    bool bValid = NULL != m_ppUserKeyVal && NULL != m_pstKeyValWork && nScheme >= 0 &&
                  static_cast<u32>(nScheme) <= m_stSysConf.nSchemeSum;
    SNS_ASSERT(
        bValid,
        "NULL != m_ppUserKeyVal && NULL != m_pstKeyValWork && nScheme >= 0 && (u32)nScheme <= m_stSysConf.nSchemeSum",
        "nScheme(%d)\n", nScheme);
    if (!bValid) return -1;

    setFlag(SNS_FLAG_SWITCHING);
    m_nLastScheme = m_nCurScheme.load();
    m_nCurScheme = nScheme;
    SensorOwnOrigin objOrigin(SNS_ORIGIN_SWITCH);
    // A copy, so the row keeps its stored day/night mode while the ISP gets 0.
    const KeyVal* pRow = m_ppUserKeyVal[nScheme];
    for (u32 i = 0; i < m_nKeyValSum; ++i) m_pstKeyValWork[i] = pRow[i];
    int nDnMode = findKeyPos(m_stKeyPos, m_pstKeyValWork, m_nKeyValSum, KEY_DN_MODE);
    if (nDnMode >= 0) m_pstKeyValWork[nDnMode].value = 0;
    setParameters(m_pstKeyValWork, m_nKeyValSum, false);
    clearFlag(SNS_FLAG_SWITCHING);
    SensorEventAccess::switched(*this, m_nLastScheme.load(), nScheme);
    return SNS_SUCCESS;
}

int ISensorController::judgeCurScheme(int& nScheme, int& nSchedule) {
    QVSystemTime stNow = QVDeviceTime::getCurrentTime();
    u32 nNow = static_cast<u32>(stNow.wHour) * 100 + stNow.wMinute;
    nSchedule = 0;
    // The window sits at row positions 1 to 4; a row too short to hold it
    // (a style without the scheme keys) has no window.
    if (NULL != m_ppUserKeyVal && m_nKeyValSum > SNS_ROW_POS_END_MIN) {
        for (u32 i = 0; i < m_stSysConf.nSchemeSum; ++i) {
            const KeyVal* pRow = m_ppUserKeyVal[i];
            u32 nStart = static_cast<u32>(pRow[SNS_ROW_POS_START_HOUR].value) * 100 +
                         static_cast<u32>(pRow[SNS_ROW_POS_START_MIN].value);
            u32 nEnd = static_cast<u32>(pRow[SNS_ROW_POS_END_HOUR].value) * 100 +
                       static_cast<u32>(pRow[SNS_ROW_POS_END_MIN].value);
            // Windows never wrap past midnight; the lowest index wins.
            if (nNow < nEnd && nNow >= nStart) {
                nScheme = static_cast<int>(i);
                nSchedule = 1;
                return SNS_SUCCESS;
            }
        }
    }
    nScheme = 0;
    return SNS_SUCCESS;
}

bool ISensorController::setParamScheme(int p_nScheme) {
    QVMutexManager objGuard(m_objMutex, __FILE__, __LINE__);
    bool bValid = p_nScheme >= 0 && static_cast<u32>(p_nScheme) <= m_stSysConf.nSchemeSum;
    SNS_ASSERT(bValid, "p_nScheme >= 0 && (u32)p_nScheme <= m_stSysConf.nSchemeSum", "p_nScheme(%d)\n", p_nScheme);
    if (!bValid) return false;  // no such row: nothing is applied
    while (testFlag(SNS_FLAG_BUSY_MASK)) QuovelTime::wait(g_objBusyPoll);
    return SNS_SUCCESS == switch_to(p_nScheme, false);
}

bool ISensorController::getParamScheme(int& p_nScheme) {
    QVMutexManager objGuard(m_objMutex, __FILE__, __LINE__);
    p_nScheme = m_nCurScheme;
    return true;
}

bool ISensorController::setParamMode(int p_nMode) {
    QVMutexManager objGuard(m_objMutex, __FILE__, __LINE__);
    // Any other value is still stored: the sensor pass treats it as 1.
    SNS_ASSERT(0 == p_nMode || 1 == p_nMode, "0 == p_nMode || 1 == p_nMode", "p_nMode(%d)\n", p_nMode);
    while (testFlag(SNS_FLAG_BUSY_MASK)) QuovelTime::wait(g_objBusyPoll);
    m_nParamMode = p_nMode;
    return true;
}

bool ISensorController::getParamMode(int& p_nMode) {
    QVMutexManager objGuard(m_objMutex, __FILE__, __LINE__);
    p_nMode = m_nParamMode;
    return true;
}
