// SPDX-License-Identifier: Apache-2.0
// Inside of the change events (SensorEvents.h): the per-controller hub that
// queues events for the subscribers, and the hooks the controller calls
// where it sends or stores a value, switches, reads the day/night state,
// flushes, discards or resets.
//
// A controller has no hub until its first subscription, so without one
// every hook is one pointer test. The hooks run wherever the controller
// runs (under its lock, on the sensor thread); they only queue, never call
// a subscriber and never wait for one.
#pragma once
#include <atomic>
#include "ISensorController.h"
#include "SensorEvents.h"

class SensorEventHub;

// The calling thread's tags: the origin of the values it sends and the
// cause of the switches it makes.
struct SensorEventContext {
    SensorEventOrigin eOrigin = SNS_ORIGIN_HOST;
    SensorSwitchCause eCause = SNS_CAUSE_HOST;
};
SensorEventContext& sensorEventContext();

// The controller's own origin for a stretch of work (a switch, a restore, a
// reset): it replaces only the host origin, so a caller's tag (an import)
// or an outer operation (a reset's switches) keeps its own.
class SensorOwnOrigin {
public:
    explicit SensorOwnOrigin(SensorEventOrigin p_eOrigin) : m_eSaved(sensorEventContext().eOrigin) {
        if (m_eSaved == SNS_ORIGIN_HOST) sensorEventContext().eOrigin = p_eOrigin;
    }
    ~SensorOwnOrigin() { sensorEventContext().eOrigin = m_eSaved; }
    SensorOwnOrigin(const SensorOwnOrigin&) = delete;
    SensorOwnOrigin& operator=(const SensorOwnOrigin&) = delete;

private:
    SensorEventOrigin m_eSaved;
};

// The cause of the switches the sensor pass makes.
class SensorSwitchCauseScope {
public:
    explicit SensorSwitchCauseScope(SensorSwitchCause p_eCause) : m_eSaved(sensorEventContext().eCause) {
        set(p_eCause);
    }
    ~SensorSwitchCauseScope() { sensorEventContext().eCause = m_eSaved; }
    void set(SensorSwitchCause p_eCause) { sensorEventContext().eCause = p_eCause; }
    SensorSwitchCauseScope(const SensorSwitchCauseScope&) = delete;
    SensorSwitchCauseScope& operator=(const SensorSwitchCauseScope&) = delete;

private:
    SensorSwitchCause m_eSaved;
};

// The hooks. Each tests the controller's hub pointer and, only with a hub,
// builds the event out of line.
struct SensorEventAccess {
    static SensorEventHub* hub(const ISensorController& p_objCtl) {
        return p_objCtl.m_pEventHub.load(std::memory_order_acquire);
    }
    static std::atomic<SensorEventHub*>& hubSlot(ISensorController& p_objCtl) { return p_objCtl.m_pEventHub; }

    // A value sent or stored: p_nScheme is the row it belongs to.
    static void value(const ISensorController& p_objCtl, int p_nScheme, u32 p_nKey, s32 p_nVal, bool p_bStored) {
        if (SensorEventHub* pHub = hub(p_objCtl)) publishValue(pHub, p_nScheme, p_nKey, p_nVal, p_bStored);
    }
    // A switch made: p_nFrom -> p_nTo.
    static void switched(const ISensorController& p_objCtl, int p_nFrom, int p_nTo) {
        if (SensorEventHub* pHub = hub(p_objCtl)) publishSwitch(pHub, p_nFrom, p_nTo);
    }
    // The day/night state read from the ISP.
    static void dnState(const ISensorController& p_objCtl, int p_nState) {
        if (SensorEventHub* pHub = hub(p_objCtl)) publishDnState(pHub, p_nState);
    }
    // A flush, discard or reset done with p_nResult.
    static void done(const ISensorController& p_objCtl, SensorEventKind p_eKind, int p_nScheme, int p_nResult) {
        if (SensorEventHub* pHub = hub(p_objCtl)) publishDone(pHub, p_eKind, p_nScheme, p_nResult);
    }

    static void publishValue(SensorEventHub* p_pHub, int p_nScheme, u32 p_nKey, s32 p_nVal, bool p_bStored);
    static void publishSwitch(SensorEventHub* p_pHub, int p_nFrom, int p_nTo);
    static void publishDnState(SensorEventHub* p_pHub, int p_nState);
    static void publishDone(SensorEventHub* p_pHub, SensorEventKind p_eKind, int p_nScheme, int p_nResult);
    // Stops every subscription and frees the hub (the controller's destructor).
    static void destroyHub(ISensorController& p_objCtl);
};
