// SPDX-License-Identifier: Apache-2.0
// The program's root and the hook table.
#include "PosixPlatform.h"
#include <atomic>
#include <filesystem>
#include <mutex>
#include "PosixHooks.h"

namespace {

std::atomic<const posixplatform::Hooks*> g_pHooks{nullptr};

std::mutex g_objRootLock;
std::string g_strRoot = "/";

}  // namespace

namespace posixplatform {

void setHooks(const Hooks* p_pHooks) { g_pHooks.store(p_pHooks); }

const Hooks* hooks() { return g_pHooks.load(std::memory_order_acquire); }

void setRoot(const std::string& p_strRoot) {
    std::string str = p_strRoot.empty() ? std::string("/") : p_strRoot;
    while (str.size() > 1 && str.back() == '/') str.pop_back();
    std::lock_guard<std::mutex> objGuard(g_objRootLock);
    g_strRoot = str;
}

std::string root() {
    const Hooks* p = hooks();
    if (p && p->root) return p->root();
    std::lock_guard<std::mutex> objGuard(g_objRootLock);
    return g_strRoot;
}

std::string hostPath(const char* p_szSysPath) {
    if (p_szSysPath == nullptr) return std::string();
    const Hooks* p = hooks();
    if (p && p->mapPath) return p->mapPath(p_szSysPath);
    if (p_szSysPath[0] != '/') return p_szSysPath;
    std::string strRoot = root();
    if (strRoot == "/") return p_szSysPath;
    // Lexical normalisation keeps ".." from climbing above the root.
    return strRoot + std::filesystem::path(p_szSysPath).lexically_normal().string();
}

}  // namespace posixplatform
