// SPDX-License-Identifier: Apache-2.0
// The ISP gateway and the apply loop: every value that reaches the hardware
// passes setParameters, and every ISP command passes doIaCmd.
#include <climits>
#include <cstring>
#include "ISensorController.h"
#include "SensorDebug.h"
#include "ia_ioctrl.h"

namespace {

// Zoom, focus and lens commands (reads included) held back by the lens lock.
const u32 LENS_LOCK_FIRST_CMD = 1536;
const u32 LENS_LOCK_LAST_CMD = 1616;

// Shown in the traces: the first word of a value or record.
s32 firstWord(const void* p_pVal) {
    s32 nWord = 0;
    if (p_pVal != nullptr) std::memcpy(&nWord, p_pVal, sizeof(nWord));
    return nWord;
}

// Day/night keys that follow scheme 0 while schemes switch by day/night;
// the day/night state (153) and KEY 148 are not among them.
bool isDayNightKey(u32 p_nKey) {
    switch (p_nKey) {
    case KEY_DN_MODE:
    case KEY_DTN_THR:
    case KEY_NTD_THR:
    case KEY_DELAY:
    case KEY_DTN_H:
    case KEY_DTN_M:
    case KEY_NTD_H:
    case KEY_NTD_M:
    case KEY_DN_SENSITIVITY:
        return true;
    default:
        return false;
    }
}

// Scheme-description keys and placeholders: stored in the rows, never sent.
bool isStoredOnlyKey(u32 p_nKey) {
    switch (p_nKey) {
    case KEY_EMPTY1:
    case KEY_EMPTY2:
    case KEY_SCHEME_START_HOUR:
    case KEY_SCHEME_START_MIN:
    case KEY_SCHEME_END_HOUR:
    case KEY_SCHEME_END_MIN:
        return true;
    default:
        return false;
    }
}

// What a failing key returns: its number negated, never 0 (key 0 would
// otherwise read as success).
int failedKeyResult(u32 p_nKey) {
    int nRet = static_cast<int>(0u - p_nKey);
    return nRet == 0 ? INT_MIN : nRet;
}

}  // namespace

int ISensorController::doIaCmd(u32 p_nKey, u32 p_nDir, void* p_pVal) {
    SNS_DBG("====================== cmd:%d dir:%d val:%d ======m_nCameraID=(%d)===============begin\n",
            static_cast<int>(p_nKey), static_cast<int>(p_nDir), firstWord(p_pVal), m_nCameraID);
    if (m_objZoomFocusParam.getLockZoomFocusEnable() && p_nKey >= LENS_LOCK_FIRST_CMD &&
        p_nKey <= LENS_LOCK_LAST_CMD) {
        return SNS_SUCCESS;
    }
    int nRet = ia_ioctrl_v2(m_nCameraID - 1, static_cast<ia_cmd_e>(p_nKey), static_cast<int>(p_nDir), p_pVal);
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

int ISensorController::setParameters(KeyVal* p_pKeyval, u32 p_nKeyValNum, bool p_bRecord) {
    if (p_pKeyval == nullptr) {
        SNS_ASSERT(p_nKeyValNum == 0, "NULL != p_pKeyval", "p_nKeyValNum(%u)\n", p_nKeyValNum);
        return p_nKeyValNum == 0 ? SNS_SUCCESS : -1;
    }

    for (u32 i = 0; i < p_nKeyValNum; ++i) {
        KeyVal& stKv = p_pKeyval[i];

        if (p_bRecord && isKeyValSame(stKv)) {
            SNS_DBG_RAW("ignore, (%u,%u) is newest, m_nFlags.switching_flag(%d), m_nLastScheme(%d), "
                        "m_nCurScheme(%d)!!!\n",
                        stKv.key, static_cast<u32>(stKv.value), testFlag(SNS_FLAG_SWITCHING) ? 1 : 0,
                        m_nLastScheme.load(), m_nCurScheme.load());
            continue;
        }

        bool bApply = false;
        if (stKv.key == KEY_SCHEME_MODE) {
            // Scheme 0 carries the mode for every user scheme.
            if (m_nCurScheme.load() == 0) {
                s32 nMode = stKv.value;
                m_bScheduleMode.store(nMode == 1);
                m_bDNSchemeMode.store(nMode == 2);
                u32 nRowMode = (nMode == 1 || nMode == 2) ? static_cast<u32>(nMode) : 0u;
                for (u32 nRow = 1; nRow < m_stSysConf.nSchemeSum; ++nRow) {
                    setKeyValToCache(nRow, KEY_SCHEME_MODE, nRowMode, true);
                }
            }
        } else if (isStoredOnlyKey(stKv.key)) {
            // nothing to send
        } else if (m_nCameraID == 2 && stKv.key == KEY_MIRROR) {
            doMirror(KEY_MIRROR, IA_CMD_OPT_SET, &stKv.value);
        } else if (m_nCameraID == 2 && (stKv.key == KEY_NONE_COLOR_MODE || stKv.key == KEY_TEMPERATURE_STRIP_SWITCH)) {
            notifyToVideo(static_cast<int>(stKv.key), stKv.value);
        } else if (m_nCameraID == 2 && stKv.key == KEY_ANTI_SHAKE_SWITCH) {
            doDIS(KEY_ANTI_SHAKE_SWITCH, IA_CMD_OPT_SET, &stKv.value);
        } else if (m_bDNSchemeMode.load() && isDayNightKey(stKv.key)) {
            // Day/night scheme mode: scheme 0 owns the day/night settings,
            // and scheme 1 (the night scheme) follows it.
            if (m_nCurScheme.load() == 0) {
                setKeyValToCache(1, stKv.key, static_cast<u32>(stKv.value), true);
                bApply = true;
            }
        } else {
            bApply = true;
        }

        if (bApply) {
            keycmd stKeyCmdTmp;
            std::memset(&stKeyCmdTmp, 0, sizeof(stKeyCmdTmp));
            int nFound = findFromKeyCmdMap(m_pKeyCmdMap, stKv.key, stKeyCmdTmp);
            if (nFound == -1) {
                SNS_ASSERT(false, "-1 != findFromKeyCmdMap(m_pKeyCmdMap, p_pKeyval[i].key, stKeyCmdTmp)",
                           "p_pKeyval[%u].key(%u)", i, stKv.key);
                SNS_DBG_COLOUR(32, false, "not find (%d) \n", static_cast<int>(stKv.key));
                stKeyCmdTmp.key = stKv.key;
                stKeyCmdTmp.ia_cmd = stKv.key;
                stKeyCmdTmp.func = &ISensorController::doIaCmd;
                std::strcpy(stKeyCmdTmp.key_name, "unknow key");
                std::strcpy(stKeyCmdTmp.func_name, "ISensorController::doIaCmd");
            }
            SNS_DBG_COLOUR(31, false, "====================== set %s (%d,%d) func:%s ia_cmd:%d =====================\n",
                           stKeyCmdTmp.key_name, static_cast<int>(stKv.key), stKv.value, stKeyCmdTmp.func_name,
                           static_cast<int>(stKeyCmdTmp.ia_cmd));

            // Entries without handler are the ones interpreted above; one
            // reaching here has nothing to run and counts as applied.
            int nRet = SNS_SUCCESS;
            // An unknown key is sent as the command of its own number, which the
            // ISP may read as a whole record: not past the value's end.
            s32 arrPayload[SNS_ISP_RECORD_WORDS] = {stKv.value};
            void* pPayload = nFound == -1 ? static_cast<void*>(arrPayload) : static_cast<void*>(&stKv.value);
            if (stKeyCmdTmp.func != nullptr) nRet = (this->*stKeyCmdTmp.func)(stKeyCmdTmp.ia_cmd, IA_CMD_OPT_SET, pPayload);
            if (nRet != SNS_SUCCESS) {
                if (nRet == -1 || nRet == -4 || nRet == -5) {
                    SNS_ERR("set %s (%d,%d) func:%s ia_cmd:%d ~~~failed ia_ret=%d\n", stKeyCmdTmp.key_name,
                            static_cast<int>(stKv.key), stKv.value, stKeyCmdTmp.func_name,
                            static_cast<int>(stKeyCmdTmp.ia_cmd), nRet);
                }
                return failedKeyResult(stKv.key);
            }
        }

        if (p_bRecord) {
            int nSet = setKeyValToCache(static_cast<u32>(m_nCurScheme.load()), stKv.key, static_cast<u32>(stKv.value), false);
            if (nSet == -1) {
                SNS_DBG("SET_KEY_VAL FAILED, m_nCurScheme(%d), p_pKeyval[%d].key(%d), p_pKeyval[%d].value(%d),  "
                        "maybe jixin\n",
                        m_nCurScheme.load(), static_cast<int>(i), static_cast<int>(stKv.key), static_cast<int>(i),
                        stKv.value);
            }
        }
    }
    return SNS_SUCCESS;
}
