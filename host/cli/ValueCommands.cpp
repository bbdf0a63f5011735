// SPDX-License-Identifier: Apache-2.0
// Commands over the control descriptors: the list of keys with what they
// accept, and reading and setting values checked against it.
#include <climits>
#include <cstdint>
#include "cli/CommandFns.h"
#include "ops/Json.h"
#include "ops/Keys.h"
#include "sim/Mute.h"
#include "ops/Names.h"
#include "ops/Params.h"
#include "cli/Output.h"

namespace {

// Strips the flag p_szFlag from the arguments; true when found.
bool takeFlag(CtlArgs& p_vecArgs, const char* p_szFlag) {
    for (auto it = p_vecArgs.begin(); it != p_vecArgs.end(); ++it) {
        if (*it == p_szFlag) {
            p_vecArgs.erase(it);
            return true;
        }
    }
    return false;
}

bool matches(const SensorControl& p_st, const std::string& p_strFilter) {
    if (p_strFilter.empty()) return true;
    if (p_strFilter == std::to_string(p_st.nKey)) return true;
    for (const std::string& str : {p_st.strKeyName, p_st.strUiName, p_st.strTab, p_st.strTabName}) {
        if (!str.empty() && opsLower(str).find(p_strFilter) != std::string::npos) return true;
    }
    return false;
}

// Flags a line shows: the ones that say something beyond the type.
std::string flagsText(const SensorControl& p_st) {
    std::string strOut;
    for (const std::string& strFlag : sensorControlFlagNames(p_st.nFlags & ~(SNS_CTL_IN_STYLE | SNS_CTL_STORED))) {
        strOut += (strOut.empty() ? "" : ",") + strFlag;
    }
    if (!p_st.has(SNS_CTL_IN_STYLE)) strOut += std::string(strOut.empty() ? "" : ",") + "not-in-style";
    return strOut;
}

void printLine(const SensorControl& p_st, bool p_bMenus, bool p_bColour) {
    std::string strLine;
    char szHead[96];
    std::snprintf(szHead, sizeof(szHead), "%26s %5u %-13s:", ctlShortName(p_st).c_str(), p_st.nKey,
                  ("(" + std::string(sensorControlTypeName(p_st.eType)) + ")").c_str());
    strLine = szHead;
    if (!p_st.has(SNS_CTL_NO_LIMITS) && p_st.eType != SensorControlType::Action &&
        p_st.eType != SensorControlType::ReadOnly) {
        strLine += " min=" + std::to_string(p_st.nMin) + " max=" + std::to_string(p_st.nMax);
        if (p_st.eType == SensorControlType::Range || p_st.eType == SensorControlType::StoredOnly)
            strLine += " step=" + std::to_string(p_st.nStep);
    }
    if (p_st.has(SNS_CTL_STORED))
        strLine += " default=" + std::to_string(p_st.nDefault) + " value=" + std::to_string(p_st.nValue);
    std::string strFlags = flagsText(p_st);
    if (!strFlags.empty()) strLine += " flags=" + strFlags;
    if (!p_st.strUiName.empty()) strLine += " ui=" + p_st.strTab + "/" + p_st.strUiName;
    if (p_bColour) {
        ctlPrintf("\x1b[1m%.*s\x1b[0m%s\n", 26, strLine.c_str(), strLine.c_str() + 26);
    } else {
        ctlPrintf("%s\n", strLine.c_str());
    }
    if (!p_bMenus) return;
    for (const SensorMenuItem& stItem : p_st.vecItems) {
        bool bCurrent = p_st.has(SNS_CTL_STORED) && stItem.nIndex == p_st.nValue;
        ctlPrintf("%39d: %s%s\n", stItem.nIndex, stItem.strName.c_str(), bCurrent ? " *" : "");
    }
}

// The key=value words of set; false (error set) for a word without "=".
bool assignments(CtlContext& p_stCtx, const CtlArgs& p_vecArgs, std::vector<OpsAssignment>& p_vecOut) {
    for (const std::string& strArg : p_vecArgs) {
        std::string::size_type nEq = strArg.find('=');
        if (nEq == std::string::npos) {
            ctlFail(p_stCtx, CTL_USAGE, "expected KEY=VALUE, got '" + strArg + "'");
            return false;
        }
        p_vecOut.push_back({strArg.substr(0, nEq), strArg.substr(nEq + 1)});
    }
    return true;
}

// A refused set as one line: the first refusal.
int setRefused(CtlContext& p_stCtx, const OpsResult& p_stResult) {
    if (p_stResult.vecRefusals.empty()) return ctlOpsFail(p_stCtx, p_stResult);
    const OpsRefusal& st = p_stResult.vecRefusals.front();
    return ctlFail(p_stCtx, CTL_REFUSED, ctlRefusalText(st.strResult, st.strMessage));
}

// " (Indoor)": the item's name of a menu value.
std::string itemNote(SensorOps& p_objOps, const KeyVal& p_stKv) {
    const SensorControl* pCtl = p_objOps.describe().ok() ? p_objOps.control(p_stKv.key) : nullptr;
    if (!pCtl || pCtl->eType != SensorControlType::Menu) return "";
    for (const SensorMenuItem& stItem : pCtl->vecItems)
        if (stItem.nIndex == p_stKv.value) return " (" + stItem.strName + ")";
    return "";
}

// Notices about values just applied: a forced value the key would refuse,
// a key that has no effect now (described again only then: the values just
// set may have made it active).
void noteValues(CtlContext& p_stCtx, const std::vector<KeyVal>& p_vecDone, const OpsSetOptions& p_stOptions) {
    SensorOps& objOps = ctlOps(p_stCtx);
    bool bInactive = false;
    for (const KeyVal& stKv : p_vecDone) {
        const SensorControl* pCtl = objOps.controls().find(stKv.key);
        if (!pCtl) continue;
        bInactive = bInactive || pCtl->has(SNS_CTL_INACTIVE);
        if (!p_stOptions.bForce) continue;
        SensorValidation stVerdict = objOps.controls().validate(stKv.key, stKv.value);
        if (!stVerdict.ok()) ctlLog("sensorctl: note: forced past the check: %s\n", stVerdict.strMessage.c_str());
    }
    if (!bInactive || !p_stOptions.bRecord) return;
    // What was sent is shown first: the new description's queries are not.
    p_stCtx.pSession->showJournal();
    if (!objOps.describe(true).ok()) return;
    const SensorControlSet& stSet = objOps.controls();
    for (const KeyVal& stKv : p_vecDone) {
        const SensorControl* pCtl = stSet.find(stKv.key);
        if (pCtl && pCtl->has(SNS_CTL_INACTIVE))
            ctlLog("sensorctl: note: %s has no effect now: %s\n", ctlKeyLabel(stKv.key).c_str(),
                   sensorControlInactiveReason(stSet, *pCtl).c_str());
    }
}

}  // namespace

bool ctlDescribe(CtlContext& p_stCtx, SensorControlSet& p_stSet) {
    OpsResult stResult = ctlOps(p_stCtx).describe();
    if (!stResult.ok()) {
        p_stCtx.strError = stResult.strMessage;
        return false;
    }
    p_stSet = ctlOps(p_stCtx).controls();
    return true;
}

int cmdParams(CtlContext& p_stCtx, const CtlArgs& p_vecArgs) {
    if (!ctlArgCount(p_stCtx, p_vecArgs, 0, 1, "params [(ID,ID,...)]")) return CTL_USAGE;
    std::string strOut;
    OpsResult stResult = ctlOps(p_stCtx).params(p_vecArgs.empty() ? nullptr : &p_vecArgs[0], strOut);
    if (!stResult.ok()) return ctlOpsFail(p_stCtx, stResult);
    if (ctlChecking(p_stCtx)) return CTL_OK;
    std::vector<KeyVal> vecPairs;
    ctlParamPairs(strOut, vecPairs);
    // The library lists a key once for each of its rows: a repeated key is
    // one value to its readers.
    std::vector<KeyVal> vecOnce;
    for (const KeyVal& stKv : vecPairs) {
        bool bSeen = false;
        for (const KeyVal& stSeen : vecOnce) bSeen = bSeen || stSeen.key == stKv.key;
        if (!bSeen) vecOnce.push_back(stKv);
    }
    if (vecOnce.size() != vecPairs.size()) {
        vecPairs.swap(vecOnce);
        strOut = ctlParamString(vecPairs);
    }
    if (p_stCtx.bJson) {
        ctlWrite(
            ctlJsonText({{"schema", CTL_JSON_SCHEMA}, {"parameters", strOut}, {"values", ctlJsonValues(vecPairs)}}));
        return CTL_OK;
    }
    ctlPrintf("%s\n", strOut.c_str());
    return CTL_OK;
}

int cmdList(CtlContext& p_stCtx, const CtlArgs& p_vecArgsIn) {
    CtlArgs vecArgs(p_vecArgsIn);
    bool bMenus = takeFlag(vecArgs, "--menus") || takeFlag(vecArgs, "-L");
    bool bAll = takeFlag(vecArgs, "--all");
    bool bTable = takeFlag(vecArgs, "--table") || bAll;
    if (!ctlArgCount(p_stCtx, vecArgs, 0, 1, "list [--menus] [--table] [--all] [FILTER]")) return CTL_USAGE;
    std::string strFilter = vecArgs.empty() ? "" : opsLower(vecArgs[0]);
    SensorControlSet stSet;
    if (!ctlDescribe(p_stCtx, stSet)) return CTL_FAILED;
    if (ctlChecking(p_stCtx)) return CTL_OK;
    std::vector<SensorControl> vecShown;
    for (const SensorControl& st : stSet.vecControls) {
        if ((bTable || st.has(SNS_CTL_IN_STYLE)) && matches(st, strFilter)) vecShown.push_back(st);
    }
    if (p_stCtx.bJson) {
        SensorControlSet stShown = stSet;
        stShown.vecControls = vecShown;
        // The reasons of inactive keys read the keys they depend on, shown or not.
        nlohmann::json objOut = ctlJsonControls(stShown, &stSet);
        if (bAll) {
            CtlStatusInfo stStatus = ctlStatusOf(*p_stCtx.pSession);
            stStatus.nSchemeMode = ctlOps(p_stCtx).schemeState().nSchemeMode;
            stStatus.vecUnsaved = ctlUnsavedKeys(p_stCtx);
            objOut["status"] = ctlJsonStatus(stStatus);
        }
        ctlWrite(ctlJsonText(objOut));
        return CTL_OK;
    }
    if (bAll) {
        int nRet = cmdStatus(p_stCtx, {});
        if (nRet != CTL_OK) return nRet;
        ctlPrintf("\n");
    }
    bool bColour = ctlDataColour();
    for (const SensorControl& st : vecShown) printLine(st, bMenus || bAll, bColour);
    if (bAll) {
        ctlPrintf("\n");
        return cmdSchemes(p_stCtx, {});
    }
    return CTL_OK;
}

int cmdGet(CtlContext& p_stCtx, const CtlArgs& p_vecArgs) {
    if (!ctlArgCount(p_stCtx, p_vecArgs, 1, SIZE_MAX, "get KEY...")) return CTL_USAGE;
    SensorOps& objOps = ctlOps(p_stCtx);
    if (ctlChecking(p_stCtx)) {
        // The names only: reading a key the schemes do not store asks the ISP.
        for (const std::string& strKey : p_vecArgs) {
            u32 nKey = 0;
            OpsResult stResult = objOps.resolveKey(strKey, nKey);
            if (!stResult.ok()) return ctlFail(p_stCtx, CTL_REFUSED, stResult.strMessage);
        }
        return CTL_OK;
    }
    std::vector<KeyVal> vecValues;
    OpsResult stResult = objOps.get(p_vecArgs, vecValues);
    if (!stResult.ok())
        return ctlFail(p_stCtx, stResult.eCode == OpsCode::UnknownKey ? CTL_REFUSED : CTL_FAILED, stResult.strMessage);
    if (p_stCtx.bJson) {
        ctlWrite(ctlJsonText({{"schema", CTL_JSON_SCHEMA}, {"values", ctlJsonValues(vecValues)}}));
        return CTL_OK;
    }
    for (const KeyVal& stKv : vecValues)
        ctlPrintf("%s = %d%s\n", ctlKeyLabel(stKv.key).c_str(), stKv.value, itemNote(objOps, stKv).c_str());
    return CTL_OK;
}

int cmdSet(CtlContext& p_stCtx, const CtlArgs& p_vecArgsIn) {
    CtlArgs vecArgs(p_vecArgsIn);
    OpsSetOptions stOptions;
    stOptions.bRecord = !takeFlag(vecArgs, "--no-record");
    stOptions.bForce = takeFlag(vecArgs, "--force");
    if (!ctlArgCount(p_stCtx, vecArgs, 1, SIZE_MAX, "set [--no-record] [--force] KEY=VALUE...")) return CTL_USAGE;
    std::vector<OpsAssignment> vecItems;
    if (!assignments(p_stCtx, vecArgs, vecItems)) return CTL_USAGE;
    stOptions.bCheckOnly = ctlChecking(p_stCtx);
    if (stOptions.bForce && !stOptions.bCheckOnly)
        ctlLog("sensorctl: --force: values are sent as given, not checked\n");
    // Every value is checked before the first is sent.
    std::vector<KeyVal> vecDone;
    SensorOps& objOps = ctlOps(p_stCtx);
    OpsResult stResult = objOps.set(vecItems, stOptions, vecDone);
    if (stOptions.bCheckOnly) return stResult.ok() ? CTL_OK : setRefused(p_stCtx, stResult);
    if (!p_stCtx.bJson) {
        for (const KeyVal& stKv : vecDone)
            ctlPrintf("%s = %d%s%s\n", ctlKeyLabel(stKv.key).c_str(), stKv.value,
                      stOptions.bRecord ? "" : " (not recorded)", stOptions.bForce ? " (forced, not checked)" : "");
    }
    if (stResult.eCode == OpsCode::IspFailed) return ctlFail(p_stCtx, CTL_FAILED, stResult.strMessage);
    if (!stResult.ok()) return setRefused(p_stCtx, stResult);
    noteValues(p_stCtx, vecDone, stOptions);
    if (p_stCtx.bJson)
        ctlWrite(ctlJsonText({{"schema", CTL_JSON_SCHEMA},
                              {"values", ctlJsonValues(vecDone)},
                              {"recorded", stOptions.bRecord},
                              {"forced", stOptions.bForce}}));
    return CTL_OK;
}

int cmdSetParams(CtlContext& p_stCtx, const CtlArgs& p_vecArgsIn) {
    CtlArgs vecArgs(p_vecArgsIn);
    OpsSetOptions stOptions;
    stOptions.bRecord = !takeFlag(vecArgs, "--no-record");
    stOptions.bForce = takeFlag(vecArgs, "--force");
    if (!ctlArgCount(p_stCtx, vecArgs, 1, 1, "set-params [--no-record] [--force] (KEY,VALUE)(KEY,VALUE)..."))
        return CTL_USAGE;
    std::vector<KeyVal> vecPairs;
    stOptions.bCheckOnly = ctlChecking(p_stCtx);
    if (stOptions.bForce && !stOptions.bCheckOnly && ctlParamPairs(vecArgs[0], vecPairs))
        ctlLog("sensorctl: --force: values are sent as given, not checked\n");
    SensorOps& objOps = ctlOps(p_stCtx);
    OpsResult stResult = objOps.setParams(vecArgs[0], stOptions, vecPairs);
    if (stResult.eCode == OpsCode::Refused)
        return ctlFail(p_stCtx, CTL_REFUSED,
                       "refused: " + stResult.strMessage +
                           (stResult.vecRefusals.empty() || stResult.vecRefusals[0].strResult != "not-on-camera"
                                ? " (--force sends it unchecked)"
                                : ""));
    if (stResult.eCode == OpsCode::IspFailed) return ctlFail(p_stCtx, CTL_FAILED, stResult.strMessage);
    if (!stResult.ok()) return ctlOpsFail(p_stCtx, stResult);
    if (stOptions.bCheckOnly) return CTL_OK;
    noteValues(p_stCtx, vecPairs, stOptions);
    if (p_stCtx.bJson) {
        ctlWrite(ctlJsonText({{"schema", CTL_JSON_SCHEMA},
                              {"values", ctlJsonValues(vecPairs)},
                              {"recorded", stOptions.bRecord},
                              {"forced", stOptions.bForce}}));
        return CTL_OK;
    }
    ctlPrintf("applied %s%s%s\n", vecArgs[0].c_str(), stOptions.bRecord ? "" : " (not recorded)",
              stOptions.bForce ? " (forced, not checked)" : "");
    return CTL_OK;
}
