// SPDX-License-Identifier: Apache-2.0
// setParameters with a parameter string on an initialised controller.
#include "ControllerBodies.h"
#include "FuzzMain.h"

SENSOR_FUZZ_TARGET_WITH(fuzz::FuzzController, fuzz::paramString)
