// SPDX-License-Identifier: Apache-2.0
// The tool's two streams. Standard output carries data only (values, lists,
// the style, JSON); everything else goes to standard error: the journal of
// what the ISP received, notices, and the library's console reports, which
// the library prints to file descriptor 1 by design.
//
// While a CtlOutputScope lives, descriptor 1 is a pipe that a relay thread
// copies to standard error (without colour escapes unless standard error is
// a terminal and NO_COLOR is unset), and the tool's data is written to a
// saved copy of the original standard output through ctlOut().
#pragma once
#include <cstdio>
#include <string>

class CtlOutputScope {
public:
    // The first live scope sets the streams up; nested ones share it.
    CtlOutputScope();
    // The last one flushes everything and puts descriptor 1 back.
    ~CtlOutputScope();
    CtlOutputScope(const CtlOutputScope&) = delete;
    CtlOutputScope& operator=(const CtlOutputScope&) = delete;
};

// The data stream: the original standard output (stdout when no scope lives).
FILE* ctlOut();
int ctlPrintf(const char* p_szFormat, ...) __attribute__((format(printf, 1, 2)));
void ctlWrite(const std::string& p_strText);
// printf into a string.
std::string ctlFormat(const char* p_szFormat, ...) __attribute__((format(printf, 1, 2)));
// A line for standard error, after the library's output so far.
void ctlLog(const char* p_szFormat, ...) __attribute__((format(printf, 1, 2)));
// Waits until the library's output so far reached standard error, and
// flushes the data stream.
void ctlSyncOutput();
// Whether the library's assertion reports and parameter traces reach
// standard error (-v); else only its error log has them.
void ctlShowLibraryReports(bool p_bShow);
// Whether the data stream may carry colour: a terminal, and NO_COLOR unset.
bool ctlDataColour();
// The same test for any descriptor.
bool ctlColourFor(int p_nFd);
// Removes ANSI escape sequences (ESC [ ... final byte, ESC and one byte).
std::string ctlStripEscapes(const std::string& p_strText);
// One line for the writes the platform refused because they would leave
// the work folder: their count and the first one's path.
std::string ctlRefusedWritesText(size_t p_nCount, const std::string& p_strFirst);
