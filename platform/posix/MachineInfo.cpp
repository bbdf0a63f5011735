// SPDX-License-Identifier: Apache-2.0
// "machineinfo.ini": key=value lines (docs/platform-files.md).
#include "MachineInfo.h"
#include <cerrno>
#include <climits>
#include <cstdlib>
#include "QVFile.h"

namespace {

// Reads key=value text into a MachineInfo and hands it over only when the whole file is accepted.
// Each line is trimmed; blank lines, comments and section headers are skipped, and unknown keys
// are ignored. deviceType must be present and parse as an int, while the hardware strings are
// optional and taken as text.
std::string trim(const std::string& p_str) {
    const char* szBlanks = " \t\r\n";
    size_t nStart = p_str.find_first_not_of(szBlanks);
    if (nStart == std::string::npos) return std::string();
    size_t nEnd = p_str.find_last_not_of(szBlanks);
    return p_str.substr(nStart, nEnd - nStart + 1);
}

// The whole text must be a decimal int.
bool parseInt(const std::string& p_str, int& p_nOut) {
    if (p_str.empty()) return false;
    errno = 0;
    char* pEnd = nullptr;
    long n = std::strtol(p_str.c_str(), &pEnd, 10);
    // The end check refuses trailing text such as "12a"; the int bounds matter where long is
    // wider, so 3000000000 fails instead of being cut by the cast.
    if (errno != 0 || *pEnd != '\0' || n < INT_MIN || n > INT_MAX) return false;
    p_nOut = static_cast<int>(n);
    return true;
}

// A machine-information file is a few lines; a larger one is not one, and
// reading it line by line could take without end.
const INT64 MAX_FILE_SIZE = 1 << 20;

}  // namespace

bool SystemInfoParser::parseMachineInfo(const std::string& p_strPath, MachineInfo& p_objInfo) {
    // Reset first, so a failed parse leaves default values, not those of an earlier call.
    p_objInfo = MachineInfo();
    QVFile objFile;
    if (!objFile.open(p_strPath, QVFile::modeRead)) return false;
    if (objFile.getLength() > MAX_FILE_SIZE) return false;
    MachineInfo objRead;
    bool bTypeFound = false;
    bool bValid = true;
    FILE* pFile = objFile.getFileHandle();
    while (!std::feof(pFile) && !std::ferror(pFile)) {
        std::string strLine = trim(QVFile::ReadOneLine(pFile));
        // Also drops the empty result of the read after a final line end, as feof is set only once
        // a read meets the end.
        if (strLine.empty() || strLine[0] == '#' || strLine[0] == ';') continue;
        if (strLine[0] == '[' && strLine.back() == ']') continue;  // section header
        size_t nEq = strLine.find('=');
        if (nEq == std::string::npos) {
            bValid = false;
            break;
        }
        // Splits at the first '=', so "hardwareCode = A=B" gives "A=B".
        std::string strKey = trim(strLine.substr(0, nEq));
        std::string strValue = trim(strLine.substr(nEq + 1));
        if (strKey == "deviceType") {
            int nType = 0;
            // A repeated deviceType overrides the earlier one, but one bad value fails the file
            // because bValid is not set back.
            bTypeFound = true;
            if (parseInt(strValue, nType))
                objRead.setDeviceType(nType);
            else
                bValid = false;
        } else if (strKey == "hardwareModel") {
            objRead.setHardwareModel(strValue);
        } else if (strKey == "hardwareCode") {
            objRead.setHardwareCode(strValue);
        }
    }
    if (!bTypeFound || !bValid) return false;
    p_objInfo = objRead;
    return true;
}
