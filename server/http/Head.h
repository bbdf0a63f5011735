// SPDX-License-Identifier: Apache-2.0
// The request head as the server checks it, line by line as it arrives,
// before cpp-httplib parses it; and the answers the server writes itself.
#pragma once
#include <cstddef>
#include <string>

// A request line, target included, longer than this is answered 414.
const size_t CTL_HTTP_REQUEST_LINE_MAX = 8192;

bool ctlHttpSameNoCase(const std::string& p_strA, const std::string& p_strB);
// "METHOD target HTTP/1.x": 0 when sound, else the status to refuse it
// with (400, 501 for a method nobody here knows, 505) and p_strWhy.
int ctlHttpCheckRequestLine(const std::string& p_strLine, std::string& p_strWhy);
// One header line "Name: value" (no folding, no control character); a
// second Host header is refused. 0 or 400 with p_strWhy.
int ctlHttpCheckHeaderLine(const std::string& p_strLine, int& p_nHosts, std::string& p_strWhy);
// A whole answer after which the connection closes, saying so; p_strMore:
// header lines of its own, each ended by CRLF.
std::string ctlHttpClosingAnswer(int p_nStatus, const std::string& p_strType, const std::string& p_strBody,
                                 const std::string& p_strMore = "");
// An answer's head made to say that the connection closes after it
// (cpp-httplib writes Keep-Alive unless told itself that it closes).
std::string ctlHttpSayingClose(const std::string& p_strHead);
