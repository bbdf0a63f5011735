// SPDX-License-Identifier: Apache-2.0
// A simulated day: the controller's sensor passes run over simulated time
// (instant waits, manual passes), the ISP's day/night state following a
// profile, and every switch of scheme is recorded with what it sent.
#pragma once
#include <string>
#include <vector>
#include <nlohmann/json.hpp>
#include "ops/Keys.h"
#include "sim/Session.h"

// From this time of day on, the ISP reports this day/night state.
struct CtlDnPoint {
    int nSecond;  // 0 .. 86399
    int nState;   // 0 day, else night
};

struct CtlDaySpec {
    int nFrom = 0;    // seconds of the day
    int nTo = 86400;  // end, not included; 86400 is 24:00
    int nStep = 60;   // seconds between passes
    int nMode = -1;   // >= 0: scheme mode set on scheme 0 first (0 normal, 1 time windows, 2 day/night)
    int nAuto = -1;   // >= 0: automatic switching turned off (0) or on (1) first
    std::vector<CtlDnPoint> vecProfile;  // empty: the default profile
};

// One command the ISP (or a notice the video module) received.
struct CtlDaySent {
    std::string strTarget;  // "isp" or "video"
    u32 nCmd;
    std::string strName;  // the key's or the command's name, may be empty
    s32 nValue;
};

// The start, a change of the day/night state, or a switch of scheme.
struct CtlDayEvent {
    int nTime;
    int nState;
    int nScheme;
    int nFromScheme;      // the scheme before (equal when none switched)
    std::string strKind;  // "start", "daynight" or "switch"
    std::vector<CtlDaySent> vecSent;
};

struct CtlDay {
    CtlDaySpec stSpec;
    int nSchemeSum = 0;
    int nMode = 0;       // scheme mode in force (scheme 0's)
    int nParamMode = 1;  // 0: the sensor thread switches nothing
    int nPasses = 0;
    std::vector<CtlDayEvent> vecEvents;
};

// Night until 06:00, day until 18:00, night after.
std::vector<CtlDnPoint> ctlDefaultDnProfile();
// "HH:MM" or "HH:MM:SS", and "24:00" when p_bEnd; seconds of the day.
bool ctlParseDayTime(const std::string& p_strText, bool p_bEnd, int& p_nSecond);
// "30s", "1m", "15m", "1h" or a number of seconds.
bool ctlParseDayStep(const std::string& p_strText, int& p_nSeconds);
// A day/night state: day, night or a number from 0 (0 day).
bool ctlParseDnState(const std::string& p_strText, int& p_nState);
// Lines "HH:MM[:SS] STATE", STATE day, night or a number (0 day); blank
// lines and "#" comments skipped; times must ascend. False with the line's
// number in p_strError.
bool ctlParseDnProfile(const std::string& p_strText, std::vector<CtlDnPoint>& p_vecOut, std::string& p_strError);
// The profile's state at a time of day: that of the last point at or
// before it, else (before the first point) that of the last point, as the
// profile repeats every day.
int ctlDnStateAt(const std::vector<CtlDnPoint>& p_vecProfile, int p_nSecond);

// Runs the day on the session's controller, which must run manual threads
// and instant waits. The clock and the ISP's day/night state are put back
// afterwards; the current scheme is where the day left it.
bool ctlSimulateDay(CtlSession& p_objSession, const CtlDaySpec& p_stSpec, CtlDay& p_stDay, std::string& p_strError);

// "day" for state 0, "night" for any other.
const char* ctlDnStateName(int p_nState);

// Outputs (DayForms.cpp).
std::string ctlDayTime(int p_nSecond);  // "06:00" or "06:00:30"
std::string ctlDayText(const CtlDay& p_stDay);
std::string ctlDayCsv(const CtlDay& p_stDay);
nlohmann::json ctlDayJson(const CtlDay& p_stDay);
// Back from ctlDayJson's form; false when it does not fit.
bool ctlDayFromJson(const nlohmann::json& p_objJson, CtlDay& p_stDay);
// A timeline: scheme bands, day/night state, switch marks, hour ticks.
std::string ctlDaySvg(const CtlDay& p_stDay);
