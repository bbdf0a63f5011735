// SPDX-License-Identifier: Apache-2.0
// Still pictures of the channel: the platform's optional seam function.
#include "ia_snapshot.h"
#include "ops/SensorOps.h"

bool SensorOps::snapshotAvailable() { return ia_snapshot_present(); }

OpsResult SensorOps::snapshot(int p_nWidth, int p_nHeight, std::vector<uint8_t>& p_vecJpeg) {
    return opsSnapshot(m_nCameraId, p_nWidth, p_nHeight, p_vecJpeg);
}

OpsResult opsSnapshot(int p_nCameraId, int p_nWidth, int p_nHeight, std::vector<uint8_t>& p_vecJpeg) {
    if (!ia_snapshot_present()) return OpsResult::fail(OpsCode::Unavailable, "this camera serves no pictures");
    if (p_nCameraId < 1) return OpsResult::fail(OpsCode::Unavailable, "the controller has no channel");
    std::vector<uint8_t> vecJpeg;
    int nRet = ia_snapshot(p_nCameraId - 1, p_nWidth, p_nHeight, vecJpeg);
    if (nRet != 0 || vecJpeg.empty()) {
        OpsResult stResult = OpsResult::fail(OpsCode::Failed, "the camera gave no picture");
        stResult.nLibraryResult = nRet;
        return stResult;
    }
    p_vecJpeg.swap(vecJpeg);
    return OpsResult();
}
