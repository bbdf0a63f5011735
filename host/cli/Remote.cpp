// SPDX-License-Identifier: Apache-2.0
// --console URL: the commands sent to a running web console's API instead
// of a controller of the tool's own, so a change lands in that console's
// controller (and its pages hear of it at once).
#include "cli/Remote.h"
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include "cli/Commands.h"
#include "cli/Output.h"
#include "ops/Json.h"
#include "ops/Keys.h"
#include "ops/Names.h"
#include "ops/Params.h"

#ifndef SENSORCTL_WITH_SERVE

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
    const std::string strScheme = "http://";
    if (p_strUrl.compare(0, strScheme.size(), strScheme) != 0) return false;
    std::string strRest = p_strUrl.substr(strScheme.size());
    if (!strRest.empty() && strRest.back() == '/') strRest.pop_back();
    if (strRest.empty() || strRest.find('/') != std::string::npos) return false;
    p_stOut.strHost = strRest;
    std::string strPort;
    if (strRest[0] == '[') {
        size_t nClose = strRest.find(']');
        if (nClose == std::string::npos) return false;
        p_stOut.strAddr = strRest.substr(1, nClose - 1);
        if (nClose + 1 < strRest.size()) {
            if (strRest[nClose + 1] != ':') return false;
            strPort = strRest.substr(nClose + 2);
        }
    } else {
        size_t nColon = strRest.rfind(':');
        p_stOut.strAddr = strRest.substr(0, nColon);
        if (nColon != std::string::npos) strPort = strRest.substr(nColon + 1);
    }
    if (!strPort.empty() && (!ctlParseInt(strPort, p_stOut.nPort) || p_stOut.nPort < 1 || p_stOut.nPort > 65535))
        return false;
    return !p_stOut.strAddr.empty();
}

class Remote {
public:
    explicit Remote(const Target& p_stTarget)
        : m_stTarget(p_stTarget), m_objClient(p_stTarget.strAddr, p_stTarget.nPort) {
        m_objClient.set_connection_timeout(5);
        m_objClient.set_read_timeout(60);
    }

    // The answer's JSON; false with p_strError (and p_nResult) set on a
    // refusal or when the console cannot be reached.
    bool call(const std::string& p_strMethod, const std::string& p_strPath, const json& p_objBody, json& p_objOut,
              std::string& p_strError, int& p_nResult) {
        httplib::Headers objHeaders = {{"Host", m_stTarget.strHost}};
        httplib::Result objRes = p_strMethod == "GET" ? m_objClient.Get(p_strPath.c_str(), objHeaders)
                                                      : m_objClient.Post(p_strPath.c_str(), objHeaders,
                                                                         p_objBody.dump(), "application/json");
        if (!objRes) {
            p_strError = "cannot reach the console at http://" + m_stTarget.strHost + "/ (" +
                         httplib::to_string(objRes.error()) + ")";
            p_nResult = CTL_FAILED;
            return false;
        }
        p_objOut = json::parse(objRes->body, nullptr, false);
        if (objRes->status == 200 && !p_objOut.is_discarded()) return true;
        p_strError = p_objOut.is_object() && p_objOut.contains("error") && p_objOut["error"].is_string()
                         ? p_objOut["error"].get<std::string>()
                         : "the console answered " + std::to_string(objRes->status);
        p_nResult = objRes->status == 400 ? CTL_USAGE : CTL_FAILED;
        return false;
    }

private:
    Target m_stTarget;
    httplib::Client m_objClient;
};

// The console's descriptors as a control set, for menu items by name.
SensorControlSet controlsOf(const json& p_objControls) {
    SensorControlSet stSet;
    for (const json& obj : p_objControls.value("controls", json::array())) {
        SensorControl st;
        st.nKey = obj.value("key", 0u);
        if (obj["name"].is_string()) st.strKeyName = obj["name"].get<std::string>();
        if (obj["ui_name"].is_string()) st.strUiName = obj["ui_name"].get<std::string>();
        for (const json& objItem : obj.value("items", json::array()))
            st.vecItems.push_back({objItem.value("index", 0), objItem.value("name", std::string())});
        stSet.vecControls.push_back(st);
    }
    return stSet;
}

std::string encoded(const std::string& p_str) {
    static const char s_szHex[] = "0123456789ABCDEF";
    std::string strOut;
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

std::string valuesText(const json& p_objValues) {
    std::string strOut;
    for (const json& obj : p_objValues)
        strOut += ctlKeyLabel(obj.value("key", 0u)) + " = " + std::to_string(obj.value("value", 0)) + "\n";
    return strOut;
}

bool readFile(const std::string& p_strFile, std::string& p_strOut) {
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

// One command against the console; the answer printed as the local
// command prints it (or as JSON).
int runOne(Remote& p_objRemote, const std::vector<std::string>& p_vecCmd, bool p_bJson, std::string& p_strError) {
    const std::string& strName = p_vecCmd[0];
    std::vector<std::string> vecArgs(p_vecCmd.begin() + 1, p_vecCmd.end());
    for (auto it = vecArgs.begin(); it != vecArgs.end();) {
        if (*it == "--json") {
            p_bJson = true;
            it = vecArgs.erase(it);
        } else {
            ++it;
        }
    }
    json objOut;
    int nResult = CTL_OK;
    auto report = [&](const std::string& p_strText) {
        if (p_bJson) {
            objOut["schema"] = CTL_JSON_SCHEMA;
            ctlWrite(ctlJsonText(objOut));
        } else {
            ctlWrite(p_strText);
        }
        return CTL_OK;
    };
    auto usage = [&](const char* p_szUsage) {
        p_strError = std::string("usage: ") + p_szUsage;
        return CTL_USAGE;
    };
    if (strName == "get") {
        if (vecArgs.empty()) return usage("get KEY...");
        std::string strKeys;
        for (const std::string& str : vecArgs) strKeys += (strKeys.empty() ? "" : ",") + str;
        if (!p_objRemote.call("GET", "/api/values?keys=" + encoded(strKeys), json(), objOut, p_strError, nResult))
            return nResult;
        return report(valuesText(objOut["values"]));
    }
    if (strName == "set") {
        if (vecArgs.empty()) return usage("set KEY=VALUE...");
        json objItems = json::array();
        SensorControlSet stSet;
        bool bHaveSet = false;
        for (const std::string& strArg : vecArgs) {
            size_t nEq = strArg.find('=');
            if (nEq == std::string::npos) {
                p_strError = "expected KEY=VALUE, got '" + strArg + "'";
                return CTL_USAGE;
            }
            std::string strKey = strArg.substr(0, nEq);
            std::string strValue = strArg.substr(nEq + 1);
            int nValue = 0;
            if (!ctlParseInt(strValue, nValue)) {
                // A menu item by name: the console's descriptors say which.
                json objControls;
                if (!bHaveSet) {
                    if (!p_objRemote.call("GET", "/api/controls", json(), objControls, p_strError, nResult))
                        return nResult;
                    stSet = controlsOf(objControls);
                    bHaveSet = true;
                }
                u32 nKey = 0;
                const SensorControl* pCtl = nullptr;
                if (opsResolveKey(&stSet, strKey, nKey, p_strError)) pCtl = stSet.find(nKey);
                if (!pCtl) {
                    if (p_strError.empty()) p_strError = "unknown key '" + strKey + "'";
                    return CTL_FAILED;
                }
                if (!opsResolveValue(*pCtl, strValue, nValue, p_strError)) return CTL_FAILED;
            }
            u32 nNumber = 0;
            objItems.push_back(
                {{"key", opsParseKeyNumber(strKey, nNumber) ? json(nNumber) : json(strKey)}, {"value", nValue}});
        }
        if (!p_objRemote.call("POST", "/api/values", {{"values", objItems}}, objOut, p_strError, nResult))
            return nResult;
        return report(valuesText(objOut["applied"]));
    }
    if (strName == "flush" || strName == "discard") {
        if (!vecArgs.empty()) return usage(strName == "flush" ? "flush" : "discard");
        if (!p_objRemote.call("POST", "/api/" + strName, json::object(), objOut, p_strError, nResult)) return nResult;
        return report(strName == "flush" ? "scheme " + objOut["flushed"].dump() + " saved by the console\n"
                                         : "unsaved changes dropped\n");
    }
    if (strName == "restore") {
        if (vecArgs.size() != 1) return usage("restore KEY");
        if (!p_objRemote.call("POST", "/api/restore", {{"key", vecArgs[0]}}, objOut, p_strError, nResult))
            return nResult;
        return report(ctlKeyLabel(objOut["restored"].value("key", 0u)) + " sent again\n");
    }
    if (strName == "range") {
        if (vecArgs.size() != 1) return usage("range KEY");
        if (!p_objRemote.call("GET", "/api/range?key=" + encoded(vecArgs[0]), json(), objOut, p_strError, nResult))
            return nResult;
        std::string strItems;
        for (const json& obj : objOut.value("items", json::array()))
            strItems += (strItems.empty() ? "" : " ") + obj.dump();
        std::string strLabel = ctlKeyLabel(objOut.value("key", 0u));
        if (!objOut.value("ranged", false)) {
            p_strError = "no range reported for " + std::to_string(objOut.value("key", 0u));
            return CTL_FAILED;
        }
        return report(strLabel + ": default " + objOut["default"].dump() + ", allowed " + strItems + "\n");
    }
    if (strName == "scheme") {
        if (vecArgs.size() > 1) return usage("scheme [N]");
        if (vecArgs.empty()) {
            if (!p_objRemote.call("GET", "/api/state", json(), objOut, p_strError, nResult)) return nResult;
            return report("scheme " + objOut["scheme"].dump() + "\n");
        }
        int nScheme = 0;
        if (!ctlParseInt(vecArgs[0], nScheme)) return usage("scheme [N]");
        if (!p_objRemote.call("POST", "/api/schemes/current", {{"scheme", nScheme}}, objOut, p_strError, nResult))
            return nResult;
        return report("scheme " + std::to_string(nScheme) + " selected\n");
    }
    if (strName == "status") {
        if (!p_objRemote.call("GET", "/api/state", json(), objOut, p_strError, nResult)) return nResult;
        return report("scheme " + objOut["scheme"].dump() + ", scheme mode " + objOut["scheme_mode"].dump() +
                      ", day/night " + objOut["daynight"].dump() + ", unsaved keys " + objOut["unsaved"].dump() + "\n");
    }
    if (strName == "schemes" && !vecArgs.empty()) {
        const std::string& strSub = vecArgs[0];
        if ((strSub == "import" || strSub == "export" || strSub == "copy") && vecArgs.size() == 3) {
            if (strSub == "export") {
                if (!p_objRemote.call("GET", "/api/schemes/" + encoded(vecArgs[1]) + "/export", json(), objOut,
                                      p_strError, nResult))
                    return nResult;
                std::vector<KeyVal> vecRow;
                std::string strWhy;
                ctlJsonReadValues(objOut.dump(), vecRow, strWhy);
                std::string strText = p_bJson ? ctlJsonText(objOut) : ctlParamString(vecRow) + "\n";
                if (vecArgs[2] == "-") {
                    ctlWrite(strText);
                    return CTL_OK;
                }
                std::ofstream objFile(vecArgs[2], std::ios::binary | std::ios::trunc);
                objFile << strText;
                objFile.close();
                if (!objFile) {
                    p_strError = "cannot write " + vecArgs[2];
                    return CTL_FAILED;
                }
                return CTL_OK;
            }
            if (strSub == "copy") {
                int nTo = 0;
                if (!ctlParseInt(vecArgs[2], nTo)) return usage("schemes copy A B");
                if (!p_objRemote.call("POST", "/api/schemes/" + encoded(vecArgs[1]) + "/copy", {{"to", nTo}}, objOut,
                                      p_strError, nResult))
                    return nResult;
                return report("scheme " + vecArgs[1] + " copied to scheme " + vecArgs[2] + " by the console\n");
            }
            std::string strText;
            if (!readFile(vecArgs[2], strText)) {
                p_strError = "cannot read " + vecArgs[2];
                return CTL_FAILED;
            }
            std::vector<KeyVal> vecValues;
            std::string strWhy;
            if (!ctlJsonReadValues(strText, vecValues, strWhy) && !ctlParamPairs(strText, vecValues)) {
                // A parameter string with its line break.
                std::string strTrim = strText;
                while (!strTrim.empty() && std::isspace(static_cast<unsigned char>(strTrim.back()))) strTrim.pop_back();
                if (!ctlParamPairs(strTrim, vecValues)) {
                    p_strError = vecArgs[2] + ": not a parameter string (KEY,VALUE)... nor a scheme document";
                    return CTL_FAILED;
                }
            }
            if (!p_objRemote.call("POST", "/api/schemes/" + encoded(vecArgs[1]) + "/import",
                                  {{"values", ctlJsonValues(vecValues)}}, objOut, p_strError, nResult))
                return nResult;
            return report("scheme " + vecArgs[1] + " imported by the console\n");
        }
        return usage("schemes export N FILE | import N FILE | copy A B");
    }
    p_strError = "'" + strName +
                 "' does not run with --console (get, set, flush, discard, restore, range, scheme, status, schemes "
                 "export/import/copy do)";
    return CTL_USAGE;
}

}  // namespace

int ctlRunRemote(const std::string& p_strUrl, const std::vector<std::vector<std::string>>& p_vecChain, bool p_bJson,
                 std::string& p_strError) {
    Target stTarget;
    if (!parseUrl(p_strUrl, stTarget)) {
        p_strError = "bad value '" + p_strUrl + "' for --console (http://HOST:PORT/)";
        return CTL_USAGE;
    }
    Remote objRemote(stTarget);
    for (const std::vector<std::string>& vecCmd : p_vecChain) {
        int nRet = runOne(objRemote, vecCmd, p_bJson, p_strError);
        if (nRet != CTL_OK) return nRet;
    }
    ctlSyncOutput();
    return CTL_OK;
}

#endif
