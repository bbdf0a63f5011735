// SPDX-License-Identifier: Apache-2.0
// snapshot: the camera's picture now as a JPEG file, with the current
// settings or those of one scheme.
#include <cstdio>
#include <fstream>
#include "cli/CommandFns.h"
#include "cli/Output.h"
#include "ops/Keys.h"

namespace {

// A picture is taken in memory first and written only once that has succeeded, so a failed shot
// leaves an existing file untouched. Without --scheme the picture uses the settings now on the
// ISP. With it, pictureOfScheme switches the controller to that scheme, takes the picture and
// switches back. The JPEG then goes to a file, with a report, or to the output as bare bytes.
const char* const SNAPSHOT_USAGE = "snapshot FILE.jpg|- [--scheme N] [--size WxH]";
const int DEFAULT_WIDTH = 1280;
const int DEFAULT_HEIGHT = 720;
// The usage message for a bad size spells out 16 and 1920, so a change here has to be made there
// too.
const int MAX_SIDE = 1920;

// The text is split at the first 'x': "640x480" gives 640 and 480. The outputs may already be
// changed when this returns false, so callers must not use them then.
bool parseSize(const std::string& p_strText, int& p_nWidth, int& p_nHeight) {
    size_t nX = p_strText.find('x');
    if (nX == std::string::npos) return false;
    if (!ctlParseInt(p_strText.substr(0, nX), p_nWidth) || !ctlParseInt(p_strText.substr(nX + 1), p_nHeight))
        return false;
    return p_nWidth >= 16 && p_nHeight >= 16 && p_nWidth <= MAX_SIDE && p_nHeight <= MAX_SIDE;
}

// The picture with scheme p_strScheme's values on the ISP; the scheme that
// was current is selected again after it.
OpsResult pictureOfScheme(SensorOps& p_objOps, const std::string& p_strScheme, int p_nWidth, int p_nHeight,
                          std::vector<uint8_t>& p_vecJpeg, u32& p_nScheme) {
    OpsResult stResult = p_objOps.parseScheme(p_strScheme, false, p_nScheme);
    if (!stResult.ok()) return stResult;
    int nCurrent = -1;
    p_objOps.controller().getParamScheme(nCurrent);
    // If the scheme asked for is already current, nothing is selected, neither before the picture
    // nor after it.
    if (static_cast<int>(p_nScheme) == nCurrent) return p_objOps.snapshot(p_nWidth, p_nHeight, p_vecJpeg);
    stResult = p_objOps.selectScheme(static_cast<int>(p_nScheme));
    if (!stResult.ok()) return stResult;
    OpsResult stShot = p_objOps.snapshot(p_nWidth, p_nHeight, p_vecJpeg);
    // The former scheme is selected again even when the picture failed. The picture's error is
    // returned first; if only the way back failed, that error is returned and the caller writes no
    // file.
    stResult = p_objOps.selectScheme(nCurrent);
    return stShot.ok() ? stResult : stShot;
}

}  // namespace

int cmdSnapshot(CtlContext& p_stCtx, const CtlArgs& p_vecArgs) {
    std::string strFile;
    std::string strScheme;
    int nWidth = DEFAULT_WIDTH;
    int nHeight = DEFAULT_HEIGHT;
    for (size_t i = 0; i < p_vecArgs.size(); ++i) {
        const std::string& strArg = p_vecArgs[i];
        if ((strArg == "--scheme" || strArg == "--size") && i + 1 < p_vecArgs.size()) {
            const std::string& strValue = p_vecArgs[++i];
            if (strArg == "--scheme") {
                strScheme = strValue;
            } else if (!parseSize(strValue, nWidth, nHeight)) {
                return ctlFail(p_stCtx, CTL_USAGE, "bad size '" + strValue + "' (WxH, 16 to 1920 each)");
            }
        } else if (strArg.size() > 1 && strArg[0] == '-') {
            return ctlFail(p_stCtx, CTL_USAGE, std::string("usage: ") + SNAPSHOT_USAGE);
        } else if (strFile.empty()) {
            strFile = strArg;
        } else {
            return ctlFail(p_stCtx, CTL_USAGE, std::string("usage: ") + SNAPSHOT_USAGE);
        }
    }
    if (strFile.empty()) return ctlFail(p_stCtx, CTL_USAGE, std::string("usage: ") + SNAPSHOT_USAGE);
    if (ctlChecking(p_stCtx)) return CTL_OK;

    SensorOps& objOps = ctlOps(p_stCtx);
    std::vector<uint8_t> vecJpeg;
    u32 nScheme = 0;
    OpsResult stResult = strScheme.empty() ? objOps.snapshot(nWidth, nHeight, vecJpeg)
                                           : pictureOfScheme(objOps, strScheme, nWidth, nHeight, vecJpeg, nScheme);
    if (!stResult.ok()) return ctlOpsFail(p_stCtx, stResult);
    if (strFile == "-") {
        std::fwrite(vecJpeg.data(), 1, vecJpeg.size(), ctlOut());
        // Nothing is reported in this case, because any text on the same output would end up
        // inside the JPEG data.
        return CTL_OK;
    }
    std::ofstream objOut(strFile, std::ios::binary | std::ios::trunc);
    objOut.write(reinterpret_cast<const char*>(vecJpeg.data()), static_cast<std::streamsize>(vecJpeg.size()));
    // Closing before the test makes the last buffered bytes count: a failed open, write or close
    // all leave the stream in a failed state.
    objOut.close();
    if (!objOut) return ctlFail(p_stCtx, CTL_FAILED, "cannot write " + strFile);
    nlohmann::json objDoc = {{"file", strFile}, {"bytes", vecJpeg.size()}, {"width", nWidth}, {"height", nHeight}};
    // Null says that the current settings were used; otherwise this is the number parseScheme
    // found for the text given.
    objDoc["scheme"] = strScheme.empty() ? nlohmann::json(nullptr) : nlohmann::json(nScheme);
    if (p_stCtx.bJson) ctlReport(p_stCtx, objDoc, "");
    ctlLog("snapshot %dx%d (%zu bytes) written to %s\n", nWidth, nHeight, vecJpeg.size(), strFile.c_str());
    return CTL_OK;
}
