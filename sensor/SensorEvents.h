// SPDX-License-Identifier: Apache-2.0
/// \file
/// / @file SensorEvents.h
/// / Change events of a controller: a subscriber hears of every value the
/// / controller sends or stores, every scheme switch, every change of the
/// / day/night state and every flush, discard and factory reset, from a
/// / bounded queue of its own, on a thread of its own. Threading rules and
/// / costs: docs/events.md.
#pragma once
#include <cstddef>
#include <cstdint>
#include "SensorTypes.h"

class ISensorController;

/// What an event tells.
enum SensorEventKind : int {
    /// A value was sent to the ISP or stored in a scheme row: `key`, `value`,
    /// `scheme`, `origin`, `stored`.
    SNS_EVENT_VALUE = 0,
    /// A scheme became current, told after its values: `from`, `to`,
    /// `cause`, `origin` (that of its values: switch, or an outer reset or
    /// import).
    SNS_EVENT_SWITCH = 1,
    /// The day/night state read from the ISP differs from the last one
    /// seen (the first read after the first subscription counts as a
    /// change): `dnState`.
    SNS_EVENT_DAY_NIGHT = 2,
    /// flush() wrote the current scheme's file: `scheme`, `result` (0, or
    /// the write's failure). A flush refused before writing tells nothing.
    SNS_EVENT_FLUSH = 3,
    /// resetToLastParameters() reloaded the scheme's file: `scheme`,
    /// `result` (0, or the apply loop's failure).
    SNS_EVENT_DISCARD = 4,
    /// resetParameters() ran: `scheme` (the current scheme after the reset),
    /// `result` (0 when every stored scheme was removed).
    SNS_EVENT_RESET = 5,
    /// This subscriber's queue was full: `lost` events were dropped here,
    /// between the event before and the event after this one; `seq` is the
    /// number of the first of them.
    SNS_EVENT_OVERFLOW = 6,
};

/// Why a value was sent or stored.
enum SensorEventOrigin : int {
    /// A host call (setParameter, setParameters, a setter).
    SNS_ORIGIN_HOST = 0,
    /// The application of a scheme by a switch.
    SNS_ORIGIN_SWITCH = 1,
    /// restore(), restoreAeMode() or resetToLastParameters().
    SNS_ORIGIN_RESTORE = 2,
    /// resetParameters() and the init it runs.
    SNS_ORIGIN_RESET = 3,
    /// The import of a scheme file; only a caller knows it and says so with
    /// a SensorEventOriginScope.
    SNS_ORIGIN_IMPORT = 4,
};

/// Why a scheme switch happened.
enum SensorSwitchCause : int {
    /// The sensor thread followed the ISP's day/night state.
    SNS_CAUSE_DAY_NIGHT = 0,
    /// The sensor thread followed the schemes' time windows.
    SNS_CAUSE_TIME_WINDOW = 1,
    /// A host call: setParamScheme, init, resetParameters.
    SNS_CAUSE_HOST = 2,
};

/// One event. Fields that the kind does not use are 0 (`scheme`, `from`
/// and `to` are -1 there).
struct SensorEvent {
    /// What happened.
    SensorEventKind kind;
    /// SNS_EVENT_VALUE: the key number.
    u32 key;
    /// SNS_EVENT_VALUE: the value.
    s32 value;
    /// SNS_EVENT_VALUE: the scheme row the value belongs to (the current
    /// scheme, or the row a value is copied into); flush, discard, reset:
    /// the scheme concerned.
    int scheme;
    /// SNS_EVENT_VALUE and SNS_EVENT_SWITCH: why.
    SensorEventOrigin origin;
    /// SNS_EVENT_VALUE: true when the row now holds the value, false when
    /// it was only sent (a full application, a restore).
    bool stored;
    /// SNS_EVENT_SWITCH: the scheme current before (-1: none yet).
    int from;
    /// SNS_EVENT_SWITCH: the scheme current now.
    int to;
    /// SNS_EVENT_SWITCH: why.
    SensorSwitchCause cause;
    /// SNS_EVENT_DAY_NIGHT: the state the ISP reports (0 day, else night).
    int dnState;
    /// Flush, discard and reset: the operation's result.
    int result;
    /// Number of the event in the controller's sequence, from 1; a gap
    /// means events were lost (an overflow event says how many).
    uint64_t seq;
    /// SNS_EVENT_OVERFLOW: how many events this subscriber lost.
    uint64_t lost;
};

/// A subscriber's callback: the event (valid during the call) and the
/// subscriber's pointer. It runs on the subscriber's own thread, never
/// under the controller's lock, so it may call the controller. It must not
/// throw: an exception leaving it ends the process.
typedef void (*SensorEventCallback)(const SensorEvent& p_stEvent, void* p_pUser);

/// Queue depth used when sensorSubscribe is given 0.
inline constexpr size_t SNS_EVENT_DEFAULT_DEPTH = 256;
/// Largest queue depth; a larger request is cut to it.
inline constexpr size_t SNS_EVENT_MAX_DEPTH = 65536;

/// Subscribes p_fnCallback to p_objController's events: from now on every
/// event is queued for it (at most p_nQueueDepth waiting; 0 means
/// SNS_EVENT_DEFAULT_DEPTH) and delivered in order on a thread of its own.
/// Returns the subscription's id (> 0), or -1 for a null callback or when
/// the queue or the thread could not be made. The subscription outlives
/// uinit and init; end it before the controller is destroyed.
/// Locking: takes the controller's event lock briefly, never the
/// controller's mutex; safe from any thread, a callback included.
/// Cost: a thread and a queue of depth + 1 events (64 bytes each); the
/// first subscription of a controller also makes its hub.
SNS_EXPORT int sensorSubscribe(ISensorController& p_objController, SensorEventCallback p_fnCallback, void* p_pUser,
                               size_t p_nQueueDepth);

/// Ends subscription p_nId: no callback of it starts after the return, and
/// one under way is waited out, except when called from that callback
/// itself (then it ends when the callback returns). Events still queued
/// are dropped. An unknown id is ignored. Safe from any thread.
/// Locking: the event lock briefly, then a join of the subscription's
/// thread (so it must not be called by a thread the callback waits for).
/// Cost: one thread join; the queue is freed.
SNS_EXPORT void sensorUnsubscribe(ISensorController& p_objController, int p_nId);

/// Text of an event kind: "value", "switch", "day-night", "flush",
/// "discard", "reset", "overflow"; "unknown" for another number. The
/// names are static texts (the console and ONVIF send them); no lock.
SNS_EXPORT const char* sensorEventKindName(SensorEventKind p_eKind);
/// Text of an origin: "host", "switch", "restore", "reset", "import";
/// "unknown" for another number.
SNS_EXPORT const char* sensorEventOriginName(SensorEventOrigin p_eOrigin);
/// Text of a switch cause: "day-night", "time-window", "host"; "unknown"
/// for another number.
SNS_EXPORT const char* sensorSwitchCauseName(SensorSwitchCause p_eCause);

/// Tags the calling thread's calls into any controller with an origin for
/// the scope's life: the values they send or store carry it (an import
/// sets SNS_ORIGIN_IMPORT around its setParameters). A scope's origin wins
/// over the ones the controller gives itself (switch, restore, reset);
/// scopes nest, the innermost wins. Cost: a thread-local store; no lock.
class SNS_EXPORT SensorEventOriginScope {
public:
    /// Tags this thread's calls with p_eOrigin until destruction.
    explicit SensorEventOriginScope(SensorEventOrigin p_eOrigin);
    /// Gives back the origin that was in force before.
    ~SensorEventOriginScope();
    /// Not copied: a scope belongs to the stretch of code it encloses.
    SensorEventOriginScope(const SensorEventOriginScope&) = delete;
    /// Not assigned, as it is not copied.
    SensorEventOriginScope& operator=(const SensorEventOriginScope&) = delete;

private:
    SensorEventOrigin m_eSaved;
};
