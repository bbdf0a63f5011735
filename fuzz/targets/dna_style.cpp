// SPDX-License-Identifier: Apache-2.0
// getDnaStyle, getFctData and keyval_correct of any style, with ISP ranges.
#include "FuzzMain.h"
#include "StyleBodies.h"

SENSOR_FUZZ_TARGET(fuzz::dnaStyle)
