// SPDX-License-Identifier: Apache-2.0
// Commands on what the controller and the camera are: the state, the key
// table and the camera's version.
#include <cctype>
#include <cstdio>
#include <map>
#include <string>
#include "cli/Output.h"
#include "cli/CommandFns.h"
#include "ops/Json.h"
#include "ops/Keys.h"
#include "ops/Names.h"
#include "sim/Mute.h"
#include "ops/Style.h"
#include "SensorKeyTable.h"

// The controller's and camera's state is gathered into JSON or text, and the key table is joined
// with the UI style. The status command builds one JSON document and either prints it or passes it
// to the text formatter, so both forms show the same values. The formatter needs "machine",
// "module" and the module's "note" to be present, because the const lookup does not create missing
// members. The key listing walks the controller's key table and looks up each key's style entry by
// number, while its JSON form is left to cmdList.
std::string ctlStatusText(const nlohmann::json& p_objDoc) {
    const nlohmann::json& objMachine = p_objDoc["machine"];
    const nlohmann::json& objModule = p_objDoc["module"];
    std::string strOut = "root: " + p_objDoc.value("root", std::string()) + "\n";
    strOut += ctlFormat("machine: device type %d, hardware model '%s', code '%s'\n", objMachine.value("device_type", 0),
                        objMachine.value("hardware_model", std::string()).c_str(),
                        objMachine.value("hardware_code", std::string()).c_str());
    strOut += ctlFormat("module: id %d, parameters '%s', detail '%s'\n", objModule.value("id", 0),
                        objModule.value("parameters", std::string()).c_str(),
                        objModule.value("detail", std::string()).c_str());
    // The note may be null, in which case the line is left out.
    if (objModule["note"].is_string()) strOut += "  (" + objModule["note"].get<std::string>() + ")\n";
    strOut +=
        ctlFormat("channel: %d (ISP channel %d)\n", p_objDoc.value("channel", 0), p_objDoc.value("isp_channel", 0));
    strOut += ctlFormat("status: %d, sensor type %d\n", p_objDoc.value("status", 0), p_objDoc.value("sensor_type", 0));
    u32 nSum = p_objDoc.value("scheme_sum", 0u);
    // The factory scheme's number equals the count of user schemes: with a sum of 4, the user
    // schemes are 0..3 and 4 is the factory scheme.
    strOut += ctlFormat("scheme: %d (user schemes 0..%u, %u is the factory scheme), mode %d, scheme mode %d\n",
                        p_objDoc.value("scheme", -1), nSum - 1, nSum, p_objDoc.value("mode", -1),
                        p_objDoc.value("scheme_mode", 0));
    strOut += ctlFormat("show WDR: %d, show Beaway: %d\n", p_objDoc.value("show_wdr", false) ? 1 : 0,
                        p_objDoc.value("show_beaway", false) ? 1 : 0);
    std::string strUnsaved;
    // Each entry is its short name, if it has one, and its key number; a document without
    // "unsaved" counts as having none.
    for (const nlohmann::json& obj : p_objDoc.value("unsaved", nlohmann::json::array()))
        strUnsaved += (strUnsaved.empty() ? "" : ", ") +
                      (obj["short_name"].is_string() ? obj["short_name"].get<std::string>() + " " : std::string()) +
                      std::to_string(obj.value("key", 0u));
    strOut += strUnsaved.empty() ? "unsaved: none (the current scheme is as its file)\n"
                                 : "unsaved: " + strUnsaved + " (flush stores them)\n";
    return strOut;
}

int cmdStatus(CtlContext& p_stCtx, const CtlArgs& p_vecArgs) {
    if (!ctlArgCount(p_stCtx, p_vecArgs, 0, 0, "status")) return CTL_USAGE;
    if (ctlChecking(p_stCtx)) return CTL_OK;
    CtlStatusInfo stStatus = ctlStatusOf(*p_stCtx.pSession);
    OpsSchemeState stState = ctlOps(p_stCtx).schemeState();
    // The scheme mode and the unsaved keys are filled in here from the ops layer, and this must
    // happen before the JSON document is built from stStatus.
    stStatus.nSchemeMode = stState.nSchemeMode;
    stStatus.vecUnsaved = ctlUnsavedKeys(p_stCtx);
    nlohmann::json objDoc = ctlJsonStatus(stStatus);
    if (p_stCtx.bJson) {
        ctlWrite(ctlJsonText(objDoc));
        return CTL_OK;
    }
    ctlWrite(ctlStatusText(objDoc));
    return CTL_OK;
}

// Lists the table's keys with their current values and the values the style allows. Keys the style
// does not mention are listed too, without a value.
int cmdKeys(CtlContext& p_stCtx, const CtlArgs& p_vecArgs) {
    if (!ctlArgCount(p_stCtx, p_vecArgs, 0, 1, "keys [FILTER]")) return CTL_USAGE;
    if (ctlChecking(p_stCtx)) return CTL_OK;
    std::string strFilter = p_vecArgs.empty() ? "" : opsLower(p_vecArgs[0]);
    ISensorController& objCtl = p_stCtx.pSession->controller();
    // The filter is passed on as typed, not in the lower-case form used below.
    if (p_stCtx.bJson)
        return cmdList(p_stCtx, p_vecArgs.empty() ? CtlArgs{"--table"} : CtlArgs{"--table", p_vecArgs[0]});

    std::string strStyle;
    {
        // The inner block ends objMute's life right after the style is read, so it covers that
        // single call and not the printing that follows.
        CtlMute objMute(p_stCtx.pSession->muteLibrary());
        strStyle = objCtl.getUIStyleFile();
    }
    std::vector<CtlStyleSetting> vecSettings;
    ctlParseStyle(strStyle, vecSettings);
    std::map<u32, const CtlStyleSetting*> mapStyle;
    // The map points into vecSettings, which must not grow or be moved while the map is used. If
    // two settings share an id, emplace keeps the first.
    for (const CtlStyleSetting& stSetting : vecSettings) mapStyle.emplace(static_cast<u32>(stSetting.nId), &stSetting);

    u32 nCount = 0;
    const keycmd* pTable = sensorKeyCmdTable(&nCount);
    ctlPrintf("%5s  %-30s %5s  %-19s %6s  %s\n", "KEY", "NAME", "ISP", "HANDLER", "VALUE", "ALLOWED (UI style)");
    for (u32 i = 0; i < nCount; ++i) {
        const keycmd& stEntry = pTable[i];
        auto it = mapStyle.find(stEntry.key);
        const CtlStyleSetting* pSetting = it != mapStyle.end() ? it->second : nullptr;
        // The filter is a key number, or part of the key's name, of its name
        // in the style, or of its tab's key.
        std::string strNumber = std::to_string(stEntry.key);
        // strFilter is already in lower case, so lowering the other side makes the search ignore
        // case.
        auto matches = [&](const std::string& p_str) { return opsLower(p_str).find(strFilter) != std::string::npos; };
        // A number has to match whole: "12" does not find key 112 by its number, though it would
        // find a key with "12" in its name. An empty filter shows every key.
        bool bShown = strFilter.empty() || strFilter == strNumber || matches(stEntry.key_name) ||
                      (pSetting && (matches(pSetting->strName) || matches(pSetting->strTab)));
        if (!bShown) continue;
        // The ISP command is shown only for entries that have a handler function; the others get a
        // dash.
        std::string strIsp = stEntry.func ? std::to_string(stEntry.ia_cmd) : "-";
        std::string strValue = "-";
        std::string strAllowed = "(not in the UI style)";
        if (pSetting) {
            int nVal = 0;
            // A value that cannot be read stays a dash, and the listing goes on.
            if (objCtl.getParameter(static_cast<int>(stEntry.key), nVal)) strValue = std::to_string(nVal);
            strAllowed = pSetting->strName + ": " + ctlAllowedText(*pSetting);
        }
        ctlPrintf("%5u  %-30s %5s  %-19s %6s  %s\n", stEntry.key, stEntry.key_name, strIsp.c_str(),
                  ctlHandlerName(stEntry).c_str(), strValue.c_str(), strAllowed.c_str());
    }
    return CTL_OK;
}

// Fails with CTL_FAILED when the controller cannot read the version, so an empty version in the
// report means that the read itself succeeded.
int cmdVersion(CtlContext& p_stCtx, const CtlArgs& p_vecArgs) {
    if (!ctlArgCount(p_stCtx, p_vecArgs, 0, 0, "version")) return CTL_USAGE;
    if (ctlChecking(p_stCtx)) return CTL_OK;
    std::string strVersion;
    if (!p_stCtx.pSession->controller().getCameraVerInf(strVersion))
        return ctlFail(p_stCtx, CTL_FAILED, "reading the camera version failed");
    ctlReport(p_stCtx, {{"version", strVersion}}, "camera version '" + strVersion + "'\n");
    return CTL_OK;
}
