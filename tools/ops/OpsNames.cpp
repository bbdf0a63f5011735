// SPDX-License-Identifier: Apache-2.0
#include "OpsNames.h"
#include <algorithm>
#include <cctype>
#include "CtlCommands.h"
#include "OpsKeys.h"
#include "SensorKeyTable.h"

namespace {

// Commands whose arguments are keys (set: KEY=VALUE).
const char* const g_aszKeyCommands[] = {"get", "set", "restore", "range", "list", "keys"};

// The cast to unsigned char matters, as std::tolower is undefined for negative values, which a
// plain char can hold for bytes above 127.
std::string lower(std::string p_str) {
    for (char& c : p_str) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return p_str;
}

// compare clips to the text's length, so a text shorter than the prefix gives false rather than an
// error. An empty prefix matches everything, which makes completion of an empty word list all
// candidates.
bool startsWith(const std::string& p_str, const std::string& p_strPrefix) {
    return p_str.compare(0, p_strPrefix.size(), p_strPrefix) == 0;
}

// Edit distance with insertions, deletions and substitutions at cost 1, keeping a single row of
// the table. A swap of two letters costs 2: "gian" to "gain". Case counts here, so ctlClosest
// lower-cases both sides first.
size_t distance(const std::string& p_strA, const std::string& p_strB) {
    std::vector<size_t> vecRow(p_strB.size() + 1);
    for (size_t j = 0; j <= p_strB.size(); ++j) vecRow[j] = j;
    for (size_t i = 1; i <= p_strA.size(); ++i) {
        size_t nDiag = vecRow[0];
        vecRow[0] = i;
        for (size_t j = 1; j <= p_strB.size(); ++j) {
            // Saves the previous row's value before it is overwritten; it becomes the diagonal
            // neighbour of the next column.
            size_t nUp = vecRow[j];
            size_t nCost = p_strA[i - 1] == p_strB[j - 1] ? 0 : 1;
            vecRow[j] = std::min({vecRow[j] + 1, vecRow[j - 1] + 1, nDiag + nCost});
            nDiag = nUp;
        }
    }
    return vecRow[p_strB.size()];
}

// Every name a key answers to, lower case.
std::vector<std::string> namesOf(const std::string& p_strKeyName, const std::string& p_strUiName) {
    std::vector<std::string> vecOut;
    if (!p_strKeyName.empty()) {
        vecOut.push_back(lower(p_strKeyName));
        if (startsWith(p_strKeyName, "KEY_")) vecOut.push_back(lower(p_strKeyName.substr(4)));
    }
    if (!p_strUiName.empty()) vecOut.push_back(lower(p_strUiName));
    return vecOut;
}

// One key with all the spellings ctlResolveKey accepts for it.
struct Named {
    u32 nKey;
    std::vector<std::string> vecNames;
    std::string strShown;  // the name a suggestion shows
};

// The described controls, or without a controller the key table's keys
// with their names only.
std::vector<SensorControl> knownControls(const SensorControlSet* p_pSet) {
    if (p_pSet) return p_pSet->vecControls;
    std::vector<SensorControl> vecOut;
    u32 nCount = 0;
    const keycmd* pTable = sensorKeyCmdTable(&nCount);
    for (u32 i = 0; i < nCount; ++i) {
        SensorControl st;
        st.nKey = pTable[i].key;
        st.strKeyName = pTable[i].key_name;
        vecOut.push_back(st);
    }
    return vecOut;
}

std::vector<Named> allNames(const SensorControlSet* p_pSet) {
    std::vector<Named> vecOut;
    for (const SensorControl& st : knownControls(p_pSet))
        vecOut.push_back({st.nKey, namesOf(st.strKeyName, st.strUiName), ctlShortName(st)});
    return vecOut;
}

// The prefix decides the spelling offered: one starting with "KEY_" or "IA_" gets the full key
// names, any other the short names. The comparison respects case, and controls without a key name
// are left out of the full spelling.
std::vector<std::string> keyWords(const SensorControlSet* p_pSet, const std::string& p_strPrefix) {
    std::vector<std::string> vecOut;
    bool bUpper = startsWith(p_strPrefix, "KEY_") || startsWith(p_strPrefix, "IA_");
    for (const SensorControl& st : knownControls(p_pSet)) {
        std::string strWord = bUpper ? st.strKeyName : ctlShortName(st);
        if (!strWord.empty() && startsWith(strWord, p_strPrefix)) vecOut.push_back(strWord);
    }
    return vecOut;
}

}  // namespace

// A key name without the "KEY_" prefix is kept whole and just lower-cased.
std::string ctlShortName(const SensorControl& p_stCtl) {
    if (startsWith(p_stCtl.strKeyName, "KEY_")) return lower(p_stCtl.strKeyName.substr(4));
    if (!p_stCtl.strKeyName.empty()) return lower(p_stCtl.strKeyName);
    return std::to_string(p_stCtl.nKey);
}

std::string ctlClosest(const std::string& p_strWord, const std::vector<std::string>& p_vecWords) {
    std::string strWord = lower(p_strWord);
    // A third of the word, at least one and at most three edits.
    size_t nLimit = std::min<size_t>(3, std::max<size_t>(1, strWord.size() / 3));
    // Starting one above the limit makes the test below reject anything too far away. "gian" has 4
    // letters, so the limit is 1 and "gain", at distance 2, is not suggested. On a tie the earlier
    // word stays.
    size_t nBest = nLimit + 1;
    std::string strBest;
    for (const std::string& strCand : p_vecWords) {
        size_t n = distance(strWord, lower(strCand));
        if (n < nBest) {
            nBest = n;
            strBest = strCand;
        }
    }
    return strBest;
}

// Tries the text as a number first, then as a name, and searches for near misses only when both
// fail. p_nKey is written only on success.
bool ctlResolveKey(const SensorControlSet* p_pSet, const std::string& p_strText, u32& p_nKey, std::string& p_strError) {
    int nNumber = 0;
    if (ctlParseInt(p_strText, nNumber)) {
        // The sign is tested before the cast, as a negative number would otherwise turn into a
        // large unsigned key.
        bool bKnown = nNumber >= 0 && (p_pSet ? p_pSet->find(static_cast<u32>(nNumber)) != nullptr
                                              : ctlKeyByNumber(static_cast<u32>(nNumber)) != nullptr);
        if (!bKnown) {
            p_strError = "unknown key " + p_strText;
            return false;
        }
        p_nKey = static_cast<u32>(nNumber);
        return true;
    }
    std::string strWanted = lower(p_strText);
    std::vector<Named> vecNamed = allNames(p_pSet);
    // If two keys share a name, the first in control order wins.
    for (const Named& st : vecNamed) {
        for (const std::string& strName : st.vecNames) {
            if (strName == strWanted) {
                p_nKey = st.nKey;
                return true;
            }
        }
    }
    std::vector<std::string> vecShown;
    // vecAll and vecOwner run in parallel: the entry at one index is a spelling and the short name
    // of its key. A near miss on any spelling is thus answered with the short name.
    std::vector<std::string> vecAll;
    std::vector<std::string> vecOwner;
    for (const Named& st : vecNamed) {
        for (const std::string& strName : st.vecNames) {
            vecAll.push_back(strName);
            vecOwner.push_back(st.strShown);
        }
    }
    p_strError = "unknown key '" + p_strText + "'";
    std::string strClose = ctlClosest(strWanted, vecAll);
    if (!strClose.empty()) {
        // The search cannot fail, because strClose was copied from vecAll.
        size_t nAt = static_cast<size_t>(std::find(vecAll.begin(), vecAll.end(), strClose) - vecAll.begin());
        p_strError += " (did you mean " + vecOwner[nAt] + "?)";
    } else {
        p_strError += " (see: sensorctl list)";
    }
    return false;
}

bool ctlResolveValue(const SensorControl& p_stCtl, const std::string& p_strText, int& p_nValue,
                     std::string& p_strError) {
    // A number is taken as it is; it is not compared with the control's menu items here.
    if (ctlParseInt(p_strText, p_nValue)) return true;
    std::vector<std::string> vecNames;
    for (const SensorMenuItem& stItem : p_stCtl.vecItems) {
        if (lower(stItem.strName) == lower(p_strText)) {
            p_nValue = stItem.nIndex;
            return true;
        }
        vecNames.push_back(stItem.strName);
    }
    p_strError = "bad value '" + p_strText + "' for " + ctlShortName(p_stCtl);
    // No names were gathered, so the control has no menu and just a number would have done.
    if (vecNames.empty()) {
        p_strError += ": expected a number";
        return false;
    }
    std::string strClose = ctlClosest(p_strText, vecNames);
    if (!strClose.empty()) {
        p_strError += " (did you mean " + strClose + "?)";
        return false;
    }
    std::string strItems;
    for (const std::string& strName : vecNames) strItems += (strItems.empty() ? "" : ", ") + strName;
    p_strError += ": not a menu item (items: " + strItems + ")";
    return false;
}

// p_vecBefore selects what is completed: with no earlier word the commands, after "schemes" its
// subcommands, after a key command the keys or values. Anything else gives an empty list.
std::vector<std::string> ctlCompletions(const std::vector<std::string>& p_vecBefore, const std::string& p_strPrefix,
                                        const SensorControlSet* p_pSet) {
    std::vector<std::string> vecOut;
    if (p_vecBefore.empty()) {
        // The command table ends with an entry whose szName is null.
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
    bool bKeys = false;
    for (const char* sz : g_aszKeyCommands) bKeys = bKeys || strCmd == sz;
    if (!bKeys) return vecOut;
    std::string::size_type nEq = p_strPrefix.find('=');
    // Past the "=" the value is being typed. The key in front may have any spelling ctlResolveKey
    // knows; its error text is dropped, since an unknown key simply offers nothing.
    if (strCmd == "set" && nEq != std::string::npos) {
        std::string strKey = p_strPrefix.substr(0, nEq);
        std::string strValue = lower(p_strPrefix.substr(nEq + 1));
        u32 nKey = 0;
        std::string strError;
        const SensorControl* pCtl =
            p_pSet && ctlResolveKey(p_pSet, strKey, nKey, strError) ? p_pSet->find(nKey) : nullptr;
        if (!pCtl) return vecOut;
        // Items match in any case, but are offered in their own spelling and with the key as
        // typed, because a candidate stands for the whole word: "brightness=in" could become
        // "brightness=Indoor".
        for (const SensorMenuItem& stItem : pCtl->vecItems)
            if (startsWith(lower(stItem.strName), strValue)) vecOut.push_back(strKey + "=" + stItem.strName);
        return vecOut;
    }
    vecOut = keyWords(p_pSet, p_strPrefix);
    // The added "=" leads straight on to the value, which the branch above then completes.
    if (strCmd == "set")
        for (std::string& str : vecOut) str += "=";
    return vecOut;
}
