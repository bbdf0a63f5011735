// SPDX-License-Identifier: Apache-2.0
// Waits and the wall clock. A layer over these services may end waits at
// once or fix the clock (PosixHooks.h).
#include "QVTime.h"
#include <chrono>
#include <ctime>
#include <thread>
#include "GThread.h"
#include "PosixHookCalls.h"

// Folds the span into one microsecond count, which the hook sees before the zero check, so even
// empty or negative spans reach it; a GThread then waits interruptibly, any other thread just
// sleeps.
void QuovelTime::wait(const QuovelTime& p_objSpan) {
    // Widened before multiplying, since 2148 s already exceeds 32 bits in microseconds; 2 s and
    // 500000 us give 2500000.
    long long nUsec = static_cast<long long>(p_objSpan.getSec()) * 1000000LL + p_objSpan.getUsec();
    if (posixplatform::hook::waitEndsAtOnce(nUsec)) return;
    if (nUsec <= 0) return;
    GThread* pThread = GThread::current();
    if (pThread != nullptr) {
        pThread->interruptibleWait(static_cast<long>(nUsec));
        return;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(nUsec));
}

QVSystemTime QVDeviceTime::getCurrentTime() {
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
    posixplatform::hook::clockRead(stTime);
    return stTime;
}
