// SPDX-License-Identifier: Apache-2.0
// The simulator's instant waits and fixed clock, with their counters.
#include <atomic>
#include <ctime>
#include <mutex>
#include "SimInternal.h"
#include "Simulator.h"

namespace {

// Each wait and clock read reported here is counted, and the hooks beforeWait and clockRead apply
// the instant-wait switch and the fixed time. The wait state is atomic, while the fixed-clock flag
// and its three fields share g_objClockLock so that a reader cannot see half of a new time.
std::atomic<bool> g_bInstantWaits{false};
std::atomic<u32> g_nWaitCount{0};
std::atomic<long long> g_nLastWaitUsec{0};

std::mutex g_objClockLock;
bool g_bFixedClock = false;
int g_nHour = 0;
int g_nMinute = 0;
int g_nSecond = 0;
std::atomic<u32> g_nClockReads{0};

}  // namespace

namespace sim {

void setClock(int p_nHour, int p_nMinute, int p_nSecond) {
    std::lock_guard<std::mutex> objGuard(g_objClockLock);
    g_bFixedClock = true;
    g_nHour = p_nHour;
    g_nMinute = p_nMinute;
    g_nSecond = p_nSecond;
}

void useRealClock() {
    std::lock_guard<std::mutex> objGuard(g_objClockLock);
    g_bFixedClock = false;
}

u32 clockReads() { return g_nClockReads.load(); }

// Does not add to clockReads. A fixed 13:30:05 gives (13 * 60 + 30) * 60 + 5 = 48605; otherwise
// the local time of day is used.
int secondOfDay() {
    {
        std::lock_guard<std::mutex> objGuard(g_objClockLock);
        if (g_bFixedClock) return (g_nHour * 60 + g_nMinute) * 60 + g_nSecond;
    }
    std::time_t nNow = std::time(nullptr);
    std::tm stLocal{};
    localtime_r(&nNow, &stLocal);
    return (stLocal.tm_hour * 60 + stLocal.tm_min) * 60 + stLocal.tm_sec;
}

void setInstantWaits(bool p_bInstant) { g_bInstantWaits.store(p_bInstant); }

u32 waitCount() { return g_nWaitCount.load(); }

long long lastWaitUsec() { return g_nLastWaitUsec.load(); }

namespace detail {

void resetClock() {
    useRealClock();
    g_nClockReads.store(0);
}

void resetWaits() {
    g_bInstantWaits.store(false);
    g_nWaitCount.store(0);
    g_nLastWaitUsec.store(0);
}

// Records the wait before answering, so instant waits are counted too, with the length that was
// asked for.
bool beforeWait(long long p_nUsec) {
    g_nLastWaitUsec.store(p_nUsec);
    g_nWaitCount.fetch_add(1);
    return g_bInstantWaits.load();
}

void clockRead(QVSystemTime& p_stTime) {
    g_nClockReads.fetch_add(1);
    std::lock_guard<std::mutex> objGuard(g_objClockLock);
    // Without a fixed clock the caller's time stays as it came; with one, only hour, minute and
    // second are replaced.
    if (!g_bFixedClock) return;
    p_stTime.wHour = static_cast<u16>(g_nHour);
    p_stTime.wMinute = static_cast<u16>(g_nMinute);
    p_stTime.wSecond = static_cast<u16>(g_nSecond);
}

}  // namespace detail
}  // namespace sim
