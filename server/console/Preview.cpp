// SPDX-License-Identifier: Apache-2.0
// The live preview: GET /api/preview.jpg, the channel's picture now from the
// platform's still pictures. The page fetches it again and again while it
// is shown and at once after a change, so a picture is made only while
// someone watches. No lock: the platform answers from any thread, and a
// frame must not wait behind a slow API request.
#include <algorithm>
#include "console/Internal.h"
#include "ops/Keys.h"

namespace {

const int PREVIEW_WIDTH = 640;
const int PREVIEW_HEIGHT = 360;
const int PREVIEW_MAX_SIDE = 1280;

// A size of the query, or the default; a bad one is refused.
int sideOf(const httplib::Request& p_objReq, const char* p_szName, int p_nDefault) {
    if (!p_objReq.has_param(p_szName)) return p_nDefault;
    const std::string strText = p_objReq.get_param_value(p_szName);
    int nValue = 0;
    if (!ctlParseInt(strText, nValue) || nValue < 16 || nValue > PREVIEW_MAX_SIDE)
        throw CtlApiError(400,
                          std::string(p_szName) + " must be a number from 16 to " + std::to_string(PREVIEW_MAX_SIDE));
    return nValue;
}

}  // namespace

void SensorServerImpl::previewRoutes() {
    objHttp.Get("/api/preview.jpg", [this](const httplib::Request& p_objReq, httplib::Response& p_objRes) {
        try {
            const int nWidth = sideOf(p_objReq, "width", PREVIEW_WIDTH);
            const int nHeight = sideOf(p_objReq, "height", PREVIEW_HEIGHT);
            std::vector<uint8_t> vecJpeg;
            OpsResult stResult = channelOf(p_objReq).objOps.snapshot(nWidth, nHeight, vecJpeg);
            if (!stResult.ok()) ctlThrowOps(stResult);
            p_objRes.status = 200;
            p_objRes.set_header("Cache-Control", "no-store");
            p_objRes.set_content(reinterpret_cast<const char*>(vecJpeg.data()), vecJpeg.size(), "image/jpeg");
        } catch (const CtlApiError& e) {
            ctlReplyError(p_objRes, e.nStatus, e.what(), e.objMore);
        }
    });
}
