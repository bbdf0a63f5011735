// SPDX-License-Identifier: Apache-2.0
// Lens and direct ISP controls: one or two commands straight through the
// gateway, bypassing the key-command map and the scheme rows. No lock is
// taken; the gateway's lens lock still holds back zoom, focus and lens
// commands (they then count as success and getters keep their argument).
#include <cstring>
#include "ISensorController.h"
#include "SensorEventHub.h"
#include "IspCommands.h"

namespace {

// The iris moves need the manual-iris exposure mode first.
const int IRIS_EXPOSE_MODE = 3;

// Lens position at each whole zoom step: entry j is where the zoom value is
// (j + 1) * 1000. Values between entries are interpolated linearly.
const u32 g_nZoomTable[] = {
    16384, 24576, 27264, 28672, 29056, 29440, 29728, 30016, 30208, 30400, 30560, 30720, 30912, 31104, 31232, 31424,
};
const u32 ZOOM_STEPS = sizeof(g_nZoomTable) / sizeof(g_nZoomTable[0]);
static_assert(ZOOM_STEPS == 16, "one lens position per whole zoom step");

// Zoom value of lens position p_nPos (compared unsigned, as the ISP reports it).
int zoomOfPosition(u32 p_nPos) {
    if (p_nPos <= g_nZoomTable[0]) return 1000;
    for (u32 j = 1; j < ZOOM_STEPS; ++j) {
        if (g_nZoomTable[j - 1] < p_nPos && p_nPos <= g_nZoomTable[j]) {
            u32 nSpan = g_nZoomTable[j] - g_nZoomTable[j - 1];
            return static_cast<int>((j + 1) * 1000 - ((g_nZoomTable[j] - p_nPos) * 1000) / nSpan);
        }
    }
    // Beyond the last step the lens is at its longest focal length.
    return static_cast<int>(ZOOM_STEPS * 1000);
}

}  // namespace

bool ISensorController::focusFar() {
    int nVal = 1;
    doIaCmd(IA_CMD_FOCUS_MODE, IA_CMD_OPT_SET, &nVal);  // result ignored: the move decides
    nVal = 1;
    return SNS_SUCCESS == doIaCmd(IA_CMD_FOCUS_FAR, IA_CMD_OPT_SET, &nVal);
}

bool ISensorController::focusNear() {
    int nVal = 1;
    doIaCmd(IA_CMD_FOCUS_MODE, IA_CMD_OPT_SET, &nVal);
    nVal = 1;
    return SNS_SUCCESS == doIaCmd(IA_CMD_FOCUS_NEAR, IA_CMD_OPT_SET, &nVal);
}

bool ISensorController::irisUp() {
    int nVal = IRIS_EXPOSE_MODE;
    if (SNS_SUCCESS != doIaCmd(IA_CMD_EXPOSE_MODE, IA_CMD_OPT_SET, &nVal)) return false;
    nVal = 1;
    return SNS_SUCCESS == doIaCmd(IA_CMD_IRIS_UP, IA_CMD_OPT_SET, &nVal);
}

bool ISensorController::irisDown() {
    int nVal = IRIS_EXPOSE_MODE;
    if (SNS_SUCCESS != doIaCmd(IA_CMD_EXPOSE_MODE, IA_CMD_OPT_SET, &nVal)) return false;
    nVal = 1;
    return SNS_SUCCESS == doIaCmd(IA_CMD_IRIS_DOWN, IA_CMD_OPT_SET, &nVal);
}

bool ISensorController::zoomIn() {
    int nVal = 1;
    return SNS_SUCCESS == doIaCmd(IA_CMD_ZOOM_IN, IA_CMD_OPT_SET, &nVal);
}

bool ISensorController::zoomOut() {
    int nVal = 1;
    return SNS_SUCCESS == doIaCmd(IA_CMD_ZOOM_OUT, IA_CMD_OPT_SET, &nVal);
}

bool ISensorController::getCameraVerInf(std::string& p_strVersion) {
    // One spare zero byte behind the reply keeps a full reply terminated.
    char szReply[IA_CAMERA_VERSION_LEN + 1];
    std::memset(szReply, 0, sizeof(szReply));
    if (SNS_SUCCESS != doIaCmd(IA_CMD_CAMERA_VERSION, IA_CMD_OPT_GET, szReply)) return false;
    p_strVersion.assign(szReply, strnlen(szReply, IA_CAMERA_VERSION_LEN));
    return true;
}

bool ISensorController::getZoomValue(int& p_nPosition, int& p_nZoom) {
    if (SNS_SUCCESS != doIaCmd(IA_CMD_ZOOM_POSITION, IA_CMD_OPT_GET, &p_nPosition)) return false;
    p_nZoom = zoomOfPosition(static_cast<u32>(p_nPosition));
    return true;
}

bool ISensorController::setZoomValue(int p_nPosition) {
    return SNS_SUCCESS == doIaCmd(IA_CMD_ZOOM_POSITION, IA_CMD_OPT_SET, &p_nPosition);
}

bool ISensorController::setPTZRunState(int p_nState) {
    return SNS_SUCCESS == doIaCmd(IA_CMD_PTZ_RUN_STATE, IA_CMD_OPT_SET, &p_nState);
}

bool ISensorController::setFocusValue(int p_nPosition) {
    return SNS_SUCCESS == doIaCmd(IA_CMD_FOCUS_POSITION, IA_CMD_OPT_SET, &p_nPosition);
}

bool ISensorController::getFocusValue(int& p_nPosition) {
    return SNS_SUCCESS == doIaCmd(IA_CMD_FOCUS_POSITION, IA_CMD_OPT_GET, &p_nPosition);
}

bool ISensorController::setFocusMode(int p_nMode) {
    return SNS_SUCCESS == doIaCmd(IA_CMD_FOCUS_MODE, IA_CMD_OPT_SET, &p_nMode);
}

bool ISensorController::getFocusMode(int& p_nMode) {
    return SNS_SUCCESS == doIaCmd(IA_CMD_FOCUS_MODE, IA_CMD_OPT_GET, &p_nMode);
}

bool ISensorController::getDNState(int& p_nState) {
    if (SNS_SUCCESS != doIaCmd(IA_CMD_DN_STATE, IA_CMD_OPT_GET, &p_nState)) return false;
    SensorEventAccess::dnState(*this, p_nState);
    return true;
}

bool ISensorController::getAFStatistic(unsigned int& p_nValue) {
    return SNS_SUCCESS == doIaCmd(IA_CMD_AF_STATISTIC, IA_CMD_OPT_GET, &p_nValue);
}

bool ISensorController::getWDR(int& p_nValue) { return SNS_SUCCESS == doIaCmd(IA_CMD_WDR, IA_CMD_OPT_GET, &p_nValue); }
