// SPDX-License-Identifier: Apache-2.0
// The library's debug level and abort switch, as a host may read or set
// them. Both are read from "/mnt/mtd/sign/Debug.sign" (docs/file-formats.md)
// before every report.
#pragma once
#include "SensorTypes.h"

extern SNS_EXPORT int g_nDebugLevel;
extern SNS_EXPORT bool g_bEnAssert;

// Reads the switch file into g_nDebugLevel and g_bEnAssert.
SNS_EXPORT void updateDebugLevel();
