// SPDX-License-Identifier: Apache-2.0
// The simulated camera's picture: the renderer (picture/) fed with what the
// channel's ISP holds and the simulated clock, also as the seam's still
// pictures (ia_snapshot).
#include "Picture.h"
#include "Simulator.h"
#include "ia_snapshot.h"

namespace sim {

namespace {
const int SNAPSHOT_QUALITY = 85;
}

bool snapshot(int p_nChannel, int p_nWidth, int p_nHeight, std::vector<uint8_t>& p_vecJpeg, std::string& p_strError) {
    if (p_nChannel < 0 || p_nChannel >= SIM_CHANNELS) {
        p_strError = "no such channel: " + std::to_string(p_nChannel);
        return false;
    }
    picture::Frame stFrame;
    picture::render(ispValues(p_nChannel), secondOfDay(), p_nWidth, p_nHeight, stFrame);
    return picture::encodeJpeg(stFrame, SNAPSHOT_QUALITY, p_vecJpeg, p_strError);
}

}  // namespace sim

// The simulated platform's still pictures, as a camera's encoder gives them.
int ia_snapshot(int p_nChannel, int p_nWidth, int p_nHeight, std::vector<uint8_t>& p_vecJpeg) {
    std::string strError;
    return sim::snapshot(p_nChannel, p_nWidth, p_nHeight, p_vecJpeg, strError) ? 0 : -1;
}
