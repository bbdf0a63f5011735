// SPDX-License-Identifier: Apache-2.0
// ID lists: parseSensorParameter, SensorCheck and getParameters.
#include "FuzzMain.h"
#include "TextBodies.h"

SENSOR_FUZZ_TARGET_WITH(ISensorController, fuzz::idList)
