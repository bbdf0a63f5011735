// SPDX-License-Identifier: Apache-2.0
// Commands on parameters: the state, the key table, single values, parameter
// strings, and the save / restore / reset family.
#include <cctype>
#include <cstdio>
#include <cstdint>
#include <map>
#include "CtlCommandFns.h"
#include "CtlKeys.h"
#include "CtlMute.h"
#include "CtlStyle.h"
#include "SensorKeyTable.h"

namespace {

// Turns the arguments of one command into calls on the session's sensor controller and prints the
// outcome on stdout. The commands share one shape: check the arguments, call the controller, then
// return CTL_OK or the code that ctlFail passes back with a message. Where several keys are given,
// they are all parsed before the first controller call, so a typing error changes nothing, but a
// controller failure midway leaves the earlier keys done. Setting values and storing them are
// separate steps: cmdFlush stores the current scheme, cmdDiscard reloads it from its file and so
// drops what was not flushed.
struct FlushReason {
    // Compared with the result of flush; a code that is not in the table is reported as "refused".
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

// Works on its own copy of the text. The cast to unsigned char is needed because std::tolower is
// undefined for negative values, which a plain char above 127 can have.
std::string lower(std::string p_str) {
    for (char& c : p_str) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return p_str;
}

// Strips a leading "--no-record" from the arguments; true when found.
bool takeNoRecord(CtlArgs& p_vecArgs) {
    // Only the first argument is looked at. In "set 5=1 --no-record" the option stays in the list
    // and cmdSet then rejects it, as it has no '='.
    if (p_vecArgs.empty() || p_vecArgs[0] != "--no-record") return false;
    p_vecArgs.erase(p_vecArgs.begin());
    return true;
}

// "(k,v)(k,v)...", each number a signed decimal.
bool isParamString(const std::string& p_str) {
    size_t i = 0;
    // Moves i past one number and tells whether it was well formed. It shares i with the loop
    // below, so the next check goes on where the number ended.
    auto number = [&]() {
        size_t nStart = i;
        if (i < p_str.size() && p_str[i] == '-') ++i;
        size_t nDigits = i;
        while (i < p_str.size() && std::isdigit(static_cast<unsigned char>(p_str[i]))) ++i;
        // At least one digit must follow the optional sign, so "-" alone fails. The limit of 11
        // characters counts the sign and is the length of "-2147483648".
        return i > nDigits && i - nStart <= 11;
    };
    if (p_str.empty()) return false;
    while (i < p_str.size()) {
        // The order of the tests matters: each p_str[i++] both checks and consumes a character,
        // and i is compared with the size again after a number, which may have run to the end. For
        // "(5,-1)" i goes 0, 1, 2, 3, 5, 6 and the loop ends; "(5,-1" fails at the last size test.
        if (p_str[i++] != '(' || !number() || i >= p_str.size() || p_str[i++] != ',' || !number() ||
            i >= p_str.size() || p_str[i++] != ')')
            return false;
    }
    return true;
}

}  // namespace

int cmdStatus(CtlContext& p_stCtx, const CtlArgs& p_vecArgs) {
    if (!ctlArgCount(p_stCtx, p_vecArgs, 0, 0, "status")) return CTL_USAGE;
    CtlSession& objSession = *p_stCtx.pSession;
    ISensorController& objCtl = objSession.controller();
    const MachineInfo& objMachine = objSession.machine();
    const ModuleConfigure& objModule = objSession.module();
    // Values shown if the calls below leave their output untouched, since their results are not
    // checked here.
    int nScheme = -1;
    int nMode = -1;
    bool bWdr = false;
    bool bBeaway = false;
    objCtl.getParamScheme(nScheme);
    objCtl.getParamMode(nMode);
    objCtl.getShowWDRFalg(bWdr);
    objCtl.getShowBeawayFalg(bBeaway);
    std::printf("root: %s\n", objSession.settings().strRoot.c_str());
    std::printf("machine: device type %d, hardware model '%s', code '%s'\n", objMachine.getDeviceType(),
                objMachine.getHardwareModel().c_str(), objMachine.getHardwareCode().c_str());
    std::printf("module: id %d, parameters '%s', detail '%s'\n", objModule.getModuleId(),
                objModule.getParameters().c_str(), objModule.getDetail().c_str());
    if (!objSession.moduleNote().empty()) std::printf("  (%s)\n", objSession.moduleNote().c_str());
    std::printf("channel: %d (ISP channel %d)\n", objSession.cameraId(), objSession.ispChannel());
    std::printf("status: %d, sensor type %d\n", objCtl.getSensorStatus(), objCtl.getSensorType());
    // The scheme numbers come from schemeSum: with 4 it prints user schemes 0..3 and 4 as the
    // factory scheme.
    std::printf("scheme: %d (user schemes 0..%u, %u is the factory scheme), mode %d\n", nScheme,
                objSession.schemeSum() - 1, objSession.schemeSum(), nMode);
    std::printf("show WDR: %d, show Beaway: %d\n", bWdr ? 1 : 0, bBeaway ? 1 : 0);
    return CTL_OK;
}

int cmdKeys(CtlContext& p_stCtx, const CtlArgs& p_vecArgs) {
    if (!ctlArgCount(p_stCtx, p_vecArgs, 0, 1, "keys [FILTER]")) return CTL_USAGE;
    std::string strFilter = p_vecArgs.empty() ? "" : lower(p_vecArgs[0]);
    ISensorController& objCtl = p_stCtx.pSession->controller();

    std::string strStyle;
    {
        // The block limits the mute to this one call, so it has ended before the table is printed.
        CtlMute objMute(p_stCtx.pSession->muteLibrary());
        strStyle = objCtl.getUIStyleFile();
    }
    std::vector<CtlStyleSetting> vecSettings;
    ctlParseStyle(strStyle, vecSettings);
    std::map<u32, const CtlStyleSetting*> mapStyle;
    // The map points into vecSettings, which must not grow or go away while the map is used.
    // emplace keeps the first setting when two have the same key.
    for (const CtlStyleSetting& stSetting : vecSettings) mapStyle.emplace(static_cast<u32>(stSetting.nId), &stSetting);

    u32 nCount = 0;
    const keycmd* pTable = sensorKeyCmdTable(&nCount);
    std::printf("%5s  %-30s %5s  %-19s %6s  %s\n", "KEY", "NAME", "ISP", "HANDLER", "VALUE", "ALLOWED (UI style)");
    for (u32 i = 0; i < nCount; ++i) {
        const keycmd& stEntry = pTable[i];
        auto it = mapStyle.find(stEntry.key);
        const CtlStyleSetting* pSetting = it != mapStyle.end() ? it->second : nullptr;
        // The filter is a key number, or part of the key's name, of its name
        // in the style, or of its tab's key.
        std::string strNumber = std::to_string(stEntry.key);
        auto matches = [&](const std::string& p_str) { return lower(p_str).find(strFilter) != std::string::npos; };
        // A number has to match the whole key, while names match in part and in any case. The
        // filter "12" thus shows key 12 but not key 112, unless a name or tab of the latter
        // contains "12". pSetting is tested first because it is null for keys outside the style.
        bool bShown = strFilter.empty() || strFilter == strNumber || matches(stEntry.key_name) ||
                      (pSetting && (matches(pSetting->strName) || matches(pSetting->strTab)));
        if (!bShown) continue;
        // An entry without a function gets "-" here, so its ia_cmd is not shown as if it were in
        // use.
        std::string strIsp = stEntry.func ? std::to_string(stEntry.ia_cmd) : "-";
        std::string strValue = "-";
        std::string strAllowed = "(not in the UI style)";
        if (pSetting) {
            int nVal = 0;
            // Values are read only for keys in the style; a failed read keeps the "-" and the
            // listing goes on.
            if (objCtl.getParameter(static_cast<int>(stEntry.key), nVal)) strValue = std::to_string(nVal);
            strAllowed = pSetting->strName + ": " + ctlAllowedText(*pSetting);
        }
        std::printf("%5u  %-30s %5s  %-19s %6s  %s\n", stEntry.key, stEntry.key_name, strIsp.c_str(),
                    ctlHandlerName(stEntry).c_str(), strValue.c_str(), strAllowed.c_str());
    }
    return CTL_OK;
}

int cmdGet(CtlContext& p_stCtx, const CtlArgs& p_vecArgs) {
    if (!ctlArgCount(p_stCtx, p_vecArgs, 1, SIZE_MAX, "get KEY...")) return CTL_USAGE;
    std::vector<u32> vecKeys;
    for (const std::string& strArg : p_vecArgs) {
        u32 nKey = 0;
        // Resolves the whole list before anything is read, so one bad key in "get" means no output
        // for the good ones either.
        if (!ctlKeyArg(p_stCtx, strArg, nKey)) return CTL_USAGE;
        vecKeys.push_back(nKey);
    }
    for (u32 nKey : vecKeys) {
        int nVal = 0;
        // Stops at the first key that cannot be read; the lines of the keys before it are already
        // printed.
        if (!p_stCtx.pSession->controller().getParameter(static_cast<int>(nKey), nVal))
            return ctlFail(p_stCtx, CTL_FAILED, "cannot read " + ctlKeyLabel(nKey));
        std::printf("%s = %d\n", ctlKeyLabel(nKey).c_str(), nVal);
    }
    return CTL_OK;
}

int cmdSet(CtlContext& p_stCtx, const CtlArgs& p_vecArgsIn) {
    CtlArgs vecArgs(p_vecArgsIn);
    bool bRecord = !takeNoRecord(vecArgs);
    if (!ctlArgCount(p_stCtx, vecArgs, 1, SIZE_MAX, "set [--no-record] KEY=VALUE...")) return CTL_USAGE;
    std::vector<KeyVal> vecValues;
    for (const std::string& strArg : vecArgs) {
        // Splits at the first '=' only: "5=3=4" gives the key text "5" and the value text "3=4",
        // which ctlIntArg then has to judge.
        std::string::size_type nEq = strArg.find('=');
        if (nEq == std::string::npos) return ctlFail(p_stCtx, CTL_USAGE, "expected KEY=VALUE, got '" + strArg + "'");
        KeyVal stKv = {0, 0};
        int nVal = 0;
        if (!ctlKeyArg(p_stCtx, strArg.substr(0, nEq), stKv.key)) return CTL_USAGE;
        if (!ctlIntArg(p_stCtx, strArg.substr(nEq + 1), "value", nVal)) return CTL_USAGE;
        stKv.value = nVal;
        vecValues.push_back(stKv);
    }
    for (const KeyVal& stKv : vecValues) {
        // Pairs are applied in the order given and nothing is rolled back. With "5=1 6=2", a
        // failure on key 6 leaves key 5 at 1.
        int nRet = p_stCtx.pSession->controller().setParameter(static_cast<int>(stKv.key), stKv.value, bRecord);
        if (nRet != SNS_SUCCESS) {
            return ctlFail(p_stCtx, CTL_FAILED,
                           "setting " + ctlKeyLabel(stKv.key) + " to " + std::to_string(stKv.value) + " failed (" +
                               std::to_string(nRet) + ")");
        }
        std::printf("%s = %d%s\n", ctlKeyLabel(stKv.key).c_str(), stKv.value, bRecord ? "" : " (not recorded)");
    }
    return CTL_OK;
}

int cmdSetParams(CtlContext& p_stCtx, const CtlArgs& p_vecArgsIn) {
    CtlArgs vecArgs(p_vecArgsIn);
    bool bRecord = !takeNoRecord(vecArgs);
    if (!ctlArgCount(p_stCtx, vecArgs, 1, 1, "set-params [--no-record] (KEY,VALUE)(KEY,VALUE)...")) return CTL_USAGE;
    // The form is checked before the controller sees the string, so a malformed tail cannot leave
    // the first pairs applied.
    if (!isParamString(vecArgs[0]))
        return ctlFail(p_stCtx, CTL_USAGE, "bad parameter string '" + vecArgs[0] + "', expected (KEY,VALUE)...");
    int nRet = p_stCtx.pSession->controller().setParameters(vecArgs[0], bRecord);
    if (nRet != SNS_SUCCESS) {
        // A negative result is read as minus the key that failed: -57 names key 57. The value is
        // widened to long long first, because negating INT_MIN as an int would overflow.
        std::string strAt = nRet < 0 ? " at " + ctlKeyLabel(static_cast<u32>(-static_cast<long long>(nRet))) : "";
        return ctlFail(p_stCtx, CTL_FAILED, "parameter string failed" + strAt + " (" + std::to_string(nRet) + ")");
    }
    std::printf("applied %s%s\n", vecArgs[0].c_str(), bRecord ? "" : " (not recorded)");
    return CTL_OK;
}

int cmdParams(CtlContext& p_stCtx, const CtlArgs& p_vecArgs) {
    if (!ctlArgCount(p_stCtx, p_vecArgs, 0, 1, "params [(ID,ID,...)]")) return CTL_USAGE;
    ISensorController& objCtl = p_stCtx.pSession->controller();
    std::string strOut;
    if (p_vecArgs.empty()) {
        // Without a list the only failure reported is a missing scheme, a state of the controller;
        // a refused list below is the caller's mistake and so returns CTL_USAGE.
        if (!objCtl.getAllParameters(strOut)) return ctlFail(p_stCtx, CTL_FAILED, "no current scheme");
    } else if (!objCtl.getParameters(p_vecArgs[0], strOut)) {
        return ctlFail(p_stCtx, CTL_USAGE, "bad ID list '" + p_vecArgs[0] + "', expected (ID,ID,...)");
    }
    std::printf("%s\n", strOut.c_str());
    return CTL_OK;
}

int cmdFlush(CtlContext& p_stCtx, const CtlArgs& p_vecArgs) {
    if (!ctlArgCount(p_stCtx, p_vecArgs, 0, 0, "flush")) return CTL_USAGE;
    CtlSession& objSession = *p_stCtx.pSession;
    int nScheme = -1;
    // Read before the flush, so that both the failure text and the success text can name the
    // scheme.
    objSession.controller().getParamScheme(nScheme);
    int nRet = objSession.controller().flush();
    if (nRet != SNS_SUCCESS) {
        std::string strWhy = "refused";
        for (const FlushReason& stReason : g_astFlushReasons)
            if (stReason.nCode == nRet) strWhy = stReason.szWhy;
        // -1 is also a failed store: a row whose window checks out was refused by the flash.
        if (nRet == -1 && objSession.controller().paramCheck() == SNS_SUCCESS)
            strWhy = "the scheme file could not be written (it keeps its old content)";
        return ctlFail(p_stCtx, CTL_FAILED,
                       "flush of scheme " + std::to_string(nScheme) + " failed (" + std::to_string(nRet) + "): " + strWhy);
    }
    // Success alone does not mean that a file was written. With a schemeSum of 4, schemes 0 to 3
    // have a file to name, while 4 takes this branch.
    if (nScheme < 0 || static_cast<u32>(nScheme) >= objSession.schemeSum()) {
        std::printf("scheme %d is the factory scheme: nothing written\n", nScheme);
    } else {
        std::printf("scheme %d written to %s\n", nScheme, objSession.schemeFile(nScheme).c_str());
    }
    return CTL_OK;
}

int cmdRestore(CtlContext& p_stCtx, const CtlArgs& p_vecArgs) {
    if (!ctlArgCount(p_stCtx, p_vecArgs, 1, 1, "restore KEY|ae")) return CTL_USAGE;
    ISensorController& objCtl = p_stCtx.pSession->controller();
    // Tested before the key lookup, so the word "ae" is never treated as a key name here.
    if (p_vecArgs[0] == "ae") {
        if (!objCtl.restoreAeMode()) return ctlFail(p_stCtx, CTL_FAILED, "restoring exposure and focus mode failed");
        std::printf("exposure mode and focus mode sent again\n");
        return CTL_OK;
    }
    u32 nKey = 0;
    if (!ctlKeyArg(p_stCtx, p_vecArgs[0], nKey)) return CTL_USAGE;
    int nRet = objCtl.restore(static_cast<int>(nKey));
    // -1 means that the schemes do not hold the key; other failures keep their number in the
    // message.
    if (nRet == -1) return ctlFail(p_stCtx, CTL_FAILED, ctlKeyLabel(nKey) + " is not a key of the schemes");
    if (nRet != SNS_SUCCESS)
        return ctlFail(p_stCtx, CTL_FAILED, "restoring " + ctlKeyLabel(nKey) + " failed (" + std::to_string(nRet) + ")");
    std::printf("%s sent again\n", ctlKeyLabel(nKey).c_str());
    return CTL_OK;
}

int cmdDiscard(CtlContext& p_stCtx, const CtlArgs& p_vecArgs) {
    if (!ctlArgCount(p_stCtx, p_vecArgs, 0, 0, "discard")) return CTL_USAGE;
    if (!p_stCtx.pSession->controller().resetToLastParameters())
        return ctlFail(p_stCtx, CTL_FAILED, "reloading the current scheme's file failed");
    std::printf("unsaved changes dropped\n");
    return CTL_OK;
}

int cmdFactoryReset(CtlContext& p_stCtx, const CtlArgs& p_vecArgs) {
    if (!ctlArgCount(p_stCtx, p_vecArgs, 0, 0, "factory-reset")) return CTL_USAGE;
    // Declared outside the block so that the result outlives the mute and both messages below are
    // printed after it has ended.
    bool bOk = false;
    {
        // The reset starts the controller again, with the same console lines.
        CtlMute objMute(p_stCtx.pSession->muteLibrary());
        bOk = p_stCtx.pSession->controller().resetParameters();
    }
    if (!bOk) return ctlFail(p_stCtx, CTL_FAILED, "factory reset failed");
    std::printf("factory values applied, scheme files rewritten\n");
    return CTL_OK;
}
