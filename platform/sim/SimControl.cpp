// SPDX-License-Identifier: Apache-2.0
// The simulator's reset: every piece of simulated state back to its start,
// except the file-system root.
#include "SimInternal.h"
#include "Simulator.h"

namespace sim {

void reset() {
    detail::resetIsp();
    detail::resetClock();
    detail::resetWaits();
    detail::resetThreads();
    detail::resetSystem();
    detail::resetFiles();
    detail::resetCrash();
}

}  // namespace sim
