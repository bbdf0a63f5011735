// SPDX-License-Identifier: Apache-2.0
// The simulated camera's picture: a fixed test scene (colour patches, a grey
// ramp, fine detail, a bright window, a dark corner and an asymmetric mark)
// lit by the time of day, passed through a small model of an image signal
// processor driven by the values its commands received. Plain buffers in
// and out, no platform call: the same values and time give the same frame.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>
#include "qvtypes.h"

namespace picture {

// What the ISP received: command number -> its last value. A command never
// received takes the value an untouched camera shows (brightness 50, ...).
using IspValues = std::map<u32, s32>;

// Smallest and largest frame side rendered; sizes outside are clamped.
inline constexpr int FRAME_MIN_SIDE = 16;
inline constexpr int FRAME_MAX_SIDE = 1920;

// An 8-bit RGB frame, rows top to bottom. bMono: every pixel is grey (the
// night picture), so it is encoded without chroma.
struct Frame {
    int nWidth = 0;
    int nHeight = 0;
    bool bMono = false;
    std::vector<uint8_t> vecRgb;  // nWidth * nHeight * 3 bytes
};

// Renders the scene at p_nSecondOfDay (0 .. 86399: the daylight, its colour
// and the noise pattern follow it) through the ISP model, into p_stFrame
// (its buffer is reused).
void render(const IspValues& p_mapValues, int p_nSecondOfDay, int p_nWidth, int p_nHeight, Frame& p_stFrame);

// Baseline JPEG of the frame through libjpeg-turbo (quality 1 .. 100), into
// p_vecJpeg. False with the library's message in p_strError.
bool encodeJpeg(const Frame& p_stFrame, int p_nQuality, std::vector<uint8_t>& p_vecJpeg, std::string& p_strError);

// Where the parts of the scene lie in a frame shown whole (no mirror, zoom
// or shift), as fractions of its width and height: what a measurement reads.
struct Box {
    float fLeft;
    float fTop;
    float fRight;
    float fBottom;
};
enum class Part { Window, DarkCorner, Mark, Detail, Ramp, Patches };
Box partBox(Part p_ePart);

}  // namespace picture
