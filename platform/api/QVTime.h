// SPDX-License-Identifier: Apache-2.0
/// \file
/// Time spans, waits and the wall clock.
#pragma once
#include "qvtypes.h"

class PLATFORM_EXPORT QuovelTime {
public:
    QuovelTime(long p_nSec = 0, long p_nUsec = 0) : m_nSec(p_nSec), m_nUsec(p_nUsec) {}
    long getSec() const { return m_nSec; }
    long getUsec() const { return m_nUsec; }
    /// Sleeps for the span. Inside a GThread the wait ends early when the
    /// thread is asked to stop.
    static void wait(const QuovelTime& p_objSpan);

private:
    long m_nSec;
    long m_nUsec;
};

/// The clock's time as 16-bit fields (hour fifth, minute sixth).
struct QVSystemTime {
    u16 wYear;
    u16 wMonth;
    u16 wDayOfWeek;
    u16 wDay;
    u16 wHour;
    u16 wMinute;
    u16 wSecond;
    u16 wMilliseconds;
};

class PLATFORM_EXPORT QVDeviceTime {
public:
    /// The local time of the platform's clock.
    static QVSystemTime getCurrentTime();
};
