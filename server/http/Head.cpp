// SPDX-License-Identifier: Apache-2.0
#include "http/Head.h"
#include <cctype>
#include <cstring>

// Checks the text of an HTTP request head line by line and builds or rewrites the text of answers
// after which a connection closes. The two checkers take a line without its line ending, return 0
// or the status to refuse it with, and leave the reason in p_strWhy. Nothing is kept between
// calls: the count of Host headers lives with the caller, who must start it at 0 for a new head.
// Header names are compared here without regard to case, while methods and versions must match
// exactly.
bool ctlHttpSameNoCase(const std::string& p_strA, const std::string& p_strB) {
    if (p_strA.size() != p_strB.size()) return false;
    for (size_t i = 0; i < p_strA.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(p_strA[i])) != std::tolower(static_cast<unsigned char>(p_strB[i])))
            return false;
    }
    return true;
}

namespace {

const char* reasonPhrase(int p_nStatus) {
    switch (p_nStatus) {
    case 400: return "Bad Request";
    case 408: return "Request Timeout";
    case 414: return "URI Too Long";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    default: return "Error";
    }
}

bool isTokenChar(unsigned char p_c) { return std::isalnum(p_c) || std::strchr("!#$%&'*+-.^_`|~", p_c) != nullptr; }

// The empty string is no token, so a header line that begins with ':' is refused for its missing
// name.
bool isToken(const std::string& p_str) {
    if (p_str.empty()) return false;
    for (unsigned char c : p_str) {
        if (!isTokenChar(c)) return false;
    }
    return true;
}

}  // namespace

// An answer written by this server itself, after which it closes.
std::string ctlHttpClosingAnswer(int p_nStatus, const std::string& p_strType, const std::string& p_strBody,
                                 const std::string& p_strMore) {
    return "HTTP/1.1 " + std::to_string(p_nStatus) + " " + reasonPhrase(p_nStatus) + "\r\nContent-Type: " + p_strType +
           "\r\n" + p_strMore + "Connection: close\r\nContent-Length: " + std::to_string(p_strBody.size()) +
           "\r\n\r\n" + p_strBody;
}

// An answer's head that says the connection closes after it: cpp-httplib
// writes Keep-Alive when it was not told itself that it closes.
std::string ctlHttpSayingClose(const std::string& p_strHead) {
    size_t nEnd = p_strHead.find("\r\n\r\n");
    if (nEnd == std::string::npos) return p_strHead;
    std::string strOut;
    bool bConnection = false;
    // nEnd + 2 is just past the CRLF of the last header line, so find cannot fail inside the loop.
    // For "HTTP/1.1 200 OK", CRLF, "Keep-Alive: timeout=5" and the blank line, nEnd is 38 and the
    // loop ends at 40.
    for (size_t nPos = 0; nPos < nEnd + 2;) {
        size_t nNext = p_strHead.find("\r\n", nPos) + 2;
        const std::string strLine = p_strHead.substr(nPos, nNext - nPos);
        const std::string strName = strLine.substr(0, strLine.find(':'));
        nPos = nNext;
        if (ctlHttpSameNoCase(strName, "Keep-Alive")) continue;
        if (ctlHttpSameNoCase(strName, "Connection")) {
            strOut += "Connection: close\r\n";
            bConnection = true;
            continue;
        }
        strOut += strLine;
    }
    if (!bConnection) strOut += "Connection: close\r\n";
    // What follows from nEnd + 2 is the blank line's CRLF and whatever part of the body came in
    // the same write.
    return strOut + p_strHead.substr(nEnd + 2);
}

// The request line "METHOD target HTTP/1.x": 0 when sound, else the status
// to refuse it with.
int ctlHttpCheckRequestLine(const std::string& p_strLine, std::string& p_strWhy) {
    size_t nSp1 = p_strLine.find(' ');
    // A missing first space leaves nSp2 at npos too, so one test below covers both; a third space
    // is refused as well.
    size_t nSp2 = nSp1 == std::string::npos ? nSp1 : p_strLine.find(' ', nSp1 + 1);
    if (nSp2 == std::string::npos || p_strLine.find(' ', nSp2 + 1) != std::string::npos) {
        p_strWhy = "bad request: the request line is not METHOD TARGET HTTP/1.1";
        return 400;
    }
    const std::string strMethod = p_strLine.substr(0, nSp1);
    const std::string strTarget = p_strLine.substr(nSp1 + 1, nSp2 - nSp1 - 1);
    const std::string strVersion = p_strLine.substr(nSp2 + 1);
    bool bTarget = !strTarget.empty();
    // Bytes of 0x7f and above are refused, so a target with raw UTF-8 in it must come
    // percent-encoded.
    for (unsigned char c : strTarget) bTarget = bTarget && c > 0x20 && c < 0x7f;
    if (!isToken(strMethod) || !bTarget) {
        p_strWhy = "bad request: the request line is not METHOD TARGET HTTP/1.1";
        return 400;
    }
    // The form is checked before the number: "HTTP/2" is malformed and gets 400, while "HTTP/2.0"
    // is well formed and gets 505 below.
    if (strVersion.size() != 8 || strVersion.compare(0, 5, "HTTP/") != 0 ||
        !std::isdigit((unsigned char)strVersion[5]) || strVersion[6] != '.' ||
        !std::isdigit((unsigned char)strVersion[7])) {
        p_strWhy = "bad request: the request line is not METHOD TARGET HTTP/1.1";
        return 400;
    }
    if (strVersion != "HTTP/1.1" && strVersion != "HTTP/1.0") {
        p_strWhy = "only HTTP/1.1 and HTTP/1.0 are spoken here";
        return 505;
    }
    static const char* const s_aMethods[] = {"GET",     "HEAD",    "POST",  "PUT",  "DELETE",
                                             "CONNECT", "OPTIONS", "TRACE", "PATCH"};
    for (const char* szMethod : s_aMethods) {
        if (strMethod == szMethod) return 0;
    }
    // The method is the client's text, so no more than 32 characters of it are repeated.
    p_strWhy = "the method " + strMethod.substr(0, 32) + " is not understood here";
    return 501;
}

// One header line "Name: value"; counts the Host headers.
int ctlHttpCheckHeaderLine(const std::string& p_strLine, int& p_nHosts, std::string& p_strWhy) {
    // Set beforehand for the plain 400 returns below; it stays set on success too, so p_strWhy
    // means something only when the result is not 0.
    p_strWhy = "bad request: a header line cannot be read";
    if (p_strLine[0] == ' ' || p_strLine[0] == '\t') {
        p_strWhy = "bad request: a header line continued on the next (obsolete line folding)";
        return 400;
    }
    size_t nColon = p_strLine.find(':');
    // A space before the colon, as in "Host : x", makes the name no token and the line is refused.
    if (nColon == std::string::npos || !isToken(p_strLine.substr(0, nColon))) return 400;
    for (size_t i = nColon + 1; i < p_strLine.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(p_strLine[i]);
        if ((c < 0x20 && c != '\t') || c == 0x7f) return 400;
    }
    if (ctlHttpSameNoCase(p_strLine.substr(0, nColon), "Host") && ++p_nHosts > 1) {
        p_strWhy = "more than one Host header";
        return 400;
    }
    return 0;
}
