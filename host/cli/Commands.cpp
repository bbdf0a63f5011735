// SPDX-License-Identifier: Apache-2.0
#include "cli/Commands.h"
#include <cstdio>
#include "cli/CommandFns.h"
#include "ops/Json.h"
#include "ops/Keys.h"
#include "cli/Output.h"
#include "sim/Mute.h"
#include "QVFile.h"

namespace {

// Commands that parse --json themselves, among their other options.
const char* const g_aszOwnJsonCommands[] = {"simulate"};

}  // namespace

// The lock object ends with this call, so true describes that moment only; the caller holds
// nothing afterwards.
bool ctlFolderLockUsable() {
    QVFileLock objLock(SNS_STORE_LOCK);
    return objLock.held();
}

std::string ctlFolderLockText(const std::string& p_strWhat) {
    return std::string("the folder lock ") + SNS_STORE_LOCK +
           " cannot be taken (a read-only work folder, or something other than a file at that path)" + p_strWhat +
           "; to recover, make the work folder writable or remove what stands at the lock's path, or give --root "
           "another folder";
}

int ctlFail(CtlContext& p_stCtx, int p_nResult, const std::string& p_strError) {
    p_stCtx.strError = p_strError;
    return p_nResult;
}

// The operations are built on first use and kept in the context, so later calls within one command
// share them until runCtlCommand() resets the pointer. The session pointer is used without a test,
// so it must be set.
SensorOps& ctlOps(CtlContext& p_stCtx) {
    if (p_stCtx.pOps) return *p_stCtx.pOps;
    CtlSession* pSession = p_stCtx.pSession;
    p_stCtx.pOps = std::make_shared<SensorOps>(pSession->controller(), pSession->cameraId());
    // The lambda captures the raw session pointer and not the context, so the session must outlive
    // the operations stored in pOps.
    p_stCtx.pOps->setLibraryCall([pSession](SensorOps::Call p_eCall, const std::function<void()>& p_fnCall) {
        // The range queries of a description are the tool's own look-up, not
        // the command's traffic: not shown, unless other calls wait unshown.
        CtlJournal& objJournal = pSession->journal();
        // This is decided before the call, because the call itself adds to the pending counts.
        // With three ISP calls already waiting, a Describe is not skipped, since skipping would
        // hide those three as well.
        bool bSkip = p_eCall == SensorOps::Call::Describe && objJournal.pendingIspCalls() == 0 &&
                     objJournal.pendingVideoCalls() == 0;
        {
            CtlMute objMute(pSession->muteLibrary());
            p_fnCall();
        }
        if (bSkip) objJournal.skip();
    });
    return *p_stCtx.pOps;
}

int ctlOpsFail(CtlContext& p_stCtx, const OpsResult& p_stResult) {
    // Whatever is not named here ends as CTL_FAILED, a success code included, so pass only results
    // already known to have failed.
    int nResult = p_stResult.eCode == OpsCode::BadInput                                             ? CTL_USAGE
                  : p_stResult.eCode == OpsCode::UnknownKey || p_stResult.eCode == OpsCode::Refused ? CTL_REFUSED
                                                                                                    : CTL_FAILED;
    return ctlFail(p_stCtx, nResult, p_stResult.strMessage);
}

int runCtlCommand(CtlContext& p_stCtx, const std::string& p_strName, const std::vector<std::string>& p_vecArgs) {
    p_stCtx.strError.clear();
    p_stCtx.pOps.reset();
    // --json among a command's arguments is for that command only.
    std::vector<std::string> vecArgs;
    // Starting from the context's flag keeps a --json given before the command in force; an
    // argument can only switch it on.
    bool bJson = p_stCtx.bJson;
    for (const std::string& strArg : p_vecArgs) {
        if (strArg == "--json")
            bJson = true;
        else
            vecArgs.push_back(strArg);
    }
    // The old flag is saved before it is overwritten below, and the destructor puts it back on
    // each return path. In a shell, "get --json" followed by "get" therefore prints JSON once and
    // plain text after.
    struct JsonScope {
        CtlContext& stCtx;
        bool bSaved;
        ~JsonScope() { stCtx.bJson = bSaved; }
    } objScope{p_stCtx, p_stCtx.bJson};
    p_stCtx.bJson = bJson;
    const CtlCommand* pCmd = findCtlCommand(p_strName);
    if (!pCmd) return ctlFail(p_stCtx, CTL_USAGE, "unknown command '" + p_strName + "' (see: sensorctl help)");
    // Help is answered before the tests for a null pfnRun and an open session, so it also works
    // for rows that main runs and when there is no controller.
    if (ctlAsksHelp(vecArgs)) {
        if (!ctlChecking(p_stCtx)) ctlWrite(ctlCommandHelp(*pCmd));
        return CTL_OK;
    }
    if (!pCmd->pfnRun) return ctlFail(p_stCtx, CTL_USAGE, "'" + p_strName + "' cannot run here");
    if (!p_stCtx.pSession || !p_stCtx.pSession->isOpen())
        return ctlFail(p_stCtx, CTL_FAILED, "no controller for '" + p_strName + "'");
    // Commands that read --json among their own options get it there.
    for (const char* szName : g_aszOwnJsonCommands)
        if (bJson && p_strName == szName) vecArgs.push_back("--json");
    // A command listed in g_aszOwnJsonCommands gets a single --json at the end of its arguments,
    // however often it was typed, and also when only the context's flag was set.
    return pCmd->pfnRun(p_stCtx, vecArgs);
}

// Only the last case mentions --force; a "not-on-camera" result is reported without that hint.
std::string ctlRefusalText(const std::string& p_strResult, const std::string& p_strMessage) {
    if (p_strResult == "unknown-key" || p_strResult == "bad-value") return p_strMessage;
    if (p_strResult == "not-on-camera") return "refused: " + p_strMessage;
    return "refused: " + p_strMessage + " (--force sends it unchecked)";
}

namespace {

std::string words(const std::vector<std::string>& p_vecCmd) {
    std::string strOut;
    for (const std::string& str : p_vecCmd) strOut += (strOut.empty() ? "" : " ") + str;
    return strOut;
}

}  // namespace

// p_nStep counts from 0 and the text from 1: index 1 in a chain of three gives "step 2 of 3 (...):
// ". A single command gets no prefix.
std::string ctlChainStep(const CtlChain& p_vecChain, size_t p_nStep) {
    if (p_vecChain.size() < 2) return "";
    return "step " + std::to_string(p_nStep + 1) + " of " + std::to_string(p_vecChain.size()) + " (" +
           words(p_vecChain[p_nStep]) + "): ";
}

// p_nStep is also the number of steps before it, so 2 lists the chain's entries 0 and 1 as "steps
// 1 to 2". It must not exceed the chain's size.
std::string ctlChainDone(const CtlChain& p_vecChain, size_t p_nStep) {
    if (p_nStep == 0) return "";
    std::string strDone;
    for (size_t i = 0; i < p_nStep; ++i) strDone += (strDone.empty() ? "" : ", ") + words(p_vecChain[i]);
    return p_nStep == 1 ? "; step 1 took effect (" + strDone + ")"
                        : "; steps 1 to " + std::to_string(p_nStep) + " took effect (" + strDone + ")";
}

// Both limits are inclusive. Only the error line is set here; the result code is left to the
// caller.
bool ctlArgCount(CtlContext& p_stCtx, const CtlArgs& p_vecArgs, size_t p_nMin, size_t p_nMax, const char* p_szUsage) {
    if (p_vecArgs.size() >= p_nMin && p_vecArgs.size() <= p_nMax) return true;
    p_stCtx.strError = std::string("usage: ") + p_szUsage;
    return false;
}

// Only the message survives a failure, so the caller cannot tell an unknown key from bad input by
// the return value.
bool ctlKeyArg(CtlContext& p_stCtx, const std::string& p_strArg, u32& p_nKey) {
    OpsResult stResult = ctlOps(p_stCtx).resolveKey(p_strArg, p_nKey);
    if (!stResult.ok()) p_stCtx.strError = stResult.strMessage;
    return stResult.ok();
}

bool ctlIntArg(CtlContext& p_stCtx, const std::string& p_strArg, const char* p_szWhat, int& p_nOut) {
    if (ctlParseInt(p_strArg, p_nOut)) return true;
    p_stCtx.strError = std::string("bad ") + p_szWhat + " '" + p_strArg + "'";
    return false;
}

// The document is taken by value, so adding "schema" leaves the caller's copy alone. It must be a
// JSON object or null, as indexing another type by name throws.
void ctlReport(CtlContext& p_stCtx, nlohmann::json p_objDoc, const std::string& p_strText) {
    if (!p_stCtx.bJson) {
        ctlWrite(p_strText);
        return;
    }
    p_objDoc["schema"] = CTL_JSON_SCHEMA;
    ctlWrite(ctlJsonText(p_objDoc));
}
