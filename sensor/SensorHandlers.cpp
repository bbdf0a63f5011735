// SPDX-License-Identifier: Apache-2.0
// Composite key handlers: keys that need more than one ISP command, that the
// video module must hear of as well, or that depend on a sibling key.
#include "ISensorController.h"
#include "SensorDebug.h"
#include "SensorRecords.h"
#include "ia_ioctrl.h"

namespace {

s32& valueAt(void* p_pVal) { return *static_cast<s32*>(p_pVal); }

// With Beaway on, the picture is turned, so horizontal and vertical mirror
// trade places; other modes (off, both) stay as they are.
u32 effectiveMirror(u32 p_nMirror, u32 p_nBeaway) {
    if (p_nBeaway == 0) return p_nMirror;
    if (p_nMirror == 1) return 2;
    if (p_nMirror == 2) return 1;
    return p_nMirror;
}

// A value pointer that is null is refused before anything is sent, as the
// gateway's ISP refuses it: -1, and a report naming the handler.
bool nullValue(const void* p_pVal, const char* p_szHandler) {
    SNS_ASSERT(p_pVal != nullptr, "NULL != p_pVal", "%s\n", p_szHandler);
    return p_pVal == nullptr;
}

}  // namespace

int ISensorController::doHwdr(u32 p_nKey, u32 p_nDir, void* p_pVal) {
    if (nullValue(p_pVal, "ISensorController::doHwdr")) return -1;
    if (!m_bShowWDRFalg.load()) {
        valueAt(p_pVal) = 0;
        return SNS_SUCCESS;
    }
    notifyToVideo(VIDEO_CMD_WDR_CHANGE, 0);
    int nRet = notifyToVideo(static_cast<int>(p_nKey), valueAt(p_pVal));
    int nIspRet = doIaCmd(p_nKey, p_nDir, p_pVal);
    SNS_ASSERT(SNS_SUCCESS == nIspRet, "SNS_SUCCESS == doIaCmd(p_nKey, p_nDir, p_pVal)");
    notifyToVideo(VIDEO_CMD_WDR_CHANGE, 1);
    return nRet;
}

int ISensorController::doImageAdjust(u32 p_nKey, u32 p_nDir, void* p_pVal) {
    if (nullValue(p_pVal, "ISensorController::doImageAdjust")) return -1;
    int nIspRet = doIaCmd(p_nKey, p_nDir, p_pVal);
    SNS_ASSERT(SNS_SUCCESS == nIspRet, "SNS_SUCCESS == doIaCmd(p_nKey, p_nDir, p_pVal)");
    return notifyToVideo(static_cast<int>(p_nKey), valueAt(p_pVal));
}

int ISensorController::doDIS(u32 p_nKey, u32 p_nDir, void* p_pVal) {
    if (nullValue(p_pVal, "ISensorController::doDIS")) return -1;
    int nVideoRet = notifyToVideo(static_cast<int>(p_nKey), valueAt(p_pVal));
    SNS_ASSERT(SNS_SUCCESS == nVideoRet, "SNS_SUCCESS == notifyToVideo(p_nKey, *(u32*)p_pVal)");
    return doIaCmd(p_nKey, p_nDir, p_pVal);
}

int ISensorController::doIaCmd_PanoTuning(u32 p_nKey, u32 /*p_nDir*/, void* p_pVal) {
    if (nullValue(p_pVal, "ISensorController::doIaCmd_PanoTuning")) return -1;
    // Panorama tuning lives in the video pipeline alone.
    int nVideoRet = notifyToVideo(static_cast<int>(p_nKey), valueAt(p_pVal));
    SNS_ASSERT(SNS_SUCCESS == nVideoRet, "SNS_SUCCESS == notifyToVideo(nKey, nVal)");
    return SNS_SUCCESS;
}

int ISensorController::doMirror(u32 p_nKey, u32 p_nDir, void* p_pVal) {
    if (nullValue(p_pVal, "ISensorController::doMirror")) return -1;
    u32 nUser = static_cast<u32>(valueAt(p_pVal));
    u32 nBeaway = 0;
    getKeyValFromCache(static_cast<u32>(m_nCurScheme.load()), KEY_BEAWAY, nBeaway);
    // Sent in a copy: the row keeps the mode the user chose.
    u32 nMirror = effectiveMirror(nUser, nBeaway);
    SNS_DBG("nMirror(%u --> %u), nBeaway:%u\n", nUser, nMirror, nBeaway);
    int nVideoRet = notifyToVideo(static_cast<int>(p_nKey), static_cast<int>(nMirror));
    SNS_ASSERT(SNS_SUCCESS == nVideoRet, "SNS_SUCCESS == notifyToVideo(p_nKey, nMirror)");
    return doIaCmd(p_nKey, p_nDir, &nMirror);
}

int ISensorController::doBeaway(u32 p_nKey, u32 p_nDir, void* p_pVal) {
    if (nullValue(p_pVal, "ISensorController::doBeaway")) return -1;
    if (!getshowBeawayFalg()) {
        valueAt(p_pVal) = 0;
        return SNS_SUCCESS;
    }
    u32 nBeaway = static_cast<u32>(valueAt(p_pVal));
    u32 nMirror = 0;
    getKeyValFromCache(static_cast<u32>(m_nCurScheme.load()), KEY_MIRROR, nMirror);
    nMirror = effectiveMirror(nMirror, nBeaway);
    int nVideoRet = notifyToVideo(IA_CMD_UI_MIRROR, static_cast<int>(nMirror));
    SNS_ASSERT(SNS_SUCCESS == nVideoRet, "SNS_SUCCESS == notifyToVideo(IA_CMD_UI_MIRROR, nMirror)");
    nVideoRet = notifyToVideo(static_cast<int>(p_nKey), static_cast<int>(nBeaway));
    SNS_ASSERT(SNS_SUCCESS == nVideoRet, "SNS_SUCCESS == notifyToVideo(p_nKey, nBeaway)");
    return doIaCmd(p_nKey, p_nDir, &nBeaway);
}

int ISensorController::doDNThr(u32 p_nKey, u32 p_nDir, void* p_pVal) {
    if (nullValue(p_pVal, "ISensorController::doDNThr")) return -1;
    // The ISP takes all three thresholds at once: the siblings come from the row.
    // The command's own field is the caller's value and is not looked up.
    u32 nCur = static_cast<u32>(m_nCurScheme.load());
    u32 nVal = static_cast<u32>(valueAt(p_pVal));
    dn_thr_st stThr = {0, 0, 0};
    const struct {
        u32 nKey;
        u32& nField;
    } astFields[] = {
        {KEY_DTN_THR, stThr.d2n_thr},
        {KEY_NTD_THR, stThr.n2d_thr},
        {KEY_DN_SENSITIVITY, stThr.dn_sensitivity},
    };
    for (const auto& stField : astFields) {
        if (p_nKey == stField.nKey)
            stField.nField = nVal;
        else
            getKeyValFromCache(nCur, stField.nKey, stField.nField);
    }

    SNS_DBG_RAW("m_nCurScheme(%u) dn_thr_st.d2n_thr(%u) dn_thr_st.n2d_thr(%u)  dn_thr_st.dn_sensitivity(%u)\n", nCur,
                stThr.d2n_thr, stThr.n2d_thr, stThr.dn_sensitivity);
    int nRet = doIaCmd(p_nKey, p_nDir, &stThr);
    // Restoring replays the last saved thresholds; a refusal must not stop it.
    if (testFlag(SNS_FLAG_RESTORING)) return SNS_SUCCESS;
    return nRet;
}

int ISensorController::doDNTime(u32 p_nKey, u32 p_nDir, void* p_pVal) {
    if (nullValue(p_pVal, "ISensorController::doDNTime")) return -1;
    u32 nCur = static_cast<u32>(m_nCurScheme.load());
    u32 nVal = static_cast<u32>(valueAt(p_pVal));
    dn_time_st stTime = {0, 0, 0, 0};
    const struct {
        u32 nKey;
        u32& nField;
    } astFields[] = {
        {KEY_DTN_H, stTime.d2n_hour},
        {KEY_DTN_M, stTime.d2n_min},
        {KEY_NTD_H, stTime.n2d_hour},
        {KEY_NTD_M, stTime.n2d_min},
    };
    // Any command other than the first three stands for the last field.
    const u32 nOwnKey = (KEY_DTN_H == p_nKey || KEY_DTN_M == p_nKey || KEY_NTD_H == p_nKey) ? p_nKey : KEY_NTD_M;
    for (const auto& stField : astFields) {
        if (nOwnKey == stField.nKey)
            stField.nField = nVal;
        else
            getKeyValFromCache(nCur, stField.nKey, stField.nField);
    }

    SNS_DBG_RAW(
        "m_nCurScheme(%u) dn_time_st.d2n_hour(%u) dn_time_st.d2n_min(%u) dn_time_st.n2d_hour(%u) "
        "dn_time_st.n2d_min(%u) \n",
        nCur, stTime.d2n_hour, stTime.d2n_min, stTime.n2d_hour, stTime.n2d_min);
    return doIaCmd(p_nKey, p_nDir, &stTime);
}
