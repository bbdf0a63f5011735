// SPDX-License-Identifier: Apache-2.0
// The save / restore / reset family: flush, restore of one key, discard and
// factory reset.
#include <cstdio>
#include <cstdint>
#include <sstream>
#include <string>
#include "CtlOutput.h"
#include "CtlCommandFns.h"
#include "OpsJson.h"
#include "OpsKeys.h"
#include "CtlMute.h"
#include "SensorKeyTable.h"

namespace {

// Turns the save-side subcommands into controller calls. Each command checks its argument count
// first, acts through the session's controller, and ends either in ctlReport with CTL_OK or in
// ctlFail with a reason. The flush path needs the most care: it reads the scheme number, flushes,
// and on failure looks the result code up in the table built from this type. Both the restore of a
// key and the failure path of "ae" consult the control description to tell a key that is not
// stored from a call that failed.
struct FlushReason {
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

}  // namespace

int cmdFlush(CtlContext& p_stCtx, const CtlArgs& p_vecArgs) {
    if (!ctlArgCount(p_stCtx, p_vecArgs, 0, 0, "flush")) return CTL_USAGE;
    CtlSession& objSession = *p_stCtx.pSession;
    // Read before the flush, so that the failure text and the report both name the scheme that was
    // current when the command came in.
    int nScheme = -1;
    objSession.controller().getParamScheme(nScheme);
    int nRet = objSession.controller().flush();
    if (nRet != SNS_SUCCESS) {
        // Stays in the message for a code the table does not list; a listed one replaces it, so
        // 507 reads "the time window does not end after it starts".
        std::string strWhy = "refused";
        for (const FlushReason& stReason : g_astFlushReasons)
            if (stReason.nCode == nRet) strWhy = stReason.szWhy;
        // -1 is also a failed store: a row whose window checks out was refused by the flash.
        if (nRet == -1 && objSession.controller().paramCheck() == SNS_SUCCESS)
            strWhy = "the scheme file could not be written (it keeps its old content)";
        return ctlFail(
            p_stCtx, CTL_FAILED,
            "flush of scheme " + std::to_string(nScheme) + " failed (" + std::to_string(nRet) + "): " + strWhy);
    }
    // User schemes are 0 to schemeSum() - 1. With a sum of 4, scheme 3 has a file to report, while
    // scheme 4 takes this branch and reports a null file.
    if (nScheme < 0 || static_cast<u32>(nScheme) >= objSession.schemeSum()) {
        ctlReport(p_stCtx, {{"scheme", nScheme}, {"file", nullptr}},
                  ctlFormat("scheme %d is the factory scheme: nothing written\n", nScheme));
    } else {
        std::string strFile = objSession.schemeFile(nScheme);
        ctlReport(p_stCtx, {{"scheme", nScheme}, {"file", strFile}},
                  ctlFormat("scheme %d written to %s\n", nScheme, strFile.c_str()));
    }
    return CTL_OK;
}

int cmdRestore(CtlContext& p_stCtx, const CtlArgs& p_vecArgs) {
    if (!ctlArgCount(p_stCtx, p_vecArgs, 1, 1, "restore KEY|ae")) return CTL_USAGE;
    ISensorController& objCtl = p_stCtx.pSession->controller();
    // "ae" is tested before the argument is resolved as a key, so it never reaches ctlKeyArg.
    if (p_vecArgs[0] == "ae") {
        if (!objCtl.restoreAeMode()) {
            // The library sends the exposure mode first; a fixed lens has no focus mode in the schemes.
            SensorControlSet stSet;
            // If the description cannot be had, pFocus is null and the general failure text below
            // is used instead of a guess about the lens.
            const SensorControl* pFocus = ctlDescribe(p_stCtx, stSet) ? stSet.find(KEY_AUTO_FOCUS_MODE) : nullptr;
            if (pFocus && !pFocus->has(SNS_CTL_STORED))
                return ctlFail(p_stCtx, CTL_FAILED,
                               "exposure mode sent again, but " + ctlKeyLabel(KEY_AUTO_FOCUS_MODE) +
                                   " is not a key of the schemes (the style has no focus mode: a fixed lens?)");
            return ctlFail(p_stCtx, CTL_FAILED, "restoring exposure and focus mode failed");
        }
        ctlReport(p_stCtx, {{"ae", true}, {"key", nullptr}, {"name", nullptr}},
                  "exposure mode and focus mode sent again\n");
        return CTL_OK;
    }
    u32 nKey = 0;
    if (!ctlKeyArg(p_stCtx, p_vecArgs[0], nKey)) return CTL_FAILED;
    // Refused here rather than by the library's report.
    SensorControlSet stSet;
    if (!ctlDescribe(p_stCtx, stSet)) return CTL_FAILED;
    // pCtl points into stSet, and the report at the end still reads its name, so stSet has to stay
    // alive and unchanged until then.
    const SensorControl* pCtl = stSet.find(nKey);
    if (!pCtl || !pCtl->has(SNS_CTL_STORED))
        return ctlFail(p_stCtx, CTL_FAILED, ctlKeyLabel(nKey) + " is not a key of the schemes");
    int nRet = objCtl.restore(static_cast<int>(nKey));
    if (nRet == -1) return ctlFail(p_stCtx, CTL_FAILED, ctlKeyLabel(nKey) + " is not a key of the schemes");
    if (nRet != SNS_SUCCESS)
        return ctlFail(p_stCtx, CTL_FAILED,
                       "restoring " + ctlKeyLabel(nKey) + " failed (" + std::to_string(nRet) + ")");
    // The name is JSON null, not an empty string, for a key without one.
    ctlReport(p_stCtx,
              {{"ae", false},
               {"key", nKey},
               {"name", pCtl->strKeyName.empty() ? nlohmann::json(nullptr) : nlohmann::json(pCtl->strKeyName)}},
              ctlKeyLabel(nKey) + " sent again\n");
    return CTL_OK;
}

int cmdDiscard(CtlContext& p_stCtx, const CtlArgs& p_vecArgs) {
    if (!ctlArgCount(p_stCtx, p_vecArgs, 0, 0, "discard")) return CTL_USAGE;
    if (!p_stCtx.pSession->controller().resetToLastParameters())
        return ctlFail(p_stCtx, CTL_FAILED, "reloading the current scheme's file failed");
    // Asked after the reload, so the report names the scheme in force once the changes are gone.
    int nScheme = -1;
    p_stCtx.pSession->controller().getParamScheme(nScheme);
    ctlReport(p_stCtx, {{"discarded", true}, {"scheme", nScheme}}, "unsaved changes dropped\n");
    return CTL_OK;
}

int cmdFactoryReset(CtlContext& p_stCtx, const CtlArgs& p_vecArgs) {
    if (!ctlArgCount(p_stCtx, p_vecArgs, 0, 0, "factory-reset")) return CTL_USAGE;
    // Declared outside the block because the mute object must be destroyed before the outcome is
    // reported, while the result has to outlive it.
    bool bOk = false;
    {
        // The reset starts the controller again, with the same console lines.
        CtlMute objMute(p_stCtx.pSession->muteLibrary());
        bOk = p_stCtx.pSession->controller().resetParameters();
    }
    if (!bOk) return ctlFail(p_stCtx, CTL_FAILED, "factory reset failed");
    int nScheme = -1;
    p_stCtx.pSession->controller().getParamScheme(nScheme);
    ctlReport(p_stCtx, {{"factory_reset", true}, {"scheme", nScheme}},
              "factory values applied, scheme files rewritten\n");
    return CTL_OK;
}
