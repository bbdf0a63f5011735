// SPDX-License-Identifier: Apache-2.0
// The save / restore / reset family: flush, restore of one key, discard and
// factory reset.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include "cli/Output.h"
#include "cli/CommandFns.h"
#include "ops/Json.h"
#include "ops/Keys.h"
#include "ops/Names.h"
#include "ops/Params.h"
#include "Simulator.h"

// The save commands each check their argument count, stop early on a checking run, then hand the
// work to the operations layer behind ctlOps and turn its OpsResult into an exit status and one
// report with JSON and text forms. Beside them, one helper compares the scheme files on disk with
// the row the library expects, and another collects the keys with unstored changes, from which the
// closing note is built. All of them work through the session in the context. The helpers answer
// with an empty result when the sensor cannot be described, so they never turn a command into a
// failure.
std::vector<std::string> ctlDamagedSchemeFiles(CtlContext& p_stCtx) {
    std::vector<std::string> vecOut;
    SensorOps& objOps = ctlOps(p_stCtx);
    if (!objOps.describe().ok()) return vecOut;
    // The library's own row, in its order: a key the style repeats is there twice.
    // Reading it asks the ISP for its dynamic parameters: the tool's own
    // look-up, not shown.
    std::string strRow;
    std::vector<KeyVal> vecKeys;
    CtlJournal& objJournal = p_stCtx.pSession->journal();
    // Taken before the read, because the read itself may add calls to the journal. Only a journal
    // that held no ISP or video calls may be skipped afterwards; otherwise calls still waiting to
    // be shown would be lost with it.
    bool bQuiet = objJournal.pendingIspCalls() == 0 && objJournal.pendingVideoCalls() == 0;
    bool bRead = objOps.params(nullptr, strRow).ok() && ctlParamPairs(strRow, vecKeys);
    // Done before the read's result is looked at, so a failed read leaves no calls behind either.
    if (bQuiet) objJournal.skip();
    if (!bRead) return vecOut;
    // The size must match exactly, one KeyVal for each entry of the row with repeated keys
    // counted: a row of 40 entries needs 40 * sizeof(KeyVal) bytes.
    const size_t nWant = vecKeys.size() * sizeof(KeyVal);
    for (u32 n = 0; n < objOps.controls().nSchemeSum; ++n) {
        const std::string strFile = objOps.schemeFile(n);
        const std::string strPath = p_stCtx.pSession->settings().strRoot + strFile;
        std::error_code ec;
        // None yet: the library writes it; not a file: the store says so.
        if (!std::filesystem::is_regular_file(strPath, ec)) continue;
        std::ifstream objIn(strPath, std::ios::binary);
        std::string strData((std::istreambuf_iterator<char>(objIn)), std::istreambuf_iterator<char>());
        std::string strWhy;
        // A file that could not be opened has failbit without eofbit, since stream buffer
        // iterators set no flags themselves. It is passed over and not called damaged.
        if (!objIn.eof() && objIn.fail()) continue;
        if (strData.size() != nWant) {
            strWhy = std::to_string(strData.size()) + " bytes where the scheme takes " + std::to_string(nWant);
        } else {
            // Only the keys are compared, not the values, and the first mismatch ends the loop. If
            // record 3 holds key 12 where the row has 10, the reason reads "record 3 holds key 12,
            // not 10".
            for (size_t i = 0; i < vecKeys.size() && strWhy.empty(); ++i) {
                KeyVal stKv;
                // Copied out because the bytes of a string need not be aligned for a KeyVal. The
                // size test above keeps every offset inside the data.
                std::memcpy(&stKv, strData.data() + i * sizeof(KeyVal), sizeof(KeyVal));
                if (stKv.key != vecKeys[i].key)
                    strWhy = "record " + std::to_string(i) + " holds key " + std::to_string(stKv.key) + ", not " +
                             std::to_string(vecKeys[i].key);
            }
        }
        if (strWhy.empty()) continue;
        vecOut.push_back("warning: scheme file " + strFile + " is damaged (" + strWhy + "): scheme " +
                         std::to_string(n) + " runs on factory values where the file fails; flush in scheme " +
                         std::to_string(n) + ", or schemes copy, writes it whole again");
    }
    return vecOut;
}

// May be called without a session or with a closed one. An empty list therefore means either that
// nothing is unsaved or that it could not be found out.
std::vector<u32> ctlUnsavedKeys(CtlContext& p_stCtx) {
    if (!p_stCtx.pSession || !p_stCtx.pSession->isOpen()) return {};
    SensorOps& objOps = ctlOps(p_stCtx);
    if (!objOps.describe().ok()) return {};
    return objOps.unsavedKeys();
}

std::string ctlUnsavedNote(CtlContext& p_stCtx) {
    std::vector<u32> vecKeys = ctlUnsavedKeys(p_stCtx);
    if (vecKeys.empty()) return "";
    // Keys were found, so ctlUnsavedKeys has already proved that the session is open and
    // described.
    SensorOps& objOps = ctlOps(p_stCtx);
    OpsSchemeState stState = objOps.schemeState();
    std::string strNames;
    for (u32 nKey : vecKeys) {
        const SensorControl* pCtl = objOps.control(nKey);
        strNames += (strNames.empty() ? "" : ", ") + (pCtl ? ctlShortName(*pCtl) : std::to_string(nKey));
    }
    std::string strCount = vecKeys.size() == 1 ? "1 change" : std::to_string(vecKeys.size()) + " changes";
    // The factory scheme is handled first because flush writes no file for it, so advising a flush
    // would not help.
    if (stState.bFactory)
        return strCount + " to the factory scheme (" + strNames +
               ") cannot be stored: select a user scheme (scheme N) and set them there";
    return strCount + " to scheme " + std::to_string(stState.nScheme) + " not stored (" + strNames +
           "): the next run starts from the scheme's file; add '+ flush' to store " +
           (vecKeys.size() == 1 ? "it" : "them");
}

int cmdFlush(CtlContext& p_stCtx, const CtlArgs& p_vecArgs) {
    if (!ctlArgCount(p_stCtx, p_vecArgs, 0, 0, "flush")) return CTL_USAGE;
    if (ctlChecking(p_stCtx)) return CTL_OK;
    int nScheme = -1;
    std::string strFile;
    OpsResult stResult = ctlOps(p_stCtx).flush(nScheme, strFile);
    if (!stResult.ok()) return ctlFail(p_stCtx, CTL_FAILED, stResult.strMessage);
    // Flush succeeded but named no file: this is the factory scheme, reported as a success with a
    // null file in the JSON.
    if (strFile.empty()) {
        ctlReport(p_stCtx, {{"scheme", nScheme}, {"file", nullptr}},
                  ctlFormat("scheme %d is the factory scheme: nothing written\n", nScheme));
    } else {
        ctlReport(p_stCtx, {{"scheme", nScheme}, {"file", strFile}},
                  ctlFormat("scheme %d written to %s\n", nScheme, strFile.c_str()));
    }
    return CTL_OK;
}

int cmdRestore(CtlContext& p_stCtx, const CtlArgs& p_vecArgs) {
    if (!ctlArgCount(p_stCtx, p_vecArgs, 1, 1, "restore KEY|ae")) return CTL_USAGE;
    SensorOps& objOps = ctlOps(p_stCtx);
    // A checking run resolves the name but sends nothing, and refuses an unknown one with
    // CTL_REFUSED. The word "ae" is not a key and skips the look-up.
    if (ctlChecking(p_stCtx)) {
        u32 nKey = 0;
        OpsResult stResult = p_vecArgs[0] == "ae" ? OpsResult() : objOps.resolveKey(p_vecArgs[0], nKey);
        return stResult.ok() ? CTL_OK : ctlFail(p_stCtx, CTL_REFUSED, stResult.strMessage);
    }
    if (p_vecArgs[0] == "ae") {
        OpsResult stResult = objOps.restoreAe();
        if (!stResult.ok()) return ctlFail(p_stCtx, CTL_FAILED, stResult.strMessage);
        // Carries the same four fields as the report for a key, with nulls, so a JSON reader meets
        // one shape in both cases.
        ctlReport(p_stCtx, {{"ae", true}, {"key", nullptr}, {"name", nullptr}, {"short_name", nullptr}},
                  "exposure mode and focus mode sent again\n");
        return CTL_OK;
    }
    u32 nKey = 0;
    OpsResult stResult = objOps.restore(p_vecArgs[0], nKey);
    if (!stResult.ok()) return ctlFail(p_stCtx, CTL_FAILED, stResult.strMessage);
    const SensorControl* pCtl = objOps.control(nKey);
    ctlReport(p_stCtx,
              {{"ae", false},
               {"key", nKey},
               {"name", !pCtl || pCtl->strKeyName.empty() ? nlohmann::json(nullptr) : nlohmann::json(pCtl->strKeyName)},
               {"short_name", ctlJsonShortName(nKey)}},
              ctlKeyLabel(nKey) + " sent again\n");
    return CTL_OK;
}

int cmdDiscard(CtlContext& p_stCtx, const CtlArgs& p_vecArgs) {
    if (!ctlArgCount(p_stCtx, p_vecArgs, 0, 0, "discard")) return CTL_USAGE;
    if (ctlChecking(p_stCtx)) return CTL_OK;
    OpsResult stResult = ctlOps(p_stCtx).discard();
    if (!stResult.ok()) return ctlFail(p_stCtx, CTL_FAILED, stResult.strMessage);
    int nScheme = -1;
    p_stCtx.pSession->controller().getParamScheme(nScheme);
    ctlReport(p_stCtx, {{"discarded", true}, {"scheme", nScheme}}, "unsaved changes dropped\n");
    return CTL_OK;
}

int cmdFactoryReset(CtlContext& p_stCtx, const CtlArgs& p_vecArgs) {
    if (!ctlArgCount(p_stCtx, p_vecArgs, 0, 0, "factory-reset")) return CTL_USAGE;
    if (ctlChecking(p_stCtx)) return CTL_OK;
    // The result is kept and not returned at once: the refused writes are looked at first, and
    // their message wins over the library's own.
    OpsResult stResult = ctlOps(p_stCtx).factoryReset();
    // A reset that could not write everything it rewrites is no reset,
    // whatever the library answered (the count includes the start's).
    std::string strFirst;
    size_t nRefused = sim::takeRefusedWrites(strFirst);
    if (nRefused > 0)
        return ctlFail(p_stCtx, CTL_FAILED, "factory reset failed: " + ctlRefusedWritesText(nRefused, strFirst));
    if (!stResult.ok()) return ctlFail(p_stCtx, CTL_FAILED, stResult.strMessage);
    int nScheme = -1;
    p_stCtx.pSession->controller().getParamScheme(nScheme);
    ctlReport(p_stCtx, {{"factory_reset", true}, {"scheme", nScheme}},
              "factory values applied, scheme files rewritten\n");
    return CTL_OK;
}
