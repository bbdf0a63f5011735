// SPDX-License-Identifier: Apache-2.0
// The key-command map: lookups, what an entry carries, and the table's shape.
#include <map>
#include <set>
#include <vector>
#include "DispatchFixture.h"
#include "SensorKeyTable.h"
#include "SensorKeyTraits.h"

namespace {

// Holds the key-command table to expectations written out by hand: what a lookup returns, which
// command and handler each key has, and which traits, units and groups belong to it. Tests that
// read the controller's map call install first, because a fresh controller has none; the ones
// about trait marks and units read the traits directly and walk them by index until a null comes
// back. Whole sets are compared, so a missing key fails as surely as an extra one. A key that is
// added or gets another handler therefore needs its expectation changed here too.
class KeyTableTest : public DispatchTest {};

// One expected lookup: the key asked for, the index the lookup must return, and the fields it must
// copy out.
struct Lookup {
    u32 key;
    int index;
    u32 ia_cmd;
    SensorKeyHandler func;
    const char* key_name;
    const char* func_name;
};

// Picks the first and last entries (0 and 137), a key without a handler, keys of several handlers,
// and one whose name does not start with KEY_. KEY_IRIS_UP shows that index, key and command are
// separate numbers: it sits at 14 and sends 83.
const Lookup g_astLookups[] = {
    {KEY_BRIGHTNESS, 0, 34, &ISensorController::doIaCmd, "KEY_BRIGHTNESS", "&ISensorController::doIaCmd"},
    {KEY_PANO_OFFSETY_4, 137, 9406, &ISensorController::doIaCmd_PanoTuning, "KEY_PANO_OFFSETY_4",
     "&ISensorController::doIaCmd_PanoTuning"},
    {KEY_SCHEME_MODE, 74, 0, nullptr, "KEY_SCHEME_MODE", "NULL"},
    {KEY_IRIS_UP, 14, 83, &ISensorController::doIaCmd_User, "KEY_IRIS_UP", "&ISensorController::doIaCmd_User"},
    {IA_CMD_UI_SHUTTER_RESET, 107, 8231, &ISensorController::doIaCmd_User, "IA_CMD_UI_SHUTTER_RESET",
     "&ISensorController::doIaCmd_User"},
    {KEY_WDR_MODE, 42, 2368, &ISensorController::doHwdr, "KEY_WDR_MODE", "&ISensorController::doHwdr"},
    {KEY_NTD_M, 62, 152, &ISensorController::doDNTime, "KEY_NTD_M", "&ISensorController::doDNTime"},
};

TEST_F(KeyTableTest, LookupsGiveIndexAndCopyTheEntry) {
    // An empty row is enough, since lookups need the map but no scheme values.
    install({});
    ASSERT_EQ(P::keyCmdNum(ctl()), 138u);
    for (const Lookup& st : g_astLookups) {
        SCOPED_TRACE(st.key_name);
        keycmd stOut;
        // The filler lets the checks below tell bytes the lookup wrote from bytes it left alone.
        std::memset(&stOut, 'x', sizeof(stOut));
        EXPECT_EQ(ctl().findFromKeyCmdMap(P::keyCmdMap(ctl()), st.key, stOut), st.index);
        EXPECT_EQ(stOut.key, st.key);
        EXPECT_EQ(stOut.ia_cmd, st.ia_cmd);
        EXPECT_TRUE(stOut.func == st.func);
        EXPECT_STREQ(stOut.key_name, st.key_name);
        EXPECT_STREQ(stOut.func_name, st.func_name);
        // Names are copied with their terminator only: the rest stays as it was.
        EXPECT_EQ(stOut.key_name[std::strlen(st.key_name) + 1], 'x');
        // For KEY_SCHEME_MODE the name NULL and its terminator take bytes 0 to 4, so byte 5 must
        // still be the filler.
        EXPECT_EQ(stOut.func_name[std::strlen(st.func_name) + 1], 'x');
    }
}

TEST_F(KeyTableTest, UnknownKeyLeavesOutputUntouchedAndTraces) {
    install({});
    writeSwitch(6);
    // Key 148 can stand in a scheme row, as the fixture's standardRow shows, yet the map has no
    // entry for it.
    for (u32 nKey : {0u, 12u, 148u, 153u, 0xFFFFFFFFu}) {
        keycmd stOut, stBefore;
        std::memset(&stOut, 0x5A, sizeof(stOut));
        // Copies raw bytes rather than assigning, so that padding is equal too and memcmp can
        // compare the whole struct.
        std::memcpy(&stBefore, &stOut, sizeof(stOut));
        int nRet = 0;
        std::string strOut = captured([&] { nRet = ctl().findFromKeyCmdMap(P::keyCmdMap(ctl()), nKey, stOut); });
        EXPECT_EQ(nRet, -1) << nKey;
        EXPECT_EQ(std::memcmp(&stOut, &stBefore, sizeof(stOut)), 0) << nKey;
        // The trace prints the key as a signed number, so 0xFFFFFFFF is expected as -1.
        EXPECT_TRUE(has(strOut, "cand not find key-cmd while key=" + std::to_string(static_cast<int>(nKey)) + "\n"))
            << strOut;
        EXPECT_FALSE(has(strOut, "file:")) << "no header line: " << strOut;
    }
}

// The fixture has made a controller but installed no rows, so its map is still null. A null map
// counts as a miss and gives the same -1 as an unknown key.
TEST_F(KeyTableTest, NoMapBeforeInitFindsNothing) {
    keycmd stOut;
    std::memset(&stOut, 0, sizeof(stOut));
    EXPECT_EQ(ctl().findFromKeyCmdMap(nullptr, KEY_BRIGHTNESS, stOut), -1);
    EXPECT_EQ(P::keyCmdMap(ctl()), nullptr);
}

// Keys whose ISP command is not their own number.
const std::map<u32, u32> g_mapOtherCmds = {
    {KEY_IRIS_SIZE, 85},
    {KEY_IRIS_UP, 83},
    {KEY_IRIS_DOWN, 84},
    {KEY_WHITE_SWITCH, 168},
    {KEY_WHITE_MODE, 169},
    {KEY_WHITE_MANUAL_STRG, 170},
    {KEY_WHITE_MANUAL_STRG_MEDIUM, 171},
    {KEY_WHITE_MANUAL_STRG_FAR, 172},
    {KEY_SENSOR_FPS, 2464},
};

// Keys whose handler is not the plain gateway.
struct HandlerGroup {
    SensorKeyHandler func;
    std::vector<u32> keys;
};

// A key belongs in one group only, because expectedHandler returns the first match.
const HandlerGroup g_astOtherHandlers[] = {
    {&ISensorController::doIaCmd_User,
     {KEY_IRIS_UP, KEY_IRIS_DOWN, KEY_AUTO_FOCUS_ONCE, KEY_LENS_RESET, KEY_ZOOM_OUT, KEY_ZOOM_IN, KEY_FOCUS_NEAR,
      KEY_FOCUS_FAR, KEY_SENSOR_FPS, KEY_BACKGROUND_ADJUST, IA_CMD_UI_SHUTTER_RESET}},
    {&ISensorController::doHwdr, {KEY_WDR_MODE}},
    {&ISensorController::doDIS, {KEY_ANTI_SHAKE_SWITCH}},
    {&ISensorController::doMirror, {KEY_MIRROR}},
    {&ISensorController::doBeaway, {KEY_BEAWAY}},
    {&ISensorController::doDNThr, {KEY_DTN_THR, KEY_NTD_THR, KEY_DN_SENSITIVITY}},
    {&ISensorController::doDNTime, {KEY_DTN_H, KEY_DTN_M, KEY_NTD_H, KEY_NTD_M}},
    {&ISensorController::doImageAdjust, {KEY_CAP_OFF_ADJ_DIRECTION, KEY_CAP_OFF_ADJ_H_CUR, KEY_CAP_OFF_ADJ_V_CUR}},
};

// The handler a key must have: the panorama keys go to the video module,
// the groups above to their handler, every other key with a command to doIaCmd.
SensorKeyHandler expectedHandler(u32 p_nKey) {
    // The groups are searched before the number range below, so a listed key gets its group's
    // handler whatever its number is.
    for (const HandlerGroup& st : g_astOtherHandlers)
        for (u32 nKey : st.keys)
            if (nKey == p_nKey) return st.func;
    // The range has no upper end: each unlisted key from KEY_PANO_STITCH_DIST up, such as
    // KEY_PANO_OFFSETY_4 with 9406, is expected to use the panorama handler. A key of another kind
    // with so high a number has to be listed in a group.
    if (p_nKey >= KEY_PANO_STITCH_DIST) return &ISensorController::doIaCmd_PanoTuning;
    return &ISensorController::doIaCmd;
}

// Scheme window and placeholder keys, which send no command. For these the table must hold a null
// handler, command 0 and the name NULL.
const std::set<u32> g_setNoHandler = {KEY_SCHEME_MODE,     KEY_SCHEME_START_HOUR, KEY_SCHEME_START_MIN,
                                      KEY_SCHEME_END_HOUR, KEY_SCHEME_END_MIN,    KEY_EMPTY1,
                                      KEY_EMPTY2};

TEST_F(KeyTableTest, TableInvariants) {
    install({});
    const keycmd* pMap = P::keyCmdMap(ctl());
    ASSERT_NE(pMap, nullptr);
    std::set<u32> setKeys;
    for (u32 i = 0; i < 138; ++i) {
        const keycmd& st = pMap[i];
        SCOPED_TRACE(st.key_name);
        EXPECT_NE(st.key, 0u);
        // insert reports false for a key already seen, which names the duplicate at the entry
        // where it occurs.
        EXPECT_TRUE(setKeys.insert(st.key).second) << "duplicate key " << st.key;
        // Four facts must agree for each entry: null handler, the name NULL, command 0 and
        // membership in g_setNoHandler. KEY_SCHEME_MODE has all four; KEY_BRIGHTNESS, with command
        // 34, has none.
        bool bNull = st.func == nullptr;
        EXPECT_EQ(bNull, std::string(st.func_name) == "NULL");
        EXPECT_EQ(bNull, st.ia_cmd == 0);
        EXPECT_EQ(bNull, g_setNoHandler.count(st.key) == 1);
        if (!bNull) {
            // rfind with position 0 can match only at the start, so this is a prefix test.
            EXPECT_EQ(std::string(st.func_name).rfind("&ISensorController::do", 0), 0u);
            auto it = g_mapOtherCmds.find(st.key);
            // A key's command is its own number unless g_mapOtherCmds says otherwise:
            // KEY_BRIGHTNESS gives 34 for 34, while KEY_SENSOR_FPS must give 2464.
            EXPECT_EQ(st.ia_cmd, it == g_mapOtherCmds.end() ? st.key : it->second);
            EXPECT_TRUE(st.func == expectedHandler(st.key)) << st.func_name;
        }
        bool bPrefixed = std::string(st.key_name).rfind("KEY_", 0) == 0;
        // Works both ways: the shutter reset must lack the prefix and every other key must have
        // it.
        EXPECT_EQ(bPrefixed, st.key != IA_CMD_UI_SHUTTER_RESET);
    }
    EXPECT_EQ(setKeys.size(), 138u);
}

// The map init builds is the public table, entry for entry (init's own
// build and rebuild: tests/init).
TEST_F(KeyTableTest, MapIsThePublicTable) {
    install({});
    u32 nCount = 0;
    const keycmd* pTable = sensorKeyCmdTable(&nCount);
    ASSERT_EQ(nCount, 138u);
    // Compares bytes, not fields, so handler pointers and the unused ends of the name arrays have
    // to match as well.
    EXPECT_EQ(std::memcmp(pTable, P::keyCmdMap(ctl()), 138 * sizeof(keycmd)), 0);
}

// keyTraits() describes the same key as the map entry at its index.
TEST_F(KeyTableTest, TraitsAgreeWithTheMap) {
    install({});
    const keycmd* pMap = P::keyCmdMap(ctl());
    ASSERT_NE(pMap, nullptr);
    for (u32 i = 0; i < SENSOR_KEY_COUNT; ++i) {
        const keycmd& st = pMap[i];
        SCOPED_TRACE(st.key_name);
        const SensorKeyTraits* pTraits = keyTraits(st.key);
        ASSERT_NE(pTraits, nullptr);
        // Compares addresses: finding by key and by index must lead to the same object, not to
        // equal copies.
        EXPECT_EQ(pTraits, keyTraitsAt(i));
        EXPECT_EQ(pTraits->nIndex, i);
        EXPECT_EQ(pTraits->nKey, st.key);
        EXPECT_EQ(pTraits->nIspCmd, st.ia_cmd);
        EXPECT_STREQ(pTraits->name(), st.key_name);
        // handler() gives the bare method name, or null where there is none. Thus doIaCmd becomes
        // &ISensorController::doIaCmd, the form the map stores.
        std::string strHandler = pTraits->handler() ? std::string("&ISensorController::") + pTraits->handler() : "NULL";
        EXPECT_EQ(strHandler, st.func_name);
        // The flag and the handler must change together: a key moved to or from doIaCmd_User needs
        // its flag changed as well.
        EXPECT_EQ(pTraits->bUserAction, st.func == &ISensorController::doIaCmd_User);
    }
    // One step past the end gives null, and the loops of the next two tests depend on that to
    // stop.
    EXPECT_EQ(keyTraitsAt(SENSOR_KEY_COUNT), nullptr);
    // 2464 is the command of KEY_SENSOR_FPS but no key, which shows that the search goes by key
    // and not by command.
    for (u32 nKey : {0u, 12u, 148u, 153u, 2464u, 0xFFFFFFFFu}) EXPECT_EQ(keyTraits(nKey), nullptr) << nKey;
}

// Which keys carry each trait: the special cases of the apply loop, the
// parameter reads, the ranges and the style.
TEST_F(KeyTableTest, TraitsMarkTheirKeys) {
    struct Trait {
        const char* szName;
        bool (*pfnHas)(const SensorKeyTraits&);  // the flags are bit-fields: no member pointers
        std::set<u32> setKeys;
    };
    // The sets may overlap without being equal: KEY_MAX_SHUTTER is ranged and keeps the style
    // value, whereas KEY_IRIS_POSITION is only ranged.
    const Trait arrTraits[] = {
        {"scheme mode", [](const SensorKeyTraits& st) { return st.bSchemeMode; }, {KEY_SCHEME_MODE}},
        {"stored only",
         [](const SensorKeyTraits& st) { return st.bStoredOnly; },
         {KEY_EMPTY1, KEY_EMPTY2, KEY_SCHEME_START_HOUR, KEY_SCHEME_START_MIN, KEY_SCHEME_END_HOUR,
          KEY_SCHEME_END_MIN}},
        {"day/night",
         [](const SensorKeyTraits& st) { return st.bDayNight; },
         {KEY_DN_MODE, KEY_DTN_THR, KEY_NTD_THR, KEY_DELAY, KEY_DTN_H, KEY_DTN_M, KEY_NTD_H, KEY_NTD_M,
          KEY_DN_SENSITIVITY}},
        {"channel 2 direct",
         [](const SensorKeyTraits& st) { return st.bCh2Direct; },
         {KEY_MIRROR, KEY_ANTI_SHAKE_SWITCH}},
        {"channel 2 video",
         [](const SensorKeyTraits& st) { return st.bCh2Video; },
         {KEY_NONE_COLOR_MODE, KEY_TEMPERATURE_STRIP_SWITCH}},
        {"ranged",
         [](const SensorKeyTraits& st) { return st.bRanged; },
         {KEY_MAX_SHUTTER, KEY_FIX_SHUTTER, KEY_IRIS_POSITION, KEY_AUTO_FOCUS_NEAR_LIMIT}},
        {"keeps the style value",
         [](const SensorKeyTraits& st) { return st.bKeepStyleValue; },
         {KEY_MAX_SHUTTER, KEY_FIX_SHUTTER, KEY_AUTO_FOCUS_NEAR_LIMIT}},
        {"no infrared",
         [](const SensorKeyTraits& st) { return st.bNoInfrared; },
         {KEY_IR_SWITCH, KEY_IR_MODE, KEY_IR_MANUAL_STRG_NEAR, KEY_IR_MANUAL_STRG_MEDIUM, KEY_IR_MANUAL_STRG_FAR}},
        {"excluding pair",
         [](const SensorKeyTraits& st) { return st.bExcludesPair; },
         {KEY_HLC_SWITCH, KEY_BLC_SWITCH}},
        {"one-shot action",
         [](const SensorKeyTraits& st) { return st.bUserAction; },
         {KEY_IRIS_UP, KEY_IRIS_DOWN, KEY_AUTO_FOCUS_ONCE, KEY_LENS_RESET, KEY_ZOOM_OUT, KEY_ZOOM_IN, KEY_FOCUS_NEAR,
          KEY_FOCUS_FAR, KEY_SENSOR_FPS, KEY_BACKGROUND_ADJUST, IA_CMD_UI_SHUTTER_RESET}},
        {"thermal channel",
         [](const SensorKeyTraits& st) { return st.bChannel2; },
         {KEY_NONE_COLOR_MODE, KEY_DVE_MODE, KEY_AUTO_TIME, KEY_AUTO_TEMPR, KEY_CONTROL_FFC_MODE, KEY_IMAGES_ADJUST,
          KEY_IMAGES_REGULATE, KEY_FOCUS_SPEED_LEVEL, KEY_DVE_TYPE, KEY_SHUTTER_ADJUST, KEY_BACKGROUND_ADJUST,
          KEY_TEMPERATURE_STRIP_SWITCH, IA_CMD_UI_SHUTTER_RESET}},
        {"off/on switch",
         [](const SensorKeyTraits& st) { return st.bSwitch; },
         {KEY_IRIS_SWITCH, KEY_IR_SWITCH, KEY_WHITE_SWITCH, KEY_2D_NR_SWITCH, KEY_3D_NR_SWITCH, KEY_HLC_SWITCH,
          KEY_BLC_SWITCH, KEY_ANTI_SHAKE_SWITCH, KEY_DEFLG_SWITCH, KEY_TEMPERATURE_STRIP_SWITCH}},
    };
    for (const Trait& stTrait : arrTraits) {
        SCOPED_TRACE(stTrait.szName);
        // Gathers every marked key before comparing, so a failure prints both full sets instead of
        // stopping at the first difference.
        std::set<u32> setMarked;
        for (u32 i = 0; keyTraitsAt(i) != nullptr; ++i)
            if (stTrait.pfnHas(*keyTraitsAt(i))) setMarked.insert(keyTraitsAt(i)->nKey);
        EXPECT_EQ(setMarked, stTrait.setKeys);
    }
}

// The unit a front end shows beside a value: times, angles and the thermal
// correction's interval and temperature step.
TEST_F(KeyTableTest, UnitsAndGroups) {
    std::map<std::string, std::set<u32>> mapUnits;
    std::set<std::string> setGroups;
    for (u32 i = 0; keyTraitsAt(i) != nullptr; ++i) {
        const SensorKeyTraits& st = *keyTraitsAt(i);
        ASSERT_NE(st.unit(), nullptr);
        // An empty unit means the value has none. Such keys stay out of the map, so a unit given
        // to a key not listed below fails the comparison.
        if (*st.unit()) mapUnits[st.unit()].insert(st.nKey);
        ASSERT_NE(st.group(), nullptr);
        // Unlike the unit, the group may not be empty: each key has to belong somewhere.
        EXPECT_NE(*st.group(), '\0') << st.name();
        setGroups.insert(st.group());
    }
    // The two delays differ in scale: KEY_DELAY is in seconds, while KEY_AUTO_TIME shares minutes
    // with the clock keys.
    const std::map<std::string, std::set<u32>> mapWant = {
        {"h", {KEY_SCHEME_START_HOUR, KEY_SCHEME_END_HOUR, KEY_DTN_H, KEY_NTD_H}},
        {"min", {KEY_SCHEME_START_MIN, KEY_SCHEME_END_MIN, KEY_DTN_M, KEY_NTD_M, KEY_AUTO_TIME}},
        {"s", {KEY_DELAY}},
        {"\u00b0",
         {KEY_PANO_YAW_1, KEY_PANO_PITCH_1, KEY_PANO_ROLL_1, KEY_PANO_YAW_2, KEY_PANO_PITCH_2, KEY_PANO_ROLL_2,
          KEY_PANO_YAW_3, KEY_PANO_PITCH_3, KEY_PANO_ROLL_3, KEY_PANO_YAW_4, KEY_PANO_PITCH_4, KEY_PANO_ROLL_4}},
        {"\u00b0C", {KEY_AUTO_TEMPR}},
    };
    EXPECT_EQ(mapUnits, mapWant);
    // A sample, not the full assignment. KEY_DN_AF_MODE is in the day-night group although it
    // lacks the day/night trait, so group and trait are set separately.
    const struct {
        u32 nKey;
        const char* szGroup;
    } arrGroups[] = {
        {KEY_BRIGHTNESS, "image"},        {KEY_MAX_SHUTTER, "exposure"}, {KEY_DELAY, "day-night"},
        {KEY_DN_AF_MODE, "day-night"},    {KEY_ZOOM_IN, "zoom"},         {KEY_FOCUS_FAR, "focus"},
        {KEY_SCHEME_MODE, "scheme"},      {KEY_EMPTY1, "placeholder"},   {IA_CMD_UI_SHUTTER_RESET, "thermal"},
        {KEY_PANO_OFFSETY_4, "panorama"},
    };
    for (const auto& st : arrGroups) EXPECT_STREQ(keyTraits(st.nKey)->group(), st.szGroup) << st.nKey;
    // The sample above touches nine groups; the total guards the rest. A misspelt name on one key
    // of a larger group would show up as a twenty-second group.
    EXPECT_EQ(setGroups.size(), 21u) << "docs/controls.md lists every group";
}

}  // namespace
