// SPDX-License-Identifier: Apache-2.0
/// \file
/// The library's debug level and abort switch, as a host may read or set
/// them. Both are read from "/mnt/mtd/sign/Debug.sign" (docs/file-formats.md)
/// before every report.
#pragma once
#include "SensorTypes.h"

/// Debug level read from the switch file before every report (default 1):
/// debug and error traces above 5, info traces above 6, warnings above 3.
extern SNS_EXPORT int g_nDebugLevel;
/// Abort switch: a failed assertion report aborts the process when set.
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

/// Makes one report of form p_eForm (after reading the switch file): the
/// header line "file:... fun:... line:..." when p_bHeader, then the message
/// (printf format), framed in ANSI colour p_nColour (0: none); warnings are
/// also appended to "/mnt/mtd/log/SensorError.log". Thread-safe; one small
/// file read per report (none while sns_holdReportSwitches() holds).
SNS_EXPORT void sns_report(SnsReportForm p_eForm, int p_nColour, bool p_bHeader, const char* p_szFile,
                           const char* p_szFunc, int p_nLine, const char* p_szFmt, ...)
    __attribute__((format(printf, 7, 8)));

/// Assertion report of the failed expression p_szExpr at the given place,
/// at every debug level, on the console and in the error log. Aborts through
/// the standard assertion-failure routine when the abort switch is on.
SNS_EXPORT void sns_assert_report(const char* p_szExpr, const char* p_szFile, const char* p_szFunc,
                                  const char* p_szSignature, int p_nLine);
/// sns_assert_report() with a detail line (printf format).
SNS_EXPORT void sns_assert_report(const char* p_szExpr, const char* p_szFile, const char* p_szFunc,
                                  const char* p_szSignature, int p_nLine, const char* p_szFmt, ...)
    __attribute__((format(printf, 6, 7)));
