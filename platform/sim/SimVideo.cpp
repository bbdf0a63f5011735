// SPDX-License-Identifier: Apache-2.0
// Simulated video stream module: a settable stream list, a journal of the
// notifications it received and injectable refusals.
#include <mutex>
#include "Simulator.h"

namespace sim {

namespace {
// Simulates a video stream module whose notifications return 0 unless a queued fault matches.
// notifySensorCmd() picks the fault, journals the call with its result and returns that result.
// The state sits in Impl behind one mutex, and lists are copied in and out, so callers hold no
// reference into it.
struct NotifyFault {
    int nCmd;  // -1: every command
    int nResult;
    bool bOnce;
};
}  // namespace

struct SimVideoStreamModule::Impl {
    // The module's interface is const; its bookkeeping is not.
    mutable std::mutex objLock;
    std::vector<AVStreamParam> vecStreams;
    mutable std::vector<VideoCall> vecJournal;
    mutable std::vector<NotifyFault> vecFaults;
};

SimVideoStreamModule::SimVideoStreamModule() : m_pImpl(new Impl) {}

SimVideoStreamModule::~SimVideoStreamModule() { delete m_pImpl; }

void SimVideoStreamModule::getAVStreamParams(std::vector<AVStreamParam>& p_vecOut) const {
    std::lock_guard<std::mutex> objGuard(m_pImpl->objLock);
    p_vecOut = m_pImpl->vecStreams;
}

int SimVideoStreamModule::notifySensorCmd(int p_nChannel, int p_nCmd, int p_nValue) const {
    std::lock_guard<std::mutex> objGuard(m_pImpl->objLock);
    int nResult = 0;
    auto& vecFaults = m_pImpl->vecFaults;
    // The earliest matching fault wins. After failNotify(-1, 5, true) and failNotify(7, 9, false),
    // command 7 returns 5 the first time and 9 afterwards.
    for (auto it = vecFaults.begin(); it != vecFaults.end(); ++it) {
        if (it->nCmd != -1 && it->nCmd != p_nCmd) continue;
        nResult = it->nResult;
        // Erasing invalidates the iterator, so the result is copied out first and the loop ends
        // right after.
        if (it->bOnce) vecFaults.erase(it);
        break;
    }
    // Refused calls are journaled too, under the same lock, so journal order matches the order in
    // which faults were used up.
    m_pImpl->vecJournal.push_back(VideoCall{p_nChannel, p_nCmd, p_nValue, nResult});
    return nResult;
}

void SimVideoStreamModule::setStreams(const std::vector<AVStreamParam>& p_vecStreams) {
    std::lock_guard<std::mutex> objGuard(m_pImpl->objLock);
    m_pImpl->vecStreams = p_vecStreams;
}

void SimVideoStreamModule::failNotify(int p_nCmd, int p_nResult, bool p_bOnce) {
    std::lock_guard<std::mutex> objGuard(m_pImpl->objLock);
    // Appended behind older faults: a lasting one that matches the same command hides this one
    // until clearFaults().
    m_pImpl->vecFaults.push_back(NotifyFault{p_nCmd, p_nResult, p_bOnce});
}

void SimVideoStreamModule::clearFaults() {
    std::lock_guard<std::mutex> objGuard(m_pImpl->objLock);
    m_pImpl->vecFaults.clear();
}

std::vector<VideoCall> SimVideoStreamModule::journal() const {
    std::lock_guard<std::mutex> objGuard(m_pImpl->objLock);
    return m_pImpl->vecJournal;
}

void SimVideoStreamModule::clearJournal() {
    std::lock_guard<std::mutex> objGuard(m_pImpl->objLock);
    m_pImpl->vecJournal.clear();
}

}  // namespace sim
