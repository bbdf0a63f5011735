// SPDX-License-Identifier: Apache-2.0
// The operations layer's descriptors, names, values and the save / restore /
// reset family; the schemes are in Schemes.cpp.
#include "ops/SensorOps.h"
#include <sstream>
#include "ops/Keys.h"
#include "ops/Names.h"
#include "ops/Params.h"
#include "SensorKeyTraits.h"
#include "SensorKeys.h"

namespace {

// Ties a library result to the text flush() puts in its message. flush() scans the table, and a
// result with no entry is reported as plain "refused", so a new code works without a row here but
// without a reason too.
struct FlushReason {
    int nCode;
    const char* szWhy;
};

// Results of flush other than 0, as paramCheck names them.
const FlushReason g_astFlushReasons[] = {
    {-1, "the current row holds no time window (the style gave no rows)"},
    {505, "the time window starts after 24:00"},
    {506, "the time window ends after 24:00"},
    {507, "the time window does not end after it starts"},
};

}  // namespace

// Fills only the code and the message. Callers that know the refused values, the key or the
// library's own result add them to the returned object afterwards.
OpsResult OpsResult::fail(OpsCode p_eCode, const std::string& p_strMessage) {
    OpsResult st;
    st.eCode = p_eCode;
    st.strMessage = p_strMessage;
    return st;
}

// Keeps a reference, so the controller must outlive this object. Nothing is asked of the
// controller here; the descriptors stay empty until describe() first succeeds.
SensorOps::SensorOps(ISensorController& p_objCtl, int p_nCameraId) : m_objCtl(p_objCtl), m_nCameraId(p_nCameraId) {}

// A hook has to run p_fn before it returns: the callers pass lambdas that capture their locals by
// reference and read the result right after. If it never runs p_fn, describe() and factoryReset()
// see bOk still false and report a failure.
void SensorOps::libraryCall(Call p_eCall, const std::function<void()>& p_fn) {
    if (m_fnLibraryCall)
        m_fnLibraryCall(p_eCall, p_fn);
    else
        p_fn();
}

// ---- descriptors and names ----

OpsResult SensorOps::describe(bool p_bFresh) {
    // exchange() reads and clears the flag in one step, before the build starts. A reset heard
    // while the build runs sets the flag again, and the next call describes once more instead of
    // losing it.
    if (m_bStale.exchange(false)) p_bFresh = true;
    if (m_bDescribed && !p_bFresh) return {};
    bool bOk = false;
    libraryCall(Call::Describe, [&]() { bOk = describeSensorControls(m_objCtl, m_stSet); });
    // After a failed build control() returns null and the next describe() tries again, even
    // without p_bFresh.
    m_bDescribed = bOk;
    // Counted for a failed attempt too, since m_stSet was handed over to be filled either way.
    // current() compares this number to know when its dependency list is out of date.
    ++m_nGeneration;
    if (!bOk) return OpsResult::fail(OpsCode::Unavailable, "the controller is not initialised");
    return {};
}

// Touches nothing but the two atomic flags, which is what lets another thread call it while an
// operation runs. The work itself is left to the next call that looks at a flag.
void SensorOps::heard(const SensorEvent& p_stEvent) {
    // An overflow means events were lost, and one of them may have been a reset, so it is treated
    // as one. The same reasoning puts it in the test for the saved file below.
    if (p_stEvent.kind == SNS_EVENT_RESET || p_stEvent.kind == SNS_EVENT_OVERFLOW) m_bStale.store(true);
    if (p_stEvent.kind == SNS_EVENT_FLUSH || p_stEvent.kind == SNS_EVENT_RESET || p_stEvent.kind == SNS_EVENT_OVERFLOW)
        m_bSavedStale.store(true);
}

namespace {

// Whether control p_nIndex has an effect with the values of now: the key
// it depends on holds one of its values and has an effect itself.
bool activeNow(const SensorControlSet& p_stSet, const std::vector<std::pair<int, u32>>& p_vecActiveOn, int p_nIndex,
               int p_nDepth) {
    // The index of the control this one depends on, or -1 when it depends on none and so counts as
    // active.
    const int nOn = p_vecActiveOn[p_nIndex].first;
    // The depth limit ends the recursion if keys depend on each other in a ring. The first call
    // has depth 0, so nine links are followed and the tenth call answers true.
    if (nOn < 0 || p_nDepth > 8) return true;
    const SensorControl& stOn = p_stSet.vecControls[nOn];
    // A key the schemes do not store has no row value to judge by, so it does not switch off what
    // depends on it.
    if (!stOn.has(SNS_CTL_STORED)) return true;
    if (stOn.has(SNS_CTL_NOT_ON_CAMERA)) return false;
    // The range test comes first because shifting by a negative count or by 32 and more is
    // undefined. Bit n of the mask stands for value n: mask 6 (binary 110) accepts 1 and 2, while
    // value 0 gives 1 & 6 = 0 and the control is inactive.
    bool bValue = stOn.nValue >= 0 && stOn.nValue < 32 && (p_vecActiveOn[p_nIndex].second & (1u << stOn.nValue)) != 0;
    return bValue && activeNow(p_stSet, p_vecActiveOn, nOn, p_nDepth + 1);
}

}  // namespace

// Works in two passes: first the values of all stored controls, then the inactive flags, because a
// flag depends on the value of another control that may come later in the list. A failed read
// returns at once and leaves the values partly refreshed.
OpsResult SensorOps::current() {
    OpsResult stResult = describe();
    if (!stResult.ok()) return stResult;
    // Stays -1 if the controller has no current scheme; no row matches it then and the controls
    // show their factory values.
    int nScheme = -1;
    m_objCtl.getParamScheme(nScheme);
    m_stSet.nCurScheme = nScheme;
    const u32 nSum = m_stSet.nSchemeSum;
    for (SensorControl& stCtl : m_stSet.vecControls) {
        if (!stCtl.has(SNS_CTL_STORED)) continue;
        u32 nVal = 0;
        // Row nSum, one past the last user scheme, is the factory row. With 4 user schemes the
        // rows are 0 to 3 and the factory values are in row 4.
        if (m_objCtl.getKeyValFromCache(nSum, stCtl.nKey, nVal) < 0)
            return OpsResult::fail(OpsCode::Unavailable, "the controller is not initialised");
        stCtl.nDefault = static_cast<int>(nVal);
        // The factory value is the starting point, replaced below when a user scheme is current.
        // With nSum 4 and scheme 2 current, row 2 supplies nValue; with scheme 4 (factory) the
        // loop never matches and the default stands.
        stCtl.nValue = stCtl.nDefault;
        // Bounded by the vector as well as by the scheme count, so a control described with fewer
        // values is not written past its end. A row that cannot be read keeps the value it had.
        for (u32 nRow = 0; nRow < nSum && nRow < stCtl.vecSchemeValues.size(); ++nRow) {
            if (m_objCtl.getKeyValFromCache(nRow, stCtl.nKey, nVal) >= 0)
                stCtl.vecSchemeValues[nRow] = static_cast<int>(nVal);
            if (static_cast<int>(nRow) == nScheme) stCtl.nValue = stCtl.vecSchemeValues[nRow];
        }
    }
    // The mode is taken from row 0 whatever scheme is current, as scheme 0 carries it for all; 2
    // is the day/night mode.
    const SensorControl* pMode = m_stSet.find(KEY_SCHEME_MODE);
    if (pMode && pMode->has(SNS_CTL_STORED) && !pMode->vecSchemeValues.empty())
        m_stSet.bDayNightSchemes = pMode->vecSchemeValues[0] == 2;
    // Which control each one's effect depends on, found once a description.
    if (m_nActiveGeneration != m_nGeneration || m_vecActiveOn.size() != m_stSet.vecControls.size()) {
        // The entries run parallel to vecControls, and {-1, 0} marks a control with no dependency.
        m_vecActiveOn.assign(m_stSet.vecControls.size(), {-1, 0u});
        for (size_t i = 0; i < m_stSet.vecControls.size(); ++i) {
            const SensorKeyTraits* pTraits = keyTraits(m_stSet.vecControls[i].nKey);
            // A key whose controlling key is not among the descriptors stays at -1 and is treated
            // as active.
            const SensorControl* pOn = pTraits && pTraits->nActiveKey ? m_stSet.find(pTraits->nActiveKey) : nullptr;
            // Stored as an index into vecControls, which is also how activeNow() follows the chain
            // from one control to the next. It holds only for this description, hence the
            // generation check above.
            if (pOn) m_vecActiveOn[i] = {static_cast<int>(pOn - m_stSet.vecControls.data()), pTraits->nActiveMask};
        }
        m_nActiveGeneration = m_nGeneration;
    }
    for (size_t i = 0; i < m_stSet.vecControls.size(); ++i) {
        SensorControl& stCtl = m_stSet.vecControls[i];
        if (activeNow(m_stSet, m_vecActiveOn, static_cast<int>(i), 0))
            stCtl.nFlags &= ~SNS_CTL_INACTIVE;
        else
            stCtl.nFlags |= SNS_CTL_INACTIVE;
    }
    return {};
}

// Works without descriptors too: if describe() fails, a null set is passed on and the lookup does
// what it can without it.
OpsResult SensorOps::resolveKey(const std::string& p_strText, u32& p_nKey) {
    const SensorControlSet* pSet = describe().ok() ? &m_stSet : nullptr;
    std::string strError;
    if (opsResolveKey(pSet, p_strText, p_nKey, strError)) return {};
    int nNumber = 0;
    // The kind of failure depends on how the text reads. "-5" is a number that was not accepted,
    // so BadInput; a misspelt name is not a number, so UnknownKey.
    return OpsResult::fail(ctlParseInt(p_strText, nNumber) ? OpsCode::BadInput : OpsCode::UnknownKey, strError);
}

OpsResult SensorOps::resolveKnownKey(const std::string& p_strText, u32& p_nKey) {
    OpsResult stResult = resolveKey(p_strText, p_nKey);
    if (!stResult.ok()) return stResult;
    // Needed because resolveKey() lets through numbers that no control has.
    if (!control(p_nKey)) return OpsResult::fail(OpsCode::UnknownKey, "unknown key " + p_strText);
    return {};
}

// Does not describe by itself. Without descriptors, or for a key they do not hold, control() gives
// null and only a plain integer is accepted; an item's name needs the control.
OpsResult SensorOps::resolveValue(u32 p_nKey, const std::string& p_strText, int& p_nValue) {
    const SensorControl* pCtl = control(p_nKey);
    std::string strError;
    if (pCtl ? opsResolveValue(*pCtl, p_strText, p_nValue, strError) : ctlParseInt(p_strText, p_nValue)) return {};
    return OpsResult::fail(OpsCode::BadInput, strError.empty() ? "bad value '" + p_strText + "'" : strError);
}

// ---- values ----

OpsResult SensorOps::get(const std::vector<std::string>& p_vecKeys, std::vector<KeyVal>& p_vecOut) {
    OpsResult stResult = describe();
    if (!stResult.ok()) return stResult;
    // Gathered in a local vector and swapped in at the end, so a failure on a later key leaves the
    // caller's vector as it was.
    std::vector<KeyVal> vecOut;
    for (const std::string& strKey : p_vecKeys) {
        u32 nKey = 0;
        stResult = resolveKnownKey(strKey, nKey);
        if (!stResult.ok()) return stResult;
        int nVal = 0;
        if (!m_objCtl.getParameter(static_cast<int>(nKey), nVal))
            return OpsResult::fail(OpsCode::NotFound, ctlKeyLabel(nKey) + " has no value: the schemes do not store it");
        vecOut.push_back({nKey, nVal});
    }
    p_vecOut.swap(vecOut);
    return {};
}

// Has no way to report an error: an empty vector can mean that describing failed, that no scheme
// is current, or that no key could be read. A key whose read fails is left out.
std::vector<KeyVal> SensorOps::currentValues() {
    std::vector<KeyVal> vecOut;
    if (!describe().ok()) return vecOut;
    int nScheme = -1;
    m_objCtl.getParamScheme(nScheme);
    // Before the first switch no row is current, and no key has a value.
    if (nScheme < 0) return vecOut;
    // The row in memory, as getParameter reads it for a stored key, without
    // its report per key.
    for (const SensorControl& stCtl : m_stSet.vecControls) {
        if (!stCtl.has(SNS_CTL_STORED)) continue;
        u32 nValue = 0;
        if (m_objCtl.getKeyValFromCache(static_cast<u32>(nScheme), stCtl.nKey, nValue) >= 0)
            vecOut.push_back({stCtl.nKey, static_cast<s32>(nValue)});
    }
    return vecOut;
}

// Reads m_stSet as it stands, so the caller must have described first. Each assignment yields
// exactly one verdict in the same position, and a bad one does not stop the rest from being
// judged.
void SensorOps::judge(const std::vector<OpsAssignment>& p_vecItems, bool p_bForce, std::vector<OpsVerdict>& p_vecOut) {
    p_vecOut.clear();
    for (const OpsAssignment& stItem : p_vecItems) {
        OpsVerdict st;
        st.strKey = stItem.strKey;
        std::string strError;
        if (!opsResolveKey(&m_stSet, stItem.strKey, st.nKey, strError)) {
            st.strResult = "unknown-key";
            st.strMessage = strError;
            ctlParseInt(stItem.strValue, st.nValue);
            st.bHaveValue = true;
            p_vecOut.push_back(st);
            continue;
        }
        st.bKnownKey = true;
        // Null for a number that resolved but that no control has; its value must then be a plain
        // integer, as there is no menu to look a name up in.
        const SensorControl* pCtl = m_stSet.find(st.nKey);
        bool bValue = pCtl ? opsResolveValue(*pCtl, stItem.strValue, st.nValue, strError)
                           : ctlParseInt(stItem.strValue, st.nValue);
        if (!bValue) {
            st.strResult = "bad-value";
            st.strMessage = strError.empty() ? "bad value '" + stItem.strValue + "'" : strError;
            p_vecOut.push_back(st);
            continue;
        }
        st.bHaveValue = true;
        if (pCtl && pCtl->has(SNS_CTL_NOT_ON_CAMERA)) {
            // The library would send it as any other; this camera has nothing
            // to take it, forced or not.
            st.strResult = "not-on-camera";
            st.strMessage = ctlKeyLabel(st.nKey) + " is not on this camera: " + sensorControlAbsentReason(*pCtl);
        } else if (p_bForce) {
            // Force skips just the check against the descriptors' limits. The key and the value
            // must still have resolved to numbers above.
            st.strResult = "ok";
            st.strMessage = "ok";
        } else {
            SensorValidation stVerdict = m_stSet.validate(st.nKey, st.nValue);
            st.strResult = sensorValidityName(stVerdict.eResult);
            st.strMessage = stVerdict.strMessage;
        }
        p_vecOut.push_back(st);
    }
}

OpsResult SensorOps::validate(const std::vector<OpsAssignment>& p_vecItems, std::vector<OpsVerdict>& p_vecOut) {
    OpsResult stResult = describe();
    if (!stResult.ok()) return stResult;
    judge(p_vecItems, false, p_vecOut);
    return {};
}

namespace {

// The refusals among verdicts; Ok when there are none.
OpsResult refusalsOf(const std::vector<OpsVerdict>& p_vecVerdicts) {
    OpsResult stResult;
    for (const OpsVerdict& st : p_vecVerdicts) {
        if (st.ok()) continue;
        stResult.vecRefusals.push_back({st.strKey, st.bKnownKey, st.nKey, st.nValue, st.strResult, st.strMessage});
        // True until the first refusal sets eCode, so later ones add to the list but do not change
        // the code. An unknown key followed by a bad value gives UnknownKey, the first message and
        // two refusals.
        if (stResult.ok()) {
            // The first refusal says what kind of failure the whole is.
            stResult.eCode = st.strResult == "unknown-key" ? OpsCode::UnknownKey
                             : st.strResult == "bad-value" ? OpsCode::BadInput
                                                           : OpsCode::Refused;
            stResult.strMessage = st.strMessage;
        }
    }
    return stResult;
}

}  // namespace

OpsResult SensorOps::set(const std::vector<OpsAssignment>& p_vecItems, const OpsSetOptions& p_stOptions,
                         std::vector<KeyVal>& p_vecApplied) {
    // Cleared before anything can fail, so on an early return the caller does not take old content
    // for values that were sent.
    p_vecApplied.clear();
    OpsResult stResult = describe();
    if (!stResult.ok()) return stResult;
    std::vector<OpsVerdict> vecVerdicts;
    judge(p_vecItems, p_stOptions.bForce, vecVerdicts);
    // Every value is checked before the first is sent.
    stResult = refusalsOf(vecVerdicts);
    // With bCheckOnly a clean batch returns Ok here and p_vecApplied stays empty.
    if (!stResult.ok() || p_stOptions.bCheckOnly) return stResult;
    // The scheme mode counts only from scheme 0, which carries it for every
    // scheme: set last, as setSchemeMode() sets it.
    const OpsVerdict* pMode = nullptr;
    for (const OpsVerdict& st : vecVerdicts) {
        // Setting the mode may make scheme 0 current. Done earlier, it would send the remaining
        // recorded values into scheme 0's row instead of the scheme the user was in. If the mode
        // is given twice, the last one counts. Unrecorded, it touches no row and is sent in its
        // turn.
        if (st.nKey == KEY_SCHEME_MODE && p_stOptions.bRecord) {
            pMode = &st;
            continue;
        }
        // Stops at the first failure without taking anything back; p_vecApplied then tells the
        // caller which values did go out.
        int nRet = m_objCtl.setParameter(static_cast<int>(st.nKey), st.nValue, p_stOptions.bRecord);
        if (nRet != SNS_SUCCESS) {
            stResult = OpsResult::fail(OpsCode::IspFailed, "setting " + ctlKeyLabel(st.nKey) + " to " +
                                                               std::to_string(st.nValue) + " failed (" +
                                                               std::to_string(nRet) + ")");
            stResult.nKey = st.nKey;
            stResult.nLibraryResult = nRet;
            return stResult;
        }
        p_vecApplied.push_back({st.nKey, st.nValue});
    }
    if (pMode) {
        stResult = setSchemeMode(pMode->nValue);
        if (!stResult.ok()) return stResult;
        // Added last, so p_vecApplied follows the order of sending, which may differ from the
        // order of the request.
        p_vecApplied.push_back({pMode->nKey, pMode->nValue});
    }
    return {};
}

OpsResult SensorOps::setParams(const std::string& p_strParams, const OpsSetOptions& p_stOptions,
                               std::vector<KeyVal>& p_vecApplied) {
    p_vecApplied.clear();
    std::vector<KeyVal> vecPairs;
    // The pairs are parsed for checking and for p_vecApplied; the controller later gets the
    // original string.
    if (!ctlParamPairs(p_strParams, vecPairs))
        return OpsResult::fail(OpsCode::BadInput,
                               "bad parameter string '" + p_strParams + "', expected (KEY,VALUE)...");
    {
        OpsResult stResult = describe();
        if (!stResult.ok()) return stResult;
        for (const KeyVal& stKv : vecPairs) {
            const SensorControl* pCtl = m_stSet.find(stKv.key);
            // A read-only value passed back unchanged (a saved parameter string) is no change.
            if (pCtl && pCtl->eType == SensorControlType::ReadOnly && pCtl->has(SNS_CTL_STORED) &&
                pCtl->nValue == stKv.value)
                continue;
            // Tested ahead of bForce, as in judge(): force does not get a value past a key the
            // camera lacks.
            if (pCtl && pCtl->has(SNS_CTL_NOT_ON_CAMERA)) {
                const std::string strWhy =
                    ctlKeyLabel(stKv.key) + " is not on this camera: " + sensorControlAbsentReason(*pCtl);
                stResult = OpsResult::fail(OpsCode::Refused, strWhy);
                stResult.vecRefusals.push_back(
                    {std::to_string(stKv.key), true, stKv.key, stKv.value, "not-on-camera", strWhy});
                return stResult;
            }
            if (p_stOptions.bForce) continue;
            SensorValidation stVerdict = m_stSet.validate(stKv.key, stKv.value);
            if (!stVerdict.ok()) {
                stResult = OpsResult::fail(OpsCode::Refused, stVerdict.strMessage);
                stResult.vecRefusals.push_back({std::to_string(stKv.key), pCtl != nullptr, stKv.key, stKv.value,
                                                sensorValidityName(stVerdict.eResult), stVerdict.strMessage});
                // Checking ends at the first refused value, so vecRefusals holds one entry here,
                // where set() lists them all.
                return stResult;
            }
        }
    }
    if (p_stOptions.bCheckOnly) return {};
    // A single call for the whole string, so there is no progress per key to report: on failure
    // p_vecApplied stays empty.
    int nRet = m_objCtl.setParameters(p_strParams, p_stOptions.bRecord);
    if (nRet != SNS_SUCCESS) {
        // A negative result is read as the key with its sign turned: -34 names key 34. It is
        // widened before the negation because negating the smallest int would overflow. A positive
        // result names no key, so the message has no "at" part and nKey is 0.
        std::string strAt = nRet < 0 ? " at " + ctlKeyLabel(static_cast<u32>(-static_cast<long long>(nRet))) : "";
        OpsResult stResult =
            OpsResult::fail(OpsCode::IspFailed, "parameter string failed" + strAt + " (" + std::to_string(nRet) + ")");
        stResult.nKey = nRet < 0 ? static_cast<u32>(-static_cast<long long>(nRet)) : 0;
        stResult.nLibraryResult = nRet;
        return stResult;
    }
    p_vecApplied = vecPairs;
    return {};
}

// A null pointer asks for the whole current scheme, which is different from an empty string: that
// one goes on as an ID list.
OpsResult SensorOps::params(const std::string* p_pIds, std::string& p_strOut) {
    if (!p_pIds) {
        if (!m_objCtl.getAllParameters(p_strOut)) return OpsResult::fail(OpsCode::Conflict, "no current scheme");
        return {};
    }
    // The library answers 0 for a number no key has and reads a name as
    // key 0: both refused before it is asked, as get refuses them.
    const std::string& strIds = *p_pIds;
    // The size test guards front() and back(), which are undefined on an empty string. Text
    // without the brackets skips the key check and is left to getParameters(), whose refusal
    // becomes BadInput.
    if (strIds.size() >= 2 && strIds.front() == '(' && strIds.back() == ')') {
        std::vector<u32> vecKeys;
        std::string strError;
        if (!opsIdList(strIds, vecKeys, strError)) return OpsResult::fail(OpsCode::BadInput, strError);
        OpsResult stResult = describe();
        if (!stResult.ok()) return stResult;
        for (u32 nKey : vecKeys)
            if (!m_stSet.find(nKey)) return OpsResult::fail(OpsCode::UnknownKey, "unknown key " + std::to_string(nKey));
    }
    if (!m_objCtl.getParameters(strIds, p_strOut))
        return OpsResult::fail(OpsCode::BadInput, "bad ID list '" + strIds + "', expected (ID,ID,...)");
    return {};
}

// ---- save, restore, reset ----

OpsResult SensorOps::flush(int& p_nScheme, std::string& p_strFile) {
    p_nScheme = -1;
    p_strFile.clear();
    // Asked before the flush so that a failure message can name the scheme; it stays -1 if there
    // is none.
    m_objCtl.getParamScheme(p_nScheme);
    m_bSavedStale.store(true);  // the file is written, or may be half-way
    int nRet = m_objCtl.flush();
    if (nRet != SNS_SUCCESS) {
        // The fallback for results the table does not list.
        std::string strWhy = "refused";
        for (const FlushReason& stReason : g_astFlushReasons)
            if (stReason.nCode == nRet) strWhy = stReason.szWhy;
        OpsCode eCode = OpsCode::Refused;
        // -1 is also a failed store: a row whose window checks out was refused by the flash.
        if (nRet == -1 && m_objCtl.paramCheck() == SNS_SUCCESS) {
            // Reached when paramCheck() finds the row in order, which rules out the -1 in the
            // table. The fault is then in the writing and not in the values, so the code changes
            // from Refused to Failed.
            strWhy = "the scheme file could not be written (it keeps its old content)";
            eCode = OpsCode::Failed;
        }
        OpsResult stResult = OpsResult::fail(eCode, "flush of scheme " + std::to_string(p_nScheme) + " failed (" +
                                                        std::to_string(nRet) + "): " + strWhy);
        stResult.nLibraryResult = nRet;
        return stResult;
    }
    OpsSchemeState stState = schemeState();
    // Left empty for the factory scheme, which has no file.
    if (!stState.bFactory && p_nScheme >= 0) p_strFile = schemeFile(static_cast<u32>(p_nScheme));
    return {};
}

// The two states with nothing to reload are sorted out first, each with its own message, so the
// controller is asked to reload only when the row differs from its file.
OpsResult SensorOps::discard() {
    OpsSchemeState stState = schemeState();
    if (stState.bFactory) return OpsResult::fail(OpsCode::Conflict, "the factory scheme has no file to go back to");
    if (stState.vecUnsaved.empty())
        return OpsResult::fail(OpsCode::Conflict, "nothing to discard: the scheme is as its file");
    if (!m_objCtl.resetToLastParameters())
        return OpsResult::fail(OpsCode::Conflict, "reloading the current scheme's file failed");
    return {};
}

// p_nKey is filled as soon as the text resolves, so the caller can name the key even when a later
// step fails.
OpsResult SensorOps::restore(const std::string& p_strKey, u32& p_nKey) {
    OpsResult stResult = describe();
    if (!stResult.ok()) return stResult;
    stResult = resolveKey(p_strKey, p_nKey);
    if (!stResult.ok()) return stResult;
    // Refused here rather than by the library's report.
    const SensorControl* pCtl = control(p_nKey);
    if (!pCtl || !pCtl->has(SNS_CTL_STORED))
        return OpsResult::fail(OpsCode::NotFound, ctlKeyLabel(p_nKey) + " is not a key of the schemes");
    int nRet = m_objCtl.restore(static_cast<int>(p_nKey));
    // The library's own answer for a key it does not store, mapped to the same result as the check
    // above.
    if (nRet == -1) return OpsResult::fail(OpsCode::NotFound, ctlKeyLabel(p_nKey) + " is not a key of the schemes");
    if (nRet != SNS_SUCCESS) {
        stResult = OpsResult::fail(OpsCode::IspFailed,
                                   "restoring " + ctlKeyLabel(p_nKey) + " failed (" + std::to_string(nRet) + ")");
        stResult.nKey = p_nKey;
        stResult.nLibraryResult = nRet;
        return stResult;
    }
    return {};
}

OpsResult SensorOps::restoreAe() {
    if (m_objCtl.restoreAeMode()) return {};
    // The library sends the exposure mode first; a fixed lens has no focus mode in the schemes.
    const SensorControl* pFocus = describe().ok() ? control(KEY_AUTO_FOCUS_MODE) : nullptr;
    // pFocus is null if describing failed, and the general message below is used then.
    if (pFocus && !pFocus->has(SNS_CTL_STORED))
        return OpsResult::fail(OpsCode::Failed,
                               "exposure mode sent again, but " + ctlKeyLabel(KEY_AUTO_FOCUS_MODE) +
                                   " is not a key of the schemes (the style has no focus mode: a fixed lens?)");
    return OpsResult::fail(OpsCode::Failed, "restoring exposure and focus mode failed");
}

OpsResult SensorOps::factoryReset() {
    bool bOk = false;
    // The reset starts the controller again, with the same console lines.
    libraryCall(Call::Reset, [&]() { bOk = m_objCtl.resetParameters(); });
    // Dropped even when the reset failed, since it may have changed part of the controller's
    // state. The next describe() builds anew; until then control() returns null.
    m_bDescribed = false;
    // The reset rewrites the scheme files, so the copy kept for finding unsaved keys no longer
    // counts.
    m_bSavedStale.store(true);
    if (!bOk) return OpsResult::fail(OpsCode::Failed, "factory reset failed");
    return {};
}

// ---- ranges ----

std::vector<u32> SensorOps::rangedKeys() {
    std::vector<u32> vec;
    // The traits table has no count; a null entry marks its end. No controller is involved, which
    // is why this can be static.
    for (u32 i = 0; keyTraitsAt(i) != nullptr; ++i)
        if (keyTraitsAt(i)->bRanged) vec.push_back(keyTraitsAt(i)->nKey);
    return vec;
}

OpsResult SensorOps::range(u32 p_nKey, OpsRange& p_stOut) {
    p_stOut = OpsRange();
    p_stOut.nKey = p_nKey;
    for (u32 nKey : rangedKeys()) p_stOut.bAnswered = p_stOut.bAnswered || nKey == p_nKey;
    // A key without a reported range is a normal answer, not an error: the result is Ok and
    // bAnswered is false. This also saves the controller a query it has no answer for.
    if (!p_stOut.bAnswered) return {};
    std::string strRange;
    libraryCall(Call::Range, [&]() {
        // bRanged can be false with bAnswered true: the controller knows ranges for this key but
        // gave none this time.
        p_stOut.bRanged = m_objCtl.getSensorParamRange(static_cast<int>(p_nKey), p_stOut.nDefault, strRange);
    });
    p_stOut.strItems = strRange;
    std::istringstream objItems(strRange);
    // Splits at white space, so "1 2 5" becomes 1, 2 and 5. Reading ends at the first text that is
    // not an integer; strItems still holds the full string.
    for (int nItem = 0; objItems >> nItem;) p_stOut.vecItems.push_back(nItem);
    return {};
}
