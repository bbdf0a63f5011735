// SPDX-License-Identifier: Apache-2.0
/// \file
/// The library's debug level and abort switch, as a host may read or set
/// them. Both are read from "/mnt/mtd/sign/Debug.sign" (docs/file-formats.md)
/// before every report.
#pragma once
#include "SensorTypes.h"

extern SNS_EXPORT int g_nDebugLevel;
extern SNS_EXPORT bool g_bEnAssert;

/// Reads the switch file into g_nDebugLevel and g_bEnAssert.
SNS_EXPORT void updateDebugLevel();
/// Holds the switch values at p_nLevel and p_bAssert: until released
/// (p_bHold false), reports read no switch file and append nothing to the
/// error log; the console output is the same. For callers that make reports
/// by the million and measure something else than the flash: fuzzing and
/// benchmarks. Released, the next report reads the switch file again.
SNS_EXPORT void sns_holdReportSwitches(bool p_bHold, int p_nLevel = 1, bool p_bAssert = false);

/// The library's report forms, for a host's own code that reports the same
/// way (the library's reports use them through SensorDebug.h's macros).
enum SnsReportForm {
    SNS_FORM_DEBUG,  ///< "[sensor dbg]",  shown above level 5
    SNS_FORM_INFO,   ///< "[sensor info]", shown above level 6
    SNS_FORM_ERROR,  ///< "[sensor err]",  shown above level 5
    SNS_FORM_WARN,   ///< "[sensor warn]", shown above level 3, also logged
};

SNS_EXPORT void sns_report(SnsReportForm p_eForm, int p_nColour, bool p_bHeader, const char* p_szFile,
                           const char* p_szFunc, int p_nLine, const char* p_szFmt, ...)
    __attribute__((format(printf, 7, 8)));

/// Assertion report without and with a detail line. Aborts through the
/// standard assertion-failure routine when the abort switch is on.
SNS_EXPORT void sns_assert_report(const char* p_szExpr, const char* p_szFile, const char* p_szFunc,
                                  const char* p_szSignature, int p_nLine);
SNS_EXPORT void sns_assert_report(const char* p_szExpr, const char* p_szFile, const char* p_szFunc,
                                  const char* p_szSignature, int p_nLine, const char* p_szFmt, ...)
    __attribute__((format(printf, 6, 7)));
