// SPDX-License-Identifier: Apache-2.0
// Commands on the UI texts and the ranges: the style the web UI reads, and
// the ranges the controller answers.
#include <algorithm>
#include <cstdio>
#include <sstream>
#include "CtlCommandFns.h"
#include "CtlMute.h"
#include "CtlOutput.h"
#include "OpsJson.h"
#include "OpsKeys.h"
#include "OpsStyle.h"
#include "SensorKeyTraits.h"

namespace {

// The settings whose ranges the controller answers.
std::vector<int> rangedKeys() {
    // Walks the traits table by index until it answers null, so the result follows the table's
    // order and a setting newly marked as ranged joins without a change here.
    std::vector<int> vec;
    for (u32 i = 0; keyTraitsAt(i) != nullptr; ++i)
        if (keyTraitsAt(i)->bRanged) vec.push_back(static_cast<int>(keyTraitsAt(i)->nKey));
    return vec;
}

// Puts a space before each entry once there is text, so "a" and "b" give "a b" and an empty list
// gives an empty string.
std::string joined(const std::vector<std::string>& p_vec) {
    std::string strOut;
    for (const std::string& str : p_vec) strOut += (strOut.empty() ? "" : " ") + str;
    return strOut;
}

}  // namespace

int cmdStyle(CtlContext& p_stCtx, const CtlArgs& p_vecArgs) {
    if (!ctlArgCount(p_stCtx, p_vecArgs, 0, 1, "style [TAB]")) return CTL_USAGE;
    std::string strStyle;
    {
        // Muted for the fetch alone; the block ends before the command writes its own output.
        CtlMute objMute(p_stCtx.pSession->muteLibrary());
        strStyle = p_stCtx.pSession->controller().getUIStyleFile();
    }
    const std::vector<std::string> vecTabs = ctlStyleTabs(strStyle);
    // Reads p_vecArgs[0], so it may be called only when a tab was named. Both callers make sure of
    // that.
    auto noTab = [&]() {
        return ctlFail(p_stCtx, CTL_USAGE,
                       "no tab '" + p_vecArgs[0] + "' in the UI style (tabs: " + joined(vecTabs) + ")");
    };
    if (p_stCtx.bJson) {
        // Checked before the document is built, so an unknown tab yields the usage error and no
        // JSON.
        if (!p_vecArgs.empty() && std::find(vecTabs.begin(), vecTabs.end(), p_vecArgs[0]) == vecTabs.end())
            return noTab();
        std::vector<CtlStyleSetting> vecSettings;
        // A style that does not parse is no failure of the command: the result goes out as
        // "well_formed", and the status stays CTL_OK.
        bool bParsed = ctlParseStyle(strStyle, vecSettings);
        nlohmann::json objTabs = nlohmann::json::array();
        for (const std::string& strTabKey : vecTabs) {
            // With a tab named, the document describes that tab alone.
            if (!p_vecArgs.empty() && strTabKey != p_vecArgs[0]) continue;
            size_t nCount = 0;
            for (const CtlStyleSetting& st : vecSettings) nCount += st.strTab == strTabKey ? 1 : 0;
            objTabs.push_back({{"key", strTabKey}, {"settings", nCount}});
        }
        ctlWrite(ctlJsonText({{"schema", CTL_JSON_SCHEMA},
                              {"well_formed", bParsed},
                              {"bytes", strStyle.size()},
                              {"settings", vecSettings.size()},
                              {"tabs", objTabs}}));
        return CTL_OK;
    }
    if (p_vecArgs.empty()) {
        ctlPrintf("%s\n", strStyle.c_str());
        return CTL_OK;
    }
    std::string strTab;
    // The text form has no check against vecTabs; a failed extraction leads to the same message.
    if (!ctlStyleTab(strStyle, p_vecArgs[0], strTab)) return noTab();
    ctlPrintf("%s", strTab.c_str());
    return CTL_OK;
}

int cmdRange(CtlContext& p_stCtx, const CtlArgs& p_vecArgs) {
    // All names are resolved before the first range is asked for, so one unknown key ends the
    // command with nothing printed.
    std::vector<int> vecCmds;
    for (const std::string& strArg : p_vecArgs) {
        u32 nKey = 0;
        if (!ctlKeyArg(p_stCtx, strArg, nKey)) return CTL_FAILED;
        vecCmds.push_back(static_cast<int>(nKey));
    }
    const std::vector<int> vecRanged = rangedKeys();
    // Without keys: every ranged setting, and one the ISP lists no range for
    // (the focus limit of a fixed lens) is told, not a failure.
    bool bAsked = !vecCmds.empty();
    // bAsked is settled before this line fills the list, otherwise the default run would look like
    // a request for each key.
    if (!bAsked) vecCmds = vecRanged;
    std::string strMissing;
    nlohmann::json objRanges = nlohmann::json::array();
    for (int nCmd : vecCmds) {
        int nDefault = 0;
        std::string strRange;
        bool bFound = false;
        // Keys outside the ranged settings are not sent to the controller. They keep bFound false
        // and get their own explanation below.
        bool bAnswered = std::find(vecRanged.begin(), vecRanged.end(), nCmd) != vecRanged.end();
        if (bAnswered) {
            CtlMute objMute(p_stCtx.pSession->muteLibrary());
            bFound = p_stCtx.pSession->controller().getSensorParamRange(nCmd, nDefault, strRange);
        }
        std::vector<int> vecItems;
        // Splits the answer at white space, so "0 1 2" gives three items and an empty answer none;
        // reading stops at the first thing that is not an integer.
        std::istringstream objItems(strRange);
        for (int nItem = 0; objItems >> nItem;) vecItems.push_back(nItem);
        // Added before the test of bFound, so a key without a range still has its entry in the
        // JSON document.
        if (p_stCtx.bJson) objRanges.push_back(ctlJsonRange(static_cast<u32>(nCmd), bFound, nDefault, vecItems));
        if (!bFound) {
            // The controller answers only these; the ISP's other ranges trim the style.
            std::string strWhy = bAnswered ? "the ISP lists none for it"
                                           : "the controller reports ranges for 49 50 82 1537 only; other ranges "
                                             "trim the style's items (see: list -L)";
            if (!p_stCtx.bJson)
                ctlPrintf("%s: no range (%s)\n", ctlKeyLabel(static_cast<u32>(nCmd)).c_str(), strWhy.c_str());
            // Only keys the user named count as missing, gathered as "49, 82". The loop goes on,
            // so the remaining keys are still answered.
            if (bAsked) strMissing += (strMissing.empty() ? "" : ", ") + std::to_string(nCmd);
            continue;
        }
        if (!p_stCtx.bJson)
            ctlPrintf("%s: default %d, allowed %s\n", ctlKeyLabel(static_cast<u32>(nCmd)).c_str(), nDefault,
                      strRange.c_str());
    }
    if (p_stCtx.bJson) ctlWrite(ctlJsonText({{"schema", CTL_JSON_SCHEMA}, {"ranges", objRanges}}));
    // Comes after the output, so the ranges that were found are delivered even when the command
    // ends in failure.
    if (!strMissing.empty()) return ctlFail(p_stCtx, CTL_FAILED, "no range reported for " + strMissing);
    return CTL_OK;
}
