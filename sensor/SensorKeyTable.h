// SPDX-License-Identifier: Apache-2.0
/// \file
/// Read-only view of the key-command table, for hosts and tools that list the
/// keys with their ISP commands and handlers without an initialised controller.
#pragma once
#include "ISensorController.h"

/// The table in its fixed order, one entry per key (SENSOR_KEY_COUNT of them);
/// *p_pnCount (when not null) receives the number of entries. The entries live
/// as long as the process and are never changed.
SNS_EXPORT const keycmd* sensorKeyCmdTable(u32* p_pnCount);
