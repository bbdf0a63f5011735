// SPDX-License-Identifier: Apache-2.0
// Namespace resolution over TinyXML's tree.
#include "onvif/Xml.h"
#include <tinyxml.h>
#include <cstring>
#include <map>
#include "XmlDepth.h"

namespace onvifsoap {

// Turns SOAP text into a tree of nodes whose element and attribute names carry their namespaces,
// and offers lookups over that tree. parseXml() checks the raw text, lets TinyXML build its
// document, then convert() walks that document recursively and hands each element's prefix map
// down to its children. A map is not changed once an element holds it, so elements that declare
// nothing share their parent's. The lookups return pointers into the tree, valid only while the
// tree lives unchanged. esc() serves the other direction, text that goes into XML.
const XNode* XNode::child(const char* p_szNs, const char* p_szLocal) const {
    for (const XNode& stChild : vecChildren)
        if (stChild.is(p_szNs, p_szLocal)) return &stChild;
    return nullptr;
}

// Document order decides: the first child that fits either namespace wins, with no preference
// between them.
const XNode* XNode::part(const char* p_szLocal) const {
    for (const XNode& stChild : vecChildren)
        if (stChild.strLocal == p_szLocal && (stChild.strNs == strNs || stChild.strNs == NS_TT)) return &stChild;
    return nullptr;
}

// Compares the local name only, so of a:Token and Token the one written first is returned.
const std::string* XNode::attr(const char* p_szLocal) const {
    for (const XAttr& stAttr : vecAttrs)
        if (stAttr.strLocal == p_szLocal) return &stAttr.strValue;
    return nullptr;
}

std::string XNode::trimmed() const {
    size_t nBegin = strText.find_first_not_of(" \t\r\n");
    // Empty or all-blank text ends here, since substr() throws on a start of npos.
    if (nBegin == std::string::npos) return std::string();
    size_t nEnd = strText.find_last_not_of(" \t\r\n");
    return strText.substr(nBegin, nEnd - nBegin + 1);
}

// An unprefixed name takes the default namespace, or an empty one when none is declared, and still
// succeeds. Both outputs are written even when the result is false. A node without a scope map can
// resolve unprefixed names only.
bool XNode::resolve(const std::string& p_strQName, std::string& p_strNs, std::string& p_strLocal) const {
    size_t n = p_strQName.find(':');
    std::string strPrefix = n == std::string::npos ? std::string() : p_strQName.substr(0, n);
    p_strLocal = n == std::string::npos ? p_strQName : p_strQName.substr(n + 1);
    p_strNs.clear();
    if (!pScope) return strPrefix.empty();
    auto it = pScope->find(strPrefix);
    if (it == pScope->end()) return strPrefix.empty();
    p_strNs = it->second;
    return true;
}

namespace {

using Scope = std::map<std::string, std::string>;  // prefix ("" the default) -> namespace
using ScopePtr = std::shared_ptr<const Scope>;

// Cuts at the first colon: "a:b:c" gives prefix "a" and local name "b:c".
void split(const std::string& p_strName, std::string& p_strPrefix, std::string& p_strLocal) {
    size_t n = p_strName.find(':');
    if (n == std::string::npos) {
        p_strPrefix.clear();
        p_strLocal = p_strName;
    } else {
        p_strPrefix = p_strName.substr(0, n);
        p_strLocal = p_strName.substr(n + 1);
    }
}

// On false, p_stOut is left partly filled and p_strWhy holds the reason from the element that
// failed. The recursion goes as deep as the document, which parseXml() has bounded beforehand.
bool convert(const TiXmlElement* p_pElem, const ScopePtr& p_pOuter, XNode& p_stOut, std::string& p_strWhy) {
    // A first pass only finds out whether this element needs its own map. A name such as
    // "xmlnsfoo" also sets the flag, which costs a copy but adds no entry below.
    bool bDeclares = false;
    for (const TiXmlAttribute* pAttr = p_pElem->FirstAttribute(); pAttr; pAttr = pAttr->Next())
        if (std::strncmp(pAttr->Name(), "xmlns", 5) == 0) bDeclares = true;
    ScopePtr pScope = p_pOuter;
    Scope mapScope;
    // Starting from a copy lets inner declarations shadow outer ones without changing what
    // siblings and the parent see.
    if (bDeclares) mapScope = *p_pOuter;
    // All declarations are collected before any name is resolved, because a declaration also
    // covers its own element and the attributes written before it, as in <a:x a:y="1"
    // xmlns:a="...">.
    for (const TiXmlAttribute* pAttr = p_pElem->FirstAttribute(); bDeclares && pAttr; pAttr = pAttr->Next()) {
        std::string strName = pAttr->Name();
        if (strName == "xmlns")
            mapScope[""] = pAttr->Value();
        else if (strName.compare(0, 6, "xmlns:") == 0) {
            // xmlns="" may cancel the default namespace, but XML namespaces 1.0 does not let a
            // prefix be bound to nothing.
            if (pAttr->ValueStr().empty()) {
                p_strWhy = "prefix '" + strName.substr(6) + "' is declared empty";
                return false;
            }
            mapScope[strName.substr(6)] = pAttr->Value();
        }
    }
    if (bDeclares) pScope = std::make_shared<const Scope>(std::move(mapScope));
    p_stOut.pScope = pScope;
    std::string strPrefix;
    split(p_pElem->ValueStr(), strPrefix, p_stOut.strLocal);
    auto it = pScope->find(strPrefix);
    // A missing entry is an error only for a real prefix; an unprefixed element without a default
    // namespace keeps strNs empty.
    if (it == pScope->end()) {
        if (!strPrefix.empty()) {
            p_strWhy = "prefix '" + strPrefix + "' of <" + p_pElem->ValueStr() + "> is not declared";
            return false;
        }
    } else {
        p_stOut.strNs = it->second;
    }
    for (const TiXmlAttribute* pAttr = p_pElem->FirstAttribute(); pAttr; pAttr = pAttr->Next()) {
        std::string strName = pAttr->Name();
        if (strName == "xmlns" || strName.compare(0, 6, "xmlns:") == 0) continue;
        XAttr stAttr;
        std::string strAttrPrefix;
        split(strName, strAttrPrefix, stAttr.strLocal);
        // The default namespace does not apply to attributes, so an unprefixed one keeps strNs
        // empty.
        if (!strAttrPrefix.empty()) {
            auto itNs = pScope->find(strAttrPrefix);
            if (itNs == pScope->end()) {
                if (strAttrPrefix != "xml") {
                    p_strWhy = "prefix '" + strAttrPrefix + "' of attribute " + strName + " is not declared";
                    return false;
                }
            } else {
                stAttr.strNs = itNs->second;
            }
        }
        stAttr.strValue = pAttr->ValueStr();
        p_stOut.vecAttrs.push_back(std::move(stAttr));
    }
    for (const TiXmlNode* pNode = p_pElem->FirstChild(); pNode; pNode = pNode->NextSibling()) {
        if (const TiXmlElement* pChild = pNode->ToElement()) {
            // The reference from back() stays valid during the recursion, which grows the child's
            // own vectors and not this one.
            p_stOut.vecChildren.emplace_back();
            if (!convert(pChild, pScope, p_stOut.vecChildren.back(), p_strWhy)) return false;
        } else if (const TiXmlText* pText = pNode->ToText()) {
            // Pieces of text around child elements are joined: "a<b/>c" gives "ac".
            p_stOut.strText += pText->ValueStr();
        } else if (pNode->Type() == TiXmlNode::TINYXML_UNKNOWN) {
            p_strWhy = "a markup declaration is not allowed";
            return false;
        }
    }
    return true;
}

}  // namespace

// The checks on the raw text come first, so the parser never runs on text they refuse. p_stRoot is
// emptied at the start and is not meant for use after a false result.
bool parseXml(const std::string& p_strText, XNode& p_stRoot, std::string& p_strWhy) {
    p_stRoot = XNode();
    // The depth check and TinyXML take a C string and would stop at the first NUL, leaving the
    // rest of the message unseen.
    if (p_strText.find('\0') != std::string::npos) {
        p_strWhy = "the message holds a NUL byte";
        return false;
    }
    // SOAP messages carry no document type declaration: refusing it refuses
    // every entity definition, so no entity is ever expanded.
    if (p_strText.find("<!DOCTYPE") != std::string::npos || p_strText.find("<!ENTITY") != std::string::npos) {
        p_strWhy = "a document type declaration is not allowed";
        return false;
    }
    // A result of 32 passes and 33 is refused. TinyXML and convert() both recurse per level, so
    // this limit also bounds the stack they use.
    if (xmldepth::maxDepth(p_strText.c_str(), SOAP_MAX_DEPTH) > SOAP_MAX_DEPTH) {
        p_strWhy = "the message is nested deeper than " + std::to_string(SOAP_MAX_DEPTH) + " elements";
        return false;
    }
    TiXmlDocument objDoc;
    // By default TinyXML collapses runs of blanks in text. The switch is global to the library,
    // not a property of this document.
    objDoc.SetCondenseWhiteSpace(false);
    objDoc.Parse(p_strText.c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (objDoc.Error()) {
        p_strWhy = std::string("not well-formed XML: ") + objDoc.ErrorDesc();
        return false;
    }
    const TiXmlElement* pRoot = objDoc.RootElement();
    if (pRoot == nullptr) {
        p_strWhy = "the message has no element";
        return false;
    }
    // Only one root element, and nothing but blanks, comments and the
    // declaration beside it.
    for (const TiXmlNode* pNode = objDoc.FirstChild(); pNode; pNode = pNode->NextSibling()) {
        if (pNode != pRoot && (pNode->ToElement() || pNode->ToText() || pNode->Type() == TiXmlNode::TINYXML_UNKNOWN)) {
            p_strWhy = "the message has content beside its root element";
            return false;
        }
    }
    // The xml prefix is bound without any declaration. There is no "" entry, so unprefixed names
    // have no namespace until a default is declared.
    auto pScope = std::make_shared<Scope>();
    (*pScope)["xml"] = "http://www.w3.org/XML/1998/namespace";
    return convert(pRoot, pScope, p_stRoot, p_strWhy);
}

// Both kinds of quote are escaped, so the result fits an attribute value whichever quote encloses
// it.
std::string esc(const std::string& p_strText) {
    std::string strOut;
    strOut.reserve(p_strText.size());
    for (char c : p_strText) {
        switch (c) {
        case '&': strOut += "&amp;"; break;
        case '<': strOut += "&lt;"; break;
        case '>': strOut += "&gt;"; break;
        case '"': strOut += "&quot;"; break;
        case '\'': strOut += "&apos;"; break;
        // Without the unsigned cast, UTF-8 bytes from 0x80 up would be negative where char is
        // signed and would turn into '?'.
        default:
            // Control characters other than blanks are not XML characters.
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')
                strOut += '?';
            else
                strOut += c;
        }
    }
    return strOut;
}

}  // namespace onvifsoap
