// SPDX-License-Identifier: Apache-2.0
// Fuzz bodies of the host tool's parsers: keys, numbers and clock times as a
// user types them, and the command line, parameter lists, imported schemes
// and simulated days as a script or a file gives them.
#pragma once
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>
#include "cli/CommandFns.h"
#include "ops/Json.h"
#include "ops/Keys.h"
#include "ops/Names.h"
#include "ops/Params.h"
#include "cli/Main.h"
#include "sim/Day.h"
#include "FuzzSupport.h"

namespace fuzz {

// The input as one argument of the tool.
inline Failure toolParsers(const uint8_t* p_pData, size_t p_nSize) {
    const std::string strArg(reinterpret_cast<const char*>(p_pData), p_nSize);

    int nValue = 0;
    if (ctlParseInt(strArg, nValue)) {
        errno = 0;
        char* pEnd = nullptr;
        long long nRead = std::strtoll(strArg.c_str(), &pEnd, 10);
        if (errno != 0 || pEnd != strArg.c_str() + strArg.size() || nRead != nValue)
            return "a number the tool takes is the whole argument, read as it is";
        int nAgain = 0;
        if (!ctlParseInt(std::to_string(nValue), nAgain) || nAgain != nValue)
            return "a number the tool prints reads back";
    }

    int nHour = -1, nMinute = -1, nSecond = -1;
    if (ctlParseClock(strArg, nHour, nMinute, nSecond) &&
        (nHour < 0 || nHour > 23 || nMinute < 0 || nMinute > 59 || nSecond < 0 || nSecond > 59))
        return "a clock time the tool takes is one of the day";

    u32 nKey = 0;
    std::string strError;
    if (opsResolveKey(nullptr, strArg, nKey, strError)) {
        if (ctlKeyLabel(nKey).empty()) return "a key the tool takes has a label";
        // What the tool prints for a table key names it again.
        if (ctlKeyByNumber(nKey)) {
            u32 nAgain = 0;
            if (!opsResolveKey(nullptr, std::to_string(nKey), nAgain, strError) || nAgain != nKey)
                return "a key's number reads back as that key";
        }
    } else if (strError.empty()) {
        return "a refused key says why";
    }
    return nullptr;
}

namespace detail {

// The command line: the input's NUL-separated words after the program name.
inline Failure commandLine(const uint8_t* p_pData, size_t p_nSize) {
    std::vector<std::string> vecArgv = {"sensorctl"};
    const std::string strLine(reinterpret_cast<const char*>(p_pData), p_nSize);
    for (size_t nStart = 0; p_nSize > 0 && nStart <= strLine.size();) {
        size_t nNul = strLine.find('\0', nStart);
        if (nNul == std::string::npos) nNul = strLine.size();
        vecArgv.push_back(strLine.substr(nStart, nNul - nStart));
        nStart = nNul + 1;
    }
    CtlOptions stOpt;
    std::string strError;
    const int nRet = ctlParseOptions(vecArgv, stOpt, strError);
    if (nRet != CTL_OK) return strError.empty() ? "a refused command line says why" : nullptr;
    for (const std::vector<std::string>& vecCmd : stOpt.vecChain) {
        if (vecCmd.empty()) return "every command of a chain has its name";
        for (const std::string& str : vecCmd)
            if (str == "+") return "a chain's joining word is no command's argument";
    }
    return nullptr;
}

// A parameter list of set-params: what it reads prints and reads back.
inline Failure paramPairs(const std::string& p_strText) {
    std::vector<KeyVal> vecPairs = {{1, 2}};
    if (!ctlParamPairs(p_strText, vecPairs)) {
        if (vecPairs.size() != 1) return "a refused parameter list leaves the output as it was";
        return nullptr;
    }
    std::vector<KeyVal> vecAgain;
    if (!ctlParamPairs(ctlParamString(vecPairs), vecAgain) || vecAgain.size() != vecPairs.size())
        return "a parameter list the tool reads prints and reads back";
    for (size_t i = 0; i < vecPairs.size(); ++i)
        if (vecAgain[i].key != vecPairs[i].key || vecAgain[i].value != vecPairs[i].value)
            return "a parameter list reads back pair for pair";
    return nullptr;
}

// An imported scheme: values read, or a reason.
inline Failure schemeValues(const std::string& p_strText) {
    std::vector<KeyVal> vecValues;
    std::string strError;
    if (!ctlJsonReadValues(p_strText, vecValues, strError))
        return strError.empty() ? "a refused import says why" : nullptr;
    std::vector<KeyVal> vecAgain;
    if (!ctlJsonReadValues(ctlJsonText(ctlJsonValues(vecValues)), vecAgain, strError) ||
        vecAgain.size() != vecValues.size())
        return "imported values export and import again";
    return nullptr;
}

// The simulated day's arguments and its day/night profile file.
inline Failure dayArguments(const std::string& p_strText) {
    int nSecond = -1;
    for (bool bEnd : {false, true})
        if (ctlParseDayTime(p_strText, bEnd, nSecond) &&
            (nSecond < 0 || nSecond > 86400 || (!bEnd && nSecond == 86400)))
            return "a time of the day lies in the day";
    int nStep = -1;
    if (ctlParseDayStep(p_strText, nStep) && (nStep < 1 || nStep > 86400)) return "a step lies within one day";
    int nMode = -1;
    if (ctlParseSchemeMode(p_strText, nMode) && (nMode < 0 || nMode > 2)) return "a scheme mode is one of three";

    std::vector<CtlDnPoint> vecProfile;
    std::string strError;
    if (!ctlParseDnProfile(p_strText, vecProfile, strError))
        return strError.empty() ? "a refused profile says why" : nullptr;
    if (vecProfile.empty()) return "a profile the tool takes has a point";
    for (size_t i = 0; i < vecProfile.size(); ++i) {
        if (vecProfile[i].nSecond < 0 || vecProfile[i].nSecond >= 86400) return "a profile's point lies in the day";
        if (i > 0 && vecProfile[i].nSecond <= vecProfile[i - 1].nSecond) return "a profile's times ascend";
    }
    return nullptr;
}

}  // namespace detail

// The input as a command line (NUL-separated words), and whole as the text
// of a parameter list, an imported scheme, a day argument and a day/night
// profile.
inline Failure toolCommands(const uint8_t* p_pData, size_t p_nSize) {
    const std::string strText(reinterpret_cast<const char*>(p_pData), p_nSize);
    if (Failure sz = detail::commandLine(p_pData, p_nSize)) return sz;
    if (Failure sz = detail::paramPairs(strText)) return sz;
    if (Failure sz = detail::schemeValues(strText)) return sz;
    return detail::dayArguments(strText);
}

}  // namespace fuzz
