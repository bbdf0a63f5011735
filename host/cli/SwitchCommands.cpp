// SPDX-License-Identifier: Apache-2.0
// Commands on schemes and on what switches them: the scheme and the mode,
// sensor passes and the ISP's day/night state.
#include <cstdio>
#include "cli/Output.h"
#include "cli/CommandFns.h"
#include "ops/Keys.h"
#include "sim/Day.h"
#include "Simulator.h"

namespace {

// Schemes can be switched by hand, by turning automatic switching on or off, or by running sensor
// passes, and the day/night state can be read. Arguments are checked before the dry-run test, so a
// script check finds bad ones without touching the controller. Changes to the scheme and mode go
// through SensorOps, while passes are run by the session. After a change of mode or a run of
// passes, the value reported is read back from the controller.
const int MAX_PASSES = 1000;

}  // namespace

// Without an argument the current scheme is shown; with one it is selected. The session must exist
// even for a check, because the upper limit comes from its schemeSum.
int cmdScheme(CtlContext& p_stCtx, const CtlArgs& p_vecArgs) {
    if (!ctlArgCount(p_stCtx, p_vecArgs, 0, 1, "scheme [N]")) return CTL_USAGE;
    CtlSession& objSession = *p_stCtx.pSession;
    int nScheme = -1;
    if (p_vecArgs.empty()) {
        if (ctlChecking(p_stCtx)) return CTL_OK;
        objSession.controller().getParamScheme(nScheme);
        // The test for a negative number comes first, as -1 cast to u32 would be 4294967295.
        bool bFactory = nScheme >= 0 && static_cast<u32>(nScheme) == objSession.schemeSum();
        ctlReport(p_stCtx, {{"scheme", nScheme}, {"factory", bFactory}, {"selected", false}},
                  ctlFormat("scheme %d%s\n", nScheme, bFactory ? " (factory)" : ""));
        return CTL_OK;
    }
    if (!ctlIntArg(p_stCtx, p_vecArgs[0], "scheme", nScheme)) return CTL_USAGE;
    // The limit itself is allowed, since it is the factory scheme: with a sum of 4, the numbers 0
    // to 4 are accepted and 5 is refused.
    if (nScheme < 0 || static_cast<u32>(nScheme) > objSession.schemeSum()) {
        return ctlFail(p_stCtx, CTL_USAGE,
                       "scheme " + p_vecArgs[0] + " out of range 0.." + std::to_string(objSession.schemeSum()));
    }
    if (ctlChecking(p_stCtx)) return CTL_OK;
    SensorOps& objOps = ctlOps(p_stCtx);
    OpsResult stResult = objOps.selectScheme(nScheme);
    if (!stResult.ok()) return ctlFail(p_stCtx, CTL_FAILED, stResult.strMessage);
    bool bFactory = static_cast<u32>(nScheme) == objSession.schemeSum();
    ctlReport(p_stCtx, {{"scheme", nScheme}, {"factory", bFactory}, {"selected", true}},
              ctlFormat("scheme %d selected\n", nScheme));
    // The choice lives in memory only: say what the next start does.
    static const char* const s_aszModes[] = {"normal: scheme 0", "schedule: by the time windows",
                                             "daynight: by the day/night state"};
    int nMode = objOps.schemeState().nSchemeMode;
    ctlLog(
        "sensorctl: note: scheme %d is current for this run only: each start picks the scheme from the scheme "
        "mode (%s)\n",
        nScheme, nMode >= 0 && nMode <= 2 ? s_aszModes[nMode] : std::to_string(nMode).c_str());
    return CTL_OK;
}

// Shows the mode, after setting it first if 0 or 1 is given. Other numbers are refused before
// SensorOps is called.
int cmdMode(CtlContext& p_stCtx, const CtlArgs& p_vecArgs) {
    if (!ctlArgCount(p_stCtx, p_vecArgs, 0, 1, "mode [0|1]")) return CTL_USAGE;
    ISensorController& objCtl = p_stCtx.pSession->controller();
    int nMode = -1;
    if (!p_vecArgs.empty()) {
        if (p_vecArgs[0] != "0" && p_vecArgs[0] != "1")
            return ctlFail(p_stCtx, CTL_USAGE, "bad mode '" + p_vecArgs[0] + "', expected 0 or 1");
        // A check with an argument has to stop here, before the switch is made; the second test
        // below serves the call without one.
        if (ctlChecking(p_stCtx)) return CTL_OK;
        OpsResult stResult = ctlOps(p_stCtx).setAutoSwitching(p_vecArgs[0] == "1");
        if (!stResult.ok()) return ctlFail(p_stCtx, CTL_FAILED, stResult.strMessage);
    }
    if (ctlChecking(p_stCtx)) return CTL_OK;
    // Read after the change, so the report gives the controller's own mode and not the argument.
    objCtl.getParamMode(nMode);
    if (!p_vecArgs.empty())
        ctlLog(
            "sensorctl: note: the mode is not stored: each start switches automatically when the scheme mode "
            "(KEY_SCHEME_MODE, stored with flush of scheme 0) is schedule or daynight\n");
    ctlReport(p_stCtx, {{"mode", nMode}, {"auto_switching", nMode != 0}},
              ctlFormat("mode %d (%s)\n", nMode,
                        nMode != 0 ? "the sensor thread switches schemes" : "no automatic switching"));
    return CTL_OK;
}

// Runs one pass unless told otherwise, and reports the scheme that is current afterwards, since a
// pass may have switched it.
int cmdPass(CtlContext& p_stCtx, const CtlArgs& p_vecArgs) {
    if (!ctlArgCount(p_stCtx, p_vecArgs, 0, 1, "pass [N]")) return CTL_USAGE;
    int nPasses = 1;
    if (!p_vecArgs.empty() && !ctlIntArg(p_stCtx, p_vecArgs[0], "pass count", nPasses)) return CTL_USAGE;
    // The limit bounds how long one command can take; 0 and negative counts are refused as well.
    if (nPasses < 1 || nPasses > MAX_PASSES)
        return ctlFail(p_stCtx, CTL_USAGE, "pass count out of range 1.." + std::to_string(MAX_PASSES));
    if (ctlChecking(p_stCtx)) return CTL_OK;
    p_stCtx.pSession->runPasses(nPasses);
    int nScheme = -1;
    p_stCtx.pSession->controller().getParamScheme(nScheme);
    ctlReport(p_stCtx, {{"passes", nPasses}, {"scheme", nScheme}},
              ctlFormat("%d sensor pass%s run\n", nPasses, nPasses == 1 ? "" : "es"));
    return CTL_OK;
}

// Asks the controller for the state, unlike cmdSimDayNight, which sets it on the simulated ISP.
int cmdDayNight(CtlContext& p_stCtx, const CtlArgs& p_vecArgs) {
    if (!ctlArgCount(p_stCtx, p_vecArgs, 0, 0, "daynight")) return CTL_USAGE;
    if (ctlChecking(p_stCtx)) return CTL_OK;
    int nState = 0;
    if (!p_stCtx.pSession->controller().getDNState(nState))
        return ctlFail(p_stCtx, CTL_FAILED, "reading the day/night state failed");
    ctlReport(p_stCtx, {{"daynight", nState}, {"state", ctlDnStateName(nState)}},
              ctlFormat("day/night state %d (%s)\n", nState, ctlDnStateName(nState)));
    return CTL_OK;
}
