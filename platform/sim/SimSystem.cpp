// SPDX-License-Identifier: Apache-2.0
// Journal of the commands handed to sy_system.
#include <mutex>
#include <string>
#include <vector>
#include "SimInternal.h"
#include "Simulator.h"

namespace {

std::mutex g_objCommandLock;
std::vector<std::string> g_vecCommands;

}  // namespace

namespace sim {

std::vector<std::string> systemCommands() {
    std::lock_guard<std::mutex> objGuard(g_objCommandLock);
    return g_vecCommands;
}

namespace detail {

void resetSystem() {
    std::lock_guard<std::mutex> objGuard(g_objCommandLock);
    g_vecCommands.clear();
}

void commandIssued(const char* p_szCmd) {
    std::lock_guard<std::mutex> objGuard(g_objCommandLock);
    g_vecCommands.push_back(p_szCmd ? p_szCmd : "");
}

}  // namespace detail
}  // namespace sim
