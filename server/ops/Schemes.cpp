// SPDX-License-Identifier: Apache-2.0
// The operations layer's schemes: which is current and how they switch, and
// the schemes as whole rows, exported, imported, copied and compared. A row
// has the factory layout: every key of the schemes once, in the factory
// row's order.
#include <cstdio>
#include <map>
#include "ops/Keys.h"
#include "ops/Names.h"
#include "QVFile.h"
#include "SensorEvents.h"
#include "SensorFile.h"
#include "SensorKeys.h"
#include "ops/SensorOps.h"

namespace {

// A scheme file is a run of KeyVal records; larger than this it is no
// scheme's (the key table has a few hundred keys).
const INT64 SCHEME_FILE_MAX = 64 * 1024;

// The file's records by key; empty when it cannot be read.
std::map<u32, s32> savedValues(const std::string& p_strFile) {
    std::map<u32, s32> mapOut;
    QVFile objFile;
    if (!objFile.open(p_strFile)) return mapOut;
    INT64 nLen = objFile.getLength();
    // Checked before the buffer is sized, so an empty or oversized file costs no allocation.
    if (nLen <= 0 || nLen > SCHEME_FILE_MAX) return mapOut;
    // The division counts whole records only; bytes after the last whole one are not read.
    std::vector<KeyVal> vecRows(static_cast<size_t>(nLen) / sizeof(KeyVal));
    u32 nBytes = static_cast<u32>(vecRows.size() * sizeof(KeyVal));
    // A short read gives an empty map rather than part of a scheme.
    if (vecRows.empty() || objFile.read(vecRows.data(), nBytes) != static_cast<s32>(nBytes)) return mapOut;
    // emplace does not overwrite, so the first record of a repeated key counts.
    for (const KeyVal& stKv : vecRows) mapOut.emplace(stKv.key, stKv.value);
    return mapOut;
}

}  // namespace

OpsSchemeState SensorOps::schemeState() {
    OpsSchemeState st;
    m_objCtl.getParamScheme(st.nScheme);
    int nAuto = 0;
    m_objCtl.getParamMode(nAuto);
    st.bAutoSwitching = nAuto != 0;
    if (describe().ok()) st.nSchemeSum = m_stSet.nSchemeSum;
    // The factory scheme comes right after the user schemes: with nSchemeSum 4, schemes 0 to 3 are
    // the user's and 4 is the factory's. The sign is tested first, so that -1 is not compared as a
    // large unsigned number.
    st.bFactory = st.nScheme >= 0 && static_cast<u32>(st.nScheme) == st.nSchemeSum;
    // Scheme 0 carries the mode of every user scheme, whichever is current.
    u32 nMode = 0;
    // On a negative result nSchemeMode keeps its default.
    if (m_objCtl.getKeyValFromCache(0, KEY_SCHEME_MODE, nMode) >= 0) st.nSchemeMode = static_cast<int>(nMode);
    st.vecUnsaved = unsavedKeys();
    return st;
}

// Turns the text of a scheme argument into its number and writes p_nScheme only on success. The
// number of schemes comes from the descriptors, so describe() has to succeed first.
OpsResult SensorOps::parseScheme(const std::string& p_strText, bool p_bUserOnly, u32& p_nScheme) {
    OpsResult stResult = describe();
    if (!stResult.ok()) return stResult;
    u32 nSchemeSum = m_stSet.nSchemeSum;
    if (p_strText == "factory" && !p_bUserOnly) {
        p_nScheme = nSchemeSum;
        return {};
    }
    // With four user schemes the last valid number is 3 for user schemes only, and 4 when the
    // factory scheme is allowed too.
    u32 nLast = p_bUserOnly ? nSchemeSum - 1 : nSchemeSum;
    int n = 0;
    // The test for n < 0 must stand before the cast, which would turn -1 into a huge number.
    if (!ctlParseInt(p_strText, n) || n < 0 || static_cast<u32>(n) > nLast)
        return OpsResult::fail(OpsCode::BadInput, "scheme '" + p_strText + "' out of range 0.." +
                                                      std::to_string(nLast) +
                                                      (p_bUserOnly ? " (user schemes)" : " (or factory)"));
    p_nScheme = static_cast<u32>(n);
    return {};
}

OpsResult SensorOps::selectScheme(int p_nScheme) {
    OpsResult stResult = describe();
    if (!stResult.ok()) return stResult;
    // The bound itself is allowed, so the factory scheme can be selected, though importScheme and
    // copyScheme refuse to write it.
    if (p_nScheme < 0 || static_cast<u32>(p_nScheme) > m_stSet.nSchemeSum)
        return OpsResult::fail(OpsCode::NotFound, "scheme " + std::to_string(p_nScheme) + " out of range 0.." +
                                                      std::to_string(m_stSet.nSchemeSum));
    if (!m_objCtl.setParamScheme(p_nScheme))
        return OpsResult::fail(OpsCode::Failed, "selecting scheme " + std::to_string(p_nScheme) + " failed");
    return {};
}

OpsResult SensorOps::setAutoSwitching(bool p_bOn) {
    if (!m_objCtl.setParamMode(p_bOn ? 1 : 0)) return OpsResult::fail(OpsCode::Failed, "setting the mode failed");
    return {};
}

OpsResult SensorOps::setSchemeMode(int p_nMode) {
    if (p_nMode < 0 || p_nMode > 2)
        return OpsResult::fail(OpsCode::Refused, "the scheme mode is normal (0), schedule (1) or daynight (2)");
    // Scheme 0 carries the mode of every scheme.
    int nScheme = -1;
    m_objCtl.getParamScheme(nScheme);
    if (nScheme != 0 && !m_objCtl.setParamScheme(0))
        return OpsResult::fail(OpsCode::Failed, "selecting scheme 0 for the scheme mode failed");
    // setParameter is given no scheme number, which is why scheme 0 was made current above. This
    // method does not select the earlier scheme again.
    int nRet = m_objCtl.setParameter(KEY_SCHEME_MODE, p_nMode, true);
    if (nRet != SNS_SUCCESS) {
        OpsResult stResult = OpsResult::fail(OpsCode::IspFailed, "setting the scheme mode failed");
        stResult.nKey = KEY_SCHEME_MODE;
        stResult.nLibraryResult = nRet;
        return stResult;
    }
    return {};
}

// The controls with the SNS_CTL_STORED flag, in descriptor order. schemeRow, fitScheme and
// diffSchemes depend on this order for the layout of a row. The pointers lead into
// m_stSet.vecControls and hold only while that vector is unchanged. The list is empty when
// describe() fails.
std::vector<const SensorControl*> SensorOps::storedKeys() {
    std::vector<const SensorControl*> vecOut;
    if (!describe().ok()) return vecOut;
    for (const SensorControl& stCtl : m_stSet.vecControls)
        if (stCtl.has(SNS_CTL_STORED)) vecOut.push_back(&stCtl);
    return vecOut;
}

OpsResult SensorOps::schemeRow(u32 p_nScheme, std::vector<KeyVal>& p_vecOut) {
    OpsResult stResult = describe();
    if (!stResult.ok()) return stResult;
    // The factory scheme may be read, so only numbers above nSchemeSum are refused.
    if (p_nScheme > m_stSet.nSchemeSum)
        return OpsResult::fail(OpsCode::NotFound, "no scheme '" + std::to_string(p_nScheme) + "' (0.." +
                                                      std::to_string(m_stSet.nSchemeSum) + ")");
    // The rows themselves, not the descriptors: they may be older than the
    // last change.
    std::vector<KeyVal> vecOut;
    for (const SensorControl* p : storedKeys()) {
        u32 nVal = 0;
        if (m_objCtl.getKeyValFromCache(p_nScheme, p->nKey, nVal) < 0)
            return OpsResult::fail(OpsCode::Unavailable, "the controller is not initialised");
        // The cache hands out unsigned values; the cast brings back the sign, so 4294967291
        // becomes -5.
        vecOut.push_back({p->nKey, static_cast<s32>(nVal)});
    }
    // The caller's list changes only when the whole row was read.
    p_vecOut.swap(vecOut);
    return {};
}

std::string SensorOps::schemeFile(u32 p_nScheme) const {
    char szName[96];
    // The chosen constant is used as the format string, so both must take exactly one int, the
    // scheme number. Camera 2 has its own file names.
    std::snprintf(szName, sizeof(szName), m_nCameraId == 2 ? SNS_THERMAL_SCHEME_FILE : SNS_SCHEME_FILE,
                  static_cast<int>(p_nScheme));
    return szName;
}

// Brings loose values into a full row in factory order, or says why they do not fit. Layout faults
// (a foreign, repeated or missing key) end it at once, while refused values are collected so that
// the caller sees them together. p_vecRow is written only on success.
OpsResult SensorOps::fitScheme(const std::vector<KeyVal>& p_vecValues, const OpsSetOptions& p_stOptions,
                               const std::string& p_strWhere, std::vector<KeyVal>& p_vecRow) {
    OpsResult stResult = describe();
    if (!stResult.ok()) return stResult;
    // "the values do not fit", "scheme.txt does not fit"
    const std::string strLayout =
        p_strWhere + (p_strWhere == "the values" ? " do" : " does") + " not fit the factory layout: ";
    // Held by key, so the input may come in any order; the row below takes its order from
    // storedKeys().
    std::map<u32, s32> mapValues;
    for (const KeyVal& stKv : p_vecValues) {
        std::string strWhy;
        const SensorControl* pCtl = m_stSet.find(stKv.key);
        if (!pCtl || !pCtl->has(SNS_CTL_STORED))
            strWhy = "key " + std::to_string(stKv.key) + " is not a key of the schemes";
        else if (!mapValues.emplace(stKv.key, stKv.value).second)
            strWhy = "key " + std::to_string(stKv.key) + " is given twice";
        if (!strWhy.empty()) return OpsResult::fail(OpsCode::Refused, strLayout + strWhy);
    }
    std::vector<KeyVal> vecRow;
    OpsResult stRefused;
    for (const SensorControl* p : storedKeys()) {
        auto it = mapValues.find(p->nKey);
        if (it == mapValues.end())
            return OpsResult::fail(OpsCode::Refused, strLayout + "key " + std::to_string(p->nKey) + " (" +
                                                         ctlShortName(*p) + ") is missing");
        // bForce skips the check of the values but not that of the layout. A read-only key passes
        // at its default value, since a full row has to contain it too.
        if (!p_stOptions.bForce && !(p->eType == SensorControlType::ReadOnly && it->second == p->nDefault)) {
            SensorValidation stVerdict = m_stSet.validate(p->nKey, it->second);
            if (!stVerdict.ok()) {
                // The first refusal gives the message and later ones only join vecRefusals: with
                // two bad values the message tells of the first and the list holds both.
                if (stRefused.ok()) {
                    stRefused.eCode = OpsCode::Refused;
                    stRefused.strMessage = p_strWhere + ": " + stVerdict.strMessage;
                }
                stRefused.vecRefusals.push_back({std::to_string(p->nKey), true, p->nKey, it->second,
                                                 sensorValidityName(stVerdict.eResult), stVerdict.strMessage});
            }
        }
        vecRow.push_back({p->nKey, it->second});
    }
    if (!stRefused.ok()) return stRefused;
    p_vecRow.swap(vecRow);
    return {};
}

// Puts a complete row in place: first into the controller, then into the scheme's file. It does
// not check the values or protect the factory scheme; importScheme and copyScheme do that before
// they call it.
OpsResult SensorOps::storeRow(u32 p_nScheme, std::vector<KeyVal> p_vecRow) {
    int nCurrent = -1;
    m_objCtl.getParamScheme(nCurrent);
    // The values it sends or stores are told as an import's.
    SensorEventOriginScope objOrigin(SNS_ORIGIN_IMPORT);
    // nCurrent is still -1 if the current scheme was not reported; the row then takes the cache
    // branch.
    if (static_cast<int>(p_nScheme) == nCurrent) {
        // The current scheme also goes to the ISP, as a switch to it would send it.
        int nRet = m_objCtl.setParameters(p_vecRow.data(), static_cast<u32>(p_vecRow.size()), true);
        if (nRet != SNS_SUCCESS) {
            OpsResult stResult =
                OpsResult::fail(OpsCode::IspFailed, "applying the scheme failed (" + std::to_string(nRet) + ")");
            // A negative result is read as a negated key number: -34 names key 34. Widening to
            // long long first keeps the negation of the smallest int from overflowing.
            stResult.nKey = nRet < 0 ? static_cast<u32>(-static_cast<long long>(nRet)) : 0;
            stResult.nLibraryResult = nRet;
            // Returns before the file is written, so a row the controller did not accept is not
            // saved.
            return stResult;
        }
    } else {
        // A scheme that is not current is only put into the cache, not passed to setParameters.
        for (const KeyVal& stKv : p_vecRow)
            m_objCtl.setKeyValToCache(p_nScheme, stKv.key, static_cast<u32>(stKv.value), false);
    }
    std::string strFile = schemeFile(p_nScheme);
    // A writable copy with its own terminating NUL, because keyValToFile is handed a plain char
    // buffer.
    std::vector<char> vecName(strFile.begin(), strFile.end());
    vecName.push_back('\0');
    // Set before the write, so unsavedKeys() reads the file again even when the write fails
    // halfway.
    m_bSavedStale.store(true);
    int nRet = keyValToFile(vecName.data(), p_vecRow.data(), static_cast<u32>(p_vecRow.size()));
    // The values are already sent or cached at this point; a failed write does not take them back.
    if (nRet != SNS_SUCCESS) {
        OpsResult stResult = OpsResult::fail(OpsCode::Failed, "writing " + strFile + " failed");
        stResult.nLibraryResult = nRet;
        return stResult;
    }
    return {};
}

OpsResult SensorOps::importScheme(u32 p_nScheme, const std::vector<KeyVal>& p_vecValues,
                                  const OpsSetOptions& p_stOptions, const std::string& p_strWhere) {
    OpsResult stResult = describe();
    if (!stResult.ok()) return stResult;
    // Tested before the range, so the factory scheme gives Conflict and a number beyond it
    // NotFound.
    if (p_nScheme == m_stSet.nSchemeSum)
        return OpsResult::fail(OpsCode::Conflict, "the factory scheme cannot be changed");
    if (p_nScheme > m_stSet.nSchemeSum)
        return OpsResult::fail(OpsCode::NotFound, "no scheme '" + std::to_string(p_nScheme) + "' (0.." +
                                                      std::to_string(m_stSet.nSchemeSum) + ")");
    std::vector<KeyVal> vecRow;
    stResult = fitScheme(p_vecValues, p_stOptions, p_strWhere, vecRow);
    // A check-only import stops here, after the full check and before anything is changed.
    if (!stResult.ok() || p_stOptions.bCheckOnly) return stResult;
    return storeRow(p_nScheme, vecRow);
}

OpsResult SensorOps::copyScheme(u32 p_nFrom, u32 p_nTo) {
    std::vector<KeyVal> vecRow;
    // Checks the source and loads the descriptors, which the test of p_nTo below relies on. The
    // source may be the factory scheme, which puts a user scheme back to factory values. The row
    // already has the full layout, so fitScheme is not needed.
    OpsResult stResult = schemeRow(p_nFrom, vecRow);
    if (!stResult.ok()) return stResult;
    if (p_nTo >= m_stSet.nSchemeSum) return OpsResult::fail(OpsCode::Conflict, "the factory scheme cannot be changed");
    return storeRow(p_nTo, vecRow);
}

OpsResult SensorOps::diffSchemes(u32 p_nA, u32 p_nB, std::vector<OpsDifference>& p_vecOut) {
    std::vector<KeyVal> vecA;
    std::vector<KeyVal> vecB;
    OpsResult stResult = schemeRow(p_nA, vecA);
    if (stResult.ok()) stResult = schemeRow(p_nB, vecB);
    if (!stResult.ok()) return stResult;
    // schemeRow adds one value for each entry of storedKeys() in the same order, so index i means
    // the same key in vecA, vecB and vecKeys.
    std::vector<const SensorControl*> vecKeys = storedKeys();
    // Cleared only after both rows were read; on an error the caller's list stays as it was.
    p_vecOut.clear();
    for (size_t i = 0; i < vecA.size() && i < vecB.size(); ++i) {
        if (vecA[i].value == vecB[i].value) continue;
        p_vecOut.push_back({vecA[i].key, ctlShortName(*vecKeys[i]), vecA[i].value, vecB[i].value});
    }
    return {};
}

// Lists the keys whose current value differs from the scheme's file. If the file has key 34 at 50
// and the current value is 60, key 34 is listed. The list is also empty when the descriptors
// cannot be had.
std::vector<u32> SensorOps::unsavedKeys() {
    std::vector<u32> vecOut;
    int nScheme = -1;
    m_objCtl.getParamScheme(nScheme);
    if (!describe().ok() || nScheme < 0 || static_cast<u32>(nScheme) >= m_stSet.nSchemeSum)
        return vecOut;  // the factory row is never saved
    // The file is read once and kept until something writes it.
    if (m_bSavedStale.exchange(false) || m_nSavedScheme != nScheme) {
        // The stale flag is already cleared here, before the read, so a write that sets it during
        // the read leads to another read on the next call. An unreadable file gives an empty map.
        std::map<u32, s32> mapSaved = savedValues(schemeFile(static_cast<u32>(nScheme)));
        m_mapSaved.swap(mapSaved);
        m_nSavedScheme = nScheme;
    }
    for (const KeyVal& stKv : currentValues()) {
        auto it = m_mapSaved.find(stKv.key);
        // A key that is not in the file counts as unsaved, so without a readable file all current
        // values are listed.
        if (it == m_mapSaved.end() || it->second != stKv.value) vecOut.push_back(stKv.key);
    }
    return vecOut;
}
