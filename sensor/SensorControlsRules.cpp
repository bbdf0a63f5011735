// SPDX-License-Identifier: Apache-2.0
// Key traits the descriptors take from the key table and the apply loop's
// rules, the validation of a value against a descriptor, and the names of
// types, verdicts and flags.
#include <string>
#include "SensorControlsInternal.h"
#include "IspCommands.h"
#include "SensorKeyTraits.h"

namespace {

// Turns a key's traits into descriptor flags, checks values against finished descriptors, and
// words the results for messages. Validation first looks the key up in the set, then lets the
// control type choose the test: refusal, menu lookup or limits. The text helpers put the accepted
// limits or items into the refusal, so a caller can show it as it stands. The reason functions
// depend on flags already set in the descriptor and go back to the key traits only to word the
// explanation. Nothing here changes a descriptor or a controller.
std::string limitsText(const SensorControl& p_stCtl) {
    std::string str = std::to_string(p_stCtl.nMin) + ".." + std::to_string(p_stCtl.nMax);
    if (p_stCtl.nStep > 1) str += ", step " + std::to_string(p_stCtl.nStep);
    return str;
}

// Gives the list as "0 off, 1 on"; a control without items reads "none", so the message never ends
// in an empty list.
std::string itemsText(const SensorControl& p_stCtl) {
    std::string str;
    for (const SensorMenuItem& stItem : p_stCtl.vecItems) {
        if (!str.empty()) str += ", ";
        str += std::to_string(stItem.nIndex) + " " + stItem.strName;
    }
    return str.empty() ? "none" : str;
}

// The number follows the name because a style key outside the key table has no KEY_ name and is
// known by its number alone.
std::string label(const SensorControl& p_stCtl) {
    if (!p_stCtl.strKeyName.empty()) return p_stCtl.strKeyName + "(" + std::to_string(p_stCtl.nKey) + ")";
    return "key " + std::to_string(p_stCtl.nKey);
}

SensorValidation verdict(SensorValidity p_eResult, const std::string& p_strMessage) {
    SensorValidation st;
    st.eResult = p_eResult;
    st.strMessage = p_strMessage;
    return st;
}

}  // namespace

// A key without traits keeps the struct's defaults: not in the table, an empty name and no flags.
// The name is a borrowed pointer, not a copy.
ControlKeyTraits controlKeyTraits(u32 p_nKey) {
    ControlKeyTraits st;
    const SensorKeyTraits* pTraits = keyTraits(p_nKey);
    if (pTraits) {
        st.bInTable = true;
        st.szName = pTraits->name();
        st.nIspCmd = pTraits->nIspCmd;
        st.bHandler = pTraits->handler() != nullptr;
        st.bUserAction = pTraits->bUserAction;
        st.bStoredOnly = pTraits->bStoredOnly;
        st.bSwitch = pTraits->bSwitch;
        if (pTraits->bDayNight) st.nFlags |= SNS_CTL_DAY_NIGHT;
        if (pTraits->bChannel2) st.nFlags |= SNS_CTL_CHANNEL2_ONLY;
    }
    // The gateway holds these commands back while the lens lock is on.
    if (st.bHandler && st.nIspCmd >= IA_CMD_LENS_FIRST && st.nIspCmd <= IA_CMD_LENS_LAST)
        st.nFlags |= SNS_CTL_LENS_LOCK;
    return st;
}

// Linear search that returns the first match. The pointer refers into vecControls, so it is valid
// only while the set lives and the vector is not changed.
const SensorControl* SensorControlSet::find(u32 p_nKey) const {
    for (const SensorControl& stCtl : vecControls) {
        if (stCtl.nKey == p_nKey) return &stCtl;
    }
    return nullptr;
}

SensorValidation SensorControlSet::validate(u32 p_nKey, int p_nValue) const {
    return validateSensorControl(*this, p_nKey, p_nValue);
}

// The order of the tests matters: an unknown key has no descriptor to read, and a read-only key is
// refused whatever the value. Types without a case of their own, such as Action and StoredOnly, go
// on to the no-limits and range tests.
SensorValidation validateSensorControl(const SensorControlSet& p_stSet, u32 p_nKey, int p_nValue) {
    const SensorControl* pCtl = p_stSet.find(p_nKey);
    if (!pCtl) return verdict(SensorValidity::UnknownKey, "unknown key " + std::to_string(p_nKey));
    const SensorControl& st = *pCtl;
    std::string strValue = std::to_string(p_nValue);
    switch (st.eType) {
    case SensorControlType::ReadOnly: return verdict(SensorValidity::ReadOnly, label(st) + " is read only");
    case SensorControlType::Menu:
    case SensorControlType::Switch:
        // Items are compared by the value they stand for, not by position, since trimming can
        // leave gaps: with items 0 and 2 left, 1 is refused. An empty list refuses every value.
        for (const SensorMenuItem& stItem : st.vecItems) {
            if (stItem.nIndex == p_nValue) return verdict(SensorValidity::Ok, "ok");
        }
        return verdict(SensorValidity::NotMenuItem,
                       strValue + " is not a menu item of " + label(st) + " (items: " + itemsText(st) + ")");
    default: break;
    }
    // Must come before the range test: a descriptor without known limits may still hold the
    // default 0..0, which would refuse everything but 0.
    if (st.has(SNS_CTL_NO_LIMITS)) return verdict(SensorValidity::Ok, "ok");
    // Widened before the step test: min and max come from the style text.
    long long nOffset = static_cast<long long>(p_nValue) - st.nMin;
    bool bInside = p_nValue >= st.nMin && p_nValue <= st.nMax;
    // Steps count from the minimum, not from zero: with 5..25 step 10, 15 has offset 10 and
    // passes, while 20 has offset 15 and fails. A step of 1 or less skips the division, so a step
    // of 0 cannot divide by zero.
    bool bOnStep = st.nStep <= 1 || nOffset % st.nStep == 0;
    if (!bInside || !bOnStep)
        return verdict(SensorValidity::OutOfRange,
                       strValue + " is out of range for " + label(st) + " (" + limitsText(st) + ")");
    return verdict(SensorValidity::Ok, "ok");
}

const char* sensorControlTypeName(SensorControlType p_eType) {
    switch (p_eType) {
    case SensorControlType::Range: return "range";
    case SensorControlType::Menu: return "menu";
    case SensorControlType::Switch: return "switch";
    case SensorControlType::Action: return "action";
    case SensorControlType::StoredOnly: return "stored-only";
    case SensorControlType::ReadOnly: return "read-only";
    }
    // Reached only by a value outside the enumerators; the cases have no default, so a compiler
    // can warn when a new type lacks a name.
    return "range";
}

const char* sensorValidityName(SensorValidity p_eResult) {
    switch (p_eResult) {
    case SensorValidity::Ok: return "ok";
    case SensorValidity::OutOfRange: return "out-of-range";
    case SensorValidity::NotMenuItem: return "not-a-menu-item";
    case SensorValidity::UnknownKey: return "unknown-key";
    case SensorValidity::ReadOnly: return "read-only";
    }
    return "ok";
}

std::vector<std::string> sensorControlFlagNames(u32 p_nFlags) {
    // The position in this array is the bit number, so a new SNS_CTL_ flag needs its name at the
    // matching place. For example, 0x41 has bits 0 and 6 set and gives "day-night" and "in-style".
    static const char* const s_aszNames[] = {"day-night",     "channel2-only", "lens-lock", "wdr-hidden",
                                             "beaway-hidden", "trimmed",       "in-style",  "stored",
                                             "no-limits",     "not-on-camera", "inactive"};
    std::vector<std::string> vecOut;
    for (u32 i = 0; i < sizeof(s_aszNames) / sizeof(s_aszNames[0]); ++i) {
        if (p_nFlags & (1u << i)) vecOut.push_back(s_aszNames[i]);
    }
    return vecOut;
}

// The panorama trait is tested first; any other key carrying the flag is explained by the thermal
// channel.
std::string sensorControlAbsentReason(const SensorControl& p_stCtl) {
    if (!p_stCtl.has(SNS_CTL_NOT_ON_CAMERA)) return "";
    const SensorKeyTraits* pTraits = keyTraits(p_stCtl.nKey);
    if (pTraits && pTraits->bPanorama)
        return "needs the panorama module, which this camera's module configuration does not name (isPanorama=1)";
    return "a setting of the thermal channel (channel 2) only";
}

namespace {

// The key's name as a reader knows it: the style's, else the table's.
std::string shownName(const SensorControl& p_stCtl) {
    if (!p_stCtl.strUiName.empty()) return p_stCtl.strUiName;
    if (!p_stCtl.strKeyName.empty()) return p_stCtl.strKeyName;
    return "key " + std::to_string(p_stCtl.nKey);
}

// Falls back to the bare number when no item matches or the matching item has no name.
std::string valueName(const SensorControl& p_stCtl, int p_nValue) {
    for (const SensorMenuItem& stItem : p_stCtl.vecItems)
        if (stItem.nIndex == p_nValue && !stItem.strName.empty()) return stItem.strName;
    return std::to_string(p_nValue);
}

}  // namespace

std::string sensorControlInactiveReason(const SensorControlSet& p_stSet, const SensorControl& p_stCtl) {
    if (!p_stCtl.has(SNS_CTL_INACTIVE)) return "";
    const SensorKeyTraits* pTraits = keyTraits(p_stCtl.nKey);
    // The controlling key may be unnamed in the traits or not described in the set; both leave a
    // null pointer and the general text below.
    const SensorControl* pOn = pTraits && pTraits->nActiveKey ? p_stSet.find(pTraits->nActiveKey) : nullptr;
    if (!pOn) return "no effect now";
    std::string strWhen;
    // Each bit of the mask stands for one value of the controlling key at which this key acts:
    // mask 0x6 has bits 1 and 2 set and lists the names of values 1 and 2, joined by " or ".
    for (int n = 0; n < 32; ++n) {
        if (!(pTraits->nActiveMask & (1u << n))) continue;
        strWhen += (strWhen.empty() ? "" : " or ") + valueName(*pOn, n);
    }
    // When the controlling key is itself inactive or absent, its stored value decides nothing, so
    // the text says it has no effect instead of quoting that value.
    if (pOn->has(SNS_CTL_INACTIVE) || pOn->has(SNS_CTL_NOT_ON_CAMERA))
        return "no effect while " + shownName(*pOn) + " has none (it acts when " + shownName(*pOn) + " is " + strWhen +
               ")";
    return "no effect while " + shownName(*pOn) + " is " + valueName(*pOn, pOn->nValue) + " (it acts when it is " +
           strWhen + ")";
}
