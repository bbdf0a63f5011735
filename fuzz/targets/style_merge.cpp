// SPDX-License-Identifier: Apache-2.0
// mergeStyle of a style with a diversity text for a detail text.
#include "FuzzMain.h"
#include "StyleBodies.h"

SENSOR_FUZZ_TARGET(fuzz::styleMerge)
