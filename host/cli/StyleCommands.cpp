// SPDX-License-Identifier: Apache-2.0
// Commands on the UI texts and the ranges: the style the web UI reads, and
// the ranges the controller answers.
#include <algorithm>
#include <cstdio>
#include <sstream>
#include "cli/CommandFns.h"
#include "sim/Mute.h"
#include "cli/Output.h"
#include "ops/Json.h"
#include "ops/Keys.h"
#include "ops/Style.h"

namespace {

// The UI style and the ranges of single settings are shown here, as text or JSON. The style
// command reads the whole style from the controller, then prints all of it, one tab of it, or a
// JSON summary that counts settings by tab. The range command resolves its keys first, asks
// SensorOps for each range and explains why a range is missing. A key the user named that has no
// range makes the command fail, but only after the other ranges are shown.
std::string joined(const std::vector<std::string>& p_vec) {
    std::string strOut;
    for (const std::string& str : p_vec) strOut += (strOut.empty() ? "" : " ") + str;
    return strOut;
}

}  // namespace

// Builds the key numbers separated by spaces, straight from SensorOps::rangedKeys, so the
// explanation in cmdRange follows that list when it changes.
std::string ctlRangedKeysText() {
    std::string strOut;
    for (u32 nKey : SensorOps::rangedKeys()) strOut += (strOut.empty() ? "" : " ") + std::to_string(nKey);
    return strOut;
}

int cmdStyle(CtlContext& p_stCtx, const CtlArgs& p_vecArgs) {
    if (!ctlArgCount(p_stCtx, p_vecArgs, 0, 1, "style [TAB]")) return CTL_USAGE;
    if (ctlChecking(p_stCtx)) return CTL_OK;
    std::string strStyle;
    {
        // objMute lives only for this block, so it is gone before anything is printed.
        CtlMute objMute(p_stCtx.pSession->muteLibrary());
        strStyle = p_stCtx.pSession->controller().getUIStyleFile();
    }
    const std::vector<std::string> vecTabs = ctlStyleTabs(strStyle);
    // Reads p_vecArgs[0], so it may be called only when a tab was named.
    auto noTab = [&]() {
        return ctlFail(p_stCtx, CTL_USAGE,
                       "no tab '" + p_vecArgs[0] + "' in the UI style (tabs: " + joined(vecTabs) + ")");
    };
    if (p_stCtx.bJson) {
        // The name is checked against the tab list here, since the loop below would merely skip
        // every tab and give an empty list for an unknown one.
        if (!p_vecArgs.empty() && std::find(vecTabs.begin(), vecTabs.end(), p_vecArgs[0]) == vecTabs.end())
            return noTab();
        std::vector<CtlStyleSetting> vecSettings;
        // A style that does not parse is still described: the result goes into "well_formed" and
        // does not end the command.
        bool bParsed = ctlParseStyle(strStyle, vecSettings);
        nlohmann::json objTabs = nlohmann::json::array();
        for (const std::string& strTabKey : vecTabs) {
            // With a tab named, the document describes that tab alone.
            if (!p_vecArgs.empty() && strTabKey != p_vecArgs[0]) continue;
            size_t nCount = 0;
            // Counts the settings whose tab key is this one; a tab with none is still listed, with
            // 0.
            for (const CtlStyleSetting& st : vecSettings) nCount += st.strTab == strTabKey ? 1 : 0;
            objTabs.push_back({{"key", strTabKey}, {"settings", nCount}});
        }
        // "bytes" and "settings" are for the whole style even when a tab is named; only "tabs" is
        // narrowed.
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
    if (!ctlStyleTab(strStyle, p_vecArgs[0], strTab)) return noTab();
    ctlPrintf("%s", strTab.c_str());
    return CTL_OK;
}

// Takes any number of keys. They are resolved before the check for a dry run, so an unknown key is
// refused while a script is checked, and the first one ends the command.
int cmdRange(CtlContext& p_stCtx, const CtlArgs& p_vecArgs) {
    SensorOps& objOps = ctlOps(p_stCtx);
    std::vector<u32> vecKeys;
    for (const std::string& strArg : p_vecArgs) {
        u32 nKey = 0;
        if (!ctlKeyArg(p_stCtx, strArg, nKey)) return CTL_REFUSED;
        vecKeys.push_back(nKey);
    }
    if (ctlChecking(p_stCtx)) return CTL_OK;
    // Without keys: every ranged setting, and one the ISP lists no range for
    // (the focus limit of a fixed lens) is told, not a failure.
    bool bAsked = !vecKeys.empty();
    if (!bAsked) vecKeys = SensorOps::rangedKeys();
    std::string strMissing;
    nlohmann::json objRanges = nlohmann::json::array();
    for (u32 nKey : vecKeys) {
        OpsRange stRange;
        objOps.range(nKey, stRange);
        // A key without a range gets its entry in the JSON as well, marked by bRanged.
        if (p_stCtx.bJson) objRanges.push_back(ctlJsonRange(nKey, stRange.bRanged, stRange.nDefault, stRange.vecItems));
        if (!stRange.bRanged) {
            // The controller answers only these; the ISP's other ranges trim the style.
            std::string strWhy = stRange.bAnswered ? "the ISP lists none for it"
                                                   : "the controller reports ranges for " + ctlRangedKeysText() +
                                                         " only; other ranges trim the style's items (see: list -L)";
            if (!p_stCtx.bJson) ctlPrintf("%s: no range (%s)\n", ctlKeyLabel(nKey).c_str(), strWhy.c_str());
            if (bAsked) strMissing += (strMissing.empty() ? "" : ", ") + std::to_string(nKey);
            continue;
        }
        if (!p_stCtx.bJson)
            ctlPrintf("%s: default %d, allowed %s\n", ctlKeyLabel(nKey).c_str(), stRange.nDefault,
                      stRange.strItems.c_str());
    }
    if (p_stCtx.bJson) ctlWrite(ctlJsonText({{"schema", CTL_JSON_SCHEMA}, {"ranges", objRanges}}));
    // This comes after the output on purpose: with three keys named and one lacking a range, the
    // other two are still shown and the result is CTL_FAILED.
    if (!strMissing.empty()) return ctlFail(p_stCtx, CTL_FAILED, "no range reported for " + strMissing);
    return CTL_OK;
}
