// SPDX-License-Identifier: Apache-2.0
// The words the shell and the bash completion offer: commands, the schemes
// subcommands, key names and menu items.
#include "cli/Completion.h"
#include <sstream>
#include "cli/Commands.h"
#include "ops/Names.h"

namespace {

// Commands whose arguments are keys (set: KEY=VALUE).
const char* const g_aszKeyCommands[] = {"get", "set", "restore", "range", "list", "keys"};

// compare() clamps the length to the string's end, so a string shorter than the prefix just
// differs. An empty prefix matches everything.
bool startsWith(const std::string& p_str, const std::string& p_strPrefix) {
    return p_str.compare(0, p_strPrefix.size(), p_strPrefix) == 0;
}

// The prefix picks the spelling: "KEY_BR" is matched against full key names and "br" against short
// ones. A bare "KE" still counts as short.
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

// The branches run from general to specific and the first that applies returns, so their order
// decides what is offered. An empty result means no suggestion, not an error.
std::vector<std::string> ctlCompletions(const std::vector<std::string>& p_vecBefore, const std::string& p_strPrefix,
                                        const SensorControlSet* p_pSet) {
    std::vector<std::string> vecOut;
    if (p_vecBefore.empty()) {
        // Before the command: the global options, or the commands.
        if (startsWith(p_strPrefix, "-")) {
            for (const CtlOption* p = ctlGlobalOptions(); p->szName; ++p)
                for (const char* sz : {p->szName, p->szAlias})
                    if (sz && startsWith(sz, p_strPrefix)) vecOut.push_back(sz);
            return vecOut;
        }
        for (const CtlCommand* p = ctlCommands(); p->szName; ++p)
            if (startsWith(p->szName, p_strPrefix)) vecOut.push_back(p->szName);
        return vecOut;
    }
    // The first earlier word has to be the command itself; a word without a row in the table
    // yields nothing.
    const std::string& strCmd = p_vecBefore[0];
    const CtlCommand* pCmd = findCtlCommand(strCmd);
    if (!pCmd) return vecOut;
    // The command's own options and first words, from its row.
    if (startsWith(p_strPrefix, "-")) {
        for (const std::string& str : ctlCommandOptions(*pCmd))
            if (startsWith(str, p_strPrefix)) vecOut.push_back(str);
        for (const char* sz : {"--help", "--json"})
            if (startsWith(sz, p_strPrefix)) vecOut.push_back(sz);
        return vecOut;
    }
    // szWords is read without a null test, so a row with no words needs an empty string. A row
    // that has words never reaches the key completion for its first argument.
    if (p_vecBefore.size() == 1 && *pCmd->szWords) {
        std::istringstream objWords(pCmd->szWords);
        for (std::string str; objWords >> str;)
            if (startsWith(str, p_strPrefix)) vecOut.push_back(str);
        return vecOut;
    }
    // The empty list makes the recursive call complete a command name. Prefixes starting with "-"
    // have returned above, so no global options come back.
    if (strCmd == "help" && p_vecBefore.size() == 1) return ctlCompletions({}, p_strPrefix, nullptr);
    if (strCmd == "users") {
        // Three earlier words mean "users add X", so the word being completed is the role.
        if (p_vecBefore.size() == 3 && p_vecBefore[1] == "add")
            for (const char* sz : {"administrator", "operator", "user"})
                if (startsWith(sz, p_strPrefix)) vecOut.push_back(sz);
        return vecOut;
    }
    bool bKeys = false;
    for (const char* sz : g_aszKeyCommands) bKeys = bKeys || strCmd == sz;
    if (!bKeys) return vecOut;
    std::string::size_type nEq = p_strPrefix.find('=');
    // The value is matched without regard to case, but the key is returned as typed: for an item
    // named "Auto", "mode=au" becomes "mode=Auto".
    if (strCmd == "set" && nEq != std::string::npos) {
        std::string strKey = p_strPrefix.substr(0, nEq);
        std::string strValue = opsLower(p_strPrefix.substr(nEq + 1));
        u32 nKey = 0;
        std::string strError;
        // Without descriptors the test stops at p_pSet and no menu item is offered.
        const SensorControl* pCtl =
            p_pSet && opsResolveKey(p_pSet, strKey, nKey, strError) ? p_pSet->find(nKey) : nullptr;
        if (!pCtl) return vecOut;
        for (const SensorMenuItem& stItem : pCtl->vecItems)
            if (startsWith(opsLower(stItem.strName), strValue)) vecOut.push_back(strKey + "=" + stItem.strName);
        return vecOut;
    }
    vecOut = keyWords(p_pSet, p_strPrefix);
    // The added "=" leads the next completion of the same word into the menu item branch above.
    if (strCmd == "set")
        for (std::string& str : vecOut) str += "=";
    return vecOut;
}
