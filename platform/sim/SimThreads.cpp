// SPDX-License-Identifier: Apache-2.0
// Manual threads: while they are on, a started GThread runs no thread of its
// own; stepThreads() runs one pass of every started thread, in start order.
#include <algorithm>
#include <mutex>
#include <vector>
#include "SimInternal.h"
#include "Simulator.h"

namespace {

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

}  // namespace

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

bool threadsByHand() {
    Registry& objReg = registry();
    std::lock_guard<std::mutex> objGuard(objReg.objLock);
    return objReg.bManual;
}

void threadEvent(GThread* p_pThread, posixplatform::ThreadEvent p_eEvent) {
    using posixplatform::ThreadEvent;
    Registry& objReg = registry();
    switch (p_eEvent) {
    case ThreadEvent::Created: {
        std::lock_guard<std::mutex> objGuard(objReg.objLock);
        objReg.vecEntries.push_back(Registry::Entry{p_pThread, 0});
        break;
    }
    case ThreadEvent::Destroyed: {
        std::lock_guard<std::mutex> objGuard(objReg.objLock);
        auto& vec = objReg.vecEntries;
        vec.erase(std::remove_if(vec.begin(), vec.end(),
                                 [p_pThread](const Registry::Entry& e) { return e.pThread == p_pThread; }),
                  vec.end());
        break;
    }
    case ThreadEvent::StartedByHand: setStartSeq(p_pThread, true); break;
    case ThreadEvent::StoppedByHand: setStartSeq(p_pThread, false); break;
    }
}

}  // namespace detail
}  // namespace sim
