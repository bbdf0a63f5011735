// SPDX-License-Identifier: Apache-2.0
// Commands on the simulated camera: its ISP's day/night state, its clock and
// the ranges its ISP reports.
#include <cstdio>
#include "cli/Output.h"
#include "cli/CommandFns.h"
#include "ops/Keys.h"
#include "sim/Day.h"
#include "IspCommands.h"
#include "sim/Controls.h"

// These commands change what the simulated camera tells the controller: its day/night state, its
// clock and the ranges its ISP reports. Each one validates its words first and returns CTL_OK
// without changing anything when the context is only checking a script. When really run, it hands
// the values to an ops function and reports the outcome as JSON or text. The day/night and range
// commands act on the session's ISP channel, while the clock call takes no session.
int cmdSimDayNight(CtlContext& p_stCtx, const CtlArgs& p_vecArgs) {
    if (!ctlArgCount(p_stCtx, p_vecArgs, 1, 1, "sim-dn STATE")) return CTL_USAGE;
    if (ctlChecking(p_stCtx)) {
        int nState = 0;
        return ctlParseDnState(p_vecArgs[0], nState)
                   ? CTL_OK
                   : ctlFail(p_stCtx, CTL_USAGE,
                             "bad day/night state '" + p_vecArgs[0] + "' (day, night or a number from 0)");
    }
    // opsSimDayNight reads the word again itself and returns the number through nState, so the
    // check above and this call have to accept the same words.
    int nState = 0;
    OpsResult stResult = opsSimDayNight(p_stCtx.pSession->ispChannel(), p_vecArgs[0], nState);
    if (!stResult.ok()) return ctlOpsFail(p_stCtx, stResult);
    ctlReport(p_stCtx, {{"daynight", nState}, {"state", ctlDnStateName(nState)}},
              ctlFormat("simulated day/night state %d (%s)\n", nState, ctlDnStateName(nState)));
    return CTL_OK;
}

int cmdSimClock(CtlContext& p_stCtx, const CtlArgs& p_vecArgs) {
    if (!ctlArgCount(p_stCtx, p_vecArgs, 1, 1, "sim-clock HH:MM[:SS]|real")) return CTL_USAGE;
    if (ctlChecking(p_stCtx)) {
        int nHour = 0, nMinute = 0, nSecond = 0;
        // "real" is accepted before ctlParseClock sees it, as it is no time of day.
        return p_vecArgs[0] == "real" || ctlParseClock(p_vecArgs[0], nHour, nMinute, nSecond)
                   ? CTL_OK
                   : ctlFail(p_stCtx, CTL_USAGE, "bad time '" + p_vecArgs[0] + "', expected HH:MM[:SS] or real");
    }
    bool bFixed = false;
    std::string strClock;
    OpsResult stResult = opsSimClock(p_vecArgs[0], bFixed, strClock);
    if (!stResult.ok()) return ctlOpsFail(p_stCtx, stResult);
    // With bFixed false there is no set time to show, so the JSON clock is null and strClock is
    // left out.
    if (!bFixed) {
        ctlReport(p_stCtx, {{"clock", nullptr}, {"real", true}}, "simulated clock follows the real one\n");
        return CTL_OK;
    }
    ctlReport(p_stCtx, {{"clock", strClock}, {"real", false}}, "simulated clock " + strClock + "\n");
    return CTL_OK;
}

int cmdSimRange(CtlContext& p_stCtx, const CtlArgs& p_vecArgs) {
    if (!ctlArgCount(p_stCtx, p_vecArgs, 3, 3, "sim-range CMD DEFAULT ITEM[,ITEM...]")) return CTL_USAGE;
    int nCmd = 0;
    int nDefault = 0;
    std::vector<s32> vecItems;
    if (!ctlIntArg(p_stCtx, p_vecArgs[0], "command", nCmd) || !ctlIntArg(p_stCtx, p_vecArgs[1], "default", nDefault))
        return CTL_USAGE;
    // The sign is tested before the cast to u32 below, where -1 would turn into command
    // 4294967295.
    if (nCmd < 0) return ctlFail(p_stCtx, CTL_USAGE, "bad command '" + p_vecArgs[0] + "'");
    if (!opsSimRangeItems(p_vecArgs[2], vecItems)) {
        return ctlFail(p_stCtx, CTL_USAGE,
                       "bad items '" + p_vecArgs[2] + "', expected up to " + std::to_string(IA_DYNAMIC_ITEMS_MAX) +
                           " values such as 1,2,5 or 0..10");
    }
    // The check comes this late so that a bad number or item list is found while checking too;
    // only the change to the ISP is held back.
    if (ctlChecking(p_stCtx)) return CTL_OK;
    opsSimRange(p_stCtx.pSession->ispChannel(), static_cast<u32>(nCmd), nDefault, vecItems);
    ctlReport(p_stCtx, {{"cmd", nCmd}, {"default", nDefault}, {"items", vecItems}},
              ctlFormat("simulated ISP range of %d: default %d, %zu items\n", nCmd, nDefault, vecItems.size()));
    return CTL_OK;
}
