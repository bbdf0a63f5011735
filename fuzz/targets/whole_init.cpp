// SPDX-License-Identifier: Apache-2.0
// init, flush and a second init over fuzzed style, diversity, version and scheme files.
#include "FuzzMain.h"
#include "InitBodies.h"

SENSOR_FUZZ_TARGET(fuzz::wholeInit)
