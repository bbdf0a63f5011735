// SPDX-License-Identifier: Apache-2.0
// The key-command map: for every key the ISP command to send and the handler
// that sends it. Built once per init from the table below; the apply loop of
// setParameters is its reader.
#include <cstdlib>
#include <cstring>
#include "ISensorController.h"
#include "SensorDebug.h"
#include "SensorKeyTable.h"

namespace {

// One row of the table; the names only feed the apply loop's traces.
struct KeyCmdRow {
    u32 key;
    u32 ia_cmd;
    SensorKeyHandler func;
    const char* key_name;
    const char* func_name;
};

#define KEYCMD(key, cmd, handler) {key, cmd, &ISensorController::handler, #key, "&ISensorController::" #handler}
// Keys the controller interprets itself: no ISP command, no handler.
#define KEYCMD_NONE(key) {key, 0, nullptr, #key, "NULL"}

const KeyCmdRow g_astKeyCmdTable[] = {
    KEYCMD(KEY_BRIGHTNESS, 34, doIaCmd),
    KEYCMD(KEY_SATURATION, 2337, doIaCmd),
    KEYCMD(KEY_CONTRAST, 2353, doIaCmd),
    KEYCMD(KEY_SHARPNESS, 2321, doIaCmd),
    KEYCMD(KEY_METER_AREA, 96, doIaCmd),
    KEYCMD(KEY_EXPOSE_MODE, 16, doIaCmd),
    KEYCMD(KEY_MAX_SHUTTER, 49, doIaCmd),
    KEYCMD(KEY_FIX_SHUTTER, 50, doIaCmd),
    KEYCMD(KEY_MAX_GAIN, 65, doIaCmd),
    KEYCMD(KEY_FIX_GAIN, 66, doIaCmd),
    KEYCMD(KEY_IRIS_SWITCH, 80, doIaCmd),
    KEYCMD(KEY_IRIS_SPEED, 81, doIaCmd),
    KEYCMD(KEY_IRIS_POSITION, 82, doIaCmd),
    KEYCMD(KEY_IRIS_SIZE, 85, doIaCmd),
    KEYCMD(KEY_IRIS_UP, 83, doIaCmd_User),
    KEYCMD(KEY_IRIS_DOWN, 84, doIaCmd_User),
    KEYCMD(KEY_WB_MODE, 768, doIaCmd),
    KEYCMD(KEY_R_GAIN, 770, doIaCmd),
    KEYCMD(KEY_B_GAIN, 771, doIaCmd),
    KEYCMD(KEY_DN_MODE, 144, doIaCmd),
    KEYCMD(KEY_DELAY, 147, doIaCmd),
    KEYCMD(KEY_IR_SWITCH, 160, doIaCmd),
    KEYCMD(KEY_IR_MODE, 161, doIaCmd),
    KEYCMD(KEY_IR_AUTO_STRG_NEAR, 162, doIaCmd),
    KEYCMD(KEY_IR_MANUAL_STRG_NEAR, 163, doIaCmd),
    KEYCMD(KEY_IR_AUTO_STRG_MEDIUM, 164, doIaCmd),
    KEYCMD(KEY_IR_MANUAL_STRG_MEDIUM, 165, doIaCmd),
    KEYCMD(KEY_IR_AUTO_STRG_FAR, 166, doIaCmd),
    KEYCMD(KEY_IR_MANUAL_STRG_FAR, 167, doIaCmd),
    KEYCMD(KEY_WHITE_SWITCH, 168, doIaCmd),
    KEYCMD(KEY_WHITE_MODE, 169, doIaCmd),
    KEYCMD(KEY_WHITE_MANUAL_STRG, 170, doIaCmd),
    KEYCMD(KEY_WHITE_MANUAL_STRG_MEDIUM, 171, doIaCmd),
    KEYCMD(KEY_WHITE_MANUAL_STRG_FAR, 172, doIaCmd),
    KEYCMD(KEY_2D_NR_SWITCH, 2304, doIaCmd),
    KEYCMD(KEY_2D_NR_MODE, 2305, doIaCmd),
    KEYCMD(KEY_2D_NR_STRG_A, 2306, doIaCmd),
    KEYCMD(KEY_2D_NR_STRG_M, 2307, doIaCmd),
    KEYCMD(KEY_3D_NR_SWITCH, 2308, doIaCmd),
    KEYCMD(KEY_3D_NR_MODE, 2309, doIaCmd),
    KEYCMD(KEY_3D_NR_STRG_A, 2312, doIaCmd),
    KEYCMD(KEY_3D_NR_STRG_M, 2313, doIaCmd),
    KEYCMD(KEY_WDR_MODE, 2368, doHwdr),
    KEYCMD(KEY_WDR_STRG, 2369, doIaCmd),
    KEYCMD(KEY_HLC_SWITCH, 112, doIaCmd),
    KEYCMD(KEY_HLC_STRG, 113, doIaCmd),
    KEYCMD(KEY_BLC_SWITCH, 128, doIaCmd),
    KEYCMD(KEY_BLC_MODE, 129, doIaCmd),
    KEYCMD(KEY_BLC_STRG, 130, doIaCmd),
    KEYCMD(KEY_ANTI_SHAKE_SWITCH, 2416, doDIS),
    KEYCMD(KEY_ANTI_SHAKE_STRG, 2417, doIaCmd),
    KEYCMD(KEY_DEFLG_SWITCH, 2400, doIaCmd),
    KEYCMD(KEY_DEFLG_STRG, 2401, doIaCmd),
    KEYCMD(KEY_IN_OUT_SIDE, 176, doIaCmd),
    KEYCMD(KEY_MIRROR, 2384, doMirror),
    KEYCMD(KEY_BEAWAY, 2385, doBeaway),
    KEYCMD(KEY_DTN_THR, 145, doDNThr),
    KEYCMD(KEY_NTD_THR, 146, doDNThr),
    KEYCMD(KEY_DN_SENSITIVITY, 154, doDNThr),
    KEYCMD(KEY_DTN_H, 149, doDNTime),
    KEYCMD(KEY_DTN_M, 150, doDNTime),
    KEYCMD(KEY_NTD_H, 151, doDNTime),
    KEYCMD(KEY_NTD_M, 152, doDNTime),
    KEYCMD(KEY_AUTO_FOCUS_MODE, 1536, doIaCmd),
    KEYCMD(KEY_AUTO_FOCUS_NEAR_LIMIT, 1537, doIaCmd),
    KEYCMD(KEY_AUTO_FOCUS_SENSITIVITY, 1538, doIaCmd),
    KEYCMD(KEY_AUTO_FOCUS_ONCE, 1539, doIaCmd_User),
    KEYCMD(KEY_LENS_RESET, 1616, doIaCmd_User),
    KEYCMD(KEY_ZOOM_OUT, 1570, doIaCmd_User),
    KEYCMD(KEY_ZOOM_IN, 1569, doIaCmd_User),
    KEYCMD(KEY_FOCUS_NEAR, 1553, doIaCmd_User),
    KEYCMD(KEY_FOCUS_FAR, 1554, doIaCmd_User),
    KEYCMD(KEY_DIGITAL_ZOOM, 1584, doIaCmd),
    KEYCMD(KEY_MZOOM_SPEED, 1571, doIaCmd),
    KEYCMD_NONE(KEY_SCHEME_MODE),
    KEYCMD_NONE(KEY_SCHEME_START_HOUR),
    KEYCMD_NONE(KEY_SCHEME_START_MIN),
    KEYCMD_NONE(KEY_SCHEME_END_HOUR),
    KEYCMD_NONE(KEY_SCHEME_END_MIN),
    KEYCMD_NONE(KEY_EMPTY1),
    KEYCMD_NONE(KEY_EMPTY2),
    KEYCMD(KEY_MF_POSITION, 1552, doIaCmd),
    KEYCMD(KEY_MZ_POSITION, 1568, doIaCmd),
    KEYCMD(KEY_CAP_OFF_ADJ_DIRECTION, 2432, doImageAdjust),
    KEYCMD(KEY_CAP_OFF_ADJ_STEP, 2433, doIaCmd),
    KEYCMD(KEY_CAP_OFF_ADJ_H_MIN, 2434, doIaCmd),
    KEYCMD(KEY_CAP_OFF_ADJ_H_MAX, 2435, doIaCmd),
    KEYCMD(KEY_CAP_OFF_ADJ_H_CUR, 2436, doImageAdjust),
    KEYCMD(KEY_CAP_OFF_ADJ_V_MIN, 2437, doIaCmd),
    KEYCMD(KEY_CAP_OFF_ADJ_V_MAX, 2438, doIaCmd),
    KEYCMD(KEY_CAP_OFF_ADJ_V_CUR, 2439, doImageAdjust),
    KEYCMD(KEY_SENSOR_FPS, 2464, doIaCmd_User),
    KEYCMD(KEY_FREEZE, 2512, doIaCmd),
    KEYCMD(KEY_GAMMA, 2528, doIaCmd),
    KEYCMD(KEY_DN_AF_MODE, 2560, doIaCmd),
    KEYCMD(KEY_NONE_COLOR_MODE, 8201, doIaCmd),
    KEYCMD(KEY_DVE_MODE, 8202, doIaCmd),
    KEYCMD(KEY_AUTO_TIME, 8203, doIaCmd),
    KEYCMD(KEY_AUTO_TEMPR, 8209, doIaCmd),
    KEYCMD(KEY_CONTROL_FFC_MODE, 8204, doIaCmd),
    KEYCMD(KEY_IMAGES_ADJUST, 8205, doIaCmd),
    KEYCMD(KEY_IMAGES_REGULATE, 8206, doIaCmd),
    KEYCMD(KEY_FOCUS_SPEED_LEVEL, 8207, doIaCmd),
    KEYCMD(KEY_DVE_TYPE, 8208, doIaCmd),
    KEYCMD(KEY_SHUTTER_ADJUST, 8211, doIaCmd),
    KEYCMD(KEY_BACKGROUND_ADJUST, 8212, doIaCmd_User),
    KEYCMD(KEY_TEMPERATURE_STRIP_SWITCH, 8217, doIaCmd),
    KEYCMD(IA_CMD_UI_SHUTTER_RESET, 8231, doIaCmd_User),
    KEYCMD(KEY_PANO_STITCH_DIST, 9000, doIaCmd_PanoTuning),
    KEYCMD(KEY_PANO_SAVE, 9001, doIaCmd_PanoTuning),
    KEYCMD(KEY_PANO_RESET, 9002, doIaCmd_PanoTuning),
    KEYCMD(KEY_PANO_PREVIEW, 9003, doIaCmd_PanoTuning),
    KEYCMD(KEY_PANO_ADJUST_EN, 9004, doIaCmd_PanoTuning),
    KEYCMD(KEY_PANO_ID, 9005, doIaCmd_PanoTuning),
    KEYCMD(KEY_PANO_ADJUST_EN_1, 9101, doIaCmd_PanoTuning),
    KEYCMD(KEY_PANO_YAW_1, 9102, doIaCmd_PanoTuning),
    KEYCMD(KEY_PANO_PITCH_1, 9103, doIaCmd_PanoTuning),
    KEYCMD(KEY_PANO_ROLL_1, 9104, doIaCmd_PanoTuning),
    KEYCMD(KEY_PANO_OFFSETX_1, 9105, doIaCmd_PanoTuning),
    KEYCMD(KEY_PANO_OFFSETY_1, 9106, doIaCmd_PanoTuning),
    KEYCMD(KEY_PANO_ADJUST_EN_2, 9201, doIaCmd_PanoTuning),
    KEYCMD(KEY_PANO_YAW_2, 9202, doIaCmd_PanoTuning),
    KEYCMD(KEY_PANO_PITCH_2, 9203, doIaCmd_PanoTuning),
    KEYCMD(KEY_PANO_ROLL_2, 9204, doIaCmd_PanoTuning),
    KEYCMD(KEY_PANO_OFFSETX_2, 9205, doIaCmd_PanoTuning),
    KEYCMD(KEY_PANO_OFFSETY_2, 9206, doIaCmd_PanoTuning),
    KEYCMD(KEY_PANO_ADJUST_EN_3, 9301, doIaCmd_PanoTuning),
    KEYCMD(KEY_PANO_YAW_3, 9302, doIaCmd_PanoTuning),
    KEYCMD(KEY_PANO_PITCH_3, 9303, doIaCmd_PanoTuning),
    KEYCMD(KEY_PANO_ROLL_3, 9304, doIaCmd_PanoTuning),
    KEYCMD(KEY_PANO_OFFSETX_3, 9305, doIaCmd_PanoTuning),
    KEYCMD(KEY_PANO_OFFSETY_3, 9306, doIaCmd_PanoTuning),
    KEYCMD(KEY_PANO_ADJUST_EN_4, 9401, doIaCmd_PanoTuning),
    KEYCMD(KEY_PANO_YAW_4, 9402, doIaCmd_PanoTuning),
    KEYCMD(KEY_PANO_PITCH_4, 9403, doIaCmd_PanoTuning),
    KEYCMD(KEY_PANO_ROLL_4, 9404, doIaCmd_PanoTuning),
    KEYCMD(KEY_PANO_OFFSETX_4, 9405, doIaCmd_PanoTuning),
    KEYCMD(KEY_PANO_OFFSETY_4, 9406, doIaCmd_PanoTuning),
};

#undef KEYCMD
#undef KEYCMD_NONE

const u32 g_nKeyCmdTableLen = sizeof(g_astKeyCmdTable) / sizeof(g_astKeyCmdTable[0]);
static_assert(sizeof(g_astKeyCmdTable) / sizeof(g_astKeyCmdTable[0]) == SENSOR_KEY_COUNT,
              "one table row for every key");

// Copies a name up to and including its terminator, leaving the rest of the
// destination as it was; a name without terminator is cut to the field.
template <size_t N>
void setName(char (&p_szDst)[N], const char* p_szSrc) {
    size_t nLen = strnlen(p_szSrc, N - 1);
    std::memcpy(p_szDst, p_szSrc, nLen);
    p_szDst[nLen] = '\0';
}

// One map entry from its table row.
void fillEntry(keycmd& p_stEntry, const KeyCmdRow& p_stRow) {
    p_stEntry.key = p_stRow.key;
    p_stEntry.ia_cmd = p_stRow.ia_cmd;
    p_stEntry.func = p_stRow.func;
    setName(p_stEntry.key_name, p_stRow.key_name);
    setName(p_stEntry.func_name, p_stRow.func_name);
}

}  // namespace

void ISensorController::buildKeyCmdMap() {
    // The first init allocates the construction capacity (150), later ones
    // the count filled before; never fewer entries than the table fills.
    u32 nCapacity = m_nKeyCmdNum < g_nKeyCmdTableLen ? g_nKeyCmdTableLen : m_nKeyCmdNum;
    keycmd* pMap = static_cast<keycmd*>(std::calloc(nCapacity, sizeof(keycmd)));
    SNS_ASSERT(pMap != nullptr, "NULL != m_pKeyCmdMap", "m_nKeyCmdNum(%u)\n", nCapacity);
    if (pMap == nullptr) return;

    for (u32 i = 0; i < g_nKeyCmdTableLen; ++i) fillEntry(pMap[i], g_astKeyCmdTable[i]);
    // A map built again (init after init without uinit) replaces the old one.
    std::free(m_pKeyCmdMap);
    m_pKeyCmdMap = pMap;
    m_nKeyCmdNum = g_nKeyCmdTableLen;
}

int ISensorController::findFromKeyCmdMap(const keycmd* p_pKeyCmdMap, u32 p_nKey, keycmd& p_stKeyCmd) {
    // Before init there is no map: every key is unknown.
    for (u32 i = 0; p_pKeyCmdMap != nullptr && i < m_nKeyCmdNum; ++i) {
        const keycmd& stEntry = p_pKeyCmdMap[i];
        if (stEntry.key != p_nKey) continue;
        p_stKeyCmd.key = stEntry.key;
        p_stKeyCmd.ia_cmd = stEntry.ia_cmd;
        p_stKeyCmd.func = stEntry.func;
        setName(p_stKeyCmd.key_name, stEntry.key_name);
        setName(p_stKeyCmd.func_name, stEntry.func_name);
        return static_cast<int>(i);
    }
    SNS_DBG_RAW("cand not find key-cmd while key=%d\n", static_cast<int>(p_nKey));
    return -1;
}

const keycmd* sensorKeyCmdTable(u32* p_pnCount) {
    // Built once, on first use; static initialisation is thread-safe.
    static const struct Table {
        keycmd astEntry[sizeof(g_astKeyCmdTable) / sizeof(g_astKeyCmdTable[0])];
        Table() : astEntry() {
            for (u32 i = 0; i < g_nKeyCmdTableLen; ++i) fillEntry(astEntry[i], g_astKeyCmdTable[i]);
        }
    } s_stTable;
    if (p_pnCount != nullptr) *p_pnCount = g_nKeyCmdTableLen;
    return s_stTable.astEntry;
}
