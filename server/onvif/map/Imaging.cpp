// SPDX-License-Identifier: Apache-2.0
// The Imaging operations over the mapping table: read, options, an
// all-or-nothing set, presets as schemes and the focus motor.
#include <algorithm>
#include <cmath>
#include <map>
#include "OnvifMap.h"

namespace onvifmap {

namespace {

// Answers imaging requests by translating between named fields and the camera's numeric keys, row
// by row from fieldTable(). Every Imaging operation first refreshes m_stSet through controls(),
// and usable() then decides which keys count as settings. Reading goes through readField() and
// limits through fieldOption(); a set runs through plan(), which converts and checks each field
// before anything is sent. Focus moves are gated by moveOptions() and end by storing the position
// the lens reports. Failures travel back as a Refusal, with the defaults here for bad arguments
// and cameraFailed() for trouble on the camera's side.
Refusal refusal(const std::string& p_strText, const char* p_szCode = "env:Sender",
                const char* p_szSub = "ter:InvalidArgVal", const char* p_szDetail = "ter:SettingsInvalid") {
    Refusal stWhy;
    stWhy.strCode = p_szCode;
    stWhy.strSubcode = p_szSub;
    stWhy.strDetail = p_szDetail;
    stWhy.strText = p_strText;
    return stWhy;
}

// For requests that were fine in themselves: the receiver is named as the cause and the detail
// stays empty.
Refusal cameraFailed(const std::string& p_strText) { return refusal(p_strText, "env:Receiver", "ter:Action", ""); }

// The camera has the key as a setting: the style offers it and the schemes
// hold it.
const SensorControl* usable(const SensorControlSet& p_stSet, u32 p_nKey) {
    const SensorControl* pCtl = p_stSet.find(p_nKey);
    if (pCtl == nullptr || !pCtl->has(SNS_CTL_IN_STYLE) || !pCtl->has(SNS_CTL_STORED)) return nullptr;
    // A hidden key counts as absent for reading, options and setting alike, so the three agree on
    // what the camera has.
    if (pCtl->has(SNS_CTL_WDR_HIDDEN) || pCtl->has(SNS_CTL_BEAWAY_HIDDEN)) return nullptr;
    if (pCtl->eType == SensorControlType::Action || pCtl->eType == SensorControlType::ReadOnly) return nullptr;
    return pCtl;
}

// False for an empty list, so callers test for that first and fall back to another rule.
bool hasItem(const SensorControl& p_stCtl, int p_nValue) {
    for (const SensorMenuItem& stItem : p_stCtl.vecItems)
        if (stItem.nIndex == p_nValue) return true;
    return false;
}

// The item names' physical values (micros or meters), by item value.
std::vector<std::pair<int, double>> itemValues(const SensorControl& p_stCtl, Conv p_eConv) {
    // Items whose name does not read as a time or distance are left out, so they can be neither
    // reported nor picked. The first of each pair is the key value, not the place in the list.
    std::vector<std::pair<int, double>> vecOut;
    for (const SensorMenuItem& stItem : p_stCtl.vecItems) {
        double d = 0;
        bool bOk = p_eConv == Conv::Micros ? shutterMicros(stItem.strName, d) : itemMeters(stItem.strName, d);
        if (bOk) vecOut.emplace_back(stItem.nIndex, d);
    }
    return vecOut;
}

// Several values may share one word; going back from word to value is therefore ambiguous, and
// convert() settles it. Null means the value has no word in this row.
const char* modeWord(const FieldRow& p_stRow, int p_nValue) {
    for (const ModeWord& stMode : p_stRow.vecModes)
        if (stMode.nValue == p_nValue) return stMode.szWord;
    return nullptr;
}

// The field as the camera has it now; false when it has no such field.
bool readField(const FieldRow& p_stRow, const SensorControl& p_stCtl, std::string& p_strText) {
    const int nValue = p_stCtl.nValue;
    switch (p_stRow.eConv) {
    case Conv::Value: p_strText = floatText(nValue); return true;
    case Conv::Mode: {
        const char* szWord = modeWord(p_stRow, nValue);
        if (szWord == nullptr) return false;
        p_strText = szWord;
        return true;
    }
    case Conv::Micros:
    case Conv::Meters:
        // A current value without a readable item makes the field absent instead of reporting a
        // made-up number.
        for (const auto& stItem : itemValues(p_stCtl, p_stRow.eConv))
            if (stItem.first == nValue) {
                // Three decimals are kept: 2.71828 becomes 2.718.
                p_strText = floatText(std::round(stItem.second * 1000) / 1000);
                return true;
            }
        return false;
    case Conv::Unit:
        // An empty range would divide by zero below.
        if (p_stCtl.nMax <= p_stCtl.nMin) return false;
        // Scales the key's range to 0..1: with 0..255, the value 64 gives 0.25098 and reads as
        // 0.251.
        p_strText = floatText(std::round(double(nValue - p_stCtl.nMin) / (p_stCtl.nMax - p_stCtl.nMin) * 1000) / 1000);
        return true;
    case Conv::Offset: {
        if (p_stCtl.nMax <= p_stCtl.nMin) return false;
        // Scales the range to -1..1 around its middle: with 0..255 both dHalf and dMid are 127.5,
        // so 191 gives 63.5 / 127.5 and reads as 0.498.
        double dHalf = (p_stCtl.nMax - p_stCtl.nMin) / 2.0;
        double dMid = p_stCtl.nMin + dHalf;
        p_strText = floatText(std::round((nValue - dMid) / dHalf * 1000) / 1000);
        return true;
    }
    case Conv::Seconds: p_strText = secondsDuration(nValue); return true;
    }
    return false;
}

// Gives the limits in the client's units, the same units readField() reports. convert() checks
// incoming numbers against these limits, so a change here also changes what a set accepts. False
// means the field has nothing to offer.
bool fieldOption(const FieldRow& p_stRow, const SensorControl& p_stCtl, FieldOption& p_stOpt) {
    p_stOpt.strPath = p_stRow.szPath;
    switch (p_stRow.eConv) {
    case Conv::Mode:
        p_stOpt.bModes = true;
        for (const ModeWord& stMode : p_stRow.vecModes) {
            // A menu, where there is one, decides alone: a value inside nMin..nMax but not listed
            // is not offered.
            bool bOffered = p_stCtl.vecItems.empty() ? (stMode.nValue >= p_stCtl.nMin && stMode.nValue <= p_stCtl.nMax)
                                                     : hasItem(p_stCtl, stMode.nValue);
            // Values that share a word yield that word only once.
            if (bOffered &&
                std::find(p_stOpt.vecModes.begin(), p_stOpt.vecModes.end(), stMode.szWord) == p_stOpt.vecModes.end())
                p_stOpt.vecModes.push_back(stMode.szWord);
        }
        return !p_stOpt.vecModes.empty();
    case Conv::Value:
        p_stOpt.fMin = static_cast<float>(p_stCtl.nMin);
        p_stOpt.fMax = static_cast<float>(p_stCtl.nMax);
        return true;
    case Conv::Micros:
    case Conv::Meters: {
        auto vecItems = itemValues(p_stCtl, p_stRow.eConv);
        if (vecItems.empty()) return false;
        double dMin = vecItems[0].second, dMax = vecItems[0].second;
        // The items need not be sorted by physical value, so both ends are searched for.
        for (const auto& stItem : vecItems) dMin = std::min(dMin, stItem.second), dMax = std::max(dMax, stItem.second);
        p_stOpt.fMin = static_cast<float>(std::round(dMin * 1000) / 1000);
        p_stOpt.fMax = static_cast<float>(std::round(dMax * 1000) / 1000);
        return true;
    }
    // A range of a single value leaves nothing to adjust, so the field is not offered.
    case Conv::Unit: p_stOpt.fMin = 0, p_stOpt.fMax = 1; return p_stCtl.nMax > p_stCtl.nMin;
    case Conv::Offset: p_stOpt.fMin = -1, p_stOpt.fMax = 1; return p_stCtl.nMax > p_stCtl.nMin;
    case Conv::Seconds:
        p_stOpt.fMin = static_cast<float>(p_stCtl.nMin);
        p_stOpt.fMax = static_cast<float>(p_stCtl.nMax);
        return true;
    }
    return false;
}

// The key value for a field's text; false with the reason.
bool convert(const FieldRow& p_stRow, const SensorControl& p_stCtl, const std::string& p_strText, int& p_nValue,
             std::string& p_strWhy) {
    double d = 0;
    switch (p_stRow.eConv) {
    case Conv::Mode: {
        // A mode the key already reads as stays as it is (shutter priority
        // stays when AUTO is asked).
        const char* szNow = modeWord(p_stRow, p_stCtl.nValue);
        if (szNow != nullptr && p_strText == szNow) {
            p_nValue = p_stCtl.nValue;
            return true;
        }
        // The first table entry with this word that the camera offers wins. Without a menu the
        // word alone is enough here; plan() still passes the value to validate().
        for (const ModeWord& stMode : p_stRow.vecModes)
            if (p_strText == stMode.szWord && (p_stCtl.vecItems.empty() || hasItem(p_stCtl, stMode.nValue))) {
                p_nValue = stMode.nValue;
                return true;
            }
        p_strWhy = "mode '" + p_strText + "' is not one this camera offers";
        return false;
    }
    case Conv::Seconds:
        if (!durationSeconds(p_strText, d)) {
            p_strWhy = "'" + p_strText + "' is not a duration";
            return false;
        }
        break;
    default:
        if (!parseFloat(p_strText, d)) {
            p_strWhy = "'" + p_strText + "' is not a number";
            return false;
        }
    }
    FieldOption stOpt;
    // The result can be ignored because plan() only converts fields that options() has offered,
    // for which the limits are filled in.
    fieldOption(p_stRow, p_stCtl, stOpt);
    // Leaves room for limits that were rounded or went through float and come back from a client.
    // For 0..255 the slack is 0.025501, so 255.02 passes and 255.03 is refused.
    const double dSlack = (stOpt.fMax - stOpt.fMin) * 1e-4 + 1e-6;
    if (d < stOpt.fMin - dSlack || d > stOpt.fMax + dSlack) {
        p_strWhy = floatText(d) + " is outside " + floatText(stOpt.fMin) + ".." + floatText(stOpt.fMax);
        return false;
    }
    switch (p_stRow.eConv) {
    case Conv::Value:
    case Conv::Seconds: p_nValue = static_cast<int>(std::lround(d)); break;
    case Conv::Micros:
    case Conv::Meters: {
        // The nearest item; shutter times compare by ratio.
        auto vecItems = itemValues(p_stCtl, p_stRow.eConv);
        // p_nValue is set by the first item and replaced only by a strictly closer one, so on a
        // tie the earlier item stays.
        double dBest = 0;
        bool bFirst = true;
        for (const auto& stItem : vecItems) {
            // For 2500 between items 1000 and 5000 the ratios are 2.5 and 2, so 5000 is picked,
            // though 1000 is nearer by difference. The floor of 1e-3 keeps the logarithm finite
            // when d is zero or slightly below.
            double dGap = p_stRow.eConv == Conv::Micros ? std::fabs(std::log(std::max(d, 1e-3) / stItem.second))
                                                        : std::fabs(d - stItem.second);
            if (bFirst || dGap < dBest) dBest = dGap, p_nValue = stItem.first, bFirst = false;
        }
        break;
    }
    // The inverse of readField(): 0.251 over 0..255 is 64.005 and gives 64 again, so the rounding
    // to three decimals does not shift the key here.
    case Conv::Unit: p_nValue = p_stCtl.nMin + static_cast<int>(std::lround(d * (p_stCtl.nMax - p_stCtl.nMin))); break;
    case Conv::Offset: {
        double dHalf = (p_stCtl.nMax - p_stCtl.nMin) / 2.0;
        // Over 0..255, 0.498 gives 127.5 + 63.495 = 190.995 and rounds to 191, the value
        // readField() started from.
        p_nValue = static_cast<int>(std::lround(p_stCtl.nMin + dHalf + d * dHalf));
        break;
    }
    // Modes have already returned from the first switch.
    case Conv::Mode: break;
    }
    // The slack can carry a number past the end: with 0..10000 it is just over 1, so 10001 gets
    // this far and is brought back to 10000.
    p_nValue = std::min(std::max(p_nValue, p_stCtl.nMin), p_stCtl.nMax);
    return true;
}

// The path must match exactly, including case. plan() turns a null into a refusal.
const FieldRow* rowOf(const std::string& p_strPath) {
    for (const FieldRow& stRow : fieldTable())
        if (p_strPath == stRow.szPath) return &stRow;
    return nullptr;
}

// The group of a path ("Exposure" of "Exposure/Mode"; empty for a top field).
std::string groupOf(const std::string& p_strPath) {
    size_t n = p_strPath.find('/');
    return n == std::string::npos ? std::string() : p_strPath.substr(0, n);
}

// After a lens command: the position key holds where the lens is, so the
// scheme, the console and a later switch agree with GetStatus.
void keepPosition(Camera& p_objCamera, const SensorControlSet& p_stSet) {
    // Stores the position read back from the lens, not the one asked for. The result of apply() is
    // not looked at: the lens has already moved, and a failure to record that does not fail the
    // move.
    int nPosition = 0;
    if (usable(p_stSet, KEY_MF_POSITION) != nullptr && p_objCamera.focusPosition(nPosition))
        p_objCamera.apply({{KEY_MF_POSITION, nPosition}});
}

}  // namespace

Camera::~Camera() = default;

// Refills m_stSet, so pointers into it from an earlier operation must not be kept across this
// call.
bool Imaging::controls(Refusal& p_stWhy) {
    if (!m_objCamera.describe(m_stSet)) {
        p_stWhy = cameraFailed("the camera's controller is not running");
        return false;
    }
    return true;
}

// Rows whose key is not usable or whose value cannot be expressed are skipped silently; only a
// failed controls() makes the whole read fail.
bool Imaging::settings(std::vector<Field>& p_vecFields, Refusal& p_stWhy) {
    p_vecFields.clear();
    if (!controls(p_stWhy)) return false;
    // The verdict on a group is recorded when its required row is met, so that row has to precede
    // the group's other rows in fieldTable(). Rows placed before it would already be in the
    // result.
    std::map<std::string, bool> mapGroupOk;
    for (const FieldRow& stRow : fieldTable()) {
        std::string strGroup = groupOf(stRow.szPath);
        const SensorControl* pCtl = usable(m_stSet, stRow.nKey);
        std::string strText;
        bool bHave = pCtl != nullptr && readField(stRow, *pCtl, strText);
        // A group whose required element is missing is left out whole.
        if (stRow.bRequired) mapGroupOk[strGroup] = bHave;
        // If Exposure/Mode cannot be read, the later Exposure/ rows are dropped too. Groups
        // without a required row have no entry and pass, and top-level fields are never dropped by
        // this rule.
        if (!strGroup.empty() && mapGroupOk.count(strGroup) && !mapGroupOk[strGroup]) continue;
        if (bHave) p_vecFields.push_back({stRow.szPath, strText});
    }
    return true;
}

// Applies the group rule of settings(), but by what can be offered and not by the present value. A
// mode key at a value without a word is thus missing from settings() while its other modes can
// still appear here.
bool Imaging::options(std::vector<FieldOption>& p_vecOptions, Refusal& p_stWhy) {
    p_vecOptions.clear();
    if (!controls(p_stWhy)) return false;
    std::map<std::string, bool> mapGroupOk;
    for (const FieldRow& stRow : fieldTable()) {
        std::string strGroup = groupOf(stRow.szPath);
        const SensorControl* pCtl = usable(m_stSet, stRow.nKey);
        FieldOption stOpt;
        bool bHave = pCtl != nullptr && fieldOption(stRow, *pCtl, stOpt);
        if (stRow.bRequired) mapGroupOk[strGroup] = bHave;
        if (!strGroup.empty() && mapGroupOk.count(strGroup) && !mapGroupOk[strGroup]) continue;
        if (bHave) p_vecOptions.push_back(stOpt);
    }
    return true;
}

// Works out a whole set without changing the camera. On false p_vecOut may already hold some of
// the values, so it must not be sent.
bool Imaging::plan(const std::vector<Field>& p_vecFields, std::vector<KeyVal>& p_vecOut, int& p_nSchemeMode,
                   Refusal& p_stWhy) {
    p_vecOut.clear();
    // -1 asks set() to leave the scheme mode alone.
    p_nSchemeMode = -1;
    // options() reads the descriptors (m_stSet) the checks below use.
    std::vector<FieldOption> vecOptions;
    if (!options(vecOptions, p_stWhy)) return false;
    for (const Field& stField : p_vecFields) {
        const FieldRow* pRow = rowOf(stField.strPath);
        // Checking the key is not enough: a field can have a usable key and still not be offered,
        // because its group was dropped or it has no choices.
        bool bOffered = std::any_of(vecOptions.begin(), vecOptions.end(),
                                    [&](const FieldOption& o) { return o.strPath == stField.strPath; });
        const SensorControl* pCtl = pRow ? usable(m_stSet, pRow->nKey) : nullptr;
        if (pRow == nullptr || pCtl == nullptr || !bOffered) {
            p_stWhy = refusal(stField.strPath + ": this camera has no such setting");
            return false;
        }
        int nValue = 0;
        std::string strWhy;
        if (!convert(*pRow, *pCtl, stField.strText, nValue, strWhy)) {
            p_stWhy = refusal(stField.strPath + ": " + strWhy);
            return false;
        }
        // convert() checks the client's number; this checks the resulting key value against the
        // control set and supplies the text for the refusal.
        SensorValidation stVerdict = m_stSet.validate(pRow->nKey, nValue);
        if (!stVerdict.ok()) {
            p_stWhy = refusal(stField.strPath + ": " + stVerdict.strMessage);
            return false;
        }
        // A key given twice (ToOn and Common, say) keeps its last value.
        auto it = std::find_if(p_vecOut.begin(), p_vecOut.end(), [&](const KeyVal& k) { return k.key == pRow->nKey; });
        if (it != p_vecOut.end())
            it->value = nValue;
        else
            p_vecOut.push_back({pRow->nKey, nValue});
        if (pRow->nKey == KEY_DN_MODE) {
            // Automatic IR-cut switching is the schemes following day and
            // night; a fixed filter ends that.
            const SensorControl* pMode = m_stSet.find(KEY_SCHEME_MODE);
            // The mode is read from the first scheme's stored value, since scheme 0 carries it for
            // every scheme. The current nValue is not used for this.
            int nModeNow =
                pMode && pMode->has(SNS_CTL_STORED) && !pMode->vecSchemeValues.empty() ? pMode->vecSchemeValues[0] : -1;
            // Each branch acts only on a real change. With mode 1, a fixed filter leaves 1 in
            // place, as only mode 2 is ended; with mode 2, AUTO asks for nothing more.
            if (stField.strText == "AUTO" && nModeNow != 2 && pMode && usable(m_stSet, KEY_SCHEME_MODE))
                p_nSchemeMode = 2;
            else if (stField.strText != "AUTO" && nModeNow == 2)
                p_nSchemeMode = 0;
        }
    }
    // A group given without the element its schema requires (Exposure
    // without Mode) is no valid ImagingSettings.
    for (const FieldRow& stRow : fieldTable()) {
        if (!stRow.bRequired) continue;
        const std::string strPath = stRow.szPath;
        // The slash stays in the group, so "Exposure/" cannot match a longer name that merely
        // starts with Exposure. A path without a slash gives npos + 1 = 0, hence an empty group,
        // and is skipped as a top-level field.
        const std::string strGroup = strPath.substr(0, strPath.find('/') + 1);
        if (strGroup.empty() || strGroup == strPath) continue;
        bool bGroup = false, bRequired = false;
        for (const Field& stField : p_vecFields) {
            // Looks at the fields the client sent, not at the camera's state: the required element
            // must be in the same request even if its value would not change.
            bGroup = bGroup || stField.strPath.compare(0, strGroup.size(), strGroup) == 0;
            bRequired = bRequired || stField.strPath == strPath;
        }
        if (bGroup && !bRequired) {
            p_stWhy = refusal(strPath + ": required when " + strGroup.substr(0, strGroup.size() - 1) + " is given");
            return false;
        }
    }
    return true;
}

// Nothing is sent until plan() has accepted every field. Values go first, then the scheme mode,
// then the save, and a failure in either of the first two steps sends the old values again.
bool Imaging::set(const std::vector<Field>& p_vecFields, bool p_bPersist, Refusal& p_stWhy) {
    std::vector<KeyVal> vecValues;
    int nSchemeMode = -1;
    if (!plan(p_vecFields, vecValues, nSchemeMode, p_stWhy)) return false;
    std::vector<KeyVal> vecBefore;
    // The old values must be taken from m_stSet before apply(). find() cannot return null here,
    // because plan() took each of these keys from the same set.
    for (const KeyVal& stKv : vecValues) vecBefore.push_back({stKv.key, m_stSet.find(stKv.key)->nValue});
    // A request without fields succeeds without touching the camera.
    int nRet = vecValues.empty() ? 0 : m_objCamera.apply(vecValues);
    if (nRet != 0) {
        // Put back what went out before the refusal.
        m_objCamera.apply(vecBefore);
        // A nonzero result is read as the refused key negated: -12 is reported as key 12.
        p_stWhy = cameraFailed("the camera refused key " + std::to_string(-nRet));
        return false;
    }
    if (nSchemeMode >= 0 && !m_objCamera.setSchemeMode(nSchemeMode, p_bPersist)) {
        m_objCamera.apply(vecBefore);
        p_stWhy = cameraFailed("the scheme mode could not be set");
        return false;
    }
    // When only the save fails, the new values stay in effect and are not put back, which is what
    // the message tells the client.
    if (p_bPersist && !vecValues.empty() && !m_objCamera.persist()) {
        p_stWhy = cameraFailed("the settings are applied but could not be saved");
        return false;
    }
    return true;
}

bool Imaging::presets(std::vector<Preset>& p_vecPresets, Refusal& p_stWhy) {
    p_vecPresets.clear();
    if (!controls(p_stWhy)) return false;
    // Tokens count from 0 and display names from 1: the first preset is "Scheme0", shown as
    // "Scheme 1". Clients send the token back, so its form must stay stable.
    for (u32 n = 0; n < m_stSet.nSchemeSum; ++n)
        p_vecPresets.push_back({"Scheme" + std::to_string(n), "Scheme " + std::to_string(n + 1), static_cast<int>(n)});
    // Factory takes the number after the last scheme: with 4 schemes these are 0 to 3 and Factory
    // is 4. That number goes to selectScheme() like the others.
    p_vecPresets.push_back({"Factory", "Factory", static_cast<int>(m_stSet.nSchemeSum)});
    return true;
}

// Only a failed presets() fills p_stWhy. If the scheme cannot be read or matches no preset, the
// result is false with p_stWhy left as it came.
bool Imaging::currentPreset(Preset& p_stPreset, Refusal& p_stWhy) {
    std::vector<Preset> vecPresets;
    if (!presets(vecPresets, p_stWhy)) return false;
    int nScheme = -1;
    if (!m_objCamera.currentScheme(nScheme)) return false;
    for (const Preset& stPreset : vecPresets)
        if (stPreset.nScheme == nScheme) {
            p_stPreset = stPreset;
            return true;
        }
    return false;
}

// The list is rebuilt on each call, so the token is matched against the schemes the camera reports
// now.
bool Imaging::setCurrentPreset(const std::string& p_strToken, Refusal& p_stWhy) {
    std::vector<Preset> vecPresets;
    if (!presets(vecPresets, p_stWhy)) return false;
    for (const Preset& stPreset : vecPresets)
        if (stPreset.strToken == p_strToken) {
            if (!m_objCamera.selectScheme(stPreset.nScheme)) {
                p_stWhy = cameraFailed("scheme " + std::to_string(stPreset.nScheme) + " could not be selected");
                return false;
            }
            return true;
        }
    p_stWhy = refusal("no imaging preset has the token '" + p_strToken + "'", "env:Sender", "ter:InvalidArgVal",
                      "ter:NoImagingPreset");
    return false;
}

// Also the gate for move(), stop() and status(): each of them fails with this refusal when the
// lens has neither a position range nor focus buttons.
bool Imaging::moveOptions(MoveOptions& p_stOptions, Refusal& p_stWhy) {
    p_stOptions = MoveOptions();
    if (!controls(p_stWhy)) return false;
    const SensorControl* pPos = usable(m_stSet, KEY_MF_POSITION);
    // The buttons are looked up with find() because usable() turns away keys of type Action; being
    // in the style is all that is asked of them.
    const SensorControl* pNear = m_stSet.find(KEY_FOCUS_NEAR);
    const SensorControl* pFar = m_stSet.find(KEY_FOCUS_FAR);
    if (pPos != nullptr && pPos->nMax > pPos->nMin) {
        // Relative moves come with absolute ones, since move() performs them by reading the
        // position and sending a new absolute one.
        p_stOptions.bAbsolute = p_stOptions.bRelative = true;
        p_stOptions.fPosMin = static_cast<float>(pPos->nMin);
        p_stOptions.fPosMax = static_cast<float>(pPos->nMax);
    }
    // The focus buttons: one motor step each way.
    p_stOptions.bContinuous = pNear && pFar && pNear->has(SNS_CTL_IN_STYLE) && pFar->has(SNS_CTL_IN_STYLE);
    if (!p_stOptions.bAbsolute && !p_stOptions.bContinuous) {
        p_stWhy =
            refusal("the lens has no focus motor", "env:Receiver", "ter:ActionNotSupported", "ter:NoImagingForSource");
        return false;
    }
    return true;
}

// A kind the lens does not offer breaks out of the switch and reaches the refusal at the end;
// every other path returns inside it.
bool Imaging::move(const Move& p_stMove, Refusal& p_stWhy) {
    MoveOptions stOpt;
    if (!moveOptions(stOpt, p_stWhy)) return false;
    switch (p_stMove.eKind) {
    case Move::Absolute:
    case Move::Relative: {
        if (!stOpt.bAbsolute) break;
        double dTarget = p_stMove.fValue;
        if (p_stMove.eKind == Move::Relative) {
            int nNow = 0;
            if (!m_objCamera.focusPosition(nNow)) {
                p_stWhy = cameraFailed("the focus position could not be read");
                return false;
            }
            double dSpan = stOpt.fPosMax - stOpt.fPosMin;
            // Written as a negated comparison so that NaN, for which every comparison is false, is
            // refused too. The range checks for the absolute position and the speed use the same
            // form.
            if (!(std::fabs(p_stMove.fValue) <= dSpan)) {
                p_stWhy = refusal("Relative/Distance: " + floatText(p_stMove.fValue) + " is outside " +
                                  floatText(-dSpan) + ".." + floatText(dSpan));
                return false;
            }
            // A distance within the span may still overshoot from where the lens is, and then
            // stops at the end: with 0..1000 and the lens at 900, +200 goes to 1000, while +1200
            // has already been refused.
            dTarget = std::min<double>(std::max<double>(nNow + p_stMove.fValue, stOpt.fPosMin), stOpt.fPosMax);
        } else if (!(dTarget >= stOpt.fPosMin && dTarget <= stOpt.fPosMax)) {
            p_stWhy = refusal("Absolute/Position: " + floatText(dTarget) + " is outside " + floatText(stOpt.fPosMin) +
                              ".." + floatText(stOpt.fPosMax));
            return false;
        }
        if (!m_objCamera.setFocusPosition(static_cast<int>(std::lround(dTarget)))) {
            p_stWhy = cameraFailed("the lens refused the focus position");
            return false;
        }
        keepPosition(m_objCamera, m_stSet);
        return true;
    }
    case Move::Continuous:
        if (!stOpt.bContinuous) break;
        if (!(p_stMove.fValue >= -1 && p_stMove.fValue <= 1)) {
            p_stWhy = refusal("Continuous/Speed: " + floatText(p_stMove.fValue) + " is outside -1..1");
            return false;
        }
        // Speed zero is valid and asks for no motion, so no step is sent.
        if (p_stMove.fValue == 0) return true;
        // Only the sign counts: 0.1 and 1 both give a single step towards far.
        if (!m_objCamera.focusStep(p_stMove.fValue > 0)) {
            p_stWhy = cameraFailed("the lens refused the focus step");
            return false;
        }
        keepPosition(m_objCamera, m_stSet);
        return true;
    case Move::None: p_stWhy = refusal("the move names no kind of move"); return false;
    }
    p_stWhy = refusal("this lens offers no such focus move");
    return false;
}

bool Imaging::stop(Refusal& p_stWhy) {
    // The motor's steps end by themselves: nothing to send, only the lens
    // to have.
    MoveOptions stOpt;
    return moveOptions(stOpt, p_stWhy);
}

// p_stStatus is written only after both readings succeed, so a failure leaves the caller's struct
// untouched. A lens that has only the focus buttons passes moveOptions() but must still answer
// both queries.
bool Imaging::status(Status& p_stStatus, Refusal& p_stWhy) {
    MoveOptions stOpt;
    if (!moveOptions(stOpt, p_stWhy)) return false;
    int nPos = 0;
    bool bMoving = false;
    if (!m_objCamera.focusPosition(nPos) || !m_objCamera.focusMoving(bMoving)) {
        p_stWhy = cameraFailed("the lens did not answer");
        return false;
    }
    p_stStatus.fPosition = static_cast<float>(nPos);
    p_stStatus.bMoving = bMoving;
    return true;
}

}  // namespace onvifmap
