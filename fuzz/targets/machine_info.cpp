// SPDX-License-Identifier: Apache-2.0
// machineinfo.ini of any content.
#include "FuzzMain.h"
#include "PlatformBodies.h"

SENSOR_FUZZ_TARGET(fuzz::machineInfo)
