// SPDX-License-Identifier: Apache-2.0
// Controller record: construction, destruction and the small accessors.
#include <cstdio>
#include <cstring>
#include "ISensorController.h"
#include "SensorDebug.h"
#include "SensorEventHub.h"

// Sets up and tears down a controller and gives small accessors over its state. The constructor
// leaves the scheme rows and key tables null, creates the sensor thread object and reads the
// machine info that setChannelID() later consults. The destructor runs uinit() if anything is
// still held, then removes the thread and last the event hub. The Beaway flag is shared by the
// whole process, while the WDR flag belongs to one controller.
bool g_bShoWBeawayFalg = true;

// Shared by every controller of the process and read from sensor threads:
// stored and loaded atomically.
void setshowBeawayFalg(bool p_bShow) { __atomic_store_n(&g_bShoWBeawayFalg, p_bShow, __ATOMIC_RELAXED); }

bool getshowBeawayFalg() { return __atomic_load_n(&g_bShoWBeawayFalg, __ATOMIC_RELAXED); }

ISensorController::ISensorController()
    : m_nCameraID(1),
      m_pSensorThread(nullptr),
      m_nLastScheme(-1),
      m_nCurScheme(-1),
      m_nParamMode(1),
      m_ppUserKeyVal(nullptr),
      m_pstKeyValTmp(nullptr),
      m_pFctKeyVal(nullptr),
      m_nKeyValSum(0),
      m_pstKeyValWork(nullptr),
      m_pKeyCmdMap(nullptr),
      m_nVersion(8),
      m_pVideoStreamModule(nullptr),
      m_nFlags(0),
      m_nKeyCmdNum(150),
      m_nLastSchedule(255),
      m_bLprMode(false),
      m_bShowWDRFalg(true),
      m_bScheduleMode(false),
      m_bDNSchemeMode(false),
      m_stKeyPos{nullptr, 0},
      m_pEventHub(nullptr),
      m_nRowReaders(0) {
    // Not filled until init; zeroed so that early readers see no garbage.
    std::memset(&m_stSysConf, 0, sizeof(m_stSysConf));

    // The thread's work callback is bound to this object, so the thread must be stopped before the
    // object goes away; the other two callbacks do nothing.
    function<int> objRun(this, &ISensorController::sensorThread);
    function<int> objInit(&GThread::emptyFun);
    function<int> objUninit(&GThread::emptyFun);
    m_pSensorThread = new GThread(objRun, "SensorThread", objInit, objUninit);

    m_nFlags.store(0);
    SystemInfoParser::parseMachineInfo(SNS_MACHINE_INFO, m_objMachineInfo);
}

ISensorController::~ISensorController() {
    // A host that forgets uinit would leak every row, table and text:
    // release them here (uinit releases nothing twice).
    if (m_ppUserKeyVal != nullptr || m_pKeyCmdMap != nullptr || m_stSysConf.szUIStyle != nullptr) uinit();
    if (m_pSensorThread != nullptr) {
        // Stopped before it is deleted, because its callback runs on this controller's members.
        m_pSensorThread->stop();
        delete m_pSensorThread;
        m_pSensorThread = nullptr;
    }
    SensorEventAccess::destroyHub(*this);
}

void ISensorController::setChannelID(int p_nChannelID) {
    m_nCameraID = p_nChannelID;
    // On this device type the argument is overridden: setChannelID(1) still leaves the camera ID
    // at 2.
    if (m_objMachineInfo.getDeviceType() == DeviceType::THERMAL_DOUBLE_SENSOR_DEVICE) m_nCameraID = 2;
}

// Gives 0 until m_stSysConf is filled, since the constructor zeroes it.
int ISensorController::getSensorType() { return m_stSysConf.moduleConfig.nModuleId; }

int ISensorController::getSensorStatus() { return testFlag(SNS_FLAG_INITED) ? 1 : 0; }

void ISensorController::printDebugMsg() {}

// Keeps the pointer, not a copy, so the module must outlive its use here.
void ISensorController::setVideoStreamModule(const VideoStreamModule* p_pVideoStreamModule) {
    m_pVideoStreamModule = p_pVideoStreamModule;
}

void ISensorController::setShowWDRFalg(bool p_bShow) { m_bShowWDRFalg.store(p_bShow); }

bool ISensorController::getShowWDRFalg(bool& p_bShow) {
    p_bShow = m_bShowWDRFalg.load();
    return true;
}

void ISensorController::setShowBeawayFalg(bool p_bShow) { setshowBeawayFalg(p_bShow); }

bool ISensorController::getShowBeawayFalg(bool& p_bShow) {
    p_bShow = getshowBeawayFalg() ? true : false;
    return true;
}

int ISensorController::getSensorZoomFocusParam(SensorZoomFocusParam& p_objParam) {
    p_objParam = m_objZoomFocusParam;
    return SNS_SUCCESS;
}

int ISensorController::setSensorZoomFocusParam(SensorZoomFocusParam& p_objParam) {
    m_objZoomFocusParam = p_objParam;
    return SNS_SUCCESS;
}

// p_szOut must hold at least 64 bytes; a longer name is cut, still terminated.
void ISensorController::schemeFileName(int p_nScheme, char* p_szOut) const {
    std::snprintf(p_szOut, 64, isThermalChannel() ? SNS_THERMAL_SCHEME_FILE : SNS_SCHEME_FILE, p_nScheme);
}

// Returns -1 when no rows exist or no valid scheme is current. Row nSchemeSum, the factory scheme,
// is valid: with a sum of 4, rows 0 to 4 pass and 5 gives -1. The scheme is loaded once, so the
// value checked is the value returned.
int ISensorController::curRow() const {
    int nCur = m_nCurScheme.load();
    if (m_ppUserKeyVal == nullptr || nCur < 0 || static_cast<u32>(nCur) > m_stSysConf.nSchemeSum) return -1;
    return nCur;
}
