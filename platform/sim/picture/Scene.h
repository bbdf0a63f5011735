// SPDX-License-Identifier: Apache-2.0
// The test scene as the lens sees it: a room wall with a window onto the
// outdoors. Each point has a visible reflectance, an infrared reflectance
// and the light it is lit by.
#pragma once
#include <cstdint>
#include "Picture.h"

namespace picture {
namespace detail {

// Which light falls on a point.
enum Zone : uint8_t {
    ZONE_ROOM,     // the room's light
    ZONE_OUTDOOR,  // daylight, seen through the window (with a haze veil)
    ZONE_SHADOW,   // the room's light, mostly blocked (the dark corner)
};

struct Texel {
    float fR, fG, fB;  // visible reflectance, linear 0 .. 1
    float fIr;         // infrared reflectance
    Zone eZone;
};

// The scene at (p_fU, p_fV), fractions of its width and height (0 top left);
// points outside [0, 1) take the nearest edge.
Texel sceneAt(float p_fU, float p_fV);

}  // namespace detail
}  // namespace picture
