// SPDX-License-Identifier: Apache-2.0
// The key-command map: for every key the ISP command to send and the handler
// that sends it, from SensorKeys.def. Built once per init; the apply loop of
// setParameters is its reader.
#include <cstdlib>
#include <cstring>
#include "ISensorController.h"
#include "SensorDebug.h"
#include "SensorKeyTable.h"
#include "SensorKeyTraits.h"

namespace {

// One row of the table; the names only feed the apply loop's traces.
struct KeyCmdRow {
    u32 key;
    u32 ia_cmd;
    SensorKeyHandler func;
    const char* key_name;
    const char* func_name;
};

const KeyCmdRow g_astKeyCmdTable[] = {
#define SNS_KEY(name, number, cmd, handler, traits) \
    {number, sensorKeyIspCmd(number, cmd), &ISensorController::handler, #name, "&ISensorController::" #handler},
// Keys the controller interprets itself: no ISP command, no handler.
#define SNS_KEY_NOSEND(name, number, traits) {number, 0, nullptr, #name, "NULL"},
#include "SensorKeys.def"
};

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
