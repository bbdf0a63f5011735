// SPDX-License-Identifier: Apache-2.0
// keyval_str2st into a small array, and the records printed back.
#include "FuzzMain.h"
#include "TextBodies.h"

SENSOR_FUZZ_TARGET(fuzz::keyvalString)
