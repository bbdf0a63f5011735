// SPDX-License-Identifier: Apache-2.0
// Value cache: single values in the scheme rows held in memory. The current
// scheme's row is also what the ISP was last given, so the apply loop asks
// here whether a key needs sending and records what it sent.
#include "ISensorController.h"
#include "SensorRow.h"
#include "SensorDebug.h"
#include "SensorEventHub.h"

int ISensorController::setKeyValToCache(u32 p_nScheme, u32 p_nKey, u32 p_nVal, bool p_bAnyRow) {
    RowReader objReader(*this);
    if (!objReader.ok()) return -2;
    u32 nSchemeSum = m_stSysConf.nSchemeSum;
    // Ordinary recording never touches the factory row; no caller may go past it.
    if (!p_bAnyRow && p_nScheme >= nSchemeSum) return -2;
    if (p_nScheme > nSchemeSum) return -2;
    // No rows before init (or after uinit): nothing to write into.
    if (m_ppUserKeyVal == nullptr || m_ppUserKeyVal[p_nScheme] == nullptr) return -2;

    KeyVal* pRow = m_ppUserKeyVal[p_nScheme];
    int nIndex = findKeyPos(m_stKeyPos, pRow, m_nKeyValSum, p_nKey);
    if (nIndex >= 0) pRow[nIndex].value = static_cast<s32>(p_nVal);
    if (nIndex >= 0)
        SensorEventAccess::value(*this, static_cast<int>(p_nScheme), p_nKey, static_cast<s32>(p_nVal), true);
    return nIndex;
}

int ISensorController::getKeyValFromCache(u32 p_nScheme, u32 p_nKey, u32& p_nVal) {
    RowReader objReader(*this);
    if (!objReader.ok()) return -1;
    if (p_nScheme > m_stSysConf.nSchemeSum) {
        SNS_DBG_RAW("can not find val, invalid sheme(%d) \n", static_cast<int>(p_nScheme));
        return -1;
    }
    if (m_ppUserKeyVal == nullptr || m_ppUserKeyVal[p_nScheme] == nullptr) return -1;

    const KeyVal* pRow = m_ppUserKeyVal[p_nScheme];
    int nIndex = findKeyPos(m_stKeyPos, pRow, m_nKeyValSum, p_nKey);
    if (nIndex >= 0) p_nVal = static_cast<u32>(pRow[nIndex].value);
    return nIndex;
}

bool ISensorController::isKeyValSame(const KeyVal& p_stKeyVal) {
    // During a switch the ISP still holds the previous scheme's values.
    int nRef = testFlag(SNS_FLAG_SWITCHING) ? m_nLastScheme.load() : m_nCurScheme.load();
    u32 nCached = 0;
    if (getKeyValFromCache(static_cast<u32>(nRef), p_stKeyVal.key, nCached) == -1) return false;
    return nCached == static_cast<u32>(p_stKeyVal.value);
}
