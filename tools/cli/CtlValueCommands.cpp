// SPDX-License-Identifier: Apache-2.0
// Commands over the control descriptors: the list of keys with what they
// accept, and reading and setting values checked against it.
#include <cctype>
#include <climits>
#include <cstdint>
#include "CtlCommandFns.h"
#include "OpsJson.h"
#include "OpsKeys.h"
#include "CtlMute.h"
#include "OpsNames.h"
#include "CtlOutput.h"

namespace {

// The commands work from a SensorControlSet that ctlDescribe fills from the controller: it
// resolves key names, supplies limits and menus for the list, and validates values before they are
// sent. Flags are stripped from a copy of the arguments first, so that the argument count covers
// only what is left. The setting commands check all their input before the first value goes to the
// controller, unless --force skips the validation. The text form "(key,value)(key,value)" is
// parsed and written by a pair of functions here and is also what the controller itself takes and
// returns.
std::string lower(std::string p_str) {
    // The cast to unsigned char is needed because std::tolower is undefined for the negative
    // values a plain char can have.
    for (char& c : p_str) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return p_str;
}

// Strips the flag p_szFlag from the arguments; true when found.
bool takeFlag(CtlArgs& p_vecArgs, const char* p_szFlag) {
    for (auto it = p_vecArgs.begin(); it != p_vecArgs.end(); ++it) {
        if (*it == p_szFlag) {
            // The erase invalidates the iterator, so the function has to return at once. Only the
            // first occurrence is removed.
            p_vecArgs.erase(it);
            return true;
        }
    }
    return false;
}

// Expects p_strFilter in lower case already, as cmdList passes it, since only the control's own
// texts are lowered here. A number has to equal the whole key, while text may match any part of a
// name: "80" does not select key 8000 by its number.
bool matches(const SensorControl& p_st, const std::string& p_strFilter) {
    if (p_strFilter.empty()) return true;
    if (p_strFilter == std::to_string(p_st.nKey)) return true;
    for (const std::string& str : {p_st.strKeyName, p_st.strUiName, p_st.strTab, p_st.strTabName}) {
        if (!str.empty() && lower(str).find(p_strFilter) != std::string::npos) return true;
    }
    return false;
}

// Flags a line shows: the ones that say something beyond the type.
std::string flagsText(const SensorControl& p_st) {
    std::string strOut;
    // The two masked flags are the usual case and would clutter each line; for SNS_CTL_IN_STYLE it
    // is the absence that gets shown, as "not-in-style", and SNS_CTL_STORED shows through the
    // default and value fields.
    for (const std::string& strFlag : sensorControlFlagNames(p_st.nFlags & ~(SNS_CTL_IN_STYLE | SNS_CTL_STORED))) {
        strOut += (strOut.empty() ? "" : ",") + strFlag;
    }
    if (!p_st.has(SNS_CTL_IN_STYLE)) strOut += std::string(strOut.empty() ? "" : ",") + "not-in-style";
    return strOut;
}

void printLine(const SensorControl& p_st, bool p_bMenus, bool p_bColour) {
    std::string strLine;
    char szHead[96];
    // The name is padded on the left to at least 26 characters, which the bold output below
    // depends on. A head longer than the buffer is cut by snprintf, not written past it.
    std::snprintf(szHead, sizeof(szHead), "%26s %5u %-13s:", ctlShortName(p_st).c_str(), p_st.nKey,
                  ("(" + std::string(sensorControlTypeName(p_st.eType)) + ")").c_str());
    strLine = szHead;
    // Limits are left out where they have no meaning: for actions, for read-only controls and for
    // those flagged as having none.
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
        // The first 26 characters are printed bold and the rest follows from offset 26. That
        // offset lies within the string because the head's "%26s" fills at least that many; change
        // both widths together.
        ctlPrintf("\x1b[1m%.*s\x1b[0m%s\n", 26, strLine.c_str(), strLine.c_str() + 26);
    } else {
        ctlPrintf("%s\n", strLine.c_str());
    }
    if (!p_bMenus) return;
    for (const SensorMenuItem& stItem : p_st.vecItems) {
        // The star marks the current entry only for stored controls, the same ones whose value the
        // line above prints.
        bool bCurrent = p_st.has(SNS_CTL_STORED) && stItem.nIndex == p_st.nValue;
        ctlPrintf("%39d: %s%s\n", stItem.nIndex, stItem.strName.c_str(), bCurrent ? " *" : "");
    }
}

// The key=value words of set, checked; p_bForce lets values and numeric
// keys through unchecked.
bool parseAssignments(CtlContext& p_stCtx, const SensorControlSet& p_stSet, const CtlArgs& p_vecArgs, bool p_bForce,
                      std::vector<KeyVal>& p_vecOut) {
    for (const std::string& strArg : p_vecArgs) {
        // Splits at the first '=', so "a=b=c" gives the key "a" and the value "b=c".
        std::string::size_type nEq = strArg.find('=');
        if (nEq == std::string::npos) {
            // cmdSet recognises this message by its opening words "expected KEY=VALUE" and returns
            // CTL_USAGE for it, CTL_FAILED for others. Rewording it here needs the same change
            // there.
            ctlFail(p_stCtx, CTL_USAGE, "expected KEY=VALUE, got '" + strArg + "'");
            return false;
        }
        std::string strKey = strArg.substr(0, nEq);
        std::string strValue = strArg.substr(nEq + 1);
        KeyVal stKv = {0, 0};
        int nNumber = 0;
        // With --force a non-negative number is taken as the key without a look-up, so a key the
        // set does not describe can be sent. A name still goes through ctlResolveKey, forced or
        // not.
        bool bRawKey = p_bForce && ctlParseInt(strKey, nNumber) && nNumber >= 0;
        if (bRawKey) {
            stKv.key = static_cast<u32>(nNumber);
        } else if (!ctlResolveKey(&p_stSet, strKey, stKv.key, p_stCtx.strError)) {
            // No ctlFail here: ctlResolveKey was given the context's error string to fill.
            return false;
        }
        // Null for a forced number the set does not know; the value must then be a plain integer,
        // since there is no control to resolve menu names against.
        const SensorControl* pCtl = p_stSet.find(stKv.key);
        int nValue = 0;
        std::string strError;
        bool bValue = pCtl ? ctlResolveValue(*pCtl, strValue, nValue, strError) : ctlParseInt(strValue, nValue);
        if (!bValue) {
            // strError stays empty when the plain integer parse was the one that failed, hence the
            // generic message.
            ctlFail(p_stCtx, CTL_FAILED, strError.empty() ? "bad value '" + strValue + "'" : strError);
            return false;
        }
        stKv.value = nValue;
        if (!p_bForce) {
            // Resolving only turned the text into a number; whether the control accepts that
            // number is decided here.
            SensorValidation stVerdict = p_stSet.validate(stKv.key, nValue);
            if (!stVerdict.ok()) {
                ctlFail(p_stCtx, CTL_FAILED, "refused: " + stVerdict.strMessage + " (--force sends it unchecked)");
                return false;
            }
        }
        p_vecOut.push_back(stKv);
    }
    return true;
}

// "(k,v)(k,v)..." into pairs; false on anything else.
bool parsePairs(const std::string& p_str, std::vector<KeyVal>& p_vecOut) {
    size_t i = 0;
    // Reads one number at the shared position i and leaves i just behind it, so the caller goes on
    // with the next separator.
    auto number = [&](long long& p_nOut) {
        size_t nStart = i;
        if (i < p_str.size() && p_str[i] == '-') ++i;
        size_t nDigits = i;
        while (i < p_str.size() && std::isdigit(static_cast<unsigned char>(p_str[i]))) ++i;
        // Refuses a lone "-" and more than 11 characters. Eleven is the length of -2147483648, the
        // longest value that can be valid, and the cap keeps std::stoll from throwing on overflow.
        if (i == nDigits || i - nStart > 11) return false;
        p_nOut = std::stoll(p_str.substr(nStart, i - nStart));
        return true;
    };
    if (p_str.empty()) return false;
    while (i < p_str.size()) {
        long long nKey = 0;
        long long nVal = 0;
        // The order of the tests matters: each i >= size check guards the read that follows it,
        // and i moves as they run. For "(8000,1)" i goes to 1 after '(', 5 after the key, 6 after
        // ',', 7 after the value and 8 after ')', which ends the loop.
        if (p_str[i++] != '(' || !number(nKey) || i >= p_str.size() || p_str[i++] != ',' || !number(nVal) ||
            i >= p_str.size() || p_str[i++] != ')')
            return false;
        // Both numbers must fit their fields, so the casts below lose nothing: the key is an
        // unsigned and the value a signed 32-bit number.
        if (nKey < 0 || nKey > UINT32_MAX || nVal < INT32_MIN || nVal > INT32_MAX) return false;
        p_vecOut.push_back({static_cast<u32>(nKey), static_cast<s32>(nVal)});
    }
    return true;
}

}  // namespace

// Fills p_stSet for the other commands. On failure it leaves the message in strError, so callers
// just return CTL_FAILED.
bool ctlDescribe(CtlContext& p_stCtx, SensorControlSet& p_stSet) {
    bool bOk = false;
    // The range queries of a description are the tool's own look-up, not
    // the command's traffic: not shown, unless other calls wait unshown.
    CtlJournal& objJournal = p_stCtx.pSession->journal();
    // Has to be read before the description, whose own range queries would otherwise count as
    // pending calls.
    bool bNothingPending = objJournal.pendingIspCalls() == 0 && objJournal.pendingVideoCalls() == 0;
    {
        // The block limits the muting to the description; later calls to the library are outside
        // its scope.
        CtlMute objMute(p_stCtx.pSession->muteLibrary());
        bOk = describeSensorControls(p_stCtx.pSession->controller(), p_stSet);
    }
    if (bNothingPending) objJournal.skip();
    if (!bOk) p_stCtx.strError = "the controller is not initialised";
    return bOk;
}

// Parses into a local vector and swaps it in only on success, so a bad string leaves p_vecOut
// untouched and a good one replaces its content instead of adding to it.
bool ctlParamPairs(const std::string& p_strText, std::vector<KeyVal>& p_vecOut) {
    std::vector<KeyVal> vecOut;
    if (!parsePairs(p_strText, vecOut)) return false;
    p_vecOut.swap(vecOut);
    return true;
}

// The reverse of ctlParamPairs: the pairs 8000/1 and 8001/-2 become "(8000,1)(8001,-2)". An empty
// list gives an empty string, which ctlParamPairs refuses.
std::string ctlParamString(const std::vector<KeyVal>& p_vecValues) {
    std::string strOut;
    for (const KeyVal& stKv : p_vecValues)
        strOut += "(" + std::to_string(stKv.key) + "," + std::to_string(stKv.value) + ")";
    return strOut;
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
        // Only a bracketed list is taken apart and checked here; other text goes straight to
        // getParameters, whose refusal gives the usage error below.
        if (strIds.size() >= 2 && strIds.front() == '(' && strIds.back() == ')') {
            SensorControlSet stSet;
            if (!ctlDescribe(p_stCtx, stSet)) return CTL_FAILED;
            std::istringstream objIds(strIds.substr(1, strIds.size() - 2));
            std::string strId;
            while (std::getline(objIds, strId, ',')) {
                // Trims blanks on both sides. For a part made of blanks alone find_first_not_of
                // returns npos, so this erase clears the string, and npos + 1 wraps to 0 in the
                // next one, which is harmless on an empty string.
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
    // The result is not checked: if the string does not parse, "values" is empty while
    // "parameters" still carries the text as the controller gave it.
    ctlParamPairs(strOut, vecPairs);
    if (p_stCtx.bJson) {
        ctlWrite(
            ctlJsonText({{"schema", CTL_JSON_SCHEMA}, {"parameters", strOut}, {"values", ctlJsonValues(vecPairs)}}));
        return CTL_OK;
    }
    ctlPrintf("%s\n", strOut.c_str());
    return CTL_OK;
}

int cmdList(CtlContext& p_stCtx, const CtlArgs& p_vecArgsIn) {
    // A copy, because takeFlag removes the flags it finds and the caller's arguments are const.
    CtlArgs vecArgs(p_vecArgsIn);
    bool bMenus = takeFlag(vecArgs, "--menus") || takeFlag(vecArgs, "-L");
    bool bAll = takeFlag(vecArgs, "--all");
    // takeFlag stands on the left of the || so that --table is stripped even when --all is given;
    // otherwise it would be left over and be taken for the filter.
    bool bTable = takeFlag(vecArgs, "--table") || bAll;
    if (!ctlArgCount(p_stCtx, vecArgs, 0, 1, "list [--menus] [--table] [--all] [FILTER]")) return CTL_USAGE;
    std::string strFilter = vecArgs.empty() ? "" : lower(vecArgs[0]);
    SensorControlSet stSet;
    if (!ctlDescribe(p_stCtx, stSet)) return CTL_FAILED;
    std::vector<SensorControl> vecShown;
    for (const SensorControl& st : stSet.vecControls) {
        // Without --table or --all only controls in the style are listed, even if the filter names
        // another one.
        if ((bTable || st.has(SNS_CTL_IN_STYLE)) && matches(st, strFilter)) vecShown.push_back(st);
    }
    if (p_stCtx.bJson) {
        // Copied whole so that everything in the set except the list of controls reaches the JSON
        // output unchanged.
        SensorControlSet stShown = stSet;
        stShown.vecControls = vecShown;
        nlohmann::json objOut = ctlJsonControls(stShown);
        if (bAll) objOut["status"] = ctlJsonStatus(ctlStatusOf(*p_stCtx.pSession));
        ctlWrite(ctlJsonText(objOut));
        return CTL_OK;
    }
    // In text form --all prints three parts in order: status, controls with their menus, schemes.
    // A failing status ends the command before the controls are printed.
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
    SensorControlSet stSet;
    if (!ctlDescribe(p_stCtx, stSet)) return CTL_FAILED;
    // The values are collected first and printed afterwards, so an unknown or valueless key late
    // in the list fails the command without partial output.
    std::vector<KeyVal> vecValues;
    for (const std::string& strArg : p_vecArgs) {
        u32 nKey = 0;
        if (!ctlResolveKey(&stSet, strArg, nKey, p_stCtx.strError)) return CTL_FAILED;
        int nVal = 0;
        if (!p_stCtx.pSession->controller().getParameter(static_cast<int>(nKey), nVal))
            return ctlFail(p_stCtx, CTL_FAILED, ctlKeyLabel(nKey) + " has no value: the schemes do not store it");
        vecValues.push_back({nKey, nVal});
    }
    if (p_stCtx.bJson) {
        ctlWrite(ctlJsonText({{"schema", CTL_JSON_SCHEMA}, {"values", ctlJsonValues(vecValues)}}));
        return CTL_OK;
    }
    for (const KeyVal& stKv : vecValues) ctlPrintf("%s = %d\n", ctlKeyLabel(stKv.key).c_str(), stKv.value);
    return CTL_OK;
}

// Parses and checks the whole line into vecValues, then sends the pairs one by one in the order
// given.
int cmdSet(CtlContext& p_stCtx, const CtlArgs& p_vecArgsIn) {
    CtlArgs vecArgs(p_vecArgsIn);
    bool bRecord = !takeFlag(vecArgs, "--no-record");
    bool bForce = takeFlag(vecArgs, "--force");
    if (!ctlArgCount(p_stCtx, vecArgs, 1, SIZE_MAX, "set [--no-record] [--force] KEY=VALUE...")) return CTL_USAGE;
    SensorControlSet stSet;
    if (!ctlDescribe(p_stCtx, stSet)) return CTL_FAILED;
    std::vector<KeyVal> vecValues;
    // Every value is checked before the first is sent.
    if (!parseAssignments(p_stCtx, stSet, vecArgs, bForce, vecValues))
        return p_stCtx.strError.rfind("expected KEY=VALUE", 0) == 0 ? CTL_USAGE : CTL_FAILED;
    if (bForce) ctlLog("sensorctl: --force: values are sent as given, not checked\n");
    std::vector<KeyVal> vecDone;
    for (const KeyVal& stKv : vecValues) {
        int nRet = p_stCtx.pSession->controller().setParameter(static_cast<int>(stKv.key), stKv.value, bRecord);
        // Stops at the first value the controller refuses. Those sent before it stay applied, and
        // in text form their lines have already been printed.
        if (nRet != SNS_SUCCESS) {
            return ctlFail(p_stCtx, CTL_FAILED,
                           "setting " + ctlKeyLabel(stKv.key) + " to " + std::to_string(stKv.value) + " failed (" +
                               std::to_string(nRet) + ")");
        }
        vecDone.push_back(stKv);
        if (!p_stCtx.bJson)
            ctlPrintf("%s = %d%s%s\n", ctlKeyLabel(stKv.key).c_str(), stKv.value, bRecord ? "" : " (not recorded)",
                      bForce ? " (forced, not checked)" : "");
    }
    if (p_stCtx.bJson)
        ctlWrite(ctlJsonText({{"schema", CTL_JSON_SCHEMA},
                              {"values", ctlJsonValues(vecDone)},
                              {"recorded", bRecord},
                              {"forced", bForce}}));
    return CTL_OK;
}

// Unlike cmdSet, it hands the controller one string in a single call; vecPairs serves only for
// checking and for the JSON report.
int cmdSetParams(CtlContext& p_stCtx, const CtlArgs& p_vecArgsIn) {
    CtlArgs vecArgs(p_vecArgsIn);
    bool bRecord = !takeFlag(vecArgs, "--no-record");
    bool bForce = takeFlag(vecArgs, "--force");
    if (!ctlArgCount(p_stCtx, vecArgs, 1, 1, "set-params [--no-record] [--force] (KEY,VALUE)(KEY,VALUE)..."))
        return CTL_USAGE;
    std::vector<KeyVal> vecPairs;
    // The syntax is checked even with --force, which skips only the validation of keys and values.
    if (!ctlParamPairs(vecArgs[0], vecPairs))
        return ctlFail(p_stCtx, CTL_USAGE, "bad parameter string '" + vecArgs[0] + "', expected (KEY,VALUE)...");
    if (bForce) {
        ctlLog("sensorctl: --force: values are sent as given, not checked\n");
    } else {
        SensorControlSet stSet;
        if (!ctlDescribe(p_stCtx, stSet)) return CTL_FAILED;
        // All pairs are validated before setParameters is called, so a refused one means nothing
        // was sent.
        for (const KeyVal& stKv : vecPairs) {
            const SensorControl* pCtl = stSet.find(stKv.key);
            // A read-only value passed back unchanged (a saved parameter string) is no change.
            if (pCtl && pCtl->eType == SensorControlType::ReadOnly && pCtl->has(SNS_CTL_STORED) &&
                pCtl->nValue == stKv.value)
                continue;
            SensorValidation stVerdict = stSet.validate(stKv.key, stKv.value);
            if (!stVerdict.ok())
                return ctlFail(p_stCtx, CTL_FAILED,
                               "refused: " + stVerdict.strMessage + " (--force sends it unchecked)");
        }
    }
    int nRet = p_stCtx.pSession->controller().setParameters(vecArgs[0], bRecord);
    if (nRet != SNS_SUCCESS) {
        // A negative result is read as the negated number of the key that failed: -8001 points at
        // key 8001. It is widened before the sign change because negating INT_MIN as an int would
        // overflow.
        std::string strAt = nRet < 0 ? " at " + ctlKeyLabel(static_cast<u32>(-static_cast<long long>(nRet))) : "";
        return ctlFail(p_stCtx, CTL_FAILED, "parameter string failed" + strAt + " (" + std::to_string(nRet) + ")");
    }
    if (p_stCtx.bJson) {
        ctlWrite(ctlJsonText({{"schema", CTL_JSON_SCHEMA},
                              {"values", ctlJsonValues(vecPairs)},
                              {"recorded", bRecord},
                              {"forced", bForce}}));
        return CTL_OK;
    }
    ctlPrintf("applied %s%s%s\n", vecArgs[0].c_str(), bRecord ? "" : " (not recorded)",
              bForce ? " (forced, not checked)" : "");
    return CTL_OK;
}
