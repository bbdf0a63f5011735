// SPDX-License-Identifier: Apache-2.0
// Element nesting of an XML text, measured before the text reaches TinyXML.
// TinyXML parses, prints and destroys a document by recursion, one stack
// frame set per level: a document nested thousands of levels deep overflows
// any thread's stack. Texts nested deeper than a bound are refused instead.
#pragma once
#include <cstddef>
#include <cstring>

// Far above the UI style (4 levels) and the module list (3 levels), far
// below what a camera thread's stack can carry through TinyXML.
#define XML_MAX_DEPTH 256

namespace xmldepth {

// Skips to just past the first occurrence of p_szEnd at or after p_p; the
// end of the text when there is none.
inline const char* skipPast(const char* p_p, const char* p_szEnd) {
    const char* pHit = std::strstr(p_p, p_szEnd);
    return pHit ? pHit + std::strlen(p_szEnd) : p_p + std::strlen(p_p);
}

// Deepest element nesting of the NUL-terminated text, counted the way
// TinyXML opens and closes elements; stops counting as soon as the depth
// passes p_nStopAbove. The count errs on the high side: every "<" that is
// not a close tag, comment, CDATA section, declaration or directive counts
// as an opening, so malformed text is never measured shallower than TinyXML
// would recurse.
inline size_t maxDepth(const char* p_szText, size_t p_nStopAbove = XML_MAX_DEPTH) {
    if (p_szText == nullptr) return 0;
    size_t nDepth = 0;
    size_t nMax = 0;
    const char* p = p_szText;
    while (*p != '\0') {
        if (*p != '<') {
            ++p;
            continue;
        }
        if (std::strncmp(p, "<!--", 4) == 0) {
            p = skipPast(p + 4, "-->");
        } else if (std::strncmp(p, "<![CDATA[", 9) == 0) {
            p = skipPast(p + 9, "]]>");
        } else if (p[1] == '?' || p[1] == '!') {
            p = skipPast(p + 2, ">");
        } else if (p[1] == '/') {
            if (nDepth > 0) --nDepth;
            p = skipPast(p + 2, ">");
        } else {
            // An opening tag; quoted attribute values may hold ">" or "/".
            const char* q = p + 1;
            char cQuote = '\0';
            for (; *q != '\0'; ++q) {
                if (cQuote != '\0') {
                    if (*q == cQuote) cQuote = '\0';
                } else if (*q == '"' || *q == '\'') {
                    cQuote = *q;
                } else if (*q == '>') {
                    break;
                }
            }
            // An empty element is a level of its own but leaves none open.
            bool bEmpty = *q == '>' && q[-1] == '/' && q - 1 > p;
            size_t nHere = nDepth + 1;
            if (!bEmpty) nDepth = nHere;
            if (nHere > nMax) {
                nMax = nHere;
                if (nMax > p_nStopAbove) return nMax;
            }
            p = *q == '>' ? q + 1 : q;
        }
    }
    return nMax;
}

// true when TinyXML may be given the text.
inline bool withinDepth(const char* p_szText) { return maxDepth(p_szText) <= XML_MAX_DEPTH; }

}  // namespace xmldepth
