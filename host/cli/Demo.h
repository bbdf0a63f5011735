// SPDX-License-Identifier: Apache-2.0
// The scripted demonstration: the road of one change through the library on
// the simulated camera, step by step, each checked.
#pragma once
#include "sim/Session.h"

// Runs every step over a fresh work folder p_stSettings.strRoot, seeded from
// p_stSettings.strSeed. CTL_OK when every check held, else CTL_FAILED.
int ctlRunDemo(const CtlSettings& p_stSettings);
