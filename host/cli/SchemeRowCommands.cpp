// SPDX-License-Identifier: Apache-2.0
// The schemes as whole rows: shown side by side, exported to a file and
// imported from one, compared and copied. A file holds one scheme as a
// parameter string "(KEY,VALUE)..." (or JSON with --json); what an import
// means is the operations layer's (docs/host-tool.md).
#include <fstream>
#include "cli/CommandFns.h"
#include "cli/Input.h"
#include "ops/Json.h"
#include "ops/Keys.h"
#include "ops/Names.h"
#include "ops/Params.h"
#include "cli/Output.h"

namespace {

// Shows, exports, imports, compares and copies schemes as whole rows of key and value pairs.
// cmdSchemes takes the subcommand from its first argument, lets the operations layer turn the
// scheme arguments into numbers, and then prints rows, writes one out or passes on values read
// from a file. The sensor is described before a scheme argument is parsed or a row is read. Errors
// end up in the context with an exit status, and a checking run follows the same path but returns
// before the output.
std::string trimmed(const std::string& p_str) {
    size_t nFirst = p_str.find_first_not_of(" \t\r\n");
    if (nFirst == std::string::npos) return "";
    size_t nLast = p_str.find_last_not_of(" \t\r\n");
    return p_str.substr(nFirst, nLast - nFirst + 1);
}

// The file's values, as a parameter string or (with --json, or when it
// starts like one) a JSON document; CTL_OK, or the status with the error
// set. A document of another scheme than p_nScheme is told.
int readValues(CtlContext& p_stCtx, const std::string& p_strFile, u32 p_nScheme, std::vector<KeyVal>& p_vecOut) {
    std::string strText;
    int nRead = ctlReadImportFile(p_strFile, strText, p_stCtx.strError);
    if (nRead != CTL_OK) return nRead;
    strText = trimmed(strText);
    std::string strError;
    // A leading brace or bracket selects JSON even without --json; a parameter string opens with a
    // parenthesis, so the two do not collide. This needs the text trimmed first, or a leading
    // blank line would hide the brace. An empty file without --json goes to the parameter string
    // reader.
    bool bJson = p_stCtx.bJson || (!strText.empty() && (strText[0] == '{' || strText[0] == '['));
    bool bRead = bJson ? ctlJsonReadValues(strText, p_vecOut, strError) : ctlParamPairs(strText, p_vecOut);
    if (!bRead) {
        p_stCtx.strError = p_strFile + ": " + (bJson ? strError : "not a parameter string (KEY,VALUE)...");
        return CTL_REFUSED;
    }
    if (bJson && !ctlChecking(p_stCtx)) {
        // Exported from one scheme, imported into another: allowed (a preset), but said.
        nlohmann::json objDoc = nlohmann::json::parse(strText, nullptr, false);
        // The parse above throws nothing: bad text gives a discarded value, which is no object,
        // and so no note. A document without an integer scheme passes silently too. Both numbers
        // are compared as long long, so a negative one in the document cannot wrap round to match.
        // A document of scheme 2 imported into scheme 0 gets the note.
        if (objDoc.is_object() && objDoc.contains("scheme") && objDoc["scheme"].is_number_integer() &&
            objDoc["scheme"].get<long long>() != static_cast<long long>(p_nScheme))
            ctlLog("sensorctl: note: %s is the document of scheme %s; its values go into scheme %u\n",
                   p_strFile.c_str(), objDoc["scheme"].dump().c_str(), p_nScheme);
    }
    return CTL_OK;
}

int showSchemes(CtlContext& p_stCtx) {
    SensorOps& objOps = ctlOps(p_stCtx);
    std::vector<const SensorControl*> vecKeys = objOps.storedKeys();
    u32 nSchemeSum = objOps.controls().nSchemeSum;
    std::vector<std::vector<KeyVal>> vecRows;
    // The bound is inclusive because the factory values sit one past the user schemes. With
    // nSchemeSum 4 the rows are 0 to 4, and row 4 becomes the factory column.
    for (u32 n = 0; n <= nSchemeSum; ++n) {
        vecRows.emplace_back();
        OpsResult stResult = objOps.schemeRow(n, vecRows.back());
        if (!stResult.ok()) return ctlOpsFail(p_stCtx, stResult);
    }
    int nCurrent = objOps.schemeState().nScheme;
    if (p_stCtx.bJson) {
        ctlWrite(ctlJsonText(ctlJsonSchemes(nCurrent, vecRows)));
        return CTL_OK;
    }
    ctlPrintf("%26s %5s", "KEY", "");
    // The scheme in use is marked, as in "s1*". The loop ends before the factory row, so that
    // column never carries a star.
    for (u32 n = 0; n < nSchemeSum; ++n)
        ctlPrintf(" %7s", ("s" + std::to_string(n) + (static_cast<int>(n) == nCurrent ? "*" : "")).c_str());
    ctlPrintf(" %7s\n", "factory");
    for (size_t i = 0; i < vecKeys.size(); ++i) {
        ctlPrintf("%26s %5u", ctlShortName(*vecKeys[i]).c_str(), vecKeys[i]->nKey);
        // Relies on each row holding its values in the order of storedKeys, and at least as many
        // of them; the key is not compared here.
        for (const std::vector<KeyVal>& vecRow : vecRows) ctlPrintf(" %7d", vecRow[i].value);
        ctlPrintf("\n");
    }
    return CTL_OK;
}

}  // namespace

int cmdSchemes(CtlContext& p_stCtx, const CtlArgs& p_vecArgsIn) {
    // A copy, because --force is taken out wherever it stands. Both "import --force 1 a.txt" and
    // "import 1 a.txt --force" leave import, 1, a.txt, so the fixed positions used below hold.
    CtlArgs vecArgs(p_vecArgsIn);
    OpsSetOptions stOptions;
    for (auto it = vecArgs.begin(); it != vecArgs.end();) {
        if (*it == "--force") {
            stOptions.bForce = true;
            it = vecArgs.erase(it);
        } else {
            ++it;
        }
    }
    const char* szUsage = "schemes [show | export N FILE | import N FILE | diff A B | copy A B]";
    std::string strSub = vecArgs.empty() ? "show" : vecArgs[0];
    size_t nWant = strSub == "show" ? 0 : 2;
    if (strSub != "show" && strSub != "export" && strSub != "import" && strSub != "diff" && strSub != "copy")
        return ctlFail(p_stCtx, CTL_USAGE, std::string("usage: ") + szUsage);
    // The empty test comes first because size() is unsigned and would wrap at minus one. No
    // argument at all means show, while "show x" leaves one operand where none is wanted and gets
    // the usage text.
    if (!vecArgs.empty() && vecArgs.size() - 1 != nWant)
        return ctlFail(p_stCtx, CTL_USAGE, std::string("usage: ") + szUsage);

    SensorOps& objOps = ctlOps(p_stCtx);
    OpsResult stResult = objOps.describe();
    if (!stResult.ok()) return ctlOpsFail(p_stCtx, stResult);
    if (strSub == "show") return ctlChecking(p_stCtx) ? CTL_OK : showSchemes(p_stCtx);

    u32 nFirst = 0;
    // The flag is true only for a scheme that is going to be written: the target of import here,
    // and the target of copy further down.
    stResult = objOps.parseScheme(vecArgs[1], strSub == "import", nFirst);
    if (!stResult.ok()) return ctlOpsFail(p_stCtx, stResult);
    if (strSub == "export") {
        std::vector<KeyVal> vecRow;
        stResult = objOps.schemeRow(nFirst, vecRow);
        if (!stResult.ok()) return ctlOpsFail(p_stCtx, stResult);
        // Placed after the row is read, so a check also finds a scheme that cannot be read. The
        // output file is not opened by then.
        if (ctlChecking(p_stCtx)) return CTL_OK;
        std::string strText = p_stCtx.bJson ? ctlJsonText(ctlJsonScheme(static_cast<int>(nFirst), vecRow))
                                            : ctlParamString(vecRow) + "\n";
        if (vecArgs[2] == "-") {
            ctlWrite(strText);
            return CTL_OK;
        }
        std::ofstream objOut(vecArgs[2], std::ios::binary | std::ios::trunc);
        objOut << strText;
        // Closed before the test, because buffered text may reach the disk only now; a full disk
        // would otherwise go unnoticed.
        objOut.close();
        if (!objOut) return ctlFail(p_stCtx, CTL_FAILED, "cannot write " + vecArgs[2]);
        ctlLog("scheme %u (%zu keys) exported to %s\n", nFirst, vecRow.size(), vecArgs[2].c_str());
        return CTL_OK;
    }
    if (strSub == "import") {
        std::vector<KeyVal> vecValues;
        int nRead = readValues(p_stCtx, vecArgs[2], nFirst, vecValues);
        if (nRead != CTL_OK) return nRead;
        // Checking makes the same call with the same values, so --force counts in the check as
        // well.
        stOptions.bCheckOnly = ctlChecking(p_stCtx);
        stResult = objOps.importScheme(nFirst, vecValues, stOptions, vecArgs[2]);
        // The hint about --force is given only when the result lists refusals. A refusal without a
        // list gets the plain message, and other errors give CTL_FAILED.
        if (stResult.eCode == OpsCode::Refused && !stResult.vecRefusals.empty())
            return ctlFail(p_stCtx, CTL_REFUSED, stResult.strMessage + " (--force takes it unchecked)");
        if (stResult.eCode == OpsCode::Refused) return ctlFail(p_stCtx, CTL_REFUSED, stResult.strMessage);
        if (!stResult.ok()) return ctlFail(p_stCtx, CTL_FAILED, stResult.strMessage);
        if (stOptions.bCheckOnly) return CTL_OK;
        ctlLog("scheme %u imported from %s and written to %s%s\n", nFirst, vecArgs[2].c_str(),
               objOps.schemeFile(nFirst).c_str(), stOptions.bForce ? " (forced, not checked)" : "");
        return CTL_OK;
    }
    u32 nSecond = 0;
    stResult = objOps.parseScheme(vecArgs[2], strSub == "copy", nSecond);
    if (!stResult.ok()) return ctlOpsFail(p_stCtx, stResult);
    // The second scheme has been parsed by now, so a check reports a wrong target too.
    if (ctlChecking(p_stCtx)) return CTL_OK;
    if (strSub == "copy") {
        stResult = objOps.copyScheme(nFirst, nSecond);
        if (!stResult.ok()) return ctlFail(p_stCtx, CTL_FAILED, stResult.strMessage);
        ctlLog("scheme %s copied to scheme %u and written to %s\n", vecArgs[1].c_str(), nSecond,
               objOps.schemeFile(nSecond).c_str());
        return CTL_OK;
    }
    // diff: the keys whose values differ.
    std::vector<OpsDifference> vecDiff;
    stResult = objOps.diffSchemes(nFirst, nSecond, vecDiff);
    if (!stResult.ok()) return ctlOpsFail(p_stCtx, stResult);
    // Text lines are printed as they come, while the JSON entries are collected for one document.
    // Equal schemes print nothing as text and an empty array as JSON, with CTL_OK both ways.
    nlohmann::json objDiff = nlohmann::json::array();
    for (const OpsDifference& st : vecDiff) {
        if (p_stCtx.bJson)
            objDiff.push_back({{"key", st.nKey},
                               {"name", ctlJsonValues({{st.nKey, 0}})[0]["name"]},
                               {"short_name", ctlJsonShortName(st.nKey)},
                               {"a", st.nA},
                               {"b", st.nB}});
        else
            ctlPrintf("%s %u: %d -> %d\n", st.strName.c_str(), st.nKey, st.nA, st.nB);
    }
    if (p_stCtx.bJson)
        ctlWrite(
            ctlJsonText({{"schema", CTL_JSON_SCHEMA}, {"a", vecArgs[1]}, {"b", vecArgs[2]}, {"differences", objDiff}}));
    return CTL_OK;
}
