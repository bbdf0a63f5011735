// SPDX-License-Identifier: Apache-2.0
#include "ops/Names.h"
#include <algorithm>
#include <cctype>
#include "ops/Keys.h"
#include "SensorKeyTable.h"

namespace {

// Resolves what a person typed to a key number or a menu value, and words the error when that
// fails. Numbers are tried first, then lower-cased names, and last ctlClosest looks for a near
// miss to suggest. The names come from the control set or, without one, from the key table through
// opsKnownControls. The resolvers write the number only on success and the error text only on
// failure.
bool startsWith(const std::string& p_str, const std::string& p_strPrefix) {
    return p_str.compare(0, p_strPrefix.size(), p_strPrefix) == 0;
}

// Edit distance by insert, delete and replace, kept in one row instead of a full matrix. Swapped
// neighbours cost two edits: "brigthness" is 2 away from "brightness".
size_t distance(const std::string& p_strA, const std::string& p_strB) {
    std::vector<size_t> vecRow(p_strB.size() + 1);
    for (size_t j = 0; j <= p_strB.size(); ++j) vecRow[j] = j;
    for (size_t i = 1; i <= p_strA.size(); ++i) {
        // Holds the previous row's value one column to the left, which the write to vecRow[j]
        // would otherwise have destroyed.
        size_t nDiag = vecRow[0];
        vecRow[0] = i;
        for (size_t j = 1; j <= p_strB.size(); ++j) {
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
        vecOut.push_back(opsLower(p_strKeyName));
        // KEY_BRIGHTNESS answers to "key_brightness" and "brightness". The prefix test is on the
        // original text, so it is case-sensitive.
        if (startsWith(p_strKeyName, "KEY_")) vecOut.push_back(opsLower(p_strKeyName.substr(4)));
    }
    if (!p_strUiName.empty()) vecOut.push_back(opsLower(p_strUiName));
    return vecOut;
}

// One control with the names it answers to; vecNames is in lower case, ready to compare with
// lower-cased input.
struct Named {
    u32 nKey;
    std::vector<std::string> vecNames;
    std::string strShown;  // the name a suggestion shows
};

std::vector<Named> allNames(const SensorControlSet* p_pSet) {
    std::vector<Named> vecOut;
    for (const SensorControl& st : opsKnownControls(p_pSet))
        vecOut.push_back({st.nKey, namesOf(st.strKeyName, st.strUiName), ctlShortName(st)});
    return vecOut;
}

}  // namespace

std::string opsLower(std::string p_str) {
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF, which a signed char can hold.
    for (char& c : p_str) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return p_str;
}

std::vector<SensorControl> opsKnownControls(const SensorControlSet* p_pSet) {
    // With a set, its controls are returned as they are; the key table is not merged in.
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

std::string ctlShortName(const SensorControl& p_stCtl) {
    if (startsWith(p_stCtl.strKeyName, "KEY_")) return opsLower(p_stCtl.strKeyName.substr(4));
    if (!p_stCtl.strKeyName.empty()) return opsLower(p_stCtl.strKeyName);
    return std::to_string(p_stCtl.nKey);
}

std::string ctlClosest(const std::string& p_strWord, const std::vector<std::string>& p_vecWords) {
    std::string strWord = opsLower(p_strWord);
    // A third of the word, at least one and at most three edits.
    size_t nLimit = std::min<size_t>(3, std::max<size_t>(1, strWord.size() / 3));
    // One past the limit, so a word at the limit still counts and one beyond it does not. A
    // 10-letter word allows 3 edits, a 4-letter word 1. The strict comparison below leaves a tie
    // with the earlier candidate.
    size_t nBest = nLimit + 1;
    std::string strBest;
    for (const std::string& strCand : p_vecWords) {
        size_t n = distance(strWord, opsLower(strCand));
        if (n < nBest) {
            nBest = n;
            strBest = strCand;
        }
    }
    return strBest;
}

bool opsParseKeyNumber(const std::string& p_strText, u32& p_nKey) {
    // Digits only, the whole text (no sign, no space, no NUL byte).
    if (p_strText.empty() || p_strText.size() > 10) return false;
    // Ten digits reach at most 9999999999, which fits 64 bits, so the sum cannot wrap before the
    // 32-bit test below.
    unsigned long long nValue = 0;
    for (char c : p_strText) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        nValue = nValue * 10 + static_cast<unsigned>(c - '0');
    }
    if (nValue > 0xFFFFFFFFull) return false;
    p_nKey = static_cast<u32>(nValue);
    return true;
}

bool opsResolveKey(const SensorControlSet* p_pSet, const std::string& p_strText, u32& p_nKey, std::string& p_strError) {
    // Digits are taken as a key number before names are looked at, so a name made only of digits
    // cannot be reached by that name.
    if (opsParseKeyNumber(p_strText, p_nKey)) return true;
    int nNumber = 0;
    // Catches numbers the digit parser refused, mainly signed ones. "-5" ends here with an error
    // instead of being searched as a name.
    if (ctlParseInt(p_strText, nNumber)) {
        if (nNumber >= 0) {
            p_nKey = static_cast<u32>(nNumber);  // "+34"
            return true;
        }
        p_strError = "bad key '" + p_strText + "'";
        return false;
    }
    std::string strWanted = opsLower(p_strText);
    std::vector<Named> vecNamed = allNames(p_pSet);
    // An exact name returns at once; if two controls share a name, the earlier one wins.
    for (const Named& st : vecNamed) {
        for (const std::string& strName : st.vecNames) {
            if (strName == strWanted) {
                p_nKey = st.nKey;
                return true;
            }
        }
    }
    // Two parallel lists: vecOwner[i] is the name to show for vecAll[i], so both must grow
    // together.
    std::vector<std::string> vecAll;
    std::vector<std::string> vecOwner;
    for (const Named& st : vecNamed) {
        for (const std::string& strName : st.vecNames) {
            vecAll.push_back(strName);
            vecOwner.push_back(st.strShown);
        }
    }
    p_strError = "unknown key '" + p_strText + "'";
    // An empty text gets no suggestion; within the limit of one edit it would match a one-letter
    // name.
    std::string strClose = strWanted.empty() ? "" : ctlClosest(strWanted, vecAll);
    if (!strClose.empty()) {
        // ctlClosest keeps the first of equal candidates and find stops at the first equal string,
        // so both mean the same entry.
        size_t nAt = static_cast<size_t>(std::find(vecAll.begin(), vecAll.end(), strClose) - vecAll.begin());
        p_strError += " (did you mean " + vecOwner[nAt] + "?)";
    } else {
        p_strError += " (see: sensorctl list)";
    }
    return false;
}

bool opsResolveValue(const SensorControl& p_stCtl, const std::string& p_strText, int& p_nValue,
                     std::string& p_strError) {
    // A number is accepted without a look at the menu items or the range of the control; names are
    // compared only when the text is no int.
    if (ctlParseInt(p_strText, p_nValue)) return true;
    std::vector<std::string> vecNames;
    for (const SensorMenuItem& stItem : p_stCtl.vecItems) {
        if (opsLower(stItem.strName) == opsLower(p_strText)) {
            p_nValue = stItem.nIndex;
            return true;
        }
        vecNames.push_back(stItem.strName);
    }
    p_strError = "bad value '" + p_strText + "' for " + ctlShortName(p_stCtl);
    // No names collected means the control has no menu, so only a number could have been right.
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
