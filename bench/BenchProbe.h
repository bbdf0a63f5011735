// SPDX-License-Identifier: Apache-2.0
// Read access to the controller's private record for the benchmarks' setup
// (the test suite has its own; this program does not link it).
#pragma once
#include "ISensorController.h"

struct SensorControllerProbe {
    static KeyVal** rows(ISensorController& c) { return c.m_ppUserKeyVal; }
    static u32 keyValSum(ISensorController& c) { return c.m_nKeyValSum; }
    static const keycmd* keyCmdMap(ISensorController& c) { return c.m_pKeyCmdMap; }
    static const char* uiStyle(ISensorController& c) { return c.m_stSysConf.szUIStyle; }
};
