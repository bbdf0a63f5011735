// SPDX-License-Identifier: Apache-2.0
// A simulated day as text, CSV, JSON and an SVG timeline.
#include <cstdio>
#include <sstream>
#include "ops/Json.h"
#include "sim/Day.h"

namespace {

// Renders a finished CtlDay as aligned text, CSV, JSON and an SVG timeline, and reads the JSON
// form back. The event list drives all four outputs: text, CSV and JSON write one entry per event,
// while the drawing first merges events into bands with spans() and then marks the switches on
// top. Text and CSV share the short form of a sent command, "cmd=value", with "video:" in front
// when the video module received it. The writers leave the day they are given unchanged.
std::string sentWord(const CtlDaySent& p_stSent) {
    std::string strWord = p_stSent.strTarget == "video" ? "video:" : "";
    return strWord + std::to_string(p_stSent.nCmd) + "=" + std::to_string(p_stSent.nValue);
}

// The separator goes in front of each word but the first, which the empty strOut marks. ISP
// command 34 with 60 and video command 2368 with 1, joined by a space, give "34=60 video:2368=1";
// an empty list gives an empty string.
std::string sentWords(const std::vector<CtlDaySent>& p_vecSent, const char* p_szSep) {
    std::string strOut;
    for (const CtlDaySent& stSent : p_vecSent) strOut += (strOut.empty() ? "" : p_szSep) + sentWord(stSent);
    return strOut;
}

// Works on one character at a time, so the ampersands it writes itself are not escaped again.
std::string xmlEscape(const std::string& p_str) {
    std::string strOut;
    for (char c : p_str) {
        switch (c) {
        case '<': strOut += "&lt;"; break;
        case '>': strOut += "&gt;"; break;
        case '&': strOut += "&amp;"; break;
        case '"': strOut += "&quot;"; break;
        default: strOut += c; break;
        }
    }
    return strOut;
}

// A run of equal values over [nStart, nEnd).
struct Span {
    int nStart;
    int nEnd;
    int nValue;
};

// Needs the events in ascending time. Each new value ends the open band at its own time and starts
// one that runs to nTo for now, so the last band reaches the end of the day. Night at 0, day at
// 21600 and night at 64800 in a full day give [0, 21600), [21600, 64800) and [64800, 86400). No
// events give no bands.
std::vector<Span> spans(const CtlDay& p_stDay, bool p_bScheme) {
    std::vector<Span> vecOut;
    for (const CtlDayEvent& stEvent : p_stDay.vecEvents) {
        // Every night state counts as 1, so a change from state 1 to state 2 does not split the
        // night band.
        int nValue = p_bScheme ? stEvent.nScheme : stEvent.nState != 0;
        // An event that leaves this value alone, such as a day/night change without a switch of
        // scheme, just lets the open band run on.
        if (!vecOut.empty() && vecOut.back().nValue == nValue) continue;
        if (!vecOut.empty()) vecOut.back().nEnd = stEvent.nTime;
        vecOut.push_back({stEvent.nTime, p_stDay.stSpec.nTo, nValue});
    }
    return vecOut;
}

// Scheme colours: distinct under colour-blindness, the factory one grey.
const char* const g_aszSchemeColours[] = {"#4e79a7", "#f28e2b", "#59a14f", "#b07aa1",
                                          "#edc948", "#76b7b2", "#ff9da7", "#9c755f"};

std::string schemeColour(const CtlDay& p_stDay, int p_nScheme) {
    // The factory scheme has the index nSchemeSum, one past the others. Catching negative numbers
    // here also keeps the index below from going negative.
    if (p_nScheme < 0 || p_nScheme == p_stDay.nSchemeSum) return "#9a9a9a";
    // The colours repeat after eight schemes: with more than eight, scheme 8 looks like scheme 0.
    return g_aszSchemeColours[p_nScheme % (sizeof(g_aszSchemeColours) / sizeof(g_aszSchemeColours[0]))];
}

}  // namespace

std::string ctlDayTime(int p_nSecond) {
    char szOut[16];
    // Seconds are written only when they are not zero: 21600 gives "06:00", 21630 gives
    // "06:00:30", and the end of the day, 86400, gives "24:00".
    if (p_nSecond % 60 == 0)
        std::snprintf(szOut, sizeof(szOut), "%02d:%02d", p_nSecond / 3600, p_nSecond / 60 % 60);
    else
        std::snprintf(szOut, sizeof(szOut), "%02d:%02d:%02d", p_nSecond / 3600, p_nSecond / 60 % 60, p_nSecond % 60);
    return szOut;
}

std::string ctlDayText(const CtlDay& p_stDay) {
    const CtlDaySpec& stSpec = p_stDay.stSpec;
    std::ostringstream objOut;
    objOut << "simulated day " << ctlDayTime(stSpec.nFrom) << " .. " << ctlDayTime(stSpec.nTo) << ", step "
           << stSpec.nStep << " s, " << p_stDay.nPasses << " sensor passes, scheme mode "
           << ctlSchemeModeName(p_stDay.nMode) << (p_stDay.nParamMode == 0 ? " (automatic switching off)" : "") << "\n";
    objOut << "time      day/night  scheme  event\n";
    for (const CtlDayEvent& stEvent : p_stDay.vecEvents) {
        char szHead[64];
        // The widths 9, 10 and 7, each with a space after it, match the column starts of the
        // heading above; change both together.
        std::snprintf(szHead, sizeof(szHead), "%-9s %-10s %-7d ", ctlDayTime(stEvent.nTime).c_str(),
                      ctlDnStateName(stEvent.nState), stEvent.nScheme);
        objOut << szHead << stEvent.strKind;
        // The arrow appears only when the scheme really changed; a "start" or a plain day/night
        // event has equal numbers.
        if (stEvent.nFromScheme != stEvent.nScheme) objOut << " " << stEvent.nFromScheme << " -> " << stEvent.nScheme;
        if (!stEvent.vecSent.empty())
            objOut << ", " << stEvent.vecSent.size() << " sent: " << sentWords(stEvent.vecSent, " ");
        objOut << "\n";
    }
    return objOut.str();
}

std::string ctlDayCsv(const CtlDay& p_stDay) {
    std::string strOut = "time,daynight,scheme,from_scheme,event,sent\n";
    for (const CtlDayEvent& stEvent : p_stDay.vecEvents) {
        // Nothing is quoted here, so the sent commands are joined with spaces: a comma would spill
        // them into further columns.
        strOut += ctlDayTime(stEvent.nTime) + "," + ctlDnStateName(stEvent.nState) + "," +
                  std::to_string(stEvent.nScheme) + "," + std::to_string(stEvent.nFromScheme) + "," + stEvent.strKind +
                  "," + sentWords(stEvent.vecSent, " ") + "\n";
    }
    return strOut;
}

nlohmann::json ctlDayJson(const CtlDay& p_stDay) {
    using nlohmann::json;
    const CtlDaySpec& stSpec = p_stDay.stSpec;
    // Made an array explicitly so that an empty list is written as [] and not as null.
    json objProfile = json::array();
    for (const CtlDnPoint& stPoint : stSpec.vecProfile)
        objProfile.push_back({{"time", ctlDayTime(stPoint.nSecond)}, {"state", stPoint.nState}});
    json objEvents = json::array();
    for (const CtlDayEvent& stEvent : p_stDay.vecEvents) {
        json objSent = json::array();
        for (const CtlDaySent& stSent : stEvent.vecSent) {
            objSent.push_back({{"target", stSent.strTarget},
                               {"cmd", stSent.nCmd},
                               {"name", stSent.strName},
                               {"value", stSent.nValue}});
        }
        // Time and day/night state go out twice, as words for people and as numbers for programs.
        // ctlDayFromJson reads only "second" and "state", so the words can change without breaking
        // it.
        objEvents.push_back({{"time", ctlDayTime(stEvent.nTime)},
                             {"second", stEvent.nTime},
                             {"daynight", ctlDnStateName(stEvent.nState)},
                             {"state", stEvent.nState},
                             {"scheme", stEvent.nScheme},
                             {"from_scheme", stEvent.nFromScheme},
                             {"event", stEvent.strKind},
                             {"sent", objSent}});
    }
    // The switching mode is reduced to true or false here, so any nParamMode other than 0 comes
    // back from the JSON as 1.
    return {{"schema", CTL_JSON_SCHEMA},
            {"from", ctlDayTime(stSpec.nFrom)},
            {"to", ctlDayTime(stSpec.nTo)},
            {"from_second", stSpec.nFrom},
            {"to_second", stSpec.nTo},
            {"step", stSpec.nStep},
            {"scheme_mode", ctlSchemeModeName(p_stDay.nMode)},
            {"auto_switching", p_stDay.nParamMode != 0},
            {"scheme_sum", p_stDay.nSchemeSum},
            {"passes", p_stDay.nPasses},
            {"profile", objProfile},
            {"events", objEvents}};
}

// Reads the keys that ctlDayJson writes, so a renamed key must change in both. A missing key or a
// value of the wrong type makes the library throw, which the handler at the end turns into false.
bool ctlDayFromJson(const nlohmann::json& p_objJson, CtlDay& p_stDay) {
    try {
        // Filled on the side and copied out only at the end, so a failure halfway leaves the
        // caller's day untouched.
        CtlDay stDay;
        stDay.stSpec.nFrom = p_objJson.at("from_second").get<int>();
        stDay.stSpec.nTo = p_objJson.at("to_second").get<int>();
        stDay.stSpec.nStep = p_objJson.at("step").get<int>();
        if (!ctlParseSchemeMode(p_objJson.at("scheme_mode").get<std::string>(), stDay.nMode)) return false;
        stDay.nParamMode = p_objJson.at("auto_switching").get<bool>() ? 1 : 0;
        stDay.nSchemeSum = p_objJson.at("scheme_sum").get<int>();
        stDay.nPasses = p_objJson.at("passes").get<int>();
        for (const nlohmann::json& objPoint : p_objJson.at("profile")) {
            CtlDnPoint stPoint{0, objPoint.at("state").get<int>()};
            // A profile point keeps its time only as text, so it is parsed back here. It is no end
            // time, so "24:00" is refused.
            if (!ctlParseDayTime(objPoint.at("time").get<std::string>(), false, stPoint.nSecond)) return false;
            stDay.stSpec.vecProfile.push_back(stPoint);
        }
        for (const nlohmann::json& objEvent : p_objJson.at("events")) {
            CtlDayEvent stEvent;
            stEvent.nTime = objEvent.at("second").get<int>();
            stEvent.nState = objEvent.at("state").get<int>();
            stEvent.nScheme = objEvent.at("scheme").get<int>();
            stEvent.nFromScheme = objEvent.at("from_scheme").get<int>();
            stEvent.strKind = objEvent.at("event").get<std::string>();
            for (const nlohmann::json& objSent : objEvent.at("sent")) {
                stEvent.vecSent.push_back({objSent.at("target").get<std::string>(), objSent.at("cmd").get<u32>(),
                                           objSent.at("name").get<std::string>(), objSent.at("value").get<s32>()});
            }
            stDay.vecEvents.push_back(stEvent);
        }
        p_stDay = stDay;
        return true;
    } catch (const nlohmann::json::exception&) {
        return false;
    }
}

// Draws from top to bottom: the scheme bands, the day/night bands, the switch marks over both,
// then the axis. Later elements cover earlier ones in SVG, so the marks must come after the bands.
std::string ctlDaySvg(const CtlDay& p_stDay) {
    const int nWidth = 960;
    const int nLeft = 78;
    const int nRight = 16;
    const int nSchemeY = 14;
    const int nSchemeH = 30;
    const int nDnY = 52;
    const int nDnH = 16;
    const int nAxisY = 76;
    const int nHeight = 100;
    const CtlDaySpec& stSpec = p_stDay.stSpec;
    // Pixels per second over the 866 pixels between the margins; nTo must lie after nFrom. A full
    // day gives about 0.01, which puts 12:00 at 78 + 433 = 511.
    double dScale = static_cast<double>(nWidth - nLeft - nRight) / (stSpec.nTo - stSpec.nFrom);
    auto x = [&](int p_nSecond) { return nLeft + (p_nSecond - stSpec.nFrom) * dScale; };
    char szBuf[512];
    std::string strOut;
    // Takes the result of snprintf, which is the full length wanted even when the buffer was too
    // small. A piece that did not fit is dropped whole, so no half-written tag gets into the
    // drawing.
    auto add = [&](int p_nLen) {
        strOut.append(szBuf, p_nLen > 0 && p_nLen < static_cast<int>(sizeof(szBuf)) ? p_nLen : 0);
    };

    add(std::snprintf(szBuf, sizeof(szBuf),
                      "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 %d %d\" width=\"%d\" height=\"%d\" "
                      "font-family=\"sans-serif\" font-size=\"11\" role=\"img\">\n",
                      nWidth, nHeight, nWidth, nHeight));
    strOut += "<title>Simulated day: scheme and day/night state</title>\n";
    add(std::snprintf(szBuf, sizeof(szBuf),
                      "<text x=\"4\" y=\"%d\">scheme</text>\n<text x=\"4\" y=\"%d\">day/night</text>\n", nSchemeY + 19,
                      nDnY + 12));
    for (const Span& stSpan : spans(p_stDay, true)) {
        double dX = x(stSpan.nStart);
        double dW = x(stSpan.nEnd) - dX;
        std::string strTitle = "scheme " + std::to_string(stSpan.nValue) + ", " + ctlDayTime(stSpan.nStart) + " .. " +
                               ctlDayTime(stSpan.nEnd);
        add(std::snprintf(szBuf, sizeof(szBuf),
                          "<rect class=\"scheme\" data-scheme=\"%d\" x=\"%.1f\" y=\"%d\" width=\"%.1f\" height=\"%d\" "
                          "fill=\"%s\"><title>%s</title></rect>\n",
                          stSpan.nValue, dX, nSchemeY, dW, nSchemeH, schemeColour(p_stDay, stSpan.nValue).c_str(),
                          xmlEscape(strTitle).c_str()));
        // A narrower band has no room for its number and shows it only in the tooltip. Over a full
        // day 18 pixels are just under 30 minutes.
        if (dW >= 18) {
            add(std::snprintf(szBuf, sizeof(szBuf),
                              "<text x=\"%.1f\" y=\"%d\" fill=\"#fff\" font-weight=\"bold\">%d</text>\n", dX + 5,
                              nSchemeY + 19, stSpan.nValue));
        }
    }
    for (const Span& stSpan : spans(p_stDay, false)) {
        double dX = x(stSpan.nStart);
        add(std::snprintf(
            szBuf, sizeof(szBuf),
            "<rect class=\"%s\" x=\"%.1f\" y=\"%d\" width=\"%.1f\" height=\"%d\" fill=\"%s\"><title>%s %s .. "
            "%s</title></rect>\n",
            ctlDnStateName(stSpan.nValue), dX, nDnY, x(stSpan.nEnd) - dX, nDnH, stSpan.nValue ? "#2b2d42" : "#ffd166",
            ctlDnStateName(stSpan.nValue), ctlDayTime(stSpan.nStart).c_str(), ctlDayTime(stSpan.nEnd).c_str()));
    }
    for (const CtlDayEvent& stEvent : p_stDay.vecEvents) {
        // The other kinds of event already show as the start or end of a band.
        if (stEvent.strKind != "switch") continue;
        double dX = x(stEvent.nTime);
        // The path is a small triangle above the scheme band with its tip on the band's top edge:
        // from (x, 14) to (x - 4, 7) and across to (x + 4, 7). The arrow in the title is escaped
        // by hand, as this text does not pass through xmlEscape.
        add(std::snprintf(szBuf, sizeof(szBuf),
                          "<g class=\"switch\"><line x1=\"%.1f\" y1=\"%d\" x2=\"%.1f\" y2=\"%d\" stroke=\"#d62828\" "
                          "stroke-width=\"2\"/><path d=\"M%.1f %d l-4 -7 h8 z\" fill=\"#d62828\"/><title>%s switch %d "
                          "-&gt; %d, %zu sent</title></g>\n",
                          dX, nSchemeY, dX, nDnY + nDnH, dX, nSchemeY, ctlDayTime(stEvent.nTime).c_str(),
                          stEvent.nFromScheme, stEvent.nScheme, stEvent.vecSent.size()));
    }
    add(std::snprintf(szBuf, sizeof(szBuf), "<line x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%d\" stroke=\"#555\"/>\n", nLeft,
                      nAxisY, nWidth - nRight, nAxisY));
    int nSpan = stSpec.nTo - stSpec.nFrom;
    // Keeps the labels readable at any length: 24 hours get a tick every 3 hours, 6 hours one per
    // hour, 2 hours one per 15 minutes, and one hour or less one per 5 minutes.
    int nTick = nSpan > 12 * 3600 ? 3 * 3600 : nSpan > 3 * 3600 ? 3600 : nSpan > 3600 ? 900 : 300;
    // Rounds the start up to a whole tick so that the labels fall on round times: from 05:33:20
    // with hourly ticks, (20000 + 3599) / 3600 * 3600 is 21600, or 06:00. The end is included, so
    // a full day is labelled up to 24:00.
    for (int t = (stSpec.nFrom + nTick - 1) / nTick * nTick; t <= stSpec.nTo; t += nTick) {
        add(std::snprintf(
            szBuf, sizeof(szBuf),
            "<line x1=\"%.1f\" y1=\"%d\" x2=\"%.1f\" y2=\"%d\" stroke=\"#555\"/><text x=\"%.1f\" y=\"%d\" "
            "text-anchor=\"middle\" fill=\"#333\">%s</text>\n",
            x(t), nAxisY, x(t), nAxisY + 4, x(t), nAxisY + 17, ctlDayTime(t).c_str()));
    }
    strOut += "</svg>\n";
    return strOut;
}
