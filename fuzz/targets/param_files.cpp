// SPDX-License-Identifier: Apache-2.0
// Scheme and version files of any content.
#include "FileBodies.h"
#include "FuzzMain.h"

SENSOR_FUZZ_TARGET(fuzz::paramFiles)
