// SPDX-License-Identifier: Apache-2.0
#include "sim/Controls.h"
#include <cstdio>
#include "IspCommands.h"
#include "sim/Day.h"
#include "ops/Keys.h"
#include "QVTime.h"
#include "Simulator.h"

OpsResult opsSimDayNight(int p_nIspChannel, const std::string& p_strState, int& p_nState) {
    if (!ctlParseDnState(p_strState, p_nState))
        return OpsResult::fail(OpsCode::BadInput,
                               "bad day/night state '" + p_strState + "' (day, night or a number from 0)");
    sim::setDayNight(p_nIspChannel, p_nState);
    return {};
}

int opsSimDayNightState(int p_nIspChannel) { return sim::ispValue(p_nIspChannel, IA_CMD_DN_STATE); }

OpsResult opsSimClock(const std::string& p_strClock, bool& p_bFixed, std::string& p_strShown) {
    if (p_strClock == "real") {
        sim::useRealClock();
        p_bFixed = false;
        p_strShown.clear();
        return {};
    }
    int nHour = 0;
    int nMinute = 0;
    int nSecond = 0;
    if (!ctlParseClock(p_strClock, nHour, nMinute, nSecond))
        return OpsResult::fail(OpsCode::BadInput, "bad time '" + p_strClock + "', expected HH:MM[:SS] or real");
    sim::setClock(nHour, nMinute, nSecond);
    p_bFixed = true;
    char szClock[16];
    std::snprintf(szClock, sizeof(szClock), "%02d:%02d:%02d", nHour, nMinute, nSecond);
    p_strShown = szClock;
    return {};
}

std::string opsSimClockNow() {
    QVSystemTime stNow = QVDeviceTime::getCurrentTime();
    char szClock[24];
    std::snprintf(szClock, sizeof(szClock), "%02u:%02u:%02u", stNow.wHour, stNow.wMinute, stNow.wSecond);
    return szClock;
}

bool opsSimRangeItems(const std::string& p_strText, std::vector<s32>& p_vecOut) {
    size_t nPos = 0;
    while (nPos <= p_strText.size()) {
        size_t nComma = p_strText.find(',', nPos);
        std::string strPart = p_strText.substr(nPos, nComma == std::string::npos ? std::string::npos : nComma - nPos);
        size_t nDots = strPart.find("..");
        int nFirst = 0;
        int nLast = 0;
        if (nDots == std::string::npos) {
            if (!ctlParseInt(strPart, nFirst)) return false;
            nLast = nFirst;
        } else if (!ctlParseInt(strPart.substr(0, nDots), nFirst) || !ctlParseInt(strPart.substr(nDots + 2), nLast) ||
                   nLast < nFirst) {
            return false;
        }
        for (long long n = nFirst; n <= nLast; ++n) {
            if (p_vecOut.size() >= IA_DYNAMIC_ITEMS_MAX) return false;
            p_vecOut.push_back(static_cast<s32>(n));
        }
        if (nComma == std::string::npos) break;
        nPos = nComma + 1;
    }
    return !p_vecOut.empty();
}

void opsSimRange(int p_nIspChannel, u32 p_nCmd, s32 p_nDefault, const std::vector<s32>& p_vecItems) {
    sim::setIspRange(p_nIspChannel, p_nCmd, p_nDefault, p_vecItems);
}
