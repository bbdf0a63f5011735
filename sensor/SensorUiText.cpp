// SPDX-License-Identifier: Apache-2.0
// UI texts for the host's web UI: the channel's style as the ISP's current
// ranges trim it, and the language table's texts.
#include <string>
#include "ISensorController.h"
#include "SensorDebug.h"
#include "SensorFile.h"

namespace {

// Entry for the language id, else the table's first entry; null when the
// table is empty (as the configuration leaves it unless the host fills it).
const UILanguageConfig* findLanguage(const SysConfig& p_stSysConf, int p_nId) {
    if (0 == p_stSysConf.nUILanguageSum || nullptr == p_stSysConf.pstUILanguage) return nullptr;
    for (u32 i = 0; i < p_stSysConf.nUILanguageSum; ++i) {
        if (p_stSysConf.pstUILanguage[i].nLanguageId == p_nId) return &p_stSysConf.pstUILanguage[i];
    }
    return &p_stSysConf.pstUILanguage[0];
}

std::string textOf(const char* p_szText) { return p_szText ? std::string(p_szText) : std::string(); }

}  // namespace

std::string ISensorController::getUIStyleFile() {
    QVMutexManager guard(m_objMutex, __FILE__, __LINE__);
    std::string strTmp;
    // Without init (or after uinit) there is no style to trim.
    if (nullptr == m_stSysConf.szUIStyle) return strTmp;
    int nRet = getDnaStyle(m_nCameraID, m_stSysConf.szUIStyle, strTmp, m_bShowWDRFalg.load());
    SNS_ASSERT(SNS_SUCCESS == nRet,
               "SNS_SUCCESS == getDnaStyle(m_nCameraID,m_stSysConf.szUIStyle, strTmp,m_bShowWDRFalg)");
    SNS_INFO("%s\n", strTmp.c_str());
    return strTmp;
}

std::string ISensorController::getUILanguageFile(int p_nId) {
    QVMutexManager guard(m_objMutex, __FILE__, __LINE__);
    SNS_DBG("LanguageId(%d)\n", p_nId);
    const UILanguageConfig* pEntry = findLanguage(m_stSysConf, p_nId);
    return pEntry ? textOf(pEntry->szLanguageFile) : std::string();
}

std::string ISensorController::getUICommonFile(int p_nId) {
    QVMutexManager guard(m_objMutex, __FILE__, __LINE__);
    SNS_DBG("LanguageId(%d)\n", p_nId);
    const UILanguageConfig* pEntry = findLanguage(m_stSysConf, p_nId);
    return pEntry ? textOf(pEntry->szCommonFile) : std::string();
}
