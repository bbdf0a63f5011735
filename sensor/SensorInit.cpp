// SPDX-License-Identifier: Apache-2.0
// Initialisation and shutdown: init brings a constructed (or uinit-ed)
// controller to a running one in a fixed order; uinit stops the thread and
// releases everything init allocated.
#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>
#include "ISensorController.h"
#include "SensorRow.h"
#include "QVFile.h"
#include "QVMutex.h"
#include "SensorDebug.h"
#include "SensorFile.h"
#include "sy_system.h"

namespace {

// First-run values of scheme 1 on a plate-recognition camera: day/night off,
// short shutter, metering area and infrared set for reading plates.
struct KeyDefault {
    u32 key;
    s32 value;
};
const KeyDefault g_stLprScheme1[] = {
    {KEY_DN_MODE, 0}, {KEY_MAX_SHUTTER, 18}, {KEY_METER_AREA, 1}, {KEY_IR_MODE, 2}, {KEY_IR_MANUAL_STRG_NEAR, 40},
};

const int SHELL_TIMEOUT = 30;

// Hardware models whose small encoder-type-1 streams cannot carry Beaway.
const char* const g_szBeawayLimitedModels[] = {"Hi3516AV200", "Hi3516AV200Thermal"};
const int BEAWAY_ENCODER_TYPE = 1;
const int BEAWAY_MAX_HEIGHT = 255;

// Frame rates at which wide dynamic range cannot be offered.
bool isHighFrameRate(int p_nRate) { return 50 == p_nRate || 60 == p_nRate; }

bool isBeawayLimitedModel(const std::string& p_strModel) {
    for (const char* szModel : g_szBeawayLimitedModels)
        if (p_strModel == szModel) return true;
    return false;
}

// Sets the first entry of each listed key; keys the row lacks are skipped.
void applyDefaults(KeyVal* p_pRow, u32 p_nNum, const KeyDefault* p_pDefaults, size_t p_nDefaults) {
    for (size_t d = 0; d < p_nDefaults; ++d) {
        int nPos = findKeyInRow(p_pRow, p_nNum, p_pDefaults[d].key);
        if (nPos >= 0) p_pRow[nPos].value = p_pDefaults[d].value;
    }
}

// A plate-recognition camera is one of device type 8 whose module names no
// infrared option.
bool isLprModule(int p_nDeviceType, const char* p_szDetail) {
    return DeviceType::LPR == p_nDeviceType && NULL == std::strstr(p_szDetail, "(isInfrared=0)") &&
           NULL == std::strstr(p_szDetail, "(isInfrared=1)");
}

// A style that lists a key twice gives rows holding it twice; the first
// entry is the key's value everywhere (docs/controls.md). Said once per init,
// with the first key repeated and how many entries repeat one.
void reportRepeatedKeys(const KeyPosIndex& p_stIndex, const KeyVal* p_pRow, u32 p_nNum) {
    u32 nRepeats = 0;
    int nFirst = -1;
    u32 nAt = 0;
    for (u32 i = 1; i < p_nNum; ++i) {
        int nPos = findKeyPos(p_stIndex, p_pRow, p_nNum, p_pRow[i].key);
        if (nPos < 0 || static_cast<u32>(nPos) >= i) continue;
        if (0 == nRepeats++) {
            nFirst = nPos;
            nAt = i;
        }
    }
    SNS_ASSERT(0 == nRepeats, "each key once in the factory row",
               "key(%u) at positions %d and %u, %u later entries in all: the first entry holds the value\n",
               nRepeats ? p_pRow[nAt].key : 0u, nFirst, nAt, nRepeats);
}

}  // namespace

bool ISensorController::init(const ModuleConfigure& p_objModuleConfigure) {
    // A second init without uinit would leak every row and start the running
    // thread again: release the first one.
    if (NULL != m_ppUserKeyVal) uinit();

    setFlag(SNS_FLAG_INITING);
    clearFlag(SNS_FLAG_INITED);

    int nRet = initSysConf(m_nCameraID, p_objModuleConfigure, &m_stSysConf);
    SNS_ASSERT(SNS_SUCCESS == nRet, "SNS_SUCCESS == initSysConf(m_nCameraID,p_objModuleConfigure, &m_stSysConf)");
    // A scheme count like (max_scheme=-1) would overflow the row count and
    // allocate without bound: such a count is taken as absent.
    bool bSchemeSumSane = saneSchemeSum(m_stSysConf.nSchemeSum) == m_stSysConf.nSchemeSum;
    SNS_ASSERT(bSchemeSumSane, "m_stSysConf.nSchemeSum <= SCHEME_SUM_MAX", "nSchemeSum(%u)\n", m_stSysConf.nSchemeSum);
    m_stSysConf.nSchemeSum = saneSchemeSum(m_stSysConf.nSchemeSum);
    const u32 nSchemeSum = m_stSysConf.nSchemeSum;

    // The working arrays receive the factory row and whole rows later, so
    // they are sized by the style, never below the table's capacity.
    u32 nCapacity = std::max(m_nKeyCmdNum, countStyleSettings(m_stSysConf.szUIStyle));
    nCapacity = std::max(nCapacity, 1u);
    m_pFctKeyVal = static_cast<KeyVal*>(std::calloc(nCapacity, sizeof(KeyVal)));
    m_pstKeyValWork = static_cast<KeyVal*>(std::calloc(nCapacity, sizeof(KeyVal)));

    m_nKeyValSum = 0;
    nRet = getFctData(m_nCameraID, m_stSysConf.szUIStyle, m_pFctKeyVal, &m_nKeyValSum, m_bShowWDRFalg, nCapacity);
    SNS_ASSERT(
        SNS_SUCCESS == nRet,
        "SNS_SUCCESS == getFctData(m_nCameraID,m_stSysConf.szUIStyle, m_pFctKeyVal, &m_nKeyValSum,m_bShowWDRFalg)",
        "m_nKeyValSum(%d)\n", m_nKeyValSum);
    m_nKeyValSum = std::min(m_nKeyValSum, nCapacity);

    // One block for all rows; at least one entry so row pointers are never null.
    size_t nRowLen = m_nKeyValSum;
    size_t nBlock = std::max<size_t>((nSchemeSum + 1) * nRowLen, 1);
    KeyVal* pBlock = static_cast<KeyVal*>(std::calloc(nBlock, sizeof(KeyVal)));
    m_ppUserKeyVal = static_cast<KeyVal**>(std::calloc(nSchemeSum + 1, sizeof(KeyVal*)));
    for (u32 r = 0; r <= nSchemeSum; ++r) m_ppUserKeyVal[r] = pBlock + r * nRowLen;
    SNS_DBG("m_nKeyCmdNum(%d), m_nKeyValNum(%d)\n", m_nKeyCmdNum, m_nKeyValSum);

    // The factory row is the last row from now on and owns nothing.
    std::memcpy(m_ppUserKeyVal[nSchemeSum], m_pFctKeyVal, nRowLen * sizeof(KeyVal));
    std::free(m_pFctKeyVal);
    m_pFctKeyVal = m_ppUserKeyVal[nSchemeSum];
    // Without the index (no memory) the rows are scanned instead.
    buildKeyPosIndex(m_stKeyPos, m_pFctKeyVal, m_nKeyValSum);
    reportRepeatedKeys(m_stKeyPos, m_pFctKeyVal, m_nKeyValSum);

    // Other processes (the host tool, a factory tool) may use the same
    // flash tree: from the version check to the version store, their stores,
    // checks and removals wait, so none sees another's work half done.
    // Without the lock (a folder at its path, a read-only folder) nothing
    // is removed or stored: the schemes there are loaded as they are.
    std::optional<QVFileLock> objStoreLock;
    objStoreLock.emplace(SNS_STORE_LOCK);
    const bool bLocked = objStoreLock->held();
    SNS_ASSERT(bLocked, "QVFileLock(SNS_STORE_LOCK).held()",
               "lock_file(%s): no scheme or version file is removed or stored\n", SNS_STORE_LOCK);

    // Scheme files of another row layout are useless: delete them all. A
    // version file that cannot be read whole (older firmware, damaged flash:
    // every store of this library is a whole rename under the folder lock)
    // says nothing of the layout either, so the schemes are rebuilt.
    u32 nLocalVersion = 0;
    bool bVersionRead = SNS_SUCCESS == getVersion(&nLocalVersion);
    if (!bVersionRead) nLocalVersion = 0;  // a short read may have left part of a word
    if (bLocked && (!bVersionRead || nLocalVersion != m_nVersion)) {
        SNS_WARN(
            "check the sensor version,   local(%u) --> libmarvioto.so(%u), source the cmd: rm -rf "
            "/mnt/mtd/code/config*/sensor*\n",
            nLocalVersion, m_nVersion);
        sy_system(SNS_REMOVE_SCHEMES_CMD, SHELL_TIMEOUT);
    }

    MachineInfo objMachineInfo;
    SystemInfoParser::parseMachineInfo(SNS_MACHINE_INFO, objMachineInfo);
    DeviceType objDeviceType;
    objDeviceType.setDeviceTypeId(objMachineInfo.getDeviceType());
    if (isLprModule(objDeviceType.getDeviceTypeId(), m_stSysConf.moduleConfig.szDetail)) m_bLprMode = true;

    // The files below are each synced as they are stored; the folder that
    // holds their names once, after the version file, which is renamed
    // last: a file system that keeps its entry changes in order keeps the
    // new version only with the new schemes.
    std::optional<FolderSyncBatch> objSyncBatch;
    objSyncBatch.emplace();
    char szTmp[64];
    for (u32 s = 0; s < nSchemeSum; ++s) {
        schemeFileName(static_cast<int>(s), szTmp);
        const bool bThere = 0 == sy_access(szTmp, F_OK);
        if (!bThere && bLocked) {
            if (m_bLprMode && 1 == s) {
                std::memcpy(m_pstKeyValWork, m_pFctKeyVal, nRowLen * sizeof(KeyVal));
                applyDefaults(m_pstKeyValWork, m_nKeyValSum, g_stLprScheme1,
                              sizeof(g_stLprScheme1) / sizeof(g_stLprScheme1[0]));
                keyValToFile(szTmp, m_pstKeyValWork, m_nKeyValSum);
            } else {
                // First run: scheme 0 starts in plain mode; the change stays in
                // the factory row, so later files of this init hold it too.
                if (!m_bLprMode && 0 == s) setKeyValToCache(nSchemeSum, KEY_SCHEME_MODE, 0, true);
                keyValToFile(szTmp, m_pFctKeyVal, m_nKeyValSum);
            }
        }
        // A short file leaves factory values behind the records it holds.
        std::memcpy(m_ppUserKeyVal[s], m_pFctKeyVal, nRowLen * sizeof(KeyVal));
        if (bThere || bLocked) {
            keyValFromFile(szTmp, m_ppUserKeyVal[s], m_nKeyValSum);
            keyValMatchLayout(szTmp, m_ppUserKeyVal[s], m_pFctKeyVal, m_nKeyValSum);
        }

        if (0 == s) {
            u32 nMode = 0;
            if (-1 != getKeyValFromCache(0, KEY_SCHEME_MODE, nMode)) {
                m_bScheduleMode = 1 == nMode;
                m_bDNSchemeMode = 2 == nMode;
            }
        }
    }

    nRet = bLocked ? setVersion(m_nVersion) : SNS_SUCCESS;
    SNS_ASSERT(SNS_SUCCESS == nRet, "SNS_SUCCESS == setVersion(m_nVersion)", "m_nVersion(%d)\n", m_nVersion);
    objSyncBatch.reset();
    objStoreLock.reset();

    buildKeyCmdMap();

    m_pstKeyValTmp = static_cast<KeyVal*>(std::calloc(std::max(m_nKeyValSum, 1u), sizeof(KeyVal)));

    // With an automatic mode the first pass chooses the scheme.
    if (!m_bDNSchemeMode && !m_bScheduleMode) switch_to(0, false);
    sensorThread();

    bool bStarted = 0 != m_pSensorThread->start();
    SNS_ASSERT(bStarted, "m_pSensorThread->start()");

    m_bShowWDRFalg = true;
    setshowBeawayFalg(true);
    if (NULL != m_pVideoStreamModule) {
        std::vector<AVStreamParam> vecStreams;
        m_pVideoStreamModule->getAVStreamParams(vecStreams);
        bool bLimitedModel = isBeawayLimitedModel(objMachineInfo.getHardwareModel());
        for (const AVStreamParam& objStream : vecStreams) {
            if (isHighFrameRate(objStream.getFrameRate())) m_bShowWDRFalg = false;
            if (bLimitedModel && BEAWAY_ENCODER_TYPE == objStream.getVideoEncoderType() &&
                objStream.getVideoHeight() <= BEAWAY_MAX_HEIGHT)
                setshowBeawayFalg(false);
        }
    }

    clearFlag(SNS_FLAG_INITING);
    setFlag(SNS_FLAG_INITED);
    SNS_DBG("ISensorController::initSensor  success\n");
    return true;
}

void ISensorController::uinit() {
    // A host call, a switch or a factory reset under way on another thread
    // reads the rows: wait it out before anything is freed, and free under
    // the lock so a call arriving later finds no rows, as before init. The
    // factory reset calls this holding the lock already. The flag is read
    // under the lock: a reset's init clears it until it is done. The thread
    // is stopped under the lock too: a reset's init may have started it
    // again meanwhile, and two stops must not join it at once. Its pass
    // takes the lock only by TryLock, so the join never waits on this lock.
    std::optional<QVMutexManager> objGuard;
    if (!m_objMutex.IsHeldByCurrentThread()) objGuard.emplace(m_objMutex, __FILE__, __LINE__);
    if (!testFlag(SNS_FLAG_INITED)) return;
    setFlag(SNS_FLAG_UNINITING);

    int nRet = m_pSensorThread->stop();
    SNS_ASSERT(0 != nRet, "m_pSensorThread->stop()");
    // A host thread may be in a call that takes no lock (switch_to, the
    // apply loop, the cache): it reads the rows until it returns.
    while (m_nRowReaders.load() != 0) std::this_thread::yield();

    std::free(m_pstKeyValTmp);
    m_pstKeyValTmp = NULL;
    std::free(m_pKeyCmdMap);
    m_pKeyCmdMap = NULL;
    if (NULL != m_ppUserKeyVal) std::free(m_ppUserKeyVal[0]);
    std::free(m_ppUserKeyVal);
    m_ppUserKeyVal = NULL;
    std::free(m_pstKeyValWork);
    m_pstKeyValWork = NULL;
    freeKeyPosIndex(m_stKeyPos);

    uinitSysConf(&m_stSysConf);

    m_nParamMode = 1;
    m_nLastScheme = -1;
    m_nCurScheme = -1;
    m_nKeyValSum = 0;
    m_ppUserKeyVal = NULL;
    m_pFctKeyVal = NULL;
    clearFlag(SNS_FLAG_UNINITING);
}
