// SPDX-License-Identifier: Apache-2.0
// The frame, stage by stage as an ISP makes it: the lens (framing, focus),
// the exposure program metering the scene, the sensor (gain, noise,
// clipping, white balance), the tone curve (highlights, WDR, gamma, defog,
// contrast, brightness), then colour and detail (saturation, noise
// reduction, sharpening) on luma and chroma.
#include <algorithm>
#include <cmath>
#include "Look.h"
#include "Samples.h"

namespace picture {
namespace {

using detail::Look;

const float EXPOSE_TARGET = 0.22f;  // a little above mid grey, what the exposure program aims at
const float SENSITIVITY = 625.0f;   // signal per unit of light at 1 s, gain 1, iris open
const float SHORTEST_SHUTTER = 1e-5f;
const float WDR_RANGE = 16.0f;  // the range the WDR exposures keep, above the plain sensor's 1
const float READ_NOISE = 0.002f;
const float SHOT_NOISE = 0.0006f;
const int TONE_STEPS = 4096;
const float CONTRAST_PIVOT = 0.45f;  // the output level contrast turns about: the scene's middle

float luma(float p_fR, float p_fG, float p_fB) { return 0.299f * p_fR + 0.587f * p_fG + 0.114f * p_fB; }

// Light in three planes, one float per pixel each.
struct Planes {
    int nWidth = 0;
    int nHeight = 0;
    std::vector<float> vecC[3];
    std::vector<float> vecTmp;
    void resize(int p_nWidth, int p_nHeight) {
        nWidth = p_nWidth;
        nHeight = p_nHeight;
        size_t nSize = static_cast<size_t>(p_nWidth) * p_nHeight;
        for (auto& vec : vecC) vec.resize(nSize);
        vecTmp.resize(nSize);
    }
};

// The light that reaches the sensor from the scene's samples: the room's
// light, daylight through the haze, and at night the infrared (ambient, and
// the camera's lamp on the room, brightest at the centre).
void light(const Look& p_stLook, const detail::Samples& p_stSamples, Planes& p_stPlanes) {
    const int nW = p_stPlanes.nWidth;
    const int nH = p_stPlanes.nHeight;
    const float fAspect = static_cast<float>(nW) / static_cast<float>(nH);
    const float fClear = 1.0f - p_stLook.fHaze;
    const float afVeil[3] = {p_stLook.fHaze * 0.8f * p_stLook.afOutdoor[0],
                             p_stLook.fHaze * 0.8f * p_stLook.afOutdoor[1],
                             p_stLook.fHaze * 0.8f * p_stLook.afOutdoor[2]};
    for (int y = 0; y < nH; ++y) {
        const float fDy = (static_cast<float>(y) + 0.5f) / static_cast<float>(nH) - 0.5f;
        for (int x = 0; x < nW; ++x) {
            const size_t i = static_cast<size_t>(y) * nW + x;
            float afRad[3];
            for (int c = 0; c < 3; ++c)
                afRad[c] = p_stSamples.vecRoom[c][i] * p_stLook.afRoom[c] +
                           p_stSamples.vecOut[c][i] * p_stLook.afOutdoor[c] * fClear +
                           p_stSamples.vecOutShare[i] * afVeil[c];
            if (!p_stLook.bNight) {
                for (int c = 0; c < 3; ++c) p_stPlanes.vecC[c][i] = afRad[c];
                continue;
            }
            const float fDx = ((static_cast<float>(x) + 0.5f) / static_cast<float>(nW) - 0.5f) * fAspect;
            const float fLamp = p_stLook.fIrLamp / (1.0f + 3.0f * (fDx * fDx + fDy * fDy));
            const float fMono = luma(afRad[0], afRad[1], afRad[2]) + p_stSamples.vecIr[i] * p_stLook.fIrAmbient +
                                p_stSamples.vecIrLamp[i] * fLamp;
            for (int c = 0; c < 3; ++c) p_stPlanes.vecC[c][i] = fMono;
        }
    }
}

// One box blur of radius p_nR along rows (p_bRows) or columns, edges held.
void boxPass(const std::vector<float>& p_vecIn, std::vector<float>& p_vecOut, int p_nW, int p_nH, int p_nR,
             bool p_bRows) {
    const int nLines = p_bRows ? p_nH : p_nW;
    const int nLen = p_bRows ? p_nW : p_nH;
    const size_t nStride = p_bRows ? 1 : static_cast<size_t>(p_nW);
    const float fScale = 1.0f / static_cast<float>(2 * p_nR + 1);
    for (int l = 0; l < nLines; ++l) {
        const size_t nBase = p_bRows ? static_cast<size_t>(l) * p_nW : static_cast<size_t>(l);
        auto at = [&](int p_nI) {
            return p_vecIn[nBase + static_cast<size_t>(std::min(std::max(p_nI, 0), nLen - 1)) * nStride];
        };
        float fSum = 0.0f;
        for (int k = -p_nR; k <= p_nR; ++k) fSum += at(k);
        for (int i = 0; i < nLen; ++i) {
            p_vecOut[nBase + static_cast<size_t>(i) * nStride] = fSum * fScale;
            fSum += at(i + p_nR + 1) - at(i - p_nR);
        }
    }
}

// A defocused lens: three box blurs each way come close to its disc.
void defocus(const Look& p_stLook, Planes& p_stPlanes) {
    int nR = static_cast<int>(std::lround(p_stLook.fBlur * static_cast<float>(p_stPlanes.nWidth) * 0.6f));
    if (nR < 1) return;
    const int nPlanes = p_stLook.bNight ? 1 : 3;
    for (int c = 0; c < nPlanes; ++c) {
        for (int n = 0; n < 3; ++n) {
            boxPass(p_stPlanes.vecC[c], p_stPlanes.vecTmp, p_stPlanes.nWidth, p_stPlanes.nHeight, nR, true);
            boxPass(p_stPlanes.vecTmp, p_stPlanes.vecC[c], p_stPlanes.nWidth, p_stPlanes.nHeight, nR, false);
        }
    }
    if (p_stLook.bNight) p_stPlanes.vecC[1] = p_stPlanes.vecC[2] = p_stPlanes.vecC[0];
}

bool inArea(detail::Area p_eArea, float p_fU, float p_fV) {
    switch (p_eArea) {
    case detail::Area::Top: return p_fV < 1.0f / 3.0f;
    case detail::Area::Bottom: return p_fV >= 2.0f / 3.0f;
    case detail::Area::Left: return p_fU < 1.0f / 3.0f;
    case detail::Area::Right: return p_fU >= 2.0f / 3.0f;
    default: return std::fabs(p_fU - 0.5f) < 1.0f / 6.0f && std::fabs(p_fV - 0.5f) < 1.0f / 6.0f;
    }
}

// The metered light: the mean over a grid of the frame, weighted by the
// metering mode and the backlight area.
float meter(const Look& p_stLook, const Planes& p_stPlanes) {
    const int nStep = std::max(1, p_stPlanes.nWidth / 96);
    double fSum = 0.0;
    double fWeights = 0.0;
    for (int y = nStep / 2; y < p_stPlanes.nHeight; y += nStep) {
        for (int x = nStep / 2; x < p_stPlanes.nWidth; x += nStep) {
            float fU = (static_cast<float>(x) + 0.5f) / static_cast<float>(p_stPlanes.nWidth);
            float fV = (static_cast<float>(y) + 0.5f) / static_cast<float>(p_stPlanes.nHeight);
            float fDu = fU - 0.5f;
            float fDv = fV - 0.5f;
            float fW = 1.0f;
            if (p_stLook.eMeter == detail::Meter::Centre)
                fW = 1.0f + 3.0f * std::max(0.0f, 1.0f - 4.0f * (fDu * fDu + fDv * fDv));
            else if (p_stLook.eMeter == detail::Meter::Spot)
                fW = std::fabs(fDu) < 0.1f && std::fabs(fDv) < 0.1f ? 1.0f : 0.0f;
            if (p_stLook.fBacklight > 0.0f && inArea(p_stLook.eBacklightArea, fU, fV)) fW *= p_stLook.fBacklight;
            size_t i = static_cast<size_t>(y) * p_stPlanes.nWidth + x;
            fSum += fW * luma(p_stPlanes.vecC[0][i], p_stPlanes.vecC[1][i], p_stPlanes.vecC[2][i]);
            fWeights += fW;
        }
    }
    return fWeights > 0.0 ? static_cast<float>(fSum / fWeights) : 0.0f;
}

// Exposure time and gain the program picks; out: light-to-signal factor
// and the gain (which the noise follows).
void expose(const Look& p_stLook, float p_fMetered, float& p_fExposure, float& p_fGain) {
    const float fAperture = p_stLook.bIrisAuto ? 1.0f : p_stLook.fAperture;
    const float fNeed = EXPOSE_TARGET / std::max(p_fMetered, 1e-7f) / (SENSITIVITY * fAperture);  // time x gain
    float fTime = p_stLook.fShutterFix;
    float fGain = p_stLook.fGainFix;
    switch (p_stLook.eExpose) {
    case detail::ExposeMode::Auto:
        fTime = std::min(std::max(fNeed, SHORTEST_SHUTTER), p_stLook.fShutterMax);
        fGain = std::min(std::max(fNeed / fTime, 1.0f), p_stLook.fGainMax);
        break;
    case detail::ExposeMode::ShutterPriority: fGain = std::min(std::max(fNeed / fTime, 1.0f), p_stLook.fGainMax); break;
    case detail::ExposeMode::GainPriority:
        fTime = std::min(std::max(fNeed / fGain, SHORTEST_SHUTTER), p_stLook.fShutterMax);
        break;
    case detail::ExposeMode::Manual: break;
    }
    p_fExposure = fTime * fGain * fAperture * SENSITIVITY;
    p_fGain = fGain;
}

// The tone curve from sensor signal to the output's 0 .. 1, sampled finely
// near black (its index goes with the square root of the signal).
struct ToneCurve {
    float fTop = 1.0f;
    float afTable[TONE_STEPS];

    static float shape(const Look& p_stLook, float p_fTop, float p_fV) {
        if (p_stLook.fHighlight > 0.0f && p_fV > 0.6f)
            p_fV = 0.6f + (p_fV - 0.6f) * (1.0f - 0.8f * p_stLook.fHighlight);
        float fV = std::min(p_fV, p_fTop);
        if (p_stLook.fWdr > 0.0f) {
            float fK = 6.0f + 40.0f * p_stLook.fWdr;
            fV = (1.0f - p_stLook.fWdr) * std::min(fV, 1.0f) +
                 p_stLook.fWdr * std::log1p(fK * fV) / std::log1p(fK * p_fTop);
        }
        float fD = std::pow(std::max(fV, 0.0f), 1.0f / p_stLook.fGamma);
        if (p_stLook.fDefog > 0.0f) {
            float fVeil = 0.3f * p_stLook.fDefog;
            fD = (fD - 0.85f * fVeil) / (1.0f - fVeil);
        }
        fD = CONTRAST_PIVOT + (fD - CONTRAST_PIVOT) * p_stLook.fContrast + p_stLook.fBrightness;
        return std::min(std::max(fD, 0.0f), 1.0f);
    }

    void build(const Look& p_stLook) {
        fTop = p_stLook.fWdr > 0.0f ? WDR_RANGE : 1.0f;
        for (int i = 0; i < TONE_STEPS; ++i) {
            float fT = static_cast<float>(i) / (TONE_STEPS - 1);
            afTable[i] = shape(p_stLook, fTop, fT * fT * fTop);
        }
    }

    float operator()(float p_fV) const {
        if (p_fV <= 0.0f) return afTable[0];
        float fPos = std::sqrt(std::min(p_fV, fTop) / fTop) * (TONE_STEPS - 1);
        int i = std::min(static_cast<int>(fPos), TONE_STEPS - 2);
        float fFrac = fPos - static_cast<float>(i);
        return afTable[i] + (afTable[i + 1] - afTable[i]) * fFrac;
    }
};

uint32_t mix(uint32_t p_n) {
    p_n ^= p_n >> 16;
    p_n *= 0x7feb352du;
    p_n ^= p_n >> 15;
    p_n *= 0x846ca68bu;
    p_n ^= p_n >> 16;
    return p_n;
}

// Close to a unit normal deviate, the same for the same pixel and seed.
float noiseAt(uint32_t p_nSeed, uint32_t p_nIndex) {
    uint32_t n = mix(p_nIndex * 0x9e3779b9u ^ p_nSeed);
    float fSum = static_cast<float>(n & 0x3ffu) + static_cast<float>((n >> 10) & 0x3ffu) +
                 static_cast<float>((n >> 20) & 0x3ffu);
    return (fSum / 1023.0f - 1.5f) * 2.0f;
}

// Sensor and tone curve: planes of light become planes of output values.
void develop(const Look& p_stLook, float p_fExposure, float p_fGain, uint32_t p_nSeed, Planes& p_stPlanes) {
    ToneCurve stCurve;
    stCurve.build(p_stLook);
    const size_t nSize = p_stPlanes.vecTmp.size();
    const float fRead = READ_NOISE * p_fGain;
    const float fShot = SHOT_NOISE * p_fGain;
    const float fScale = p_stLook.fNoiseScale;
    const int nPlanes = p_stLook.bNight ? 1 : 3;
    for (int c = 0; c < nPlanes; ++c) {
        std::vector<float>& vecC = p_stPlanes.vecC[c];
        const float fWb = p_stLook.bNight ? 1.0f : p_stLook.afWhiteBalance[c];
        const uint32_t nSeed = mix(p_nSeed + static_cast<uint32_t>(c) * 0x51ed27u);
        for (size_t i = 0; i < nSize; ++i) {
            float fS = vecC[i] * p_fExposure;
            float fSigma = std::sqrt(fRead * fRead + fShot * std::max(fS, 0.0f)) * fScale;
            fS += fSigma * noiseAt(nSeed, static_cast<uint32_t>(i));
            vecC[i] = stCurve(fS * fWb);
        }
    }
    if (p_stLook.bNight) p_stPlanes.vecC[1] = p_stPlanes.vecC[2] = p_stPlanes.vecC[0];
}

uint8_t byteOf(float p_f) { return static_cast<uint8_t>(std::min(std::max(p_f, 0.0f), 1.0f) * 255.0f + 0.5f); }

// Luma and chroma: saturation on chroma (none at night), noise reduction
// and sharpening on luma against its 3x3 mean, then 8-bit RGB.
void finish(const Look& p_stLook, Planes& p_stPlanes, Frame& p_stFrame) {
    const int nW = p_stPlanes.nWidth;
    const int nH = p_stPlanes.nHeight;
    std::vector<float>& vecY = p_stPlanes.vecTmp;
    std::vector<float>& vecR = p_stPlanes.vecC[0];
    std::vector<float>& vecG = p_stPlanes.vecC[1];
    std::vector<float>& vecB = p_stPlanes.vecC[2];
    const size_t nSize = vecY.size();
    for (size_t i = 0; i < nSize; ++i) vecY[i] = luma(vecR[i], vecG[i], vecB[i]);
    const float fDetail = p_stLook.fSharpen * (1.0f - p_stLook.fSpatialNr) - p_stLook.fSpatialNr;
    const float fSat = p_stLook.bNight ? 0.0f : p_stLook.fSaturation;
    p_stFrame.vecRgb.resize(nSize * 3);
    uint8_t* pOut = p_stFrame.vecRgb.data();
    for (int y = 0; y < nH; ++y) {
        const float* pUp = &vecY[static_cast<size_t>(std::max(y - 1, 0)) * nW];
        const float* pRow = &vecY[static_cast<size_t>(y) * nW];
        const float* pDown = &vecY[static_cast<size_t>(std::min(y + 1, nH - 1)) * nW];
        for (int x = 0; x < nW; ++x) {
            int xl = std::max(x - 1, 0);
            int xr = std::min(x + 1, nW - 1);
            float fMean =
                (pUp[xl] + pUp[x] + pUp[xr] + pRow[xl] + pRow[x] + pRow[xr] + pDown[xl] + pDown[x] + pDown[xr]) / 9.0f;
            size_t i = static_cast<size_t>(y) * nW + x;
            float fY = pRow[x] + fDetail * (pRow[x] - fMean);
            if (fSat == 0.0f) {
                uint8_t nGrey = byteOf(fY);
                pOut[3 * i] = pOut[3 * i + 1] = pOut[3 * i + 2] = nGrey;
                continue;
            }
            float fCr = (vecR[i] - pRow[x]) * fSat;
            float fCb = (vecB[i] - pRow[x]) * fSat;
            float fR = fY + fCr;
            float fB = fY + fCb;
            float fG = (fY - 0.299f * fR - 0.114f * fB) / 0.587f;
            pOut[3 * i] = byteOf(fR);
            pOut[3 * i + 1] = byteOf(fG);
            pOut[3 * i + 2] = byteOf(fB);
        }
    }
}

}  // namespace

void render(const IspValues& p_mapValues, int p_nSecondOfDay, int p_nWidth, int p_nHeight, Frame& p_stFrame) {
    const int nW = std::min(std::max(p_nWidth, FRAME_MIN_SIDE), FRAME_MAX_SIDE);
    const int nH = std::min(std::max(p_nHeight, FRAME_MIN_SIDE), FRAME_MAX_SIDE);
    const Look stLook = detail::lookOf(p_mapValues, p_nSecondOfDay);
    Planes stPlanes;
    stPlanes.resize(nW, nH);
    light(stLook, *detail::samplesFor(stLook, nW, nH), stPlanes);
    defocus(stLook, stPlanes);
    float fExposure = 0.0f;
    float fGain = 1.0f;
    expose(stLook, meter(stLook, stPlanes), fExposure, fGain);
    develop(stLook, fExposure, fGain, static_cast<uint32_t>(p_nSecondOfDay), stPlanes);
    p_stFrame.nWidth = nW;
    p_stFrame.nHeight = nH;
    p_stFrame.bMono = stLook.bNight;
    finish(stLook, stPlanes, p_stFrame);
}

}  // namespace picture
