// SPDX-License-Identifier: Apache-2.0
// The port's ISP: a few lines that keep one value per channel and command
// and record every call, standing in for the camera's ISP driver.
#pragma once
#include <sensorcontroller/ia_ioctrl.h>
#include <vector>

struct IspCall {
    int nChannel;
    u32 nCmd;
    int nDir;
    s32 nValue;  // first payload word on entry
};

// Every ia_ioctrl_v2 call so far, in order.
std::vector<IspCall> ispCalls();
