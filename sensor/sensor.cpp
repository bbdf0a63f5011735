// SPDX-License-Identifier: Apache-2.0
// System configuration of a channel: module configuration, scheme count,
// device type and the merged UI style text.
#include "sensor.h"
#include <cstdlib>
#include <cstring>
#include <string>
#include "ISensorController.h"
#include "MachineInfo.h"
#include "SensorDebug.h"
#include "SensorFile.h"

namespace {

// Builds a channel's SysConfig and releases it again. initSysConf zeroes the record, copies the
// module configuration into its fixed buffers, takes the scheme count from the copied detail text
// and the device type from the machine info, then uses channel and type to choose a pair of style
// files. Both files are loaded as heap texts and mergeStyle combines them into szUIStyle, which
// the record owns until uinitSysConf frees it. Failed reads and merges are reported and the
// filling goes on, so a caller sees them in the record's content and not in the result.
#define SNS_STYLE_DIR "/hd1/moduleConfig/sensorConfig/style/"
#define SNS_STYLE_DIV_DIR "/hd1/moduleConfig/sensorConfig/styleDiversity/"

// Device types the firmware knows; anything else is reported.
const int g_arrAcceptedTypes[] = {
    DeviceType::IPCAMERA,
    DeviceType::FACE_DETECT,
    DeviceType::VEHICLE_DETECT,
    DeviceType::AIMULTI_OBJECT_DETECT,
    DeviceType::IPDOME,
    DeviceType::LPR,
    DeviceType::IPP,
    DeviceType::HUMAN_TEMPERATURE,
    DeviceType::THERMAL_DEVICE,
    DeviceType::THERMAL_DOUBLE_SENSOR_DEVICE,
    DeviceType::FISHEYE,
    DeviceType::DOMECORE,
    DeviceType::THERMAL_DOUBLE_SENSOR_DOME_DEVICE,
    DeviceType::DOMECORE_THERMAL_DEVICE,
};

const int g_arrThermalChannelTypes[] = {13, 14, 17, 19};
const int g_arrBoxTypes[] = {1, 8, 9, 11, 13, 14, 15, 16, 17, 18};

// Style pair by channel and device type: the first row that holds applies,
// the last row (no channel, no type list) always holds.
struct StyleChoice {
    // Channel and type must both hold for a row to apply; 0 and null are the wildcards.
    int nChannel;       // 0: any channel
    const int* pTypes;  // null: any device type
    size_t nTypes;
    const char* szStyle;
    const char* szStyleDiv;
};

// Expands to two initialisers, pTypes and nTypes. It needs a real array: with a pointer the sizeof
// division would give a wrong count.
#define SNS_TYPES(a) a, sizeof(a) / sizeof(a[0])
// The order decides, because types 13, 14 and 17 stand in both lists. Type 13 on channel 2 gets
// the thermal pair, on channel 1 it falls through to Style.xml. Type 19 is only in the thermal
// list, so on channel 1 it ends at the dome pair. A row added after the last one would never be
// reached.
const StyleChoice g_arrStyleChoices[] = {
    {2, SNS_TYPES(g_arrThermalChannelTypes), SNS_STYLE_DIR "Style_Thermal.xml",
     SNS_STYLE_DIV_DIR "StyleDiversity_Thermal.xml"},
    {0, SNS_TYPES(g_arrBoxTypes), SNS_STYLE_DIR "Style.xml", SNS_STYLE_DIV_DIR "StyleDiversity.xml"},
    {0, nullptr, 0, SNS_STYLE_DIR "Style_dome.xml", SNS_STYLE_DIV_DIR "StyleDiversity_dome.xml"},
};
#undef SNS_TYPES

bool inList(const int* p_pList, size_t p_nCount, int p_nValue) {
    for (size_t i = 0; i < p_nCount; ++i) {
        if (p_pList[i] == p_nValue) return true;
    }
    return false;
}

// The reference points into the static table, so it stays valid after the call.
const StyleChoice& chooseStyle(int p_nChannel, int p_nDeviceType) {
    for (const StyleChoice& row : g_arrStyleChoices) {
        bool bChannel = row.nChannel == 0 || row.nChannel == p_nChannel;
        bool bType = row.pTypes == nullptr || inList(row.pTypes, row.nTypes, p_nDeviceType);
        if (bChannel && bType) return row;
    }
    // Not reached while the last row accepts everything; it gives the function a result on this
    // path too.
    return g_arrStyleChoices[sizeof(g_arrStyleChoices) / sizeof(g_arrStyleChoices[0]) - 1];
}

// Copies p_str with its terminator into a fixed buffer, cut to fit.
void copyCut(char* p_szOut, size_t p_nSize, const std::string& p_str) {
    // One byte is kept for the terminator: 600 characters for a 512-byte buffer are cut to 511.
    // p_nSize must be at least 1, since 0 - 1 would wrap to a huge size.
    size_t nLen = p_str.size() < p_nSize - 1 ? p_str.size() : p_nSize - 1;
    std::memcpy(p_szOut, p_str.data(), nLen);
    p_szOut[nLen] = '\0';
}

// A zero-filled heap text of the file's length plus a terminator, then the
// file read into it; *p_pnRead gets the load result. A file longer than any
// style is refused before its room is allocated: an empty text, result -1.
char* loadText(const char* p_szPath, int* p_pnRead) {
    INT64 nLen = getFileLen(p_szPath);
    // A negative length counts as an empty file, so the room asked for below is never computed
    // from it.
    if (nLen < 0) nLen = 0;
    size_t nRoom = 1;
    const bool bFits = textRoom(nLen, SNS_STYLE_TEXT_MAX, nRoom);
    SNS_ASSERT(bFits, "getFileLen(file_name) <= SNS_STYLE_TEXT_MAX", "file_name(%s) of %lld bytes refused\n", p_szPath,
               static_cast<long long>(nLen));
    if (!bFits) {
        *p_pnRead = -1;
        return static_cast<char*>(std::calloc(1, 1));
    }
    char* szText = static_cast<char*>(std::calloc(nRoom, 1));
    if (!szText) {
        // The fallback buffer has one byte, so the length passed to loadFromFile must drop to 0
        // with it.
        nLen = 0;
        szText = static_cast<char*>(std::calloc(1, 1));
    }
    *p_pnRead = szText ? loadFromFile(p_szPath, szText, nLen) : -1;
    return szText;
}

// Value of the first field whose name occurs in the detail text: the
// characters between the next "=" and the ")" after it.
bool findField(const char* p_szDetail, const char* p_szName, const char** p_ppBegin, size_t* p_pnLen) {
    if (!p_szDetail || !p_szName) return false;
    // Each search starts at the hit of the one before, and the outputs are set only when the three
    // succeed. In "(max_scheme=8)" the name is found at index 1, "=" at 11 and ")" at 13, which
    // gives one character, "8".
    const char* pName = std::strstr(p_szDetail, p_szName);
    if (!pName) return false;
    const char* pEq = std::strchr(pName, '=');
    if (!pEq) return false;
    const char* pClose = std::strchr(pEq, ')');
    if (!pClose) return false;
    *p_ppBegin = pEq + 1;
    *p_pnLen = static_cast<size_t>(pClose - pEq - 1);
    return true;
}

}  // namespace

int getDetailFieldTou32(const char* detail, const char* name, u32* out) {
    const char* pBegin = nullptr;
    size_t nLen = 0;
    if (!out || !findField(detail, name, &pBegin, &nLen)) return -1;
    char szVal[10] = {0};
    // At most 9 characters are taken, so the zero-filled buffer stays terminated for atoi. A value
    // that does not start with a number gives 0 and still counts as found.
    std::memcpy(szVal, pBegin, nLen < sizeof(szVal) - 1 ? nLen : sizeof(szVal) - 1);
    *out = static_cast<u32>(std::atoi(szVal));
    return 0;
}

int getDetailFieldToStr(const char* detail, const char* name, char* out, u32 p_nOutSize) {
    const char* pBegin = nullptr;
    size_t nLen = 0;
    // On failure out is left untouched, so a caller can set a default beforehand.
    if (!out || !findField(detail, name, &pBegin, &nLen)) return -1;
    // Room is kept for the terminator of the caller's zero-filled buffer.
    size_t nRoom = p_nOutSize > 0 ? p_nOutSize - 1 : 0;
    // With a size of 0 or 1 nothing is copied, yet the result is 0 because the field was found.
    std::memcpy(out, pBegin, nLen < nRoom ? nLen : nRoom);
    return 0;
}

int getDetailFieldToStr(const char* detail, const char* name, char* out) {
    return getDetailFieldToStr(detail, name, out, 10);
}

int initSysConf(int channel, const ModuleConfigure& configure, SysConfig* p_stSysConf) {
    if (!p_stSysConf) return SNS_SUCCESS;
    // Pointers already in the record are overwritten without being freed, so a record in use must
    // go through uinitSysConf first. The zeros also leave the language table null with a count of
    // 0.
    std::memset(p_stSysConf, 0, sizeof(*p_stSysConf));
    ModuleConfig& mc = p_stSysConf->moduleConfig;
    std::strcpy(mc.szReserved1, "xxx");
    std::strcpy(mc.szReserved2, "xxx");

    mc.nModuleId = configure.getModuleId();
    copyCut(mc.szDetail, sizeof(mc.szDetail), configure.getDetail());
    copyCut(mc.szParameters, sizeof(mc.szParameters), configure.getParameters());

    // The lookup runs on the copy, so a field beyond its 511 characters is not found and the
    // default count applies.
    if (getDetailFieldTou32(mc.szDetail, "max_scheme", &p_stSysConf->nSchemeSum) == -1)
        p_stSysConf->nSchemeSum = SNS_SCHEME_SUM_DEFAULT;

    MachineInfo machineInfo;
    bool bParsed = SystemInfoParser::parseMachineInfo(SNS_MACHINE_INFO, machineInfo);
    SNS_ASSERT(bParsed,
               "SystemInfoParser::parseMachineInfo(\"/mnt/mtd/code/factory_setting/machineinfo.ini\", machineInfo)");

    p_stSysConf->nDeviceType = machineInfo.getDeviceType();
    // A type outside the list is reported but kept; chooseStyle still finds a pair for it, the
    // dome pair when no earlier row names it.
    SNS_ASSERT(inList(g_arrAcceptedTypes, sizeof(g_arrAcceptedTypes) / sizeof(g_arrAcceptedTypes[0]),
                      p_stSysConf->nDeviceType),
               "DeviceType::IPCAMERA == p_stSysConf->nDeviceType || DeviceType::FACE_DETECT == "
               "p_stSysConf->nDeviceType || DeviceType::VEHICLE_DETECT == p_stSysConf->nDeviceType || "
               "DeviceType::AIMULTI_OBJECT_DETECT == p_stSysConf->nDeviceType || DeviceType::IPDOME == "
               "p_stSysConf->nDeviceType || DeviceType::LPR == p_stSysConf->nDeviceType || DeviceType::IPP == "
               "p_stSysConf->nDeviceType || DeviceType::HUMAN_TEMPERATURE == p_stSysConf->nDeviceType || "
               "DeviceType::THERMAL_DEVICE == p_stSysConf->nDeviceType || "
               "DeviceType::THERMAL_DOUBLE_SENSOR_DEVICE == p_stSysConf->nDeviceType || DeviceType::FISHEYE == "
               "p_stSysConf->nDeviceType || DeviceType::DOMECORE == p_stSysConf->nDeviceType || "
               "DeviceType::THERMAL_DOUBLE_SENSOR_DOME_DEVICE == p_stSysConf->nDeviceType || "
               "DeviceType::DOMECORE_THERMAL_DEVICE == p_stSysConf->nDeviceType",
               "machineinfo, devicetype(%d) error, must be 1 or 4 or 8 or 9 or 13\n", p_stSysConf->nDeviceType);

    const StyleChoice& choice = chooseStyle(channel, p_stSysConf->nDeviceType);
    const std::string strStyleFileName = choice.szStyle;
    const std::string strStyleDivFileName = choice.szStyleDiv;

    int nRead = 0;
    p_stSysConf->szUIStyle = loadText(strStyleFileName.c_str(), &nRead);
    SNS_ASSERT(nRead > 0,
               "loadFromFile(strStyleFileName.c_str(), p_stSysConf->szUIStyle, "
               "getFileLen(strStyleFileName.c_str())) > 0");

    char* ui_styleDiversity = loadText(strStyleDivFileName.c_str(), &nRead);
    SNS_ASSERT(nRead > 0,
               "loadFromFile(strStyleDivFileName.c_str(), ui_styleDiversity, "
               "getFileLen(strStyleDivFileName.c_str())) > 0");

    // The style text goes in by address, so the merge can put another buffer in its place;
    // szUIStyle must not be held in a local pointer across this call.
    int nMerge = mergeStyle(&p_stSysConf->moduleConfig, &p_stSysConf->szUIStyle, ui_styleDiversity);
    SNS_ASSERT(SNS_SUCCESS == nMerge,
               "SNS_SUCCESS == mergeStyle(&p_stSysConf->moduleConfig, &p_stSysConf->szUIStyle, ui_styleDiversity)");

    // The diversity text is needed for the merge only and stays owned by this function.
    std::free(ui_styleDiversity);
    return SNS_SUCCESS;
}

void uinitSysConf(SysConfig* p_stSysConf) {
    if (!p_stSysConf) return;
    if (p_stSysConf->pstUILanguage) {
        for (u32 i = 0; i < p_stSysConf->nUILanguageSum; ++i) {
            UILanguageConfig& lang = p_stSysConf->pstUILanguage[i];
            std::free(lang.szCommonFile);
            lang.szCommonFile = nullptr;
            std::free(lang.szLanguageFile);
            lang.szLanguageFile = nullptr;
        }
    }
    // free accepts null, so a second call passes here without effect. The null stored afterwards
    // is also what getUIStyleFile tests to see that there is no style.
    std::free(p_stSysConf->szUIStyle);
    p_stSysConf->szUIStyle = nullptr;
}
