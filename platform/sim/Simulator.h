// SPDX-License-Identifier: Apache-2.0
/// \file
/// Host-side simulator controls: the simulated ISP behind ia_ioctrl_v2, the
/// simulated video stream module, the file-system root, the clock, waits and
/// threads. Tests, the host tool and users' own host tests drive the library
/// through these. Everything here is safe to call from several threads.
///
/// Simulated ISP, per channel (0 .. SIM_CHANNELS-1):
///  - every command holds one 32-bit value (0 until set); IA_CMD_OPT_SET stores
///    the payload's first word (for the day/night records of 145/146/154 and
///    149..152, the command's own field) and keeps the payload bytes as the
///    command's record, IA_CMD_OPT_GET writes the value back;
///  - commands given a range are listed (in the order first given, at most 16)
///    by IA_CMD_DYNAMIC_PARAMS_CMDS_GET and answer IA_CMD_OPT_GET_PARAM_RNAGE;
///    IA_CMD_OPT_CORRECT_PARAM moves a value to the nearest allowed item;
///  - IA_CMD_OPT_GET_EXEC_STATUS answers the status set for the command;
///  - command 153 (day/night state) is an ordinary value, 2496 answers the
///    version text, 2816 answers the diagnostic reply in the record's 4th word;
///  - a fault makes a command and direction answer a chosen nonzero result.
#pragma once
#include <map>
#include <string>
#include <vector>
#include "VideoStreamModule.h"
#include "ia_ioctrl.h"
#include "qvtypes.h"

/// Channels the simulated ISP serves (0 .. SIM_CHANNELS-1).
inline constexpr int SIM_CHANNELS = 4;
/// Exit status of a process ended at a crash point (setCrashAtFileStep).
inline constexpr int SIM_CRASH_EXIT = 77;

namespace sim {

/// One ia_ioctrl_v2 call as the ISP saw it.
struct IspCall {
    int channel;                 ///< the channel (camera id minus 1)
    u32 cmd;                     ///< the ISP command
    int dir;                     ///< the direction (IA_CMD_OPT_...)
    s32 firstWord;               ///< first payload word on entry
    std::vector<uint8_t> bytes;  ///< what the ISP read on entry: a set's or correction's record, else the first word
    int result;                  ///< what the call returned
};

/// Back to a fresh ISP, video journal, clock, waits and thread mode.
/// The file-system root is left as it is.
PLATFORM_EXPORT void reset();

// ---- ISP ----
/// Sets the value the command holds on the channel.
PLATFORM_EXPORT void setIspValue(int p_nChannel, u32 p_nCmd, s32 p_nValue);
/// \return the value the command holds on the channel.
PLATFORM_EXPORT s32 ispValue(int p_nChannel, u32 p_nCmd);
/// Every command's value as the channel's ISP holds it now; a command never
/// set is absent (ispValue answers 0 for it). The rendered picture's input.
PLATFORM_EXPORT std::map<u32, s32> ispValues(int p_nChannel);
/// Last payload bytes set for the command (records of the composite handlers).
PLATFORM_EXPORT std::vector<uint8_t> ispRecord(int p_nChannel, u32 p_nCmd);
/// Gives the command a range: its default and items (p_nAttrType 0: a
/// list of items), listed by IA_CMD_DYNAMIC_PARAMS_CMDS_GET.
PLATFORM_EXPORT void setIspRange(int p_nChannel, u32 p_nCmd, s32 p_nDefault, const std::vector<s32>& p_vecItems,
                                 u32 p_nAttrType = 0);
/// Takes every range of the channel away.
PLATFORM_EXPORT void clearIspRanges(int p_nChannel);
/// The status IA_CMD_OPT_GET_EXEC_STATUS answers for the command.
PLATFORM_EXPORT void setExecStatus(int p_nChannel, u32 p_nCmd, s32 p_nStatus);
/// The day/night state command 153 reports (0 day, else night).
PLATFORM_EXPORT void setDayNight(int p_nChannel, s32 p_nState);
/// The text command 2496 answers.
PLATFORM_EXPORT void setVersionText(int p_nChannel, const std::string& p_strText);
/// The reply command 2816 writes in its record's fourth word.
PLATFORM_EXPORT void setDiagnosticReply(int p_nChannel, s32 p_nReply);
/// p_nChannel -1: every channel. p_bOnce false: until clearIspFaults().
PLATFORM_EXPORT void failIsp(u32 p_nCmd, int p_nDir, int p_nResult, bool p_bOnce = true, int p_nChannel = -1);
/// Takes every fault of failIsp() away.
PLATFORM_EXPORT void clearIspFaults();
/// \return every call since reset() or clearIspJournal(), oldest first.
PLATFORM_EXPORT std::vector<IspCall> ispJournal();
/// Empties the journal.
PLATFORM_EXPORT void clearIspJournal();
/// Every ISP call takes this long first, as hardware would make it wait:
/// asleep, or with p_bBusy on the CPU (0, the default: answered at once).
PLATFORM_EXPORT void setIspDelay(long p_nUsec, bool p_bBusy = false);
/// Payload size the simulator assumes for a command and direction.
PLATFORM_EXPORT size_t payloadSize(u32 p_nCmd, int p_nDir);

// ---- video stream module ----
/// One notifySensorCmd call as the video module saw it.
struct VideoCall {
    int channel;  ///< the channel
    int cmd;      ///< the command
    int value;    ///< its value
    int result;   ///< what the call returned
};

/// A video stream module for hosts: streams as set, every notification journaled.
class PLATFORM_EXPORT SimVideoStreamModule : public VideoStreamModule {
public:
    /// One 1080p stream at 25 frames per second, no faults.
    SimVideoStreamModule();
    ~SimVideoStreamModule() override;
    /// Fills the streams set by setStreams().
    void getAVStreamParams(std::vector<AVStreamParam>& p_vecOut) const override;
    /// Journals the call; 0 unless failNotify() set a fault.
    int notifySensorCmd(int p_nChannel, int p_nCmd, int p_nValue) const override;

    /// The streams getAVStreamParams() answers.
    void setStreams(const std::vector<AVStreamParam>& p_vecStreams);
    /// p_nCmd -1: every command. p_bOnce false: until clearFaults().
    void failNotify(int p_nCmd, int p_nResult, bool p_bOnce = true);
    /// Takes every fault of failNotify() away.
    void clearFaults();
    /// \return every notification so far, oldest first.
    std::vector<VideoCall> journal() const;
    /// Empties the journal.
    void clearJournal();

private:
    struct Impl;
    Impl* m_pImpl;
};

// ---- file-system root ----
/// Takes every system path under p_strRoot (a trailing slash is dropped).
PLATFORM_EXPORT void setRoot(const std::string& p_strRoot);
/// \return the root set by setRoot() (else $SENSOR_ROOT, else "/").
PLATFORM_EXPORT std::string root();
/// Host path of a system path under the root.
PLATFORM_EXPORT std::string hostPath(const std::string& p_strSysPath);

// ---- clock ----
/// The time QVDeviceTime::getCurrentTime() answers from now on.
PLATFORM_EXPORT void setClock(int p_nHour, int p_nMinute, int p_nSecond = 0);
/// QVDeviceTime::getCurrentTime() answers the real clock again.
PLATFORM_EXPORT void useRealClock();
/// Number of QVDeviceTime::getCurrentTime() calls since reset().
PLATFORM_EXPORT u32 clockReads();
/// The clock's second of the day (0 .. 86399), fixed or real, read without
/// counting as a clock read.
PLATFORM_EXPORT int secondOfDay();

// ---- picture ----
/// The channel's picture now: the test scene at the clock's time of day
/// through what the channel's ISP holds (docs/simulator.md), as a JPEG of
/// about p_nWidth x p_nHeight. False with the reason in p_strError.
PLATFORM_EXPORT bool snapshot(int p_nChannel, int p_nWidth, int p_nHeight, std::vector<uint8_t>& p_vecJpeg,
                              std::string& p_strError);

// ---- waits and threads ----
/// QuovelTime::wait returns at once.
PLATFORM_EXPORT void setInstantWaits(bool p_bInstant);
/// Number of QuovelTime::wait calls since reset().
PLATFORM_EXPORT u32 waitCount();
/// The span of the last QuovelTime::wait, in µs (0 before any).
PLATFORM_EXPORT long long lastWaitUsec();
/// Manual threads: GThread::start() starts no thread; stepThreads() runs one
/// pass of every started thread on the calling thread, in start order.
PLATFORM_EXPORT void setManualThreads(bool p_bManual);
/// Runs p_nPasses passes of every started thread (manual threads).
PLATFORM_EXPORT void stepThreads(int p_nPasses = 1);

// ---- shell ----
/// Commands given to sy_system since reset().
PLATFORM_EXPORT std::vector<std::string> systemCommands();

// ---- file layer ----
/// What QVFile did to one system path (as the caller named it, before it is
/// mapped under the root) since reset() or clearFileStats(): successful
/// opens, read and write calls, and the bytes those calls moved. Lines read
/// with QVFile::ReadOneLine are not counted.
struct FileStats {
    u32 opens = 0;              ///< successful opens
    u32 reads = 0;              ///< read calls
    u32 writes = 0;             ///< write calls
    uint64_t bytesRead = 0;     ///< bytes those reads moved
    uint64_t bytesWritten = 0;  ///< bytes those writes moved
};
/// \return what QVFile did to the system path.
PLATFORM_EXPORT FileStats fileStats(const std::string& p_strSysPath);
/// Counts every path from zero again.
PLATFORM_EXPORT void clearFileStats();

// ---- refused writes ----
/// Writes the POSIX layer refuses because they would leave the root (a link
/// out of the work folder) are told on standard error, one line each. While
/// collecting (a switch reset() leaves alone), they are counted instead and
/// the first one's path kept; takeRefusedWrites() hands over the count and
/// that path and starts counting afresh.
PLATFORM_EXPORT void collectRefusedWrites(bool p_bCollect);
/// \return the refused writes counted since the last call; p_strFirstPath
/// receives the first one's path.
PLATFORM_EXPORT size_t takeRefusedWrites(std::string& p_strFirstPath);

// ---- crash points ----
/// File-layer mutation steps: a QVFile open for writing, each write, sync,
/// rename, folder sync and removal, and each path sy_system removes.
/// setCrashAtFileStep(n) makes the n-th step from now on end the process
/// with _exit(SIM_CRASH_EXIT) instead of being carried out, as a power cut
/// would: a write step first stores the first half of its bytes (a torn
/// write), every other step does nothing. Nothing buffered is flushed on the
/// way out. 0 turns the crash point off (as reset() does).
PLATFORM_EXPORT void setCrashAtFileStep(u32 p_nStep);
/// Mutation steps since reset() or the last setCrashAtFileStep().
PLATFORM_EXPORT u32 fileSteps();
/// QVFile::sync and QVFile::syncDir succeed at once without waiting for the
/// storage device (they still count as steps). A crashed process loses
/// nothing the kernel holds, so tests need no device syncs; reset() turns
/// real syncs back on.
PLATFORM_EXPORT void setInstantSyncs(bool p_bInstant);

// ---- power cuts ----
/// A crash point ends the process, but the kernel keeps every write it made.
/// In a power-cut mode the file layer also keeps a model of what the storage
/// device holds durably, and a crash point (or powerCutNow()) first puts the
/// flash tree in the state a real power cut could leave:
///  - what was written to a file since its last QVFile::sync is lost
///    (PowerCut::Lose), or kept up to the last whole 512-byte sector before
///    the end of what was written (PowerCut::Torn, a torn write);
///  - creations, renames and removals in a folder since its last
///    QVFile::syncDir are undone.
/// Only the paths this process changed since the mode was set are modelled;
/// whatever stood before counts as durable, and so does what another
/// process changed before this one takes a QVFileLock. Folders count as
/// durable once created. With p_bWholeGroup a crash point also ends every
/// process of the caller's process group (processes sharing one flash tree).
enum class PowerCut {
    Off,   ///< no model: a crash point only ends the process
    Lose,  ///< unsynced writes are lost
    Torn,  ///< unsynced writes are kept up to their last whole sector
};
/// Sets the power-cut mode (see PowerCut).
PLATFORM_EXPORT void setPowerCut(PowerCut p_eMode, bool p_bWholeGroup = false);
/// Cuts the power now, after an operation (in PowerCut::Off the tree stays
/// as it is), and ends this process with p_nExitStatus. Another process of
/// the tree may be storing: take its QVFileLock around the call.
[[noreturn]] PLATFORM_EXPORT void powerCutNow(int p_nExitStatus = SIM_CRASH_EXIT);
/// In a power-cut mode, the p_nSync-th QVFile::sync or QVFile::syncDir from now on reports
/// success but makes nothing durable: a store with one sync fewer. 0: none
/// (as reset() does).
PLATFORM_EXPORT void setSkipSync(u32 p_nSync);

}  // namespace sim
