// SPDX-License-Identifier: Apache-2.0
// keyTraits(): the traits of SensorKeys.def as records in map order, found
// by number through an index sorted at compile time.
#include "SensorKeyTraits.h"
#include "SensorKeys.h"

namespace {

constexpr bool sameText(const char* p_szA, const char* p_szB) {
    while (*p_szA != '\0' && *p_szA == *p_szB) {
        ++p_szA;
        ++p_szB;
    }
    return *p_szA == *p_szB;
}

constexpr SensorKeyTraits makeTraits(const char* p_szName, u32 p_nKey, u32 p_nCmd, u32 p_nIndex,
                                     const char* p_szHandler, u32 p_nBits, const char* p_szGroup, const char* p_szUnit,
                                     SensorKeyActive p_stActive) {
    const bool bHandler = !sameText(p_szHandler, "none");
    return SensorKeyTraits{p_szName,
                           p_nKey,
                           bHandler ? sensorKeyIspCmd(p_nKey, p_nCmd) : 0u,
                           p_nIndex,
                           bHandler ? p_szHandler : nullptr,
                           (p_nBits & KT_SCHEME_MODE) != 0,
                           (p_nBits & KT_STORED_ONLY) != 0,
                           (p_nBits & KT_DAY_NIGHT) != 0,
                           (p_nBits & KT_CH2_DIRECT) != 0,
                           (p_nBits & KT_CH2_VIDEO) != 0,
                           (p_nBits & KT_RANGED) != 0,
                           (p_nBits & KT_KEEP_STYLE_VALUE) != 0,
                           (p_nBits & KT_NO_INFRARED) != 0,
                           (p_nBits & KT_EXCLUDES_PAIR) != 0,
                           (p_nBits & KT_ACTION) != 0,
                           (p_nBits & KT_CHANNEL2) != 0,
                           (p_nBits & KT_SWITCH) != 0,
                           p_szGroup,
                           p_szUnit,
                           (p_nBits & KT_PANORAMA) != 0,
                           p_stActive.nKey,
                           p_stActive.nMask};
}

enum KeyIndex : u32 {
#define SNS_KEY(name, ...) IDX_##name,
#include "SensorKeys.def"
};

constexpr SensorKeyTraits g_astTraits[] = {
#define SNS_KEY(name, number, cmd, handler, traits, group, unit, active) \
    makeTraits(#name, number, cmd, IDX_##name, #handler, traits, group, unit, active),
#include "SensorKeys.def"
};
static_assert(sizeof(g_astTraits) / sizeof(g_astTraits[0]) == SENSOR_KEY_COUNT, "one record for every key");

// Map positions in the order of their key numbers, for the lookup.
struct KeysByNumber {
    u16 arrIndex[SENSOR_KEY_COUNT];
};
static_assert(SENSOR_KEY_COUNT <= 0xFFFF, "positions fit the index");

constexpr KeysByNumber sortByNumber() {
    KeysByNumber st{};
    for (u32 i = 0; i < SENSOR_KEY_COUNT; ++i) {
        u32 j = i;
        for (; j > 0 && g_astTraits[st.arrIndex[j - 1]].nKey > g_astTraits[i].nKey; --j)
            st.arrIndex[j] = st.arrIndex[j - 1];
        st.arrIndex[j] = static_cast<u16>(i);
    }
    return st;
}
constexpr KeysByNumber g_stByKey = sortByNumber();

constexpr bool numbersUniqueAndNotZero() {
    for (u32 i = 0; i < SENSOR_KEY_COUNT; ++i) {
        if (g_astTraits[g_stByKey.arrIndex[i]].nKey == 0) return false;
        if (i > 0 && g_astTraits[g_stByKey.arrIndex[i]].nKey == g_astTraits[g_stByKey.arrIndex[i - 1]].nKey)
            return false;
    }
    return true;
}
// Key 0 marks an empty map entry, and a number given twice would make two
// map entries of one key.
static_assert(numbersUniqueAndNotZero(), "key numbers are unique and not 0");

constexpr bool actionsAndHandlersAgree() {
    for (u32 i = 0; i < SENSOR_KEY_COUNT; ++i) {
        const SensorKeyTraits& st = g_astTraits[i];
        const bool bUserHandler = st.szHandler != nullptr && sameText(st.szHandler, "doIaCmd_User");
        if (st.bUserAction != bUserHandler) return false;
        if (st.szGroup[0] == '\0') return false;
    }
    return true;
}
// An action must not replay with a whole row, which only doIaCmd_User
// prevents; and every key is filed under some group.
static_assert(actionsAndHandlersAgree(), "KT_ACTION keys, and only they, are sent by doIaCmd_User; each has a group");

}  // namespace

const SensorKeyTraits* keyTraits(u32 p_nKey) {
    u32 nLow = 0;
    u32 nHigh = SENSOR_KEY_COUNT;
    while (nLow < nHigh) {
        u32 nMid = nLow + (nHigh - nLow) / 2;
        if (g_astTraits[g_stByKey.arrIndex[nMid]].nKey < p_nKey)
            nLow = nMid + 1;
        else
            nHigh = nMid;
    }
    if (nLow == SENSOR_KEY_COUNT) return nullptr;
    const SensorKeyTraits& stTraits = g_astTraits[g_stByKey.arrIndex[nLow]];
    return stTraits.nKey == p_nKey ? &stTraits : nullptr;
}

const SensorKeyTraits* keyTraitsAt(u32 p_nIndex) {
    return p_nIndex < SENSOR_KEY_COUNT ? &g_astTraits[p_nIndex] : nullptr;
}
