// SPDX-License-Identifier: Apache-2.0
// The debug switch file of any content.
#include "FuzzMain.h"
#include "PlatformBodies.h"

SENSOR_FUZZ_TARGET(fuzz::switchFile)
