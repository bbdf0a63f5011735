// SPDX-License-Identifier: Apache-2.0
// The ONVIF service's request handling, the mapping under it and the
// WS-Discovery answer.
#include "FuzzMain.h"
#include "OnvifBodies.h"

SENSOR_FUZZ_TARGET_WITH(fuzz::FuzzOnvif, fuzz::onvifSoap)
