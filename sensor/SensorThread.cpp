// SPDX-License-Identifier: Apache-2.0
// One pass of the background worker that switches schemes automatically:
// by the ISP's day/night state, or by the time windows of the user schemes
// (with the plate-recognition variant). The GThread repeats the pass.
//
// Locking: the wait happens outside any lock. Everything that reads rows or
// switches runs under m_objMutex, taken with TryLock: a host method holding
// the lock (above all resetParameters, which stops and joins this thread
// from inside uinit) makes the pass skip instead of blocking. init, called
// by resetParameters, runs a pass on the host thread that already holds it.
#include "ISensorController.h"
#include "QVMutex.h"
#include "QVTime.h"
#include "SensorDebug.h"
#include "SensorEventHub.h"

namespace {

// Releases the controller lock at the end of the pass, when the pass took it.
class PassLock {
public:
    explicit PassLock(QVMutex& p_objMutex) : m_objMutex(p_objMutex) {
        m_bHeldBefore = m_objMutex.IsHeldByCurrentThread();
        m_bTaken = !m_bHeldBefore && m_objMutex.TryLock(__FILE__, __LINE__);
    }
    ~PassLock() {
        if (m_bTaken) m_objMutex.Unlock(__FILE__, __LINE__);
    }
    PassLock(const PassLock&) = delete;
    PassLock& operator=(const PassLock&) = delete;
    bool owned() const { return m_bHeldBefore || m_bTaken; }

private:
    QVMutex& m_objMutex;
    bool m_bHeldBefore = false;
    bool m_bTaken = false;
};

// The pass's wait while a reset runs, instead of the second.
const int RESET_PASS_WAIT_USEC = 10000;

// The day/night scheme: 1 at night (any non-zero state), else 0.
int schemeOfDNState(int p_nState) { return 0 != p_nState ? 1 : 0; }

}  // namespace

int ISensorController::sensorThread() {
    // While a reset runs, the reset's own pass (its init, on the thread that
    // holds the lock) does not wait. The sensor thread beside it comes back
    // soon, so the first switch after the reset is not a second late, but
    // not at once: a pass repeated without pause (each ending at a busy
    // test) took the camera's one core from a reset whose ISP calls need it.
    u32 nFlags = m_nFlags.load();
    if (0 == (nFlags & SNS_FLAG_RESETTING))
        QuovelTime::wait(QuovelTime(1, 0));
    else if (!m_objMutex.IsHeldByCurrentThread())
        QuovelTime::wait(QuovelTime(0, RESET_PASS_WAIT_USEC));
    if (0 == m_nParamMode) return 0;
    if (!m_bDNSchemeMode && !m_bScheduleMode) return 0;

    PassLock objLock(m_objMutex);
    if (!objLock.owned()) return 0;  // a host method is at work: try again next pass

    int nScheme = 0;
    int nSchedule = 0;
    int nRet = SNS_SUCCESS;
    SensorSwitchCauseScope objCause(m_bDNSchemeMode ? SNS_CAUSE_DAY_NIGHT : SNS_CAUSE_TIME_WINDOW);

    // Day/night mode is tested before the schedule mode.
    if (m_bDNSchemeMode) {
        int nState = 0;
        getDNState(nState);  // a failed read leaves the state 0
        nScheme = schemeOfDNState(nState);
        if (nScheme == m_nCurScheme || testFlag(SNS_FLAG_BUSY_MASK)) return 0;
        SNS_DBG("SCHEME: auto switch_to(%d)\n", nScheme);
        nRet = switch_to(nScheme, false);
        SNS_ASSERT(SNS_SUCCESS == nRet, "SNS_SUCCESS == switch_to(nScheme)", "nScheme(%d)\n", nScheme);
        return 0;
    }

    nRet = judgeCurScheme(nScheme, nSchedule);
    SNS_ASSERT(SNS_SUCCESS == nRet, "SNS_SUCCESS == judgeCurScheme(nScheme, nSchedule)", "nScheme(%d)\n", nScheme);

    if (!m_bLprMode) {
        // Outside every window this makes scheme 0 current.
        if (nScheme == m_nCurScheme || testFlag(SNS_FLAG_BUSY_MASK)) return 0;
        SNS_DBG("SCHEME: auto switch_to(%d)\n", nScheme);
        nRet = switch_to(nScheme, false);
        SNS_ASSERT(SNS_SUCCESS == nRet, "SNS_SUCCESS == switch_to(nScheme)", "nScheme(%d)\n", nScheme);
        return 0;
    }

    if (1 == nSchedule) {
        if (nSchedule == m_nLastSchedule && nScheme == m_nCurScheme) return 0;
        // Busy: m_nLastSchedule stays, so the next pass tries again.
        if (testFlag(SNS_FLAG_BUSY_MASK)) return 0;
        SNS_DBG("SCHEME: auto switch_to(%d)\n", nScheme);
        if (m_nLastSchedule == nSchedule) {
            // Still inside windows, only the scheme changed.
            nRet = switch_to(nScheme, false);
            SNS_ASSERT(SNS_SUCCESS == nRet, "SNS_SUCCESS == switch_to(nScheme)", "nScheme(%d)\n", nScheme);
        } else {
            // Entering a window: the day/night copy applied before left the
            // cache out of step with the ISP, so the whole row is sent.
            nRet = switch_to(nScheme, true);
            SNS_ASSERT(SNS_SUCCESS == nRet, "SNS_SUCCESS == switch_to(nScheme, true)", "nScheme(%d)\n", nScheme);
        }
        m_nLastSchedule = nSchedule;
        return 0;
    }

    // Plate recognition outside every window: the day/night scheme, applied
    // in full with the day/night mode forced off.
    int nState = 0;
    getDNState(nState);
    nScheme = schemeOfDNState(nState);
    if ((nSchedule == m_nLastSchedule && nScheme == m_nCurScheme) || testFlag(SNS_FLAG_BUSY_MASK)) return 0;
    objCause.set(SNS_CAUSE_DAY_NIGHT);
    LPR_switch_to(nScheme);
    m_nLastSchedule = nSchedule;
    return 0;
}
