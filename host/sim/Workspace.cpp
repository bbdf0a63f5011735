// SPDX-License-Identifier: Apache-2.0
#include "sim/Workspace.h"
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* const MACHINE_INFO = "mnt/mtd/code/factory_setting/machineinfo.ini";
const char* const DEBUG_SIGN = "mnt/mtd/sign/Debug.sign";

std::string env(const char* p_szName) {
    const char* szVal = std::getenv(p_szName);
    return szVal ? szVal : "";
}

bool isUsableSample(const fs::path& p_objDir) {
    std::error_code ec;
    return fs::is_directory(p_objDir / "hd1", ec) || fs::is_directory(p_objDir / "mnt", ec);
}

// "deviceType=...", blanks allowed around the key.
bool isDeviceTypeLine(const std::string& p_strLine) {
    static const std::string s_strKey = "deviceType";
    std::string::size_type nPos = p_strLine.find_first_not_of(" \t");
    if (nPos == std::string::npos || p_strLine.compare(nPos, s_strKey.size(), s_strKey) != 0) return false;
    nPos = p_strLine.find_first_not_of(" \t", nPos + s_strKey.size());
    return nPos != std::string::npos && p_strLine[nPos] == '=';
}

bool writeText(const fs::path& p_objPath, const std::string& p_strText, std::string& p_strError) {
    std::error_code ec;
    fs::create_directories(p_objPath.parent_path(), ec);
    std::ofstream objOut(p_objPath, std::ios::binary | std::ios::trunc);
    objOut << p_strText;
    objOut.close();
    if (!objOut) {
        p_strError = "cannot write " + p_objPath.string();
        return false;
    }
    return true;
}

// true when p_objPath is p_strFolder or lies below it, links resolved.
bool isInside(const fs::path& p_objPath, const std::string& p_strFolder) {
    std::error_code ec;
    const fs::path objPath = fs::weakly_canonical(p_objPath, ec);
    if (ec) return false;
    const fs::path objFolder = fs::weakly_canonical(p_strFolder, ec);
    if (ec || objFolder.empty()) return false;
    auto itPath = objPath.begin();
    for (const fs::path& objPart : objFolder) {
        if (objPart.empty()) continue;
        if (itPath == objPath.end() || *itPath != objPart) return false;
        ++itPath;
    }
    return true;
}

}  // namespace

std::string ctlDefaultRoot() {
    std::string strRoot = env("SENSOR_ROOT");
    if (!strRoot.empty()) return strRoot;
    std::string strState = env("XDG_STATE_HOME");
    if (!strState.empty()) return (fs::path(strState) / "sensorctl").string();
    std::string strHome = env("HOME");
    if (!strHome.empty()) return (fs::path(strHome) / ".local" / "state" / "sensorctl").string();
    return "";
}

std::string ctlFindSample() {
    std::vector<fs::path> vecCandidates;
    std::error_code ec;
    fs::path objExe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) vecCandidates.push_back(objExe.parent_path() / SENSORCTL_SAMPLE_FROM_BIN);
    vecCandidates.push_back(SENSORCTL_SOURCE_SAMPLE);
    for (const fs::path& objDir : vecCandidates) {
        if (isUsableSample(objDir)) return objDir.lexically_normal().string();
    }
    return "";
}

bool prepareWorkspace(const std::string& p_strRoot, const std::string& p_strSeed, bool p_bForceSeed,
                      std::string& p_strError) {
    std::error_code ec;
    if (p_strRoot.empty()) {
        p_strError = "no root folder: give --root DIR";
        return false;
    }
    fs::path objRoot = fs::absolute(p_strRoot, ec);
    if (!ec && fs::weakly_canonical(objRoot, ec) == fs::path("/")) {
        p_strError = "refusing / as root: the tool never works on the real file system";
        return false;
    }
    bool bFresh = !fs::exists(objRoot, ec) || fs::is_empty(objRoot, ec);
    // A work folder inside the seed would be copied into itself, deeper at
    // every level, until a path is too long.
    if (!p_strSeed.empty() && (p_bForceSeed || bFresh) && isInside(objRoot, p_strSeed)) {
        p_strError =
            "cannot seed " + p_strRoot + " from " + p_strSeed + ": the work folder lies inside the seed folder";
        return false;
    }
    fs::create_directories(objRoot, ec);
    if (ec || !fs::is_directory(objRoot)) {
        p_strError = "cannot create " + p_strRoot + (ec ? ": " + ec.message() : "");
        return false;
    }
    if (p_strSeed.empty() || !(p_bForceSeed || bFresh)) return true;
    if (!fs::is_directory(p_strSeed, ec)) {
        if (!p_bForceSeed) return true;  // no sample tree installed: start with an empty flash
        p_strError = "seed folder " + p_strSeed + " not found";
        return false;
    }
    fs::copy(p_strSeed, objRoot, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    if (ec) {
        p_strError = "cannot seed " + p_strRoot + " from " + p_strSeed + ": " + ec.message();
        return false;
    }
    return true;
}

bool writeDeviceType(const std::string& p_strRoot, int p_nDeviceType, std::string& p_strError) {
    fs::path objPath = fs::path(p_strRoot) / MACHINE_INFO;
    std::ifstream objIn(objPath);
    std::ostringstream objOut;
    std::string strLine;
    bool bWritten = false;
    while (std::getline(objIn, strLine)) {
        if (isDeviceTypeLine(strLine)) {
            // Every deviceType line: the parser lets the last one win.
            objOut << "deviceType=" << p_nDeviceType << "\n";
            bWritten = true;
        } else {
            objOut << strLine << "\n";
        }
    }
    if (!bWritten) objOut << "deviceType=" << p_nDeviceType << "\n";
    return writeText(objPath, objOut.str(), p_strError);
}

bool writeDebugLevel(const std::string& p_strRoot, int p_nLevel, std::string& p_strError) {
    return writeText(fs::path(p_strRoot) / DEBUG_SIGN, std::to_string(p_nLevel) + "\n0\n", p_strError);
}
