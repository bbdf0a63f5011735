// Simulator state shared by the platform's own units. Not part of the
// library's interface: the library and tests use Simulator.h.
#pragma once
#include "qvtypes.h"

namespace sim {
namespace detail {

void resetIsp();
void resetClock();
void resetWaits();
void resetThreads();
void resetSystem();

}  // namespace detail
}  // namespace sim
