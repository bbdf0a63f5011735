// SPDX-License-Identifier: Apache-2.0
// Commands on schemes and on what switches them: the scheme and the mode,
// sensor passes, and the simulator's day/night state, clock and ranges.
#include <cstdio>
#include "CtlOutput.h"
#include "CtlCommandFns.h"
#include "OpsKeys.h"
#include "OpsDay.h"
#include "Simulator.h"

namespace {

// Each command checks its argument count first and returns CTL_USAGE for malformed arguments
// before it changes anything. It then acts on the session's controller, or through the sim::
// functions on the simulator, and hands ctlReport one result in two forms: JSON fields and a line
// of text. The scheme, mode, pass and daynight commands go through the session, while the sim-
// commands set what the simulated hardware or clock will answer. The factory scheme has the index
// schemeSum(), one past the last user scheme, which the range checks and the "factory" field rely
// on.
const int MAX_PASSES = 1000;

// Any state but 0 counts as night, so a state of 2 is named "night" too; the callers print the
// number beside the name to keep the two apart.
const char* dayNightName(int p_nState) { return p_nState != 0 ? "night" : "day"; }

// "1,2,5" or "0..10" or a mix ("0..3,7").
bool parseItems(const std::string& p_strText, std::vector<s32>& p_vecOut) {
    size_t nPos = 0;
    // The <= matters for a trailing comma: in "1," the second round starts at nPos 2, which equals
    // the size, and hands an empty part to ctlParseInt instead of dropping it silently.
    while (nPos <= p_strText.size()) {
        size_t nComma = p_strText.find(',', nPos);
        std::string strPart = p_strText.substr(nPos, nComma == std::string::npos ? std::string::npos : nComma - nPos);
        // For "0..3,7" the first part "0..3" splits into 0 and 3 and adds 0, 1, 2 and 3; the next
        // part "7" has no dots, so first and last are both 7 and it adds one item.
        size_t nDots = strPart.find("..");
        int nFirst = 0;
        int nLast = 0;
        if (nDots == std::string::npos) {
            if (!ctlParseInt(strPart, nFirst)) return false;
            nLast = nFirst;
        } else if (!ctlParseInt(strPart.substr(0, nDots), nFirst) || !ctlParseInt(strPart.substr(nDots + 2), nLast) ||
                   nLast < nFirst) {
            return false;
        }
        // The counter is wider than int because a range that ends at INT_MAX would otherwise
        // overflow on the last ++n.
        for (long long n = nFirst; n <= nLast; ++n) {
            // Tested before each push, so a range such as 0..2000000000 stops at the limit instead
            // of filling memory. The items added so far stay in p_vecOut, which the caller must
            // ignore on false.
            if (p_vecOut.size() >= IA_DYNAMIC_ITEMS_MAX) return false;
            p_vecOut.push_back(static_cast<s32>(n));
        }
        if (nComma == std::string::npos) break;
        nPos = nComma + 1;
    }
    return !p_vecOut.empty();
}

}  // namespace

// Without an argument it reads the current scheme, with one it selects it; the "selected" field
// tells a JSON reader which of the two happened.
int cmdScheme(CtlContext& p_stCtx, const CtlArgs& p_vecArgs) {
    if (!ctlArgCount(p_stCtx, p_vecArgs, 0, 1, "scheme [N]")) return CTL_USAGE;
    CtlSession& objSession = *p_stCtx.pSession;
    int nScheme = -1;
    if (p_vecArgs.empty()) {
        objSession.controller().getParamScheme(nScheme);
        // The sign is tested before the cast, because -1 as u32 becomes 4294967295 and could not
        // be compared sensibly with the scheme count.
        bool bFactory = nScheme >= 0 && static_cast<u32>(nScheme) == objSession.schemeSum();
        ctlReport(p_stCtx, {{"scheme", nScheme}, {"factory", bFactory}, {"selected", false}},
                  ctlFormat("scheme %d%s\n", nScheme, bFactory ? " (factory)" : ""));
        return CTL_OK;
    }
    if (!ctlIntArg(p_stCtx, p_vecArgs[0], "scheme", nScheme)) return CTL_USAGE;
    // Equality is let through because that index is the factory scheme: with 4 user schemes, 0..3
    // are theirs, 4 is the factory one and 5 is refused.
    if (nScheme < 0 || static_cast<u32>(nScheme) > objSession.schemeSum()) {
        return ctlFail(p_stCtx, CTL_USAGE,
                       "scheme " + p_vecArgs[0] + " out of range 0.." + std::to_string(objSession.schemeSum()));
    }
    if (!objSession.controller().setParamScheme(nScheme))
        return ctlFail(p_stCtx, CTL_FAILED, "selecting scheme " + p_vecArgs[0] + " failed");
    bool bFactory = static_cast<u32>(nScheme) == objSession.schemeSum();
    ctlReport(p_stCtx, {{"scheme", nScheme}, {"factory", bFactory}, {"selected", true}},
              ctlFormat("scheme %d selected\n", nScheme));
    return CTL_OK;
}

int cmdMode(CtlContext& p_stCtx, const CtlArgs& p_vecArgs) {
    if (!ctlArgCount(p_stCtx, p_vecArgs, 0, 1, "mode [0|1]")) return CTL_USAGE;
    ISensorController& objCtl = p_stCtx.pSession->controller();
    int nMode = -1;
    if (!p_vecArgs.empty()) {
        // Compared as text, so "01" or "+1" is refused although it would read as a number.
        if (p_vecArgs[0] != "0" && p_vecArgs[0] != "1")
            return ctlFail(p_stCtx, CTL_USAGE, "bad mode '" + p_vecArgs[0] + "', expected 0 or 1");
        objCtl.setParamMode(p_vecArgs[0] == "1" ? 1 : 0);
    }
    // Read back after a change too, so the report shows the mode the controller holds and not the
    // one asked for.
    objCtl.getParamMode(nMode);
    ctlReport(p_stCtx, {{"mode", nMode}, {"auto_switching", nMode != 0}},
              ctlFormat("mode %d (%s)\n", nMode,
                        nMode != 0 ? "the sensor thread switches schemes" : "no automatic switching"));
    return CTL_OK;
}

int cmdPass(CtlContext& p_stCtx, const CtlArgs& p_vecArgs) {
    if (!ctlArgCount(p_stCtx, p_vecArgs, 0, 1, "pass [N]")) return CTL_USAGE;
    int nPasses = 1;
    if (!p_vecArgs.empty() && !ctlIntArg(p_stCtx, p_vecArgs[0], "pass count", nPasses)) return CTL_USAGE;
    // Keeps the count within 1..MAX_PASSES before runPasses starts; zero and negative counts end
    // here.
    if (nPasses < 1 || nPasses > MAX_PASSES)
        return ctlFail(p_stCtx, CTL_USAGE, "pass count out of range 1.." + std::to_string(MAX_PASSES));
    p_stCtx.pSession->runPasses(nPasses);
    int nScheme = -1;
    // Read after the passes so that the JSON report names the scheme in force once they are done;
    // the text line leaves it out.
    p_stCtx.pSession->controller().getParamScheme(nScheme);
    ctlReport(p_stCtx, {{"passes", nPasses}, {"scheme", nScheme}},
              ctlFormat("%d sensor pass%s run\n", nPasses, nPasses == 1 ? "" : "es"));
    return CTL_OK;
}

int cmdDayNight(CtlContext& p_stCtx, const CtlArgs& p_vecArgs) {
    if (!ctlArgCount(p_stCtx, p_vecArgs, 0, 0, "daynight")) return CTL_USAGE;
    int nState = 0;
    if (!p_stCtx.pSession->controller().getDNState(nState))
        return ctlFail(p_stCtx, CTL_FAILED, "reading the day/night state failed");
    ctlReport(p_stCtx, {{"daynight", nState}, {"state", dayNightName(nState)}},
              ctlFormat("day/night state %d (%s)\n", nState, dayNightName(nState)));
    return CTL_OK;
}

// Sets the state on the session's own ISP channel and reports the parsed number without reading it
// back; cmdDayNight is the command that asks the controller.
int cmdSimDayNight(CtlContext& p_stCtx, const CtlArgs& p_vecArgs) {
    if (!ctlArgCount(p_stCtx, p_vecArgs, 1, 1, "sim-dn STATE")) return CTL_USAGE;
    int nState = 0;
    if (!ctlParseDnState(p_vecArgs[0], nState))
        return ctlFail(p_stCtx, CTL_USAGE,
                       "bad day/night state '" + p_vecArgs[0] + "' (day, night or a number from 0)");
    sim::setDayNight(p_stCtx.pSession->ispChannel(), nState);
    ctlReport(p_stCtx, {{"daynight", nState}, {"state", dayNightName(nState)}},
              ctlFormat("simulated day/night state %d (%s)\n", nState, dayNightName(nState)));
    return CTL_OK;
}

int cmdSimClock(CtlContext& p_stCtx, const CtlArgs& p_vecArgs) {
    if (!ctlArgCount(p_stCtx, p_vecArgs, 1, 1, "sim-clock HH:MM[:SS]|real")) return CTL_USAGE;
    // The word "real" is taken before the time is parsed, and the JSON report then has a null
    // clock because no fixed time applies.
    if (p_vecArgs[0] == "real") {
        sim::useRealClock();
        ctlReport(p_stCtx, {{"clock", nullptr}, {"real", true}}, "simulated clock follows the real one\n");
        return CTL_OK;
    }
    int nHour = 0;
    int nMinute = 0;
    int nSecond = 0;
    if (!ctlParseClock(p_vecArgs[0], nHour, nMinute, nSecond))
        return ctlFail(p_stCtx, CTL_USAGE, "bad time '" + p_vecArgs[0] + "', expected HH:MM[:SS] or real");
    sim::setClock(nHour, nMinute, nSecond);
    std::string strClock = ctlFormat("%02d:%02d:%02d", nHour, nMinute, nSecond);
    ctlReport(p_stCtx, {{"clock", strClock}, {"real", false}}, "simulated clock " + strClock + "\n");
    return CTL_OK;
}

// All three arguments are parsed before setIspRange is called, so a bad one leaves the simulated
// range as it was.
int cmdSimRange(CtlContext& p_stCtx, const CtlArgs& p_vecArgs) {
    if (!ctlArgCount(p_stCtx, p_vecArgs, 3, 3, "sim-range CMD DEFAULT ITEM[,ITEM...]")) return CTL_USAGE;
    int nCmd = 0;
    int nDefault = 0;
    std::vector<s32> vecItems;
    if (!ctlIntArg(p_stCtx, p_vecArgs[0], "command", nCmd) || !ctlIntArg(p_stCtx, p_vecArgs[1], "default", nDefault))
        return CTL_USAGE;
    // Must come before the cast to u32 below, which would turn -1 into the command number
    // 4294967295.
    if (nCmd < 0) return ctlFail(p_stCtx, CTL_USAGE, "bad command '" + p_vecArgs[0] + "'");
    if (!parseItems(p_vecArgs[2], vecItems)) {
        return ctlFail(p_stCtx, CTL_USAGE,
                       "bad items '" + p_vecArgs[2] + "', expected up to " + std::to_string(IA_DYNAMIC_ITEMS_MAX) +
                           " values such as 1,2,5 or 0..10");
    }
    sim::setIspRange(p_stCtx.pSession->ispChannel(), static_cast<u32>(nCmd), nDefault, vecItems);
    ctlReport(p_stCtx, {{"cmd", nCmd}, {"default", nDefault}, {"items", vecItems}},
              ctlFormat("simulated ISP range of %d: default %d, %zu items\n", nCmd, nDefault, vecItems.size()));
    return CTL_OK;
}
