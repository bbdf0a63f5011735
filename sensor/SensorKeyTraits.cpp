// SPDX-License-Identifier: Apache-2.0
// keyTraits(): the traits of SensorKeys.def as records in map order, found
// by number through an index sorted at compile time.
#include "SensorKeyTraits.h"
#include "SensorKeys.h"

namespace {

// Compares at compile time, where strcmp is not usable. The loop stops at the first difference or
// at the end of the first text, so neither text is read past its terminator: "ab" against "abc"
// stops at '\0' and 'c' and gives false.
constexpr bool sameText(const char* p_szA, const char* p_szB) {
    while (*p_szA != '\0' && *p_szA == *p_szB) {
        ++p_szA;
        ++p_szB;
    }
    return *p_szA == *p_szB;
}

// The enumerators count up from 0 in list order, so IDX_ plus a key's name is its position in
// g_astTexts and g_astTraits, which are expanded from the same list.
enum KeyIndex : u32 {
#define SNS_KEY(name, ...) IDX_##name,
#include "SensorKeys.def"
};

// The texts of every key's line. Read at compile time only: the table and
// its text block below are made from them.
struct KeyTexts {
    const char* szName;
    const char* szHandler;
    const char* szGroup;
    const char* szUnit;
};
constexpr KeyTexts g_astTexts[] = {
#define SNS_KEY(name, number, cmd, handler, traits, group, unit, ...) {#name, #handler, group, unit},
#include "SensorKeys.def"
};
static_assert(sizeof(g_astTexts) / sizeof(g_astTexts[0]) == SENSOR_KEY_COUNT, "one record for every key");

// Text p_nText of the table: four a key, in the order of KeyTexts.
constexpr u32 TEXT_COUNT = SENSOR_KEY_COUNT * 4;
// Text 6, for example, belongs to key 6 / 4 = 1 and is its group, since 6 % 4 = 2. placeTexts()
// and makeTraits() count on this order.
constexpr const char* keyText(u32 p_nText) {
    const KeyTexts& st = g_astTexts[p_nText / 4];
    switch (p_nText % 4) {
    case 0: return st.szName;
    case 1: return st.szHandler;
    case 2: return st.szGroup;
    default: return st.szUnit;
    }
}

constexpr u32 textLen(const char* p_sz) {
    u32 n = 0;
    while (p_sz[n] != '\0') ++n;
    return n;
}

// The first text equal to text p_nText: the block holds each text once.
constexpr u32 firstSame(u32 p_nText) {
    for (u32 i = 0; i < p_nText; ++i)
        if (sameText(keyText(i), keyText(p_nText))) return i;
    return p_nText;
}

// A text seen earlier adds nothing, any other adds its length plus the terminator: "a", "bc", "a"
// need 2 + 3 = 5 bytes.
constexpr u32 blockLength() {
    u32 n = 0;
    for (u32 i = 0; i < TEXT_COUNT; ++i)
        if (firstSame(i) == i) n += textLen(keyText(i)) + 1;
    return n;
}
// Each place must stay below the marker for "no handler", or a real handler text would be taken
// for a missing one.
static_assert(blockLength() < SNS_KEY_NO_TEXT, "text places fit 16 bits");

struct TextBlock {
    char ach[blockLength()];
};
struct TextPlaces {
    u16 arrAt[TEXT_COUNT];
};

// Walks the texts in the same order and with the same lengths as blockLength(), so the last text
// ends exactly at the end of the block. "a", "bc", "a" get the places 0, 2 and 0.
constexpr TextPlaces placeTexts() {
    TextPlaces st{};
    u32 nEnd = 0;
    for (u32 i = 0; i < TEXT_COUNT; ++i) {
        const u32 nFirst = firstSame(i);
        if (nFirst != i) {
            // nFirst is smaller than i here, so its place has already been set.
            st.arrAt[i] = st.arrAt[nFirst];
            continue;
        }
        st.arrAt[i] = static_cast<u16>(nEnd);
        nEnd += textLen(keyText(i)) + 1;
    }
    return st;
}
constexpr TextPlaces g_stPlaces = placeTexts();

constexpr TextBlock fillBlock() {
    TextBlock st{};
    for (u32 i = 0; i < TEXT_COUNT; ++i) {
        if (firstSame(i) != i) continue;
        const char* sz = keyText(i);
        // The bound includes the terminator, so a pointer to any place in the block is a complete
        // C string.
        for (u32 j = 0; j <= textLen(sz); ++j) st.ach[g_stPlaces.arrAt[i] + j] = sz[j];
    }
    return st;
}
constexpr TextBlock g_stBlock = fillBlock();

// The values are matched to the record's fields by position alone: exchanging two of the flag
// lines would still compile and swap their meaning. A key whose handler is "none" gets ISP command
// 0 and no handler text, whatever command its line gives.
constexpr SensorKeyTraits makeTraits(u32 p_nIndex, u32 p_nKey, u32 p_nCmd, u32 p_nBits, SensorKeyActive p_stActive) {
    const bool bHandler = !sameText(g_astTexts[p_nIndex].szHandler, "none");
    // The key's four places lie side by side: key 3 has places 12 to 15, in the order name,
    // handler, group, unit.
    const u16* pAt = &g_stPlaces.arrAt[p_nIndex * 4];
    return SensorKeyTraits{p_nKey,
                           bHandler ? sensorKeyIspCmd(p_nKey, p_nCmd) : 0u,
                           p_stActive.nKey,
                           p_stActive.nMask,
                           static_cast<u16>(p_nIndex),
                           pAt[0],
                           bHandler ? pAt[1] : static_cast<u16>(SNS_KEY_NO_TEXT),
                           pAt[2],
                           pAt[3],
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
                           (p_nBits & KT_PANORAMA) != 0};
}

constexpr SensorKeyTraits g_astTraits[] = {
#define SNS_KEY(name, number, cmd, handler, traits, group, unit, active) \
    makeTraits(IDX_##name, number, cmd, traits, active),
#include "SensorKeys.def"
};
static_assert(sizeof(g_astTraits) / sizeof(g_astTraits[0]) == SENSOR_KEY_COUNT, "one record for every key");

// Map positions in the order of their key numbers, for the lookup.
struct KeysByNumber {
    u16 arrIndex[SENSOR_KEY_COUNT];
};
static_assert(SENSOR_KEY_COUNT <= 0xFFFF, "positions fit the index");

// An insertion sort that moves positions, not records, so g_astTraits keeps its map order. Numbers
// 30, 10, 20 give the positions 1, 2, 0.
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

// Relies on the sorted index: equal numbers stand next to each other there, so comparing each with
// its predecessor finds every duplicate.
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
        const bool bUserHandler = sameText(g_astTexts[i].szHandler, "doIaCmd_User");
        // Fails in both directions: an action sent by another handler, and a key sent by
        // doIaCmd_User that is not marked as an action.
        if (st.bUserAction != bUserHandler) return false;
        if (g_astTexts[i].szGroup[0] == '\0') return false;
    }
    return true;
}
// An action must not replay with a whole row, which only doIaCmd_User
// prevents; and every key is filed under some group.
static_assert(actionsAndHandlersAgree(), "KT_ACTION keys, and only they, are sent by doIaCmd_User; each has a group");

}  // namespace

// Binary search for the first number not below p_nKey; entries before nLow are smaller, those from
// nHigh on are not. With 10, 20, 30, a search for 25 ends at 30, which differs, so the result is
// null.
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
    // A number above all keys ends one past the last position, which must not be read.
    if (nLow == SENSOR_KEY_COUNT) return nullptr;
    const SensorKeyTraits& stTraits = g_astTraits[g_stByKey.arrIndex[nLow]];
    return stTraits.nKey == p_nKey ? &stTraits : nullptr;
}

// Takes a map position, not a key number. fillEntry() dereferences the result unchecked, so its
// index must stay below SENSOR_KEY_COUNT.
const SensorKeyTraits* keyTraitsAt(u32 p_nIndex) {
    return p_nIndex < SENSOR_KEY_COUNT ? &g_astTraits[p_nIndex] : nullptr;
}

const char* SensorKeyTraits::name() const { return g_stBlock.ach + nNameAt; }

// Null tells callers that the key has no handler; fillEntry() writes "NULL" as the function name
// then. The other text getters have no such case.
const char* SensorKeyTraits::handler() const {
    return nHandlerAt == SNS_KEY_NO_TEXT ? nullptr : g_stBlock.ach + nHandlerAt;
}

const char* SensorKeyTraits::group() const { return g_stBlock.ach + nGroupAt; }

const char* SensorKeyTraits::unit() const { return g_stBlock.ach + nUnitAt; }
