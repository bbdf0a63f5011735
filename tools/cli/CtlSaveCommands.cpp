// SPDX-License-Identifier: Apache-2.0
// Commands on parameters: the state, the key table, single values, parameter
// strings, and the save / restore / reset family.
#include <cctype>
#include <cstdio>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include "CtlOutput.h"
#include "CtlCommandFns.h"
#include "OpsJson.h"
#include "OpsKeys.h"
#include "CtlMute.h"
#include "OpsStyle.h"
#include "SensorKeyTable.h"

namespace {

struct FlushReason {
    int nCode;
    const char* szWhy;
};

// Results of flush other than 0, as paramCheck names them.
const FlushReason g_astFlushReasons[] = {
    {-1, "the current row holds no time window (the style gave no rows)"},
    {505, "the time window starts after 24:00"},
    {506, "the time window ends after 24:00"},
    {507, "the time window does not end after it starts"},
};

std::string lower(std::string p_str) {
    for (char& c : p_str) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return p_str;
}

}  // namespace

int cmdStatus(CtlContext& p_stCtx, const CtlArgs& p_vecArgs) {
    if (!ctlArgCount(p_stCtx, p_vecArgs, 0, 0, "status")) return CTL_USAGE;
    CtlSession& objSession = *p_stCtx.pSession;
    ISensorController& objCtl = objSession.controller();
    const MachineInfo& objMachine = objSession.machine();
    const ModuleConfigure& objModule = objSession.module();
    int nScheme = -1;
    int nMode = -1;
    bool bWdr = false;
    bool bBeaway = false;
    objCtl.getParamScheme(nScheme);
    objCtl.getParamMode(nMode);
    objCtl.getShowWDRFalg(bWdr);
    objCtl.getShowBeawayFalg(bBeaway);
    if (p_stCtx.bJson) {
        ctlWrite(ctlJsonText(ctlJsonStatus(ctlStatusOf(objSession))));
        return CTL_OK;
    }
    ctlPrintf("root: %s\n", objSession.settings().strRoot.c_str());
    ctlPrintf("machine: device type %d, hardware model '%s', code '%s'\n", objMachine.getDeviceType(),
              objMachine.getHardwareModel().c_str(), objMachine.getHardwareCode().c_str());
    ctlPrintf("module: id %d, parameters '%s', detail '%s'\n", objModule.getModuleId(),
              objModule.getParameters().c_str(), objModule.getDetail().c_str());
    if (!objSession.moduleNote().empty()) ctlPrintf("  (%s)\n", objSession.moduleNote().c_str());
    ctlPrintf("channel: %d (ISP channel %d)\n", objSession.cameraId(), objSession.ispChannel());
    ctlPrintf("status: %d, sensor type %d\n", objCtl.getSensorStatus(), objCtl.getSensorType());
    ctlPrintf("scheme: %d (user schemes 0..%u, %u is the factory scheme), mode %d\n", nScheme,
              objSession.schemeSum() - 1, objSession.schemeSum(), nMode);
    ctlPrintf("show WDR: %d, show Beaway: %d\n", bWdr ? 1 : 0, bBeaway ? 1 : 0);
    return CTL_OK;
}

int cmdKeys(CtlContext& p_stCtx, const CtlArgs& p_vecArgs) {
    if (!ctlArgCount(p_stCtx, p_vecArgs, 0, 1, "keys [FILTER]")) return CTL_USAGE;
    std::string strFilter = p_vecArgs.empty() ? "" : lower(p_vecArgs[0]);
    ISensorController& objCtl = p_stCtx.pSession->controller();
    if (p_stCtx.bJson)
        return cmdList(p_stCtx, p_vecArgs.empty() ? CtlArgs{"--table"} : CtlArgs{"--table", p_vecArgs[0]});

    std::string strStyle;
    {
        CtlMute objMute(p_stCtx.pSession->muteLibrary());
        strStyle = objCtl.getUIStyleFile();
    }
    std::vector<CtlStyleSetting> vecSettings;
    ctlParseStyle(strStyle, vecSettings);
    std::map<u32, const CtlStyleSetting*> mapStyle;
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
        auto matches = [&](const std::string& p_str) { return lower(p_str).find(strFilter) != std::string::npos; };
        bool bShown = strFilter.empty() || strFilter == strNumber || matches(stEntry.key_name) ||
                      (pSetting && (matches(pSetting->strName) || matches(pSetting->strTab)));
        if (!bShown) continue;
        std::string strIsp = stEntry.func ? std::to_string(stEntry.ia_cmd) : "-";
        std::string strValue = "-";
        std::string strAllowed = "(not in the UI style)";
        if (pSetting) {
            int nVal = 0;
            if (objCtl.getParameter(static_cast<int>(stEntry.key), nVal)) strValue = std::to_string(nVal);
            strAllowed = pSetting->strName + ": " + ctlAllowedText(*pSetting);
        }
        ctlPrintf("%5u  %-30s %5s  %-19s %6s  %s\n", stEntry.key, stEntry.key_name, strIsp.c_str(),
                  ctlHandlerName(stEntry).c_str(), strValue.c_str(), strAllowed.c_str());
    }
    return CTL_OK;
}

int cmdParams(CtlContext& p_stCtx, const CtlArgs& p_vecArgs) {
    if (!ctlArgCount(p_stCtx, p_vecArgs, 0, 1, "params [(ID,ID,...)]")) return CTL_USAGE;
    ISensorController& objCtl = p_stCtx.pSession->controller();
    std::string strOut;
    if (p_vecArgs.empty()) {
        if (!objCtl.getAllParameters(strOut)) return ctlFail(p_stCtx, CTL_FAILED, "no current scheme");
    } else {
        // The library answers 0 for a number no key has and reads a name as
        // key 0: both refused before it is asked, as get refuses them.
        const std::string& strIds = p_vecArgs[0];
        if (strIds.size() >= 2 && strIds.front() == '(' && strIds.back() == ')') {
            SensorControlSet stSet;
            if (!ctlDescribe(p_stCtx, stSet)) return CTL_FAILED;
            std::istringstream objIds(strIds.substr(1, strIds.size() - 2));
            std::string strId;
            while (std::getline(objIds, strId, ',')) {
                strId.erase(0, strId.find_first_not_of(' '));
                strId.erase(strId.find_last_not_of(' ') + 1);
                int nKey = -1;
                if (!ctlParseInt(strId, nKey) || nKey < 0)
                    return ctlFail(p_stCtx, CTL_USAGE,
                                   "bad ID list '" + strIds + "': '" + strId + "' is not a key number");
                if (!stSet.find(static_cast<u32>(nKey)))
                    return ctlFail(p_stCtx, CTL_FAILED, "unknown key " + std::to_string(nKey));
            }
        }
        if (!objCtl.getParameters(strIds, strOut))
            return ctlFail(p_stCtx, CTL_USAGE, "bad ID list '" + strIds + "', expected (ID,ID,...)");
    }
    std::vector<KeyVal> vecPairs;
    ctlParamPairs(strOut, vecPairs);
    if (p_stCtx.bJson) {
        ctlWrite(
            ctlJsonText({{"schema", CTL_JSON_SCHEMA}, {"parameters", strOut}, {"values", ctlJsonValues(vecPairs)}}));
        return CTL_OK;
    }
    ctlPrintf("%s\n", strOut.c_str());
    return CTL_OK;
}

int cmdFlush(CtlContext& p_stCtx, const CtlArgs& p_vecArgs) {
    if (!ctlArgCount(p_stCtx, p_vecArgs, 0, 0, "flush")) return CTL_USAGE;
    CtlSession& objSession = *p_stCtx.pSession;
    int nScheme = -1;
    objSession.controller().getParamScheme(nScheme);
    int nRet = objSession.controller().flush();
    if (nRet != SNS_SUCCESS) {
        std::string strWhy = "refused";
        for (const FlushReason& stReason : g_astFlushReasons)
            if (stReason.nCode == nRet) strWhy = stReason.szWhy;
        // -1 is also a failed store: a row whose window checks out was refused by the flash.
        if (nRet == -1 && objSession.controller().paramCheck() == SNS_SUCCESS)
            strWhy = "the scheme file could not be written (it keeps its old content)";
        return ctlFail(
            p_stCtx, CTL_FAILED,
            "flush of scheme " + std::to_string(nScheme) + " failed (" + std::to_string(nRet) + "): " + strWhy);
    }
    if (nScheme < 0 || static_cast<u32>(nScheme) >= objSession.schemeSum()) {
        ctlReport(p_stCtx, {{"scheme", nScheme}, {"file", nullptr}},
                  ctlFormat("scheme %d is the factory scheme: nothing written\n", nScheme));
    } else {
        std::string strFile = objSession.schemeFile(nScheme);
        ctlReport(p_stCtx, {{"scheme", nScheme}, {"file", strFile}},
                  ctlFormat("scheme %d written to %s\n", nScheme, strFile.c_str()));
    }
    return CTL_OK;
}

int cmdRestore(CtlContext& p_stCtx, const CtlArgs& p_vecArgs) {
    if (!ctlArgCount(p_stCtx, p_vecArgs, 1, 1, "restore KEY|ae")) return CTL_USAGE;
    ISensorController& objCtl = p_stCtx.pSession->controller();
    if (p_vecArgs[0] == "ae") {
        if (!objCtl.restoreAeMode()) {
            // The library sends the exposure mode first; a fixed lens has no focus mode in the schemes.
            SensorControlSet stSet;
            const SensorControl* pFocus = ctlDescribe(p_stCtx, stSet) ? stSet.find(KEY_AUTO_FOCUS_MODE) : nullptr;
            if (pFocus && !pFocus->has(SNS_CTL_STORED))
                return ctlFail(p_stCtx, CTL_FAILED,
                               "exposure mode sent again, but " + ctlKeyLabel(KEY_AUTO_FOCUS_MODE) +
                                   " is not a key of the schemes (the style has no focus mode: a fixed lens?)");
            return ctlFail(p_stCtx, CTL_FAILED, "restoring exposure and focus mode failed");
        }
        ctlReport(p_stCtx, {{"ae", true}, {"key", nullptr}, {"name", nullptr}},
                  "exposure mode and focus mode sent again\n");
        return CTL_OK;
    }
    u32 nKey = 0;
    if (!ctlKeyArg(p_stCtx, p_vecArgs[0], nKey)) return CTL_FAILED;
    // Refused here rather than by the library's report.
    SensorControlSet stSet;
    if (!ctlDescribe(p_stCtx, stSet)) return CTL_FAILED;
    const SensorControl* pCtl = stSet.find(nKey);
    if (!pCtl || !pCtl->has(SNS_CTL_STORED))
        return ctlFail(p_stCtx, CTL_FAILED, ctlKeyLabel(nKey) + " is not a key of the schemes");
    int nRet = objCtl.restore(static_cast<int>(nKey));
    if (nRet == -1) return ctlFail(p_stCtx, CTL_FAILED, ctlKeyLabel(nKey) + " is not a key of the schemes");
    if (nRet != SNS_SUCCESS)
        return ctlFail(p_stCtx, CTL_FAILED,
                       "restoring " + ctlKeyLabel(nKey) + " failed (" + std::to_string(nRet) + ")");
    ctlReport(p_stCtx,
              {{"ae", false},
               {"key", nKey},
               {"name", pCtl->strKeyName.empty() ? nlohmann::json(nullptr) : nlohmann::json(pCtl->strKeyName)}},
              ctlKeyLabel(nKey) + " sent again\n");
    return CTL_OK;
}

int cmdDiscard(CtlContext& p_stCtx, const CtlArgs& p_vecArgs) {
    if (!ctlArgCount(p_stCtx, p_vecArgs, 0, 0, "discard")) return CTL_USAGE;
    if (!p_stCtx.pSession->controller().resetToLastParameters())
        return ctlFail(p_stCtx, CTL_FAILED, "reloading the current scheme's file failed");
    int nScheme = -1;
    p_stCtx.pSession->controller().getParamScheme(nScheme);
    ctlReport(p_stCtx, {{"discarded", true}, {"scheme", nScheme}}, "unsaved changes dropped\n");
    return CTL_OK;
}

int cmdFactoryReset(CtlContext& p_stCtx, const CtlArgs& p_vecArgs) {
    if (!ctlArgCount(p_stCtx, p_vecArgs, 0, 0, "factory-reset")) return CTL_USAGE;
    bool bOk = false;
    {
        // The reset starts the controller again, with the same console lines.
        CtlMute objMute(p_stCtx.pSession->muteLibrary());
        bOk = p_stCtx.pSession->controller().resetParameters();
    }
    if (!bOk) return ctlFail(p_stCtx, CTL_FAILED, "factory reset failed");
    int nScheme = -1;
    p_stCtx.pSession->controller().getParamScheme(nScheme);
    ctlReport(p_stCtx, {{"factory_reset", true}, {"scheme", nScheme}},
              "factory values applied, scheme files rewritten\n");
    return CTL_OK;
}
