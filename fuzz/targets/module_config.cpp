// SPDX-License-Identifier: Apache-2.0
// moduleConfig.xml of any content, for any hardware model and code.
#include "FuzzMain.h"
#include "PlatformBodies.h"

SENSOR_FUZZ_TARGET(fuzz::moduleConfig)
