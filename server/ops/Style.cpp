// SPDX-License-Identifier: Apache-2.0
#include "ops/Style.h"
#include <cstdlib>
#include <tinyxml.h>

namespace {

std::string attr(const TiXmlElement* p_pElem, const char* p_szName) {
    const char* szVal = p_pElem->Attribute(p_szName);
    return szVal ? szVal : "";
}

bool parse(const std::string& p_strStyle, TiXmlDocument& p_objDoc) {
    p_objDoc.Parse(p_strStyle.c_str(), nullptr, TIXML_ENCODING_UTF8);
    return !p_objDoc.Error() && p_objDoc.RootElement() != nullptr;
}

// Tab elements are the ones carrying "key"; settings those carrying "id".
void walk(const TiXmlElement* p_pElem, const std::string& p_strTab, std::vector<CtlStyleSetting>& p_vecOut) {
    for (; p_pElem; p_pElem = p_pElem->NextSiblingElement()) {
        if (p_pElem->Attribute("id")) {
            CtlStyleSetting stSetting;
            stSetting.nId = std::atoi(p_pElem->Attribute("id"));
            stSetting.strTab = p_strTab;
            stSetting.strName = attr(p_pElem, "name");
            stSetting.strType = attr(p_pElem, "type");
            stSetting.strValue = attr(p_pElem, "value");
            stSetting.strMin = attr(p_pElem, "min");
            stSetting.strMax = attr(p_pElem, "max");
            for (const TiXmlElement* pItem = p_pElem->FirstChildElement(); pItem; pItem = pItem->NextSiblingElement())
                stSetting.vecItems.emplace_back(attr(pItem, "index"), attr(pItem, "name"));
            p_vecOut.push_back(stSetting);
            continue;
        }
        std::string strTab = p_pElem->Attribute("key") ? attr(p_pElem, "key") : p_strTab;
        walk(p_pElem->FirstChildElement(), strTab, p_vecOut);
    }
}

const TiXmlElement* findTab(const TiXmlElement* p_pElem, const std::string& p_strTab) {
    for (; p_pElem; p_pElem = p_pElem->NextSiblingElement()) {
        if (attr(p_pElem, "key") == p_strTab && !p_strTab.empty()) return p_pElem;
        if (p_pElem->Attribute("id")) continue;
        const TiXmlElement* pFound = findTab(p_pElem->FirstChildElement(), p_strTab);
        if (pFound) return pFound;
    }
    return nullptr;
}

void collectTabs(const TiXmlElement* p_pElem, std::vector<std::string>& p_vecOut) {
    for (; p_pElem; p_pElem = p_pElem->NextSiblingElement()) {
        if (p_pElem->Attribute("id")) continue;
        if (p_pElem->Attribute("key")) p_vecOut.push_back(attr(p_pElem, "key"));
        collectTabs(p_pElem->FirstChildElement(), p_vecOut);
    }
}

}  // namespace

bool ctlParseStyle(const std::string& p_strStyle, std::vector<CtlStyleSetting>& p_vecOut) {
    TiXmlDocument objDoc;
    if (!parse(p_strStyle, objDoc)) return false;
    walk(objDoc.RootElement(), "", p_vecOut);
    return true;
}

std::string ctlAllowedText(const CtlStyleSetting& p_stSetting) {
    if (!p_stSetting.vecItems.empty()) {
        std::string strOut;
        for (const auto& stItem : p_stSetting.vecItems) {
            if (!strOut.empty()) strOut += ' ';
            strOut += stItem.first + "=" + stItem.second;
        }
        return strOut;
    }
    if (!p_stSetting.strMin.empty() || !p_stSetting.strMax.empty())
        return p_stSetting.strMin + ".." + p_stSetting.strMax;
    return p_stSetting.strType.empty() ? "-" : p_stSetting.strType;
}

bool ctlStyleTab(const std::string& p_strStyle, const std::string& p_strTab, std::string& p_strOut) {
    TiXmlDocument objDoc;
    if (!parse(p_strStyle, objDoc)) return false;
    const TiXmlElement* pTab = findTab(objDoc.RootElement(), p_strTab);
    if (!pTab) return false;
    TiXmlPrinter objPrinter;
    objPrinter.SetIndent("  ");
    pTab->Accept(&objPrinter);
    p_strOut = objPrinter.Str();
    return true;
}

std::vector<std::string> ctlStyleTabs(const std::string& p_strStyle) {
    std::vector<std::string> vecOut;
    TiXmlDocument objDoc;
    if (parse(p_strStyle, objDoc)) collectTabs(objDoc.RootElement(), vecOut);
    return vecOut;
}
