// SPDX-License-Identifier: Apache-2.0
// Fuzz body of a whole start over fuzzed flash: init, a change stored with
// flush, and a second init that must find it, so the style pipeline, the
// version check and the scheme files are fuzzed together.
#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include "ControllerBodies.h"
#include "FuzzSupport.h"
#include "SensorKeyVal.h"
#include "StyleBodies.h"

namespace fuzz {

// The files of one input, in frame order.
const char* const INIT_STYLE = "/hd1/moduleConfig/sensorConfig/style/Style.xml";
const char* const INIT_DIVERSITY = "/hd1/moduleConfig/sensorConfig/styleDiversity/StyleDiversity.xml";
const u32 INIT_SCHEMES = 4;
enum { FRAME_STYLE, FRAME_DIVERSITY, FRAME_VERSION, FRAME_SCHEME0, INIT_FRAMES = FRAME_SCHEME0 + INIT_SCHEMES };

enum : uint8_t {
    OPT_INIT_TRACES = 0x01,
    OPT_INIT_RANGES = 0x02,  // the simulated ISP reports the fuzz ranges
    // The upper four bits choose which setting of the row is changed.
};

inline std::string schemePath(u32 p_nScheme) {
    char sz[64];
    std::snprintf(sz, sizeof(sz), SNS_SCHEME_FILE, static_cast<int>(p_nScheme));
    return sz;
}

// The current row as getAllParameters gives it.
inline std::vector<KeyVal> currentRow(ISensorController& p_objCtl) {
    std::string strAll;
    if (!p_objCtl.getAllParameters(strAll)) return {};
    std::vector<KeyVal> vecRow(strAll.size() / 5 + 1);
    u32 nNum = 0;
    keyval_str2st(strAll, vecRow.data(), &nNum, static_cast<u32>(vecRow.size()));
    vecRow.resize(nNum);
    return vecRow;
}

// A controller of channel 1 of the box camera, initialised.
inline std::unique_ptr<ISensorController> startController(const sim::SimVideoStreamModule& p_objVideo, bool& p_bInit) {
    std::unique_ptr<ISensorController> pCtl(new ISensorController());
    pCtl->setChannelID(1);
    pCtl->setVideoStreamModule(&p_objVideo);
    p_bInit = pCtl->init(ModuleConfigure(1, "sensor=imx290", "(max_scheme=4)(isInfrared=1)(hasWDR=1)"));
    return pCtl;
}

// Flags byte, then framed files: style, diversity, version, schemes 0 to 3.
inline Failure wholeInit(const uint8_t* p_pData, size_t p_nSize) {
    freshWorld();
    Flags stFlags = takeFlags(p_pData, p_nSize);
    setTraces(stFlags.has(OPT_INIT_TRACES));
    if (stFlags.has(OPT_INIT_RANGES)) {
        for (const FuzzRange& stRange : fuzzRanges())
            sim::setIspRange(0, stRange.nCmd, stRange.nDefault, stRange.vecItems);
    }
    std::error_code ec;
    std::filesystem::remove_all(sim::hostPath("/mnt/mtd/code/config_file"), ec);
    std::vector<Frame> vecFrames = splitFrames(stFlags.pRest, stFlags.nRest, INIT_FRAMES);
    const std::string arrPaths[INIT_FRAMES] = {INIT_STYLE,    INIT_DIVERSITY, SNS_VERSION_FILE, schemePath(0),
                                               schemePath(1), schemePath(2),  schemePath(3)};
    for (size_t i = 0; i < INIT_FRAMES; ++i) {
        if (vecFrames[i].bPresent)
            writeSysFile(arrPaths[i], vecFrames[i].strContent);
        else
            removeSysFile(arrPaths[i]);
    }
    writeSysFile(SNS_MACHINE_INFO, "deviceType=1\nhardwareModel=Hi3516AV100\nhardwareCode=IPC-A100\n");

    sim::SimVideoStreamModule objVideo;
    bool bInit = false;
    std::unique_ptr<ISensorController> pCtl = startController(objVideo, bInit);
    if (!bInit) return "init completes over any flash";
    const std::vector<KeyVal> vecRow = currentRow(*pCtl);
    for (u32 s = 0; s < INIT_SCHEMES; ++s) {
        if (!std::filesystem::exists(sim::hostPath(schemePath(s)), ec)) return "init leaves every scheme file";
    }

    // One setting of the current user scheme changed and stored.
    int nScheme = -1;
    pCtl->getParamScheme(nScheme);
    bool bStored = false;
    u32 nKey = 0;
    u32 nStoredValue = 0;
    const size_t nFirstPlain = SNS_ROW_POS_END_MIN + 1;
    if (nScheme >= 0 && static_cast<u32>(nScheme) < INIT_SCHEMES && vecRow.size() > nFirstPlain) {
        const KeyVal& stPick = vecRow[nFirstPlain + (stFlags.nBits >> 4) % (vecRow.size() - nFirstPlain)];
        nKey = stPick.key;
        if (pCtl->setParameter(static_cast<int>(nKey), stPick.value ^ 1, true) == SNS_SUCCESS &&
            pCtl->getKeyValFromCache(static_cast<u32>(nScheme), nKey, nStoredValue) >= 0 &&
            pCtl->flush() == SNS_SUCCESS) {
            bStored = true;
            if (std::filesystem::file_size(sim::hostPath(schemePath(nScheme)), ec) != vecRow.size() * sizeof(KeyVal))
                return "a flushed scheme file holds the whole row";
        }
    }
    pCtl->uinit();
    pCtl.reset();

    // The next start over the same flash: same rows, the stored value found.
    pCtl = startController(objVideo, bInit);
    if (!bInit) return "a second init completes";
    u32 nFound = 0;
    if (bStored && (pCtl->getKeyValFromCache(static_cast<u32>(nScheme), nKey, nFound) < 0 || nFound != nStoredValue))
        return "a flushed value is there at the next start";
    int nNow = -1;
    pCtl->getParamScheme(nNow);
    if (nNow == nScheme && currentRow(*pCtl).size() != vecRow.size())
        return "the next start has rows of the same length";
    pCtl->uinit();
    return nullptr;
}

}  // namespace fuzz
