// SPDX-License-Identifier: Apache-2.0
// --console URL: the commands sent to a running web console's API instead
// of a controller of the tool's own, so a change lands in that console's
// controller (and its pages hear of it at once).
#include "cli/Remote.h"
#include <fstream>
#include <iostream>
#include <iterator>
#include <chrono>
#include <sstream>
#include <thread>
#include "cli/CommandFns.h"
#include "cli/Commands.h"
#include "cli/Input.h"
#include "cli/Output.h"
#include "ops/Json.h"
#include "ops/Keys.h"
#include "ops/Names.h"
#include "ops/Params.h"

#ifndef SENSORCTL_WITH_SERVE

// Runs a chain of commands against a web console over HTTP; a build without the HTTP library only
// reports that it cannot. The entry point turns the URL into a Target, builds one Remote and one
// RemoteRun on it, and walks the chain twice: a check pass, then a sending pass, each ending at
// its first failure. RemoteRun picks a method by command name, which builds the request, sends it
// through Remote and prints the answer as text or JSON. Status codes come back as return values
// and the wording through p_strError. The command methods depend on the mode flags and error
// pointer that runOne sets before it calls them.
int ctlRunRemote(const std::string&, const std::vector<std::vector<std::string>>&, bool, std::string& p_strError) {
    p_strError = "--console needs the web console's HTTP library, which this build lacks";
    return CTL_FAILED;
}

#else
#include <httplib.h>

using nlohmann::json;

namespace {

struct Target {
    std::string strHost;  // as the Host header names it
    std::string strAddr;
    int nPort = 80;
};

// "http://HOST[:PORT][/]" only: the console serves plain HTTP.
bool parseUrl(const std::string& p_strUrl, Target& p_stOut) {
    // The comparison is case-sensitive, and a text shorter than the prefix simply fails to match.
    const std::string strScheme = "http://";
    if (p_strUrl.compare(0, strScheme.size(), strScheme) != 0) return false;
    std::string strRest = p_strUrl.substr(strScheme.size());
    // One trailing slash is dropped and any slash left after that is taken as a path and refused:
    // "box/" becomes "box", while "box//" and "box/x" fail.
    if (!strRest.empty() && strRest.back() == '/') strRest.pop_back();
    if (strRest.empty() || strRest.find('/') != std::string::npos) return false;
    p_stOut.strHost = strRest;
    std::string strPort;
    // An address in brackets has colons of its own, so the port is looked for only after the
    // closing bracket, and anything but a colon there is refused.
    if (strRest[0] == '[') {
        size_t nClose = strRest.find(']');
        if (nClose == std::string::npos) return false;
        p_stOut.strAddr = strRest.substr(1, nClose - 1);
        if (nClose + 1 < strRest.size()) {
            if (strRest[nClose + 1] != ':') return false;
            strPort = strRest.substr(nClose + 2);
        }
    } else {
        // With no colon nColon is npos, and substr(0, npos) then takes the whole text as the
        // address.
        size_t nColon = strRest.rfind(':');
        p_stOut.strAddr = strRest.substr(0, nColon);
        if (nColon != std::string::npos) strPort = strRest.substr(nColon + 1);
    }
    // The number is parsed straight into the target and must lie in 1 to 65535, so on a false
    // return p_stOut may be half filled and must not be used.
    if (!strPort.empty() && (!ctlParseInt(strPort, p_stOut.nPort) || p_stOut.nPort < 1 || p_stOut.nPort > 65535))
        return false;
    // Catches texts such as ":8080" and "[]:8080", which have a port but no address.
    return !p_stOut.strAddr.empty();
}

// One HTTP client for the whole run, used by both passes. It keeps its own copy of the target, so
// the caller's may go away.
class Remote {
public:
    explicit Remote(const Target& p_stTarget)
        : m_stTarget(p_stTarget), m_objClient(p_stTarget.strAddr, p_stTarget.nPort) {
        // Both limits are in seconds: a console that does not accept the connection is given up on
        // after 5, a silent one after 60.
        m_objClient.set_connection_timeout(5);
        m_objClient.set_read_timeout(60);
    }

    // The answer's JSON; false with p_strError (and p_nResult) set on a
    // refusal or when the console cannot be reached.
    bool call(const std::string& p_strMethod, const std::string& p_strPath, const json& p_objBody, json& p_objOut,
              std::string& p_strError, int& p_nResult) {
        // Host is set by hand so that the console sees the host as the user typed it, brackets and
        // port included, and not a form built from the bare address.
        httplib::Headers objHeaders = {{"Host", m_stTarget.strHost}};
        // Kept as a lambda so that a retry repeats the very same request. Any method other than
        // "GET" is sent as a POST, and a GET ignores the body.
        auto send = [&]() {
            return p_strMethod == "GET"
                       ? m_objClient.Get(p_strPath.c_str(), objHeaders)
                       : m_objClient.Post(p_strPath.c_str(), objHeaders, p_objBody.dump(), "application/json");
        };
        // A connection the server turned away for its connection limits
        // (503 with a Retry-After of a second) was never read: asked again.
        auto turnedAway = [](const httplib::Result& p_objRes) {
            return p_objRes && p_objRes->status == 503 && p_objRes->get_header_value("Retry-After") == "1";
        };
        httplib::Result objRes = send();
        // At most three sends in all, with a second between them. If the third is turned away too,
        // its 503 is handled below like any other refusal.
        for (int nTry = 0; nTry < 2 && turnedAway(objRes); ++nTry) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            objRes = send();
        }
        // An empty result means that no HTTP answer came at all. p_objOut is left as it was, which
        // lets callers tell this case from a refusal that has a body.
        if (!objRes) {
            p_strError = "cannot reach the console at http://" + m_stTarget.strHost + "/ (" +
                         httplib::to_string(objRes.error()) + ")";
            p_nResult = CTL_FAILED;
            return false;
        }
        // With exceptions off, a body that is not JSON becomes a discarded value instead of a
        // throw. The parsed body is handed out on failure too, because callers look in it for
        // "error" and "refusals".
        p_objOut = json::parse(objRes->body, nullptr, false);
        if (objRes->status == 200 && !p_objOut.is_discarded()) return true;
        p_strError = p_objOut.is_object() && p_objOut.contains("error") && p_objOut["error"].is_string()
                         ? p_objOut["error"].get<std::string>()
                         : "the console answered " + std::to_string(objRes->status);
        // Only two codes are told apart here; the commands refine them with what they know about
        // their own request.
        p_nResult = objRes->status == 400 ? CTL_USAGE : CTL_FAILED;
        return false;
    }

private:
    Target m_stTarget;
    httplib::Client m_objClient;
};

// Percent-encodes an argument for a path or query. The comma stays, as it separates the keys of a
// list; a slash becomes %2F, so an argument cannot add a path segment.
std::string encoded(const std::string& p_str) {
    static const char s_szHex[] = "0123456789ABCDEF";
    std::string strOut;
    // The bytes must be unsigned: a negative char is undefined for isalnum, and c >> 4 would index
    // before the hex table.
    for (unsigned char c : p_str) {
        if (std::isalnum(c) || c == '_' || c == '-' || c == '.' || c == ',') {
            strOut += static_cast<char>(c);
        } else {
            strOut += '%';
            strOut += s_szHex[c >> 4];
            strOut += s_szHex[c & 15];
        }
    }
    return strOut;
}

// The values of an answer as the local commands keep them.
std::vector<KeyVal> pairsOf(const json& p_objValues) {
    // A null value has no elements, so an answer without the list gives an empty vector. A field
    // missing from an entry counts as 0.
    std::vector<KeyVal> vecOut;
    for (const json& obj : p_objValues) vecOut.push_back({obj.value("key", 0u), obj.value("value", 0)});
    return vecOut;
}

// One run against the console: the commands of a chain, checked whole
// first (as the local chain is), then sent; the output is the local one.
class RemoteRun {
public:
    // The Remote is held by reference and must outlive this object.
    RemoteRun(Remote& p_objRemote, bool p_bJson) : m_objRemote(p_objRemote), m_bJsonAll(p_bJson) {}

    // CTL_OK, or the status with p_strError set.
    int runOne(const std::vector<std::string>& p_vecCmd, bool p_bCheck, std::string& p_strError) {
        m_bCheck = p_bCheck;
        // Reset for each command, so a --json inside one step of a chain holds for that step only,
        // while the tool-wide flag holds for all of them.
        m_bJson = m_bJsonAll;
        // The command needs at least its name; an empty vector must not get here.
        const std::string& strName = p_vecCmd[0];
        std::vector<std::string> vecArgs;
        for (size_t i = 1; i < p_vecCmd.size(); ++i) {
            if (p_vecCmd[i] == "--json")
                m_bJson = true;
            else
                vecArgs.push_back(p_vecCmd[i]);
        }
        const CtlCommand* pCmd = findCtlCommand(strName);
        if (!pCmd || !pCmd->bRemote) {
            std::string strTaken;
            // The table ends at the entry whose name is null. The list in the message is built
            // from it, so it follows the bRemote flags by itself.
            for (const CtlCommand* p = ctlCommands(); p->szName; ++p)
                if (p->bRemote) strTaken += (strTaken.empty() ? "" : ", ") + std::string(p->szName);
            p_strError = "'" + strName + "' does not run with --console (" + strTaken + " do)";
            return CTL_USAGE;
        }
        // Refused by name before the dispatch, so that set can report "recorded" as true and
        // "forced" as false without looking.
        for (const std::string& strArg : vecArgs) {
            if (strArg == "--force" || strArg == "--no-record") {
                p_strError = strName + " " + strArg + " does not run with --console: the console checks and records";
                return CTL_USAGE;
            }
        }
        // The command methods, usage() and call() write their error through this pointer, so it
        // has to be set before any of them runs.
        m_pError = &p_strError;
        if (strName == "get") return get(vecArgs);
        if (strName == "set") return set(vecArgs);
        if (strName == "flush") return flush(vecArgs);
        if (strName == "discard") return discard(vecArgs);
        if (strName == "restore") return restore(vecArgs);
        if (strName == "range") return range(vecArgs);
        if (strName == "scheme") return scheme(vecArgs);
        if (strName == "status") return status(vecArgs);
        // Whatever is marked bRemote and not named above ends up here, so a new remote command
        // needs a line of its own before this one.
        return schemes(vecArgs);
    }

    // The unsaved changes of the console's controller, as the local run tells them.
    std::string unsavedNote() {
        json objState;
        std::string strError;
        int nResult = CTL_OK;
        // Goes to the Remote directly with an error string of its own: the commands have succeeded
        // by now, and a failed query should cost only the note, not turn the run into a failure.
        if (!m_objRemote.call("GET", "/api/state", json(), objState, strError, nResult)) return "";
        std::string strNames;
        size_t nCount = 0;
        for (const json& objKey : objState.value("unsaved", json::array())) {
            // A key with no short name is listed by its number.
            json objShort = ctlJsonShortName(objKey.get<u32>());
            strNames += (strNames.empty() ? "" : ", ") +
                        (objShort.is_string() ? objShort.get<std::string>() : std::to_string(objKey.get<u32>()));
            ++nCount;
        }
        if (nCount == 0) return "";
        return (nCount == 1 ? std::string("1 change") : std::to_string(nCount) + " changes") + " to scheme " +
               objState["scheme"].dump() + " not stored (" + strNames +
               "): the console's next start finds the scheme's file; add '+ flush' to store " +
               (nCount == 1 ? "it" : "them");
    }

private:
    // Returns the status as well as setting the text, so a command can refuse its arguments in one
    // return statement.
    int usage(const std::string& p_strUsage) {
        *m_pError = "usage: " + p_strUsage;
        return CTL_USAGE;
    }

    // A console call; a refusal comes back as the local command words it.
    bool call(const std::string& p_strMethod, const std::string& p_strPath, const json& p_objBody, json& p_objOut,
              int& p_nResult) {
        // On failure the Remote has already set a text and a code; they stand unless the answer
        // lists refusals.
        if (m_objRemote.call(p_strMethod, p_strPath, p_objBody, p_objOut, *m_pError, p_nResult)) return true;
        if (p_objOut.is_object() && p_objOut.contains("refusals") && p_objOut["refusals"].is_array() &&
            !p_objOut["refusals"].empty()) {
            // Only the first refusal is told. Its code replaces the one from the HTTP status, so a
            // 400 that lists refusals comes back as CTL_REFUSED and not as CTL_USAGE.
            const json& objFirst = p_objOut["refusals"][0];
            *m_pError = ctlRefusalText(objFirst.value("result", std::string()), objFirst.value("message", *m_pError));
            p_nResult = CTL_REFUSED;
        }
        return false;
    }

    // The way out for a command's data. It prints nothing in the check pass, which lets get run
    // the same code in both passes, and it works on a copy because the schema number is added to
    // the document.
    int report(const json& p_objDoc, const std::string& p_strText) {
        if (m_bCheck) return CTL_OK;
        if (m_bJson) {
            json objDoc = p_objDoc;
            objDoc["schema"] = CTL_JSON_SCHEMA;
            ctlWrite(ctlJsonText(objDoc));
        } else {
            ctlWrite(p_strText);
        }
        return CTL_OK;
    }

    // Menu items by name for get's lines, from the console's descriptors (once).
    std::string itemNote(const KeyVal& p_stKv) {
        // The flag takes the result of the call, so one successful fetch serves all later values
        // of the run.
        if (!m_bHaveControls) {
            int nResult = CTL_OK;
            std::string strError;
            m_bHaveControls = m_objRemote.call("GET", "/api/controls", json(), m_objControls, strError, nResult);
        }
        for (const json& obj : m_objControls.value("controls", json::array())) {
            // Only menus have named values; for any other type of control the line shows the bare
            // number.
            if (obj.value("key", 0u) != p_stKv.key || obj.value("type", std::string()) != "menu") continue;
            for (const json& objItem : obj.value("items", json::array()))
                if (objItem.value("index", -1) == p_stKv.value)
                    return " (" + objItem.value("name", std::string()) + ")";
        }
        return "";
    }

    int get(const std::vector<std::string>& p_vecArgs) {
        if (p_vecArgs.empty()) return usage("get KEY...");
        std::string strKeys;
        for (const std::string& str : p_vecArgs) strKeys += (strKeys.empty() ? "" : ",") + str;
        json objOut;
        int nResult = CTL_OK;
        // Sent in the check pass as well: reading changes nothing, and a bad key then stops the
        // chain before its first change. An "error" in the body shows that the console answered
        // and said no, which is CTL_REFUSED; without one, CTL_FAILED stands.
        if (!call("GET", "/api/values?keys=" + encoded(strKeys), json(), objOut, nResult))
            return nResult == CTL_FAILED && objOut.is_object() && objOut.contains("error") ? CTL_REFUSED : nResult;
        std::vector<KeyVal> vecValues = pairsOf(objOut["values"]);
        std::string strText;
        // Skipped when the text would not be printed, which also saves itemNote's request for the
        // descriptors.
        if (!m_bJson && !m_bCheck)
            for (const KeyVal& stKv : vecValues)
                strText += ctlKeyLabel(stKv.key) + " = " + std::to_string(stKv.value) + itemNote(stKv) + "\n";
        return report({{"values", ctlJsonValues(vecValues)}}, strText);
    }

    int set(const std::vector<std::string>& p_vecArgs) {
        if (p_vecArgs.empty()) return usage("set [--no-record] [--force] KEY=VALUE...");
        json objItems = json::array();
        for (const std::string& strArg : p_vecArgs) {
            // Splits at the first '=', so a later one belongs to the value.
            size_t nEq = strArg.find('=');
            if (nEq == std::string::npos) {
                *m_pError = "expected KEY=VALUE, got '" + strArg + "'";
                return CTL_USAGE;
            }
            std::string strKey = strArg.substr(0, nEq);
            std::string strValue = strArg.substr(nEq + 1);
            int nValue = 0;
            u32 nNumber = 0;
            // A numeric key travels as a JSON number, anything else as a string for the console to
            // resolve.
            json objKey = opsParseKeyNumber(strKey, nNumber) ? json(nNumber) : json(strKey);
            // A menu item goes by its name: the console resolves it as the tool does.
            bool bNumber = ctlParseInt(strValue, nValue);
            // Text made of digits and signs alone, such as "-", cannot be an item's name, so it is
            // refused here when it does not parse. Other text, such as "auto", is passed on as a
            // name.
            if (!bNumber && (strValue.empty() || strValue.find_first_not_of("+-0123456789") == std::string::npos)) {
                *m_pError = "bad value '" + strValue + "' for " + strKey + ": expected a number";
                return CTL_REFUSED;
            }
            objItems.push_back({{"key", objKey}, {"value", bNumber ? json(nValue) : json(strValue)}});
        }
        json objOut;
        int nResult = CTL_OK;
        if (m_bCheck) {
            // Every value judged by the console, nothing sent.
            if (!call("POST", "/api/validate", {{"values", objItems}}, objOut, nResult)) return nResult;
            // A successful answer means only that the values were judged, so each verdict has to
            // be looked at. The first that is not "ok" ends the check, and one without a result
            // counts as refused.
            for (const json& objVerdict : objOut.value("verdicts", json::array())) {
                std::string strResult = objVerdict.value("result", std::string());
                if (strResult == "ok") continue;
                *m_pError = ctlRefusalText(strResult, objVerdict.value("message", std::string()));
                return CTL_REFUSED;
            }
            return CTL_OK;
        }
        if (!call("POST", "/api/values", {{"values", objItems}}, objOut, nResult)) return nResult;
        // What is printed comes from the console's "applied" list, not from the arguments, so
        // named items show up as numbers.
        std::vector<KeyVal> vecDone = pairsOf(objOut["applied"]);
        std::string strText;
        for (const KeyVal& stKv : vecDone) strText += ctlKeyLabel(stKv.key) + " = " + std::to_string(stKv.value) + "\n";
        return report({{"values", ctlJsonValues(vecDone)}, {"recorded", true}, {"forced", false}}, strText);
    }

    int flush(const std::vector<std::string>& p_vecArgs) {
        if (!p_vecArgs.empty()) return usage("flush");
        if (m_bCheck) return CTL_OK;
        json objOut;
        int nResult = CTL_OK;
        // The state is asked first because the factory scheme has no file to write: that case is
        // reported with a null file and counts as success, and no flush is sent.
        if (!call("GET", "/api/state", json(), objOut, nResult)) return nResult;
        if (objOut.value("factory", false)) {
            int nScheme = objOut.value("scheme", -1);
            return report({{"scheme", nScheme}, {"file", nullptr}},
                          ctlFormat("scheme %d is the factory scheme: nothing written\n", nScheme));
        }
        if (!call("POST", "/api/flush", json::object(), objOut, nResult)) return nResult;
        int nScheme = objOut.value("flushed", -1);
        std::string strFile = objOut.value("file", std::string());
        return report({{"scheme", nScheme}, {"file", strFile}},
                      ctlFormat("scheme %d written to %s\n", nScheme, strFile.c_str()));
    }

    int discard(const std::vector<std::string>& p_vecArgs) {
        if (!p_vecArgs.empty()) return usage("discard");
        // Nothing here can be checked without dropping the changes, so the check pass stops after
        // the arguments.
        if (m_bCheck) return CTL_OK;
        json objOut;
        int nResult = CTL_OK;
        if (!call("POST", "/api/discard", json::object(), objOut, nResult)) return nResult;
        return report({{"discarded", true}, {"scheme", objOut.value("scheme", -1)}}, "unsaved changes dropped\n");
    }

    int restore(const std::vector<std::string>& p_vecArgs) {
        if (p_vecArgs.size() != 1) return usage("restore KEY|ae");
        // Stands before the check-pass return, so the chain is refused before any of it is sent.
        if (p_vecArgs[0] == "ae") {
            *m_pError = "restore ae does not run with --console (restore KEY does)";
            return CTL_USAGE;
        }
        if (m_bCheck) return CTL_OK;
        json objOut;
        int nResult = CTL_OK;
        // The argument count is already right at this point, so a 400 is about the key itself and
        // becomes CTL_REFUSED.
        if (!call("POST", "/api/restore", {{"key", p_vecArgs[0]}}, objOut, nResult))
            return nResult == CTL_USAGE ? CTL_REFUSED : nResult;
        u32 nKey = objOut["restored"].value("key", 0u);
        return report({{"ae", false},
                       {"key", nKey},
                       {"name", objOut["restored"]["name"]},
                       {"short_name", ctlJsonShortName(nKey)}},
                      ctlKeyLabel(nKey) + " sent again\n");
    }

    int range(const std::vector<std::string>& p_vecArgs) {
        if (m_bCheck) return CTL_OK;
        std::vector<std::string> vecKeys = p_vecArgs;
        bool bAsked = !vecKeys.empty();
        // Without arguments every key the library lists as ranged is asked for, one request each.
        if (!bAsked)
            for (u32 nKey : SensorOps::rangedKeys()) vecKeys.push_back(std::to_string(nKey));
        std::vector<u32> vecRanged = SensorOps::rangedKeys();
        json objRanges = json::array();
        std::string strText;
        std::string strMissing;
        for (const std::string& strKey : vecKeys) {
            json objOut;
            int nResult = CTL_OK;
            if (!call("GET", "/api/range?key=" + encoded(strKey), json(), objOut, nResult))
                return nResult == CTL_FAILED ? CTL_REFUSED : nResult;
            u32 nKey = objOut.value("key", 0u);
            // The answers are gathered in one document, and report() adds a single schema number
            // at its top.
            objOut.erase("schema");
            objRanges.push_back(objOut);
            if (!objOut.value("ranged", false)) {
                // Tells two reasons apart: a key that can have a range but got none from the ISP,
                // and a key for which ranges are not reported at all.
                bool bAnswered = std::find(vecRanged.begin(), vecRanged.end(), nKey) != vecRanged.end();
                std::string strWhy = bAnswered ? "the ISP lists none for it"
                                               : "the controller reports ranges for " + ctlRangedKeysText() +
                                                     " only; other ranges trim the style's items (see: list -L)";
                strText += ctlKeyLabel(nKey) + ": no range (" + strWhy + ")\n";
                // Only keys the user named count as missing, so a plain "range" still succeeds
                // when some key has none.
                if (bAsked) strMissing += (strMissing.empty() ? "" : ", ") + std::to_string(nKey);
                continue;
            }
            std::string strItems;
            for (const json& obj : objOut.value("items", json::array()))
                strItems += (strItems.empty() ? "" : " ") + obj.dump();
            strText += ctlKeyLabel(nKey) + ": default " + objOut["default"].dump() + ", allowed " + strItems + "\n";
        }
        // Printed before the result is decided: "range A B" with a range for A only shows both
        // lines and then returns CTL_FAILED.
        report({{"ranges", objRanges}}, strText);
        if (strMissing.empty()) return CTL_OK;
        *m_pError = "no range reported for " + strMissing;
        return CTL_FAILED;
    }

    int scheme(const std::vector<std::string>& p_vecArgs) {
        if (p_vecArgs.size() > 1) return usage("scheme [N]");
        json objOut;
        int nResult = CTL_OK;
        if (p_vecArgs.empty()) {
            if (m_bCheck) return CTL_OK;
            if (!call("GET", "/api/state", json(), objOut, nResult)) return nResult;
            int nScheme = objOut.value("scheme", -1);
            bool bFactory = objOut.value("factory", false);
            return report({{"scheme", nScheme}, {"factory", bFactory}, {"selected", false}},
                          ctlFormat("scheme %d%s\n", nScheme, bFactory ? " (factory)" : ""));
        }
        int nScheme = 0;
        // The number is parsed in both passes, so a typing error stops the chain before anything
        // is sent.
        if (!ctlParseInt(p_vecArgs[0], nScheme)) {
            *m_pError = "bad scheme '" + p_vecArgs[0] + "'";
            return CTL_USAGE;
        }
        if (m_bCheck) return CTL_OK;
        if (!call("POST", "/api/schemes/current", {{"scheme", nScheme}}, objOut, nResult))
            return nResult == CTL_FAILED ? CTL_USAGE : nResult;
        report({{"scheme", nScheme}, {"factory", objOut.value("factory", false)}, {"selected", true}},
               ctlFormat("scheme %d selected\n", nScheme));
        // A notice, not data, so it goes to standard error and leaves the JSON or text on standard
        // output whole.
        ctlLog(
            "sensorctl: note: scheme %d is current until the console's next start, which picks the scheme from "
            "the scheme mode (%d)\n",
            nScheme, objOut.value("scheme_mode", 0));
        return CTL_OK;
    }

    int status(const std::vector<std::string>& p_vecArgs) {
        if (!p_vecArgs.empty()) return usage("status");
        if (m_bCheck) return CTL_OK;
        json objOut;
        int nResult = CTL_OK;
        if (!call("GET", "/api/status", json(), objOut, nResult)) return nResult;
        // The console's answer is the document itself; JSON output passes it on with the schema
        // number set, and the text is made from the same object.
        return report(objOut, ctlStatusText(objOut));
    }

    int schemes(const std::vector<std::string>& p_vecArgs) {
        // With no arguments the word becomes "show", which is not among the three accepted here,
        // so the usage line is the answer.
        std::string strSub = p_vecArgs.empty() ? "show" : p_vecArgs[0];
        if ((strSub != "import" && strSub != "export" && strSub != "copy") || p_vecArgs.size() != 3)
            return usage("schemes export N FILE | import N FILE | copy A B (with --console)");
        int nFirst = 0;
        if (!ctlParseInt(p_vecArgs[1], nFirst) || nFirst < 0) {
            *m_pError = "bad scheme '" + p_vecArgs[1] + "'";
            return CTL_USAGE;
        }
        json objOut;
        int nResult = CTL_OK;
        // Writes the values as JSON or as a parameter string. "-" sends them to the data stream;
        // any other name is a local file, whose old content is replaced.
        if (strSub == "export") {
            if (m_bCheck) return CTL_OK;
            if (!call("GET", "/api/schemes/" + encoded(p_vecArgs[1]) + "/export", json(), objOut, nResult))
                return nResult;
            std::vector<KeyVal> vecRow = pairsOf(objOut["values"]);
            std::string strText = m_bJson ? ctlJsonText(ctlJsonScheme(nFirst, vecRow)) : ctlParamString(vecRow) + "\n";
            if (p_vecArgs[2] == "-") {
                ctlWrite(strText);
                return CTL_OK;
            }
            std::ofstream objFile(p_vecArgs[2], std::ios::binary | std::ios::trunc);
            objFile << strText;
            objFile.close();
            // Tested after close() because buffered bytes may reach the disk only then; the one
            // test covers a failed open, write or close.
            if (!objFile) {
                *m_pError = "cannot write " + p_vecArgs[2];
                return CTL_FAILED;
            }
            ctlLog("scheme %d (%zu keys) exported to %s\n", nFirst, vecRow.size(), p_vecArgs[2].c_str());
            return CTL_OK;
        }
        if (strSub == "copy") {
            int nTo = 0;
            if (!ctlParseInt(p_vecArgs[2], nTo)) return usage("schemes copy A B");
            if (m_bCheck) return CTL_OK;
            if (!call("POST", "/api/schemes/" + encoded(p_vecArgs[1]) + "/copy", {{"to", nTo}}, objOut, nResult))
                return nResult;
            ctlLog("scheme %s copied to scheme %d and written to %s\n", p_vecArgs[1].c_str(), nTo,
                   objOut.value("file", std::string()).c_str());
            return CTL_OK;
        }
        std::string strText;
        // The file is read and parsed in both passes, so an unreadable or malformed one stops the
        // chain while nothing has been sent.
        int nRead = ctlReadImportFile(p_vecArgs[2], strText, *m_pError);
        if (nRead != CTL_OK) return nRead;
        std::vector<KeyVal> vecValues;
        std::string strWhy;
        size_t nFirstChar = strText.find_first_not_of(" \t\r\n");
        // The first character that is not blank decides: '{' or '[' means JSON, anything else a
        // parameter string. --json forces JSON, so a wrong file is then reported as bad JSON.
        bool bJson =
            m_bJson || (nFirstChar != std::string::npos && (strText[nFirstChar] == '{' || strText[nFirstChar] == '['));
        std::string strTrim = strText;
        while (!strTrim.empty() && std::isspace(static_cast<unsigned char>(strTrim.back()))) strTrim.pop_back();
        // nFirstChar was found in the untrimmed text but still fits, as only the end has been cut
        // so far. For a text of blanks alone it is npos, and strTrim is already empty.
        if (nFirstChar != std::string::npos) strTrim.erase(0, nFirstChar);
        bool bRead = bJson ? ctlJsonReadValues(strTrim, vecValues, strWhy) : ctlParamPairs(strTrim, vecValues);
        if (!bRead) {
            *m_pError = p_vecArgs[2] + ": " + (bJson ? strWhy : "not a parameter string (KEY,VALUE)...");
            return CTL_REFUSED;
        }
        if (m_bCheck) return CTL_OK;
        // Keys and values only: the console reads no names.
        json objValues = json::array();
        for (const KeyVal& stKv : vecValues) objValues.push_back({{"key", stKv.key}, {"value", stKv.value}});
        if (!call("POST", "/api/schemes/" + encoded(p_vecArgs[1]) + "/import", {{"values", objValues}}, objOut,
                  nResult))
            return nResult == CTL_FAILED && objOut.is_object() && objOut.contains("error") ? CTL_REFUSED : nResult;
        ctlLog("scheme %d imported from %s and written to %s\n", nFirst, p_vecArgs[2].c_str(),
               objOut.value("file", std::string()).c_str());
        return CTL_OK;
    }

    Remote& m_objRemote;
    // The tool-wide choice, fixed for the run; m_bJson below is the one in force for the current
    // command.
    bool m_bJsonAll;
    bool m_bJson = false;
    bool m_bCheck = false;
    // Points at the string given to the current runOne call and is not owned; it must not be used
    // after that call.
    std::string* m_pError = nullptr;
    json m_objControls;
    bool m_bHaveControls = false;
};

}  // namespace

int ctlRunRemote(const std::string& p_strUrl, const std::vector<std::vector<std::string>>& p_vecChain, bool p_bJson,
                 std::string& p_strError) {
    Target stTarget;
    if (!parseUrl(p_strUrl, stTarget)) {
        p_strError = "bad value '" + p_strUrl + "' for --console (http://HOST:PORT/)";
        return CTL_USAGE;
    }
    Remote objRemote(stTarget);
    RemoteRun objRun(objRemote, p_bJson);
    // The whole chain is checked before anything is sent, as the local one.
    for (size_t i = 0; i < p_vecChain.size(); ++i) {
        int nRet = objRun.runOne(p_vecChain[i], true, p_strError);
        if (nRet != CTL_OK) {
            p_strError = ctlChainStep(p_vecChain, i) + p_strError +
                         (p_vecChain.size() > 1 ? " (nothing of the chain was sent)" : "");
            return nRet;
        }
    }
    // Nothing is rolled back here: when step i fails, the steps before it have already taken
    // effect in the console, and ctlChainDone gets the index to word that.
    for (size_t i = 0; i < p_vecChain.size(); ++i) {
        int nRet = objRun.runOne(p_vecChain[i], false, p_strError);
        if (nRet != CTL_OK) {
            p_strError = ctlChainStep(p_vecChain, i) + p_strError + ctlChainDone(p_vecChain, i);
            return nRet;
        }
    }
    // Asked once, after the last command, so a chain that ends in a flush is judged by the state
    // the flush left behind.
    std::string strUnsaved = objRun.unsavedNote();
    if (!strUnsaved.empty()) ctlLog("sensorctl: note: %s\n", strUnsaved.c_str());
    ctlSyncOutput();
    return CTL_OK;
}

#endif
