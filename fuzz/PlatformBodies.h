// SPDX-License-Identifier: Apache-2.0
// Fuzz bodies of the flash files the platform layer and the reports read:
// the machine information, the module list and the debug switch file.
#pragma once
#include <cstdlib>
#include <list>
#include <string>
#include <vector>
#include "FuzzSupport.h"
#include "MachineInfo.h"
#include "ModuleConfigure.h"

namespace fuzz {

// The file's content: machineinfo.ini.
inline Failure machineInfo(const uint8_t* p_pData, size_t p_nSize) {
    freshWorld();
    writeSysFile(SNS_MACHINE_INFO, std::string(reinterpret_cast<const char*>(p_pData), p_nSize));
    MachineInfo objInfo;
    objInfo.setDeviceType(77);
    objInfo.setHardwareModel("stale");
    bool bParsed = SystemInfoParser::parseMachineInfo(SNS_MACHINE_INFO, objInfo);
    if (!bParsed &&
        (objInfo.getDeviceType() != 0 || !objInfo.getHardwareModel().empty() || !objInfo.getHardwareCode().empty()))
        return "a machine information that does not parse leaves the record empty";
    if (p_nSize == 0 && bParsed) return "an empty machine information names no device type";
    return nullptr;
}

// moduleConfig.xml, NUL, hardware model, NUL, hardware code (the sample's
// box camera when empty).
inline Failure moduleConfig(const uint8_t* p_pData, size_t p_nSize) {
    freshWorld();
    std::vector<std::string> vecParts = splitParts(p_pData, p_nSize, 3);
    writeSysFile(SNS_MODULE_CONFIG, vecParts[0]);
    const std::string strModel = vecParts[1].empty() ? "Hi3516AV100" : vecParts[1];
    const std::string strCode = vecParts[2].empty() ? "IPC-A100" : vecParts[2];
    std::list<ModuleConfigure> lstModules;
    lstModules.push_back(ModuleConfigure(-5, "held", "(held=1)"));
    bool bParsed = ModuleConfigureParser::parse(SNS_MODULE_CONFIG, strModel, strCode, lstModules);
    if (!bParsed && lstModules.size() != 1) return "a module list that does not parse appends nothing";
    if (lstModules.front().getModuleId() != -5 || lstModules.front().getDetail() != "(held=1)")
        return "the modules held before stay as they were";
    return nullptr;
}

// The switch file's content, read as a report reads it.
inline Failure switchFile(const uint8_t* p_pData, size_t p_nSize) {
    freshWorld();
    const std::string strContent(reinterpret_cast<const char*>(p_pData), p_nSize);
    writeSysFile(SNS_DEBUG_SIGN, strContent);
    sns_holdReportSwitches(false);
    updateDebugLevel();
    const int nLevel = currentDebugLevel();
    const bool bAbort = g_bEnAssert;
    // The fuzz world never aborts on a report, whatever the file says.
    sns_holdReportSwitches(true, 1, false);
    if (strContent.empty() && (nLevel != 1 || bAbort)) return "an empty switch file means level 1 without abort";
    // A short first line of digits is its level.
    const size_t nDigits = strContent.find_first_not_of("0123456789");
    if (nDigits != 0 && nDigits != std::string::npos && nDigits <= 6 && strContent[nDigits] == '\n' &&
        nLevel != std::atoi(strContent.substr(0, nDigits).c_str()))
        return "a first line of digits is the level";
    return nullptr;
}

}  // namespace fuzz
