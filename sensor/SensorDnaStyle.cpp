// SPDX-License-Identifier: Apache-2.0
// Dynamic style: the UI style trimmed and filled from the ranges the ISP
// reports, plus the searches of the style by a setting's "id".
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tinyxml.h>
#include "ISensorController.h"
#include "SensorDebug.h"
#include "SensorKeyTraits.h"
#include "SensorRecords.h"
#include "SensorFile.h"

namespace {

// A stored value of exactly this means "take the ISP's default".
const int g_nDefaultMarker = 100;

// Visits every element whose "id" reads as p_nId, in document order; a
// match's own children are not searched. A non-zero visit result ends the
// whole walk and is passed up.
template <typename Visit>
int visitById(TiXmlElement* p_pElem, int p_nId, const Visit& p_fnVisit) {
    if (!p_pElem) return 0;
    const char* szId = p_pElem->Attribute("id");
    if (szId && std::atoi(szId) == p_nId) return p_fnVisit(p_pElem);
    for (TiXmlElement* pChild = p_pElem->FirstChildElement(); pChild; pChild = pChild->NextSiblingElement()) {
        int nRet = visitById(pChild, p_nId, p_fnVisit);
        if (nRet != 0) return nRet;
    }
    return 0;
}

// For these settings a style value the ISP offers is kept over its default.
bool keepsStyleValue(u32 p_nCmd) {
    const SensorKeyTraits* pTraits = keyTraits(p_nCmd);
    return pTraits != nullptr && pTraits->bKeepStyleValue;
}

// The other setting of an excluding pair, or 0 when p_nId is none of them.
u32 excludedPartner(int p_nId) {
    const SensorKeyTraits* pTraits = keyTraits(static_cast<u32>(p_nId));
    if (pTraits == nullptr || !pTraits->bExcludesPair) return 0;
    for (u32 i = 0; keyTraitsAt(i) != nullptr; ++i) {
        const SensorKeyTraits* pOther = keyTraitsAt(i);
        if (pOther->bExcludesPair && pOther != pTraits) return pOther->nKey;
    }
    return 0;
}

bool offered(const ia_dynamic_params_attr_st& p_stRange, int p_nValue) {
    u32 nItems = boundedItemCount(p_stRange);
    for (u32 i = 0; i < nItems; ++i) {
        if (p_stRange.item[i] == p_nValue) return true;
    }
    return false;
}

// The style's own value of a keep-value setting wins when the ISP offers it.
void keepOfferedStyleValue(TiXmlElement* p_pRoot, u32 p_nIndex, u32 p_nCmd, ia_dynamic_params_attr_st& p_stRange) {
    int nVal = 0;
    getDnaValbyCmdId(p_pRoot, static_cast<int>(p_nCmd), nVal);
    if (nVal == g_nDefaultMarker) return;
    u32 nItems = boundedItemCount(p_stRange);
    printf("dnaCmdList.cmd_list[%d] = dnaParamList.items_cnt(%d)\n", static_cast<int>(p_nIndex),
           static_cast<int>(p_stRange.items_cnt));
    for (u32 j = 0; j < nItems; ++j) {
        printf(" dnaParamList.item[%d] = %d nVal = %d \n", static_cast<int>(j), p_stRange.item[j], nVal);
        if (p_stRange.item[j] == nVal) {
            p_stRange.default_value = nVal;
            break;
        }
    }
}

void removeById(TiXmlElement* p_pRoot, int p_nId) {
    TiXmlElement* pNode = nullptr;
    getNodebyCmdId(p_pRoot, p_nId, pNode);
    if (pNode) DeleteNode(p_pRoot, pNode);
}

}  // namespace

int getDnaValbyCmdId(TiXmlElement* elem, int id, int& value) {
    visitById(elem, id, [&value](TiXmlElement* p_pMatch) {
        const char* szValue = p_pMatch->Attribute("value");
        if (szValue) value = std::atoi(szValue);
        return 0;
    });
    return 0;
}

int getNodebyCmdId(TiXmlElement* elem, int id, TiXmlElement*& node) {
    visitById(elem, id, [&node](TiXmlElement* p_pMatch) {
        node = p_pMatch;
        return 0;
    });
    return 0;
}

int ModifyNodebyCmdId(TiXmlElement* elem, int id) {
    // Highlight and backlight compensation exclude each other: each one's
    // list names the other.
    u32 nOther = excludedPartner(id);
    if (nOther == 0) return 0;
    const std::string strOther = std::to_string(nOther);
    visitById(elem, id, [&strOther](TiXmlElement* p_pMatch) {
        p_pMatch->SetAttribute("enable_list", strOther.c_str());
        return 0;
    });
    return 0;
}

int DeleteNode(TiXmlElement* root, TiXmlElement* node) {
    if (!root || !node) return -1;
    TiXmlNode* pParent = node->Parent();
    // The root element hangs from the document, not from an element: it stays.
    if (pParent && pParent->ToElement()) pParent->RemoveChild(node);
    return 0;
}

int doDnaStyle(TiXmlElement* elem, int cmd, const ia_dynamic_params_attr_st* range) {
    if (!range) return 0;
    return visitById(elem, cmd, [cmd, range](TiXmlElement* p_pMatch) {
        SNS_DBG("_________________cmd(%d) default(%d)__________________\n", cmd, range->default_value);
        p_pMatch->SetAttribute("value", range->default_value);
        TiXmlElement* pNext = nullptr;
        for (TiXmlElement* pItem = p_pMatch->FirstChildElement(); pItem; pItem = pNext) {
            pNext = pItem->NextSiblingElement();
            const char* szIndex = pItem->Attribute("index");
            if (!szIndex) return -1;
            if (!offered(*range, std::atoi(szIndex))) {
                SNS_DBG("_________________delete comboitem(%s)__________________\n", szIndex);
                p_pMatch->RemoveChild(pItem);
            }
        }
        return 0;
    });
}

int getDnaStyle(int p_channelID, const char* szStyle, std::string& out, bool p_bShowWDRFalg) {
    // Without an ISP channel nothing is asked: the style stays untrimmed.
    int nIspChannel = 0;
    const bool bChannel = ispChannelOf(p_channelID, nIspChannel);
    ia_dynamic_params_cmds_st dnaCmdList;
    std::memset(&dnaCmdList, 0, sizeof(dnaCmdList));
    int nRet = !bChannel ? -1
                         : SNS_GET_RANGED_CMDS(nIspChannel, dnaCmdList,
                                               "SNS_SUCCESS == ia_ioctrl_v2(p_channelID-1, "
                                               "IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET, (void*)(&dnaCmdList))");

    TiXmlDocument objStyleXmlDoc;
    parseXmlText(objStyleXmlDoc, szStyle);
    SNS_ASSERT(!objStyleXmlDoc.Error(), "objStyleXmlDoc.LoadMem(szStyle, TIXML_ENCODING_UTF8)");
    TiXmlElement* pRoot = objStyleXmlDoc.RootElement();

    SNS_DBG("dnaCmdList.cmd_cnt(%d)\n", static_cast<int>(dnaCmdList.cmd_cnt));
    const u32 nCmds = boundedCmdCount(dnaCmdList);
    // One range record serves every command, as the ISP fills it in turn.
    ia_dynamic_params_attr_st dnaParamList;
    std::memset(&dnaParamList, 0, sizeof(dnaParamList));
    for (u32 i = 0; i < nCmds; ++i) {
        const u32 nCmd = dnaCmdList.cmd_list[i];
        SNS_DBG("dnaCmdList.cmd_list[%d] = cmd(%d)\n", static_cast<int>(i), static_cast<int>(nCmd));
        nRet = ia_ioctrl_v2(nIspChannel, static_cast<ia_cmd_e>(nCmd), IA_CMD_OPT_GET_PARAM_RNAGE, &dnaParamList);
        SNS_ASSERT(SNS_SUCCESS == nRet,
                   "SNS_SUCCESS == ia_ioctrl_v2(p_channelID-1, (ia_cmd_e)dnaCmdList.cmd_list[i], "
                   "IA_CMD_OPT_GET_PARAM_RNAGE, (void*)(&dnaParamList))");
        // Without an answer the record still holds the previous command's
        // range: trimming with it would remove items this command never
        // refused. The setting stays as the style has it.
        if (SNS_SUCCESS != nRet) continue;
        if (keepsStyleValue(nCmd)) keepOfferedStyleValue(pRoot, i, nCmd, dnaParamList);
        nRet = doDnaStyle(pRoot, static_cast<int>(nCmd), &dnaParamList);
        SNS_ASSERT(SNS_SUCCESS == nRet,
                   "SNS_SUCCESS == doDnaStyle(objStyleXmlDoc.RootElement(), dnaCmdList.cmd_list[i], &dnaParamList)");
    }

    if (p_bShowWDRFalg) removeById(pRoot, KEY_EMPTY1);
    if (getshowBeawayFalg()) removeById(pRoot, KEY_EMPTY2);

    TiXmlPrinter objPrinter;
    objStyleXmlDoc.Accept(&objPrinter);
    out += objPrinter.Str();
    return SNS_SUCCESS;
}
