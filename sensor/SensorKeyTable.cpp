// SPDX-License-Identifier: Apache-2.0
// The key-command map: for every key the ISP command to send and the handler
// that sends it, from SensorKeys.def. Built once per init; the apply loop of
// setParameters is its reader.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "ISensorController.h"
#include "SensorDebug.h"
#include "SensorKeyTable.h"
#include "SensorKeyTraits.h"

namespace {

enum KeyIndex : u32 {
#define SNS_KEY(name, ...) IDX_##name,
#include "SensorKeys.def"
    KEY_INDEX_END
};
static_assert(static_cast<u32>(KEY_INDEX_END) == static_cast<u32>(SENSOR_KEY_COUNT), "one handler for every key");

const u32 g_nKeyCmdTableLen = SENSOR_KEY_COUNT;

// The handler of the key at map position p_nIndex, null for keys without
// one; the rest of an entry (number, ISP command, names) comes from
// keyTraitsAt(). A switch rather than a table of member pointers: a few
// distinct handlers in code, where the table took 8 bytes and a load-time
// relocation a key.
SensorKeyHandler handlerAt(u32 p_nIndex) {
    switch (p_nIndex) {
        // clang-format off
#define SNS_KEY(name, number, cmd, handler, ...) case IDX_##name: return &ISensorController::handler;
#define SNS_KEY_NOSEND(name, ...) case IDX_##name: return nullptr;
#include "SensorKeys.def"
        // clang-format on
    }
    return nullptr;
}

// Copies a name up to and including its terminator, leaving the rest of the
// destination as it was; a name without terminator is cut to the field.
template <size_t N>
void setName(char (&p_szDst)[N], const char* p_szSrc) {
    size_t nLen = strnlen(p_szSrc, N - 1);
    std::memcpy(p_szDst, p_szSrc, nLen);
    p_szDst[nLen] = '\0';
}

// Map entry p_nIndex. The names only feed the apply loop's traces.
void fillEntry(keycmd& p_stEntry, u32 p_nIndex) {
    const SensorKeyTraits& stTraits = *keyTraitsAt(p_nIndex);
    p_stEntry.key = stTraits.nKey;
    p_stEntry.ia_cmd = stTraits.nIspCmd;
    p_stEntry.func = handlerAt(p_nIndex);
    setName(p_stEntry.key_name, stTraits.name());
    const char* szHandler = stTraits.handler();
    if (szHandler == nullptr) {
        setName(p_stEntry.func_name, "NULL");
    } else {
        // Written up to its terminator; the rest of the field stays as it was.
        std::snprintf(p_stEntry.func_name, sizeof(p_stEntry.func_name), "&ISensorController::%s", szHandler);
    }
}

}  // namespace

void ISensorController::buildKeyCmdMap() {
    // The first init allocates the construction capacity (150), later ones
    // the count filled before; never fewer entries than the table fills.
    u32 nCapacity = m_nKeyCmdNum < g_nKeyCmdTableLen ? g_nKeyCmdTableLen : m_nKeyCmdNum;
    keycmd* pMap = static_cast<keycmd*>(std::calloc(nCapacity, sizeof(keycmd)));
    SNS_ASSERT(pMap != nullptr, "NULL != m_pKeyCmdMap", "m_nKeyCmdNum(%u)\n", nCapacity);
    if (pMap == nullptr) return;

    for (u32 i = 0; i < g_nKeyCmdTableLen; ++i) fillEntry(pMap[i], i);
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
        keycmd astEntry[SENSOR_KEY_COUNT];
        Table() : astEntry() {
            for (u32 i = 0; i < g_nKeyCmdTableLen; ++i) fillEntry(astEntry[i], i);
        }
    } s_stTable;
    if (p_pnCount != nullptr) *p_pnCount = g_nKeyCmdTableLen;
    return s_stTable.astEntry;
}
