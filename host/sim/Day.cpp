// SPDX-License-Identifier: Apache-2.0
#include "sim/Day.h"
#include <cctype>
#include <sstream>
#include "ops/Keys.h"
#include "sim/Mute.h"
#include "IspCommands.h"
#include "SensorKeys.h"

namespace {

const int DAY_SECONDS = 86400;
// A profile longer than this is not a day's worth of changes.
const size_t PROFILE_POINTS_MAX = 1440;

std::string trim(const std::string& p_str) {
    size_t nFirst = p_str.find_first_not_of(" \t\r");
    if (nFirst == std::string::npos) return "";
    size_t nLast = p_str.find_last_not_of(" \t\r");
    return p_str.substr(nFirst, nLast - nFirst + 1);
}

// SET calls of one channel after p_nFrom, and every video notice after p_nVideoFrom.
std::vector<CtlDaySent> sentSince(CtlSession& p_objSession, size_t p_nFrom, size_t p_nVideoFrom) {
    std::vector<CtlDaySent> vecOut;
    std::vector<sim::IspCall> vecIsp = sim::ispJournal();
    for (size_t i = p_nFrom; i < vecIsp.size(); ++i) {
        const sim::IspCall& stCall = vecIsp[i];
        if (stCall.channel != p_objSession.ispChannel() || stCall.dir != IA_CMD_OPT_SET) continue;
        vecOut.push_back({"isp", stCall.cmd, ctlIspCmdName(stCall.cmd), stCall.firstWord});
    }
    std::vector<sim::VideoCall> vecVideo = p_objSession.video().journal();
    for (size_t i = p_nVideoFrom; i < vecVideo.size(); ++i) {
        const sim::VideoCall& stCall = vecVideo[i];
        vecOut.push_back({"video", static_cast<u32>(stCall.cmd), ctlVideoCmdName(stCall.cmd), stCall.value});
    }
    return vecOut;
}

int currentScheme(ISensorController& p_objCtl) {
    int nScheme = -1;
    p_objCtl.getParamScheme(nScheme);
    return nScheme;
}

}  // namespace

std::vector<CtlDnPoint> ctlDefaultDnProfile() { return {{6 * 3600, 0}, {18 * 3600, 1}}; }

bool ctlParseDayTime(const std::string& p_strText, bool p_bEnd, int& p_nSecond) {
    if (p_bEnd && (p_strText == "24:00" || p_strText == "24:00:00")) {
        p_nSecond = DAY_SECONDS;
        return true;
    }
    int nHour = 0;
    int nMinute = 0;
    int nSecond = 0;
    if (!ctlParseClock(p_strText, nHour, nMinute, nSecond)) return false;
    p_nSecond = nHour * 3600 + nMinute * 60 + nSecond;
    return true;
}

bool ctlParseDayStep(const std::string& p_strText, int& p_nSeconds) {
    if (p_strText.empty()) return false;
    int nUnit = 1;
    std::string strNumber = p_strText;
    switch (p_strText.back()) {
    case 's': nUnit = 1; break;
    case 'm': nUnit = 60; break;
    case 'h': nUnit = 3600; break;
    default: nUnit = 0; break;
    }
    if (nUnit != 0)
        strNumber.pop_back();
    else
        nUnit = 1;
    int nCount = 0;
    if (!ctlParseInt(strNumber, nCount) || nCount < 1 || nCount > DAY_SECONDS / nUnit) return false;
    p_nSeconds = nCount * nUnit;
    return true;
}

bool ctlParseDnState(const std::string& p_strText, int& p_nState) {
    if (p_strText == "day") {
        p_nState = 0;
        return true;
    }
    if (p_strText == "night") {
        p_nState = 1;
        return true;
    }
    return ctlParseInt(p_strText, p_nState) && p_nState >= 0;
}

bool ctlParseDnProfile(const std::string& p_strText, std::vector<CtlDnPoint>& p_vecOut, std::string& p_strError) {
    std::istringstream objIn(p_strText);
    std::string strLine;
    std::vector<CtlDnPoint> vecPoints;
    for (int nLine = 1; std::getline(objIn, strLine); ++nLine) {
        size_t nHash = strLine.find('#');
        if (nHash != std::string::npos) strLine.erase(nHash);
        strLine = trim(strLine);
        if (strLine.empty()) continue;
        std::istringstream objWords(strLine);
        std::string strTime;
        std::string strState;
        std::string strRest;
        objWords >> strTime >> strState >> strRest;
        CtlDnPoint stPoint{0, 0};
        auto fail = [&](const std::string& p_strWhy) {
            p_strError = "line " + std::to_string(nLine) + ": " + p_strWhy;
            return false;
        };
        if (!strRest.empty() || strState.empty()) return fail("expected 'HH:MM STATE'");
        if (!ctlParseDayTime(strTime, false, stPoint.nSecond)) return fail("bad time '" + strTime + "'");
        if (!ctlParseDnState(strState, stPoint.nState))
            return fail("bad state '" + strState + "' (day, night or a number)");
        if (!vecPoints.empty() && stPoint.nSecond <= vecPoints.back().nSecond) return fail("times must ascend");
        if (vecPoints.size() >= PROFILE_POINTS_MAX)
            return fail("more than " + std::to_string(PROFILE_POINTS_MAX) + " points");
        vecPoints.push_back(stPoint);
    }
    if (vecPoints.empty()) {
        p_strError = "no points";
        return false;
    }
    p_vecOut = vecPoints;
    return true;
}

const char* ctlDnStateName(int p_nState) { return p_nState != 0 ? "night" : "day"; }

int ctlDnStateAt(const std::vector<CtlDnPoint>& p_vecProfile, int p_nSecond) {
    if (p_vecProfile.empty()) return 0;
    int nState = p_vecProfile.back().nState;
    for (const CtlDnPoint& stPoint : p_vecProfile) {
        if (stPoint.nSecond > p_nSecond) break;
        nState = stPoint.nState;
    }
    return nState;
}

bool ctlSimulateDay(CtlSession& p_objSession, const CtlDaySpec& p_stSpec, CtlDay& p_stDay, std::string& p_strError) {
    if (p_objSession.settings().bRealTime) {
        p_strError = "a simulated day needs manual sensor passes (a command line, or the shell with --instant)";
        return false;
    }
    if (p_stSpec.nFrom < 0 || p_stSpec.nFrom >= p_stSpec.nTo || p_stSpec.nTo > DAY_SECONDS || p_stSpec.nStep < 1) {
        p_strError = "the day runs from a time before its end, within 00:00 .. 24:00, in steps of 1 s or more";
        return false;
    }
    ISensorController& objCtl = p_objSession.controller();
    int nChannel = p_objSession.ispChannel();
    p_stDay = CtlDay();
    p_stDay.stSpec = p_stSpec;
    if (p_stDay.stSpec.vecProfile.empty()) p_stDay.stSpec.vecProfile = ctlDefaultDnProfile();
    p_stDay.nSchemeSum = static_cast<int>(p_objSession.schemeSum());
    if (p_stSpec.nAuto >= 0) objCtl.setParamMode(p_stSpec.nAuto != 0 ? 1 : 0);
    objCtl.getParamMode(p_stDay.nParamMode);

    CtlMute objMute(p_objSession.muteLibrary());
    s32 nSavedState = sim::ispValue(nChannel, IA_CMD_DN_STATE);
    if (p_stSpec.nMode >= 0) {
        // Scheme 0 carries the mode for every scheme; recorded in its row only.
        if (currentScheme(objCtl) != 0) objCtl.setParamScheme(0);
        objCtl.setParameter(KEY_SCHEME_MODE, p_stSpec.nMode, true);
    }
    int nCur = 0;
    u32 nRow0Mode = 0;
    objCtl.getKeyValFromCache(0, KEY_SCHEME_MODE, nRow0Mode);
    p_stDay.nMode = static_cast<int>(nRow0Mode);

    int nLastState = -1;
    for (int nTime = p_stSpec.nFrom; nTime < p_stSpec.nTo; nTime += p_stSpec.nStep) {
        int nState = ctlDnStateAt(p_stDay.stSpec.vecProfile, nTime);
        sim::setClock(nTime / 3600, nTime / 60 % 60, nTime % 60);
        sim::setDayNight(nChannel, nState);
        // Only a switch sends anything worth keeping: start each pass afresh.
        sim::clearIspJournal();
        p_objSession.video().clearJournal();
        int nBefore = currentScheme(objCtl);
        sim::stepThreads(1);
        ++p_stDay.nPasses;
        nCur = currentScheme(objCtl);
        bool bStart = nTime == p_stSpec.nFrom;
        if (!bStart && nCur == nBefore && nState == nLastState) continue;
        CtlDayEvent stEvent;
        stEvent.nTime = nTime;
        stEvent.nState = nState;
        stEvent.nScheme = nCur;
        stEvent.nFromScheme = nBefore;
        stEvent.strKind = bStart ? "start" : nCur != nBefore ? "switch" : "daynight";
        if (nCur != nBefore) stEvent.vecSent = sentSince(p_objSession, 0, 0);
        p_stDay.vecEvents.push_back(stEvent);
        nLastState = nState;
    }

    sim::setDayNight(nChannel, nSavedState);
    const CtlSettings& stSettings = p_objSession.settings();
    if (stSettings.nClockHour >= 0)
        sim::setClock(stSettings.nClockHour, stSettings.nClockMinute);
    else
        sim::useRealClock();
    p_objSession.journal().skip();
    {
        CtlMute objQuiet(true);  // the day's own record tells the switches
        p_objSession.checkScheme("");
    }
    return true;
}
