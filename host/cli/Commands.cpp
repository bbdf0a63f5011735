// SPDX-License-Identifier: Apache-2.0
#include "cli/Commands.h"
#include <cstdio>
#include "cli/CommandFns.h"
#include "ops/Json.h"
#include "ops/Keys.h"
#include "cli/Output.h"
#include "sim/Mute.h"
#include "sim/Workspace.h"

namespace {

// Built from the key definitions before the table that points into it.
const std::string g_strRangeHelp = "the ISP's default and allowed values (" + ctlRangedKeysText() + " answer)";

const CtlCommand g_arrCommands[] = {
    {"status", "", "controller, machine, module, current scheme and flags", cmdStatus},
    {"list", "[--menus] [--table] [--all] [FILTER]", "keys: type, min/max/step, default, value, flags (-l, -L)",
     cmdList},
    {"keys", "[FILTER]", "the key table: ISP command, handler, value, allowed items", cmdKeys},
    {"get", "KEY...", "values of keys (34, KEY_BRIGHTNESS, brightness or Brightness)", cmdGet},
    {"set", "[--no-record] [--force] KEY=VALUE...", "check and apply values (menu items by name)", cmdSet},
    {"set-params", "[--no-record] [--force] STRING", "check and apply a parameter string (34,60)(2337,40)",
     cmdSetParams},
    {"params", "[IDLIST]", "the current scheme, or the keys of an ID list (34,2337)", cmdParams},
    {"flush", "", "write the current scheme to its file", cmdFlush},
    {"restore", "KEY|ae", "send a stored value again (ae: exposure, focus mode)", cmdRestore},
    {"discard", "", "drop unsaved changes: apply the scheme's file again", cmdDiscard},
    {"factory-reset", "", "factory values applied, every scheme file rewritten", cmdFactoryReset},
    {"scheme", "[N]", "show or select the scheme (the last is the factory one)", cmdScheme},
    {"schemes", "[show|export N FILE|import N FILE|diff A B|copy A B]", "whole schemes: side by side, files, presets",
     cmdSchemes},
    {"mode", "[0|1]", "show or set the mode (1: automatic scheme switching)", cmdMode},
    {"pass", "[N]", "run N sensor passes now (default 1)", cmdPass},
    {"daynight", "", "the day/night state the ISP reports", cmdDayNight},
    {"style", "[TAB]", "the UI style text as the UI gets it now, or one tab", cmdStyle},
    {"range", "[KEY...]", g_strRangeHelp.c_str(), cmdRange},
    {"lens", "ACTION", "focus-far focus-near iris-up iris-down zoom-in zoom-out", cmdLens},
    {"zoom", "[POSITION]", "show (with the zoom value) or set the zoom position", cmdZoom},
    {"focus", "[POSITION]", "show or set the focus position", cmdFocus},
    {"focus-mode", "[MODE]", "show or set the focus mode", cmdFocusMode},
    {"version", "", "the camera version text", cmdVersion},
    {"sim-dn", "STATE", "simulator: the day/night state (day or 0, night or 1)", cmdSimDayNight},
    {"sim-clock", "HH:MM[:SS]|real", "simulator: fix the clock, or back to the real one", cmdSimClock},
    {"sim-range", "CMD DEFAULT ITEM[,ITEM...]", "simulator: a range the ISP reports", cmdSimRange},
    {"simulate", "[--from T] [--to T] [--step S] ...", "a simulated day: the scheme switches (see docs/web-console.md)",
     cmdSimulate},
    {"serve", "[--port N] [--listen ADDR] [--login] [--cert F --key F] [--onvif [--discovery P]]",
     "the web console (default 127.0.0.1:8080; Ctrl-C stops it); ONVIF under /onvif/", cmdServe},
    {"users", "list|add NAME LEVEL|remove NAME|passwd NAME",
     "the console's users (levels administrator, operator, user)", nullptr},
    {"demo", "", "scripted demonstration in a fresh work folder", nullptr},
    {"shell", "", "commands from standard input, one a line", nullptr},
    {"help", "", "this text", nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};

// Commands that parse --json themselves, among their other options.
const char* const g_aszOwnJsonCommands[] = {"simulate"};

std::string itemsText(const std::vector<s32>& p_vecItems) {
    // An even progression reads "a..b" (step 1) or "a..b/step".
    size_t nCount = p_vecItems.size();
    if (nCount >= 3) {
        s32 nStep = p_vecItems[1] - p_vecItems[0];
        bool bEven = nStep > 0;
        for (size_t i = 2; i < nCount && bEven; ++i) bEven = p_vecItems[i] - p_vecItems[i - 1] == nStep;
        if (bEven) {
            return std::to_string(p_vecItems[0]) + ".." + std::to_string(p_vecItems[nCount - 1]) +
                   (nStep == 1 ? "" : "/" + std::to_string(nStep));
        }
    }
    std::string strOut;
    for (s32 nItem : p_vecItems) strOut += (strOut.empty() ? "" : ",") + std::to_string(nItem);
    return strOut;
}

}  // namespace

const CtlCommand* ctlCommands() { return g_arrCommands; }

const CtlCommand* findCtlCommand(const std::string& p_strName) {
    for (const CtlCommand* p = g_arrCommands; p->szName; ++p) {
        if (p_strName == p->szName) return p;
    }
    return nullptr;
}

int ctlFail(CtlContext& p_stCtx, int p_nResult, const std::string& p_strError) {
    p_stCtx.strError = p_strError;
    return p_nResult;
}

SensorOps& ctlOps(CtlContext& p_stCtx) {
    if (p_stCtx.pOps) return *p_stCtx.pOps;
    CtlSession* pSession = p_stCtx.pSession;
    p_stCtx.pOps = std::make_shared<SensorOps>(pSession->controller(), pSession->cameraId());
    p_stCtx.pOps->setLibraryCall([pSession](SensorOps::Call p_eCall, const std::function<void()>& p_fnCall) {
        // The range queries of a description are the tool's own look-up, not
        // the command's traffic: not shown, unless other calls wait unshown.
        CtlJournal& objJournal = pSession->journal();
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
    return ctlFail(p_stCtx, p_stResult.eCode == OpsCode::BadInput ? CTL_USAGE : CTL_FAILED, p_stResult.strMessage);
}

int runCtlCommand(CtlContext& p_stCtx, const std::string& p_strName, const std::vector<std::string>& p_vecArgs) {
    p_stCtx.strError.clear();
    p_stCtx.pOps.reset();
    // --json among a command's arguments is for that command only.
    std::vector<std::string> vecArgs;
    bool bJson = p_stCtx.bJson;
    for (const std::string& strArg : p_vecArgs) {
        if (strArg == "--json")
            bJson = true;
        else
            vecArgs.push_back(strArg);
    }
    struct JsonScope {
        CtlContext& stCtx;
        bool bSaved;
        ~JsonScope() { stCtx.bJson = bSaved; }
    } objScope{p_stCtx, p_stCtx.bJson};
    p_stCtx.bJson = bJson;
    const CtlCommand* pCmd = findCtlCommand(p_strName);
    if (!pCmd) return ctlFail(p_stCtx, CTL_USAGE, "unknown command '" + p_strName + "' (see: sensorctl help)");
    if (!pCmd->pfnRun) return ctlFail(p_stCtx, CTL_USAGE, "'" + p_strName + "' cannot run here");
    if (!p_stCtx.pSession || !p_stCtx.pSession->isOpen())
        return ctlFail(p_stCtx, CTL_FAILED, "no controller for '" + p_strName + "'");
    // Commands that read --json among their own options get it there.
    for (const char* szName : g_aszOwnJsonCommands)
        if (bJson && p_strName == szName) vecArgs.push_back("--json");
    return pCmd->pfnRun(p_stCtx, vecArgs);
}

bool ctlArgCount(CtlContext& p_stCtx, const CtlArgs& p_vecArgs, size_t p_nMin, size_t p_nMax, const char* p_szUsage) {
    if (p_vecArgs.size() >= p_nMin && p_vecArgs.size() <= p_nMax) return true;
    p_stCtx.strError = std::string("usage: ") + p_szUsage;
    return false;
}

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

void ctlReport(CtlContext& p_stCtx, nlohmann::json p_objDoc, const std::string& p_strText) {
    if (!p_stCtx.bJson) {
        ctlWrite(p_strText);
        return;
    }
    p_objDoc["schema"] = CTL_JSON_SCHEMA;
    ctlWrite(ctlJsonText(p_objDoc));
}

void printCtlUsage(const char* p_szProgram) {
    std::string strRoot = ctlDefaultRoot();
    std::string strSample = ctlFindSample();
    ctlPrintf("usage: %s [OPTIONS] [COMMAND [ARGS...]] [+ COMMAND [ARGS...]]...\n", p_szProgram);
    ctlPrintf(
        "Runs the image-sensor controller of one camera channel on the simulated platform\n"
        "(ISP, video module, clock) over a flash tree in a work folder. Commands joined by\n"
        "a lone \"+\" run one after the other on one controller; scheme files persist in\n"
        "the work folder between runs, the simulated ISP starts afresh every run.\n\n");
    ctlPrintf("options (before the command):\n");
    ctlPrintf(
        "  --root DIR        work folder, the simulated file-system root\n"
        "                    (default $SENSOR_ROOT, else a per-user folder: %s)\n",
        strRoot.empty() ? "none found" : strRoot.c_str());
    ctlPrintf(
        "  --seed DIR        copy this flash tree into the work folder first\n"
        "                    (default: the sample tree, into a new or empty folder: %s)\n",
        strSample.empty() ? "none found" : strSample.c_str());
    ctlPrintf(
        "  --channel N       camera channel, 1 to %d (default 1)\n"
        "  --device-type N   write deviceType=N into the work folder's machineinfo.ini first\n"
        "  --debug LEVEL     write LEVEL into the work folder's debug switch file first\n"
        "  --clock HH:MM     fix the simulated clock (default: the real clock)\n"
        "  --dn STATE        the ISP's day/night state before the controller starts\n"
        "  --console URL     send the commands to the web console running at URL\n"
        "                    (http://HOST:PORT/; get set flush discard restore range scheme\n"
        "                    status schemes) instead of a controller of the tool's own\n"
        "  --instant         shell: instant waits and manual passes (for scripted input)\n"
        "  --json            data commands print JSON (also as an argument of one command)\n"
        "  -l, -L, --all     the same as the command list, list --menus, list --all\n"
        "  -q, --quiet       do not show what the ISP and the video module received\n"
        "  -v, --verbose     show all they received (else 40 lines a command), also while\n"
        "                    the controller starts, and the library's console lines\n"
        "  --version         the tool's version\n"
        "  -h, --help        this text\n"
        "--device-type and --debug are written into the work folder and stay for later runs.\n\n",
        SIM_CHANNELS);
    ctlPrintf("commands (default: status):\n");
    for (const CtlCommand* p = ctlCommands(); p->szName; ++p) {
        std::string strCall = std::string(p->szName) + (*p->szArgs ? " " : "") + p->szArgs;
        if (strCall.size() <= 40) {
            ctlPrintf("  %-40s %s\n", strCall.c_str(), p->szHelp);
        } else {
            ctlPrintf("  %s\n  %-40s %s\n", strCall.c_str(), "", p->szHelp);
        }
    }
    ctlPrintf(
        "\nranges of the simulated ISP, set at every start for the settings the module's style\n"
        "has (items: the style's item indexes, for the iris positions). Each trims its\n"
        "setting's items in the style (see: list -L); `range` answers for %s only,\n"
        "the settings whose range the controller reports to the host:\n",
        ctlRangedKeysText().c_str());
    for (const CtlSimRange& stRange : ctlSimRanges()) {
        ctlPrintf("  %-5u default %-4d items %-11s %s\n", stRange.nCmd, stRange.nDefault,
                  itemsText(stRange.vecItems).c_str(), stRange.szWhat);
    }
    ctlPrintf(
        "\nafter each command the tool shows on standard error what the simulated ISP and video\n"
        "module received (standard output carries the data only):\n"
        "  ISP ch0 SET 34 (KEY_BRIGHTNESS) = 60   ISP channel, direction (SET GET RANGE CORRECT\n"
        "                                         STATUS), command, its key, the value sent\n"
        "  VIDEO ch1 2368 (KEY_WDR_MODE) = 1      a notice to the video module\n"
        "  scheme: 0 -> 1                         the current scheme changed\n\n"
        "exit status: 0 success; 1 refused (bad value, unknown key, file not fitting the\n"
        "schemes) or failed; 2 bad usage (unknown command or option, wrong arguments).\n"
        "A refusal or failure is one line \"sensorctl: ...\" on standard error.\n");
}
