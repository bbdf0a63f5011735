// SPDX-License-Identifier: Apache-2.0
/// \file
/// System configuration of a channel: module configuration, scheme count,
/// device type and the merged UI style text.
#pragma once
#include "ModuleConfigure.h"
#include "SensorTypes.h"

struct ModuleConfig {
    int nModuleId;
    char szReserved1[32];
    char szReserved2[10];
    char szParameters[256];
    char szDetail[512];
};

struct UILanguageConfig {
    int nLanguageId;
    char szName[32];
    char* szLanguageFile;
    char* szCommonFile;
};

/// Scheme count of a module without (max_scheme=N), and the most a module may
/// name: a larger count (such as -1 read as unsigned) would overflow the row
/// count, so it is taken as absent.
inline constexpr u32 SNS_SCHEME_SUM_DEFAULT = 4u;
inline constexpr u32 SNS_SCHEME_SUM_MAX = 256u;
inline u32 saneSchemeSum(u32 p_nSchemeSum) {
    return p_nSchemeSum <= SNS_SCHEME_SUM_MAX ? p_nSchemeSum : SNS_SCHEME_SUM_DEFAULT;
}

struct SysConfig {
    ModuleConfig moduleConfig;
    u32 nSchemeSum;
    u32 nUILanguageSum;
    UILanguageConfig* pstUILanguage;
    char* szUIStyle;
    int nDeviceType;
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
