// SPDX-License-Identifier: Apache-2.0
// JPEG through libjpeg-turbo's TurboJPEG interface: 4:2:0 for colour, one
// grey component for the night picture (it has no chroma to keep).
#include <turbojpeg.h>
#include <algorithm>
#include "Picture.h"

namespace picture {

// Validates the frame, compresses it with a TurboJPEG handle that lives for this call only, and
// copies the result into the caller's vector. On failure p_vecJpeg is left untouched and
// p_strError says why.
bool encodeJpeg(const Frame& p_stFrame, int p_nQuality, std::vector<uint8_t>& p_vecJpeg, std::string& p_strError) {
    const size_t nBytes = static_cast<size_t>(p_stFrame.nWidth) * p_stFrame.nHeight * 3;
    if (p_stFrame.nWidth <= 0 || p_stFrame.nHeight <= 0 || p_stFrame.vecRgb.size() != nBytes) {
        p_strError = "no frame to encode";
        return false;
    }
    tjhandle pHandle = tjInitCompress();
    if (pHandle == nullptr) {
        p_strError = std::string("JPEG encoder: ") + tjGetErrorStr2(nullptr);
        return false;
    }
    // Starting from null with size 0 makes tjCompress2 allocate the buffer itself, so it must go
    // back through tjFree. That runs after a failed compression too, where a null pointer is
    // harmless.
    unsigned char* pJpeg = nullptr;
    unsigned long nSize = 0;
    const int nSamp = p_stFrame.bMono ? TJSAMP_GRAY : TJSAMP_420;
    int nRet = tjCompress2(pHandle, p_stFrame.vecRgb.data(), p_stFrame.nWidth, 0, p_stFrame.nHeight, TJPF_RGB, &pJpeg,
                           &nSize, nSamp, std::min(std::max(p_nQuality, 1), 100), TJFLAG_FASTDCT);
    if (nRet != 0) {
        p_strError = std::string("JPEG encoder: ") + tjGetErrorStr2(pHandle);
    } else {
        p_vecJpeg.assign(pJpeg, pJpeg + nSize);
    }
    tjFree(pJpeg);
    tjDestroy(pHandle);
    return nRet == 0;
}

}  // namespace picture
