// SPDX-License-Identifier: Apache-2.0
// The schemes as whole rows: shown side by side, exported to a file and
// imported from one, compared and copied. A file holds one scheme as a
// parameter string "(KEY,VALUE)..." (or JSON with --json) and must fit the
// factory layout: every key of the schemes once, no other key.
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include "CtlCommandFns.h"
#include "OpsJson.h"
#include "OpsKeys.h"
#include "OpsNames.h"
#include "CtlOutput.h"
#include "SensorFile.h"

namespace {

// The stored keys in row order, with every scheme's values.
struct Rows {
    // Pointers into the vecControls of the set given to rowsOf. That set must outlive this object,
    // and its vector must not grow or shrink meanwhile.
    std::vector<const SensorControl*> vecKeys;
    // Count of the user schemes and, used as an index, the factory row: with 4, rows 0 to 3 are
    // user schemes and row 4 holds the defaults.
    u32 nSchemeSum = 0;
    int nCurrent = -1;

    // Builds one row in the order of vecKeys, so position i means the same key in every row.
    // p_nScheme must not exceed nSchemeSum, as the index into vecSchemeValues is not checked here;
    // schemeArg and the loop in showSchemes keep to that.
    std::vector<KeyVal> row(u32 p_nScheme) const {
        std::vector<KeyVal> vecOut;
        for (const SensorControl* p : vecKeys)
            vecOut.push_back({p->nKey, p_nScheme == nSchemeSum ? p->nDefault : p->vecSchemeValues[p_nScheme]});
        return vecOut;
    }
};

// Keeps the order of vecControls and drops controls that are not stored. The set is taken by
// reference because the result points into it.
Rows rowsOf(const SensorControlSet& p_stSet) {
    Rows st;
    st.nSchemeSum = p_stSet.nSchemeSum;
    st.nCurrent = p_stSet.nCurScheme;
    for (const SensorControl& stCtl : p_stSet.vecControls)
        if (stCtl.has(SNS_CTL_STORED)) st.vecKeys.push_back(&stCtl);
    return st;
}

// "N" or "factory" for a readable scheme; user schemes only when p_bUser.
bool schemeArg(CtlContext& p_stCtx, const std::string& p_strArg, u32 p_nSchemeSum, bool p_bUser, u32& p_nOut) {
    int n = 0;
    if (p_strArg == "factory" && !p_bUser) {
        p_nOut = p_nSchemeSum;
        return true;
    }
    // With 4 user schemes, a target may be 0 to 3, while a source may also be 4, which means the
    // same as "factory".
    u32 nLast = p_bUser ? p_nSchemeSum - 1 : p_nSchemeSum;
    if (!ctlParseInt(p_strArg, n) || n < 0 || static_cast<u32>(n) > nLast) {
        p_stCtx.strError = "scheme '" + p_strArg + "' out of range 0.." + std::to_string(nLast) +
                           (p_bUser ? " (user schemes)" : " (or factory)");
        return false;
    }
    p_nOut = static_cast<u32>(n);
    return true;
}

// "-" reads standard input to its end. Files are opened in binary mode so the bytes arrive
// unchanged. An empty file that opens counts as read and gives an empty text; judging the content
// is left to readScheme.
bool readText(const std::string& p_strFile, std::string& p_strOut) {
    if (p_strFile == "-") {
        p_strOut.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
        return true;
    }
    std::ifstream objIn(p_strFile, std::ios::binary);
    if (!objIn) return false;
    std::ostringstream objText;
    objText << objIn.rdbuf();
    p_strOut = objText.str();
    return true;
}

// Cuts blanks, tabs and line ends from both ends only. "  (34,50)\n" has its first kept character
// at 2 and its last at 8, so 7 characters remain. This also removes the newline that export puts
// after a parameter string.
std::string trimmed(const std::string& p_str) {
    size_t nFirst = p_str.find_first_not_of(" \t\r\n");
    if (nFirst == std::string::npos) return "";
    size_t nLast = p_str.find_last_not_of(" \t\r\n");
    return p_str.substr(nFirst, nLast - nFirst + 1);
}

// The file's values in row order; false (error set) unless they fit the
// factory layout and, without --force, every value is acceptable.
bool readScheme(CtlContext& p_stCtx, const SensorControlSet& p_stSet, const Rows& p_stRows,
                const std::string& p_strFile, bool p_bForce, std::vector<KeyVal>& p_vecOut) {
    std::string strText;
    if (!readText(p_strFile, strText)) {
        p_stCtx.strError = "cannot read " + p_strFile;
        return false;
    }
    strText = trimmed(strText);
    std::vector<KeyVal> vecValues;
    std::string strError;
    // Needs the trimmed text, since the first character decides: "{" or "[" selects JSON even
    // without --json. With --json the text is read as JSON whatever it starts with.
    bool bJson = p_stCtx.bJson || (!strText.empty() && (strText[0] == '{' || strText[0] == '['));
    bool bRead = bJson ? ctlJsonReadValues(strText, vecValues, strError) : ctlParamPairs(strText, vecValues);
    if (!bRead) {
        p_stCtx.strError = p_strFile + ": " + (bJson ? strError : "not a parameter string (KEY,VALUE)...");
        return false;
    }
    // Keyed by number, so the file may list its keys in any order; the row order is restored
    // further down.
    std::map<u32, s32> mapValues;
    for (const KeyVal& stKv : vecValues) {
        std::string strWhy;
        // The key is looked up before it is inserted, so only stored keys enter the map. emplace
        // does not overwrite, and its false result is what reveals a key given twice.
        if (!p_stSet.find(stKv.key) || !p_stSet.find(stKv.key)->has(SNS_CTL_STORED))
            strWhy = "key " + std::to_string(stKv.key) + " is not a key of the schemes";
        else if (!mapValues.emplace(stKv.key, stKv.value).second)
            strWhy = "key " + std::to_string(stKv.key) + " is given twice";
        if (!strWhy.empty()) {
            p_stCtx.strError = p_strFile + " does not fit the factory layout: " + strWhy;
            return false;
        }
    }
    // Filled apart from p_vecOut and swapped in at the end, so a refused file leaves the caller's
    // vector as it was.
    std::vector<KeyVal> vecRow;
    // Unknown and repeated keys are already refused, so finding each stored key here proves that
    // the file holds exactly the keys of the layout.
    for (const SensorControl* p : p_stRows.vecKeys) {
        auto it = mapValues.find(p->nKey);
        if (it == mapValues.end()) {
            p_stCtx.strError = p_strFile + " does not fit the factory layout: key " + std::to_string(p->nKey) + " (" +
                               ctlShortName(*p) + ") is missing";
            return false;
        }
        // A read-only key would have no acceptable new value to offer, so its default passes
        // without validation; any other value for it is still validated. --force skips this check
        // of values only, and the layout checks above hold regardless.
        if (!p_bForce && !(p->eType == SensorControlType::ReadOnly && it->second == p->nDefault)) {
            SensorValidation stVerdict = p_stSet.validate(p->nKey, it->second);
            if (!stVerdict.ok()) {
                p_stCtx.strError = p_strFile + ": " + stVerdict.strMessage + " (--force takes it unchecked)";
                return false;
            }
        }
        vecRow.push_back({p->nKey, it->second});
    }
    p_vecOut.swap(vecRow);
    return true;
}

// Puts p_vecRow into user scheme p_nScheme, in memory and in its file. The
// current scheme also goes to the ISP, as a switch to it would send it.
bool storeScheme(CtlContext& p_stCtx, u32 p_nScheme, int p_nCurrent, std::vector<KeyVal> p_vecRow) {
    CtlSession& objSession = *p_stCtx.pSession;
    ISensorController& objCtl = objSession.controller();
    // The current scheme goes through setParameters as one whole row. Any other scheme is changed
    // key by key in the cache, without that call. The file is written after either path, so a
    // failed write is reported with the values already handed to the controller.
    if (static_cast<int>(p_nScheme) == p_nCurrent) {
        int nRet = objCtl.setParameters(p_vecRow.data(), static_cast<u32>(p_vecRow.size()), true);
        if (nRet != SNS_SUCCESS) {
            p_stCtx.strError = "applying the scheme failed (" + std::to_string(nRet) + ")";
            return false;
        }
    } else {
        for (const KeyVal& stKv : p_vecRow)
            objCtl.setKeyValToCache(p_nScheme, stKv.key, static_cast<u32>(stKv.value), false);
    }
    std::string strFile = objSession.schemeFile(static_cast<int>(p_nScheme));
    // keyValToFile is given a writable character buffer, so the name is copied into a vector. The
    // copy takes the characters without their terminator, which is why it is appended.
    std::vector<char> vecName(strFile.begin(), strFile.end());
    vecName.push_back('\0');
    int nRet = keyValToFile(vecName.data(), p_vecRow.data(), static_cast<u32>(p_vecRow.size()));
    if (nRet != SNS_SUCCESS) {
        p_stCtx.strError = "writing " + objSession.schemeFile(static_cast<int>(p_nScheme)) + " failed";
        return false;
    }
    return true;
}

int showSchemes(CtlContext& p_stCtx, const SensorControlSet& p_stSet, const Rows& p_stRows) {
    if (p_stCtx.bJson) {
        std::vector<std::vector<KeyVal>> vecRows;
        // The bound is inclusive to add the factory row: 4 user schemes give 5 rows, the last one
        // holding the defaults.
        for (u32 n = 0; n <= p_stRows.nSchemeSum; ++n) vecRows.push_back(p_stRows.row(n));
        ctlWrite(ctlJsonText(ctlJsonSchemes(p_stSet.nCurScheme, vecRows)));
        return CTL_OK;
    }
    // The widths here must match those of the value lines below: 26 and 5 for the key, then 7 for
    // each column. The current scheme carries a star, as in "s1*".
    ctlPrintf("%26s %5s", "KEY", "");
    for (u32 n = 0; n < p_stRows.nSchemeSum; ++n)
        ctlPrintf(" %7s", ("s" + std::to_string(n) + (static_cast<int>(n) == p_stRows.nCurrent ? "*" : "")).c_str());
    ctlPrintf(" %7s\n", "factory");
    for (const SensorControl* p : p_stRows.vecKeys) {
        ctlPrintf("%26s %5u", ctlShortName(*p).c_str(), p->nKey);
        // Prints as many columns as the control has scheme values, so the header lines up when
        // that is nSchemeSum, with the default last in both.
        for (int nVal : p->vecSchemeValues) ctlPrintf(" %7d", nVal);
        ctlPrintf(" %7d\n", p->nDefault);
    }
    return CTL_OK;
}

}  // namespace

int cmdSchemes(CtlContext& p_stCtx, const CtlArgs& p_vecArgsIn) {
    // Worked on as a copy because --force may stand anywhere and is taken out before arguments are
    // read by position: "import --force 1 f" becomes "import 1 f".
    CtlArgs vecArgs(p_vecArgsIn);
    bool bForce = false;
    for (auto it = vecArgs.begin(); it != vecArgs.end();) {
        if (*it == "--force") {
            bForce = true;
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
    // The empty case is tested first, as size() - 1 would wrap around for an empty list. No
    // arguments at all means "show".
    if (!vecArgs.empty() && vecArgs.size() - 1 != nWant)
        return ctlFail(p_stCtx, CTL_USAGE, std::string("usage: ") + szUsage);

    SensorControlSet stSet;
    // The description comes before the scheme numbers are checked, because their upper limit is
    // the scheme count it delivers.
    if (!ctlDescribe(p_stCtx, stSet)) return CTL_FAILED;
    Rows stRows = rowsOf(stSet);
    if (strSub == "show") return showSchemes(p_stCtx, stSet, stRows);

    u32 nFirst = 0;
    // This number is the target for import and a source for export, diff and copy, so only import
    // confines it to user schemes.
    if (!schemeArg(p_stCtx, vecArgs[1], stRows.nSchemeSum, strSub == "import", nFirst)) return CTL_USAGE;
    if (strSub == "export") {
        std::string strText = p_stCtx.bJson ? ctlJsonText(ctlJsonScheme(static_cast<int>(nFirst), stRows.row(nFirst)))
                                            : ctlParamString(stRows.row(nFirst)) + "\n";
        if (vecArgs[2] == "-") {
            ctlWrite(strText);
            return CTL_OK;
        }
        std::ofstream objOut(vecArgs[2], std::ios::binary | std::ios::trunc);
        objOut << strText;
        // Closed before the state is tested, so that an error in writing out the buffered rest is
        // also caught.
        objOut.close();
        if (!objOut) return ctlFail(p_stCtx, CTL_FAILED, "cannot write " + vecArgs[2]);
        ctlLog("scheme %u (%zu keys) exported to %s\n", nFirst, stRows.vecKeys.size(), vecArgs[2].c_str());
        return CTL_OK;
    }
    if (strSub == "import") {
        std::vector<KeyVal> vecRow;
        // The whole file has to pass before storeScheme is called, so a refused import changes
        // neither memory nor the scheme file.
        if (!readScheme(p_stCtx, stSet, stRows, vecArgs[2], bForce, vecRow)) return CTL_FAILED;
        if (!storeScheme(p_stCtx, nFirst, stRows.nCurrent, vecRow)) return CTL_FAILED;
        ctlLog("scheme %u imported from %s and written to %s%s\n", nFirst, vecArgs[2].c_str(),
               p_stCtx.pSession->schemeFile(static_cast<int>(nFirst)).c_str(), bForce ? " (forced, not checked)" : "");
        return CTL_OK;
    }
    u32 nSecond = 0;
    // Here copy names its target and is held to user schemes, while diff may compare against the
    // factory row.
    if (!schemeArg(p_stCtx, vecArgs[2], stRows.nSchemeSum, strSub == "copy", nSecond)) return CTL_USAGE;
    if (strSub == "copy") {
        if (!storeScheme(p_stCtx, nSecond, stRows.nCurrent, stRows.row(nFirst))) return CTL_FAILED;
        ctlLog("scheme %s copied to scheme %u and written to %s\n", vecArgs[1].c_str(), nSecond,
               p_stCtx.pSession->schemeFile(static_cast<int>(nSecond)).c_str());
        return CTL_OK;
    }
    // diff: the keys whose values differ.
    std::vector<KeyVal> vecA = stRows.row(nFirst);
    // Both rows come from the same key list, so comparing by position is enough and vecKeys[i]
    // gives the name for either side.
    std::vector<KeyVal> vecB = stRows.row(nSecond);
    nlohmann::json objDiff = nlohmann::json::array();
    for (size_t i = 0; i < vecA.size(); ++i) {
        if (vecA[i].value == vecB[i].value) continue;
        if (p_stCtx.bJson) {
            objDiff.push_back({{"key", vecA[i].key},
                               {"name", ctlShortName(*stRows.vecKeys[i])},
                               {"a", vecA[i].value},
                               {"b", vecB[i].value}});
        } else {
            ctlPrintf("%s %u: %d -> %d\n", ctlShortName(*stRows.vecKeys[i]).c_str(), vecA[i].key, vecA[i].value,
                      vecB[i].value);
        }
    }
    // Written once after the loop, so equal schemes still give a document with an empty list,
    // where the text form prints nothing.
    if (p_stCtx.bJson)
        ctlWrite(
            ctlJsonText({{"schema", CTL_JSON_SCHEMA}, {"a", vecArgs[1]}, {"b", vecArgs[2]}, {"differences", objDiff}}));
    return CTL_OK;
}
