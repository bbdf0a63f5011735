// SPDX-License-Identifier: Apache-2.0
#include "ops/Keys.h"
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "IspCommands.h"
#include "SensorKeyTable.h"

namespace {

// Turns the numbers and words of the front ends into typed values, and key or command numbers back
// into text. Key lookups scan the table from sensorKeyCmdTable() on each call and return pointers
// into it. Command names come from two small local tables first and from the key table second. The
// parsers return false on bad text and write their outputs only once the whole text has passed.
struct CmdName {
    u32 nCmd;
    const char* szName;
};

// ISP commands the controller sends directly, outside the key table.
const CmdName g_astDirectCmds[] = {
    {IA_CMD_DN_STATE, "day/night state"},         {IA_CMD_PTZ_RUN_STATE, "PTZ run state"},
    {IA_CMD_AF_STATISTIC, "AF statistic"},        {IA_CMD_CAMERA_VERSION, "camera version"},
    {IA_CMD_SENSOR_CHECK, "IA_CMD_SENSOR_CHECK"}, {IA_CMD_DYNAMIC_PARAMS_CMDS_GET, "IA_CMD_DYNAMIC_PARAMS_CMDS_GET"},
};

// Notices to the video module that are not key numbers.
const CmdName g_astVideoCmds[] = {
    {VIDEO_CMD_WDR_CHANGE, "WDR change notice"},
};

// Linear search where the first match wins; null tells the callers to go on to the key table.
const char* findName(const CmdName* p_pTable, size_t p_nCount, u32 p_nCmd) {
    for (size_t i = 0; i < p_nCount; ++i)
        if (p_pTable[i].nCmd == p_nCmd) return p_pTable[i].szName;
    return nullptr;
}

}  // namespace

bool ctlParseInt(const std::string& p_strText, int& p_nOut) {
    // strtoll would skip leading white space, so " 5" has to be refused here.
    if (p_strText.empty() || std::isspace(static_cast<unsigned char>(p_strText[0]))) return false;
    // strtoll sets errno on overflow but does not clear it on success, so an old error would fail
    // a good number.
    errno = 0;
    char* pEnd = nullptr;
    // Reading into long long lets the INT_MIN and INT_MAX test see values that overflow an int,
    // such as 2147483648, even where long is 32 bits.
    long long nVal = std::strtoll(p_strText.c_str(), &pEnd, 10);
    // The whole text: a shell line can hold a NUL byte, after which a C
    // string reader would see nothing.
    if (errno != 0 || pEnd != p_strText.c_str() + p_strText.size() || nVal < INT_MIN || nVal > INT_MAX) return false;
    p_nOut = static_cast<int>(nVal);
    return true;
}

const keycmd* ctlKeyByNumber(u32 p_nKey) {
    u32 nCount = 0;
    const keycmd* pTable = sensorKeyCmdTable(&nCount);
    for (u32 i = 0; i < nCount; ++i)
        if (pTable[i].key == p_nKey) return &pTable[i];
    return nullptr;
}

const keycmd* ctlKeyByIspCmd(u32 p_nCmd) {
    u32 nCount = 0;
    const keycmd* pTable = sensorKeyCmdTable(&nCount);
    // Entries without a handler are skipped, so their ia_cmd never names a command. Where several
    // keys share a command, the earliest in the table gives the name.
    for (u32 i = 0; i < nCount; ++i)
        if (pTable[i].func != nullptr && pTable[i].ia_cmd == p_nCmd) return &pTable[i];
    return nullptr;
}

std::string ctlKeyLabel(u32 p_nKey) {
    const keycmd* pEntry = ctlKeyByNumber(p_nKey);
    if (pEntry == nullptr) return "key " + std::to_string(p_nKey);
    return std::string(pEntry->key_name) + "(" + std::to_string(p_nKey) + ")";
}

std::string ctlHandlerName(const keycmd& p_stKeyCmd) {
    if (p_stKeyCmd.func == nullptr) return "-";
    const char* szName = p_stKeyCmd.func_name;
    // Cuts at the last colon, so "A::doIaCmd" gives "doIaCmd"; a name without a colon is returned
    // whole.
    const char* szColons = std::strrchr(szName, ':');
    return szColons ? szColons + 1 : szName;
}

std::string ctlIspCmdName(u32 p_nCmd) {
    // The direct commands go first, so their wording wins over a key that has the same command
    // number.
    const char* szDirect = findName(g_astDirectCmds, sizeof(g_astDirectCmds) / sizeof(g_astDirectCmds[0]), p_nCmd);
    if (szDirect) return szDirect;
    const keycmd* pEntry = ctlKeyByIspCmd(p_nCmd);
    return pEntry ? pEntry->key_name : "";
}

std::string ctlVideoCmdName(int p_nCmd) {
    // Must come before the cast: -1 would become 4294967295 and be looked up as a key number.
    if (p_nCmd < 0) return "";
    u32 nCmd = static_cast<u32>(p_nCmd);
    const char* szNotice = findName(g_astVideoCmds, sizeof(g_astVideoCmds) / sizeof(g_astVideoCmds[0]), nCmd);
    if (szNotice) return szNotice;
    const keycmd* pEntry = ctlKeyByNumber(nCmd);
    return pEntry ? pEntry->key_name : "";
}

bool ctlParseClock(const std::string& p_strText, int& p_nHour, int& p_nMinute, int& p_nSecond) {
    std::vector<int> vecFields;
    size_t nPos = 0;
    // Takes one field per pass. "7:5" gives the fields 7 and 5, and so 7:05:00; "12:30:" fails
    // because its last field is empty.
    for (;;) {
        size_t nColon = p_strText.find(':', nPos);
        std::string strField = p_strText.substr(nPos, nColon == std::string::npos ? std::string::npos : nColon - nPos);
        bool bDigits = !strField.empty() && strField.size() <= 2;
        for (char c : strField) bDigits = bDigits && std::isdigit(static_cast<unsigned char>(c));
        // The size test refuses a fourth field before it is stored. At most two digits per field
        // also keeps atoi far from overflow.
        if (!bDigits || vecFields.size() == 3) return false;
        vecFields.push_back(std::atoi(strField.c_str()));
        if (nColon == std::string::npos) break;
        nPos = nColon + 1;
    }
    if (vecFields.size() < 2) return false;
    // Without seconds the time is on the full minute.
    if (vecFields.size() == 2) vecFields.push_back(0);
    if (vecFields[0] > 23 || vecFields[1] > 59 || vecFields[2] > 59) return false;
    p_nHour = vecFields[0];
    p_nMinute = vecFields[1];
    p_nSecond = vecFields[2];
    return true;
}

bool ctlParseSchemeMode(const std::string& p_strText, int& p_nMode) {
    static const char* const s_aszNames[] = {"normal", "schedule", "daynight"};
    // The index in s_aszNames is the mode number, so the order of the names must agree with
    // ctlSchemeModeName. Case matters here: "Normal" is refused.
    for (int i = 0; i < 3; ++i) {
        if (p_strText == s_aszNames[i] || p_strText == std::to_string(i)) {
            p_nMode = i;
            return true;
        }
    }
    return false;
}

const char* ctlSchemeModeName(int p_nMode) {
    switch (p_nMode) {
    case 1: return "schedule";
    case 2: return "daynight";
    default: return "normal";
    }
}
