// SPDX-License-Identifier: Apache-2.0
// Shell-command runner without a shell. The system issues one command,
// "rm -rf <glob pattern>"; it is carried out here, inside the root of
// PosixPlatform.h. Anything else is refused, with a message on standard
// error, so no text ever reaches a real shell.
#include "sy_system.h"
#include <glob.h>
#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>
#include "HostPath.h"
#include "PosixHookCalls.h"
#include "PosixPlatform.h"

namespace fs = std::filesystem;

namespace {

const char REMOVE_PREFIX[] = "rm -rf ";

int refuse(const std::string& p_strCmd, const char* p_szWhy) {
    std::fprintf(stderr, "sy_system: refused command: %s (%s)\n", p_strCmd.c_str(), p_szWhy);
    return -1;
}

// Characters a pattern may hold: a path with glob wildcards, nothing a shell
// would read as another command, a redirection or a second word.
bool plainPattern(const std::string& p_strPattern) {
    for (char c : p_strPattern) {
        bool bOk = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '.' ||
                   c == '_' || c == '-' || c == '*' || c == '?';
        if (!bOk) return false;
    }
    return true;
}

// Number of path components: "/a/b*" has 2. A removal must reach below
// the first level so "/*" cannot empty the whole tree.
int depth(const std::string& p_strPattern) {
    int nDepth = 0;
    for (const auto& objPart : fs::path(p_strPattern).relative_path())
        if (!objPart.empty()) ++nDepth;
    return nDepth;
}

// true when p_strPath lies inside p_strRoot once symbolic links are resolved.
bool insideRoot(const std::string& p_strPath, const fs::path& p_objRoot) {
    std::error_code ec;
    // The match itself may be a link: removing a link removes only the link,
    // so its parent folder is what must lie inside the root.
    fs::path objParent = fs::weakly_canonical(fs::path(p_strPath).parent_path(), ec);
    if (ec) return false;
    auto itRoot = p_objRoot.begin();
    auto itPath = objParent.begin();
    for (; itRoot != p_objRoot.end(); ++itRoot, ++itPath) {
        if (itPath == objParent.end() || *itPath != *itRoot) return false;
    }
    return true;
}

// The root is a folder name, not a pattern: "cam[1]" must match itself.
std::string literalForGlob(const std::string& p_strText) {
    std::string strOut;
    strOut.reserve(p_strText.size());
    for (char c : p_strText) {
        if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') strOut.push_back('\\');
        strOut.push_back(c);
    }
    return strOut;
}

// Every path the removal of p_strPath takes, before it is removed.
void touchTree(const std::string& p_strPath) {
    posixplatform::hook::fileTouched(p_strPath);
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(p_strPath, ec))) return;
    for (auto it = fs::recursive_directory_iterator(p_strPath, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        posixplatform::hook::fileTouched(it->path().string());
}

int removeMatches(const std::string& p_strCmd, const std::string& p_strPattern) {
    if (p_strPattern.empty() || p_strPattern[0] != '/') return refuse(p_strCmd, "pattern is not an absolute path");
    if (p_strPattern.find("..") != std::string::npos) return refuse(p_strCmd, "pattern climbs with ..");
    if (!plainPattern(p_strPattern)) return refuse(p_strCmd, "pattern holds characters other than a path");
    std::string strRoot = posixplatform::root();
    if (depth(p_strPattern) < 2) return refuse(p_strCmd, "pattern is too near the root");

    std::error_code ec;
    fs::path objRoot = fs::weakly_canonical(fs::path(strRoot), ec);
    if (ec) return refuse(p_strCmd, "root cannot be resolved");
    // Only the pattern's own part is a pattern; the root before it is taken
    // as it is spelt.
    std::string strMapped = posixplatform::hostPath(p_strPattern.c_str());
    if (strRoot != "/" && strMapped.compare(0, strRoot.size(), strRoot) == 0)
        strMapped = literalForGlob(strRoot) + strMapped.substr(strRoot.size());
    glob_t stGlob{};
    int nGlob = glob(strMapped.c_str(), GLOB_NOSORT, nullptr, &stGlob);
    if (nGlob == GLOB_NOMATCH) {
        globfree(&stGlob);
        return 0;  // like rm -rf: nothing to remove is no failure
    }
    if (nGlob != 0) {
        globfree(&stGlob);
        return refuse(p_strCmd, "pattern cannot be expanded");
    }
    int nResult = 0;
    for (size_t i = 0; i < stGlob.gl_pathc; ++i) {
        std::string strMatch = stGlob.gl_pathv[i];
        if (!insideRoot(strMatch, objRoot)) {
            std::fprintf(stderr, "sy_system: skipped %s: outside the root\n", strMatch.c_str());
            nResult = -1;
            continue;
        }
        posixplatform::hook::beforeFileStep(posixplatform::FileStep::RemoveMatch);
        touchTree(strMatch);
        fs::remove_all(strMatch, ec);
        posixplatform::hook::fileStepDone(posixplatform::FileStep::RemoveMatch, nullptr, strMatch);
        if (ec) {
            std::fprintf(stderr, "sy_system: cannot remove %s: %s\n", strMatch.c_str(), ec.message().c_str());
            nResult = -1;
        }
    }
    globfree(&stGlob);
    return nResult;
}

}  // namespace

int sy_system(const char* p_szCmd, int /*p_nTimeout*/) {
    std::string strCmd = p_szCmd ? p_szCmd : "";
    posixplatform::hook::commandIssued(strCmd.c_str());
    if (strCmd.compare(0, sizeof(REMOVE_PREFIX) - 1, REMOVE_PREFIX) != 0) return refuse(strCmd, "not a removal");
    return removeMatches(strCmd, strCmd.substr(sizeof(REMOVE_PREFIX) - 1));
}

int sy_access(const char* p_szPath, int p_nMode) {
    if (p_szPath == nullptr) return -1;
    return access(posixplatform::HostPath(p_szPath).c_str(), p_nMode);
}
