// SPDX-License-Identifier: Apache-2.0
// "moduleConfig.xml": the modules of each hardware (docs/platform-files.md).
#include "ModuleConfigure.h"
#include <tinyxml.h>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "QVFile.h"
#include "XmlDepth.h"

namespace {

// Files beyond this are not a module list.
const INT64 MAX_FILE_SIZE = 1 << 20;

bool readText(const std::string& p_strPath, std::string& p_strOut) {
    QVFile objFile;
    if (!objFile.open(p_strPath, QVFile::modeRead)) return false;
    INT64 nLen = objFile.getLength();
    if (nLen <= 0 || nLen > MAX_FILE_SIZE) return false;
    p_strOut.resize(static_cast<size_t>(nLen));
    return objFile.read(&p_strOut[0], static_cast<u32>(nLen)) == static_cast<s32>(nLen);
}

bool parseId(const char* p_szText, int& p_nOut) {
    if (p_szText == nullptr || *p_szText == '\0') return false;
    errno = 0;
    char* pEnd = nullptr;
    long n = std::strtol(p_szText, &pEnd, 10);
    if (errno != 0 || *pEnd != '\0' || n < INT_MIN || n > INT_MAX) return false;
    p_nOut = static_cast<int>(n);
    return true;
}

std::string attribute(const TiXmlElement* p_pElem, const char* p_szName) {
    const char* sz = p_pElem->Attribute(p_szName);
    return sz ? sz : "";
}

// A hardware element names its model and, optionally, one code.
bool matches(const TiXmlElement* p_pHardware, const std::string& p_strModel, const std::string& p_strCode) {
    const char* szModel = p_pHardware->Attribute("model");
    if (szModel == nullptr || p_strModel != szModel) return false;
    const char* szCode = p_pHardware->Attribute("code");
    return szCode == nullptr || p_strCode == szCode;
}

}  // namespace

bool ModuleConfigureParser::parse(const std::string& p_strPath, const std::string& p_strHardwareModel,
                                  const std::string& p_strHardwareCode, std::list<ModuleConfigure>& p_lstOut) {
    std::string strText;
    if (!readText(p_strPath, strText)) return false;
    // TinyXML reads up to the first zero byte; a file holding one is not text.
    if (std::memchr(strText.data(), '\0', strText.size()) != nullptr) return false;
    // TinyXML recurses once per level: a list nested deeper than any module
    // list could overflow the stack.
    if (!xmldepth::withinDepth(strText.c_str())) return false;
    // TinyXML takes a UTF-8 sequence's length from its first byte and can step
    // past the terminator of a text ending inside one: pad with zero bytes.
    strText.append(8, '\0');
    TiXmlDocument objDoc;
    objDoc.Parse(strText.c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (objDoc.Error()) return false;
    const TiXmlElement* pRoot = objDoc.RootElement();
    if (pRoot == nullptr || std::strcmp(pRoot->Value(), "moduleConfig") != 0) return false;

    // Collected first so a malformed entry appends nothing.
    std::list<ModuleConfigure> lstFound;
    for (const TiXmlElement* pHw = pRoot->FirstChildElement("hardware"); pHw;
         pHw = pHw->NextSiblingElement("hardware")) {
        if (!matches(pHw, p_strHardwareModel, p_strHardwareCode)) continue;
        for (const TiXmlElement* pMod = pHw->FirstChildElement("module"); pMod;
             pMod = pMod->NextSiblingElement("module")) {
            int nId = 0;
            if (!parseId(pMod->Attribute("id"), nId)) return false;
            lstFound.emplace_back(nId, attribute(pMod, "parameters"), attribute(pMod, "detail"));
        }
    }
    p_lstOut.splice(p_lstOut.end(), lstFound);
    return true;
}
