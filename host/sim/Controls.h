// SPDX-License-Identifier: Apache-2.0
// The simulated camera's controls, as the front ends offer them: the ISP's
// day/night state, the clock, and the ranges the ISP reports. Apart from
// the operations layer's core, which builds without the simulator.
#pragma once
#include <string>
#include <vector>
#include "ops/SensorOps.h"

// "day", "night" or a number from 0; BadInput otherwise. The ISP of
// p_nIspChannel reports it from now on.
OpsResult opsSimDayNight(int p_nIspChannel, const std::string& p_strState, int& p_nState);
// The day/night state the simulated ISP of p_nIspChannel reports.
int opsSimDayNightState(int p_nIspChannel);
// "HH:MM[:SS]" fixes the simulated clock, "real" lets it follow the real
// one; p_strShown gets "HH:MM:SS" (empty for real). BadInput otherwise.
OpsResult opsSimClock(const std::string& p_strClock, bool& p_bFixed, std::string& p_strShown);
// The simulated clock now, "HH:MM:SS".
std::string opsSimClockNow();
// "1,2,5" or "0..10" or a mix ("0..3,7"), at most IA_DYNAMIC_ITEMS_MAX values.
bool opsSimRangeItems(const std::string& p_strText, std::vector<s32>& p_vecOut);
// The range the simulated ISP of p_nIspChannel reports for command p_nCmd.
void opsSimRange(int p_nIspChannel, u32 p_nCmd, s32 p_nDefault, const std::vector<s32>& p_vecItems);
