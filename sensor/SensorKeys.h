// SPDX-License-Identifier: Apache-2.0
/// \file
/// Key numbers: the system's outward vocabulary (scheme files, parameter
/// strings, the style's "id" attributes), from the one definition of every
/// key (SensorKeys.def), which also gives each its ISP command, handler and
/// traits.
#pragma once
#include "qvtypes.h"

/// Every key by name and number (KEY_BRIGHTNESS = 34, ...), one per line of
/// SensorKeys.def.
enum SensorKey : u32 {
/// \cond
#define SNS_KEY(name, number, ...) name = number,
#include "SensorKeys.def"
    /// \endcond
};

/// Number of keys (and of entries of the key-command map).
enum : u32 {
    SENSOR_KEY_COUNT = 0
/// \cond
#define SNS_KEY(...) +1
#include "SensorKeys.def"
    /// \endcond
};
