// SPDX-License-Identifier: Apache-2.0
// One run of the tool over the simulated platform: the work folder, the
// simulator shaped as a camera (ISP ranges, video streams, clock, day/night),
// and one initialised controller of a channel, with the journal of what the
// ISP and the video module received.
#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include "sim/Journal.h"
#include "ISensorController.h"
#include "MachineInfo.h"
#include "ModuleConfigure.h"
#include "ops/Json.h"
#include "Simulator.h"

struct CtlSettings {
    std::string strRoot;
    std::string strSeed;
    bool bForceSeed = false;  // --seed given: copy even into a used root
    int nChannel = 1;
    int nDeviceType = -1;  // >= 0: written into machineinfo.ini first
    int nDebugLevel = -1;  // >= 0: written into Debug.sign first
    int nClockHour = -1;   // >= 0: the simulated clock is fixed
    int nClockMinute = 0;
    int nDayNight = -1;             // >= 0: the ISP's day/night state before init
    bool bRealTime = false;         // real sensor thread and real waits (the shell)
    bool bQuiet = false;            // no journal lines
    bool bVerbose = false;          // also the journal of init
    bool bKeepInitJournal = false;  // leave init's journal unshown for the caller
};

// A range the simulated ISP reports from the start, so the UI style and the
// range queries show trimming as on a real sensor.
struct CtlSimRange {
    u32 nCmd;
    s32 nDefault;
    std::vector<s32> vecItems;
    const char* szWhat;
};
const std::vector<CtlSimRange>& ctlSimRanges();

// A channel of the simulated camera: its controller and video streams.
struct CtlSimChannel {
    int nCameraId;
    ISensorController* pController;
    const VideoStreamModule* pVideo;
};

class CtlSession {
public:
    CtlSession();
    ~CtlSession();
    CtlSession(const CtlSession&) = delete;
    CtlSession& operator=(const CtlSession&) = delete;

    // Prepares the work folder and the simulator, then constructs and
    // initialises the controller. False with p_strError set on failure.
    bool open(const CtlSettings& p_stSettings, std::string& p_strError);
    // Shuts the controller down (uinit) and destroys it.
    void close();
    // A new controller over the same files and ISP, as after a restart of
    // the camera application.
    void restart();
    bool isOpen() const { return m_pController != nullptr; }
    // The camera's channels: one per module the module configuration lists
    // for the machine's hardware (one when it lists none), as far as the
    // controllers keep them apart: channels 1 and 2 (every other channel
    // shares channel 1's scheme files), and on the double-sensor thermal
    // device, whose controller is always channel 2, that one.
    int channelCount() const;
    std::vector<int> channelIds() const;
    // After open(): a controller for each other channel of p_vecIds (every
    // channel when empty), each with video streams of its own, over the
    // same simulator. False with p_strError for a channel the camera lacks.
    bool openChannels(const std::vector<int>& p_vecIds, std::string& p_strError);
    // The open channels in id order, this session's own among them.
    std::vector<CtlSimChannel> channels();

    ISensorController& controller() { return *m_pController; }
    CtlJournal& journal() { return m_objJournal; }
    sim::SimVideoStreamModule& video() { return m_objVideo; }
    const CtlSettings& settings() const { return m_stSettings; }
    const MachineInfo& machine() const { return m_objMachine; }
    const ModuleConfigure& module() const { return m_objModule; }
    const std::string& moduleNote() const { return m_strModuleNote; }
    // Channel of the ISP and of the simulator controls (camera id - 1).
    int ispChannel() const { return m_nCameraId - 1; }
    int cameraId() const { return m_nCameraId; }
    // User schemes of the module; this index is the factory scheme.
    u32 schemeSum() const { return m_nSchemeSum; }
    // System path of a user scheme's file on this channel.
    std::string schemeFile(int p_nScheme) const;

    // The library's unconditional console lines are hidden unless verbose.
    bool muteLibrary() const { return !m_stSettings.bVerbose; }
    // Runs sensor passes now, without their one-second wait.
    void runPasses(int p_nPasses);
    // Prints the journal lines not shown yet (nothing with bQuiet).
    void showJournal(const char* p_szIndent = "  ");
    // Prints "scheme: A -> B" when the current scheme changed since the last
    // check; true when it did.
    bool checkScheme(const char* p_szIndent = "");
    // Output of the tool's threads goes out under this lock.
    std::mutex& outputLock() { return m_objOutput; }

private:
    void chooseModule();
    void startController();
    // Drops the simulated ranges of settings the module's style lacks.
    void keepStyleRanges();

    CtlSettings m_stSettings;
    sim::SimVideoStreamModule m_objVideo;
    CtlJournal m_objJournal;
    MachineInfo m_objMachine;
    ModuleConfigure m_objModule;
    std::string m_strModuleNote;
    std::vector<ModuleConfigure> m_vecModules;  // of the machine's hardware
    std::unique_ptr<ISensorController> m_pController;
    struct Other {
        int nCameraId;
        std::unique_ptr<sim::SimVideoStreamModule> pVideo;
        std::unique_ptr<ISensorController> pController;
    };
    std::vector<Other> m_vecOthers;
    int m_nCameraId = 1;
    u32 m_nSchemeSum = 4;
    int m_nSeenScheme = -1;
    std::mutex m_objOutput;
};

// The session's state as `status` shows it.
CtlStatusInfo ctlStatusOf(CtlSession& p_objSession);
