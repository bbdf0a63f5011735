// SPDX-License-Identifier: Apache-2.0
// getDetailFieldTou32 and getDetailFieldToStr on detail text and name.
#include "FuzzMain.h"
#include "TextBodies.h"

SENSOR_FUZZ_TARGET(fuzz::detailField)
