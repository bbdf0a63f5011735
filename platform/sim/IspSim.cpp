// SPDX-License-Identifier: Apache-2.0
// Simulated ISP behind ia_ioctrl_v2: per-channel values, records, ranges and
// execution statuses, a call journal and injectable faults, all under one
// mutex so the sensor thread and host threads may call at once.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "SimInternal.h"
#include "Simulator.h"
#include "IspCommands.h"

namespace {

// Answers ISP commands from memory. A call to ia_ioctrl_v2 waits out any set delay, takes the
// lock, copies the payload's entry bytes, lets a matching fault decide the result or else
// dispatches by direction to a handler, and journals the call whatever came of it. The handlers
// take no lock, since their caller holds it. The functions in namespace sim prepare and read back
// the same state under that lock, which is not recursive, so none may call another while holding
// it. The two delay settings stay outside it as atomics.
const int RESULT_REFUSED = -1;

// vecItems holds at most IA_DYNAMIC_ITEMS_MAX entries. setIspRange cuts it to that, and doRange
// relies on it when copying into the fixed-size record.
struct Range {
    u32 nAttrType;
    s32 nDefault;
    std::vector<s32> vecItems;
};

// A set stores both the raw bytes in mapRecords and one word in mapValues. setIspValue and the
// lens steps change mapValues alone, so a command's value may differ from its last record.
struct Channel {
    std::map<u32, s32> mapValues;
    std::map<u32, std::vector<uint8_t>> mapRecords;
    std::map<u32, Range> mapRanges;
    std::vector<u32> vecRangeOrder;  // commands in the order their range was first given
    std::map<u32, s32> mapExecStatus;
    std::string strVersion;
    s32 nDiagReply = 0;
};

struct Fault {
    u32 nCmd;
    int nDir;
    int nResult;
    bool bOnce;
    int nChannel;  // -1: every channel
};

struct Isp {
    std::mutex objLock;
    Channel astChannels[SIM_CHANNELS];
    std::vector<Fault> vecFaults;
    // Grows by one entry per call until clearIspJournal or resetIsp empties it.
    std::vector<sim::IspCall> vecJournal;
};

Isp& isp() {
    static Isp* s_pIsp = new Isp;  // never destroyed: threads may still call at exit
    return *s_pIsp;
}

// Guards the index into astChannels. It refuses -1 too, so clearIspRanges and failIsp, where -1
// stands for every channel, do not use it.
bool validChannel(int p_nChannel) { return p_nChannel >= 0 && p_nChannel < SIM_CHANNELS; }

// The index counts words, not bytes: index 2 starts at byte 8. memcpy is used because a caller's
// payload need not be aligned for s32.
s32 word(const void* p_pPayload, size_t p_nIndex) {
    s32 n;
    std::memcpy(&n, static_cast<const uint8_t*>(p_pPayload) + p_nIndex * sizeof(s32), sizeof(n));
    return n;
}

void putWord(void* p_pPayload, size_t p_nIndex, s32 p_nValue) {
    std::memcpy(static_cast<uint8_t*>(p_pPayload) + p_nIndex * sizeof(s32), &p_nValue, sizeof(p_nValue));
}

// A fault matching the call, or null; a one-shot fault is used up.
bool takeFault(Isp& p_objIsp, int p_nChannel, u32 p_nCmd, int p_nDir, int& p_nResult) {
    // The oldest matching fault wins. With no match p_nResult is left alone, so the caller's
    // preset result stands.
    for (auto it = p_objIsp.vecFaults.begin(); it != p_objIsp.vecFaults.end(); ++it) {
        if (it->nCmd != p_nCmd || it->nDir != p_nDir) continue;
        if (it->nChannel != -1 && it->nChannel != p_nChannel) continue;
        p_nResult = it->nResult;
        // The erase invalidates the iterator, so the result is copied out before it and the loop
        // is left right after.
        if (it->bOnce) p_objIsp.vecFaults.erase(it);
        return true;
    }
    return false;
}

// Nearest allowed item; of two equally near, the lower.
s32 nearestItem(const std::vector<s32>& p_vecItems, s32 p_nValue) {
    // Needs a non-empty list; doCorrect checks that before calling.
    s32 nBest = p_vecItems.front();
    // Widened to long long because the difference of two s32 values may not fit in one, as with
    // 2147483647 and -1.
    long long nBestDist = std::llabs(static_cast<long long>(p_nValue) - nBest);
    for (s32 nItem : p_vecItems) {
        long long nDist = std::llabs(static_cast<long long>(p_nValue) - nItem);
        // The tie rule makes the answer independent of the list's order: for 15 among 20 and 10,
        // both 5 away, 10 wins either way.
        if (nDist < nBestDist || (nDist == nBestDist && nItem < nBest)) {
            nBest = nItem;
            nBestDist = nDist;
        }
    }
    return nBest;
}

// The motorised lens: each zoom or focus step moves its position by one
// step, held within the lens's travel. Zoom travels the positions of the
// controller's zoom table (1x .. 16x), focus the style's 0 .. 4000.
struct LensAxis {
    u32 nPosition;
    u32 nUp;
    u32 nDown;
    s32 nMin;
    s32 nMax;
    s32 nStep;
};
// The travel need not be a whole number of steps. From 16384, 58 zoom steps reach 31232; the 59th
// would give 31488 and is held at 31424. A step back from there lands on 31168, off the positions
// passed on the way up.
const LensAxis LENS_AXES[] = {
    {IA_CMD_ZOOM_POSITION, IA_CMD_ZOOM_IN, IA_CMD_ZOOM_OUT, 16384, 31424, 256},
    {IA_CMD_FOCUS_POSITION, IA_CMD_FOCUS_FAR, IA_CMD_FOCUS_NEAR, 0, 4000, 64},
};

// Called for every set; a command that is no axis's step changes nothing here.
void moveLens(Channel& p_stCh, u32 p_nCmd) {
    for (const LensAxis& stAxis : LENS_AXES) {
        if (p_nCmd != stAxis.nUp && p_nCmd != stAxis.nDown) continue;
        auto it = p_stCh.mapValues.find(stAxis.nPosition);
        // An axis whose position was never set starts at the low end of its travel.
        long long nPos = it == p_stCh.mapValues.end() ? stAxis.nMin : it->second;
        nPos += p_nCmd == stAxis.nUp ? stAxis.nStep : -stAxis.nStep;
        // The clamp also pulls in a position that was set outside the travel: zoom at 0 plus one
        // step is 256, which becomes 16384.
        p_stCh.mapValues[stAxis.nPosition] =
            static_cast<s32>(std::min<long long>(std::max<long long>(nPos, stAxis.nMin), stAxis.nMax));
    }
}

// The caller's buffer must hold the full record size of the command, or one word when
// ispRecordField knows no record for it.
int doSet(Channel& p_stCh, u32 p_nCmd, const void* p_pPayload) {
    moveLens(p_stCh, p_nCmd);
    const IspRecordField* pField = ispRecordField(p_nCmd);
    size_t nSize = pField ? pField->nSize : sizeof(s32);
    const uint8_t* pBytes = static_cast<const uint8_t*>(p_pPayload);
    p_stCh.mapRecords[p_nCmd].assign(pBytes, pBytes + nSize);
    // For a record command the value kept is the word at nWord, yet a later get returns it in word
    // 0.
    p_stCh.mapValues[p_nCmd] = word(p_pPayload, pField ? pField->nWord : 0);
    return 0;
}

// Three commands have a reply layout of their own; any other get writes just the first word, 0 if
// the command was never set.
int doGet(Channel& p_stCh, u32 p_nCmd, void* p_pPayload) {
    if (p_nCmd == IA_CMD_DYNAMIC_PARAMS_CMDS_GET) {
        ia_dynamic_params_cmds_st stList;
        std::memset(&stList, 0, sizeof(stList));
        // When more commands have ranges than the list can carry, those first given a range last
        // are left out.
        size_t nCount = std::min<size_t>(p_stCh.vecRangeOrder.size(), IA_DYNAMIC_CMDS_MAX);
        stList.cmd_cnt = static_cast<u32>(nCount);
        std::copy_n(p_stCh.vecRangeOrder.begin(), nCount, stList.cmd_list);
        std::memcpy(p_pPayload, &stList, sizeof(stList));
        return 0;
    }
    if (p_nCmd == IA_CMD_CAMERA_VERSION) {
        // The ISP fills all 50 bytes; a 50-character text leaves no zero byte.
        uint8_t* pOut = static_cast<uint8_t*>(p_pPayload);
        size_t nLen = std::min<size_t>(p_stCh.strVersion.size(), IA_CAMERA_VERSION_LEN);
        std::memset(pOut, 0, IA_CAMERA_VERSION_LEN);
        std::memcpy(pOut, p_stCh.strVersion.data(), nLen);
        return 0;
    }
    if (p_nCmd == IA_CMD_SENSOR_CHECK) {
        // Writes the reply word alone; the other words of the exchange keep what the caller put
        // there.
        putWord(p_pPayload, IA_SENSOR_CHECK_REPLY_WORD, p_stCh.nDiagReply);
        return 0;
    }
    auto it = p_stCh.mapValues.find(p_nCmd);
    putWord(p_pPayload, 0, it == p_stCh.mapValues.end() ? 0 : it->second);
    return 0;
}

int doRange(Channel& p_stCh, u32 p_nCmd, void* p_pPayload) {
    auto it = p_stCh.mapRanges.find(p_nCmd);
    // A command without a range is refused before the payload is touched.
    if (it == p_stCh.mapRanges.end()) return RESULT_REFUSED;
    ia_dynamic_params_attr_st stAttr;
    std::memset(&stAttr, 0, sizeof(stAttr));
    stAttr.attr_type = it->second.nAttrType;
    stAttr.default_value = it->second.nDefault;
    stAttr.items_cnt = static_cast<u32>(it->second.vecItems.size());
    std::copy(it->second.vecItems.begin(), it->second.vecItems.end(), stAttr.item);
    std::memcpy(p_pPayload, &stAttr, sizeof(stAttr));
    return 0;
}

// Corrects the caller's word in place and leaves the channel's stored value as it was. With items
// 0, 50 and 100, a 70 comes back as 50.
int doCorrect(Channel& p_stCh, u32 p_nCmd, void* p_pPayload) {
    auto it = p_stCh.mapRanges.find(p_nCmd);
    if (it == p_stCh.mapRanges.end() || it->second.vecItems.empty()) return RESULT_REFUSED;
    putWord(p_pPayload, 0, nearestItem(it->second.vecItems, word(p_pPayload, 0)));
    return 0;
}

int doExecStatus(Channel& p_stCh, u32 p_nCmd, void* p_pPayload) {
    auto it = p_stCh.mapExecStatus.find(p_nCmd);
    putWord(p_pPayload, 0, it == p_stCh.mapExecStatus.end() ? 0 : it->second);
    return 0;
}

// Runs with the lock held and a payload already known to be non-null. A direction outside the five
// is refused.
int dispatch(Channel& p_stCh, u32 p_nCmd, int p_nDir, void* p_pPayload) {
    switch (p_nDir) {
    case IA_CMD_OPT_SET: return doSet(p_stCh, p_nCmd, p_pPayload);
    case IA_CMD_OPT_GET: return doGet(p_stCh, p_nCmd, p_pPayload);
    case IA_CMD_OPT_GET_PARAM_RNAGE: return doRange(p_stCh, p_nCmd, p_pPayload);
    case IA_CMD_OPT_CORRECT_PARAM: return doCorrect(p_stCh, p_nCmd, p_pPayload);
    case IA_CMD_OPT_GET_EXEC_STATUS: return doExecStatus(p_stCh, p_nCmd, p_pPayload);
    default: return RESULT_REFUSED;
    }
}

}  // namespace

namespace {
std::atomic<long> g_nIspDelayUsec{0};
std::atomic<bool> g_bIspDelayBusy{false};
}  // namespace

namespace {

// What the ISP reads of a payload on entry: the record of a direction that
// sends one (a set, a correction, the diagnostic exchange's words), else
// the first word alone. A get, a range or a status is the ISP's to fill,
// and a caller gives it room, not content.
size_t entryBytes(u32 p_nCmd, int p_nDir) {
    if (p_nDir == IA_CMD_OPT_SET || p_nDir == IA_CMD_OPT_CORRECT_PARAM || p_nCmd == IA_CMD_SENSOR_CHECK)
        return sim::payloadSize(p_nCmd, p_nDir);
    return sizeof(s32);
}

}  // namespace

int ia_ioctrl_v2(int p_nChannel, ia_cmd_e p_eCmd, int p_nDir, void* p_pPayload) {
    // A slow ISP waits for its hardware, off the lock: asleep, or busy on
    // the CPU as a driver that polls its registers.
    const long nDelay = g_nIspDelayUsec.load(std::memory_order_relaxed);
    if (nDelay > 0 && !g_bIspDelayBusy.load(std::memory_order_relaxed)) {
        std::this_thread::sleep_for(std::chrono::microseconds(nDelay));
    } else if (nDelay > 0) {
        const auto tEnd = std::chrono::steady_clock::now() + std::chrono::microseconds(nDelay);
        while (std::chrono::steady_clock::now() < tEnd) {}
    }
    Isp& objIsp = isp();
    std::lock_guard<std::mutex> objGuard(objIsp.objLock);
    const u32 nCmd = static_cast<u32>(p_eCmd);
    sim::IspCall stCall{p_nChannel, nCmd, p_nDir, 0, {}, RESULT_REFUSED};
    if (p_pPayload != nullptr) {
        // Copied before the dispatch, because a get or a correction overwrites the payload. A call
        // with a null payload is journalled with first word 0 and no bytes.
        const uint8_t* pBytes = static_cast<const uint8_t*>(p_pPayload);
        stCall.firstWord = word(p_pPayload, 0);
        stCall.bytes.assign(pBytes, pBytes + entryBytes(nCmd, p_nDir));
    }
    int nResult = RESULT_REFUSED;
    // The order of the tests matters: a call with a bad channel or null payload never reaches
    // takeFault, so it cannot use up a one-shot fault. A matching fault skips the dispatch, so the
    // channel stays unchanged even if the injected result is 0.
    if (validChannel(p_nChannel) && p_pPayload != nullptr && !takeFault(objIsp, p_nChannel, nCmd, p_nDir, nResult))
        nResult = dispatch(objIsp.astChannels[p_nChannel], nCmd, p_nDir, p_pPayload);
    stCall.result = nResult;
    objIsp.vecJournal.push_back(std::move(stCall));
    return nResult;
}

namespace sim {

size_t payloadSize(u32 p_nCmd, int p_nDir) {
    // Tested first because a range query has the same record size whatever the command.
    if (p_nDir == IA_CMD_OPT_GET_PARAM_RNAGE) return sizeof(ia_dynamic_params_attr_st);
    if (p_nCmd == IA_CMD_DYNAMIC_PARAMS_CMDS_GET && p_nDir == IA_CMD_OPT_GET) return sizeof(ia_dynamic_params_cmds_st);
    if (p_nCmd == IA_CMD_SENSOR_CHECK && (p_nDir == IA_CMD_OPT_SET || p_nDir == IA_CMD_OPT_GET))
        return IA_SENSOR_CHECK_WORDS * sizeof(s32);
    if (p_nCmd == IA_CMD_CAMERA_VERSION && p_nDir == IA_CMD_OPT_GET) return IA_CAMERA_VERSION_LEN;
    if (p_nDir == IA_CMD_OPT_SET) {
        const IspRecordField* pField = ispRecordField(p_nCmd);
        if (pField) return pField->nSize;
    }
    return sizeof(s32);
}

namespace detail {
void resetIsp() {
    g_nIspDelayUsec.store(0);
    g_bIspDelayBusy.store(false);
    Isp& objIsp = isp();
    std::lock_guard<std::mutex> objGuard(objIsp.objLock);
    // Assigning a fresh Channel drops values, records, ranges, statuses, version text and
    // diagnostic reply together.
    for (Channel& stCh : objIsp.astChannels) stCh = Channel();
    objIsp.vecFaults.clear();
    objIsp.vecJournal.clear();
}
}  // namespace detail

// A negative delay counts as none. A call already waiting finishes with the delay it read on
// entry.
void setIspDelay(long p_nUsec, bool p_bBusy) {
    g_bIspDelayBusy.store(p_bBusy);
    g_nIspDelayUsec.store(p_nUsec > 0 ? p_nUsec : 0);
}

// Sets the value behind the ISP's back: no journal entry, no fault check, no record and no lens
// movement.
void setIspValue(int p_nChannel, u32 p_nCmd, s32 p_nValue) {
    if (!validChannel(p_nChannel)) return;
    Isp& objIsp = isp();
    std::lock_guard<std::mutex> objGuard(objIsp.objLock);
    objIsp.astChannels[p_nChannel].mapValues[p_nCmd] = p_nValue;
}

// Returns 0 for a command never set as well as for one set to 0; ispValues tells them apart, as it
// lists only commands that hold a value.
s32 ispValue(int p_nChannel, u32 p_nCmd) {
    if (!validChannel(p_nChannel)) return 0;
    Isp& objIsp = isp();
    std::lock_guard<std::mutex> objGuard(objIsp.objLock);
    const auto& mapValues = objIsp.astChannels[p_nChannel].mapValues;
    auto it = mapValues.find(p_nCmd);
    return it == mapValues.end() ? 0 : it->second;
}

std::map<u32, s32> ispValues(int p_nChannel) {
    if (!validChannel(p_nChannel)) return {};
    Isp& objIsp = isp();
    std::lock_guard<std::mutex> objGuard(objIsp.objLock);
    return objIsp.astChannels[p_nChannel].mapValues;
}

// The bytes of the last set that reached doSet, or empty if there was none.
std::vector<uint8_t> ispRecord(int p_nChannel, u32 p_nCmd) {
    if (!validChannel(p_nChannel)) return {};
    Isp& objIsp = isp();
    std::lock_guard<std::mutex> objGuard(objIsp.objLock);
    const auto& mapRecords = objIsp.astChannels[p_nChannel].mapRecords;
    auto it = mapRecords.find(p_nCmd);
    return it == mapRecords.end() ? std::vector<uint8_t>() : it->second;
}

void setIspRange(int p_nChannel, u32 p_nCmd, s32 p_nDefault, const std::vector<s32>& p_vecItems, u32 p_nAttrType) {
    if (!validChannel(p_nChannel)) return;
    Isp& objIsp = isp();
    std::lock_guard<std::mutex> objGuard(objIsp.objLock);
    Channel& stCh = objIsp.astChannels[p_nChannel];
    Range stRange{p_nAttrType, p_nDefault, p_vecItems};
    // The record has room for 64 items; an ISP never reports more.
    if (stRange.vecItems.size() > IA_DYNAMIC_ITEMS_MAX) stRange.vecItems.resize(IA_DYNAMIC_ITEMS_MAX);
    // Must come before the map is written, or the command would always be found and never listed.
    // Giving a range again replaces it but keeps its place in the order.
    if (stCh.mapRanges.find(p_nCmd) == stCh.mapRanges.end()) stCh.vecRangeOrder.push_back(p_nCmd);
    stCh.mapRanges[p_nCmd] = std::move(stRange);
}

// -1 clears every channel, and any other number outside the channels clears none. Map and order go
// together, or the command list would name commands that have no range.
void clearIspRanges(int p_nChannel) {
    Isp& objIsp = isp();
    std::lock_guard<std::mutex> objGuard(objIsp.objLock);
    for (int i = 0; i < SIM_CHANNELS; ++i) {
        if (p_nChannel != -1 && p_nChannel != i) continue;
        objIsp.astChannels[i].mapRanges.clear();
        objIsp.astChannels[i].vecRangeOrder.clear();
    }
}

void setExecStatus(int p_nChannel, u32 p_nCmd, s32 p_nStatus) {
    if (!validChannel(p_nChannel)) return;
    Isp& objIsp = isp();
    std::lock_guard<std::mutex> objGuard(objIsp.objLock);
    objIsp.astChannels[p_nChannel].mapExecStatus[p_nCmd] = p_nStatus;
}

void setDayNight(int p_nChannel, s32 p_nState) { setIspValue(p_nChannel, IA_CMD_DN_STATE, p_nState); }

// The text is kept at full length; doGet cuts it when it is read.
void setVersionText(int p_nChannel, const std::string& p_strText) {
    if (!validChannel(p_nChannel)) return;
    Isp& objIsp = isp();
    std::lock_guard<std::mutex> objGuard(objIsp.objLock);
    objIsp.astChannels[p_nChannel].strVersion = p_strText;
}

void setDiagnosticReply(int p_nChannel, s32 p_nReply) {
    if (!validChannel(p_nChannel)) return;
    Isp& objIsp = isp();
    std::lock_guard<std::mutex> objGuard(objIsp.objLock);
    objIsp.astChannels[p_nChannel].nDiagReply = p_nReply;
}

// Faults are tried in the order they were added, so a lasting one hides any later fault for the
// same call until clearIspFaults or a reset.
void failIsp(u32 p_nCmd, int p_nDir, int p_nResult, bool p_bOnce, int p_nChannel) {
    Isp& objIsp = isp();
    std::lock_guard<std::mutex> objGuard(objIsp.objLock);
    objIsp.vecFaults.push_back(Fault{p_nCmd, p_nDir, p_nResult, p_bOnce, p_nChannel});
}

void clearIspFaults() {
    Isp& objIsp = isp();
    std::lock_guard<std::mutex> objGuard(objIsp.objLock);
    objIsp.vecFaults.clear();
}

std::vector<IspCall> ispJournal() {
    Isp& objIsp = isp();
    std::lock_guard<std::mutex> objGuard(objIsp.objLock);
    return objIsp.vecJournal;
}

void clearIspJournal() {
    Isp& objIsp = isp();
    std::lock_guard<std::mutex> objGuard(objIsp.objLock);
    objIsp.vecJournal.clear();
}

}  // namespace sim
