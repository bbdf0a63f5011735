// SPDX-License-Identifier: Apache-2.0
// Writes refused for leaving the root, counted for a tool that sums them up
// in one line instead of one line a write.
#include <atomic>
#include <mutex>
#include <string>
#include "SimInternal.h"
#include "Simulator.h"

namespace {

struct Refusals {
    std::atomic<bool> bCollect{false};
    std::mutex objLock;
    size_t nCount = 0;
    std::string strFirst;
};

Refusals& refusals() {
    static Refusals* s_pRefusals = new Refusals;  // never destroyed: writes may be refused at exit
    return *s_pRefusals;
}

}  // namespace

namespace sim {

void collectRefusedWrites(bool p_bCollect) { refusals().bCollect.store(p_bCollect); }

size_t takeRefusedWrites(std::string& p_strFirstPath) {
    Refusals& st = refusals();
    std::lock_guard<std::mutex> objGuard(st.objLock);
    const size_t nCount = st.nCount;
    p_strFirstPath = st.strFirst;
    st.nCount = 0;
    st.strFirst.clear();
    return nCount;
}

namespace detail {

bool writeRefused(const char* p_szHost, const char* /*p_szLine*/) {
    Refusals& st = refusals();
    if (!st.bCollect.load()) return false;
    std::lock_guard<std::mutex> objGuard(st.objLock);
    if (st.nCount++ == 0) st.strFirst = p_szHost ? p_szHost : "";
    return true;
}

}  // namespace detail
}  // namespace sim
