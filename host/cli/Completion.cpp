// SPDX-License-Identifier: Apache-2.0
// The words the shell and the bash completion offer: commands, the schemes
// subcommands, key names and menu items.
#include "cli/Completion.h"
#include "cli/Commands.h"
#include "cli/Completion.h"
#include "ops/Names.h"

namespace {

// Commands whose arguments are keys (set: KEY=VALUE).
const char* const g_aszKeyCommands[] = {"get", "set", "restore", "range", "list", "keys"};

bool startsWith(const std::string& p_str, const std::string& p_strPrefix) {
    return p_str.compare(0, p_strPrefix.size(), p_strPrefix) == 0;
}

std::vector<std::string> keyWords(const SensorControlSet* p_pSet, const std::string& p_strPrefix) {
    std::vector<std::string> vecOut;
    bool bUpper = startsWith(p_strPrefix, "KEY_") || startsWith(p_strPrefix, "IA_");
    for (const SensorControl& st : opsKnownControls(p_pSet)) {
        std::string strWord = bUpper ? st.strKeyName : ctlShortName(st);
        if (!strWord.empty() && startsWith(strWord, p_strPrefix)) vecOut.push_back(strWord);
    }
    return vecOut;
}

}  // namespace

std::vector<std::string> ctlCompletions(const std::vector<std::string>& p_vecBefore, const std::string& p_strPrefix,
                                        const SensorControlSet* p_pSet) {
    std::vector<std::string> vecOut;
    if (p_vecBefore.empty()) {
        for (const CtlCommand* p = ctlCommands(); p->szName; ++p)
            if (startsWith(p->szName, p_strPrefix)) vecOut.push_back(p->szName);
        return vecOut;
    }
    const std::string& strCmd = p_vecBefore[0];
    if (strCmd == "schemes" && p_vecBefore.size() == 1) {
        for (const char* sz : {"show", "export", "import", "diff", "copy"})
            if (startsWith(sz, p_strPrefix)) vecOut.push_back(sz);
        return vecOut;
    }
    if (strCmd == "users") {
        std::vector<const char*> vecWords;
        if (p_vecBefore.size() == 1) vecWords = {"list", "add", "remove", "passwd"};
        if (p_vecBefore.size() == 3 && p_vecBefore[1] == "add") vecWords = {"administrator", "operator", "user"};
        for (const char* sz : vecWords)
            if (startsWith(sz, p_strPrefix)) vecOut.push_back(sz);
        return vecOut;
    }
    if (strCmd == "serve") {
        for (const char* sz : {"--port", "--listen", "--login", "--cert", "--key", "--onvif", "--discovery"})
            if (startsWith(sz, p_strPrefix)) vecOut.push_back(sz);
        return vecOut;
    }
    bool bKeys = false;
    for (const char* sz : g_aszKeyCommands) bKeys = bKeys || strCmd == sz;
    if (!bKeys) return vecOut;
    std::string::size_type nEq = p_strPrefix.find('=');
    if (strCmd == "set" && nEq != std::string::npos) {
        std::string strKey = p_strPrefix.substr(0, nEq);
        std::string strValue = opsLower(p_strPrefix.substr(nEq + 1));
        u32 nKey = 0;
        std::string strError;
        const SensorControl* pCtl =
            p_pSet && opsResolveKey(p_pSet, strKey, nKey, strError) ? p_pSet->find(nKey) : nullptr;
        if (!pCtl) return vecOut;
        for (const SensorMenuItem& stItem : pCtl->vecItems)
            if (startsWith(opsLower(stItem.strName), strValue)) vecOut.push_back(strKey + "=" + stItem.strName);
        return vecOut;
    }
    vecOut = keyWords(p_pSet, p_strPrefix);
    if (strCmd == "set")
        for (std::string& str : vecOut) str += "=";
    return vecOut;
}
