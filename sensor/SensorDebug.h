// SPDX-License-Identifier: Apache-2.0
// Report forms: debug, info and error traces, warnings and assertion
// reports. The switch file "/mnt/mtd/sign/Debug.sign" (docs/file-formats.md)
// is re-read before every report so a running camera changes verbosity as
// soon as it is edited.
#pragma once
#include "SensorDiagnostics.h"
#include "SensorTypes.h"

// Holds the switch values at p_nLevel and p_bAssert: until released
// (p_bHold false), reports read no switch file and append nothing to the
// error log; the console output is the same. For callers that make reports
// by the million and measure something else than the flash: fuzzing and
// benchmarks. Released, the next report reads the switch file again.
SNS_EXPORT void sns_holdReportSwitches(bool p_bHold, int p_nLevel = 1, bool p_bAssert = false);
// The level as the last report read it. Reports on other threads store it
// at any time: read it through here, never as a plain variable.
inline int currentDebugLevel() { return __atomic_load_n(&g_nDebugLevel, __ATOMIC_RELAXED); }

enum SnsReportForm {
    SNS_FORM_DEBUG,  // "[sensor dbg]",  shown above level 5
    SNS_FORM_INFO,   // "[sensor info]", shown above level 6
    SNS_FORM_ERROR,  // "[sensor err]",  shown above level 5
    SNS_FORM_WARN,   // "[sensor warn]", shown above level 3, also logged
};

SNS_EXPORT void sns_report(SnsReportForm p_eForm, int p_nColour, bool p_bHeader, const char* p_szFile,
                           const char* p_szFunc, int p_nLine, const char* p_szFmt, ...)
    __attribute__((format(printf, 7, 8)));

// Assertion report without and with a detail line. Aborts through the
// standard assertion-failure routine when the abort switch is on.
SNS_EXPORT void sns_assert_report(const char* p_szExpr, const char* p_szFile, const char* p_szFunc,
                                  const char* p_szSignature, int p_nLine);
SNS_EXPORT void sns_assert_report(const char* p_szExpr, const char* p_szFile, const char* p_szFunc,
                                  const char* p_szSignature, int p_nLine, const char* p_szFmt, ...)
    __attribute__((format(printf, 6, 7)));

// Path of the error log written by warnings and assertion reports.
#define SNS_ERROR_LOG "/mnt/mtd/log/SensorError.log"
#define SNS_DEBUG_SIGN "/mnt/mtd/sign/Debug.sign"

#define SNS_DBG(fmt, ...) sns_report(SNS_FORM_DEBUG, 0, true, __FILE__, __func__, __LINE__, fmt, ##__VA_ARGS__)
#define SNS_DBG_RAW(fmt, ...) sns_report(SNS_FORM_DEBUG, 0, false, __FILE__, __func__, __LINE__, fmt, ##__VA_ARGS__)
#define SNS_DBG_COLOUR(colour, header, fmt, ...) \
    sns_report(SNS_FORM_DEBUG, colour, header, __FILE__, __func__, __LINE__, fmt, ##__VA_ARGS__)
#define SNS_INFO(fmt, ...) sns_report(SNS_FORM_INFO, 0, true, __FILE__, __func__, __LINE__, fmt, ##__VA_ARGS__)
#define SNS_INFO_COLOUR(colour, fmt, ...) \
    sns_report(SNS_FORM_INFO, colour, true, __FILE__, __func__, __LINE__, fmt, ##__VA_ARGS__)
#define SNS_ERR(fmt, ...) sns_report(SNS_FORM_ERROR, 0, true, __FILE__, __func__, __LINE__, fmt, ##__VA_ARGS__)
#define SNS_WARN(fmt, ...) sns_report(SNS_FORM_WARN, 0, true, __FILE__, __func__, __LINE__, fmt, ##__VA_ARGS__)

// SNS_ASSERT(ok, "expression text") or SNS_ASSERT(ok, "expression text", "detail %d\n", v):
// reports when ok is false, then the caller goes on.
#define SNS_ASSERT(ok, expr, ...)                                                                             \
    do {                                                                                                      \
        if (!(ok)) sns_assert_report(expr, __FILE__, __func__, __PRETTY_FUNCTION__, __LINE__, ##__VA_ARGS__); \
    } while (0)
