// SPDX-License-Identifier: Apache-2.0
// The one table of ImagingSettings20 fields and keys, and the conversions
// between ONVIF's texts and key values. docs/onvif.md shows the same table.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "OnvifMap.h"

namespace onvifmap {

// Ties ONVIF imaging fields to controller keys and converts between ONVIF texts, menu item names
// and plain numbers. A row's Conv says which conversion its text needs; the converters themselves
// take plain strings and never look at the table. Those that read text return false on bad input
// and write their output argument only on success. itemMeters and durationSeconds pass their
// digits to parseFloat, so its grammar limits what they accept. Word order matters in a Mode row:
// value 1 of Exposure/Mode reads as AUTO, while writing AUTO gives 0, the first value listed for
// it.
const std::vector<FieldRow>& fieldTable() {
    // Paths follow the schema's element order: BacklightCompensation first,
    // the extensions (ImageStabilization, IrCutFilterAutoAdjustment,
    // Defogging, NoiseReduction) last.
    static const std::vector<FieldRow> s_vecTable = {
        {"BacklightCompensation/Mode", KEY_BLC_SWITCH, Conv::Mode, "", {{0, "OFF"}, {1, "ON"}}, true},
        {"BacklightCompensation/Level", KEY_BLC_STRG, Conv::Value, "key scale", {}, false},
        {"Brightness", KEY_BRIGHTNESS, Conv::Value, "key scale", {}, false},
        {"ColorSaturation", KEY_SATURATION, Conv::Value, "key scale", {}, false},
        {"Contrast", KEY_CONTRAST, Conv::Value, "key scale", {}, false},
        // Shutter and gain priority are automatic exposures too.
        {"Exposure/Mode",
         KEY_EXPOSE_MODE,
         Conv::Mode,
         "",
         {{0, "AUTO"}, {3, "MANUAL"}, {1, "AUTO"}, {2, "AUTO"}},
         true},
        {"Exposure/MaxExposureTime", KEY_MAX_SHUTTER, Conv::Micros, "us", {}, false},
        {"Exposure/MaxGain", KEY_MAX_GAIN, Conv::Value, "key scale", {}, false},
        {"Exposure/ExposureTime", KEY_FIX_SHUTTER, Conv::Micros, "us", {}, false},
        {"Exposure/Gain", KEY_FIX_GAIN, Conv::Value, "key scale", {}, false},
        {"Exposure/Iris", KEY_IRIS_POSITION, Conv::Value, "key scale", {}, false},
        // Semi-automatic focus refocuses by itself after a zoom.
        {"Focus/AutoFocusMode", KEY_AUTO_FOCUS_MODE, Conv::Mode, "", {{0, "AUTO"}, {1, "MANUAL"}, {2, "AUTO"}}, true},
        {"Focus/DefaultSpeed", KEY_FOCUS_SPEED_LEVEL, Conv::Value, "key scale", {}, false},
        {"Focus/NearLimit", KEY_AUTO_FOCUS_NEAR_LIMIT, Conv::Meters, "m", {}, false},
        // ON: the filter in, colour; OFF: the filter out, black and white.
        // A schedule is an automatic switch too.
        {"IrCutFilter", KEY_DN_MODE, Conv::Mode, "", {{1, "ON"}, {2, "OFF"}, {0, "AUTO"}, {3, "AUTO"}}, false},
        {"Sharpness", KEY_SHARPNESS, Conv::Value, "key scale", {}, false},
        // The camera's automatic WDR is on as far as ONVIF can say.
        {"WideDynamicRange/Mode", KEY_WDR_MODE, Conv::Mode, "", {{0, "OFF"}, {1, "ON"}, {2, "ON"}}, true},
        {"WideDynamicRange/Level", KEY_WDR_STRG, Conv::Value, "key scale", {}, false},
        // Indoor and outdoor are fixed colour temperatures: manual.
        {"WhiteBalance/Mode",
         KEY_WB_MODE,
         Conv::Mode,
         "",
         {{0, "AUTO"}, {1, "MANUAL"}, {2, "MANUAL"}, {3, "MANUAL"}},
         true},
        {"WhiteBalance/CrGain", KEY_R_GAIN, Conv::Value, "key scale", {}, false},
        {"WhiteBalance/CbGain", KEY_B_GAIN, Conv::Value, "key scale", {}, false},
        {"ImageStabilization/Mode", KEY_ANTI_SHAKE_SWITCH, Conv::Mode, "", {{0, "OFF"}, {1, "ON"}}, true},
        {"ImageStabilization/Level", KEY_ANTI_SHAKE_STRG, Conv::Value, "key scale", {}, false},
        // ToOn: night to day (the filter goes in); ToOff: day to night.
        {"IrCutFilterAutoAdjustment/ToOn/BoundaryOffset", KEY_NTD_THR, Conv::Offset, "-1..1", {}, false},
        {"IrCutFilterAutoAdjustment/ToOff/BoundaryOffset", KEY_DTN_THR, Conv::Offset, "-1..1", {}, false},
        {"IrCutFilterAutoAdjustment/ResponseTime", KEY_DELAY, Conv::Seconds, "s", {}, false},
        {"Defogging/Mode", KEY_DEFLG_SWITCH, Conv::Mode, "", {{0, "OFF"}, {1, "ON"}}, true},
        {"Defogging/Level", KEY_DEFLG_STRG, Conv::Unit, "0..1", {}, false},
        {"NoiseReduction/Level", KEY_3D_NR_STRG_M, Conv::Unit, "0..1", {}, false},
    };
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    return s_vecTable;
}

bool parseFloat(const std::string& p_strText, double& p_dValue) {
    // xs:float: an optional sign, digits with an optional point, an optional
    // exponent; surrounding blanks are collapsed by the schema.
    size_t nBegin = p_strText.find_first_not_of(" \t\r\n");
    size_t nEnd = p_strText.find_last_not_of(" \t\r\n");
    // A blank or empty text has no first character to find. The difference is the length less one,
    // so at most 41 characters pass.
    if (nBegin == std::string::npos || nEnd - nBegin > 40) return false;
    std::string strCore = p_strText.substr(nBegin, nEnd - nBegin + 1);
    size_t i = 0;
    if (strCore[i] == '+' || strCore[i] == '-') ++i;
    // Digits on both sides of the point share one count: "5." and ".5" pass, while "." and "-"
    // have none and fail.
    size_t nDigits = 0;
    while (i < strCore.size() && std::isdigit(static_cast<unsigned char>(strCore[i]))) ++i, ++nDigits;
    if (i < strCore.size() && strCore[i] == '.') {
        ++i;
        while (i < strCore.size() && std::isdigit(static_cast<unsigned char>(strCore[i]))) ++i, ++nDigits;
    }
    if (nDigits == 0) return false;
    if (i < strCore.size() && (strCore[i] == 'e' || strCore[i] == 'E')) {
        ++i;
        if (i < strCore.size() && (strCore[i] == '+' || strCore[i] == '-')) ++i;
        size_t nExp = 0;
        while (i < strCore.size() && std::isdigit(static_cast<unsigned char>(strCore[i]))) ++i, ++nExp;
        // An exponent needs a digit of its own, so "1e" and "1e+" are refused.
        if (nExp == 0) return false;
    }
    // The scan must reach the end before strtod sees the text, because strtod alone would stop
    // quietly at the "x" of "12x" and would take "inf", "nan" and hexadecimal.
    if (i != strCore.size()) return false;
    char* pEnd = nullptr;
    double d = std::strtod(strCore.c_str(), &pEnd);
    // "1e999" fits the grammar but overflows to infinity.
    if (!std::isfinite(d)) return false;
    p_dValue = d;
    return true;
}

std::string floatText(double p_dValue) {
    char szBuf[40];
    // Whole numbers go first because %g would turn 20000 into "2e+04", which also reads back the
    // same and would end the loop below. Under 1e15 the text fits the buffer easily.
    if (std::fabs(p_dValue) < 1e15 && p_dValue == std::floor(p_dValue)) {
        std::snprintf(szBuf, sizeof(szBuf), "%.0f", p_dValue);
        return szBuf;
    }
    // Tries more digits until the text reads back as the same double: 0.25 fails as "0.2" and
    // stops at "0.25". Seventeen significant digits are enough for every finite double.
    for (int nPrec = 1; nPrec <= 17; ++nPrec) {
        std::snprintf(szBuf, sizeof(szBuf), "%.*g", nPrec, p_dValue);
        if (std::strtod(szBuf, nullptr) == p_dValue) break;
    }
    return szBuf;
}

bool shutterMicros(const std::string& p_strName, double& p_dMicros) {
    // "1", "2" (seconds) or "1/N".
    size_t nSlash = p_strName.find('/');
    // Without a slash the whole name is the numerator and the denominator stays 1, so "2" gives
    // 2000000.
    std::string strNum = nSlash == std::string::npos ? p_strName : p_strName.substr(0, nSlash);
    double dNum = 0;
    double dDen = 1;
    // atof reports no errors, so the text must be proved to be one to nine digits first. This also
    // refuses signs, blanks and a name such as "Auto".
    if (strNum.empty() || strNum.find_first_not_of("0123456789") != std::string::npos || strNum.size() > 9)
        return false;
    dNum = std::atof(strNum.c_str());
    if (nSlash != std::string::npos) {
        std::string strDen = p_strName.substr(nSlash + 1);
        if (strDen.empty() || strDen.find_first_not_of("0123456789") != std::string::npos || strDen.size() > 9)
            return false;
        dDen = std::atof(strDen.c_str());
    }
    // Refuses "0" and keeps "1/0" from dividing by zero.
    if (dNum <= 0 || dDen <= 0) return false;
    // Multiplies before dividing: "1/50" is 1000000 / 50 = 20000.
    p_dMicros = dNum * 1e6 / dDen;
    return true;
}

bool itemMeters(const std::string& p_strName, double& p_dMeters) {
    double dScale = 0;
    std::string strNum;
    // "cm" is tested before "m" because "50cm" ends in both; taken as meters it would leave "50c",
    // which is no number. The size checks demand at least one character before the unit.
    if (p_strName.size() > 2 && p_strName.compare(p_strName.size() - 2, 2, "cm") == 0) {
        dScale = 0.01;
        strNum = p_strName.substr(0, p_strName.size() - 2);
    } else if (p_strName.size() > 1 && p_strName.back() == 'm') {
        dScale = 1;
        strNum = p_strName.substr(0, p_strName.size() - 1);
    } else {
        return false;
    }
    double d = 0;
    // The character check keeps out signs, exponents and blanks that parseFloat would take;
    // parseFloat then refuses "1.2.3" and a lone point.
    if (strNum.find_first_not_of("0123456789.") != std::string::npos || !parseFloat(strNum, d) || d < 0) return false;
    p_dMeters = d * dScale;
    return true;
}

bool durationSeconds(const std::string& p_strText, double& p_dSeconds) {
    // P[nD][T[nH][nM][n[.n]S]]: no years or months, whose length varies.
    const char* p = p_strText.c_str();
    if (*p != 'P') return false;
    ++p;
    double dTotal = 0;
    bool bTime = false;
    bool bAny = false;
    std::string strOrder = "D";  // the units still allowed, in order
    while (*p != '\0') {
        // T opens the time part and swaps the allowed units, so M can only mean minutes and D can
        // no longer follow. A second T, or a T with nothing after it, is refused.
        if (*p == 'T') {
            if (bTime) return false;
            bTime = true;
            strOrder = "HMS";
            ++p;
            if (*p == '\0') return false;
            continue;
        }
        const char* pStart = p;
        while (std::isdigit(static_cast<unsigned char>(*p)) || *p == '.') ++p;
        // Each unit needs a number before it, of at most 12 characters.
        if (p == pStart || p - pStart > 12) return false;
        std::string strNum(pStart, p);
        double d = 0;
        if (!parseFloat(strNum, d)) return false;
        size_t nAt = strOrder.find(*p);
        if (*p == '\0' || nAt == std::string::npos) return false;
        // Only seconds may have a fraction: "PT1.5S" passes, "PT1.5M" does not.
        if (*p != 'S' && strNum.find('.') != std::string::npos) return false;
        static const double s_dD = 86400, s_dH = 3600, s_dM = 60;
        dTotal += d * (*p == 'D' ? s_dD : *p == 'H' ? s_dH : *p == 'M' ? s_dM : 1);
        // Drops this unit and those before it. After the M of "PT1M30S" only "S" is left, so hours
        // or a second M would be refused; the total there is 60 + 30 = 90.
        strOrder = strOrder.substr(nAt + 1);
        bAny = true;
        ++p;
    }
    // "P" alone names no amount. The limit is inclusive: "P1D" is exactly 86400 and passes,
    // "PT24H1S" does not.
    if (!bAny || dTotal > 86400) return false;
    p_dSeconds = dTotal;
    return true;
}

// Seconds are not split into larger units: 90 gives "PT90S", which durationSeconds reads back as
// 90.
std::string secondsDuration(int p_nSeconds) { return "PT" + std::to_string(p_nSeconds) + "S"; }

}  // namespace onvifmap
