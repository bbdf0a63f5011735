// SPDX-License-Identifier: Apache-2.0
// The test scene as one framing sees it, before any light falls on it: for
// each pixel, its four samples' reflectances averaged by the light they
// take. Sampling the scene is most of a frame's work and the framing rarely
// changes, so the samples of the last framings are kept and shared.
#pragma once
#include <memory>
#include <vector>
#include "Look.h"

namespace picture {
namespace detail {

// Share of the room's light in the dark corner.
inline constexpr float SHADOW_LIGHT = 0.15f;

struct Samples {
    int nWidth = 0;
    int nHeight = 0;
    bool bMirror = false;
    bool bFlip = false;
    float fZoom = 1.0f;
    float fCentreU = 0.5f;
    float fCentreV = 0.5f;
    std::vector<float> vecRoom[3];   // reflectance lit by the room (the shadow's share in)
    std::vector<float> vecOut[3];    // reflectance lit by daylight
    std::vector<float> vecOutShare;  // share of the samples outdoors (their haze)
    std::vector<float> vecIr;        // infrared reflectance, the shadow's share in
    std::vector<float> vecIrLamp;    // infrared reflectance within the lamp's reach (the room)
};

// The samples of the look's framing at this size (made, or the kept ones).
std::shared_ptr<const Samples> samplesFor(const Look& p_stLook, int p_nWidth, int p_nHeight);

}  // namespace detail
}  // namespace picture
