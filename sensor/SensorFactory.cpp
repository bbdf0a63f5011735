// SPDX-License-Identifier: Apache-2.0
// Factory row: every setting of the trimmed style ("id" and "value") becomes
// one key value, in document order.
#include <cstdlib>
#include <cstring>
#include <string>
#include <tinyxml.h>
#include "SensorDebug.h"
#include "SensorFile.h"

namespace {

bool isSetting(const TiXmlElement* p_pElem) {
    return p_pElem->Attribute("id") != nullptr && p_pElem->Attribute("value") != nullptr;
}

}  // namespace

int style2KeyVal(TiXmlElement* pRootNode, KeyVal* p_pKeyVal, u32* p_pnKeyValNum, u32 p_nCapacity) {
    if (!pRootNode || !p_pnKeyValNum) return 0;
    if (isSetting(pRootNode)) {
        // The row is the caller's array: a style with more settings than it
        // holds is refused here, the row keeps the settings that fit.
        bool bRoom = p_pKeyVal && *p_pnKeyValNum < p_nCapacity;
        SNS_ASSERT(bRoom, "*p_pnKeyValNum < p_nCapacity", "p_nCapacity(%u) id(%s)\n", p_nCapacity,
                   pRootNode->Attribute("id"));
        if (!bRoom) return -1;
        KeyVal& entry = p_pKeyVal[*p_pnKeyValNum];
        entry.key = static_cast<u32>(std::atoi(pRootNode->Attribute("id")));
        entry.value = std::atoi(pRootNode->Attribute("value"));
        ++*p_pnKeyValNum;
    }
    for (TiXmlElement* pChild = pRootNode->FirstChildElement(); pChild; pChild = pChild->NextSiblingElement()) {
        if (style2KeyVal(pChild, p_pKeyVal, p_pnKeyValNum, p_nCapacity) != 0) return -1;
    }
    return 0;
}

int getFctData(int p_channelID, char* p_szStyle, KeyVal* p_pKeyVal, u32* p_pnKeyValNum, bool p_bShowWDRFalg,
               u32 p_nCapacity) {
    std::string strDnaStyle;
    int nRet = getDnaStyle(p_channelID, p_szStyle, strDnaStyle, p_bShowWDRFalg);
    SNS_ASSERT(SNS_SUCCESS == nRet, "SNS_SUCCESS == getDnaStyle(p_channelID,p_szStyle, strDnaStyle,p_bShowWDRFalg)");

    TiXmlDocument objDnaStyleDoc;
    parseXmlText(objDnaStyleDoc, strDnaStyle.c_str());
    SNS_ASSERT(!objDnaStyleDoc.Error(), "objDnaStyleDoc.LoadMem(strDnaStyle.c_str(), TIXML_ENCODING_UTF8)");

    if (!p_pnKeyValNum) return SNS_SUCCESS;
    *p_pnKeyValNum = 0;
    TiXmlElement* pRootNode = objDnaStyleDoc.RootElement();
    nRet = style2KeyVal(pRootNode, p_pKeyVal, p_pnKeyValNum, p_nCapacity);
    SNS_ASSERT(SNS_SUCCESS == nRet, "SNS_SUCCESS == style2KeyVal(pRootNode, p_pKeyVal, p_pnKeyValNum)",
               "p_pnKeyValNum(%u)\n", *p_pnKeyValNum);
    return SNS_SUCCESS;
}

int style2KeyVal(TiXmlElement* pRootNode, KeyVal* p_pKeyVal, u32* p_pnKeyValNum) {
    return style2KeyVal(pRootNode, p_pKeyVal, p_pnKeyValNum, SNS_KEYVAL_ARRAY_ENTRIES);
}

int getFctData(int p_channelID, char* p_szStyle, KeyVal* p_pKeyVal, u32* p_pnKeyValNum, bool p_bShowWDRFalg) {
    return getFctData(p_channelID, p_szStyle, p_pKeyVal, p_pnKeyValNum, p_bShowWDRFalg, SNS_KEYVAL_ARRAY_ENTRIES);
}

u32 countStyleSettings(const char* p_szStyle) {
    // Read off the text instead of parsing it once more: every setting
    // carries an "id" attribute, written as the name, optional blanks and
    // "=". The trimming may give a value to an element that has none, so
    // elements with an id count, not only those that also have a value.
    u32 nCount = 0;
    for (const char* p = p_szStyle ? std::strstr(p_szStyle, "id") : nullptr; p; p = std::strstr(p + 2, "id")) {
        const char* q = p + 2;
        while (' ' == *q || '\t' == *q || '\r' == *q || '\n' == *q) ++q;
        if ('=' == *q) ++nCount;
    }
    return nCount;
}
