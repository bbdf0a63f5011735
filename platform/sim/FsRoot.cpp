// SPDX-License-Identifier: Apache-2.0
// The one place where system paths become host paths.
#include "FsRoot.h"
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include "PosixHooks.h"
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

// Appends the root to p_strOut without building a second string.
void appendRoot(std::string& p_strOut) {
    std::lock_guard<std::mutex> objGuard(g_objRootLock);
    if (g_bRootSet) {
        p_strOut += g_strRoot;
        return;
    }
    const char* szEnv = std::getenv("SENSOR_ROOT");
    p_strOut += trimRoot(szEnv ? szEnv : "");
}

std::string mapAbsolute(const char* p_szSysPath, size_t p_nLen) {
    std::string strOut;
    strOut.reserve(p_nLen + 64);
    appendRoot(strOut);
    if (strOut == "/") return std::string(p_szSysPath, p_nLen);  // a camera maps nothing
    if (!posixplatform::needsNormalising(p_szSysPath)) {
        strOut.append(p_szSysPath, p_nLen);
        return strOut;
    }
    // Lexical normalisation keeps ".." from climbing above the root:
    // "/../x" normalises to "/x".
    strOut += std::filesystem::path(p_szSysPath).lexically_normal().string();
    return strOut;
}

}  // namespace

namespace fsroot {

std::string root() {
    std::string str;
    appendRoot(str);
    return str;
}

void setRoot(const std::string& p_strRoot) {
    std::lock_guard<std::mutex> objGuard(g_objRootLock);
    g_strRoot = trimRoot(p_strRoot);
    g_bRootSet = true;
}

std::string map(const char* p_szSysPath) {
    if (p_szSysPath == nullptr) return std::string();
    if (p_szSysPath[0] != '/') return p_szSysPath;
    return mapAbsolute(p_szSysPath, std::strlen(p_szSysPath));
}

std::string map(const std::string& p_strSysPath) {
    if (p_strSysPath.empty() || p_strSysPath[0] != '/') return p_strSysPath;
    return mapAbsolute(p_strSysPath.c_str(), p_strSysPath.size());
}

}  // namespace fsroot

namespace sim {

void setRoot(const std::string& p_strRoot) { fsroot::setRoot(p_strRoot); }
std::string root() { return fsroot::root(); }
std::string hostPath(const std::string& p_strSysPath) { return fsroot::map(p_strSysPath); }

}  // namespace sim
