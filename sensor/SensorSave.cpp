// SPDX-License-Identifier: Apache-2.0
// Persisting and restoring the current scheme's row: flush writes it to the
// scheme's file (after checking its time window), restore re-sends stored
// values, resetToLastParameters discards unsaved changes by reloading the file.
#include "ISensorController.h"
#include "SensorRow.h"
#include "SensorDebug.h"
#include "SensorEventHub.h"
#include "SensorFile.h"

namespace {

// Results of paramCheck; flush hands them to the host unchanged.
enum {
    PARAM_CHECK_NO_WINDOW = -1,  // no current row, or a row too short to hold a window
    PARAM_CHECK_BAD_START = 505,
    PARAM_CHECK_BAD_END = 506,
    PARAM_CHECK_EMPTY_WINDOW = 507,
};

// Latest time a window may start or end: midnight at the end of the day.
const u32 DAY_END_HHMM = 2400;

u32 hhmm(s32 p_nHour, s32 p_nMin) {
    // Unsigned on purpose: a negative field becomes a huge time and is refused.
    return 100u * static_cast<u32>(p_nHour) + static_cast<u32>(p_nMin);
}

}  // namespace

int ISensorController::paramCheck() {
    int nRow = curRow();
    if (nRow < 0 || m_nKeyValSum <= SNS_ROW_POS_END_MIN) {
        SNS_DBG("no schedule window, m_nCurScheme(%d) m_nKeyValSum(%u)\n", m_nCurScheme.load(), m_nKeyValSum);
        return PARAM_CHECK_NO_WINDOW;
    }
    const KeyVal* pRow = m_ppUserKeyVal[nRow];
    u32 nStart = hhmm(pRow[SNS_ROW_POS_START_HOUR].value, pRow[SNS_ROW_POS_START_MIN].value);
    if (nStart > DAY_END_HHMM) {
        SNS_DBG("failed!!!! nParamSchemeStartTime(%d)\n", static_cast<int>(nStart));
        return PARAM_CHECK_BAD_START;
    }
    u32 nEnd = hhmm(pRow[SNS_ROW_POS_END_HOUR].value, pRow[SNS_ROW_POS_END_MIN].value);
    if (nEnd > DAY_END_HHMM) {
        SNS_DBG("failed!!!! nParamSchemeEndTime(%d)\n", static_cast<int>(nEnd));
        return PARAM_CHECK_BAD_END;
    }
    if (nStart < nEnd) return SNS_SUCCESS;
    SNS_DBG("failed!!!! nParamSchemeStartTime(%d) nParamSchemeEndTime(%d)\n", static_cast<int>(nStart),
            static_cast<int>(nEnd));
    return PARAM_CHECK_EMPTY_WINDOW;
}

int ISensorController::flush() {
    QVMutexManager guard(m_objMutex, __FILE__, __LINE__);
    int nRow = curRow();
    // The factory row is never stored, and before the first switch there is
    // nothing to store.
    if (nRow < 0 || static_cast<u32>(nRow) >= m_stSysConf.nSchemeSum) return SNS_SUCCESS;

    // A row length of 0 means the style could not be read: writing it would
    // wipe the user's stored scheme.
    if (0 == m_nKeyValSum) {
        SNS_ASSERT(false, "0 != m_nKeyValSum", "m_nCurScheme(%d) keeps its stored file\n", nRow);
        return PARAM_CHECK_NO_WINDOW;
    }
    int nRet = paramCheck();
    if (SNS_SUCCESS != nRet) return nRet;

    char szTmp[64];
    schemeFileName(nRow, szTmp);
    nRet = keyValToFile(szTmp, m_ppUserKeyVal[nRow], m_nKeyValSum);
    SensorEventAccess::done(*this, SNS_EVENT_FLUSH, nRow, nRet);
    return nRet;
}

int ISensorController::restore(int p_nKey) {
    QVMutexManager guard(m_objMutex, __FILE__, __LINE__);
    SensorOwnOrigin objOrigin(SNS_ORIGIN_RESTORE);
    SNS_DBG("p_nKey(%d)\n", p_nKey);

    int nRow = curRow();
    int nPos = nRow < 0 ? -1 : findKeyPos(m_stKeyPos, m_ppUserKeyVal[nRow], m_nKeyValSum, static_cast<u32>(p_nKey));
    if (-1 == nPos) {
        SNS_ASSERT(false, "-1 != nPos", "restore key(%d) failed! make sure it is sensor ui key \n", p_nKey);
        return -1;
    }
    // A copy: a handler may rewrite the value it is given (a hidden WDR
    // becomes 0), and a restore records nothing in the row.
    KeyVal stKeyVal = m_ppUserKeyVal[nRow][nPos];
    return setParameters(&stKeyVal, 1, false);
}

bool ISensorController::restoreAeMode() {
    if (SNS_SUCCESS != restore(KEY_EXPOSE_MODE)) return false;
    return SNS_SUCCESS == restore(KEY_AUTO_FOCUS_MODE);
}

bool ISensorController::resetToLastParameters() {
    SNS_DBG("\n");
    QVMutexManager guard(m_objMutex, __FILE__, __LINE__);
    SensorOwnOrigin objOrigin(SNS_ORIGIN_RESTORE);
    // Tested under the lock so the row cannot change between test and use.
    int nRow = curRow();
    if (nRow < 0 || static_cast<u32>(nRow) >= m_stSysConf.nSchemeSum) return true;

    char szTmp[64];
    schemeFileName(nRow, szTmp);
    setFlag(SNS_FLAG_RESTORING);

    // A file too short for a whole row (or missing) would leave the scratch
    // row partly stale: apply nothing rather than old scratch contents.
    INT64 nNeed = static_cast<INT64>(sizeof(KeyVal)) * m_nKeyValSum;
    INT64 nLen = getFileLen(szTmp);
    if (nLen < nNeed) {
        SNS_ASSERT(false, "getFileLen(szTmp) >= sizeof(KeyVal)*m_nKeyValSum",
                   "file_name(%s) len(%lld) m_nKeyValSum(%u)\n", szTmp, static_cast<long long>(nLen), m_nKeyValSum);
        clearFlag(SNS_FLAG_RESTORING);
        return false;
    }
    keyValFromFile(szTmp, m_pstKeyValTmp, m_nKeyValSum);
    // Records out of place are not applied: the row's own ones stand in.
    keyValMatchLayout(szTmp, m_pstKeyValTmp, m_ppUserKeyVal[nRow], m_nKeyValSum);
    int nRet = setParameters(m_pstKeyValTmp, m_nKeyValSum, true);
    clearFlag(SNS_FLAG_RESTORING);
    SensorEventAccess::done(*this, SNS_EVENT_DISCARD, nRow, nRet);
    return SNS_SUCCESS == nRet;
}
