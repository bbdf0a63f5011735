// SPDX-License-Identifier: Apache-2.0
// What the ISP's values mean for the picture, worked out once per frame:
// the framing, the light on the scene, the exposure program, white balance
// and the tone and detail stages.
#pragma once
#include "Picture.h"

namespace picture {
namespace detail {

enum class ExposeMode { Auto, ShutterPriority, GainPriority, Manual };
enum class Meter { Centre, Average, Spot };
enum class Area { Top, Bottom, Left, Right, Centre };

struct Look {
    // Framing: an output point (u, v) shows the scene at
    // centre + (u - 0.5, v - 0.5) / zoom, after mirror (u -> 1 - u) and flip.
    bool bMirror = false;
    bool bFlip = false;
    float fZoom = 1.0f;
    float fCentreU = 0.5f;
    float fCentreV = 0.5f;
    float fBlur = 0.0f;  // focus blur radius, a fraction of the frame's width

    // Light on the scene: the room's and the daylight's colour and level,
    // and the infrared (ambient, and the camera's illuminator at the centre).
    float afRoom[3] = {0, 0, 0};
    float afOutdoor[3] = {0, 0, 0};
    float fIrAmbient = 0.0f;
    float fIrLamp = 0.0f;
    float fHaze = 0.0f;   // veil over the outdoors, 0 .. 1
    bool bNight = false;  // the infrared-cut filter is out: one grey channel

    // Exposure program.
    ExposeMode eExpose = ExposeMode::Auto;
    float fShutterMax = 0.04f;  // seconds
    float fShutterFix = 0.02f;
    float fGainMax = 1.0f;  // linear
    float fGainFix = 1.0f;
    bool bIrisAuto = true;
    float fAperture = 1.0f;  // manual iris, 1 fully open
    Meter eMeter = Meter::Centre;
    float fBacklight = 0.0f;  // weight of eBacklightArea in the metering, 0 off
    Area eBacklightArea = Area::Centre;

    float afWhiteBalance[3] = {1, 1, 1};
    float fNoiseScale = 1.0f;  // temporal noise reduction lowers it
    float fSpatialNr = 0.0f;   // 0 .. 1

    // Tone and detail.
    float fWdr = 0.0f;        // 0 off, else strength 0 .. 1
    float fHighlight = 0.0f;  // highlight compression 0 .. 1
    float fGamma = 2.2f;
    float fDefog = 0.0f;  // 0 .. 1
    float fContrast = 1.0f;
    float fBrightness = 0.0f;  // offset in the output's scale 0 .. 1
    float fSaturation = 1.0f;
    float fSharpen = 0.7f;
};

Look lookOf(const IspValues& p_mapValues, int p_nSecondOfDay);

}  // namespace detail
}  // namespace picture
