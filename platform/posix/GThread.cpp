// SPDX-License-Identifier: Apache-2.0
// Worker threads on std::thread. A layer over these services may run
// started threads by hand instead (PosixHooks.h).
#include "GThread.h"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <vector>
#include "PosixHookCalls.h"

using posixplatform::ThreadEvent;
namespace hook = posixplatform::hook;

namespace {

thread_local GThread* t_pCurrent = nullptr;

// Sets the calling thread's current GThread for the scope.
class CurrentScope {
public:
    explicit CurrentScope(GThread* p_pThread) : m_pPrev(t_pCurrent) { t_pCurrent = p_pThread; }
    ~CurrentScope() { t_pCurrent = m_pPrev; }

private:
    GThread* m_pPrev;
};

}  // namespace

GThread::GThread(const function<int>& p_objRun, const std::string& p_strName, const function<int>& p_objInit,
                 const function<int>& p_objUninit)
    : m_objRun(p_objRun), m_objInit(p_objInit), m_objUninit(p_objUninit), m_strName(p_strName) {
    hook::threadEvent(this, ThreadEvent::Created);
}

GThread::~GThread() {
    stop();
    hook::threadEvent(this, ThreadEvent::Destroyed);
}

int GThread::emptyFun() { return 0; }

GThread* GThread::current() { return t_pCurrent; }

int GThread::start() {
    if (m_bRunning.exchange(true)) return 0;
    // A thread that stopped itself was not joined by its stop().
    if (m_objThread.joinable()) m_objThread.join();
    {
        std::lock_guard<std::mutex> objGuard(m_objWaitLock);
        m_bStopRequested.store(false);
    }
    if (hook::threadsByHand()) {
        m_objInit();
        hook::threadEvent(this, ThreadEvent::StartedByHand);
        return 1;
    }
    try {
        m_objThread = std::thread(&GThread::loop, this);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "GThread %s: cannot start: %s\n", m_strName.c_str(), e.what());
        m_bRunning.store(false);
        return 0;
    }
    return 1;
}

int GThread::stop() {
    {
        std::lock_guard<std::mutex> objGuard(m_objWaitLock);
        m_bStopRequested.store(true);
    }
    m_objWaitCond.notify_all();
    if (m_objThread.joinable()) {
        // A thread cannot join itself; its loop ends after the current pass
        // and the next start() joins it.
        if (m_objThread.get_id() != std::this_thread::get_id()) m_objThread.join();
        m_bRunning.store(false);
        return 1;
    }
    if (m_bRunning.exchange(false)) {
        hook::threadEvent(this, ThreadEvent::StoppedByHand);
        m_objUninit();
    }
    return 1;
}

int GThread::runOnce() {
    CurrentScope objScope(this);
    return m_objRun();
}

void GThread::interruptibleWait(long p_nUsec) {
    std::unique_lock<std::mutex> objLock(m_objWaitLock);
    m_objWaitCond.wait_for(objLock, std::chrono::microseconds(p_nUsec), [this] { return m_bStopRequested.load(); });
}

void GThread::loop() {
    CurrentScope objScope(this);
    try {
        m_objInit();
        while (!m_bStopRequested.load()) m_objRun();
        m_objUninit();
    } catch (const std::exception& e) {
        // An escaping exception would end the process; end this thread only.
        std::fprintf(stderr, "GThread %s: stopped by exception: %s\n", m_strName.c_str(), e.what());
    }
}
