// SPDX-License-Identifier: Apache-2.0
// The host tool's command line, parameter lists, imported schemes and
// simulated-day arguments.
#include "FuzzMain.h"
#include "ToolBodies.h"

SENSOR_FUZZ_TARGET(fuzz::toolCommands)
