// SPDX-License-Identifier: Apache-2.0
// The one place where system paths become host paths.
#include "FsRoot.h"
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include "Simulator.h"

namespace {

std::mutex g_objRootLock;
bool g_bRootSet = false;
std::string g_strRoot;

// "/a/b/" -> "/a/b"; "" and "/" stay the root of the host.
std::string trimRoot(const std::string& p_strRoot) {
    std::string str = p_strRoot.empty() ? std::string("/") : p_strRoot;
    while (str.size() > 1 && str.back() == '/') str.pop_back();
    return str;
}

}  // namespace

namespace fsroot {

std::string root() {
    std::lock_guard<std::mutex> objGuard(g_objRootLock);
    if (g_bRootSet) return g_strRoot;
    const char* szEnv = std::getenv("SENSOR_ROOT");
    return trimRoot(szEnv ? szEnv : "");
}

void setRoot(const std::string& p_strRoot) {
    std::lock_guard<std::mutex> objGuard(g_objRootLock);
    g_strRoot = trimRoot(p_strRoot);
    g_bRootSet = true;
}

std::string map(const std::string& p_strSysPath) {
    if (p_strSysPath.empty() || p_strSysPath[0] != '/') return p_strSysPath;
    std::string strRoot = root();
    if (strRoot == "/") return p_strSysPath;
    // Lexical normalisation keeps ".." from climbing above the root:
    // "/../x" normalises to "/x".
    std::string strSys = std::filesystem::path(p_strSysPath).lexically_normal().string();
    return strRoot + strSys;
}

}  // namespace fsroot

namespace sim {

void setRoot(const std::string& p_strRoot) { fsroot::setRoot(p_strRoot); }
std::string root() { return fsroot::root(); }
std::string hostPath(const std::string& p_strSysPath) { return fsroot::map(p_strSysPath); }

}  // namespace sim
