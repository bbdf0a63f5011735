// SPDX-License-Identifier: Apache-2.0
// Sampling the scene under a framing, four samples a pixel, and the last
// framings' samples kept for every thread that renders.
#include "Samples.h"
#include <mutex>
#include "Scene.h"

namespace picture {
namespace detail {
namespace {

// The preview's size and the snapshots' each keep theirs.
const size_t KEPT_FRAMINGS = 2;

// Compares the fields of the look that sample() reads, so looks differing only in light or
// exposure share one entry. A new framing field must be added here, in Samples and in sample(), or
// stale samples would be returned. The floats are compared exactly.
bool sameFraming(const Samples& p_st, const Look& p_stLook, int p_nWidth, int p_nHeight) {
    return p_st.nWidth == p_nWidth && p_st.nHeight == p_nHeight && p_st.bMirror == p_stLook.bMirror &&
           p_st.bFlip == p_stLook.bFlip && p_st.fZoom == p_stLook.fZoom && p_st.fCentreU == p_stLook.fCentreU &&
           p_st.fCentreV == p_stLook.fCentreV;
}

std::shared_ptr<const Samples> sample(const Look& p_stLook, int p_nWidth, int p_nHeight) {
    auto pSamples = std::make_shared<Samples>();
    Samples& st = *pSamples;
    st.nWidth = p_nWidth;
    st.nHeight = p_nHeight;
    st.bMirror = p_stLook.bMirror;
    st.bFlip = p_stLook.bFlip;
    st.fZoom = p_stLook.fZoom;
    st.fCentreU = p_stLook.fCentreU;
    st.fCentreV = p_stLook.fCentreV;
    const size_t nSize = static_cast<size_t>(p_nWidth) * p_nHeight;
    // The planes must start at zero because the loop below adds each sample's quarter to them.
    for (int c = 0; c < 3; ++c) {
        st.vecRoom[c].assign(nSize, 0.0f);
        st.vecOut[c].assign(nSize, 0.0f);
    }
    st.vecOutShare.assign(nSize, 0.0f);
    st.vecIr.assign(nSize, 0.0f);
    st.vecIrLamp.assign(nSize, 0.0f);
    for (int y = 0; y < p_nHeight; ++y) {
        for (int x = 0; x < p_nWidth; ++x) {
            const size_t i = static_cast<size_t>(y) * p_nWidth + x;
            // The low bit of s picks the column and the high bit the row, giving offsets of 0.25
            // and 0.75 within the pixel.
            for (int s = 0; s < 4; ++s) {
                float fU =
                    (static_cast<float>(x) + 0.25f + 0.5f * static_cast<float>(s & 1)) / static_cast<float>(p_nWidth);
                float fV =
                    (static_cast<float>(y) + 0.25f + 0.5f * static_cast<float>(s >> 1)) / static_cast<float>(p_nHeight);
                // Mirroring comes before zoom and centre, so it turns the framed view and not the
                // scene. With zoom 2 and centre 0.5, fU 0 maps to 0.25, or to 0.75 when mirrored.
                float fSceneU = st.fCentreU + ((st.bMirror ? 1.0f - fU : fU) - 0.5f) / st.fZoom;
                float fSceneV = st.fCentreV + ((st.bFlip ? 1.0f - fV : fV) - 0.5f) / st.fZoom;
                const Texel stT = sceneAt(fSceneU, fSceneV);
                const float afRefl[3] = {0.25f * stT.fR, 0.25f * stT.fG, 0.25f * stT.fB};
                // Outdoor samples add nothing to vecIrLamp, so the camera's lamp never lights
                // them.
                if (stT.eZone == ZONE_OUTDOOR) {
                    for (int c = 0; c < 3; ++c) st.vecOut[c][i] += afRefl[c];
                    st.vecOutShare[i] += 0.25f;
                    st.vecIr[i] += 0.25f * stT.fIr;
                    continue;
                }
                const float fShade = stT.eZone == ZONE_SHADOW ? SHADOW_LIGHT : 1.0f;
                for (int c = 0; c < 3; ++c) st.vecRoom[c][i] += afRefl[c] * fShade;
                st.vecIr[i] += 0.25f * stT.fIr * fShade;
                // The lamp's share is left unshaded: a pixel wholly in shadow with fIr 0.4 gets
                // 0.06 in vecIr but 0.4 here.
                st.vecIrLamp[i] += 0.25f * stT.fIr;
            }
        }
    }
    return pSamples;
}

}  // namespace

// Callers share ownership, so samples replaced here stay valid for a frame still using them.
std::shared_ptr<const Samples> samplesFor(const Look& p_stLook, int p_nWidth, int p_nHeight) {
    static std::mutex s_objLock;
    static std::shared_ptr<const Samples> s_apKept[KEPT_FRAMINGS];
    static size_t s_nNext = 0;
    {
        std::lock_guard<std::mutex> objGuard(s_objLock);
        for (const auto& p : s_apKept)
            if (p && sameFraming(*p, p_stLook, p_nWidth, p_nHeight)) return p;
    }
    // Sampled outside the lock: another thread's frame need not wait.
    std::shared_ptr<const Samples> pNew = sample(p_stLook, p_nWidth, p_nHeight);
    std::lock_guard<std::mutex> objGuard(s_objLock);
    // Slots are replaced in turn; a hit does not renew an entry.
    s_apKept[s_nNext] = pNew;
    s_nNext = (s_nNext + 1) % KEPT_FRAMINGS;
    return pNew;
}

}  // namespace detail
}  // namespace picture
