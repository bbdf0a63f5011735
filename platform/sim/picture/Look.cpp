// SPDX-License-Identifier: Apache-2.0
// From the ISP's values to the look of the frame. Every command the picture
// reads is one row of INPUTS, with the value a camera shows before it was
// ever set; the ranges are those the UI style gives the settings.
#include <algorithm>
#include <cmath>
#include "Look.h"

namespace picture {
namespace detail {
namespace {

// Turns the sparse map of ISP command values into a complete Look. lookOf spreads the map over an
// array indexed by Input, fills gaps with defaults, wraps the time into one day and hands both to
// stage functions that each write their own part of the Look. The order matters: nightOf decides
// bNight before lightOf tests it for the infrared lamp, and lightOf sets the room light before
// whiteBalanceOf balances against it. Stages skip what is switched off, so those fields keep the
// defaults of Look.
enum Input {
    IN_BRIGHTNESS,
    IN_SATURATION,
    IN_CONTRAST,
    IN_SHARPNESS,
    IN_GAMMA,
    IN_MIRROR,
    IN_EXPOSE_MODE,
    IN_METER_AREA,
    IN_MAX_SHUTTER,
    IN_FIX_SHUTTER,
    IN_MAX_GAIN,
    IN_FIX_GAIN,
    IN_IRIS_MODE,
    IN_IRIS_POSITION,
    IN_WB_MODE,
    IN_R_GAIN,
    IN_B_GAIN,
    IN_DN_MODE,
    IN_DN_STATE,
    IN_DTN_HOUR,
    IN_DTN_MIN,
    IN_NTD_HOUR,
    IN_NTD_MIN,
    IN_IR_SWITCH,
    IN_IR_MODE,
    IN_IR_AUTO_NEAR,
    IN_IR_MANUAL_NEAR,
    IN_IR_AUTO_MEDIUM,
    IN_IR_MANUAL_MEDIUM,
    IN_IR_AUTO_FAR,
    IN_IR_MANUAL_FAR,
    IN_WHITE_SWITCH,
    IN_WHITE_MODE,
    IN_WHITE_STRENGTH,
    IN_NR2D_SWITCH,
    IN_NR2D_MODE,
    IN_NR2D_AUTO,
    IN_NR2D_MANUAL,
    IN_NR3D_SWITCH,
    IN_NR3D_MODE,
    IN_NR3D_AUTO,
    IN_NR3D_MANUAL,
    IN_WDR_MODE,
    IN_WDR_STRENGTH,
    IN_HLC_SWITCH,
    IN_HLC_STRENGTH,
    IN_BLC_SWITCH,
    IN_BLC_AREA,
    IN_BLC_STRENGTH,
    IN_ANTI_SHAKE,
    IN_DEFOG_SWITCH,
    IN_DEFOG_STRENGTH,
    IN_FOCUS_MODE,
    IN_FOCUS_POSITION,
    IN_ZOOM_POSITION,
    IN_OFFSET_H,
    IN_OFFSET_V,
    // Must stay last: it sizes the value array in lookOf and is the row count the assertion on
    // INPUTS expects.
    IN_COUNT
};

// nDefault applies only when the command is absent from the map; a stored 0 is a real value and is
// kept.
struct InputRow {
    Input eInput;
    u32 nCmd;
    s32 nDefault;
};

const InputRow INPUTS[] = {
    {IN_BRIGHTNESS, 34, 50},      {IN_SATURATION, 2337, 50},
    {IN_CONTRAST, 2353, 50},      {IN_SHARPNESS, 2321, 50},
    {IN_GAMMA, 2528, 1},                                  // 0 low, 1 medium, 2 high
    {IN_MIRROR, 2384, 0},                                 // 0 off, 1 mirror, 2 flip, 3 both
    {IN_EXPOSE_MODE, 16, 0},                              // ExposeMode
    {IN_METER_AREA, 96, 0},                               // Meter
    {IN_MAX_SHUTTER, 49, 5},                              // index of SHUTTER_SECONDS
    {IN_FIX_SHUTTER, 50, 7},      {IN_MAX_GAIN, 65, 50},  // 0 .. 100
    {IN_FIX_GAIN, 66, 20},        {IN_IRIS_MODE, 80, 0},  // 0 auto, 1 manual
    {IN_IRIS_POSITION, 82, 50},   {IN_WB_MODE, 768, 0},   // 0 auto, 1 manual, 2 indoor, 3 outdoor, 4 sodium lamp
    {IN_R_GAIN, 770, 50},         {IN_B_GAIN, 771, 50},
    {IN_DN_MODE, 144, 0},   // 0 auto, 1 colour, 2 black and white, 3 schedule
    {IN_DN_STATE, 153, 0},  // what the ISP reports: 0 day
    {IN_DTN_HOUR, 149, 18},       {IN_DTN_MIN, 150, 0},
    {IN_NTD_HOUR, 151, 6},        {IN_NTD_MIN, 152, 0},
    {IN_IR_SWITCH, 160, 1},       {IN_IR_MODE, 161, 0},  // 0 auto, 1 manual, 2 smart
    {IN_IR_AUTO_NEAR, 162, 50},   {IN_IR_MANUAL_NEAR, 163, 50},
    {IN_IR_AUTO_MEDIUM, 164, 50}, {IN_IR_MANUAL_MEDIUM, 165, 50},
    {IN_IR_AUTO_FAR, 166, 50},    {IN_IR_MANUAL_FAR, 167, 50},
    {IN_WHITE_SWITCH, 168, 0},    {IN_WHITE_MODE, 169, 0},  // 0 auto, 1 manual
    {IN_WHITE_STRENGTH, 170, 50}, {IN_NR2D_SWITCH, 2304, 1},
    {IN_NR2D_MODE, 2305, 0},  // 0 auto, 1 manual
    {IN_NR2D_AUTO, 2306, 50},     {IN_NR2D_MANUAL, 2307, 50},
    {IN_NR3D_SWITCH, 2308, 1},    {IN_NR3D_MODE, 2309, 0},
    {IN_NR3D_AUTO, 2312, 50},     {IN_NR3D_MANUAL, 2313, 50},
    {IN_WDR_MODE, 2368, 0},  // 0 off, 1 on, 2 auto
    {IN_WDR_STRENGTH, 2369, 50},  {IN_HLC_SWITCH, 112, 0},
    {IN_HLC_STRENGTH, 113, 50},   {IN_BLC_SWITCH, 128, 0},
    {IN_BLC_AREA, 129, 4},  // Area
    {IN_BLC_STRENGTH, 130, 50},   {IN_ANTI_SHAKE, 2416, 0},
    {IN_DEFOG_SWITCH, 2400, 0},   {IN_DEFOG_STRENGTH, 2401, 50},
    {IN_FOCUS_MODE, 1536, 0},  // 0 auto: the lens finds focus itself
    {IN_FOCUS_POSITION, 1552, 0}, {IN_ZOOM_POSITION, 1568, 16384},
    {IN_OFFSET_H, 2436, 100},  // 0 .. 200, 100 centred
    {IN_OFFSET_V, 2439, 100},
};
// Only the number of rows is checked here. Each Input also needs a row of its own, because
// lookOf's array starts uninitialised and is filled solely through eInput.
static_assert(sizeof(INPUTS) / sizeof(INPUTS[0]) == IN_COUNT, "one row per input, in the order of Input");

// Exposure times of the shutter settings' indexes, in seconds.
const float SHUTTER_SECONDS[] = {1.0f,        1 / 2.0f,     1 / 3.0f,     1 / 6.0f,   1 / 12.0f,   1 / 25.0f,
                                 1 / 30.0f,   1 / 50.0f,    1 / 60.0f,    1 / 100.0f, 1 / 120.0f,  1 / 150.0f,
                                 1 / 200.0f,  1 / 250.0f,   1 / 500.0f,   1 / 750.0f, 1 / 1000.0f, 1 / 2000.0f,
                                 1 / 4000.0f, 1 / 10000.0f, 1 / 100000.0f};
const int SHUTTER_COUNT = sizeof(SHUTTER_SECONDS) / sizeof(SHUTTER_SECONDS[0]);

// Decibels of amplitude, so 42 dB is a linear factor of 10^(42/20), about 126.
const float MAX_GAIN_DB = 42.0f;  // gain setting 100
// The simulated lens's zoom travel (1x at one end, 16x at the other) and
// the focus position where the scene is sharp, with the blur at the far end.
const float ZOOM_WIDE = 16384.0f;
const float ZOOM_TELE = 31424.0f;
const float ZOOM_MAX = 16.0f;
const float FOCUS_SHARP = 2000.0f;
// Blur grows linearly with the distance from FOCUS_SHARP: position 0 is 2000 steps away and gives
// 0.010 of the frame's width.
const float FOCUS_BLUR_PER_STEP = 0.010f / 2000.0f;
const float OFFSET_TRAVEL = 0.05f;  // the sensor's margin around the frame

float unit(s32 p_nValue) { return std::min(std::max(p_nValue, 0), 100) / 100.0f; }

// Indexes outside the table take its nearest end: -3 gives 1 s, 50 gives 1/100000 s, and the
// default maximum, index 5, gives 1/25 s.
float shutterSeconds(s32 p_nIndex) { return SHUTTER_SECONDS[std::min(std::max(p_nIndex, 0), SHUTTER_COUNT - 1)]; }

// The setting is linear in decibels, not in gain: 0 gives 1x, 50 gives 21 dB or about 11x, and 100
// about 126x.
float gainOf(s32 p_nSetting) { return std::pow(10.0f, unit(p_nSetting) * MAX_GAIN_DB / 20.0f); }

void setRgb(float* p_afOut, float p_fR, float p_fG, float p_fB, float p_fScale) {
    p_afOut[0] = p_fR * p_fScale;
    p_afOut[1] = p_fG * p_fScale;
    p_afOut[2] = p_fB * p_fScale;
}

// The start is included and the end is not, so equal times make an empty window. With 18:00 to
// 06:00 (64800 to 21600) the start is the larger, and 23:00 (82800) is inside while noon (43200)
// is outside.
bool inWindow(int p_nSecond, int p_nFrom, int p_nTo) {
    if (p_nFrom <= p_nTo) return p_nSecond >= p_nFrom && p_nSecond < p_nTo;
    return p_nSecond >= p_nFrom || p_nSecond < p_nTo;  // across midnight
}

bool nightOf(const s32* p_anIn, int p_nSecondOfDay) {
    switch (p_anIn[IN_DN_MODE]) {
    case 1: return false;
    case 2: return true;
    case 3:
        return inWindow(p_nSecondOfDay, (p_anIn[IN_DTN_HOUR] * 60 + p_anIn[IN_DTN_MIN]) * 60,
                        (p_anIn[IN_NTD_HOUR] * 60 + p_anIn[IN_NTD_MIN]) * 60);
    // Auto, and also a mode outside 1 to 3, follows the state the ISP reports.
    default: return p_anIn[IN_DN_STATE] != 0;
    }
}

// Daylight over the day: the sun's height from 06:00 to 18:00 with a short
// dusk, warmer while the sun is low; a sodium-lit street at night.
void lightOf(const s32* p_anIn, int p_nSecondOfDay, Look& p_stLook) {
    const float PI = 3.14159265f;
    float fHours = static_cast<float>(p_nSecondOfDay) / 3600.0f;
    // Zero at 06:00 and 18:00, 1 at noon, negative through the night.
    float fSun = std::sin(PI * (fHours - 6.0f) / 12.0f);
    // The 0.06 offset lets daylight last about 14 minutes beyond 06:00 and 18:00. The clamp has to
    // come before the power, since a negative base with exponent 1.3 would give NaN.
    float fDay = std::pow(std::min(std::max((fSun + 0.06f) / 1.06f, 0.0f), 1.0f), 1.3f);
    // Reaches 1 when the sine is 0.5, so sunlight is neutral from 08:00 to 16:00 and falls towards
    // (1, 0.75, 0.5) at the horizon.
    float fWarm = std::min(std::max(fSun / 0.5f, 0.0f), 1.0f);
    float afSun[3] = {1.0f, 0.75f + 0.25f * fWarm, 0.50f + 0.50f * fWarm};
    const float afStreet[3] = {0.0030f, 0.0021f, 0.0009f};
    // The street term is added at every hour, so neither light is ever black, and the room
    // receives only 12% of the daylight.
    for (int c = 0; c < 3; ++c) {
        p_stLook.afOutdoor[c] = fDay * afSun[c] + afStreet[c];
        p_stLook.afRoom[c] = 0.12f * fDay * afSun[c] + afStreet[c] * 0.7f;
    }
    p_stLook.fIrAmbient = 0.06f * fDay + 0.0015f;
    p_stLook.fHaze = 0.3f;
    // The white light adds a warm lamp; the infrared lamp lights the room
    // only while the filter is out.
    if (p_anIn[IN_WHITE_SWITCH] != 0) {
        // The strength setting counts in manual mode only; otherwise the lamp runs at half level.
        float fLevel = p_anIn[IN_WHITE_MODE] == 1 ? unit(p_anIn[IN_WHITE_STRENGTH]) : 0.5f;
        const float afLamp[3] = {1.0f, 0.9f, 0.75f};
        for (int c = 0; c < 3; ++c) p_stLook.afRoom[c] += 0.03f * fLevel * afLamp[c];
    }
    if (p_stLook.bNight && p_anIn[IN_IR_SWITCH] != 0) {
        bool bManual = p_anIn[IN_IR_MODE] == 1;
        float fLevel =
            bManual
                ? unit(p_anIn[IN_IR_MANUAL_NEAR]) + unit(p_anIn[IN_IR_MANUAL_MEDIUM]) + unit(p_anIn[IN_IR_MANUAL_FAR])
                : unit(p_anIn[IN_IR_AUTO_NEAR]) + unit(p_anIn[IN_IR_AUTO_MEDIUM]) + unit(p_anIn[IN_IR_AUTO_FAR]);
        if (p_anIn[IN_IR_MODE] == 2) fLevel *= 0.7f;  // smart: held back where it would glare
        // Twice the mean of the three levels, times 0.04: the defaults of 50 sum to 1.5 and give
        // 0.04, smart mode makes that 0.028, and three settings of 100 give 0.08.
        p_stLook.fIrLamp = 0.04f * fLevel / 3.0f * 2.0f;
    }
}

void whiteBalanceOf(const s32* p_anIn, Look& p_stLook) {
    // The room's light is what the camera balances for.
    const float* pLight = p_stLook.afRoom;
    float afGain[3] = {1, 1, 1};
    switch (p_anIn[IN_WB_MODE]) {
    case 1: {
        // An exponential scale around 50: 0 halves the channel, 50 leaves it alone, 100 doubles
        // it. Green stays at 1 as the reference.
        afGain[0] = std::pow(2.0f, (p_anIn[IN_R_GAIN] - 50) / 50.0f);
        afGain[2] = std::pow(2.0f, (p_anIn[IN_B_GAIN] - 50) / 50.0f);
        break;
    }
    case 2: setRgb(afGain, 1.0f, 1.25f, 1.9f, 1.0f); break;  // tungsten
    case 3: setRgb(afGain, 1.0f, 1.0f, 1.0f, 1.0f); break;   // daylight
    case 4: setRgb(afGain, 1.0f, 1.45f, 3.2f, 1.0f); break;  // sodium lamp
    default: {
        // Auto: neutral under the room's light, within what it can reach.
        for (int c = 0; c < 3; ++c) afGain[c] = pLight[0] / std::max(pLight[c], 1e-6f);
        // The caps leave a cast under street light alone: green would need 3.0/2.1, about 1.43,
        // and blue 3.0/0.9, about 3.33, so both are held back and the picture stays warm.
        afGain[1] = std::min(afGain[1], 1.4f);
        afGain[2] = std::min(afGain[2], 2.4f);
        break;
    }
    }
    // Dividing by green fixes its gain at 1, so white balance shifts colour without touching the
    // green level.
    for (int c = 0; c < 3; ++c) p_stLook.afWhiteBalance[c] = afGain[c] / afGain[1];
}

void framingOf(const s32* p_anIn, Look& p_stLook) {
    s32 nMirror = p_anIn[IN_MIRROR];
    p_stLook.bMirror = nMirror == 1 || nMirror == 3;
    p_stLook.bFlip = nMirror == 2 || nMirror == 3;
    // Travel is mapped to zoom exponentially, so equal steps multiply the zoom equally: 16384
    // gives 1x, the midpoint 23904 gives 4x and 31424 gives 16x.
    float fTravel = (static_cast<float>(p_anIn[IN_ZOOM_POSITION]) - ZOOM_WIDE) / (ZOOM_TELE - ZOOM_WIDE);
    p_stLook.fZoom = std::pow(ZOOM_MAX, std::min(std::max(fTravel, 0.0f), 1.0f));
    if (p_anIn[IN_ANTI_SHAKE] != 0) p_stLook.fZoom *= 1.1f;  // the margin the stabiliser needs
    // Maps 0 .. 200 to -1 .. 1, which moves the centre between 0.45 and 0.55; 100 leaves it at
    // 0.5.
    float fShiftH = (std::min(std::max(p_anIn[IN_OFFSET_H], 0), 200) - 100) / 100.0f;
    float fShiftV = (std::min(std::max(p_anIn[IN_OFFSET_V], 0), 200) - 100) / 100.0f;
    p_stLook.fCentreU = 0.5f + OFFSET_TRAVEL * fShiftH;
    p_stLook.fCentreV = 0.5f + OFFSET_TRAVEL * fShiftV;
    if (p_anIn[IN_FOCUS_MODE] != 0)
        p_stLook.fBlur = FOCUS_BLUR_PER_STEP * std::fabs(static_cast<float>(p_anIn[IN_FOCUS_POSITION]) - FOCUS_SHARP);
    p_stLook.fBlur = std::min(p_stLook.fBlur, 0.05f);
}

void exposureOf(const s32* p_anIn, Look& p_stLook) {
    s32 nMode = p_anIn[IN_EXPOSE_MODE];
    // The range test comes before the cast so that an unknown number becomes Auto instead of an
    // enum value with no name. Meter and area below are handled alike, falling back to Centre.
    p_stLook.eExpose = nMode >= 0 && nMode <= 3 ? static_cast<ExposeMode>(nMode) : ExposeMode::Auto;
    p_stLook.fShutterMax = shutterSeconds(p_anIn[IN_MAX_SHUTTER]);
    p_stLook.fShutterFix = shutterSeconds(p_anIn[IN_FIX_SHUTTER]);
    p_stLook.fGainMax = gainOf(p_anIn[IN_MAX_GAIN]);
    p_stLook.fGainFix = gainOf(p_anIn[IN_FIX_GAIN]);
    p_stLook.bIrisAuto = p_anIn[IN_IRIS_MODE] == 0;
    float fIris = unit(p_anIn[IN_IRIS_POSITION]);
    // Squared because the light passed follows the opening's area: position 50 gives 0.265. The
    // 0.02 floor keeps a closed iris from blocking all light.
    p_stLook.fAperture = 0.02f + 0.98f * fIris * fIris;
    s32 nMeter = p_anIn[IN_METER_AREA];
    p_stLook.eMeter = nMeter >= 0 && nMeter <= 2 ? static_cast<Meter>(nMeter) : Meter::Centre;
    if (p_anIn[IN_BLC_SWITCH] != 0) {
        s32 nArea = p_anIn[IN_BLC_AREA];
        p_stLook.eBacklightArea = nArea >= 0 && nArea <= 4 ? static_cast<Area>(nArea) : Area::Centre;
        // Switched on, the weight runs from 1 to 16 and is 8.5 at strength 50, so even strength 0
        // differs from off, which leaves it at 0.
        p_stLook.fBacklight = 1.0f + 15.0f * unit(p_anIn[IN_BLC_STRENGTH]);
    }
}

// Returns 0 when switched off, otherwise the manual or auto level as 0 .. 1; any mode other than 1
// reads the auto level.
float noiseReduction(const s32* p_anIn, Input p_eSwitch, Input p_eMode, Input p_eAuto, Input p_eManual) {
    if (p_anIn[p_eSwitch] == 0) return 0.0f;
    return unit(p_anIn[p_anIn[p_eMode] == 1 ? p_eManual : p_eAuto]);
}

void toneOf(const s32* p_anIn, Look& p_stLook) {
    // Off keeps the full noise (1), the default 50 halves it and 100 leaves a third.
    p_stLook.fNoiseScale =
        1.0f / (1.0f + 2.0f * noiseReduction(p_anIn, IN_NR3D_SWITCH, IN_NR3D_MODE, IN_NR3D_AUTO, IN_NR3D_MANUAL));
    p_stLook.fSpatialNr = 0.8f * noiseReduction(p_anIn, IN_NR2D_SWITCH, IN_NR2D_MODE, IN_NR2D_AUTO, IN_NR2D_MANUAL);
    // On and auto are treated alike, and strength 0 still gives 0.3, since 0 in fWdr means off.
    if (p_anIn[IN_WDR_MODE] != 0) p_stLook.fWdr = 0.3f + 0.7f * unit(p_anIn[IN_WDR_STRENGTH]);
    if (p_anIn[IN_HLC_SWITCH] != 0) p_stLook.fHighlight = unit(p_anIn[IN_HLC_STRENGTH]);
    const float GAMMAS[] = {1.8f, 2.2f, 2.6f};
    p_stLook.fGamma = GAMMAS[std::min(std::max(p_anIn[IN_GAMMA], 0), 2)];
    if (p_anIn[IN_DEFOG_SWITCH] != 0) p_stLook.fDefog = unit(p_anIn[IN_DEFOG_STRENGTH]);
    // Symmetric in powers of two around 50: 0 gives about 0.56, 50 exactly 1 and 100 about 1.78.
    p_stLook.fContrast = std::pow(2.0f, (std::min(std::max(p_anIn[IN_CONTRAST], 0), 100) - 50) / 60.0f);
    p_stLook.fBrightness = (unit(p_anIn[IN_BRIGHTNESS]) - 0.5f) * 0.6f;
    p_stLook.fSaturation = 2.0f * unit(p_anIn[IN_SATURATION]);
    // 50 gives 0.7, the default in Look; settings below 15 turn negative, down to -0.3.
    p_stLook.fSharpen = 2.0f * unit(p_anIn[IN_SHARPNESS]) - 0.3f;
}

}  // namespace

Look lookOf(const IspValues& p_mapValues, int p_nSecondOfDay) {
    s32 anIn[IN_COUNT];
    for (const InputRow& stRow : INPUTS) {
        auto it = p_mapValues.find(stRow.nCmd);
        anIn[stRow.eInput] = it == p_mapValues.end() ? stRow.nDefault : it->second;
    }
    // The remainder keeps the sign of a negative operand in C++, hence the second step: -1 becomes
    // 86399 and 86400 becomes 0.
    p_nSecondOfDay = ((p_nSecondOfDay % 86400) + 86400) % 86400;
    Look stLook;
    stLook.bNight = nightOf(anIn, p_nSecondOfDay);
    lightOf(anIn, p_nSecondOfDay, stLook);
    whiteBalanceOf(anIn, stLook);
    framingOf(anIn, stLook);
    exposureOf(anIn, stLook);
    toneOf(anIn, stLook);
    return stLook;
}

}  // namespace detail
}  // namespace picture
