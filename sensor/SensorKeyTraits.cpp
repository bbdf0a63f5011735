// SPDX-License-Identifier: Apache-2.0
// keyTraits(): the traits of SensorKeys.def as records, found by a switch
// over the key numbers (the compiler rejects a number given twice).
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
                                     const char* p_szHandler, u32 p_nBits) {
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
                           sameText(p_szHandler, "doIaCmd_User")};
}

enum KeyIndex : u32 {
#define SNS_KEY(name, ...) IDX_##name,
#include "SensorKeys.def"
};

constexpr SensorKeyTraits g_astTraits[] = {
#define SNS_KEY(name, number, cmd, handler, traits) makeTraits(#name, number, cmd, IDX_##name, #handler, traits),
#include "SensorKeys.def"
};
static_assert(sizeof(g_astTraits) / sizeof(g_astTraits[0]) == SENSOR_KEY_COUNT, "one record for every key");

constexpr bool noKeyZero() {
    for (const SensorKeyTraits& st : g_astTraits)
        if (st.nKey == 0) return false;
    return true;
}
static_assert(noKeyZero(), "key 0 marks an empty map entry: no key may have it");

}  // namespace

const SensorKeyTraits* keyTraits(u32 p_nKey) {
    switch (p_nKey) {
#define SNS_KEY(name, number, ...) \
    case number:                   \
        return &g_astTraits[IDX_##name];
#include "SensorKeys.def"
    default:
        return nullptr;
    }
}

const SensorKeyTraits* keyTraitsAt(u32 p_nIndex) { return p_nIndex < SENSOR_KEY_COUNT ? &g_astTraits[p_nIndex] : nullptr; }
