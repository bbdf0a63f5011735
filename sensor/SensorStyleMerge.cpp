// SPDX-License-Identifier: Apache-2.0
// Style merge: the diversity file's entries, each guarded by detail fields of
// the module, replace, add or delete whole tabs of the family's style.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <tinyxml.h>
#include "ISensorController.h"
#include "QVFile.h"
#include "SensorDebug.h"
#include "SensorFile.h"
#include "StringHandler.h"

namespace {

const char* const g_szMergeTmpFile = "/tmp/merge_style.xml";

// Detail values are compared on their first five characters only, so that
// one listed value covers a family of sensor or lens names.
const size_t g_nMatchLen = 5;

bool sameHead(const std::string& p_strListed, const char* p_szVal) {
    return std::strncmp(p_strListed.c_str(), p_szVal, g_nMatchLen) == 0;
}

// An attribute selects its entry when the module's detail field of that name
// holds one of the listed values (or the whole listed text).
bool attributeMatches(const TiXmlAttribute* p_pAttr, const char* p_szDetail) {
    char nVal[10] = {0};
    if (getDetailFieldToStr(p_szDetail, p_pAttr->Name(), nVal, sizeof(nVal)) == 0) {
        std::vector<std::string> vecValues;
        StringHandler::split(p_pAttr->Value(), vecValues, ",");
        for (const std::string& strValue : vecValues) {
            if (sameHead(strValue, nVal)) return true;
        }
        if (sameHead(p_pAttr->Value(), nVal)) return true;
    }
    SNS_DBG("modi_attr->Name()(%s), modi_attr->Value()(%s) nVal(%s)\n", p_pAttr->Name(), p_pAttr->Value(), nVal);
    return false;
}

// Attributes are alternatives: the first that matches selects the entry.
const TiXmlAttribute* matchEntry(const TiXmlElement* p_pEntry, const char* p_szDetail) {
    for (const TiXmlAttribute* pAttr = p_pEntry->FirstAttribute(); pAttr; pAttr = pAttr->Next()) {
        SNS_DBG("modi_attr->Name()(%s), modi_attr->Value()(%s)\n", pAttr->Name(), pAttr->Value());
        if (attributeMatches(pAttr, p_szDetail)) {
            SNS_DBG("modi_attr->Name()(%s), modi_attr->Value()(%s)\n", pAttr->Name(), pAttr->Value());
            return pAttr;
        }
    }
    return nullptr;
}

void applyEntry(TiXmlDocument& p_objStyle, const TiXmlElement* p_pEntry, const TiXmlAttribute* p_pAttr) {
    const TiXmlElement* node_second = p_pEntry->FirstChildElement();
    SNS_ASSERT(NULL != node_second, "NULL != (node_second = node_first->FirstChildElement())");
    for (const TiXmlElement* pOp = node_second; pOp; pOp = pOp->NextSiblingElement()) {
        SNS_DBG("modi_attr->Name()(%s), modi_attr->Value()(%s)\n", p_pAttr->Name(), p_pAttr->Value());
        updateStyleTab(&p_objStyle, pOp->Value(), pOp->Attribute("tab_key"), pOp->FirstChildElement());
        SNS_DBG("modi_attr->Name()(%s), modi_attr->Value()(%s)\n", p_pAttr->Name(), p_pAttr->Value());
    }
}

// Writes the text as a new file: whatever stood at the path (a planted link
// included) is replaced, never followed. A short file is caught when the
// text is read back.
bool writeTmpFile(const std::string& p_strText) {
    QVFile objFile;
    if (!objFile.createNew(g_szMergeTmpFile)) return false;
    const u32 nLen = static_cast<u32>(p_strText.size());
    return objFile.write(p_strText.data(), nLen) == static_cast<s32>(nLen);
}

// A fresh zero-filled heap buffer of p_nLen + 1 bytes in place of *p_pszText;
// the old buffer stays when no memory is left.
bool renewBuffer(char** p_pszText, size_t p_nLen) {
    if (p_nLen == SIZE_MAX) return false;
    char* szNew = static_cast<char*>(std::calloc(p_nLen + 1, 1));
    if (!szNew) return false;
    std::free(*p_pszText);
    *p_pszText = szNew;
    return true;
}

}  // namespace

int updateStyleTab(TiXmlDocument* doc_style, const char* op, const char* tab_key, const TiXmlElement* new_tab) {
    TiXmlElement* pRoot = doc_style ? doc_style->RootElement() : nullptr;
    TiXmlElement* tab_node = pRoot ? pRoot->FirstChildElement() : nullptr;
    SNS_ASSERT(NULL != tab_node, "NULL != (tab_node = doc_style->RootElement()->FirstChildElement())");
    if (!tab_node || !op || !tab_key) return 0;

    for (; tab_node; tab_node = tab_node->NextSiblingElement()) {
        const char* szKey = tab_node->Attribute("key");
        if (szKey && std::strcmp(szKey, tab_key) == 0) break;
    }
    if (!tab_node) return 0;

    // Without a new tab, "Modify" keeps the old one rather than leave a gap.
    if (std::strcmp(op, "Modify") == 0) {
        if (new_tab) {
            pRoot->InsertAfterChild(tab_node, *new_tab);
            pRoot->RemoveChild(tab_node);
        }
    } else if (std::strcmp(op, "AddAfter") == 0) {
        if (new_tab) pRoot->InsertAfterChild(tab_node, *new_tab);
    } else if (std::strcmp(op, "Delete") == 0) {
        pRoot->RemoveChild(tab_node);
    }
    return 0;
}

int mergeStyle(ModuleConfig* moduleConfig, char** ui_style, char* ui_styleDiversity) {
    if (!ui_style) return SNS_SUCCESS;
    const char* szDetail = moduleConfig ? moduleConfig->szDetail : "";

    TiXmlDocument doc_style;
    parseXmlText(doc_style, *ui_style);
    SNS_ASSERT(!doc_style.Error(), "doc_style.LoadMem(*ui_style, TIXML_ENCODING_UTF8)");
    // Several top-level entries parse as siblings under the document.
    TiXmlDocument doc_style_div;
    parseXmlText(doc_style_div, ui_styleDiversity);
    SNS_ASSERT(!doc_style_div.Error(), "doc_style_div.LoadMem(ui_styleDiversity, TIXML_ENCODING_UTF8)");

    const TiXmlElement* node_first = doc_style_div.RootElement();
    SNS_ASSERT(NULL != node_first, "NULL != (node_first = doc_style_div.RootElement())");
    for (; node_first; node_first = node_first->NextSiblingElement()) {
        const TiXmlAttribute* pAttr = matchEntry(node_first, szDetail);
        if (pAttr) applyEntry(doc_style, node_first, pAttr);
    }

    TiXmlPrinter objPrinter;
    doc_style.Accept(&objPrinter);
    const std::string strMerged = objPrinter.Str();
    int nRead = -1;
    bool bLocked = false;
    {
        // Every process merges into the same file: between the write and
        // the read back, no other one may replace it. Without the lock (init
        // reports it) the file is left alone and the merged text stands in.
        QVFileLock objLock(SNS_STORE_LOCK);
        bLocked = objLock.held();
        if (bLocked) writeTmpFile(strMerged);
        SNS_INFO_COLOUR(35, "%s\n", strMerged.c_str());

        INT64 file_len = bLocked ? getFileLen(g_szMergeTmpFile) : 0;
        if (file_len < 0) file_len = 0;
        // A file longer than the text just written is not that text: it is
        // not given room (the merged text stands in below).
        size_t nRoom = 0;
        if (bLocked && textRoom(file_len, static_cast<INT64>(strMerged.size()), nRoom) &&
            renewBuffer(ui_style, nRoom - 1))
            nRead = loadFromFile(g_szMergeTmpFile, *ui_style, file_len);
    }
    SNS_ASSERT(nRead > 0 || !bLocked, "loadFromFile(\"/tmp/merge_style.xml\", *ui_style, file_len) > 0");
    // The merged text stands even when the file failed or another merge
    // rewrote it meanwhile: an empty style would leave the factory row, and
    // every scheme row after it, empty.
    bool bSame = nRead >= 0 && static_cast<size_t>(nRead) == strMerged.size() &&
                 std::memcmp(*ui_style, strMerged.data(), strMerged.size()) == 0;
    if (!bSame && renewBuffer(ui_style, strMerged.size())) {
        std::memcpy(*ui_style, strMerged.data(), strMerged.size());
    }
    return SNS_SUCCESS;
}
