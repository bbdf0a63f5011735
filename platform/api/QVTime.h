// SPDX-License-Identifier: Apache-2.0
/// \file
/// Time spans, waits and the wall clock.
#pragma once
#include "qvtypes.h"

/// A time span (seconds and microseconds) and the wait for it.
class PLATFORM_EXPORT QuovelTime {
public:
    /// A span of p_nSec seconds and p_nUsec microseconds.
    QuovelTime(long p_nSec = 0, long p_nUsec = 0) : m_nSec(p_nSec), m_nUsec(p_nUsec) {}
    /// \return the seconds.
    long getSec() const { return m_nSec; }
    /// \return the microseconds.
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
    u16 wYear;          ///< year
    u16 wMonth;         ///< month, 1 to 12
    u16 wDayOfWeek;     ///< day of the week, 0 Sunday
    u16 wDay;           ///< day of the month
    u16 wHour;          ///< hour, 0 to 23
    u16 wMinute;        ///< minute
    u16 wSecond;        ///< second
    u16 wMilliseconds;  ///< milliseconds
};

/// The device clock.
class PLATFORM_EXPORT QVDeviceTime {
public:
    /// The local time of the platform's clock.
    static QVSystemTime getCurrentTime();
};
