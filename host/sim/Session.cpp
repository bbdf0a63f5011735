// SPDX-License-Identifier: Apache-2.0
#include "sim/Session.h"
#include <algorithm>
#include <cstdio>
#include <list>
#include "sim/Journal.h"
#include "sim/Mute.h"
#include "sim/Workspace.h"
#include "sensor.h"

namespace {

// Cameras of this device type run their only sensor as channel 2.
const int DEVICE_THERMAL_DOUBLE = DeviceType::THERMAL_DOUBLE_SENSOR_DEVICE;
// Journal lines shown after a command unless verbose: a factory reset sends
// the whole scheme.
const size_t JOURNAL_LINES = 40;
// Used when moduleConfig.xml names no module for the machine's hardware.
const char* const DEFAULT_MODULE_DETAIL = "(max_scheme=4)(isInfrared=1)";

// Builds a simulated camera around the sensor controller and keeps it running for a front end.
// open() prepares the files, resets the simulator, sets clock, ranges and streams, picks the
// module and only then starts the controller, whose init() runs against all of that.
// openChannels() adds further channels, each with its own controller and video module. After that
// runPasses() drives the sensor thread by hand, while showJournal() and checkScheme() report what
// came of it.
std::vector<s32> span(s32 p_nFirst, s32 p_nLast, s32 p_nStep = 1) {
    std::vector<s32> vecOut;
    for (s32 n = p_nFirst; n <= p_nLast; n += p_nStep) vecOut.push_back(n);
    return vecOut;
}

}  // namespace

// Each row holds a command, its default and the items offered: the first offers 0 to 10 with 5 as
// the default, and the iris row offers the 11 positions 0, 10 .. 100. The table is built once and
// lives until the program ends, so pointers into it stay good.
const std::vector<CtlSimRange>& ctlSimRanges() {
    // Item values are the style's item indexes (or, for the iris, positions).
    static const std::vector<CtlSimRange> s_vecRanges = {
        {49, 5, span(0, 10), "max shutter: 1 s .. 1/120 (no shorter ones at 25 fps)"},
        {50, 7, span(5, 20), "fixed shutter: 1/25 .. 1/100000"},
        {82, 40, span(0, 100, 10), "iris position"},
        {1537, 2, span(1, 4), "focus near limit: 50 cm .. 3 m"},
        {768, 0, span(0, 3), "white balance: no sodium lamp mode"},
    };
    return s_vecRanges;
}

CtlSession::CtlSession() : m_objJournal(m_objVideo) {}

CtlSession::~CtlSession() { close(); }

// Can be called again on an open session, which is closed first. When it returns false, p_strError
// says why and no controller exists.
bool CtlSession::open(const CtlSettings& p_stSettings, std::string& p_strError) {
    close();
    m_stSettings = p_stSettings;
    const CtlSettings& st = m_stSettings;
    if (!prepareWorkspace(st.strRoot, st.strSeed, st.bForceSeed, p_strError)) return false;
    // A negative device type or debug level leaves the workspace's own value. Both are written
    // before the machine information is parsed below.
    if (st.nDeviceType >= 0 && !writeDeviceType(st.strRoot, st.nDeviceType, p_strError)) return false;
    if (st.nDebugLevel >= 0 && !writeDebugLevel(st.strRoot, st.nDebugLevel, p_strError)) return false;

    sim::setRoot(st.strRoot);
    sim::reset();
    // Without real time, waits return at once and the sensor pass runs only when runPasses() calls
    // it.
    sim::setInstantWaits(!st.bRealTime);
    sim::setManualThreads(!st.bRealTime);
    m_objVideo.clearJournal();
    m_objVideo.clearFaults();

    m_objMachine = MachineInfo();
    SystemInfoParser::parseMachineInfo(SNS_MACHINE_INFO, m_objMachine);
    // On the thermal double device the channel is fixed, whatever the settings ask for.
    m_nCameraId = m_objMachine.getDeviceType() == DEVICE_THERMAL_DOUBLE ? 2 : st.nChannel;
    if (ispChannel() < 0 || ispChannel() >= SIM_CHANNELS) {
        p_strError = "channel " + std::to_string(m_nCameraId) + " has no simulated ISP";
        return false;
    }

    if (st.nClockHour >= 0) sim::setClock(st.nClockHour, st.nClockMinute);
    if (st.nDayNight >= 0) sim::setDayNight(ispChannel(), st.nDayNight);
    // Every range is offered at first; keepStyleRanges() takes out the unsuitable ones after init,
    // when the controller can be asked about the style.
    for (const CtlSimRange& stRange : ctlSimRanges())
        sim::setIspRange(ispChannel(), stRange.nCmd, stRange.nDefault, stRange.vecItems);
    // A main stream and a sub stream at 25 fps: WDR and Beaway are offered.
    m_objVideo.setStreams({AVStreamParam(25, 0, 1080), AVStreamParam(25, 0, 576)});

    chooseModule();
    startController();
    return true;
}

void CtlSession::chooseModule() {
    std::list<ModuleConfigure> lstModules;
    ModuleConfigureParser::parse(SNS_MODULE_CONFIG, m_objMachine.getHardwareModel(), m_objMachine.getHardwareCode(),
                                 lstModules);
    m_strModuleNote.clear();
    // The whole list is kept besides the chosen module, since channelIds() and openChannels() work
    // from it.
    m_vecModules.assign(lstModules.begin(), lstModules.end());
    if (lstModules.empty()) {
        m_objModule = ModuleConfigure(1, "", DEFAULT_MODULE_DETAIL);
        m_strModuleNote = "no module for hardware '" + m_objMachine.getHardwareModel() + "' '" +
                          m_objMachine.getHardwareCode() + "' in " + SNS_MODULE_CONFIG + ": using the default";
    } else {
        // A machine with several sensors lists one module per channel.
        auto it = lstModules.begin();
        // Camera 1 takes the first module and camera 2 the second. The walk stops at the last
        // entry, so with a single module camera 2 gets that one.
        for (int i = 1; i < m_nCameraId && std::next(it) != lstModules.end(); ++i) ++it;
        m_objModule = *it;
    }
    u32 nSum = 0;
    // The lookup returns 0 when the field was found; only then is nSum used, and it goes through
    // saneSchemeSum first.
    bool bFound = 0 == getDetailFieldTou32(m_objModule.getDetail().c_str(), "max_scheme", &nSum);
    m_nSchemeSum = bFound ? saneSchemeSum(nSum) : SNS_SCHEME_SUM_DEFAULT;
}

void CtlSession::startController() {
    m_pController.reset(new ISensorController());
    // Channel and video module are set before init(), which may already send commands.
    m_pController->setChannelID(m_nCameraId);
    m_pController->setVideoStreamModule(&m_objVideo);
    {
        // The mute lasts only for this block, so standard output is back before anything below is
        // printed.
        CtlMute objMute(muteLibrary());
        m_pController->init(m_objModule);
    }
    keepStyleRanges();
    if (m_stSettings.bVerbose) {
        ctlSimLog("init:\n");
        showJournal();
    }
    // Otherwise the first command of the user would also show everything that init sent.
    if (!m_stSettings.bKeepInitJournal) m_objJournal.skip();
    // The starting point for checkScheme(), so that the scheme loaded at init is not reported as a
    // switch.
    m_pController->getParamScheme(m_nSeenScheme);
}

void CtlSession::keepStyleRanges() {
    // A camera's ISP reports ranges for what its sensor and lens have: the
    // module's style is the judge (a fixed lens has no focus-limit range,
    // which the parameter reads would otherwise report as a missing key).
    std::vector<const CtlSimRange*> vecKept;
    for (const CtlSimRange& stRange : ctlSimRanges()) {
        u32 nVal = 0;
        // Looks in the scheme with the index m_nSchemeSum, the factory one after the numbered
        // schemes. A negative result means that this module's style lacks the key.
        if (m_pController->getKeyValFromCache(m_nSchemeSum, stRange.nCmd, nVal) >= 0) vecKept.push_back(&stRange);
    }
    if (vecKept.size() == ctlSimRanges().size()) return;
    // Clearing drops all ranges of the channel, so the ones to keep are set again afterwards.
    sim::clearIspRanges(ispChannel());
    for (const CtlSimRange* pRange : vecKept)
        sim::setIspRange(ispChannel(), pRange->nCmd, pRange->nDefault, pRange->vecItems);
}

int CtlSession::channelCount() const { return static_cast<int>(channelIds().size()); }

// The thermal double device has only channel 2; two or more modules mean channels 1 and 2;
// otherwise the channel opened is the only one.
std::vector<int> CtlSession::channelIds() const {
    if (m_objMachine.getDeviceType() == DEVICE_THERMAL_DOUBLE) return {2};
    if (m_vecModules.size() >= 2) return {1, 2};
    return {m_nCameraId};
}

// An empty list means all channels of the camera. The ids are checked before the first one is
// opened, so one unknown id opens nothing.
bool CtlSession::openChannels(const std::vector<int>& p_vecIds, std::string& p_strError) {
    const std::vector<int> vecAll = channelIds();
    const std::vector<int> vecIds = p_vecIds.empty() ? vecAll : p_vecIds;
    for (int nId : vecIds) {
        if (std::find(vecAll.begin(), vecAll.end(), nId) == vecAll.end()) {
            std::string strAll;
            for (int n : vecAll) strAll += (strAll.empty() ? "" : ", ") + std::to_string(n);
            p_strError = "no channel " + std::to_string(nId) + " on this camera (its channels: " + strAll + ")";
            return false;
        }
    }
    for (int nId : vecIds) {
        // Channels already running are passed over, so repeated ids and repeated calls do no harm.
        bool bOpen = nId == m_nCameraId;
        for (const Other& st : m_vecOthers) bOpen = bOpen || st.nCameraId == nId;
        if (bOpen) continue;
        for (const CtlSimRange& stRange : ctlSimRanges())
            sim::setIspRange(nId - 1, stRange.nCmd, stRange.nDefault, stRange.vecItems);
        Other stOther;
        stOther.nCameraId = nId;
        // A video module of its own keeps this channel's video calls out of m_objJournal, which
        // reads only m_objVideo.
        stOther.pVideo.reset(new sim::SimVideoStreamModule());
        stOther.pVideo->setStreams({AVStreamParam(25, 0, 1080), AVStreamParam(25, 0, 576)});
        stOther.pController.reset(new ISensorController());
        stOther.pController->setChannelID(nId);
        stOther.pController->setVideoStreamModule(stOther.pVideo.get());
        CtlMute objMute(muteLibrary());
        // Channel ids count from 1 and the module list from 0. Without any listed module the
        // channel shares the default one.
        stOther.pController->init(m_vecModules.empty() ? m_objModule : m_vecModules[nId - 1]);
        // The move hands over ownership only; the video module stays where it is, so the pointer
        // given to the controller remains valid.
        m_vecOthers.push_back(std::move(stOther));
    }
    return true;
}

// The pointers belong to the session and are good until close() or restart(). Sorting is needed
// because the main channel comes first here and may be number 2.
std::vector<CtlSimChannel> CtlSession::channels() {
    std::vector<CtlSimChannel> vecOut;
    if (m_pController) vecOut.push_back({m_nCameraId, m_pController.get(), &m_objVideo});
    for (const Other& st : m_vecOthers) vecOut.push_back({st.nCameraId, st.pController.get(), st.pVideo.get()});
    std::sort(vecOut.begin(), vecOut.end(),
              [](const CtlSimChannel& a, const CtlSimChannel& b) { return a.nCameraId < b.nCameraId; });
    return vecOut;
}

void CtlSession::close() {
    // Each controller is shut down before its entry goes, while the video module it was given
    // still exists.
    for (Other& st : m_vecOthers) st.pController->uinit();
    m_vecOthers.clear();
    // Makes a second close(), or one before any open(), harmless.
    if (!m_pController) return;
    m_pController->uinit();
    m_pController.reset();
}

// Keeps the settings, the chosen module and the simulator's state. Channels added by
// openChannels() are closed too and must be opened again.
void CtlSession::restart() {
    close();
    startController();
}

std::string CtlSession::schemeFile(int p_nScheme) const {
    char szName[96];
    // Channel 2 has its own file name pattern; the scheme number is filled into whichever applies.
    std::snprintf(szName, sizeof(szName), m_nCameraId == 2 ? SNS_THERMAL_SCHEME_FILE : SNS_SCHEME_FILE, p_nScheme);
    return szName;
}

void CtlSession::runPasses(int p_nPasses) {
    for (int i = 0; i < p_nPasses; ++i) {
        // The pass begins with a one-second wait; "now" means without it.
        if (m_stSettings.bRealTime) sim::setInstantWaits(true);
        m_pController->sensorThread();
        if (m_stSettings.bRealTime) sim::setInstantWaits(false);
    }
}

void CtlSession::showJournal(const char* p_szIndent) {
    // Skipping, not just staying silent, keeps these calls from turning up in a later listing.
    if (m_stSettings.bQuiet) {
        m_objJournal.skip();
        return;
    }
    m_objJournal.print(p_szIndent, m_stSettings.bVerbose ? static_cast<size_t>(-1) : JOURNAL_LINES);
}

bool CtlSession::checkScheme(const char* p_szIndent) {
    if (!m_pController) return false;
    int nScheme = -1;
    m_pController->getParamScheme(nScheme);
    if (nScheme == m_nSeenScheme) return false;
    ctlSimLog(p_szIndent + std::string("scheme: ") + std::to_string(m_nSeenScheme) + " -> " + std::to_string(nScheme) +
              "\n");
    // Remembered at once, so each change is reported a single time; the next call returns false
    // until the scheme changes again.
    m_nSeenScheme = nScheme;
    return true;
}

// A snapshot for display that needs an open session, as status, scheme and mode are asked from the
// running controller.
CtlStatusInfo ctlStatusOf(CtlSession& p_objSession) {
    CtlStatusInfo st;
    ISensorController& objCtl = p_objSession.controller();
    const MachineInfo& objMachine = p_objSession.machine();
    const ModuleConfigure& objModule = p_objSession.module();
    st.strRoot = p_objSession.settings().strRoot;
    st.nDeviceType = objMachine.getDeviceType();
    st.strHardwareModel = objMachine.getHardwareModel();
    st.strHardwareCode = objMachine.getHardwareCode();
    st.nModuleId = objModule.getModuleId();
    st.strModuleParameters = objModule.getParameters();
    st.strModuleDetail = objModule.getDetail();
    st.strModuleNote = p_objSession.moduleNote();
    st.nChannel = p_objSession.cameraId();
    st.nIspChannel = p_objSession.ispChannel();
    st.nStatus = objCtl.getSensorStatus();
    st.nSensorType = objCtl.getSensorType();
    objCtl.getParamScheme(st.nScheme);
    st.nSchemeSum = p_objSession.schemeSum();
    objCtl.getParamMode(st.nMode);
    objCtl.getShowWDRFalg(st.bShowWdr);
    objCtl.getShowBeawayFalg(st.bShowBeaway);
    return st;
}
