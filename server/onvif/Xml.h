// SPDX-License-Identifier: Apache-2.0
// A SOAP request as a tree of namespace-resolved elements. TinyXML parses
// (it knows nothing of namespaces); the prefixes are resolved here from the
// xmlns declarations in scope, so any prefix a client chooses works. Texts
// with a document type declaration (and so any entity definition), nested
// too deep or too large are refused before TinyXML sees them.
#pragma once
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace onvifsoap {

inline constexpr char NS_SOAP[] = "http://www.w3.org/2003/05/soap-envelope";
inline constexpr char NS_SOAP11[] = "http://schemas.xmlsoap.org/soap/envelope/";
inline constexpr char NS_TT[] = "http://www.onvif.org/ver10/schema";
inline constexpr char NS_TDS[] = "http://www.onvif.org/ver10/device/wsdl";
inline constexpr char NS_TRT[] = "http://www.onvif.org/ver10/media/wsdl";
inline constexpr char NS_TR2[] = "http://www.onvif.org/ver20/media/wsdl";
inline constexpr char NS_TIMG[] = "http://www.onvif.org/ver20/imaging/wsdl";
inline constexpr char NS_TER[] = "http://www.onvif.org/ver10/error";
inline constexpr char NS_WSSE[] = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd";
inline constexpr char NS_WSU[] = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd";
inline constexpr char NS_WSD[] = "http://schemas.xmlsoap.org/ws/2005/04/discovery";
inline constexpr char NS_WSA[] = "http://schemas.xmlsoap.org/ws/2004/08/addressing";
inline constexpr char NS_DN[] = "http://www.onvif.org/ver10/network/wsdl";

// Far beyond any ONVIF request (ImagingSettings is 6 levels below Body).
inline constexpr size_t SOAP_MAX_DEPTH = 32;

struct XAttr {
    std::string strNs;  // empty for an unprefixed attribute
    std::string strLocal;
    std::string strValue;
};

struct XNode {
    std::string strNs;
    std::string strLocal;
    std::string strText;  // the element's own text, blanks kept
    std::vector<XAttr> vecAttrs;
    std::vector<XNode> vecChildren;
    // The namespace declarations in scope (prefix, "" the default), shared
    // by the elements that declare nothing new: for QNames in text.
    std::shared_ptr<const std::map<std::string, std::string>> pScope;

    bool is(const char* p_szNs, const char* p_szLocal) const { return strNs == p_szNs && strLocal == p_szLocal; }
    // The first child element of that name, or null.
    const XNode* child(const char* p_szNs, const char* p_szLocal) const;
    // The first child of that local name in the parent's namespace or tt:
    // (ONVIF messages put their parts in either), or null.
    const XNode* part(const char* p_szLocal) const;
    // The attribute's value, or null.
    const std::string* attr(const char* p_szLocal) const;
    // The text with the blanks around it removed.
    std::string trimmed() const;
    // A QName of the text ("dn:NetworkVideoTransmitter") by the
    // declarations in scope; false for an undeclared prefix.
    bool resolve(const std::string& p_strQName, std::string& p_strNs, std::string& p_strLocal) const;
};

// Parses p_strText into p_stRoot; false with the reason (for ter:WellFormed).
bool parseXml(const std::string& p_strText, XNode& p_stRoot, std::string& p_strWhy);

// Text escaped for element content and attribute values.
std::string esc(const std::string& p_strText);

}  // namespace onvifsoap
