// SPDX-License-Identifier: Apache-2.0
// The program's root and the hook table.
#include "PosixPlatform.h"
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include "HostPath.h"
#include "PosixHookCalls.h"
#include "PosixHooks.h"

namespace fs = std::filesystem;

namespace {

std::atomic<const posixplatform::Hooks*> g_pHooks{nullptr};

// Every set root stays in the chain, so a reader holds it without a lock
// and without a copy while another thread sets the next one (roots are set
// a handful of times in a process, once on a bench or an emulator).
struct RootNode {
    const RootNode* pOlder;
    std::string strRoot;
};
std::atomic<const RootNode*> g_pRoot{nullptr};  // null: "/"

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
    RootNode* pNode = new RootNode{g_pRoot.load(std::memory_order_acquire), str};
    while (!g_pRoot.compare_exchange_weak(pNode->pOlder, pNode, std::memory_order_acq_rel)) {}
}

const char* rootText() {
    const RootNode* pNode = g_pRoot.load(std::memory_order_acquire);
    return pNode ? pNode->strRoot.c_str() : "/";
}

std::string root() {
    const Hooks* p = hooks();
    if (p && p->root) return p->root();
    return rootText();
}

HostPath::HostPath(const char* p_szSysPath) {
    m_szJoined[0] = '\0';
    if (p_szSysPath == nullptr) return;
    const Hooks* p = hooks();
    if (p && p->mapPath) {
        m_strOwned = p->mapPath(p_szSysPath);
        m_pPath = m_strOwned.c_str();
        return;
    }
    m_pPath = p_szSysPath;
    if (p_szSysPath[0] != '/') return;
    const char* szRoot = rootText();
    if (szRoot[0] == '/' && szRoot[1] == '\0') return;
    // Lexical normalisation keeps ".." from climbing above the root; the
    // system's own paths need none.
    if (needsNormalising(p_szSysPath)) {
        m_strOwned = std::string(szRoot) + fs::path(p_szSysPath).lexically_normal().string();
        m_pPath = m_strOwned.c_str();
        return;
    }
    const size_t nRoot = std::strlen(szRoot);
    const size_t nPath = std::strlen(p_szSysPath);
    if (nRoot + nPath < sizeof(m_szJoined)) {
        std::memcpy(m_szJoined, szRoot, nRoot);
        std::memcpy(m_szJoined + nRoot, p_szSysPath, nPath + 1);
        m_pPath = m_szJoined;
        return;
    }
    // Longer than any path the kernel takes; the open fails as it would.
    m_strOwned = std::string(szRoot) + p_szSysPath;
    m_pPath = m_strOwned.c_str();
}

std::string hostPath(const char* p_szSysPath) {
    if (p_szSysPath == nullptr) return std::string();
    return HostPath(p_szSysPath).str();
}

namespace {

// Tells a refused write on standard error, unless a hook takes it.
void refuseWrite(const std::string& p_strHostPath, const std::string& p_strWhy) {
    const std::string strLine = "platform: refused a write to " + p_strHostPath + ": " + p_strWhy + "\n";
    if (!hook::writeRefused(p_strHostPath, strLine)) std::fputs(strLine.c_str(), stderr);
}

}  // namespace

bool insideRoot(const std::string& p_strHostPath) {
    const Hooks* p = hooks();
    if (!(p && p->root)) {
        const char* szRoot = rootText();
        if (szRoot[0] == '/' && szRoot[1] == '\0') return true;
    }
    const std::string strRoot = root();
    if (strRoot == "/") return true;
    std::error_code ec;
    fs::path objRoot = fs::weakly_canonical(fs::path(strRoot), ec);
    if (ec) {
        refuseWrite(p_strHostPath, "the root " + strRoot + " cannot be resolved");
        return false;
    }
    // The last component is opened without following a link; the folders
    // leading to it must not take the write out of the root through one.
    fs::path objFolder = fs::weakly_canonical(fs::path(p_strHostPath).parent_path(), ec);
    if (ec || !startsWith(objFolder, objRoot)) {
        refuseWrite(p_strHostPath, std::string("its folder ") + (ec ? "(unresolvable)" : objFolder.string()) +
                                       " lies outside the root " + objRoot.string());
        return false;
    }
    return true;
}

}  // namespace posixplatform
