// SPDX-License-Identifier: Apache-2.0
// The test scene: each part where a setting shows. The patches show white
// balance, saturation and the night picture's lack of colour; the ramp
// gamma, contrast and brightness; the star sharpness, focus and noise
// reduction; the window and the dark corner WDR and backlight; the "F"
// mirror and flip (it has no axis of symmetry).
#include <cmath>
#include "Scene.h"

namespace picture {
namespace {

const float SCENE_ASPECT = 16.0f / 9.0f;
const float PI = 3.14159265f;

// Part boxes, in the order of Part: also where sceneAt draws them.
const Box PART_BOXES[] = {
    {0.62f, 0.06f, 0.95f, 0.46f},  // Window
    {0.00f, 0.70f, 0.30f, 1.00f},  // DarkCorner
    {0.05f, 0.37f, 0.18f, 0.65f},  // Mark (its white card)
    {0.36f, 0.33f, 0.58f, 0.72f},  // Detail (the star's square)
    {0.34f, 0.80f, 0.98f, 0.92f},  // Ramp
    {0.05f, 0.06f, 0.56f, 0.30f},  // Patches
};

const Box& box(Part p_ePart) { return PART_BOXES[static_cast<int>(p_ePart)]; }

bool inside(const Box& p_stBox, float p_fU, float p_fV) {
    return p_fU >= p_stBox.fLeft && p_fU < p_stBox.fRight && p_fV >= p_stBox.fTop && p_fV < p_stBox.fBottom;
}

// A chart of twelve colours, linear reflectances.
const float PATCH_COLOURS[12][3] = {
    {0.17f, 0.09f, 0.06f}, {0.55f, 0.34f, 0.26f}, {0.14f, 0.19f, 0.33f}, {0.10f, 0.14f, 0.06f},
    {0.25f, 0.22f, 0.43f}, {0.14f, 0.48f, 0.41f}, {0.66f, 0.22f, 0.03f}, {0.08f, 0.11f, 0.39f},
    {0.52f, 0.09f, 0.12f}, {0.10f, 0.05f, 0.14f}, {0.35f, 0.50f, 0.05f}, {0.75f, 0.37f, 0.02f},
};

// Infrared reflectance of a surface of the given visible colour: foliage
// and reds shine under infrared, blues go dark (the night picture's look).
float irOf(float p_fR, float p_fG, float p_fB) { return 0.15f + 0.55f * p_fR + 0.35f * p_fG - 0.1f * p_fB; }

detail::Texel grey(float p_fLevel, detail::Zone p_eZone) { return {p_fLevel, p_fLevel, p_fLevel, p_fLevel, p_eZone}; }

detail::Texel colour(float p_fR, float p_fG, float p_fB, detail::Zone p_eZone) {
    return {p_fR, p_fG, p_fB, irOf(p_fR, p_fG, p_fB), p_eZone};
}

detail::Texel window(float p_fU, float p_fV) {
    const Box& stBox = box(Part::Window);
    const float FRAME = 0.012f;
    const float BAR = 0.006f;
    const float fMidU = 0.5f * (stBox.fLeft + stBox.fRight);
    const float fMidV = 0.5f * (stBox.fTop + stBox.fBottom);
    bool bFrame = p_fU < stBox.fLeft + FRAME || p_fU >= stBox.fRight - FRAME ||
                  p_fV < stBox.fTop + FRAME * SCENE_ASPECT || p_fV >= stBox.fBottom - FRAME * SCENE_ASPECT ||
                  std::fabs(p_fU - fMidU) < BAR || std::fabs(p_fV - fMidV) < BAR * SCENE_ASPECT;
    if (bFrame) return grey(0.80f, detail::ZONE_ROOM);
    // Sky above a skyline of buildings with lit and shaded faces.
    float fSkyline = 0.30f + 0.05f * std::floor(std::fmod(p_fU * 37.0f, 3.0f));
    if (p_fV < fSkyline) return {0.55f, 0.70f, 0.95f, 0.30f, detail::ZONE_OUTDOOR};
    bool bLit = std::fmod(p_fU * 25.0f, 1.0f) < 0.6f;
    bool bPane = std::fmod(p_fU * 120.0f, 1.0f) < 0.5f && std::fmod(p_fV * 90.0f, 1.0f) < 0.5f;
    float fLevel = (bLit ? 0.60f : 0.25f) * (bPane ? 0.5f : 1.0f);
    return colour(fLevel, fLevel * 0.95f, fLevel * 0.85f, detail::ZONE_OUTDOOR);
}

detail::Texel mark(float p_fU, float p_fV) {
    // An "F": a stem, a long top bar and a shorter middle bar.
    const float RED[3] = {0.80f, 0.05f, 0.05f};
    bool bStem = p_fU >= 0.065f && p_fU < 0.09f && p_fV >= 0.39f && p_fV < 0.63f;
    bool bTop = p_fU >= 0.065f && p_fU < 0.165f && p_fV >= 0.39f && p_fV < 0.43f;
    bool bMiddle = p_fU >= 0.065f && p_fU < 0.14f && p_fV >= 0.49f && p_fV < 0.53f;
    if (bStem || bTop || bMiddle) return colour(RED[0], RED[1], RED[2], detail::ZONE_ROOM);
    return grey(0.85f, detail::ZONE_ROOM);
}

detail::Texel detailStar(float p_fU, float p_fV) {
    const Box& stBox = box(Part::Detail);
    float fX = (p_fU - 0.5f * (stBox.fLeft + stBox.fRight)) * SCENE_ASPECT;
    float fY = p_fV - 0.5f * (stBox.fTop + stBox.fBottom);
    float fR = std::sqrt(fX * fX + fY * fY);
    if (fR > 0.18f) return grey(0.35f, detail::ZONE_ROOM);
    // 48 spokes: finer towards the centre than any lens resolves.
    float fAngle = std::atan2(fY, fX);
    bool bBlack = std::fmod(fAngle / (2.0f * PI) * 48.0f + 48.0f, 2.0f) < 1.0f;
    return grey(bBlack ? 0.04f : 0.85f, detail::ZONE_ROOM);
}

detail::Texel darkCorner(float p_fU, float p_fV) {
    // A dark cabinet in shadow, its panels and handles barely apart.
    bool bPanel = std::fmod(p_fU * 20.0f, 1.0f) < 0.85f && std::fmod(p_fV * 12.0f, 1.0f) < 0.85f;
    bool bHandle = std::fmod(p_fU * 20.0f, 1.0f) > 0.4f && std::fmod(p_fU * 20.0f, 1.0f) < 0.5f &&
                   std::fmod(p_fV * 12.0f, 1.0f) > 0.3f && std::fmod(p_fV * 12.0f, 1.0f) < 0.55f;
    float fLevel = bHandle ? 0.60f : (bPanel ? 0.18f : 0.06f);
    return colour(fLevel, fLevel * 0.85f, fLevel * 0.7f, detail::ZONE_SHADOW);
}

detail::Texel patches(float p_fU, float p_fV) {
    const Box& stBox = box(Part::Patches);
    float fCol = (p_fU - stBox.fLeft) / (stBox.fRight - stBox.fLeft) * 6.0f;
    float fRow = (p_fV - stBox.fTop) / (stBox.fBottom - stBox.fTop) * 2.0f;
    const float GAP = 0.06f;
    float fInCol = fCol - std::floor(fCol);
    float fInRow = fRow - std::floor(fRow);
    if (fInCol < GAP || fInCol > 1.0f - GAP || fInRow < GAP || fInRow > 1.0f - GAP)
        return grey(0.05f, detail::ZONE_ROOM);
    const float* pColour = PATCH_COLOURS[static_cast<int>(fRow) * 6 + static_cast<int>(fCol)];
    return colour(pColour[0], pColour[1], pColour[2], detail::ZONE_ROOM);
}

}  // namespace

Box partBox(Part p_ePart) { return box(p_ePart); }

namespace detail {

Texel sceneAt(float p_fU, float p_fV) {
    p_fU = std::fmin(std::fmax(p_fU, 0.0f), 0.9999f);
    p_fV = std::fmin(std::fmax(p_fV, 0.0f), 0.9999f);
    if (inside(box(Part::Window), p_fU, p_fV)) return window(p_fU, p_fV);
    if (inside(box(Part::Patches), p_fU, p_fV)) return patches(p_fU, p_fV);
    if (inside(box(Part::Mark), p_fU, p_fV)) return mark(p_fU, p_fV);
    if (inside(box(Part::Detail), p_fU, p_fV)) return detailStar(p_fU, p_fV);
    if (inside(box(Part::DarkCorner), p_fU, p_fV)) return darkCorner(p_fU, p_fV);
    if (inside(box(Part::Ramp), p_fU, p_fV)) {
        const Box& stBox = box(Part::Ramp);
        float fT = (p_fU - stBox.fLeft) / (stBox.fRight - stBox.fLeft);
        return grey(0.01f + 0.89f * std::pow(fT, 2.2f), ZONE_ROOM);
    }
    if (p_fV >= 0.95f) return colour(0.22f, 0.18f, 0.14f, ZONE_ROOM);  // the floor
    // The wall, a little darker towards the ceiling.
    float fWall = 0.30f + 0.06f * p_fV;
    return colour(fWall, fWall * 0.97f, fWall * 0.92f, ZONE_ROOM);
}

}  // namespace detail
}  // namespace picture
