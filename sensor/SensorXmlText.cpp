// SPDX-License-Identifier: Apache-2.0
// XML texts handed to TinyXML.
#include <tinyxml.h>
#include <cstring>
#include <string>
#include "SensorDebug.h"
#include "SensorFile.h"
#include "XmlDepth.h"

namespace {

// TinyXML takes a multi-byte character's length from its first byte and steps
// that far even across the terminator (up to 4 bytes): a text that ends
// inside a character would be read on past its end. Enough zero bytes after
// the copy keep every such step inside it.
const size_t XML_TAIL_ZEROS = 8;

}  // namespace

bool parseXmlText(TiXmlDocument& p_objDoc, const char* p_szText) {
    const char* szText = p_szText ? p_szText : "";
    // TinyXML recurses once per level: a text nested deeper than any style
    // is refused before it can overflow the stack, and the document is left
    // empty, as for a text that does not parse.
    bool bShallow = xmldepth::withinDepth(szText);
    SNS_ASSERT(bShallow, "xmldepth::withinDepth(szText)", "XML nested deeper than %d levels, not parsed\n",
               XML_MAX_DEPTH);
    if (!bShallow) {
        p_objDoc.Parse("", nullptr, TIXML_ENCODING_UTF8);
        return false;
    }
    std::string strCopy(szText, std::strlen(szText));
    strCopy.append(XML_TAIL_ZEROS, '\0');
    p_objDoc.Parse(strCopy.c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (!p_objDoc.Error()) return true;
    // A text cut short (a style file half written) parses up to the break:
    // a style built from that part would give rows of another layout, and
    // the next flush would store them over the user's schemes. The part is
    // dropped; the document stays empty, with its error.
    p_objDoc.Clear();
    return false;
}
