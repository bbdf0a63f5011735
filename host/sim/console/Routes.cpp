// SPDX-License-Identifier: Apache-2.0
// The simulated camera's routes: the simulator's day/night state and clock
// (/api/sim), a simulated day (/api/day) and the journals
// (/api/journal/isp, /api/journal/video); its fields of the state and the
// journals' new entries on every event stream.
#include <climits>
#include "sim/console/Extension.h"
#include "sim/Controls.h"
#include "sim/Day.h"
#include "sim/Mute.h"

namespace {

// Page size for a journal request that names no "max". It is a default and not a cap: a larger
// "max" in the query replaces it.
const size_t JOURNAL_MAX = 500;

typedef httplib::Request Req;

// An absent parameter gives the default, but one that is present and empty is refused with 400, so
// "?since=" is an error and not 0.
uint64_t queryNumber(const Req& p_objReq, const char* p_szName, uint64_t p_nDefault) {
    if (!p_objReq.has_param(p_szName)) return p_nDefault;
    const std::string strText = p_objReq.get_param_value(p_szName);
    // std::stoull alone would accept a sign, leading blanks and trailing text, so only digits may
    // reach it. Eighteen digits, at most 999999999999999999, always fit 64 bits, so it cannot
    // throw for range either. Leading zeros count towards the length.
    if (strText.empty() || strText.find_first_not_of("0123456789") != std::string::npos || strText.size() > 18)
        throw CtlApiError(400, std::string("bad ") + p_szName + " '" + strText + "'");
    return std::stoull(strText);
}

// Brings both JSON forms of the state to the one text form that ctlParseDnState and opsSimDayNight
// take: "night" stays as it is and the number 1 becomes "1". Any other kind, such as true or 1.5,
// becomes an empty text, which the caller's parse then judges.
std::string dayNightText(const json& p_objState) {
    if (p_objState.is_string()) return p_objState.get<std::string>();
    if (p_objState.is_number_integer()) {
        long long nValue = p_objState.get<long long>();
        // Only the width is checked here: 3000000000 is refused with 400, while -1 passes as "-1"
        // and is left to the parse.
        if (nValue >= INT_MIN && nValue <= INT_MAX) return std::to_string(nValue);
        throw CtlApiError(400, "the day/night state must be a whole number within 32 bits");
    }
    return std::string();
}

// Turns a failed result into an exception, so a handler that calls operations in a row stops at
// the first failure.
void check(const OpsResult& p_stResult) {
    if (!p_stResult.ok()) ctlThrowOps(p_stResult);
}

}  // namespace

CtlSimExtension::CtlSimExtension(CtlSession& p_objSession, std::string p_strTool)
    : m_objSession(p_objSession), m_strTool(std::move(p_strTool)), m_objJournal(p_objSession) {
    // A negative hour means the session was given no clock; hour 0 is midnight and counts as
    // fixed.
    m_bClockFixed = p_objSession.settings().nClockHour >= 0;
}

// The mute is a named local so that it lasts until p_fnCall has returned or thrown; an unnamed
// temporary would end before the call.
void CtlSimExtension::libraryCall(const std::function<void()>& p_fnCall) {
    CtlMute objMute(m_objSession.muteLibrary());
    p_fnCall();
}

// Pulls first, so that the two next numbers take in entries that arrived since the last pull.
void CtlSimExtension::addState(json& p_objState) {
    m_objJournal.pull();
    p_objState["daynight"] = opsSimDayNightState(ispChannel());
    p_objState["clock"] = opsSimClockNow();
    p_objState["clock_fixed"] = m_bClockFixed;
    p_objState["isp_next"] = m_objJournal.nextIsp();
    p_objState["video_next"] = m_objJournal.nextVideo();
}

json CtlSimExtension::openStream() {
    // The journals from where they stand now: the page read the rest.
    m_objJournal.pull();
    // The cursor holds the last number already handled, one below the next: with next at 8 it
    // starts at 7, and the first entry streamed is 8.
    return {{"isp", m_objJournal.nextIsp() - 1}, {"video", m_objJournal.nextVideo() - 1}};
}

void CtlSimExtension::streamStep(json& p_objCursor, std::vector<std::pair<std::string, json>>& p_vecEvents) {
    m_objJournal.pull();
    uint64_t nIspSince = p_objCursor.value("isp", uint64_t(0));
    uint64_t nVideoSince = p_objCursor.value("video", uint64_t(0));
    json objJournals = json::object();
    // With the cursor at 7, a next of 8 means nothing new, and a next of 10 means entries 8 and 9
    // are waiting.
    if (m_objJournal.nextIsp() - 1 > nIspSince) {
        objJournals["isp"] = m_objJournal.since(true, nIspSince, CtlEventHub::QUEUE_MAX);
        // The cursor follows the batch's own "next" and not nextIsp(), because the batch is
        // limited to QUEUE_MAX and what is left over must go out in a later step.
        p_objCursor["isp"] = objJournals["isp"]["next"].get<uint64_t>() - 1;
    }
    if (m_objJournal.nextVideo() - 1 > nVideoSince) {
        objJournals["video"] = m_objJournal.since(false, nVideoSince, CtlEventHub::QUEUE_MAX);
        p_objCursor["video"] = objJournals["video"]["next"].get<uint64_t>() - 1;
    }
    // News from both journals shares one event, and a step without news adds none.
    if (!objJournals.empty()) p_vecEvents.emplace_back("journal", objJournals);
}

int CtlSimExtension::ispChannel() const {
    // Camera ids count from 1 where ISP channels count from 0, so id 1 is channel 0. Until
    // addRoutes() has set m_pImpl, the session's own channel is used.
    return m_pImpl ? m_pImpl->channel().stChannel.nCameraId - 1 : m_objSession.ispChannel();
}

// The handlers keep bare pointers to this extension and to p_objImpl, so both must live as long as
// the routes can be called.
void CtlSimExtension::addRoutes(SensorServerImpl& p_objImpl) {
    SensorServerImpl* pImpl = &p_objImpl;
    m_pImpl = pImpl;
    ctlGetJson(p_objImpl, "/api/sim", [this](const Req&) {
        return json{{"daynight", opsSimDayNightState(ispChannel())},
                    {"clock", opsSimClockNow()},
                    {"clock_fixed", m_bClockFixed}};
    });
    ctlPostJson(p_objImpl, "/api/sim", [this, pImpl](const Req&, const json& p_objBody) {
        // Both fields are checked before either is applied: a refused
        // request changes nothing.
        const bool bDayNight = p_objBody.contains("daynight");
        const bool bClock = p_objBody.contains("clock");
        if (!bDayNight && !bClock) throw CtlApiError(400, "missing field \"daynight\" or \"clock\"");
        std::string strState;
        if (bDayNight) {
            strState = dayNightText(p_objBody.at("daynight"));
            // This number serves only the check; opsSimDayNight gets the text again below.
            int nState = -1;
            if (!ctlParseDnState(strState, nState))
                throw CtlApiError(422, "the day/night state is day, night or a number from 0");
        }
        std::string strClock;
        if (bClock) {
            strClock = p_objBody.at("clock").get<std::string>();
            int nHour = 0, nMinute = 0, nSecond = 0;
            if (strClock != "real" && !ctlParseClock(strClock, nHour, nMinute, nSecond))
                throw CtlApiError(422, "the clock is HH:MM[:SS] or real");
        }
        int nState = -1;
        std::string strShown;
        // A failure here throws before the clock is touched.
        if (bDayNight) check(opsSimDayNight(ispChannel(), strState, nState));
        if (bClock) check(opsSimClock(strClock, m_bClockFixed, strShown));
        return pImpl->stateJson();
    });

    // What `sensorctl status` shows, for `sensorctl --console URL status`.
    ctlGetJson(p_objImpl, "/api/status", [this, pImpl](const Req&) {
        CtlStatusInfo stStatus = ctlStatusOf(m_objSession);
        // The scheme mode and the unsaved list come from the server's own operations and replace
        // what ctlStatusOf() put in those fields.
        OpsSchemeState stState = pImpl->ops().schemeState();
        stStatus.nSchemeMode = stState.nSchemeMode;
        stStatus.vecUnsaved = stState.vecUnsaved;
        return ctlJsonStatus(stStatus);
    });

    ctlPostJson(p_objImpl, "/api/day",
                [this, pImpl](const Req&, const json& p_objBody) { return simulatedDay(*pImpl, p_objBody); });

    ctlGetJson(p_objImpl, "/api/journal/isp", [this](const Req& p_objReq) {
        m_objJournal.pull();
        // The first argument picks the journal: true for ISP, false for video.
        return m_objJournal.since(true, queryNumber(p_objReq, "since", 0), queryNumber(p_objReq, "max", JOURNAL_MAX));
    });
    ctlGetJson(p_objImpl, "/api/journal/video", [this](const Req& p_objReq) {
        m_objJournal.pull();
        return m_objJournal.since(false, queryNumber(p_objReq, "since", 0), queryNumber(p_objReq, "max", JOURNAL_MAX));
    });
}
