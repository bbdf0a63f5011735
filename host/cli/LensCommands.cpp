// SPDX-License-Identifier: Apache-2.0
// Commands on the direct lens controls: the lens actions, zoom and focus.
#include <algorithm>
#include <cstdio>
#include <sstream>
#include "cli/Output.h"
#include "cli/CommandFns.h"
#include "ops/Json.h"
#include "ops/Keys.h"
#include "sim/Mute.h"
#include "ops/Style.h"
#include "SensorKeyTraits.h"

namespace {

// Carries out the lens, zoom and focus commands by calling the session's controller. Each command
// first checks its argument count and values, then returns early if ctlChecking() says this is
// only a check, and only after that touches the controller and reports. That order lets a bad
// argument in a chain be refused before anything moves. Usage errors give CTL_USAGE, a false from
// the controller gives CTL_FAILED.
typedef bool (ISensorController::*LensAction)();

struct LensRow {
    const char* szName;
    LensAction pfnAction;
    u32 nKey;  // the style's key of the action: without it the camera has no such lens part
};

// The one list of actions: cmdLens builds its usage text, its lookup and its error message from
// it, so a new action needs only a row here.
const LensRow g_astLensActions[] = {
    {"focus-far", &ISensorController::focusFar, KEY_FOCUS_FAR},
    {"focus-near", &ISensorController::focusNear, KEY_FOCUS_NEAR},
    {"iris-up", &ISensorController::irisUp, KEY_IRIS_UP},
    {"iris-down", &ISensorController::irisDown, KEY_IRIS_DOWN},
    {"zoom-in", &ISensorController::zoomIn, KEY_ZOOM_IN},
    {"zoom-out", &ISensorController::zoomOut, KEY_ZOOM_OUT},
};

// Shared form of the show-or-set commands over one lens value.
int showOrSet(CtlContext& p_stCtx, const CtlArgs& p_vecArgs, const char* p_szUsage, const char* p_szWhat,
              const char* p_szJsonKey, bool (ISensorController::*p_pfnGet)(int&),
              bool (ISensorController::*p_pfnSet)(int)) {
    // No argument means show, one means set. The two member pointers choose the controller value,
    // and the same text names it in messages and output.
    if (!ctlArgCount(p_stCtx, p_vecArgs, 0, 1, p_szUsage)) return CTL_USAGE;
    ISensorController& objCtl = p_stCtx.pSession->controller();
    int nVal = 0;
    if (p_vecArgs.empty()) {
        if (ctlChecking(p_stCtx)) return CTL_OK;
        if (!(objCtl.*p_pfnGet)(nVal))
            return ctlFail(p_stCtx, CTL_FAILED, std::string("reading the ") + p_szWhat + " failed");
        ctlReport(p_stCtx, {{p_szJsonKey, nVal}, {"set", false}}, ctlFormat("%s %d\n", p_szWhat, nVal));
        return CTL_OK;
    }
    // Parsed before the checking return, so a malformed number is found in the check already.
    if (!ctlIntArg(p_stCtx, p_vecArgs[0], p_szWhat, nVal)) return CTL_USAGE;
    if (ctlChecking(p_stCtx)) return CTL_OK;
    if (!(objCtl.*p_pfnSet)(nVal))
        return ctlFail(p_stCtx, CTL_FAILED, std::string("setting the ") + p_szWhat + " failed");
    ctlReport(p_stCtx, {{p_szJsonKey, nVal}, {"set", true}}, ctlFormat("%s %d set\n", p_szWhat, nVal));
    return CTL_OK;
}

}  // namespace

int cmdLens(CtlContext& p_stCtx, const CtlArgs& p_vecArgs) {
    std::string strNames;
    for (const LensRow& stRow : g_astLensActions) strNames += (strNames.empty() ? "" : "|") + std::string(stRow.szName);
    std::string strUsage = "lens " + strNames;
    if (!ctlArgCount(p_stCtx, p_vecArgs, 1, 1, strUsage.c_str())) return CTL_USAGE;
    for (const LensRow& stRow : g_astLensActions) {
        if (p_vecArgs[0] != stRow.szName) continue;
        if (ctlChecking(p_stCtx)) return CTL_OK;
        // The outer parentheses are needed: a call binds tighter than .*, so the member pointer
        // must be joined to its object first.
        if (!(p_stCtx.pSession->controller().*stRow.pfnAction)())
            return ctlFail(p_stCtx, CTL_FAILED, "lens " + p_vecArgs[0] + " failed");
        // The ISP takes the command whatever the lens; a style without the
        // action is a camera without that motor.
        SensorOps& objOps = ctlOps(p_stCtx);
        // When describe() fails the key counts as absent, so the note below appears then too. It
        // is only a note: the action was already accepted and the command still returns CTL_OK.
        const SensorControl* pCtl = objOps.describe().ok() ? objOps.control(stRow.nKey) : nullptr;
        if (!pCtl || !pCtl->has(SNS_CTL_IN_STYLE))
            ctlLog("sensorctl: note: this camera's style has no %s (%s): the lens did not move (a fixed lens?)\n",
                   ctlKeyLabel(stRow.nKey).c_str(), stRow.szName);
        ctlReport(p_stCtx, {{"lens", stRow.szName}}, ctlFormat("lens %s done\n", stRow.szName));
        return CTL_OK;
    }
    // Reached only when no row matched, in a check as well as in a real run.
    return ctlFail(p_stCtx, CTL_USAGE, "unknown lens action '" + p_vecArgs[0] + "' (" + strNames + ")");
}

// Does not use showOrSet, because reading returns two values, the position and the zoom belonging
// to it.
int cmdZoom(CtlContext& p_stCtx, const CtlArgs& p_vecArgs) {
    if (!ctlArgCount(p_stCtx, p_vecArgs, 0, 1, "zoom [POSITION]")) return CTL_USAGE;
    ISensorController& objCtl = p_stCtx.pSession->controller();
    int nPosition = 0;
    if (!p_vecArgs.empty()) {
        if (!ctlIntArg(p_stCtx, p_vecArgs[0], "zoom position", nPosition)) return CTL_USAGE;
        if (ctlChecking(p_stCtx)) return CTL_OK;
        if (!objCtl.setZoomValue(nPosition)) return ctlFail(p_stCtx, CTL_FAILED, "setting the zoom position failed");
        // Setting yields no zoom value, so it is reported as null; the keys stay the same as when
        // showing.
        ctlReport(p_stCtx, {{"zoom_position", nPosition}, {"zoom", nullptr}, {"set", true}},
                  ctlFormat("zoom position %d set\n", nPosition));
        return CTL_OK;
    }
    if (ctlChecking(p_stCtx)) return CTL_OK;
    // The zoom value stays at -1 when the position lies beyond the lens table.
    int nZoom = -1;
    if (!objCtl.getZoomValue(nPosition, nZoom)) return ctlFail(p_stCtx, CTL_FAILED, "reading the zoom position failed");
    // The zoom is in thousandths: 2050 prints as 2.050x, from 2050 / 1000 = 2 and 2050 % 1000 =
    // 50. Without the zero padding of %03d it would read 2.50x.
    std::string strText =
        nZoom < 0 ? ctlFormat("zoom position %d (beyond the lens table)\n", nPosition)
                  : ctlFormat("zoom position %d, zoom %d (%d.%03dx)\n", nPosition, nZoom, nZoom / 1000, nZoom % 1000);
    // Both branches are wrapped in json because the conditional operator needs one common type for
    // null and a number.
    ctlReport(p_stCtx,
              {{"zoom_position", nPosition},
               {"zoom", nZoom < 0 ? nlohmann::json(nullptr) : nlohmann::json(nZoom)},
               {"set", false}},
              strText);
    return CTL_OK;
}

int cmdFocus(CtlContext& p_stCtx, const CtlArgs& p_vecArgs) {
    return showOrSet(p_stCtx, p_vecArgs, "focus [POSITION]", "focus position", "focus_position",
                     &ISensorController::getFocusValue, &ISensorController::setFocusValue);
}

// The mode is handled as a plain integer: text that is not a number ends as CTL_USAGE, while a
// number the controller turns down ends as CTL_FAILED.
int cmdFocusMode(CtlContext& p_stCtx, const CtlArgs& p_vecArgs) {
    return showOrSet(p_stCtx, p_vecArgs, "focus-mode [MODE]", "focus mode", "focus_mode",
                     &ISensorController::getFocusMode, &ISensorController::setFocusMode);
}
