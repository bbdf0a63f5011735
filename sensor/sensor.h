// SPDX-License-Identifier: Apache-2.0
/// \file
/// System configuration of a channel: module configuration, scheme count,
/// device type and the merged UI style text.
#pragma once
#include "ModuleConfigure.h"
#include "SensorTypes.h"

/// Copy of a channel's module configuration (SysConfig::moduleConfig).
struct ModuleConfig {
    int nModuleId;           ///< module id; getSensorType() returns it
    char szReserved1[32];    ///< "xxx" after initSysConf(); nothing else reads it
    char szReserved2[10];    ///< "xxx" after initSysConf(); nothing else reads it
    char szParameters[256];  ///< the module's parameter text, at most 255 characters
    char szDetail[512];      ///< detail text "(name=value)(name=value)...", at most 511 characters
};

/// One UI language (the library fills no such table; see getUILanguageFile()).
struct UILanguageConfig {
    int nLanguageId;       ///< id that getUILanguageFile() and getUICommonFile() look up
    char szName[32];       ///< not used by the library
    char* szLanguageFile;  ///< heap text getUILanguageFile() returns
    char* szCommonFile;    ///< heap text getUICommonFile() returns
};

/// Scheme count of a module without (max_scheme=N), and the most a module may
/// name: a larger count (such as -1 read as unsigned) would overflow the row
/// count, so it is taken as absent.
inline constexpr u32 SNS_SCHEME_SUM_DEFAULT = 4u;
/// The most user schemes a module configuration may name.
inline constexpr u32 SNS_SCHEME_SUM_MAX = 256u;
/// \return p_nSchemeSum when it is at most SNS_SCHEME_SUM_MAX, else SNS_SCHEME_SUM_DEFAULT.
inline u32 saneSchemeSum(u32 p_nSchemeSum) {
    return p_nSchemeSum <= SNS_SCHEME_SUM_MAX ? p_nSchemeSum : SNS_SCHEME_SUM_DEFAULT;
}

/// System configuration of a channel, filled by initSysConf(), released by uinitSysConf().
struct SysConfig {
    ModuleConfig moduleConfig;        ///< copy of the module configuration
    u32 nSchemeSum;                   ///< user schemes; the factory row is row nSchemeSum
    u32 nUILanguageSum;               ///< entries of pstUILanguage (0: the library fills none)
    UILanguageConfig* pstUILanguage;  ///< UI language table, null
    char* szUIStyle;                  ///< merged UI style text (heap, NUL-terminated), owned
    int nDeviceType;                  ///< device type of the machine (platform DeviceType numbering)
};

/// Fills the whole record; SNS_SUCCESS in every case (failures are reported).
SNS_EXPORT int initSysConf(int channel, const ModuleConfigure& configure, SysConfig* p_stSysConf);
/// Frees the owned texts; safe to call twice.
SNS_EXPORT void uinitSysConf(SysConfig* p_stSysConf);
/// Field lookup in a detail text "(name=value)(name=value)...": 0 when found.
SNS_EXPORT int getDetailFieldTou32(const char* detail, const char* name, u32* out);
/// Copies the value's characters without a terminator; out must hold
/// p_nOutSize bytes (the copy is cut to p_nOutSize - 1 so a zero-filled
/// buffer stays terminated).
SNS_EXPORT int getDetailFieldToStr(const char* detail, const char* name, char* out, u32 p_nOutSize);
/// The same into a 10-byte buffer, the size the style merge uses.
SNS_EXPORT int getDetailFieldToStr(const char* detail, const char* name, char* out);
