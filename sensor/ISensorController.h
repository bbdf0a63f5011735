// SPDX-License-Identifier: Apache-2.0
// Image-sensor controller of one camera channel: owns every image setting,
// keeps the user schemes on flash and the factory scheme derived from the UI
// style, applies the current scheme to the ISP and switches schemes in a
// background thread. See docs/integration.md for the host's sequence.
#pragma once
#include <atomic>
#include <cstddef>
#include <string>
#include <vector>
#include "GThread.h"
#include "MachineInfo.h"
#include "ModuleConfigure.h"
#include "QVMutex.h"
#include "SensorKeys.h"
#include "SensorTypes.h"
#include "SensorZoomFocusParam.h"
#include "VideoStreamModule.h"
#include "ia_ioctrl.h"
#include "sensor.h"

class ISensorController;

// Handler form of the key-command table: (ISP command, direction, value) -> 0 on success.
typedef int (ISensorController::*SensorKeyHandler)(u32 p_nKey, u32 p_nDir, void* p_pVal);

// One entry of the key-command map.
struct keycmd {
    u32 key;
    u32 ia_cmd;
    SensorKeyHandler func;
    char key_name[32];
    char func_name[64];
};

// Bits of m_nFlags: initing_flag, uniniting_flag, inited_flag,
// resetting_flag, restoring_flag, switching_flag.
inline constexpr u32 SNS_FLAG_INITING = 1u << 0;
inline constexpr u32 SNS_FLAG_UNINITING = 1u << 1;
inline constexpr u32 SNS_FLAG_INITED = 1u << 2;
inline constexpr u32 SNS_FLAG_RESETTING = 1u << 3;
inline constexpr u32 SNS_FLAG_RESTORING = 1u << 4;
inline constexpr u32 SNS_FLAG_SWITCHING = 1u << 5;
// A reset, a restore or a switch is running: no other switch may start.
inline constexpr u32 SNS_FLAG_BUSY_MASK = SNS_FLAG_RESETTING | SNS_FLAG_RESTORING | SNS_FLAG_SWITCHING;
// One-shot user actions are dropped while one of these is set.
inline constexpr u32 SNS_FLAG_REPLAY_MASK = SNS_FLAG_INITING | SNS_FLAG_BUSY_MASK;

// Scheme file names are formats of the scheme number.
inline constexpr char SNS_SCHEME_FILE[] = "/mnt/mtd/code/config_file/sensor%d.cfg";
inline constexpr char SNS_THERMAL_SCHEME_FILE[] = "/mnt/mtd/code/config_file/sensor-thermal%d.cfg";
inline constexpr char SNS_VERSION_FILE[] = "/mnt/mtd/code/config_file/snsversion.cfg";
// Lock file of the scheme folder (docs/file-formats.md): every process
// storing, checking the version or removing schemes holds its flock. The
// name must not match the delete command's pattern.
inline constexpr char SNS_STORE_LOCK[] = "/mnt/mtd/code/config_file/snsstore.lock";
inline constexpr char SNS_MACHINE_INFO[] = "/mnt/mtd/code/factory_setting/machineinfo.ini";
inline constexpr char SNS_MODULE_CONFIG[] = "/hd1/moduleConfig/moduleConfig.xml";
inline constexpr char SNS_REMOVE_SCHEMES_CMD[] = "rm -rf /mnt/mtd/code/config*/sensor*";
// Words of the largest ISP record (the range record). A command number that
// comes from the host may be one the ISP reads or answers as a whole record,
// so its value travels at the head of this much zeroed room.
inline constexpr size_t SNS_ISP_RECORD_WORDS = sizeof(ia_dynamic_params_attr_st) / sizeof(s32);

// Process-wide: the Beaway item is offered (shared by every controller).
extern SNS_EXPORT bool g_bShoWBeawayFalg;
SNS_EXPORT void setshowBeawayFalg(bool p_bShow);
SNS_EXPORT bool getshowBeawayFalg();

// Pointer-sized words of ISensorController's reserved block: 256 bytes on a
// 64-bit host, 128 on the ARMv7 camera.
inline constexpr size_t SNS_RESERVED_WORDS = 32;

struct SensorControllerProbe;  // test-only access to the private record
struct SensorControlsAccess;   // the control descriptors read the rows (SensorControls.h)
struct SensorEventAccess;      // the change-event hooks reach the hub (SensorEventHub.h)
class SensorEventHub;          // subscribers of the change events (SensorEvents.h)

class SNS_EXPORT ISensorController {
public:
    ISensorController();
    ~ISensorController();
    ISensorController(const ISensorController&) = delete;
    ISensorController& operator=(const ISensorController&) = delete;

    // ---- lifecycle ----
    bool init(const ModuleConfigure& p_objModuleConfigure);
    void uinit();
    bool resetParameters();
    void setChannelID(int p_nChannelID);
    void setVideoStreamModule(const VideoStreamModule* p_pVideoStreamModule);
    int getSensorType();
    int getSensorStatus();
    void printDebugMsg();

    // ---- display flags and zoom/focus parameters ----
    void setShowWDRFalg(bool p_bShow);
    bool getShowWDRFalg(bool& p_bShow);
    void setShowBeawayFalg(bool p_bShow);
    bool getShowBeawayFalg(bool& p_bShow);
    int getSensorZoomFocusParam(SensorZoomFocusParam& p_objParam);
    int setSensorZoomFocusParam(SensorZoomFocusParam& p_objParam);

    // ---- dispatch ----
    int doIaCmd(u32 p_nKey, u32 p_nDir, void* p_pVal);
    int doIaCmd_User(u32 p_nKey, u32 p_nDir, void* p_pVal);
    int notifyToVideo(int p_nCmd, int p_nVal);
    int findFromKeyCmdMap(const keycmd* p_pKeyCmdMap, u32 p_nKey, keycmd& p_stKeyCmd);
    int setParameters(KeyVal* p_pKeyval, u32 p_nKeyValNum, bool p_bRecord);
    int doHwdr(u32 p_nKey, u32 p_nDir, void* p_pVal);
    int doImageAdjust(u32 p_nKey, u32 p_nDir, void* p_pVal);
    int doDIS(u32 p_nKey, u32 p_nDir, void* p_pVal);
    int doIaCmd_PanoTuning(u32 p_nKey, u32 p_nDir, void* p_pVal);
    int doMirror(u32 p_nKey, u32 p_nDir, void* p_pVal);
    int doBeaway(u32 p_nKey, u32 p_nDir, void* p_pVal);
    int doDNThr(u32 p_nKey, u32 p_nDir, void* p_pVal);
    int doDNTime(u32 p_nKey, u32 p_nDir, void* p_pVal);
    int setKeyValToCache(u32 p_nScheme, u32 p_nKey, u32 p_nVal, bool p_bAnyRow);
    int getKeyValFromCache(u32 p_nScheme, u32 p_nKey, u32& p_nVal);
    bool isKeyValSame(const KeyVal& p_stKeyVal);

    // ---- schemes ----
    // p_bAll false applies only what differs from the previous scheme.
    int switch_to(int nScheme, bool p_bAll = false);
    int LPR_switch_to(int nScheme);
    int judgeCurScheme(int& nScheme, int& nSchedule);
    bool setParamScheme(int p_nScheme);
    bool getParamScheme(int& p_nScheme);
    bool setParamMode(int p_nMode);
    bool getParamMode(int& p_nMode);
    // One pass of the background worker.
    int sensorThread();

    // ---- single parameters ----
    bool getParameter(int p_nKey, int& p_nVal);
    int setParameter(int p_nKey, int p_nVal, bool p_bRecord);
    bool getBeaway(int& p_nVal);
    bool getMirrorValue(int& p_nVal);
    bool setMirrorMode(int p_nMode);
    bool setDNMode(int p_nMode);
    bool setIRSwitch(int p_nVal);
    bool getIRSwitch(int& p_nVal);
    bool setWhiteSwitch(int p_nVal);
    bool getWhiteSwitch(int& p_nVal);
    bool setWhiteMode(int p_nVal);
    bool getWhiteMode(int& p_nVal);

    // ---- parameter strings ----
    int setParameters(const std::string& p_strParameters, bool p_bRecord);
    bool getAllParameters(std::string& p_strParameters);
    bool getParameters(const std::string& p_strIds, std::string& p_strParameters);
    bool parseSensorParameter(const std::string& p_strIds, std::vector<std::string>& p_vecItems);
    int SensorCheck(std::string& p_strCheck);
    bool getCmdExecStatus(int p_nCmd, int& p_nValue);

    // ---- save and restore ----
    int flush();
    int paramCheck();
    int restore(int p_nKey);
    bool restoreAeMode();
    bool resetToLastParameters();

    // ---- ranges ----
    bool getSensorParamRange(int p_nCmd, int& p_nDefaultParam, std::string& p_strParamRange);

    // ---- lens and direct ISP controls ----
    bool focusFar();
    bool focusNear();
    bool irisUp();
    bool irisDown();
    bool zoomIn();
    bool zoomOut();
    bool getCameraVerInf(std::string& p_strVersion);
    bool getZoomValue(int& p_nPosition, int& p_nZoom);
    bool setZoomValue(int p_nPosition);
    bool setPTZRunState(int p_nState);
    bool setFocusValue(int p_nPosition);
    bool getFocusValue(int& p_nPosition);
    bool setFocusMode(int p_nMode);
    bool getFocusMode(int& p_nMode);
    bool getDNState(int& p_nState);
    bool getAFStatistic(unsigned int& p_nValue);
    bool getWDR(int& p_nValue);

    // ---- UI texts ----
    std::string getUIStyleFile();
    std::string getUICommonFile(int p_nId);
    std::string getUILanguageFile(int p_nId);

private:
    friend struct SensorControllerProbe;
    friend struct SensorControlsAccess;
    friend struct SensorEventAccess;

    // Path of scheme p_nScheme's file for this channel, into p_szOut (64 bytes).
    SNS_LOCAL void schemeFileName(int p_nScheme, char* p_szOut) const;
    // Builds m_pKeyCmdMap from the key-command table.
    SNS_LOCAL void buildKeyCmdMap();
    // The current scheme as a row index, or -1 when no row is current.
    SNS_LOCAL int curRow() const;
    // Channel 2 is the thermal sensor's: its own scheme files and a few keys
    // routed past the map.
    bool isThermalChannel() const { return m_nCameraID == 2; }

    // Steps of the apply loop (setParameters) for one entry: routeKey handles
    // the keys the controller interprets itself or routes past the map and
    // says whether the entry still goes through the map; applyKey sends it
    // there (0, or the negated key when its handler failed); recordKey writes
    // it into the current row (true when the row holds it).
    SNS_LOCAL bool routeKey(KeyVal& p_stKv);
    SNS_LOCAL int applyKey(u32 p_nIndex, KeyVal& p_stKv);
    SNS_LOCAL bool recordKey(u32 p_nIndex, const KeyVal& p_stKv);
    // KEY_SCHEME_MODE while scheme 0 is current: the mode of every user scheme.
    SNS_LOCAL void applySchemeMode(s32 p_nMode);

    // Flag bits change from host threads and the sensor thread: atomic
    // read-modify-write keeps one side from overwriting the other's bits.
    void setFlag(u32 p_nBits) { m_nFlags.fetch_or(p_nBits); }
    void clearFlag(u32 p_nBits) { m_nFlags.fetch_and(~p_nBits); }
    bool testFlag(u32 p_nBits) const { return (m_nFlags.load() & p_nBits) != 0; }

    SysConfig m_stSysConf;
    int m_nCameraID;
    QVMutex m_objMutex;
    GThread* m_pSensorThread;
    std::atomic<int> m_nLastScheme;
    std::atomic<int> m_nCurScheme;
    std::atomic<int> m_nParamMode;
    KeyVal** m_ppUserKeyVal;
    KeyVal* m_pstKeyValTmp;
    KeyVal* m_pFctKeyVal;
    u32 m_nKeyValSum;
    KeyVal* m_pstKeyValWork;
    keycmd* m_pKeyCmdMap;
    u32 m_nVersion;
    const VideoStreamModule* m_pVideoStreamModule;
    MachineInfo m_objMachineInfo;
    std::atomic<u32> m_nFlags;
    u32 m_nKeyCmdNum;
    std::atomic<int> m_nLastSchedule;
    bool m_bLprMode;
    std::atomic<bool> m_bShowWDRFalg;
    std::atomic<bool> m_bScheduleMode;
    std::atomic<bool> m_bDNSchemeMode;
    SensorZoomFocusParam m_objZoomFocusParam;
    // Key -> position in every row (they share the factory layout); per init.
    KeyPosIndex m_stKeyPos;
    // Subscribers of the change events; null until the first subscription,
    // so a controller without subscribers pays one pointer test per hook.
    // Its word comes from the reserved block below.
    std::atomic<SensorEventHub*> m_pEventHub;

    // Room for the members of later versions, so that the size and layout a
    // host allocates stay those of this version (docs/porting.md, "Upgrades").
    // A new member (of pointer alignment or less) goes just before it and the
    // block shrinks by the words the member fills: a pointer takes one, so
    // "Hub* m_pHub; void* m_apReserved[SNS_RESERVED_WORDS - 1];". The ABI
    // check (scripts/abi.sh) accepts that and refuses any change of the size
    // or of an older member's place. Never read or written.
    void* m_apReserved[SNS_RESERVED_WORDS - 1];
};
