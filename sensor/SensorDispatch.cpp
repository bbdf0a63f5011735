// SPDX-License-Identifier: Apache-2.0
// The ISP gateway and the apply loop: every value that reaches the hardware
// passes setParameters, and every ISP command passes doIaCmd.
#include <climits>
#include <cstring>
#include "ISensorController.h"
#include "SensorDebug.h"
#include "SensorRecords.h"
#include "SensorEventHub.h"
#include "SensorKeyTable.h"
#include "SensorKeyTraits.h"
#include "SensorRow.h"
#include "IspCommands.h"

namespace {

// Shown in the traces: the first word of a value or record.
s32 firstWord(const void* p_pVal) {
    s32 nWord = 0;
    if (p_pVal != nullptr) std::memcpy(&nWord, p_pVal, sizeof(nWord));
    return nWord;
}

// Traits of a number that is no key: sent through the map like a plain key.
const SensorKeyTraits g_stNoKeyTraits = {};

// What a failing key returns: its number negated, never 0 (key 0 would
// otherwise read as success).
int failedKeyResult(u32 p_nKey) {
    int nRet = static_cast<int>(0u - p_nKey);
    return nRet == 0 ? INT_MIN : nRet;
}

// A style may list a key twice; every row then holds it twice, and the
// cache reads and records only the first entry. Applied with the row, a
// later entry would put its stale value on the ISP (and, recorded, into the
// first entry): it is skipped. Only an array of the rows' length and layout
// is a row; the host's own pairs are applied as given.
bool isLaterEntry(const KeyPosIndex& p_stIndex, const KeyVal* p_pLayout, u32 p_nLen, const KeyVal* p_pKeyval,
                  u32 p_nNum, u32 p_nIndex) {
    if (p_nNum != p_nLen || p_pLayout == nullptr || p_nIndex == 0) return false;
    const u32 nKey = p_pKeyval[p_nIndex].key;
    if (p_pLayout[p_nIndex].key != nKey) return false;
    int nFirst = findKeyPos(p_stIndex, p_pLayout, p_nLen, nKey);
    return nFirst >= 0 && static_cast<u32>(nFirst) < p_nIndex && p_pKeyval[nFirst].key == nKey;
}

}  // namespace

int ISensorController::doIaCmd(u32 p_nKey, u32 p_nDir, void* p_pVal) {
    SNS_DBG("====================== cmd:%d dir:%d val:%d ======m_nCameraID=(%d)===============begin\n",
            static_cast<int>(p_nKey), static_cast<int>(p_nDir), firstWord(p_pVal), m_nCameraID);
    if (m_objZoomFocusParam.getLockZoomFocusEnable() && p_nKey >= IA_CMD_LENS_FIRST && p_nKey <= IA_CMD_LENS_LAST) {
        return SNS_SUCCESS;
    }
    int nIspChannel = 0;
    if (!ispChannelOf(m_nCameraID, nIspChannel)) return -1;
    int nRet = ia_ioctrl_v2(nIspChannel, static_cast<ia_cmd_e>(p_nKey), static_cast<int>(p_nDir), p_pVal);
    SNS_DBG("====================== cmd:%d dir:%d val:%d =====================end\n", static_cast<int>(p_nKey),
            static_cast<int>(p_nDir), firstWord(p_pVal));
    return nRet;
}

int ISensorController::doIaCmd_User(u32 p_nKey, u32 p_nDir, void* p_pVal) {
    // One-shot actions stored in a row must not replay when a whole row is applied.
    if (!testFlag(SNS_FLAG_REPLAY_MASK)) return doIaCmd(p_nKey, p_nDir, p_pVal);
    SNS_DBG("ignored auto focus once !!!\n");
    return SNS_SUCCESS;
}

int ISensorController::notifyToVideo(int p_nCmd, int p_nVal) {
    if (m_pVideoStreamModule == nullptr) return SNS_SUCCESS;
    // The double-sensor thermal device runs its video on channel 1.
    int nChannel = m_objMachineInfo.getDeviceType() == DeviceType::THERMAL_DOUBLE_SENSOR_DEVICE ? 1 : m_nCameraID;
    return m_pVideoStreamModule->notifySensorCmd(nChannel, p_nCmd, p_nVal);
}

void ISensorController::applySchemeMode(s32 p_nMode) {
    // Scheme 0 carries the mode for every user scheme.
    if (m_nCurScheme.load() != 0) return;
    m_bScheduleMode.store(p_nMode == 1);
    m_bDNSchemeMode.store(p_nMode == 2);
    u32 nRowMode = (p_nMode == 1 || p_nMode == 2) ? static_cast<u32>(p_nMode) : 0u;
    for (u32 nRow = 1; nRow < m_stSysConf.nSchemeSum; ++nRow) setKeyValToCache(nRow, KEY_SCHEME_MODE, nRowMode, true);
}

bool ISensorController::routeKey(KeyVal& p_stKv) {
    const SensorKeyTraits* pTraits = keyTraits(p_stKv.key);
    const SensorKeyTraits& stTraits = pTraits != nullptr ? *pTraits : g_stNoKeyTraits;
    if (stTraits.bSchemeMode) {
        applySchemeMode(p_stKv.value);
        return false;
    }
    if (stTraits.bStoredOnly) return false;
    if (isThermalChannel() && stTraits.bCh2Direct) {
        const keycmd& stEntry = sensorKeyCmdTable(nullptr)[stTraits.nIndex];
        (this->*stEntry.func)(stEntry.ia_cmd, IA_CMD_OPT_SET, &p_stKv.value);
        return false;
    }
    if (isThermalChannel() && stTraits.bCh2Video) {
        notifyToVideo(static_cast<int>(p_stKv.key), p_stKv.value);
        return false;
    }
    if (m_bDNSchemeMode.load() && stTraits.bDayNight) {
        // Day/night scheme mode: scheme 0 owns the day/night settings, and
        // scheme 1 (the night scheme) follows it.
        if (m_nCurScheme.load() != 0) return false;
        setKeyValToCache(1, p_stKv.key, static_cast<u32>(p_stKv.value), true);
    }
    return true;
}

int ISensorController::applyKey(u32 p_nIndex, KeyVal& p_stKv) {
    keycmd stKeyCmdTmp;
    std::memset(&stKeyCmdTmp, 0, sizeof(stKeyCmdTmp));
    int nFound = findFromKeyCmdMap(m_pKeyCmdMap, p_stKv.key, stKeyCmdTmp);
    if (nFound == -1) {
        SNS_ASSERT(false, "-1 != findFromKeyCmdMap(m_pKeyCmdMap, p_pKeyval[i].key, stKeyCmdTmp)",
                   "p_pKeyval[%u].key(%u)", p_nIndex, p_stKv.key);
        SNS_DBG_COLOUR(32, false, "not find (%d) \n", static_cast<int>(p_stKv.key));
        stKeyCmdTmp.key = p_stKv.key;
        stKeyCmdTmp.ia_cmd = p_stKv.key;
        stKeyCmdTmp.func = &ISensorController::doIaCmd;
        std::strcpy(stKeyCmdTmp.key_name, "unknow key");
        std::strcpy(stKeyCmdTmp.func_name, "ISensorController::doIaCmd");
    }
    SNS_DBG_COLOUR(31, false, "====================== set %s (%d,%d) func:%s ia_cmd:%d =====================\n",
                   stKeyCmdTmp.key_name, static_cast<int>(p_stKv.key), p_stKv.value, stKeyCmdTmp.func_name,
                   static_cast<int>(stKeyCmdTmp.ia_cmd));

    // Entries without handler are the ones routed away before; one reaching
    // here has nothing to run and counts as applied.
    int nRet = SNS_SUCCESS;
    // An unknown key is sent as the command of its own number, which the
    // ISP may read as a whole record: not past the value's end.
    s32 arrPayload[SNS_ISP_RECORD_WORDS] = {p_stKv.value};
    void* pPayload = nFound == -1 ? static_cast<void*>(arrPayload) : static_cast<void*>(&p_stKv.value);
    if (stKeyCmdTmp.func != nullptr) nRet = (this->*stKeyCmdTmp.func)(stKeyCmdTmp.ia_cmd, IA_CMD_OPT_SET, pPayload);
    if (nRet == SNS_SUCCESS) return SNS_SUCCESS;
    if (nRet == -1 || nRet == -4 || nRet == -5) {
        SNS_ERR("set %s (%d,%d) func:%s ia_cmd:%d ~~~failed ia_ret=%d\n", stKeyCmdTmp.key_name,
                static_cast<int>(p_stKv.key), p_stKv.value, stKeyCmdTmp.func_name, static_cast<int>(stKeyCmdTmp.ia_cmd),
                nRet);
    }
    return failedKeyResult(p_stKv.key);
}

bool ISensorController::recordKey(u32 p_nIndex, const KeyVal& p_stKv) {
    int nSet =
        setKeyValToCache(static_cast<u32>(m_nCurScheme.load()), p_stKv.key, static_cast<u32>(p_stKv.value), false);
    if (nSet >= 0) return true;
    if (nSet != -1) return false;
    SNS_DBG("SET_KEY_VAL FAILED, m_nCurScheme(%d), p_pKeyval[%d].key(%d), p_pKeyval[%d].value(%d),  maybe jixin\n",
            m_nCurScheme.load(), static_cast<int>(p_nIndex), static_cast<int>(p_stKv.key), static_cast<int>(p_nIndex),
            p_stKv.value);
    return false;
}

int ISensorController::setParameters(KeyVal* p_pKeyval, u32 p_nKeyValNum, bool p_bRecord) {
    RowReader objReader(*this);
    // Under uinit nothing is applied: the first key counts as refused.
    if (!objReader.ok()) return p_pKeyval != nullptr && p_nKeyValNum > 0 ? -static_cast<int>(p_pKeyval[0].key) : -1;
    if (p_pKeyval == nullptr) {
        SNS_ASSERT(p_nKeyValNum == 0, "NULL != p_pKeyval", "p_nKeyValNum(%u)\n", p_nKeyValNum);
        return p_nKeyValNum == 0 ? SNS_SUCCESS : -1;
    }

    // Each entry's value is read where it is used: a handler may change it.
    for (u32 i = 0; i < p_nKeyValNum; ++i) {
        KeyVal& stKv = p_pKeyval[i];
        if (isLaterEntry(m_stKeyPos, m_pFctKeyVal, m_nKeyValSum, p_pKeyval, p_nKeyValNum, i)) continue;
        if (p_bRecord && isKeyValSame(stKv)) {
            SNS_DBG_RAW(
                "ignore, (%u,%u) is newest, m_nFlags.switching_flag(%d), m_nLastScheme(%d), "
                "m_nCurScheme(%d)!!!\n",
                stKv.key, static_cast<u32>(stKv.value), testFlag(SNS_FLAG_SWITCHING) ? 1 : 0, m_nLastScheme.load(),
                m_nCurScheme.load());
            continue;
        }
        bool bSent = routeKey(stKv);
        if (bSent) {
            int nRet = applyKey(i, stKv);
            if (nRet != SNS_SUCCESS) return nRet;  // later entries untouched, this one not recorded
        }
        // A value stored in a row is told of by the cache; one only sent, here.
        bool bStored = p_bRecord && recordKey(i, stKv);
        if (bSent && !bStored) SensorEventAccess::value(*this, m_nCurScheme.load(), stKv.key, stKv.value, false);
    }
    return SNS_SUCCESS;
}
