// SPDX-License-Identifier: Apache-2.0
// Parameter strings "(key,value)(key,value)..." and ID lists "(id,id,...)"
// exchanged with the host, and the raw diagnostic and exec-status commands.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "ISensorController.h"
#include "SensorDebug.h"
#include "SensorRecords.h"
#include "SensorKeyVal.h"
#include "StringHandler.h"
#include "IspCommands.h"

namespace {

// Parse failures of ID lists go to the console whatever the debug level:
// the host's diagnostic shell shows them to the person typing the command.
void printIdListFailure(const char* p_szFile, int p_nLine, const std::string& p_strIds) {
    const char* szSlash = std::strrchr(p_szFile, '/');
    std::printf("%s%d getParameters fail p_strIds = %s \n", szSlash ? szSlash + 1 : p_szFile, p_nLine,
                p_strIds.c_str());
    std::fflush(stdout);
}

}  // namespace

int ISensorController::setParameters(const std::string& p_strParameters, bool p_bRecord) {
    // Refused before the mutex: an endless text must not hold up the
    // other callers while it is looked at.
    const size_t nLength = p_strParameters.size();
    SNS_ASSERT(nLength <= SNS_PARAM_STRING_MAX, "p_Parameters.size() <= SNS_PARAM_STRING_MAX",
               "p_Parameters of %zu bytes refused, nothing applied\n", nLength);
    if (nLength > SNS_PARAM_STRING_MAX) return -1;

    QVMutexManager guard(m_objMutex, __FILE__, __LINE__);
    SNS_DBG("p_Parameters1111111111(%s)\n", p_strParameters.c_str());

    // The scratch row holds m_nKeyValSum records (none before init); pairs
    // beyond that are dropped rather than written past its end.
    u32 nCapacity = m_pstKeyValTmp ? m_nKeyValSum : 0;
    KeyValDecode stDecode;
    int nRet = keyval_decode(p_strParameters, m_pstKeyValTmp, nCapacity, stDecode);
    const u32 nKeyValNum = stDecode.nCount;
    SNS_ASSERT(-2 != nRet, "-2 != keyval_str2st(p_strParameters, m_pstKeyValTmp, &nKeyValNum, m_nKeyValSum)",
               "too many pairs, applying the first %u of p_Parameters(%.200s)\n", nKeyValNum, p_strParameters.c_str());
    // A number that would wrap names some other key or value: the pair is
    // refused, the others are applied.
    SNS_ASSERT(0 == stDecode.nOutOfRange, "0 == nOutOfRange",
               "%u pairs with a number outside 32 bits refused in p_Parameters(%.200s)\n", stDecode.nOutOfRange,
               p_strParameters.c_str());
    if (0 == nKeyValNum) return SNS_SUCCESS;
    return setParameters(m_pstKeyValTmp, nKeyValNum, p_bRecord);
}

bool ISensorController::getAllParameters(std::string& p_strParameters) {
    QVMutexManager guard(m_objMutex, __FILE__, __LINE__);
    int nRow = curRow();
    if (nRow < 0) {
        SNS_DBG("no current scheme, m_nCurScheme(%d)\n", m_nCurScheme.load());
        return false;
    }
    KeyVal* pRow = m_ppUserKeyVal[nRow];
    int nIspChannel = 0;
    int nRet = ispChannelOf(m_nCameraID, nIspChannel) ? keyval_correct(nIspChannel, pRow, m_nKeyValSum) : -1;
    SNS_ASSERT(SNS_SUCCESS == nRet,
               "SNS_SUCCESS == keyval_correct(m_nCameraID-1,m_ppUserKeyVal[m_nCurScheme], m_nKeyValSum)",
               "m_nCurScheme(%d) m_nKeyValSum(%d)\n", nRow, static_cast<int>(m_nKeyValSum));
    keyval_st2str(p_strParameters, pRow, m_nKeyValSum);
    SNS_DBG("current scheme: %d\n%s\n", nRow, p_strParameters.c_str());
    return true;
}

bool ISensorController::parseSensorParameter(const std::string& p_strIds, std::vector<std::string>& p_vecItems) {
    if (p_strIds.empty() || '(' != p_strIds[0]) return false;
    std::string::size_type nClose = p_strIds.find(')');
    if (std::string::npos == nClose || nClose != p_strIds.size() - 1 || nClose <= 1) return false;

    // The pieces replace what the list held.
    StringHandler::split(p_strIds.substr(1, nClose - 1), p_vecItems, ",");
    return !p_vecItems.empty();
}

bool ISensorController::getParameters(const std::string& p_strIds, std::string& p_strParameters) {
    std::vector<std::string> vecItems;
    if (!parseSensorParameter(p_strIds, vecItems)) {
        printIdListFailure(__FILE__, __LINE__, p_strIds);
        return false;
    }
    // Each read locks on its own: the values are not one snapshot.
    p_strParameters.clear();
    for (const std::string& strItem : vecItems) {
        int nKey = std::atoi(strItem.c_str());
        int nVal = 0;
        if (!getParameter(nKey, nVal)) continue;
        char szPair[32];
        std::snprintf(szPair, sizeof(szPair), "(%d,%d)", nKey, nVal);
        p_strParameters += szPair;
    }
    std::printf("@@ out_Parameters = %s @@\n", p_strParameters.c_str());
    std::fflush(stdout);
    return true;
}

int ISensorController::SensorCheck(std::string& p_strCheck) {
    std::vector<std::string> vecItems;
    // Without three numbers there is no request to send: refuse with a
    // result that cannot be mistaken for the ISP's success.
    if (!parseSensorParameter(p_strCheck, vecItems) || vecItems.size() < 3) {
        printIdListFailure(__FILE__, __LINE__, p_strCheck);
        return -1;
    }
    s32 arrRecord[IA_SENSOR_CHECK_WORDS] = {std::atoi(vecItems[0].c_str()), std::atoi(vecItems[1].c_str()),
                                            std::atoi(vecItems[2].c_str()), 0};
    bool bRead = IA_SENSOR_CHECK_READ == arrRecord[1];
    int nIspChannel = 0;
    if (!ispChannelOf(m_nCameraID, nIspChannel)) return -1;
    int nRet = ia_ioctrl_v2(nIspChannel, IA_CMD_SENSOR_CHECK, bRead ? IA_CMD_OPT_GET : IA_CMD_OPT_SET, arrRecord);
    if (bRead) p_strCheck = std::to_string(arrRecord[IA_SENSOR_CHECK_REPLY_WORD]);
    return nRet;
}

bool ISensorController::getCmdExecStatus(int p_nCmd, int& p_nValue) {
    if (SNS_SUCCESS != doIaCmd(static_cast<u32>(p_nCmd), IA_CMD_OPT_GET_EXEC_STATUS, &p_nValue)) return false;
    SNS_DBG("=================  get exec status cmd(0x%x)       value(%d)   ======================\n",
            static_cast<unsigned>(p_nCmd), p_nValue);
    return true;
}
