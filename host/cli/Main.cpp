// SPDX-License-Identifier: Apache-2.0
#include "cli/Main.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <chrono>
#include <system_error>
#include <thread>
#include "cli/Commands.h"
#include "cli/Demo.h"
#include "cli/CommandFns.h"
#include "ops/Keys.h"
#include "cli/Completion.h"
#include "ops/Names.h"
#include "cli/Output.h"
#include "cli/Remote.h"
#include "cli/Shell.h"
#include "cli/UsersCommand.h"
#include "sim/Day.h"
#include "sim/Workspace.h"
#include "QVFile.h"
#include "Simulator.h"

namespace fs = std::filesystem;

namespace {

const char* const CHAIN_WORD = "+";
const int MAX_DEBUG_LEVEL = 99;
bool isValueOption(const std::string& p_strName) {
    const CtlOption* pOption = findCtlOption(p_strName);
    return pOption && pOption->szValue;
}
bool isFlagOption(const std::string& p_strName) {
    const CtlOption* pOption = findCtlOption(p_strName);
    return pOption && !pOption->szValue;
}

bool setValueOption(const std::string& p_strName, const std::string& p_strVal, CtlOptions& p_stOpt,
                    std::string& p_strError) {
    CtlSettings& st = p_stOpt.stSettings;
    int nVal = 0;
    auto badValue = [&]() {
        p_strError = "bad value '" + p_strVal + "' for " + p_strName;
        return false;
    };
    if (p_strName == "--root") {
        if (p_strVal.empty()) return badValue();
        st.strRoot = p_strVal;
        p_stOpt.bRootGiven = true;
        p_stOpt.bRootOption = true;
    } else if (p_strName == "--seed") {
        if (p_strVal.empty()) return badValue();
        st.strSeed = p_strVal;
        st.bForceSeed = true;
        p_stOpt.bSeedGiven = true;
    } else if (p_strName == "--channel") {
        if (!ctlParseInt(p_strVal, nVal) || nVal < 1 || nVal > SIM_CHANNELS) return badValue();
        st.nChannel = nVal;
    } else if (p_strName == "--device-type") {
        if (!ctlParseInt(p_strVal, nVal) || nVal < 0) return badValue();
        st.nDeviceType = nVal;
    } else if (p_strName == "--debug") {
        if (!ctlParseInt(p_strVal, nVal) || nVal < 0 || nVal > MAX_DEBUG_LEVEL) return badValue();
        st.nDebugLevel = nVal;
    } else if (p_strName == "--clock") {
        int nSecond = 0;
        if (!ctlParseClock(p_strVal, st.nClockHour, st.nClockMinute, nSecond)) return badValue();
    } else if (p_strName == "--dn") {
        if (!ctlParseDnState(p_strVal, nVal)) return badValue();
        st.nDayNight = nVal;
    } else if (p_strName == "--console") {
        if (p_strVal.empty()) return badValue();
        p_stOpt.strConsole = p_strVal;
    } else {
        p_strError = "unknown option " + p_strName + " (see: sensorctl --help)";
        return false;
    }
    return true;
}

bool setFlagOption(const std::string& p_strName, CtlOptions& p_stOpt) {
    if (p_strName == "-h" || p_strName == "--help") {
        p_stOpt.bHelp = true;
    } else if (p_strName == "-q" || p_strName == "--quiet") {
        p_stOpt.stSettings.bQuiet = true;
    } else if (p_strName == "-v" || p_strName == "--verbose") {
        p_stOpt.stSettings.bVerbose = true;
    } else if (p_strName == "--instant") {
        p_stOpt.bInstant = true;
    } else if (p_strName == "--json") {
        p_stOpt.bJson = true;
    } else if (p_strName == "--version") {
        p_stOpt.bVersion = true;
    } else if (p_strName == "-l" || p_strName == "-L" || p_strName == "--all") {
        p_stOpt.strListFlag = p_strName;
    } else {
        return false;
    }
    return true;
}

void printError(const std::string& p_strError) { ctlLog("sensorctl: %s\n", p_strError.c_str()); }

// Writes the platform refused since the last call (links out of the work
// folder), as one line instead of one a write.
void reportRefusedWrites() {
    std::string strFirst;
    size_t nRefused = sim::takeRefusedWrites(strFirst);
    if (nRefused > 0) printError(ctlRefusedWritesText(nRefused, strFirst));
}

// Options that change the work folder for every later run say so.
void notePersistent(const CtlSettings& p_st) {
    if (p_st.nDeviceType >= 0)
        ctlLog(
            "sensorctl: note: deviceType=%d is written into %s/mnt/mtd/code/factory_setting/machineinfo.ini and "
            "stays for later runs\n",
            p_st.nDeviceType, p_st.strRoot.c_str());
    if (p_st.nDebugLevel >= 0)
        ctlLog("sensorctl: note: debug level %d is written into %s/mnt/mtd/sign/Debug.sign and stays for later runs\n",
               p_st.nDebugLevel, p_st.strRoot.c_str());
}

// An explicit work folder is created, but not a whole missing chain of
// folders (a mistyped path), and a seed must exist.
bool checkFolders(const CtlOptions& p_stOpt, std::string& p_strError) {
    std::error_code ec;
    const CtlSettings& st = p_stOpt.stSettings;
    if (p_stOpt.bSeedGiven && !fs::is_directory(st.strSeed, ec)) {
        p_strError = "seed folder " + st.strSeed + " not found";
        return false;
    }
    if (p_stOpt.bRootOption && !fs::exists(st.strRoot, ec)) {
        fs::path objParent = fs::absolute(st.strRoot, ec).parent_path();
        if (!fs::is_directory(objParent, ec)) {
            p_strError = "cannot create work folder " + st.strRoot + ": its parent folder " + objParent.string() +
                         " does not exist";
            return false;
        }
    }
    return true;
}

bool isFreshFolder(const std::string& p_strDir) {
    std::error_code ec;
    return !fs::exists(p_strDir, ec) || (fs::is_directory(p_strDir, ec) && fs::is_empty(p_strDir, ec));
}

int runDemo(const CtlOptions& p_stOpt) {
    CtlSettings stSettings = p_stOpt.stSettings;
    stSettings.bForceSeed = true;
    if (stSettings.strSeed.empty()) {
        printError("demo: no sample flash tree found; give --seed DIR");
        return CTL_FAILED;
    }
    std::string strOwnRoot;
    if (p_stOpt.bRootGiven) {
        // The demo changes and resets every scheme: never in a used folder.
        if (!isFreshFolder(stSettings.strRoot)) {
            printError("demo needs a new or empty work folder, " + stSettings.strRoot + " is not");
            return CTL_USAGE;
        }
    } else {
        std::error_code ec;
        std::string strTemplate = (fs::temp_directory_path(ec) / "sensorctl-demo-XXXXXX").string();
        std::vector<char> vecBuf(strTemplate.begin(), strTemplate.end());
        vecBuf.push_back('\0');
        if (!mkdtemp(vecBuf.data())) {
            printError("demo: cannot create a work folder under " + strTemplate);
            return CTL_FAILED;
        }
        strOwnRoot = vecBuf.data();
        stSettings.strRoot = strOwnRoot;
    }
    int nRet = ctlRunDemo(stSettings);
    if (!strOwnRoot.empty()) {
        std::error_code ec;
        fs::remove_all(strOwnRoot, ec);
    }
    if (nRet != CTL_OK) printError("demo: a check failed");
    return nRet;
}

// "_complete WORD... PREFIX": the words that complete PREFIX, one a line
// (the bash completion asks this). Menu items need the controller, opened
// only over a work folder already in use: a Tab seeds nothing and writes no
// device type or debug level.
int runComplete(const CtlOptions& p_stOpt) {
    std::vector<std::string> vecWords(p_stOpt.vecChain[0].begin() + 1, p_stOpt.vecChain[0].end());
    std::string strPrefix = vecWords.empty() ? "" : vecWords.back();
    if (!vecWords.empty()) vecWords.pop_back();
    SensorControlSet stSet;
    bool bSet = false;
    std::error_code ec;
    bool bUsedRoot = !p_stOpt.stSettings.strRoot.empty() && fs::is_directory(p_stOpt.stSettings.strRoot, ec) &&
                     !fs::is_empty(p_stOpt.stSettings.strRoot, ec);
    if (bUsedRoot && !vecWords.empty() && vecWords[0] == "set" && strPrefix.find('=') != std::string::npos) {
        CtlSettings stSettings = p_stOpt.stSettings;
        stSettings.strSeed.clear();
        stSettings.bForceSeed = false;
        stSettings.nDeviceType = -1;
        stSettings.nDebugLevel = -1;
        stSettings.bQuiet = true;
        stSettings.bVerbose = false;
        CtlSession objSession;
        std::string strError;
        if (objSession.open(stSettings, strError)) {
            CtlContext stCtx;
            stCtx.pSession = &objSession;
            bSet = ctlDescribe(stCtx, stSet);
        }
    }
    for (const std::string& strWord : ctlCompletions(vecWords, strPrefix, bSet ? &stSet : nullptr))
        ctlPrintf("%s\n", strWord.c_str());
    return CTL_OK;
}

// "step 2 of 3 (set wb_mode=Bogus): " for a chain, nothing for one command.
std::string stepPrefix(const CtlOptions& p_stOpt, size_t p_nStep) { return ctlChainStep(p_stOpt.vecChain, p_nStep); }

// A folder another process holds is its alone: a writing command goes to
// it (when it serves) or is refused, naming it; reading ones may read. A
// writing chain holds the folder while it runs. -1: go on.
}  // namespace

OpsFolderOwner& ctlFolderOwner() {
    static OpsFolderOwner s_objOwner;
    return s_objOwner;
}

namespace {

int ownerCheck(const CtlOptions& p_stOpt, bool p_bWrites, bool p_bBrief = true) {
    const std::string& strRoot = p_stOpt.stSettings.strRoot;
    OpsOwnerInfo stOwner;
    std::string strError;
    if (!p_bWrites) return -1;
    // A new folder is seeded before its owner file makes it look used.
    if (!prepareWorkspace(strRoot, p_stOpt.stSettings.strSeed, false, strError)) {
        printError(strError);
        return CTL_FAILED;
    }
    // Another command holds it for a moment: its turn ends soon. One that
    // serves holds it for its life: the commands go to it.
    for (int nTry = 0;; ++nTry) {
        if (ctlFolderOwner().take(strRoot, "sensorctl", stOwner, strError, p_bBrief)) return -1;
        // Taken but not yet written (no pid): a command starting.
        bool bBrief = stOwner.bBrief || stOwner.nPid == 0;
        if (!stOwner.bHeld || !stOwner.strUrl.empty() || !bBrief || nTry == 250) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!stOwner.bHeld) {
        printError(strError);
        return CTL_FOLDER;
    }
    if (!stOwner.strUrl.empty()) {
        printError("note: the work folder " + strRoot + " is held by " + stOwner.text() + ": the commands go there");
        int nRet = ctlRunRemote(stOwner.strUrl, p_stOpt.vecChain, p_stOpt.bJson, strError);
        if (nRet != CTL_OK) printError(strError);
        return nRet;
    }
    printError("the work folder " + strRoot + " is held by " + stOwner.text() +
               ": nothing was run; try again once it ends, or give --root another folder");
    return CTL_FOLDER;
}

int runChain(const CtlOptions& p_stOpt) {
    // Unknown commands are bad input: refuse them before touching any file.
    for (const std::vector<std::string>& vecCmd : p_stOpt.vecChain) {
        const CtlCommand* pCmd = findCtlCommand(vecCmd[0]);
        if (!pCmd) {
            printError("unknown command '" + vecCmd[0] + "' (see: sensorctl help)");
            return CTL_USAGE;
        }
        if (!pCmd->pfnRun) {
            printError("'" + vecCmd[0] + "' runs alone, not joined with other commands");
            return CTL_USAGE;
        }
    }
    // Collected while the chain runs (the shell and the console tell them
    // as the platform does).
    struct Collect {
        Collect() { sim::collectRefusedWrites(true); }
        ~Collect() { sim::collectRefusedWrites(false); }
    } objCollect;
    bool bWrites = false;
    for (const std::vector<std::string>& vecCmd : p_stOpt.vecChain)
        bWrites = bWrites || ctlCommandWrites(*findCtlCommand(vecCmd[0]),
                                              std::vector<std::string>(vecCmd.begin() + 1, vecCmd.end()));
    int nOwner = ownerCheck(p_stOpt, bWrites);
    if (nOwner >= 0) return nOwner;
    CtlSession objSession;
    std::string strError;
    // The start's refusals are told with the first command's.
    if (!objSession.open(p_stOpt.stSettings, strError)) {
        reportRefusedWrites();
        printError(strError);
        return CTL_FAILED;
    }
    CtlContext stCtx;
    stCtx.pSession = &objSession;
    stCtx.bJson = p_stOpt.bJson;
    // The library takes a damaged scheme file silently: the tool says so.
    for (const std::string& strWarning : ctlDamagedSchemeFiles(stCtx)) printError(strWarning);
    // The library stores nothing without the folder lock: a command that
    // would change the folder does not run at all, the others do.
    bool bLocked = ctlFolderLockUsable();
    // The whole chain is checked before anything is sent: a refusal sends
    // nothing and names its step.
    for (size_t i = 0; i < p_stOpt.vecChain.size(); ++i) {
        const std::vector<std::string>& vecCmd = p_stOpt.vecChain[i];
        std::vector<std::string> vecArgs(vecCmd.begin() + 1, vecCmd.end());
        if (!bLocked && ctlCommandWrites(*findCtlCommand(vecCmd[0]), vecArgs)) {
            reportRefusedWrites();
            printError(stepPrefix(p_stOpt, i) + ctlFolderLockText(": nothing was run"));
            return CTL_FOLDER;
        }
        stCtx.bCheckOnly = true;
        int nRet = runCtlCommand(stCtx, vecCmd[0], vecArgs);
        stCtx.bCheckOnly = false;
        if (nRet != CTL_OK) {
            objSession.showJournal();
            reportRefusedWrites();
            printError(stepPrefix(p_stOpt, i) + stCtx.strError +
                       (p_stOpt.vecChain.size() > 1 ? " (nothing of the chain was sent)" : ""));
            return nRet;
        }
    }
    objSession.showJournal();
    for (size_t i = 0; i < p_stOpt.vecChain.size(); ++i) {
        const std::vector<std::string>& vecCmd = p_stOpt.vecChain[i];
        std::vector<std::string> vecArgs(vecCmd.begin() + 1, vecCmd.end());
        int nRet = runCtlCommand(stCtx, vecCmd[0], vecArgs);
        objSession.showJournal();
        objSession.checkScheme();
        if (nRet == CTL_OK && ctlCommandWrites(*findCtlCommand(vecCmd[0]), vecArgs) && !ctlFolderLockUsable()) {
            stCtx.strError = ctlFolderLockText(": the scheme and version files were left as they were");
            nRet = CTL_FOLDER;
        }
        reportRefusedWrites();
        if (nRet != CTL_OK) {
            printError(stepPrefix(p_stOpt, i) + stCtx.strError + ctlChainDone(p_stOpt.vecChain, i));
            return nRet;
        }
    }
    // Changes a later run will not find are told, with how to keep them.
    std::string strUnsaved = ctlUnsavedNote(stCtx);
    if (!strUnsaved.empty()) printError("note: " + strUnsaved);
    ctlSyncOutput();
    return CTL_OK;
}

// help, help COMMAND, COMMAND --help (any step of a chain), --help: the
// status to exit with, or -1 when no help was asked for.
int runHelp(const CtlOptions& p_stOpt, const char* p_szProgram) {
    for (const std::vector<std::string>& vecCmd : p_stOpt.vecChain) {
        const CtlCommand* pCmd = findCtlCommand(vecCmd[0]);
        std::vector<std::string> vecArgs(vecCmd.begin() + 1, vecCmd.end());
        if (vecCmd[0] == "help") {
            if (ctlAsksHelp(vecArgs)) vecArgs = {"help"};
            if (vecArgs.empty()) {
                printCtlUsage(p_szProgram);
                return CTL_OK;
            }
            const CtlCommand* pAbout = findCtlCommand(vecArgs[0]);
            if (!pAbout || vecArgs.size() > 1) {
                printError(vecArgs.size() > 1 ? "usage: help [COMMAND]"
                                              : "unknown command '" + vecArgs[0] + "' (see: sensorctl help)");
                return CTL_USAGE;
            }
            ctlWrite(ctlCommandHelp(*pAbout));
            return CTL_OK;
        }
        if (pCmd && ctlAsksHelp(vecArgs)) {
            ctlWrite(ctlCommandHelp(*pCmd));
            return CTL_OK;
        }
    }
    if (!p_stOpt.bHelp) return -1;
    const CtlCommand* pFirst = p_stOpt.bCommandGiven ? findCtlCommand(p_stOpt.vecChain[0][0]) : nullptr;
    if (pFirst)
        ctlWrite(ctlCommandHelp(*pFirst));
    else
        printCtlUsage(p_szProgram);
    return CTL_OK;
}

// The global option at p_vecArgs[p_nIndex] (its value after it, or after
// "="); p_nIndex moves past what it took. False with p_strError set.
bool takeOption(const std::vector<std::string>& p_vecArgs, size_t& p_nIndex, CtlOptions& p_stOpt,
                std::string& p_strError) {
    const std::string& strArg = p_vecArgs[p_nIndex];
    if (setFlagOption(strArg, p_stOpt)) return true;
    std::string::size_type nEq = strArg.find('=');
    std::string strName = strArg.substr(0, nEq);
    if (isFlagOption(strName)) {
        p_strError = strName + " takes no value";
        return false;
    }
    if (!isValueOption(strName)) {
        p_strError = "unknown option " + strName + " (see: sensorctl --help)";
        return false;
    }
    std::string strVal;
    if (nEq != std::string::npos) {
        strVal = strArg.substr(nEq + 1);
    } else if (p_nIndex + 1 < p_vecArgs.size()) {
        strVal = p_vecArgs[++p_nIndex];
    } else {
        p_strError = strName + " needs a value";
        return false;
    }
    return setValueOption(strName, strVal, p_stOpt, p_strError);
}

// Global options written after a command ("status --root DIR") are taken
// out of its arguments, unless the command has an option of that name;
// --json and --help stay, for that command only.
bool takeTrailingOptions(std::vector<std::string>& p_vecCmd, CtlOptions& p_stOpt, std::string& p_strError) {
    const CtlCommand* pCmd = findCtlCommand(p_vecCmd[0]);
    if (!pCmd) return true;
    std::vector<std::string> vecKept = {p_vecCmd[0]};
    for (size_t i = 1; i < p_vecCmd.size(); ++i) {
        const std::string& strArg = p_vecCmd[i];
        std::string strName = strArg.substr(0, strArg.find('='));
        const CtlOption* pOption = strArg.size() > 1 && strArg[0] == '-' ? findCtlOption(strName) : nullptr;
        bool bOwn = ctlCommandTakes(*pCmd, strName) || strName == "--json" || strName == "--help" || strName == "-h" ||
                    strName == "-l" || strName == "-L" || strName == "--all";
        if (!pOption || bOwn) {
            vecKept.push_back(strArg);
            continue;
        }
        if (!takeOption(p_vecCmd, i, p_stOpt, p_strError)) return false;
    }
    p_vecCmd.swap(vecKept);
    return true;
}

}  // namespace

const char* ctlVersion() { return SENSORCTL_VERSION; }

int ctlParseOptions(const std::vector<std::string>& p_vecArgv, CtlOptions& p_stOpt, std::string& p_strError) {
    size_t i = 1;
    for (; i < p_vecArgv.size(); ++i) {
        const std::string& strArg = p_vecArgv[i];
        if (strArg.size() < 2 || strArg[0] != '-') break;
        if (strArg == "--") {
            ++i;
            break;
        }
        if (!takeOption(p_vecArgv, i, p_stOpt, p_strError)) return CTL_USAGE;
    }
    std::vector<std::string> vecCmd;
    for (; i < p_vecArgv.size(); ++i) {
        if (p_vecArgv[i] != CHAIN_WORD) {
            vecCmd.push_back(p_vecArgv[i]);
            continue;
        }
        if (vecCmd.empty()) {
            p_strError = "empty command before '+'";
            return CTL_USAGE;
        }
        if (!takeTrailingOptions(vecCmd, p_stOpt, p_strError)) return CTL_USAGE;
        p_stOpt.vecChain.push_back(vecCmd);
        vecCmd.clear();
    }
    if (vecCmd.empty() && !p_stOpt.vecChain.empty()) {
        p_strError = "empty command after '+'";
        return CTL_USAGE;
    }
    if (!vecCmd.empty()) {
        if (!takeTrailingOptions(vecCmd, p_stOpt, p_strError)) return CTL_USAGE;
        p_stOpt.vecChain.push_back(vecCmd);
    }
    p_stOpt.bCommandGiven = !p_stOpt.vecChain.empty();
    if (!p_stOpt.strListFlag.empty()) {
        // "-L exposure": the words after the flag are the list's filter.
        if (p_stOpt.vecChain.size() > 1 || (!p_stOpt.vecChain.empty() && findCtlCommand(p_stOpt.vecChain[0][0]))) {
            p_strError = p_stOpt.strListFlag + " is the list command, not joined with other commands";
            return CTL_USAGE;
        }
        std::vector<std::string> vecList = {"list"};
        if (p_stOpt.strListFlag == "-L") vecList.push_back("--menus");
        if (p_stOpt.strListFlag == "--all") vecList.push_back("--all");
        if (!p_stOpt.vecChain.empty())
            vecList.insert(vecList.end(), p_stOpt.vecChain[0].begin(), p_stOpt.vecChain[0].end());
        p_stOpt.vecChain.assign(1, vecList);
    }
    if (p_stOpt.vecChain.empty()) p_stOpt.vecChain.push_back({"status"});

    CtlSettings& st = p_stOpt.stSettings;
    if (!p_stOpt.bRootGiven) {
        st.strRoot = ctlDefaultRoot();
        p_stOpt.bRootGiven = std::getenv("SENSOR_ROOT") && *std::getenv("SENSOR_ROOT");
    }
    if (st.strSeed.empty()) st.strSeed = ctlFindSample();
    return CTL_OK;
}

int ctlMain(const std::vector<std::string>& p_vecArgv, std::istream& p_objInput, bool p_bTerminal) {
    CtlOutputScope objOutput;
    // The folder is held for this run only (tests run the tool in-process).
    struct Release {
        ~Release() { ctlFolderOwner().release(); }
    } objRelease;
    // The session's lines keep their place among the library's own.
    ctlSetLogSink([](const std::string& p_strLine) { ctlLog("%s", p_strLine.c_str()); });
    std::string strProgram = p_vecArgv.empty() ? "sensorctl" : fs::path(p_vecArgv[0]).filename().string();
    const char* szProgram = strProgram.c_str();
    CtlOptions stOpt;
    std::string strError;
    if (ctlParseOptions(p_vecArgv, stOpt, strError) != CTL_OK) {
        printError(strError);
        return CTL_USAGE;
    }
    ctlShowLibraryReports(stOpt.stSettings.bVerbose);
    if (stOpt.bVersion) {
        ctlPrintf("%s %s\n", szProgram, ctlVersion());
        return CTL_OK;
    }
    // Help asks for no work folder and no controller.
    int nHelp = runHelp(stOpt, szProgram);
    if (nHelp >= 0) return nHelp;
    if (stOpt.vecChain[0][0] == "_man") {
        for (size_t i = 1; i < stOpt.vecChain[0].size(); ++i) ctlWrite(ctlManSection(stOpt.vecChain[0][i]));
        return CTL_OK;
    }
    if (!stOpt.strConsole.empty()) {
        // The console's controller, not one of the tool's own: no work folder.
        int nRet = ctlRunRemote(stOpt.strConsole, stOpt.vecChain, stOpt.bJson, strError);
        if (nRet != CTL_OK) printError(strError);
        return nRet;
    }
    if (stOpt.stSettings.strRoot.empty()) {
        printError("no work folder: give --root DIR (neither SENSOR_ROOT nor HOME is set)");
        return CTL_USAGE;
    }
    if (stOpt.vecChain[0][0] == "_complete") return runComplete(stOpt);
    if (!checkFolders(stOpt, strError)) {
        printError(strError);
        return CTL_USAGE;
    }
    const std::string& strFirst = stOpt.vecChain[0][0];
    if (strFirst == "users") {
        // No controller: the users file only, and alone.
        if (stOpt.vecChain.size() != 1) {
            printError("'users' runs alone, not joined with other commands");
            return CTL_USAGE;
        }
        // A new work folder is seeded first, as by any command: a users file
        // alone would make it look used, and the flash tree would never come.
        if (!prepareWorkspace(stOpt.stSettings.strRoot, stOpt.stSettings.strSeed, stOpt.stSettings.bForceSeed,
                              strError)) {
            printError(strError);
            return CTL_FAILED;
        }
        std::vector<std::string> vecArgs(stOpt.vecChain[0].begin() + 1, stOpt.vecChain[0].end());
        bool bJson = stOpt.bJson;
        auto itJson = std::find(vecArgs.begin(), vecArgs.end(), "--json");
        if (itJson != vecArgs.end()) {
            vecArgs.erase(itJson);
            bJson = true;
        }
        int nRet = ctlRunUsers(stOpt.stSettings.strRoot, vecArgs, bJson, p_objInput, p_bTerminal, strError);
        if (nRet != CTL_OK) printError(strError);
        return nRet;
    }
    bool bAlone = stOpt.vecChain.size() == 1 && stOpt.vecChain[0].size() == 1;
    bool bShellScript = stOpt.vecChain.size() == 1 && strFirst == "shell" && stOpt.vecChain[0].size() == 2;
    if (strFirst == "demo" || strFirst == "shell") {
        if (!bAlone && !bShellScript) {
            printError("'" + strFirst + "' runs alone" +
                       (strFirst == "shell" ? ", with at most a script file" : ", without arguments"));
            return CTL_USAGE;
        }
        // The shell holds the folder for its whole run; the demo needs a
        // new folder, which nobody holds.
        OpsOwnerInfo stOwner;
        if (strFirst == "demo" && opsFolderHeld(stOpt.stSettings.strRoot, stOwner)) {
            printError("the work folder " + stOpt.stSettings.strRoot + " is held by " + stOwner.text());
            return CTL_FOLDER;
        }
        if (strFirst == "shell") {
            int nOwner = ownerCheck(stOpt, true, false);
            if (nOwner >= 0) return nOwner;
        }
        notePersistent(stOpt.stSettings);
        if (strFirst == "demo") return runDemo(stOpt);
        CtlShellInput stInput;
        stInput.pInput = &p_objInput;
        stInput.bTerminal = p_bTerminal;
        std::ifstream objScript;
        if (bShellScript) {
            stInput.strName = stOpt.vecChain[0][1];
            objScript.open(stInput.strName);
            if (!objScript) {
                printError("cannot read script " + stInput.strName);
                return CTL_USAGE;
            }
            stInput.pInput = &objScript;
            stInput.bTerminal = false;
        }
        CtlSettings stSettings = stOpt.stSettings;
        stSettings.bRealTime = !stOpt.bInstant;
        CtlSession objSession;
        if (!objSession.open(stSettings, strError)) {
            printError(strError);
            return CTL_FAILED;
        }
        stInput.bJson = stOpt.bJson;
        CtlContext stCtx;
        stCtx.pSession = &objSession;
        for (const std::string& strWarning : ctlDamagedSchemeFiles(stCtx)) printError(strWarning);
        return ctlRunShell(objSession, stInput);
    }
    notePersistent(stOpt.stSettings);
    return runChain(stOpt);
}
