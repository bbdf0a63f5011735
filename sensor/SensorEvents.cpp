// SPDX-License-Identifier: Apache-2.0
// Change events: the hub that gives every subscriber a bounded queue and a
// delivery thread of its own, and the subscription calls.
//
// Locks: the hub's lock guards the list of subscribers and the sequence;
// each subscriber's lock guards its queue. A publisher (any controller
// thread, under the controller's lock or not) takes the hub's lock, then
// each queue's lock, only to copy the event in: it never waits for a
// callback, and a full queue drops the event and counts it. A delivery
// thread takes only its own queue's lock, and never holds it during the
// callback, so a callback may call the controller (and subscribe or
// unsubscribe) freely.
#include <pthread.h>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include "SensorEventHub.h"

// The hub pointer takes one word of the controller's reserved block.
static_assert(sizeof(std::atomic<SensorEventHub*>) == sizeof(void*) &&
                  alignof(std::atomic<SensorEventHub*>) <= alignof(void*),
              "the hub pointer fills one reserved word");

namespace {

SensorEvent blankEvent(SensorEventKind p_eKind) {
    SensorEvent stEvent{};
    stEvent.kind = p_eKind;
    stEvent.scheme = -1;
    stEvent.from = -1;
    stEvent.to = -1;
    return stEvent;
}

// One subscription: its queue (a ring of depth + 1 places, the last kept
// for the overflow event that goes before the next event that fits) and
// its delivery thread. Two references hold it, the hub's list and the
// delivery thread, so a callback that unsubscribes itself still runs on a
// live record. Plain pthreads and a count, not std::thread and
// shared_ptr: the same work without their type-erased state, virtual
// tables and exception paths in a camera's flash.
struct Subscriber {
    int nId = 0;
    SensorEventCallback fnCallback = nullptr;
    void* pUser = nullptr;
    Subscriber* pNext = nullptr;  // the hub's list
    std::atomic<int> nRefs{2};

    std::mutex objLock;
    std::condition_variable objCond;
    SensorEvent* pRing = nullptr;
    size_t nPlaces = 0;
    size_t nDepth = 0;
    size_t nHead = 0;
    size_t nCount = 0;
    uint64_t nLost = 0;       // dropped since the last overflow event
    uint64_t nFirstLost = 0;  // seq of the first of them
    bool bStop = false;
    pthread_t objThread{};

    Subscriber() = default;
    Subscriber(const Subscriber&) = delete;
    Subscriber& operator=(const Subscriber&) = delete;
    ~Subscriber() { delete[] pRing; }

    void release() {
        if (nRefs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }

    void put(const SensorEvent& p_stEvent) {
        pRing[(nHead + nCount) % nPlaces] = p_stEvent;
        ++nCount;
    }

    SensorEvent overflowEvent() {
        SensorEvent stEvent = blankEvent(SNS_EVENT_OVERFLOW);
        stEvent.seq = nFirstLost;
        stEvent.lost = nLost;
        nLost = 0;
        return stEvent;
    }

    // Never blocks beyond the queue's lock. The delivery thread sleeps only
    // on an empty queue without losses, so only a push into one wakes it:
    // a burst (a switch's values) costs one wake-up, not one an event.
    void push(const SensorEvent& p_stEvent) {
        bool bWake = false;
        {
            std::lock_guard<std::mutex> objGuard(objLock);
            if (bStop) return;
            if (nCount >= nDepth) {
                if (0 == nLost) nFirstLost = p_stEvent.seq;
                ++nLost;
                return;
            }
            bWake = 0 == nCount && 0 == nLost;
            if (nLost != 0) put(overflowEvent());
            put(p_stEvent);
        }
        if (bWake) objCond.notify_one();
    }

    // The delivery thread. The events lost while the queue was full come
    // after everything queued then: when the queue runs empty with losses
    // counted, their overflow event is next.
    void run() {
        for (;;) {
            SensorEvent stEvent;
            {
                std::unique_lock<std::mutex> objGuard(objLock);
                objCond.wait(objGuard, [this] { return bStop || nCount != 0 || nLost != 0; });
                if (bStop) return;
                if (nCount != 0) {
                    stEvent = pRing[nHead];
                    nHead = (nHead + 1) % nPlaces;
                    --nCount;
                } else {
                    stEvent = overflowEvent();
                }
            }
            fnCallback(stEvent, pUser);
        }
    }

    void requestStop() {
        {
            std::lock_guard<std::mutex> objGuard(objLock);
            bStop = true;
            nCount = 0;
            nLost = 0;
        }
        objCond.notify_one();
    }
};

// The delivery thread's body. noexcept: a callback that throws ends the
// process, as an exception leaving any thread does.
void* deliver(void* p_pSub) noexcept {
    Subscriber* pSub = static_cast<Subscriber*>(p_pSub);
    pSub->run();
    pSub->release();
    return nullptr;
}

// Ends a subscription taken off the hub's list: waits for its thread,
// unless this is that thread (a callback unsubscribing itself), which then
// ends when the callback returns; then drops the list's reference.
void finish(Subscriber* p_pSub) {
    p_pSub->requestStop();
    if (pthread_equal(p_pSub->objThread, pthread_self())) {
        pthread_detach(p_pSub->objThread);
    } else {
        pthread_join(p_pSub->objThread, nullptr);
    }
    p_pSub->release();
}

}  // namespace

class SensorEventHub {
public:
    SensorEventHub() = default;
    SensorEventHub(const SensorEventHub&) = delete;
    SensorEventHub& operator=(const SensorEventHub&) = delete;

    ~SensorEventHub() {
        Subscriber* pSub = nullptr;
        {
            std::lock_guard<std::mutex> objGuard(m_objLock);
            pSub = m_pFirst;
            m_pFirst = nullptr;
        }
        while (pSub != nullptr) {
            Subscriber* pNext = pSub->pNext;
            finish(pSub);
            pSub = pNext;
        }
    }

    int subscribe(SensorEventCallback p_fnCallback, void* p_pUser, size_t p_nDepth) {
        Subscriber* pSub = new (std::nothrow) Subscriber();
        if (pSub == nullptr) return -1;
        pSub->fnCallback = p_fnCallback;
        pSub->pUser = p_pUser;
        pSub->nDepth = p_nDepth;
        pSub->nPlaces = p_nDepth + 1;
        pSub->pRing = new (std::nothrow) SensorEvent[pSub->nPlaces]();
        if (pSub->pRing == nullptr) {
            delete pSub;
            return -1;
        }
        std::lock_guard<std::mutex> objGuard(m_objLock);
        if (pthread_create(&pSub->objThread, nullptr, &deliver, pSub) != 0) {
            delete pSub;
            return -1;
        }
        // Ids only of subscriptions made: a failed one takes none.
        const int nId = pSub->nId = m_nNextId++;
        Subscriber** ppLast = &m_pFirst;
        while (*ppLast != nullptr) ppLast = &(*ppLast)->pNext;
        *ppLast = pSub;
        m_nSubs.store(m_nSubs.load() + 1);
        return nId;
    }

    void unsubscribe(int p_nId) {
        Subscriber* pSub = nullptr;
        {
            std::lock_guard<std::mutex> objGuard(m_objLock);
            for (Subscriber** ppSub = &m_pFirst; *ppSub != nullptr; ppSub = &(*ppSub)->pNext) {
                if ((*ppSub)->nId != p_nId) continue;
                pSub = *ppSub;
                *ppSub = pSub->pNext;
                m_nSubs.store(m_nSubs.load() - 1);
                break;
            }
        }
        if (pSub != nullptr) finish(pSub);
    }

    // No subscription left: a hook returns before building its event or
    // taking the lock (a subscription made meanwhile misses nothing it
    // could have been told: it did not exist when the change was made).
    bool idle() const { return m_nSubs.load() == 0; }

    void publish(SensorEvent& p_stEvent) {
        std::lock_guard<std::mutex> objGuard(m_objLock);
        if (m_pFirst == nullptr) return;
        p_stEvent.seq = ++m_nSeq;
        for (Subscriber* pSub = m_pFirst; pSub != nullptr; pSub = pSub->pNext) pSub->push(p_stEvent);
    }

    // True when p_nState differs from the state seen last.
    bool noteDnState(int p_nState) {
        std::lock_guard<std::mutex> objGuard(m_objLock);
        if (m_bDnKnown && m_nDnState == p_nState) return false;
        m_bDnKnown = true;
        m_nDnState = p_nState;
        return true;
    }

private:
    std::mutex m_objLock;
    Subscriber* m_pFirst = nullptr;  // in the order of subscription
    std::atomic<size_t> m_nSubs{0};
    uint64_t m_nSeq = 0;
    int m_nNextId = 1;
    bool m_bDnKnown = false;
    int m_nDnState = 0;
};

SensorEventContext& sensorEventContext() {
    static thread_local SensorEventContext s_stContext;
    return s_stContext;
}

void SensorEventAccess::publishValue(SensorEventHub* p_pHub, int p_nScheme, u32 p_nKey, s32 p_nVal, bool p_bStored) {
    if (p_pHub->idle()) return;
    SensorEvent stEvent = blankEvent(SNS_EVENT_VALUE);
    stEvent.key = p_nKey;
    stEvent.value = p_nVal;
    stEvent.scheme = p_nScheme;
    stEvent.origin = sensorEventContext().eOrigin;
    stEvent.stored = p_bStored;
    p_pHub->publish(stEvent);
}

void SensorEventAccess::publishSwitch(SensorEventHub* p_pHub, int p_nFrom, int p_nTo) {
    if (p_pHub->idle()) return;
    SensorEvent stEvent = blankEvent(SNS_EVENT_SWITCH);
    stEvent.from = p_nFrom;
    stEvent.to = p_nTo;
    stEvent.scheme = p_nTo;
    stEvent.cause = sensorEventContext().eCause;
    stEvent.origin = sensorEventContext().eOrigin;
    p_pHub->publish(stEvent);
}

void SensorEventAccess::publishDnState(SensorEventHub* p_pHub, int p_nState) {
    if (!p_pHub->noteDnState(p_nState)) return;
    SensorEvent stEvent = blankEvent(SNS_EVENT_DAY_NIGHT);
    stEvent.dnState = p_nState;
    p_pHub->publish(stEvent);
}

void SensorEventAccess::publishDone(SensorEventHub* p_pHub, SensorEventKind p_eKind, int p_nScheme, int p_nResult) {
    if (p_pHub->idle()) return;
    SensorEvent stEvent = blankEvent(p_eKind);
    stEvent.scheme = p_nScheme;
    stEvent.result = p_nResult;
    stEvent.origin = sensorEventContext().eOrigin;
    p_pHub->publish(stEvent);
}

void SensorEventAccess::destroyHub(ISensorController& p_objCtl) { delete hubSlot(p_objCtl).exchange(nullptr); }

int sensorSubscribe(ISensorController& p_objController, SensorEventCallback p_fnCallback, void* p_pUser,
                    size_t p_nQueueDepth) {
    if (p_fnCallback == nullptr) return -1;
    if (0 == p_nQueueDepth) p_nQueueDepth = SNS_EVENT_DEFAULT_DEPTH;
    if (p_nQueueDepth > SNS_EVENT_MAX_DEPTH) p_nQueueDepth = SNS_EVENT_MAX_DEPTH;

    // Made on the first subscription; two first subscriptions at once keep
    // one hub.
    std::atomic<SensorEventHub*>& objSlot = SensorEventAccess::hubSlot(p_objController);
    SensorEventHub* pHub = objSlot.load(std::memory_order_acquire);
    if (pHub == nullptr) {
        SensorEventHub* pNew = new (std::nothrow) SensorEventHub();
        if (pNew == nullptr) return -1;
        if (objSlot.compare_exchange_strong(pHub, pNew, std::memory_order_acq_rel)) {
            pHub = pNew;
        } else {
            delete pNew;
        }
    }
    return pHub->subscribe(p_fnCallback, p_pUser, p_nQueueDepth);
}

void sensorUnsubscribe(ISensorController& p_objController, int p_nId) {
    SensorEventHub* pHub = SensorEventAccess::hub(p_objController);
    if (pHub != nullptr) pHub->unsubscribe(p_nId);
}

const char* sensorEventKindName(SensorEventKind p_eKind) {
    switch (p_eKind) {
    case SNS_EVENT_VALUE: return "value";
    case SNS_EVENT_SWITCH: return "switch";
    case SNS_EVENT_DAY_NIGHT: return "day-night";
    case SNS_EVENT_FLUSH: return "flush";
    case SNS_EVENT_DISCARD: return "discard";
    case SNS_EVENT_RESET: return "reset";
    case SNS_EVENT_OVERFLOW: return "overflow";
    }
    return "unknown";
}

const char* sensorEventOriginName(SensorEventOrigin p_eOrigin) {
    switch (p_eOrigin) {
    case SNS_ORIGIN_HOST: return "host";
    case SNS_ORIGIN_SWITCH: return "switch";
    case SNS_ORIGIN_RESTORE: return "restore";
    case SNS_ORIGIN_RESET: return "reset";
    case SNS_ORIGIN_IMPORT: return "import";
    }
    return "unknown";
}

const char* sensorSwitchCauseName(SensorSwitchCause p_eCause) {
    switch (p_eCause) {
    case SNS_CAUSE_DAY_NIGHT: return "day-night";
    case SNS_CAUSE_TIME_WINDOW: return "time-window";
    case SNS_CAUSE_HOST: return "host";
    }
    return "unknown";
}

SensorEventOriginScope::SensorEventOriginScope(SensorEventOrigin p_eOrigin) : m_eSaved(sensorEventContext().eOrigin) {
    sensorEventContext().eOrigin = p_eOrigin;
}

SensorEventOriginScope::~SensorEventOriginScope() { sensorEventContext().eOrigin = m_eSaved; }
