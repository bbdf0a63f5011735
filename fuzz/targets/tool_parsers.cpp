// SPDX-License-Identifier: Apache-2.0
// The host tool's key, number and clock arguments.
#include "FuzzMain.h"
#include "ToolBodies.h"

SENSOR_FUZZ_TARGET(fuzz::toolParsers)
