// SPDX-License-Identifier: Apache-2.0
// The program's root and the hook table.
#include "PosixPlatform.h"
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include "PosixHooks.h"

namespace fs = std::filesystem;

namespace {

std::atomic<const posixplatform::Hooks*> g_pHooks{nullptr};

std::mutex g_objRootLock;
std::string g_strRoot = "/";

// true when p_objPath starts with every component of p_objPrefix.
bool startsWith(const fs::path& p_objPath, const fs::path& p_objPrefix) {
    auto itPath = p_objPath.begin();
    for (auto itPrefix = p_objPrefix.begin(); itPrefix != p_objPrefix.end(); ++itPrefix, ++itPath) {
        if (itPrefix->empty()) continue;  // a trailing separator
        if (itPath == p_objPath.end() || *itPath != *itPrefix) return false;
    }
    return true;
}

}  // namespace

namespace posixplatform {

bool needsNormalising(const char* p_szPath) {
    for (const char* p = p_szPath; *p; ++p) {
        if (*p != '/') continue;
        if (p[1] == '/') return true;
        if (p[1] != '.') continue;
        if (p[2] == '\0' || p[2] == '/') return true;
        if (p[2] == '.' && (p[3] == '\0' || p[3] == '/')) return true;
    }
    return false;
}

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
    // Lexical normalisation keeps ".." from climbing above the root; the
    // system's own paths need none.
    if (!needsNormalising(p_szSysPath)) return strRoot.append(p_szSysPath);
    return strRoot + fs::path(p_szSysPath).lexically_normal().string();
}

bool insideRoot(const std::string& p_strHostPath) {
    const std::string strRoot = root();
    if (strRoot == "/") return true;
    std::error_code ec;
    fs::path objRoot = fs::weakly_canonical(fs::path(strRoot), ec);
    if (ec) {
        std::fprintf(stderr, "platform: refused a write to %s: the root %s cannot be resolved\n", p_strHostPath.c_str(),
                     strRoot.c_str());
        return false;
    }
    // The last component is opened without following a link; the folders
    // leading to it must not take the write out of the root through one.
    fs::path objFolder = fs::weakly_canonical(fs::path(p_strHostPath).parent_path(), ec);
    if (ec || !startsWith(objFolder, objRoot)) {
        std::fprintf(stderr, "platform: refused a write to %s: its folder %s lies outside the root %s\n",
                     p_strHostPath.c_str(), ec ? "(unresolvable)" : objFolder.c_str(), objRoot.c_str());
        return false;
    }
    return true;
}

}  // namespace posixplatform
