// SPDX-License-Identifier: Apache-2.0
// Internal to the control descriptors: what the key table says of a key,
// the part of a descriptor that does not come from the style (from
// keyTraits() and the gateway's rules).
#pragma once
#include "SensorControls.h"

struct ControlKeyTraits {
    bool bInTable = false;    // the key table has the key
    const char* szName = "";  // its KEY_ name
    u32 nIspCmd = 0;
    bool bHandler = false;     // a handler sends it (else the controller interprets it)
    bool bUserAction = false;  // one-shot action (never replayed with a row)
    bool bStoredOnly = false;  // stored in the rows, never sent
    bool bSwitch = false;      // an off/on switch
    u32 nFlags = 0;            // SNS_CTL_DAY_NIGHT, SNS_CTL_CHANNEL2_ONLY, SNS_CTL_LENS_LOCK
};

ControlKeyTraits controlKeyTraits(u32 p_nKey);
