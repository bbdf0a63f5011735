// SPDX-License-Identifier: Apache-2.0
/// \file
/// Image-sensor controller of one camera channel: owns every image setting,
/// keeps the user schemes on flash and the factory scheme derived from the UI
/// style, applies the current scheme to the ISP and switches schemes in a
/// background thread. See docs/integration.md for the host's sequence.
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

/// Handler form of the key-command table: (ISP command, direction, value)
/// -> 0 on success.
typedef int (ISensorController::*SensorKeyHandler)(u32 p_nKey, u32 p_nDir, void* p_pVal);

/// One entry of the key-command map (findFromKeyCmdMap(), sensorKeyCmdTable()).
struct keycmd {
    u32 key;                ///< key number
    u32 ia_cmd;             ///< ISP command the handler is given; 0 without handler
    SensorKeyHandler func;  ///< handler, null for keys the controller keeps itself
    char key_name[32];      ///< "KEY_BRIGHTNESS": the key's name
    char func_name[64];     ///< "&ISensorController::doIaCmd", or "NULL"
};

/// \name State bits of a controller (read by getSensorStatus() and the busy waits)
/// \{
inline constexpr u32 SNS_FLAG_INITING = 1u << 0;    ///< init() is running
inline constexpr u32 SNS_FLAG_UNINITING = 1u << 1;  ///< uinit() is running
inline constexpr u32 SNS_FLAG_INITED = 1u << 2;     ///< init() has run
inline constexpr u32 SNS_FLAG_RESETTING = 1u << 3;  ///< resetParameters() is running
inline constexpr u32 SNS_FLAG_RESTORING = 1u << 4;  ///< resetToLastParameters() is running
inline constexpr u32 SNS_FLAG_SWITCHING = 1u << 5;  ///< a scheme switch is running
/// A reset, a restore or a switch is running: no other switch may start.
inline constexpr u32 SNS_FLAG_BUSY_MASK = SNS_FLAG_RESETTING | SNS_FLAG_RESTORING | SNS_FLAG_SWITCHING;
/// One-shot user actions are dropped while one of these is set.
inline constexpr u32 SNS_FLAG_REPLAY_MASK = SNS_FLAG_INITING | SNS_FLAG_BUSY_MASK;
/// \}

/// \name Flash paths of the controller (docs/file-formats.md)
/// \{

/// Scheme file, a format of the scheme number.
inline constexpr char SNS_SCHEME_FILE[] = "/mnt/mtd/code/config_file/sensor%d.cfg";
/// Scheme file of channel 2 (the thermal sensor), a format of the scheme number.
inline constexpr char SNS_THERMAL_SCHEME_FILE[] = "/mnt/mtd/code/config_file/sensor-thermal%d.cfg";
/// Layout version of the scheme files.
inline constexpr char SNS_VERSION_FILE[] = "/mnt/mtd/code/config_file/snsversion.cfg";
/// Lock file of the scheme folder: every process storing, checking the
/// version or removing schemes holds its flock. The name must not match the
/// delete command's pattern.
inline constexpr char SNS_STORE_LOCK[] = "/mnt/mtd/code/config_file/snsstore.lock";
/// The machine information (device type, hardware model).
inline constexpr char SNS_MACHINE_INFO[] = "/mnt/mtd/code/factory_setting/machineinfo.ini";
/// The module configuration the factory reset reads.
inline constexpr char SNS_MODULE_CONFIG[] = "/hd1/moduleConfig/moduleConfig.xml";
/// The command that deletes every scheme file (version mismatch, factory reset).
inline constexpr char SNS_REMOVE_SCHEMES_CMD[] = "rm -rf /mnt/mtd/code/config*/sensor*";
/// \}

/// Words of the largest ISP record (the range record). A command number that
/// comes from the host may be one the ISP reads or answers as a whole record,
/// so its value travels at the head of this much zeroed room.
inline constexpr size_t SNS_ISP_RECORD_WORDS = sizeof(ia_dynamic_params_attr_st) / sizeof(s32);

/// Process-wide: the Beaway item is offered (shared by every controller;
/// initially true).
extern SNS_EXPORT bool g_bShoWBeawayFalg;
/// Sets g_bShoWBeawayFalg. No lock (one byte).
SNS_EXPORT void setshowBeawayFalg(bool p_bShow);
/// \return g_bShoWBeawayFalg. No lock.
SNS_EXPORT bool getshowBeawayFalg();

/// Pointer-sized words of ISensorController's reserved block: 256 bytes on a
/// 64-bit host, 128 on the ARMv7 camera.
inline constexpr size_t SNS_RESERVED_WORDS = 32;

struct SensorControllerProbe;  // test-only access to the private record
struct SensorControlsAccess;   // the control descriptors read the rows (SensorControls.h)
struct SensorEventAccess;      // the change-event hooks reach the hub (SensorEventHub.h)
class SensorEventHub;          // subscribers of the change events (SensorEvents.h)

/// The image-sensor controller of one camera channel.
///
/// The host creates one per channel, calls setChannelID() and
/// setVideoStreamModule(), then init(); it reads and writes settings through
/// the methods below and calls uinit() before destroying an initialised
/// controller. Results: bool methods answer true on success; int methods 0
/// (SNS_SUCCESS) on success, an index for lookups, or the negated key number
/// of the setting the ISP refused. "Holds the controller mutex" means the
/// call takes the controller's lock for its whole run (it waits for, and
/// never runs beside, another such call on the same controller); the other
/// calls take no lock. Costs count ISP calls and flash accesses, which
/// dominate the library's own work.
class SNS_EXPORT ISensorController {
public:
    /// Reads the machine information ("/mnt/mtd/code/factory_setting/machineinfo.ini")
    /// and creates the background thread object, not started. Allocates no
    /// parameter storage and talks to no ISP. No lock; one small file read.
    ISensorController();
    /// Stops and deletes the background thread. Releases no parameter
    /// storage: call uinit() first on an initialised controller. No lock.
    ~ISensorController();
    /// Not copyable: the controller owns its thread and storage.
    ISensorController(const ISensorController&) = delete;
    /// Not assignable.
    ISensorController& operator=(const ISensorController&) = delete;

    // ---- lifecycle ----
    /// Initialises the controller for the channel's module configuration:
    /// builds the system configuration and the UI style, derives the factory
    /// row from the style and the ISP's ranges, loads (or first writes) every
    /// scheme file, applies scheme 0 unless automatic switching is
    /// configured, runs one pass of the sensor thread and starts it.
    /// \return true; every failure on the way is reported and passed over.
    /// Takes no lock: call it before other threads use the controller. Cost:
    /// the style files and every scheme file read (written on a first run),
    /// one ISP call per setting of the applied scheme and per ranged command.
    bool init(const ModuleConfigure& p_objModuleConfigure);
    /// Stops the sensor thread and releases every scheme row, the map and the
    /// configuration texts; the members return to their construction values
    /// (the initialised flag stays). Waits for host calls that are running on
    /// the controller, those that take no lock included (switch_to(),
    /// setParameters() with an array, the cache), then holds the controller
    /// mutex while it frees; such a call that starts while it runs does
    /// nothing and answers as before init(). Cost: a thread join (at most one
    /// pass). Safe to call twice. Not from a callback of the controller's.
    void uinit();
    /// Factory reset: applies the factory row, deletes every scheme file,
    /// then runs uinit() and init() again, which writes every scheme file
    /// afresh from the factory row. \return true. Holds the controller mutex.
    /// Cost: that of init() plus one ISP call per setting.
    bool resetParameters();
    /// Sets the camera channel (1-based; the ISP channel is one less). On a
    /// machine of device type 13 the channel is 2 whatever is given.
    /// Call before init(). No lock.
    void setChannelID(int p_nChannelID);
    /// Stores the host's video stream module (not owned, not checked):
    /// init() and the video-side settings use it. Call before init(). No lock.
    void setVideoStreamModule(const VideoStreamModule* p_pVideoStreamModule);
    /// \return the module id of the configuration init() was given. No lock.
    int getSensorType();
    /// \return 1 once init() has run, else 0. No lock.
    int getSensorStatus();
    /// Does nothing (kept for hosts that call it).
    void printDebugMsg();

    // ---- display flags and zoom/focus parameters ----
    /// Sets whether wide-dynamic-range items are offered in the UI style.
    /// No lock.
    void setShowWDRFalg(bool p_bShow);
    /// Writes whether wide-dynamic-range items are offered into p_bShow.
    /// \return true. No lock.
    bool getShowWDRFalg(bool& p_bShow);
    /// Sets the process-wide Beaway flag (setshowBeawayFalg()): every
    /// controller of the process sees it. No lock.
    void setShowBeawayFalg(bool p_bShow);
    /// Writes the process-wide Beaway flag into p_bShow. \return true. No lock.
    bool getShowBeawayFalg(bool& p_bShow);
    /// Copies the zoom/focus lock parameters into p_objParam.
    /// \return 0. No lock.
    int getSensorZoomFocusParam(SensorZoomFocusParam& p_objParam);
    /// Copies p_objParam into the zoom/focus lock parameters; while the lock
    /// is enabled, ISP commands 1536 to 1616 are held back (doIaCmd()).
    /// \return 0. No lock.
    int setSensorZoomFocusParam(SensorZoomFocusParam& p_objParam);

    // ---- dispatch ----
    /// The gateway to the ISP: sends command p_nKey in direction p_nDir
    /// (IA_CMD_OPT_SET, ...) with the payload at p_pVal to ia_ioctrl_v2() on
    /// the ISP channel. p_pVal is the direction's payload, readable and
    /// writable: a 32-bit value (4 bytes) for a set, get, correction or
    /// status; for IA_CMD_OPT_GET_PARAM_RNAGE an ia_dynamic_params_attr_st
    /// (276 bytes, which the ISP fills); for the records of a few commands
    /// their record (docs/porting.md, "Directions and payloads").
    /// \return the ISP's result unchanged (0 = success); 0 without a call
    /// when the zoom/focus lock holds back a command of 1536 to 1616.
    /// Reports nothing itself. No lock; one ISP call.
    int doIaCmd(u32 p_nKey, u32 p_nDir, void* p_pVal);
    /// doIaCmd() for one-shot user actions (lens moves, focus once, ...):
    /// dropped, with 0, while init, a reset, a restore or a switch applies a
    /// whole row. No lock; at most one ISP call.
    int doIaCmd_User(u32 p_nKey, u32 p_nDir, void* p_pVal);
    /// Forwards a command and its value to the video stream module
    /// (notifySensorCmd) instead of the ISP. \return the module's result; 0
    /// without a module. No lock.
    int notifyToVideo(int p_nCmd, int p_nVal);
    /// Looks key p_nKey up in the key-command map p_pKeyCmdMap and copies its
    /// entry into p_stKeyCmd. \return the entry's index; -1 (output
    /// untouched) when the key has none or there is no map yet. No lock; a
    /// scan of the map.
    int findFromKeyCmdMap(const keycmd* p_pKeyCmdMap, u32 p_nKey, keycmd& p_stKeyCmd);
    /// Applies p_nKeyValNum key values in order, each through its handler.
    /// With p_bRecord a value equal to the current one is skipped and every
    /// applied value is written into the current scheme's row (in memory;
    /// flush() saves it). \return 0; the negated key when its handler failed
    /// (later entries untouched). No lock itself (callers hold it). One ISP
    /// call per value sent, more for composite settings.
    int setParameters(KeyVal* p_pKeyval, u32 p_nKeyValNum, bool p_bRecord);
    /// Handler of the wide-dynamic-range mode (2368): sends it to the video
    /// module; writes 0 into the value when WDR is not offered.
    /// \return the video module's result, 0 when WDR is not offered. No lock.
    int doHwdr(u32 p_nKey, u32 p_nDir, void* p_pVal);
    /// Handler of the image-adjustment keys (2432, 2436, 2439): sends the
    /// value to the video module. \return the module's result. No lock.
    int doImageAdjust(u32 p_nKey, u32 p_nDir, void* p_pVal);
    /// Handler of the anti-shake switch (2416): the ISP and the video module.
    /// \return the ISP's result. No lock; one ISP call.
    int doDIS(u32 p_nKey, u32 p_nDir, void* p_pVal);
    /// Handler of the panorama keys (9000 to 9005, 9n01 to 9n06): the ISP and
    /// the video module. \return 0. No lock.
    int doIaCmd_PanoTuning(u32 p_nKey, u32 p_nDir, void* p_pVal);
    /// Handler of the mirror mode (2384): the ISP and the video module.
    /// \return the ISP's result. No lock; one ISP call.
    int doMirror(u32 p_nKey, u32 p_nDir, void* p_pVal);
    /// Handler of Beaway (2385), sent only while the item is offered.
    /// \return the ISP's result; 0 when Beaway is not offered. No lock.
    int doBeaway(u32 p_nKey, u32 p_nDir, void* p_pVal);
    /// Handler of the day/night thresholds (145, 146, 154).
    /// \return the ISP's result; 0 while a restore runs. No lock; one ISP call.
    int doDNThr(u32 p_nKey, u32 p_nDir, void* p_pVal);
    /// Handler of the day/night times (149 to 152): sends the four times of
    /// the row as one record. \return the ISP's result. No lock; one ISP call.
    int doDNTime(u32 p_nKey, u32 p_nDir, void* p_pVal);
    /// Writes p_nVal for key p_nKey into scheme row p_nScheme; without
    /// p_bAnyRow only a user row is written.
    /// \return the entry's index; -1 when the row lacks the key; -2 when the
    /// row is refused (the factory row or none, without p_bAnyRow). No lock;
    /// memory only.
    int setKeyValToCache(u32 p_nScheme, u32 p_nKey, u32 p_nVal, bool p_bAnyRow);
    /// Reads key p_nKey of scheme row p_nScheme into p_nVal.
    /// \return the entry's index; -1 (p_nVal untouched) when the row is past
    /// the factory row or lacks the key. No lock; memory only.
    int getKeyValFromCache(u32 p_nScheme, u32 p_nKey, u32& p_nVal);
    /// \return true when the row the ISP holds (the previous scheme's during
    /// a switch, else the current one) already has this value for the key.
    /// No lock; memory only.
    bool isKeyValSame(const KeyVal& p_stKeyVal);

    // ---- schemes ----
    /// Makes scheme nScheme current and applies it: with p_bAll false only
    /// the values that differ from the previous scheme, with true the whole
    /// row. \return 0 (a refused value stops the application; the switch
    /// still counts). No lock (callers decide). Up to one ISP call per
    /// setting.
    int switch_to(int nScheme, bool p_bAll = false);
    /// The plate-recognition switch: applies the whole of scheme nScheme
    /// with its day/night mode sent as 0. \return 0. No lock; one ISP call
    /// per setting.
    int LPR_switch_to(int nScheme);
    /// Finds the user scheme whose time window holds the clock's time.
    /// \param nScheme receives that scheme, or 0 when no window matches.
    /// \param nSchedule receives 1 when a window matched, else 0.
    /// \return 0. No lock; one clock read.
    int judgeCurScheme(int& nScheme, int& nSchedule);
    /// Selects scheme p_nScheme (0 to the number of user schemes; that number
    /// is the factory scheme): waits until no switch, reset or restore runs,
    /// then switch_to(). \return true. Holds the controller mutex, also while
    /// it waits. Cost: one ISP call per setting that differs.
    bool setParamScheme(int p_nScheme);
    /// Writes the current scheme into p_nScheme. \return true. Holds the
    /// controller mutex.
    bool getParamScheme(int& p_nScheme);
    /// Sets the parameter mode (0 or 1; 1 lets the sensor thread switch
    /// schemes automatically), after waiting until no switch runs.
    /// \return true. Holds the controller mutex, also while it waits.
    bool setParamMode(int p_nMode);
    /// Writes the parameter mode into p_nMode. \return true. Holds the
    /// controller mutex.
    bool getParamMode(int& p_nMode);
    /// One pass of the background thread: reads the day/night state and the
    /// clock and switches scheme when the mode says so. \return 0. Takes the
    /// controller mutex only with TryLock (a pass that cannot have it makes
    /// no switch). Cost: one or two ISP reads, a switch when due.
    int sensorThread();

    // ---- single parameters ----
    /// Reads setting p_nKey into p_nVal: the current scheme's value when its
    /// row holds the key (no ISP call); -1 for an infrared setting the module
    /// lacks; else the ISP's answer to command p_nKey.
    /// \return false when the ISP read failed (an assertion report). Holds
    /// the controller mutex; memory only, or one ISP call.
    bool getParameter(int p_nKey, int& p_nVal);
    /// Sets one setting: setParameters() of {p_nKey, p_nVal} with p_bRecord
    /// (true: skipped when unchanged, recorded in the current row).
    /// \return 0; the negated key when the ISP refused it. Holds the
    /// controller mutex; one ISP call (more for composite settings).
    int setParameter(int p_nKey, int p_nVal, bool p_bRecord);
    /// getParameter() of Beaway (2385).
    bool getBeaway(int& p_nVal);
    /// getParameter() of the mirror mode (2384).
    bool getMirrorValue(int& p_nVal);
    /// Sets the mirror mode (2384) and, when it was applied, saves the row
    /// (flush()). \return false when the ISP refused it. Mutex per step; one
    /// ISP call and one scheme file write.
    bool setMirrorMode(int p_nMode);
    /// setParameter() of the day/night mode (144), recorded.
    /// \return true when it gave 0.
    bool setDNMode(int p_nMode);
    /// Sets the infrared switch (160); switching it on first turns the white
    /// light off. \return false when the white light's state could not be
    /// read or a step was refused. Mutex per step; up to three ISP calls.
    bool setIRSwitch(int p_nVal);
    /// Reads the infrared switch (ISP command 160). \return true when the ISP
    /// answered. No lock; one ISP call.
    bool getIRSwitch(int& p_nVal);
    /// Sets the white-light switch (170); switching it on first turns the
    /// infrared switch off. \return false when the infrared state could not
    /// be read or a step was refused. Mutex per step; up to three ISP calls.
    bool setWhiteSwitch(int p_nVal);
    /// Reads the white-light switch (ISP command 168). \return true when the
    /// ISP answered. No lock; one ISP call.
    bool getWhiteSwitch(int& p_nVal);
    /// setParameter() of the white-light mode (171), recorded.
    /// \return true when it gave 0.
    bool setWhiteMode(int p_nVal);
    /// Reads the white-light mode (ISP command 169). \return true when the
    /// ISP answered. No lock; one ISP call.
    bool getWhiteMode(int& p_nVal);

    // ---- parameter strings ----
    /// Applies a parameter string "(key,value)(key,value)..." with
    /// setParameters() (at most SNS_PARAM_STRING_MAX bytes).
    /// \return 0; the negated key of the first refused value. Holds the
    /// controller mutex; one ISP call per value sent.
    int setParameters(const std::string& p_strParameters, bool p_bRecord);
    /// Writes the current row as a parameter string into p_strParameters
    /// (replacing its content). \return true. Holds the controller mutex;
    /// memory only.
    bool getAllParameters(std::string& p_strParameters);
    /// Reads the settings of an ID list "(34,35,...)" with getParameter()
    /// and writes the pairs read as a parameter string (a failed read is
    /// left out). \return false when the list does not parse (output
    /// untouched). Mutex per key; one ISP call per key.
    bool getParameters(const std::string& p_strIds, std::string& p_strParameters);
    /// Splits an ID list "(a,b,...)" into its items.
    /// \return true when the list is well formed and has an item. No lock.
    bool parseSensorParameter(const std::string& p_strIds, std::vector<std::string>& p_vecItems);
    /// Diagnostic exchange with the ISP: p_strCheck is an ID list "(a,b,c)"
    /// sent as command 2816; with b = 2 the ISP's reply replaces the text.
    /// \return the ISP's result. No lock; one ISP call.
    int SensorCheck(std::string& p_strCheck);
    /// Asks the ISP for the execution status of command p_nCmd
    /// (IA_CMD_OPT_GET_EXEC_STATUS) into p_nValue. \return true when the ISP
    /// answered. No lock; one ISP call.
    bool getCmdExecStatus(int p_nCmd, int& p_nValue);

    // ---- save and restore ----
    /// Saves the current user scheme's row to its scheme file after checking
    /// its time window (paramCheck()). \return 0, also when the current
    /// scheme is no user scheme (nothing written); the paramCheck() code when
    /// the window is invalid (nothing written). Holds the controller mutex;
    /// one scheme file written and synced.
    int flush();
    /// Checks the time window of the current row. \return 0 when valid; 505
    /// bad start time, 506 bad end time, 507 start not before end. No lock;
    /// memory only.
    int paramCheck();
    /// Sends key p_nKey's value of the current row to the ISP again (without
    /// recording). \return the result of applying it (0, or the negated key);
    /// -1 when the row lacks the key. Holds the controller mutex; one ISP call.
    int restore(int p_nKey);
    /// Restores the exposure mode (16), then the focus mode (1536), with
    /// restore(). \return true when both gave 0. Two ISP calls.
    bool restoreAeMode();
    /// Reloads the current user scheme's file and applies the values that
    /// differ from the current row (recording them), discarding unsaved
    /// changes. \return true when that applied with 0, and when the current
    /// scheme is no user scheme. Holds the controller mutex; one file read,
    /// one ISP call per changed value.
    bool resetToLastParameters();

    // ---- ranges ----
    /// The values the ISP accepts for one of the ranged settings (49, 50, 82,
    /// 1537): p_nDefaultParam receives the ISP's default and the values are
    /// appended to p_strParamRange, separated by one blank.
    /// \return false for another command or when the ISP lists none. No lock;
    /// two ISP calls.
    bool getSensorParamRange(int p_nCmd, int& p_nDefaultParam, std::string& p_strParamRange);

    // ---- lens and direct ISP controls ----
    /// Focus one step farther (manual focus mode, then 1554).
    /// \return true when the last ISP command gave 0. No lock; two ISP calls.
    bool focusFar();
    /// Focus one step nearer (manual focus mode, then 1553).
    /// \return true when the last ISP command gave 0. No lock; two ISP calls.
    bool focusNear();
    /// Opens the iris one step (manual exposure, then 83).
    /// \return true when the last ISP command gave 0. No lock; two ISP calls.
    bool irisUp();
    /// Closes the iris one step (manual exposure, then 84).
    /// \return true when the last ISP command gave 0. No lock; two ISP calls.
    bool irisDown();
    /// Zooms in one step (1569). \return true when the ISP gave 0. No lock;
    /// one ISP call.
    bool zoomIn();
    /// Zooms out one step (1570). \return true when the ISP gave 0. No lock;
    /// one ISP call.
    bool zoomOut();
    /// Reads the camera's version text (ISP command 2496) into p_strVersion.
    /// \return true when the ISP answered. No lock; one ISP call.
    bool getCameraVerInf(std::string& p_strVersion);
    /// Reads the zoom lens position (1568) into p_nPosition and the zoom
    /// value computed from it into p_nZoom. \return true when the ISP
    /// answered. No lock; one ISP call.
    bool getZoomValue(int& p_nPosition, int& p_nZoom);
    /// Moves the zoom lens to p_nPosition (1568). \return true when the ISP
    /// gave 0. No lock; one ISP call.
    bool setZoomValue(int p_nPosition);
    /// Tells the ISP the PTZ run state (1632). \return true when the ISP gave
    /// 0. No lock; one ISP call.
    bool setPTZRunState(int p_nState);
    /// Moves the focus lens to p_nPosition (1552). \return true when the ISP
    /// gave 0. No lock; one ISP call.
    bool setFocusValue(int p_nPosition);
    /// Reads the focus position (1552). \return true when the ISP answered.
    /// No lock; one ISP call.
    bool getFocusValue(int& p_nPosition);
    /// Sets the focus mode (1536). \return true when the ISP gave 0. No lock;
    /// one ISP call.
    bool setFocusMode(int p_nMode);
    /// Reads the focus mode (1536). \return true when the ISP answered.
    /// No lock; one ISP call.
    bool getFocusMode(int& p_nMode);
    /// Reads the day/night state (153). \return true when the ISP answered.
    /// No lock; one ISP call.
    bool getDNState(int& p_nState);
    /// Reads the autofocus statistic (1648). \return true when the ISP
    /// answered. No lock; one ISP call.
    bool getAFStatistic(unsigned int& p_nValue);
    /// Reads the wide-dynamic-range state (2368). \return true when the ISP
    /// answered. No lock; one ISP call.
    bool getWDR(int& p_nValue);

    // ---- UI texts ----
    /// \return the UI style text (empty before init()) trimmed afresh by the ISP's current ranges
    /// and the display flags. Holds the controller mutex. Cost: one ISP call
    /// for the command list and one per ranged command, a parse and a print
    /// of the style.
    std::string getUIStyleFile();
    /// \return the common-file text of UI language p_nId; empty when the
    /// language table has no such entry (the library fills none). Holds the
    /// controller mutex.
    std::string getUICommonFile(int p_nId);
    /// \return the language-file text of UI language p_nId; empty when the
    /// table has no such entry. Holds the controller mutex.
    std::string getUILanguageFile(int p_nId);

private:
    friend struct SensorControllerProbe;
    friend struct SensorControlsAccess;
    friend struct SensorEventAccess;
    // Marks a call that reads the rows without the lock (SensorRow.h):
    // uinit frees nothing while one runs.
    struct RowReader;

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
    // Calls without the lock that read the rows, the map or the scratch
    // arrays (switch_to, the apply loop, the cache), running now; uinit
    // waits for none before it frees. Its word comes from the block below.
    alignas(void*) std::atomic<int> m_nRowReaders;

    // Room for the members of later versions, so that the size and layout a
    // host allocates stay those of this version (docs/porting.md, "Upgrades").
    // A new member goes just before it, starting a word of its own
    // (alignas(void*): two ints would share one word on x86-64, not on
    // ARMv7), and the block shrinks by the words the member fills on ARMv7:
    // a pointer or an int takes one, so "Hub* m_pHub; void*
    // m_apReserved[SNS_RESERVED_WORDS - 1];"; a 64-bit member takes two and
    // must land on an 8-byte boundary there (the check says where). The ABI
    // check (scripts/abi.sh) accepts that and refuses any change of the size
    // or of an older member's place. Never read or written.
    void* m_apReserved[SNS_RESERVED_WORDS - 2];
};
