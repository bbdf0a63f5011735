// SPDX-License-Identifier: Apache-2.0
#include "ops/Json.h"
#include <cctype>
#include <limits>
#include "ops/Keys.h"

using nlohmann::json;

namespace {

// Builds JSON documents from control descriptors, key values, schemes and status, and reads value
// lists back. The builders share small helpers: keys get their names from the key table, and
// missing facts become null, so a reader can tell them from zero or an empty text. ctlJsonValues
// makes the value list for both scheme documents, and ctlJsonReadValues accepts that form again,
// ignoring the names in it. Builders return a json object; ctlJsonText turns one into text as the
// last step.
json keyName(u32 p_nKey) {
    const keycmd* pEntry = ctlKeyByNumber(p_nKey);
    return pEntry ? json(pEntry->key_name) : json(nullptr);
}

json textOrNull(const std::string& p_str) { return p_str.empty() ? json(nullptr) : json(p_str); }

std::string lowered(std::string p_str) {
    // tolower is undefined for negative values other than EOF, hence the cast through unsigned
    // char.
    for (char& c : p_str) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return p_str;
}

bool readValue(const json& p_objItem, KeyVal& p_stOut) {
    // Both members must be known to exist before the lookups below, since operator[] on a const
    // json may not be used with a missing key.
    if (!p_objItem.is_object() || !p_objItem.contains("key") || !p_objItem.contains("value")) return false;
    const json& objKey = p_objItem["key"];
    const json& objVal = p_objItem["value"];
    // Whole numbers only: 1.0 is a float to the parser and is refused, as is "1" in quotes.
    if (!objKey.is_number_integer() || !objVal.is_number_integer()) return false;
    long long nKey = objKey.get<long long>();
    long long nVal = objVal.get<long long>();
    // Compared in the wide type, before the cast: 4294967296 would otherwise turn into key 0.
    if (nKey < 0 || nKey > std::numeric_limits<u32>::max()) return false;
    if (nVal < std::numeric_limits<s32>::min() || nVal > std::numeric_limits<s32>::max()) return false;
    p_stOut.key = static_cast<u32>(nKey);
    p_stOut.value = static_cast<s32>(nVal);
    return true;
}

}  // namespace

namespace {

// The group and unit of one key, taken from the key definitions for display.
struct KeyShown {
    u32 nKey;
    const char* szGroup;
    const char* szUnit;
};
// SNS_KEY is defined to keep just the number, group and unit of each entry in SensorKeys.def, so a
// key added there appears here too. The macro's parameter order must match the entries.
const KeyShown g_astShown[] = {
#define SNS_KEY(name, number, cmd, handler, traits, group, unit, ...) {number, group, unit},
#include "SensorKeys.def"
};

// Linear search; null for a number without an entry, which callers must check.
const KeyShown* shownOf(u32 p_nKey) {
    for (const KeyShown& st : g_astShown)
        if (st.nKey == p_nKey) return &st;
    return nullptr;
}

}  // namespace

json ctlJsonShortName(u32 p_nKey) {
    const keycmd* pEntry = ctlKeyByNumber(p_nKey);
    if (!pEntry) return nullptr;
    std::string strName = pEntry->key_name;
    // "KEY_BRIGHTNESS" becomes "brightness"; a name without the prefix is lowered whole.
    return lowered(strName.compare(0, 4, "KEY_") == 0 ? strName.substr(4) : strName);
}

json ctlJsonControl(const SensorControl& p_stCtl, const SensorControlSet* p_pSet) {
    // Default, value and scheme values mean something only for a stored key, so the three turn
    // null together; the limits have a flag of their own.
    bool bStored = p_stCtl.has(SNS_CTL_STORED);
    bool bLimits = !p_stCtl.has(SNS_CTL_NO_LIMITS);
    // Starting from json::array() makes an empty list print as [] and not as null.
    json objItems = json::array();
    for (const SensorMenuItem& stItem : p_stCtl.vecItems)
        objItems.push_back({{"index", stItem.nIndex}, {"name", stItem.strName}});
    json objFlags = json::array();
    for (const std::string& strFlag : sensorControlFlagNames(p_stCtl.nFlags)) objFlags.push_back(strFlag);
    const KeyShown* pShown = shownOf(p_stCtl.nKey);
    return json{
        {"key", p_stCtl.nKey},
        {"name", textOrNull(p_stCtl.strKeyName)},
        {"short_name", ctlJsonShortName(p_stCtl.nKey)},
        {"ui_name", textOrNull(p_stCtl.strUiName)},
        {"tab", textOrNull(p_stCtl.strTab)},
        {"tab_name", textOrNull(p_stCtl.strTabName)},
        {"style_type", textOrNull(p_stCtl.strStyleType)},
        {"type", sensorControlTypeName(p_stCtl.eType)},
        {"min", bLimits ? json(p_stCtl.nMin) : json(nullptr)},
        {"max", bLimits ? json(p_stCtl.nMax) : json(nullptr)},
        {"step", p_stCtl.nStep},
        {"default", bStored ? json(p_stCtl.nDefault) : json(nullptr)},
        {"value", bStored ? json(p_stCtl.nValue) : json(nullptr)},
        {"schemes", bStored ? json(p_stCtl.vecSchemeValues) : json(nullptr)},
        {"items", objItems},
        {"flags", objFlags},
        {"group", pShown ? json(pShown->szGroup) : json(nullptr)},
        {"unit", pShown && pShown->szUnit[0] ? json(pShown->szUnit) : json(nullptr)},
        {"not_on_camera",
         p_stCtl.has(SNS_CTL_NOT_ON_CAMERA) ? json(sensorControlAbsentReason(p_stCtl)) : json(nullptr)},
        {"inactive", !p_stCtl.has(SNS_CTL_INACTIVE) ? json(nullptr)
                     : p_pSet                       ? json(sensorControlInactiveReason(*p_pSet, p_stCtl))
                                                    : json("no effect now")},
    };
}

// Scheme numbers and flags come from p_stSet. Without p_pWhole the set explains its own inactive
// keys, so the general "no effect now" text is not used from here.
json ctlJsonControls(const SensorControlSet& p_stSet, const SensorControlSet* p_pWhole) {
    json objControls = json::array();
    for (const SensorControl& stCtl : p_stSet.vecControls)
        objControls.push_back(ctlJsonControl(stCtl, p_pWhole ? p_pWhole : &p_stSet));
    return json{
        {"schema", CTL_JSON_SCHEMA},          {"scheme", p_stSet.nCurScheme},
        {"scheme_sum", p_stSet.nSchemeSum},   {"day_night_schemes", p_stSet.bDayNightSchemes},
        {"lens_locked", p_stSet.bLensLocked}, {"show_wdr", p_stSet.bShowWdr},
        {"show_beaway", p_stSet.bShowBeaway}, {"controls", objControls},
    };
}

json ctlJsonValidation(u32 p_nKey, int p_nValue, const SensorValidation& p_stVerdict) {
    return json{{"key", p_nKey},
                {"value", p_nValue},
                {"result", sensorValidityName(p_stVerdict.eResult)},
                {"message", p_stVerdict.strMessage}};
}

json ctlJsonValues(const std::vector<KeyVal>& p_vecValues) {
    json objOut = json::array();
    for (const KeyVal& stKv : p_vecValues)
        objOut.push_back({{"key", stKv.key},
                          {"name", keyName(stKv.key)},
                          {"short_name", ctlJsonShortName(stKv.key)},
                          {"value", stKv.value}});
    return objOut;
}

// scheme_sum and factory_scheme carry the same number: user schemes count from 0, so the factory
// one comes right after them. With four user schemes, 0 to 3, both are 4.
json ctlJsonStatus(const CtlStatusInfo& st) {
    return json{
        {"schema", CTL_JSON_SCHEMA},
        {"root", st.strRoot},
        {"machine",
         {{"device_type", st.nDeviceType},
          {"hardware_model", st.strHardwareModel},
          {"hardware_code", st.strHardwareCode}}},
        {"module",
         {{"id", st.nModuleId},
          {"parameters", st.strModuleParameters},
          {"detail", st.strModuleDetail},
          {"note", textOrNull(st.strModuleNote)}}},
        {"channel", st.nChannel},
        {"isp_channel", st.nIspChannel},
        {"status", st.nStatus},
        {"sensor_type", st.nSensorType},
        {"scheme", st.nScheme},
        {"scheme_sum", st.nSchemeSum},
        {"factory_scheme", st.nSchemeSum},
        {"mode", st.nMode},
        {"show_wdr", st.bShowWdr},
        {"show_beaway", st.bShowBeaway},
        {"scheme_mode", st.nSchemeMode},
        {"unsaved", ctlJsonKeys(st.vecUnsaved)},
    };
}

json ctlJsonKeys(const std::vector<u32>& p_vecKeys) {
    json objOut = json::array();
    for (u32 nKey : p_vecKeys)
        objOut.push_back({{"key", nKey}, {"name", keyName(nKey)}, {"short_name", ctlJsonShortName(nKey)}});
    return objOut;
}

// A scheme's number is its place in p_vecRows, so the factory row must come last. Five rows give
// schemes 0 to 4, with 4 marked as factory and scheme_sum 4.
json ctlJsonSchemes(int p_nCurrent, const std::vector<std::vector<KeyVal>>& p_vecRows) {
    json objSchemes = json::array();
    for (size_t i = 0; i < p_vecRows.size(); ++i)
        objSchemes.push_back(
            {{"scheme", i}, {"factory", i + 1 == p_vecRows.size()}, {"values", ctlJsonValues(p_vecRows[i])}});
    // No rows at all must give 0, because size() - 1 would wrap around to a huge number.
    u32 nSum = p_vecRows.empty() ? 0 : static_cast<u32>(p_vecRows.size() - 1);
    return json{{"schema", CTL_JSON_SCHEMA},
                {"current", p_nCurrent},
                {"scheme_sum", nSum},
                {"factory", nSum},
                {"schemes", objSchemes}};
}

json ctlJsonScheme(int p_nScheme, const std::vector<KeyVal>& p_vecRow) {
    return json{{"schema", CTL_JSON_SCHEMA}, {"scheme", p_nScheme}, {"values", ctlJsonValues(p_vecRow)}};
}

// Without a range p_nDefault and p_vecItems are ignored, so a caller may pass anything there.
json ctlJsonRange(u32 p_nKey, bool p_bRanged, int p_nDefault, const std::vector<int>& p_vecItems) {
    return json{{"key", p_nKey},
                {"name", keyName(p_nKey)},
                {"short_name", ctlJsonShortName(p_nKey)},
                {"ranged", p_bRanged},
                {"default", p_bRanged ? json(p_nDefault) : json(nullptr)},
                {"items", p_bRanged ? json(p_vecItems) : json(nullptr)}};
}

bool ctlJsonReadValues(const std::string& p_strText, std::vector<KeyVal>& p_vecOut, std::string& p_strError) {
    // The false turns exceptions off: a syntax error gives a discarded value, tested next.
    json objDoc = json::parse(p_strText, nullptr, false);
    if (objDoc.is_discarded()) {
        p_strError = "not JSON";
        return false;
    }
    // Points into objDoc, either at the whole document or at its "values" member, so a bare list
    // and a scheme document share the code below.
    const json* pList = &objDoc;
    if (objDoc.is_object()) {
        if (!objDoc.contains("values")) {
            p_strError = "no \"values\" list";
            return false;
        }
        pList = &objDoc["values"];
    }
    if (!pList->is_array()) {
        p_strError = "\"values\" is not a list";
        return false;
    }
    // Collected aside and swapped in at the end, so one bad item leaves p_vecOut as it was. Order
    // and repeated keys are kept, and an empty list succeeds with an empty result.
    std::vector<KeyVal> vecOut;
    for (size_t i = 0; i < pList->size(); ++i) {
        KeyVal stKv{0, 0};
        if (!readValue((*pList)[i], stKv)) {
            // The index counts from 0, so "value 2" is the third item.
            p_strError = "value " + std::to_string(i) + " is not {\"key\": number, \"value\": number}";
            return false;
        }
        vecOut.push_back(stKv);
    }
    p_vecOut.swap(vecOut);
    return true;
}

// Texts from style files may hold bytes that are not UTF-8: replaced, never thrown.
std::string ctlJsonText(const json& p_objJson) {
    return p_objJson.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}
