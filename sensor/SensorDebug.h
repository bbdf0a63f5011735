// SPDX-License-Identifier: Apache-2.0
// Report forms: debug, info and error traces, warnings and assertion
// reports. The switch file "/mnt/mtd/sign/Debug.sign" (docs/file-formats.md)
// is re-read before every report so a running camera changes verbosity as
// soon as it is edited.
#pragma once
#include "SensorDiagnostics.h"
#include "SensorTypes.h"

// The level as the last report read it. Reports on other threads store it
// at any time: read it through here, never as a plain variable.
inline int currentDebugLevel() { return __atomic_load_n(&g_nDebugLevel, __ATOMIC_RELAXED); }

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
