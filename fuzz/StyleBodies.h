// SPDX-License-Identifier: Apache-2.0
// Fuzz bodies of the UI style pipeline: the merge with a diversity text, and
// the dynamic style with the factory row taken from it.
#pragma once
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "FuzzSupport.h"
#include "SensorFile.h"
#include "SensorKeyVal.h"
#include "sensor.h"

namespace fuzz {

// Option bits of the first byte.
enum : uint8_t {
    OPT_TRACES = 0x01,       // every trace form on
    OPT_SHOW_WDR = 0x02,     // the WDR flag of getDnaStyle and getFctData
    OPT_SHOW_BEAWAY = 0x04,  // g_bShoWBeawayFalg
    OPT_FAIL_LIST = 0x08,    // the ISP refuses the command list once
    OPT_FAIL_RANGE = 0x10,   // the ISP refuses the first range query once
};

// Detail text used when the input brings none.
const char* const DEFAULT_DETAIL = "(max_scheme=4)(isInfrared=1)(sensor=imx290)(lens=L2812)";

// Flags byte, then style, diversity and detail texts cut at NULs.
inline Failure styleMerge(const uint8_t* p_pData, size_t p_nSize) {
    freshWorld();
    Flags stFlags = takeFlags(p_pData, p_nSize);
    setTraces(stFlags.has(OPT_TRACES));
    std::vector<std::string> vecParts = splitParts(stFlags.pRest, stFlags.nRest, 3);

    ModuleConfig stModule;
    std::memset(&stModule, 0, sizeof(stModule));
    const std::string strDetail = vecParts[2].empty() ? DEFAULT_DETAIL : vecParts[2].c_str();
    std::strncpy(stModule.szDetail, strDetail.c_str(), sizeof(stModule.szDetail) - 1);

    // The style is a heap text the merge may replace; the diversity text
    // ends at a guard page.
    char* szStyle = strdup(vecParts[0].c_str());
    GuardedText objDiv(vecParts[1]);
    int nRet = mergeStyle(&stModule, &szStyle, objDiv.get());
    Failure szFail = nullptr;
    if (nRet != SNS_SUCCESS)
        szFail = "mergeStyle returns SNS_SUCCESS";
    else if (!szStyle)
        szFail = "mergeStyle leaves a style text";
    else if (std::strlen(szStyle) > 0 && vecParts[0].empty() && vecParts[1].empty())
        szFail = "an empty style merges to an empty text";
    std::free(szStyle);
    return szFail;
}

// Ranges the simulated ISP can give, one per bit of the second byte: the
// three keep-value settings, a plain list, an empty list, a full list, and
// the two ids the display flags remove.
struct FuzzRange {
    u32 nCmd;
    s32 nDefault;
    std::vector<s32> vecItems;
};

inline const std::vector<FuzzRange>& fuzzRanges() {
    static const std::vector<FuzzRange> s_vecRanges = [] {
        std::vector<s32> vecFull;
        for (s32 i = 0; i < IA_DYNAMIC_ITEMS_MAX; ++i) vecFull.push_back(i);
        return std::vector<FuzzRange>{
            {KEY_MAX_SHUTTER, 1, {1, 3, 5}},
            {KEY_FIX_SHUTTER, 100, {100, 4}},
            {KEY_AUTO_FOCUS_NEAR_LIMIT, 2, {0, 2, 100}},
            {KEY_BRIGHTNESS, 60, {0, 2}},
            {2337, -7, {}},
            {KEY_HLC_SWITCH, 63, vecFull},
            {KEY_EMPTY1, 0, {0}},
            {KEY_EMPTY2, 1, {-1, 1}},
        };
    }();
    return s_vecRanges;
}

// Flags byte, range byte, then the style text: getDnaStyle, then getFctData
// into an array sized by countStyleSettings, then keyval_correct of the row.
inline Failure dnaStyle(const uint8_t* p_pData, size_t p_nSize) {
    freshWorld();
    Flags stFlags = takeFlags(p_pData, p_nSize);
    Flags stRanges = takeFlags(stFlags.pRest, stFlags.nRest);
    setTraces(stFlags.has(OPT_TRACES));
    g_bShoWBeawayFalg = stFlags.has(OPT_SHOW_BEAWAY);
    const bool bShowWDR = stFlags.has(OPT_SHOW_WDR);
    const std::vector<FuzzRange>& vecRanges = fuzzRanges();
    for (size_t i = 0; i < vecRanges.size(); ++i) {
        if (stRanges.nBits & (1u << i))
            sim::setIspRange(0, vecRanges[i].nCmd, vecRanges[i].nDefault, vecRanges[i].vecItems);
    }
    if (stFlags.has(OPT_FAIL_LIST)) sim::failIsp(IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET, -1);
    for (size_t i = 0; stFlags.has(OPT_FAIL_RANGE) && i < vecRanges.size(); ++i) {
        if (stRanges.nBits & (1u << i)) {
            sim::failIsp(vecRanges[i].nCmd, IA_CMD_OPT_GET_PARAM_RNAGE, -1);
            break;
        }
    }

    // The style as a C string ending at a guard page.
    GuardedText objStyle(std::string(reinterpret_cast<const char*>(stRanges.pRest), stRanges.nRest));
    char* szStyle = objStyle.get();

    std::string strOut = "prefix";
    if (getDnaStyle(1, szStyle, strOut, bShowWDR) != SNS_SUCCESS) return "getDnaStyle returns SNS_SUCCESS";
    if (strOut.compare(0, 6, "prefix") != 0) return "getDnaStyle appends to its output";

    // Room for every setting of the given style and one more, exactly, on the
    // heap: a write past it is an overflow.
    const u32 nSettings = countStyleSettings(szStyle);
    const u32 nCapacity = nSettings + 1;
    std::unique_ptr<KeyVal[]> pRow(new KeyVal[nCapacity]());
    u32 nNum = 0xFFFFFFFFu;
    int nRet = getFctData(1, szStyle, pRow.get(), &nNum, bShowWDR, nCapacity);
    if (nRet != SNS_SUCCESS) return "getFctData returns SNS_SUCCESS";
    // The ISP's defaults can give a "value" to elements that had only an "id",
    // so the trimmed style may hold more settings than the style: the array
    // is then full and the surplus refused, never written past its end.
    if (nNum > nCapacity) return "getFctData stays within the capacity";
    if (keyval_correct(0, pRow.get(), nNum) != SNS_SUCCESS) return "keyval_correct returns SNS_SUCCESS";
    return nullptr;
}

}  // namespace fuzz
