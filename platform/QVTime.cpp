// SPDX-License-Identifier: Apache-2.0
// Waits and the wall clock, with the simulator's instant waits and fixed clock.
#include "QVTime.h"
#include <atomic>
#include <chrono>
#include <ctime>
#include <mutex>
#include <thread>
#include "GThread.h"
#include "SimInternal.h"
#include "Simulator.h"

namespace {

std::atomic<bool> g_bInstantWaits{false};
std::atomic<u32> g_nWaitCount{0};

// Guards the fixed-clock flag and its three fields, so a reader never mixes two settings.
std::mutex g_objClockLock;
bool g_bFixedClock = false;
int g_nHour = 0;
int g_nMinute = 0;
int g_nSecond = 0;
std::atomic<u32> g_nClockReads{0};

}  // namespace

void QuovelTime::wait(const QuovelTime& p_objSpan) {
    // Counted before the early returns, so instant and zero-length waits show in waitCount() too.
    g_nWaitCount.fetch_add(1);
    if (g_bInstantWaits.load()) return;
    // Widened before multiplying: 3000 s is 3,000,000,000 microseconds, too many for a 32-bit int.
    long long nUsec = static_cast<long long>(p_objSpan.getSec()) * 1000000LL + p_objSpan.getUsec();
    if (nUsec <= 0) return;
    GThread* pThread = GThread::current();
    // On a GThread the wait goes through its condition variable, so stop() can cut it short; other
    // threads sleep the whole span.
    if (pThread != nullptr) {
        pThread->interruptibleWait(static_cast<long>(nUsec));
        return;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(nUsec));
}

QVSystemTime QVDeviceTime::getCurrentTime() {
    g_nClockReads.fetch_add(1);
    std::time_t nNow = std::time(nullptr);
    std::tm stTm{};
    localtime_r(&nNow, &stTm);
    QVSystemTime stTime{};
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 become 2024 and 1.
    stTime.wYear = static_cast<u16>(stTm.tm_year + 1900);
    stTime.wMonth = static_cast<u16>(stTm.tm_mon + 1);
    stTime.wDayOfWeek = static_cast<u16>(stTm.tm_wday);
    stTime.wDay = static_cast<u16>(stTm.tm_mday);
    stTime.wHour = static_cast<u16>(stTm.tm_hour);
    stTime.wMinute = static_cast<u16>(stTm.tm_min);
    stTime.wSecond = static_cast<u16>(stTm.tm_sec);
    stTime.wMilliseconds = 0;
    std::lock_guard<std::mutex> objGuard(g_objClockLock);
    // Only the time of day is replaced; date and weekday still come from the real clock.
    if (g_bFixedClock) {
        stTime.wHour = static_cast<u16>(g_nHour);
        stTime.wMinute = static_cast<u16>(g_nMinute);
        stTime.wSecond = static_cast<u16>(g_nSecond);
    }
    return stTime;
}

namespace sim {

// The set time stands still until the next call, and reads return it without advancing.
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

void setInstantWaits(bool p_bInstant) { g_bInstantWaits.store(p_bInstant); }

u32 waitCount() { return g_nWaitCount.load(); }

namespace detail {

// useRealClock() takes g_objClockLock, which is not recursive, so the caller must not hold it.
void resetClock() {
    useRealClock();
    g_nClockReads.store(0);
}

void resetWaits() {
    g_bInstantWaits.store(false);
    g_nWaitCount.store(0);
}

}  // namespace detail
}  // namespace sim
