// SPDX-License-Identifier: Apache-2.0
// Commands on the simulated camera: its ISP's day/night state, its clock and
// the ranges its ISP reports.
#include <cstdio>
#include "CtlOutput.h"
#include "CtlCommandFns.h"
#include "OpsKeys.h"
#include "OpsDay.h"
#include "Simulator.h"

namespace {

// "1,2,5" or "0..10" or a mix ("0..3,7").
bool parseItems(const std::string& p_strText, std::vector<s32>& p_vecOut) {
    // For "0..3,7" the first part is "0..3" and nPos moves to 5, where "7" is read, giving 0, 1,
    // 2, 3, 7. The loop condition allows nPos to equal the length, so what follows a trailing
    // comma is still parsed, not silently dropped.
    size_t nPos = 0;
    while (nPos <= p_strText.size()) {
        size_t nComma = p_strText.find(',', nPos);
        std::string strPart = p_strText.substr(nPos, nComma == std::string::npos ? std::string::npos : nComma - nPos);
        // A part without dots becomes a range of one value. With dots both ends must parse and be
        // in order, so "5..2" is refused.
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
        // Counted in a wider type, since an int would overflow on the step past a range that ends
        // at the largest int.
        for (long long n = nFirst; n <= nLast; ++n) {
            // Tested before each value is added, so a huge range such as 0..2000000000 stops at
            // the limit instead of filling memory. p_vecOut may then hold part of the list, so a
            // caller must not use it after false.
            if (p_vecOut.size() >= IA_DYNAMIC_ITEMS_MAX) return false;
            p_vecOut.push_back(static_cast<s32>(n));
        }
        if (nComma == std::string::npos) break;
        nPos = nComma + 1;
    }
    return !p_vecOut.empty();
}

}  // namespace

int cmdSimDayNight(CtlContext& p_stCtx, const CtlArgs& p_vecArgs) {
    if (!ctlArgCount(p_stCtx, p_vecArgs, 1, 1, "sim-dn STATE")) return CTL_USAGE;
    int nState = 0;
    if (!ctlParseDnState(p_vecArgs[0], nState))
        return ctlFail(p_stCtx, CTL_USAGE,
                       "bad day/night state '" + p_vecArgs[0] + "' (day, night or a number from 0)");
    sim::setDayNight(p_stCtx.pSession->ispChannel(), nState);
    ctlReport(p_stCtx, {{"daynight", nState}, {"state", ctlDnStateName(nState)}},
              ctlFormat("simulated day/night state %d (%s)\n", nState, ctlDnStateName(nState)));
    return CTL_OK;
}

int cmdSimClock(CtlContext& p_stCtx, const CtlArgs& p_vecArgs) {
    if (!ctlArgCount(p_stCtx, p_vecArgs, 1, 1, "sim-clock HH:MM[:SS]|real")) return CTL_USAGE;
    // Handled before ctlParseClock, as the word is no time; it reports a null clock.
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
    // Padded to two digits, so 7, 5 and 0 are reported as "07:05:00".
    std::string strClock = ctlFormat("%02d:%02d:%02d", nHour, nMinute, nSecond);
    ctlReport(p_stCtx, {{"clock", strClock}, {"real", false}}, "simulated clock " + strClock + "\n");
    return CTL_OK;
}

int cmdSimRange(CtlContext& p_stCtx, const CtlArgs& p_vecArgs) {
    if (!ctlArgCount(p_stCtx, p_vecArgs, 3, 3, "sim-range CMD DEFAULT ITEM[,ITEM...]")) return CTL_USAGE;
    int nCmd = 0;
    int nDefault = 0;
    std::vector<s32> vecItems;
    // All arguments are parsed before setIspRange is called, so a bad one leaves the simulated
    // range unchanged.
    if (!ctlIntArg(p_stCtx, p_vecArgs[0], "command", nCmd) || !ctlIntArg(p_stCtx, p_vecArgs[1], "default", nDefault))
        return CTL_USAGE;
    // Refused because the command is passed on as unsigned, where -1 would turn into 4294967295.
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
