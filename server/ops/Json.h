// SPDX-License-Identifier: Apache-2.0
// The one JSON form of what the host tool reports: control descriptors,
// values, validation verdicts, status, schemes and ranges. The tool's --json
// output and the web console's answers are both built here; the schema is
// documented in docs/host-tool.md.
#pragma once
#include <nlohmann/json.hpp>
#include <string>
#include <vector>
#include "SensorControls.h"

// Version of the schema: raised when a key changes meaning or goes away
// (new keys may appear at any time).
#define CTL_JSON_SCHEMA 1

// State of the controller and the simulated camera, as `status` shows it.
struct CtlStatusInfo {
    std::string strRoot;
    int nDeviceType = 0;
    std::string strHardwareModel;
    std::string strHardwareCode;
    int nModuleId = 0;
    std::string strModuleParameters;
    std::string strModuleDetail;
    std::string strModuleNote;
    int nChannel = 1;
    int nIspChannel = 0;
    int nStatus = 0;
    int nSensorType = 0;
    int nScheme = -1;
    u32 nSchemeSum = 0;
    int nMode = -1;
    bool bShowWdr = false;
    bool bShowBeaway = false;
    int nSchemeMode = 0;          // KEY_SCHEME_MODE, which scheme 0 carries
    std::vector<u32> vecUnsaved;  // keys whose value differs from the current scheme's file
};

// {"key", "name", "ui_name", "tab", "tab_name", "style_type", "type", "min",
//  "max", "step", "default", "value", "schemes", "items", "flags"}
// p_pSet, when given, says why an inactive key has no effect.
nlohmann::json ctlJsonControl(const SensorControl& p_stCtl, const SensorControlSet* p_pSet = nullptr);
// {"schema", "scheme", "scheme_sum", "day_night_schemes", "lens_locked",
//  "show_wdr", "show_beaway", "controls": [control...]}
// p_pWhole: the whole set, when p_stSet holds some of its keys only (the
// reasons of inactive keys read the keys they depend on).
nlohmann::json ctlJsonControls(const SensorControlSet& p_stSet, const SensorControlSet* p_pWhole = nullptr);
// {"key", "value", "result", "message"}
nlohmann::json ctlJsonValidation(u32 p_nKey, int p_nValue, const SensorValidation& p_stVerdict);
// A key's short name from the key table ("brightness"), null for a number
// outside it: every document names a key by "key", "name" and "short_name".
nlohmann::json ctlJsonShortName(u32 p_nKey);
// [{"key", "name", "short_name", "value"}...] in the given order; names
// from the key table.
nlohmann::json ctlJsonValues(const std::vector<KeyVal>& p_vecValues);
nlohmann::json ctlJsonStatus(const CtlStatusInfo& p_stStatus);
// [{"key", "name", "short_name"}...]: keys without values.
nlohmann::json ctlJsonKeys(const std::vector<u32>& p_vecKeys);
// {"schema", "current", "scheme_sum", "factory", "schemes": [{"scheme", "values"}...]}
// p_vecRows: user rows then the factory row, as KeyVal lists.
nlohmann::json ctlJsonSchemes(int p_nCurrent, const std::vector<std::vector<KeyVal>>& p_vecRows);
// One scheme: {"schema", "scheme", "values"}; the form of `schemes export --json`.
nlohmann::json ctlJsonScheme(int p_nScheme, const std::vector<KeyVal>& p_vecRow);
// {"key", "name", "ranged", "default", "items"}; default and items null when not ranged.
nlohmann::json ctlJsonRange(u32 p_nKey, bool p_bRanged, int p_nDefault, const std::vector<int>& p_vecItems);

// Reads the "values" list of a scheme document (or a bare list of
// {"key","value"} objects) into p_vecOut. False with p_strError set when
// the text is not such a document.
bool ctlJsonReadValues(const std::string& p_strText, std::vector<KeyVal>& p_vecOut, std::string& p_strError);

// Serialises for output: two-space indentation, one document, a newline.
std::string ctlJsonText(const nlohmann::json& p_objJson);
