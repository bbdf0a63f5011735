// SPDX-License-Identifier: Apache-2.0
// What the library knows of each key besides its ISP command and handler,
// read from the one definition of every key (SensorKeys.def): how the apply
// loop routes it, and which of the library's special cases it belongs to.
#pragma once
#include <initializer_list>
#include "SensorTypes.h"

// Trait bits, the last column of SensorKeys.def.
enum SensorKeyTraitBit : u32 {
    // The scheme mode: read by the controller itself, never sent.
    KT_SCHEME_MODE = 1u << 0,
    // Kept in the rows, never sent (time window, placeholders).
    KT_STORED_ONLY = 1u << 1,
    // A day/night setting owned by scheme 0 while schemes switch by day/night.
    KT_DAY_NIGHT = 1u << 2,
    // On channel 2 its handler is called directly, its result ignored.
    KT_CH2_DIRECT = 1u << 3,
    // On channel 2 it goes to the video module instead of the ISP.
    KT_CH2_VIDEO = 1u << 4,
    // The host may ask the ISP for its range (getSensorParamRange).
    KT_RANGED = 1u << 5,
    // In the trimmed style its own value wins over the ISP's default when
    // the ISP offers it.
    KT_KEEP_STYLE_VALUE = 1u << 6,
    // Infrared setting: read as -1 when the row lacks it.
    KT_NO_INFRARED = 1u << 7,
    // One of the two settings that exclude each other in the UI (HLC, BLC).
    KT_EXCLUDES_PAIR = 1u << 8,
    // A one-shot user action (a lens move, focus once, a reset): the value
    // starts it and nothing is kept. Its handler is doIaCmd_User, which
    // drops it while whole parameter sets are replayed.
    KT_ACTION = 1u << 9,
    // A setting of the thermal channel's sensor: it acts on channel 2 only.
    KT_CHANNEL2 = 1u << 10,
    // An off/on switch: a menu of the items 0 and 1 is shown as a switch.
    KT_SWITCH = 1u << 11,
    // A panorama tuning setting: a camera has it only with the panorama
    // module (the module configuration's isPanorama=1).
    KT_PANORAMA = 1u << 12,
};

// The active column of SensorKeys.def (ALWAYS, WHEN(KEY, V...)): the key
// has an effect while KEY holds one of the values V.
struct SensorKeyActive {
    u32 nKey;   // 0: always
    u32 nMask;  // bit n: value n
};
constexpr SensorKeyActive sensorKeyActive(u32 p_nKey, std::initializer_list<int> p_lstValues) {
    u32 nMask = 0;
    for (int nValue : p_lstValues) nMask |= nValue >= 0 && nValue < 32 ? 1u << nValue : 0u;
    return SensorKeyActive{p_nKey, nMask};
}

// ISP-command column value OWN: the key's own number.
#define SNS_KEY_OWN_CMD 0xFFFFFFFFu

constexpr u32 sensorKeyIspCmd(u32 p_nKey, u32 p_nCmd) { return p_nCmd == SNS_KEY_OWN_CMD ? p_nKey : p_nCmd; }

// One key, as SensorKeys.def defines it. The record holds no pointer: its
// texts are places in one text block of the table, so the table is plain
// read-only data that the loader never relocates (a camera's flash pays for
// every relocation).
struct SensorKeyTraits {
    u32 nKey;         // key number
    u32 nIspCmd;      // command the handler is given; 0 without handler
    u32 nActiveKey;   // the key it depends on; 0: it always has an effect
    u32 nActiveMask;  // the values of nActiveKey under which it has one (bit n: value n)
    u16 nIndex;       // position in the key-command map
    u16 nNameAt;      // name(), handler(), group(), unit(): places of
    u16 nHandlerAt;   // the texts; nHandlerAt is SNS_KEY_NO_TEXT for a
    u16 nGroupAt;     // key without handler
    u16 nUnitAt;
    bool bSchemeMode : 1;      // KT_SCHEME_MODE
    bool bStoredOnly : 1;      // KT_STORED_ONLY
    bool bDayNight : 1;        // KT_DAY_NIGHT
    bool bCh2Direct : 1;       // KT_CH2_DIRECT
    bool bCh2Video : 1;        // KT_CH2_VIDEO
    bool bRanged : 1;          // KT_RANGED
    bool bKeepStyleValue : 1;  // KT_KEEP_STYLE_VALUE
    bool bNoInfrared : 1;      // KT_NO_INFRARED
    bool bExcludesPair : 1;    // KT_EXCLUDES_PAIR
    bool bUserAction : 1;      // KT_ACTION
    bool bChannel2 : 1;        // KT_CHANNEL2
    bool bSwitch : 1;          // KT_SWITCH
    bool bPanorama : 1;        // KT_PANORAMA

    // "KEY_BRIGHTNESS": the map's key name.
    SNS_EXPORT const char* name() const;
    // "doIaCmd", ...; null without handler.
    SNS_EXPORT const char* handler() const;
    // Display group: "exposure", "day-night", ...
    SNS_EXPORT const char* group() const;
    // Unit of the value ("h", "min", "s", "°"); "" for none.
    SNS_EXPORT const char* unit() const;
};

// nHandlerAt of a key without handler.
#define SNS_KEY_NO_TEXT 0xFFFFu

// The key's traits, or null for a number that is no key.
SNS_EXPORT const SensorKeyTraits* keyTraits(u32 p_nKey);
// The traits of the key at map position p_nIndex, or null past the last key.
SNS_EXPORT const SensorKeyTraits* keyTraitsAt(u32 p_nIndex);
