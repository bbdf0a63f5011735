// SPDX-License-Identifier: Apache-2.0
// Worker threads on std::thread, plus the simulator's manual-thread mode in
// which started threads run only when a test steps them.
#include "GThread.h"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <vector>
#include "SimInternal.h"
#include "Simulator.h"

namespace {

thread_local GThread* t_pCurrent = nullptr;

// Every live GThread, with the order in which manually started ones began.
struct Registry {
    std::mutex objLock;
    struct Entry {
        GThread* pThread;
        unsigned long long nStartSeq;  // 0: not started by hand
    };
    std::vector<Entry> vecEntries;
    unsigned long long nNextSeq = 1;
    bool bManual = false;
};

Registry& registry() {
    static Registry* s_pRegistry = new Registry;  // outlives static GThreads
    return *s_pRegistry;
}

void setStartSeq(GThread* p_pThread, bool p_bStarted) {
    Registry& objReg = registry();
    std::lock_guard<std::mutex> objGuard(objReg.objLock);
    for (auto& stEntry : objReg.vecEntries)
        if (stEntry.pThread == p_pThread) stEntry.nStartSeq = p_bStarted ? objReg.nNextSeq++ : 0;
}

bool manualMode() {
    Registry& objReg = registry();
    std::lock_guard<std::mutex> objGuard(objReg.objLock);
    return objReg.bManual;
}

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
    Registry& objReg = registry();
    std::lock_guard<std::mutex> objGuard(objReg.objLock);
    objReg.vecEntries.push_back(Registry::Entry{this, 0});
}

GThread::~GThread() {
    stop();
    Registry& objReg = registry();
    std::lock_guard<std::mutex> objGuard(objReg.objLock);
    auto& vec = objReg.vecEntries;
    vec.erase(std::remove_if(vec.begin(), vec.end(), [this](const Registry::Entry& e) { return e.pThread == this; }),
              vec.end());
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
    if (manualMode()) {
        m_objInit();
        setStartSeq(this, true);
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
        setStartSeq(this, false);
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

namespace sim {

void setManualThreads(bool p_bManual) {
    Registry& objReg = registry();
    std::lock_guard<std::mutex> objGuard(objReg.objLock);
    objReg.bManual = p_bManual;
}

void stepThreads(int p_nPasses) {
    Registry& objReg = registry();
    for (int nPass = 0; nPass < p_nPasses; ++nPass) {
        std::vector<Registry::Entry> vecStarted;
        {
            std::lock_guard<std::mutex> objGuard(objReg.objLock);
            for (const auto& stEntry : objReg.vecEntries)
                if (stEntry.nStartSeq != 0) vecStarted.push_back(stEntry);
        }
        std::sort(vecStarted.begin(), vecStarted.end(),
                  [](const Registry::Entry& a, const Registry::Entry& b) { return a.nStartSeq < b.nStartSeq; });
        for (const auto& stEntry : vecStarted) {
            // A pass may stop or destroy another thread; step only those still started.
            bool bStillStarted = false;
            {
                std::lock_guard<std::mutex> objGuard(objReg.objLock);
                for (const auto& stNow : objReg.vecEntries)
                    if (stNow.pThread == stEntry.pThread && stNow.nStartSeq == stEntry.nStartSeq) bStillStarted = true;
            }
            if (bStillStarted) stEntry.pThread->runOnce();
        }
    }
}

namespace detail {
void resetThreads() { setManualThreads(false); }
}  // namespace detail
}  // namespace sim
