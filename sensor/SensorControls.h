// SPDX-License-Identifier: Apache-2.0
/// \file
/// What each key of an initialised controller accepts: type, limits, menu
/// items, factory default, the value in every scheme, and flags, for callers
/// that build a UI, a script interface or a protocol adapter over the
/// controller. validate() answers whether a value would be accepted by those
/// rules; the controller's own setters do not consult it.
/// See docs/controls.md for where each field comes from and what it costs.
#pragma once
#include <string>
#include <vector>
#include "ISensorController.h"

/// How a key is set.
enum class SensorControlType {
    Range,       ///< an integer between min and max, in steps
    Menu,        ///< one of the menu items
    Switch,      ///< a menu of the two items off (0) and on (1)
    Action,      ///< a one-shot command: the value starts it, nothing is kept
    StoredOnly,  ///< kept in the schemes, never sent to the ISP
    ReadOnly,    ///< shown or stored, not to be set by a caller
};

/// Flag bits of SensorControl::nFlags.
inline constexpr u32 SNS_CTL_DAY_NIGHT = 1u << 0;      ///< follows scheme 0 while schemes switch by day/night
inline constexpr u32 SNS_CTL_CHANNEL2_ONLY = 1u << 1;  ///< acts on the second (thermal) channel only
inline constexpr u32 SNS_CTL_LENS_LOCK = 1u << 2;      ///< held back while the lens lock is on
inline constexpr u32 SNS_CTL_WDR_HIDDEN = 1u << 3;     ///< not offered: the WDR display flag is off
inline constexpr u32 SNS_CTL_BEAWAY_HIDDEN = 1u << 4;  ///< not offered: the Beaway display flag is off
inline constexpr u32 SNS_CTL_TRIMMED = 1u << 5;        ///< the ISP's range removed menu items or moved the value
inline constexpr u32 SNS_CTL_IN_STYLE = 1u << 6;       ///< the UI style lists the key
inline constexpr u32 SNS_CTL_STORED = 1u << 7;         ///< the scheme rows hold the key (values are valid)
inline constexpr u32 SNS_CTL_NO_LIMITS = 1u << 8;      ///< nothing is known of the values the key accepts
/// This camera does not have what the key sets: a setting of the thermal
/// channel on another channel, a panorama setting without the panorama
/// module. sensorControlAbsentReason() says which.
inline constexpr u32 SNS_CTL_NOT_ON_CAMERA = 1u << 9;
/// The key has no effect now, as another key's value stands (red gain
/// while white balance is not manual, ...); it may still be set.
/// sensorControlInactiveReason() says why.
inline constexpr u32 SNS_CTL_INACTIVE = 1u << 10;

/// One menu item of a setting.
struct SensorMenuItem {
    int nIndex;           ///< the value the item stands for
    std::string strName;  ///< the style's name of the item
};

/// One key.
struct SensorControl {
    u32 nKey = 0;              ///< key number
    std::string strKeyName;    ///< "KEY_BRIGHTNESS"; empty for a style key outside the key table
    std::string strUiName;     ///< the style's "name"; empty when the style does not list the key
    std::string strTab;        ///< "key" of the style tab holding it
    std::string strTabName;    ///< "name" of that tab
    std::string strStyleType;  ///< the style's "type" text ("slider", "combo", "button", "hidden", ...)
    SensorControlType eType = SensorControlType::Range;  ///< kind of control
    int nMin = 0;                                        ///< smallest value (Range)
    int nMax = 0;                                        ///< largest value (Range)
    int nStep = 1;                                       ///< step between values (Range)
    int nDefault = 0;                      ///< the factory scheme's value (SNS_CTL_STORED), else the style's value
    int nValue = 0;                        ///< the current scheme's value (SNS_CTL_STORED)
    std::vector<int> vecSchemeValues;      ///< the value in user scheme 0 .. n-1 (SNS_CTL_STORED)
    std::vector<SensorMenuItem> vecItems;  ///< menu items as the ISP's ranges left them
    u32 nFlags = 0;                        ///< SNS_CTL_ bits

    /// \return true when p_nFlag (SNS_CTL_...) is set.
    bool has(u32 p_nFlag) const { return (nFlags & p_nFlag) != 0; }
};

/// Verdict of validate().
enum class SensorValidity {
    Ok,
    OutOfRange,   ///< outside min..max, or off the step
    NotMenuItem,  ///< a menu or switch value that no item stands for
    UnknownKey,   ///< neither the style nor the key table knows the key
    ReadOnly,
};

/// Result of validateSensorControl().
struct SensorValidation {
    SensorValidity eResult = SensorValidity::Ok;  ///< the verdict
    std::string strMessage;                       ///< one line: "ok", or why the value is refused
    /// \return true when the value is accepted.
    bool ok() const { return eResult == SensorValidity::Ok; }
};

/// Every key of the current style (in document order) followed by the keys
/// of the key table that the style does not list (in table order).
struct SNS_EXPORT SensorControlSet {
    std::vector<SensorControl> vecControls;  ///< the descriptors, in the order above
    int nCurScheme = -1;                     ///< current user scheme, -1 before the first switch
    u32 nSchemeSum = 0;                      ///< user schemes; the factory scheme is number nSchemeSum
    bool bDayNightSchemes = false;           ///< schemes switch by day/night now
    bool bLensLocked = false;                ///< the lens lock holds lens commands back now
    bool bShowWdr = false;                   ///< WDR items are offered
    bool bShowBeaway = false;                ///< the Beaway item is offered

    /// The key's descriptor, or null.
    const SensorControl* find(u32 p_nKey) const;
    /// validateSensorControl(*this, p_nKey, p_nValue).
    SensorValidation validate(u32 p_nKey, int p_nValue) const;
};

/// Describes every key of an initialised controller into p_stSet. Costs one
/// getUIStyleFile() (its ISP range queries, under the controller's mutex)
/// and one more pass under the mutex that copies the scheme rows; no other
/// ISP command and no file access. False, with p_stSet emptied, when the
/// controller is not initialised.
SNS_EXPORT bool describeSensorControls(ISensorController& p_objCtl, SensorControlSet& p_stSet);

/// Whether p_nValue is acceptable for p_nKey by the descriptors of p_stSet.
/// Keys of the key table the style does not list carry no limits: any value
/// is Ok for them, and an action takes any value.
SNS_EXPORT SensorValidation validateSensorControl(const SensorControlSet& p_stSet, u32 p_nKey, int p_nValue);

/// "range", "menu", "switch", "action", "stored-only", "read-only".
SNS_EXPORT const char* sensorControlTypeName(SensorControlType p_eType);
/// "ok", "out-of-range", "not-a-menu-item", "unknown-key", "read-only".
SNS_EXPORT const char* sensorValidityName(SensorValidity p_eResult);
/// Names of the set flag bits, in bit order: "day-night", "channel2-only",
/// "lens-lock", "wdr-hidden", "beaway-hidden", "trimmed", "in-style",
/// "stored", "no-limits", "not-on-camera", "inactive".
SNS_EXPORT std::vector<std::string> sensorControlFlagNames(u32 p_nFlags);

/// Why this camera does not have the key (SNS_CTL_NOT_ON_CAMERA): "a
/// setting of the thermal channel (channel 2) only" or "needs the panorama
/// module, ..."; empty when it has it.
SNS_EXPORT std::string sensorControlAbsentReason(const SensorControl& p_stCtl);
/// Why the key has no effect now (SNS_CTL_INACTIVE), from the key it
/// depends on in p_stSet: "no effect while WhiteBalanceMode is Auto (it
/// acts when it is Manual)"; empty when it has an effect.
SNS_EXPORT std::string sensorControlInactiveReason(const SensorControlSet& p_stSet, const SensorControl& p_stCtl);
