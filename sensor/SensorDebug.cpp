// SPDX-License-Identifier: Apache-2.0
// Report forms and the debug switch file.
#include "SensorDebug.h"
// The abort switch ends the process through the C library's assertion-failure
// routine in every build type; <assert.h> declares it only without NDEBUG.
#undef NDEBUG
#include <assert.h>
#include <unistd.h>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include "QVFile.h"
#include "QVLogger.h"
#include "sy_system.h"

int g_nDebugLevel = 1;
bool g_bEnAssert = false;

namespace {

// Log texts are formatted into a buffer of this size; longer texts are cut.
const size_t LOG_TEXT_SIZE = 500;
const int LOG_MAX_SIZE = 10240;
const int LOG_FILES = 3;
// The switch file holds two short lines: this much of its head is read
// (a first line longer than that leaves no second line).
const size_t SWITCH_HEAD_SIZE = 4096;

// Reports run on every thread without a lock; the switch values are plain
// words, stored and loaded atomically so concurrent reports never race.
void storeLevel(int p_nLevel, bool p_bAssert) {
    __atomic_store_n(&g_nDebugLevel, p_nLevel, __ATOMIC_RELAXED);
    __atomic_store_n(&g_bEnAssert, p_bAssert, __ATOMIC_RELAXED);
}

// Set by sns_holdReportSwitches: the switch file and the error log are left alone.
bool g_bSwitchesHeld = false;
bool switchesHeld() { return __atomic_load_n(&g_bSwitchesHeld, __ATOMIC_RELAXED); }

int loadLevel() { return __atomic_load_n(&g_nDebugLevel, __ATOMIC_RELAXED); }
bool loadAssert() { return __atomic_load_n(&g_bEnAssert, __ATOMIC_RELAXED); }

const char* baseName(const char* p_szPath) {
    const char* p = std::strrchr(p_szPath, '/');
    return p ? p + 1 : p_szPath;
}

std::string vformat(const char* p_szFmt, va_list p_ap) {
    va_list ap2;
    va_copy(ap2, p_ap);
    int n = std::vsnprintf(nullptr, 0, p_szFmt, ap2);
    va_end(ap2);
    if (n <= 0) return std::string();
    std::string s(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(&s[0], s.size(), p_szFmt, p_ap);
    s.resize(static_cast<size_t>(n));
    return s;
}

std::string logText(const std::string& p_strText) {
    return p_strText.size() < LOG_TEXT_SIZE ? p_strText : p_strText.substr(0, LOG_TEXT_SIZE - 1);
}

std::string headerLine(const char* p_szTag, const char* p_szFile, const char* p_szFunc, int p_nLine) {
    char sz[LOG_TEXT_SIZE];
    std::snprintf(sz, sizeof(sz), "%s file:%s fun:%s line:%d\n", p_szTag, baseName(p_szFile), p_szFunc, p_nLine);
    return sz;
}

std::string logHeader(const char* p_szFile, const char* p_szFunc, int p_nLine) {
    char sz[LOG_TEXT_SIZE];
    std::snprintf(sz, sizeof(sz), "file:%s fun:%s line:%d\n", baseName(p_szFile), p_szFunc, p_nLine);
    return sz;
}

// One block on the console: colour frame around the lines, written at once
// so reports from several threads do not interleave within a block.
void printFramed(int p_nColour, const std::string& p_strBody) {
    std::string s;
    char szOpen[32];
    std::snprintf(szOpen, sizeof(szOpen), "\x1b[%dm\x1b[%dm", 0, p_nColour);
    s += szOpen;
    s += p_strBody;
    s += "\x1b[0m";
    std::fwrite(s.data(), 1, s.size(), stdout);
}

void writeLogEntries(const char* p_szTag, const std::string* p_pTexts, size_t p_nCount) {
    if (switchesHeld()) return;
    QVLogger objLogger;
    objLogger.init(SNS_ERROR_LOG, LOG_MAX_SIZE, LOG_FILES);
    bool bLogged = true;
    for (size_t i = 0; i < p_nCount; ++i)
        bLogged = 0 == objLogger.writeLog(p_szTag, logText(p_pTexts[i]).c_str()) && bLogged;
    // A link, a FIFO or a folder at the log's name is refused by the
    // logger; the console is the only place left to say so.
    if (!bLogged) printFramed(33, std::string("[sensor warn] cannot append to ") + SNS_ERROR_LOG + "\n");
}

struct FormRule {
    const char* szTag;
    int nAbove;  // shown when the level is above this
};

const FormRule g_astForms[] = {
    {"[sensor dbg]", 5},   // SNS_FORM_DEBUG
    {"[sensor info]", 6},  // SNS_FORM_INFO
    {"[sensor err]", 5},   // SNS_FORM_ERROR
    {"[sensor warn]", 3},  // SNS_FORM_WARN
};

void assertReport(const char* p_szExpr, const char* p_szFile, const char* p_szFunc, const char* p_szSignature,
                  int p_nLine, const std::string* p_pDetail) {
    static const char* const TAG = "[sensor assert]";
    updateDebugLevel();
    if (loadLevel() >= 0) {
        // Expressions can run past the log buffer: the console gets the whole
        // line, the log its first 499 bytes.
        std::string strLine = std::string(p_szExpr) + "   ~~~Assertion failed.\n";
        printFramed(31, headerLine(TAG, p_szFile, p_szFunc, p_nLine) + strLine);
        std::string astTexts[2] = {logHeader(p_szFile, p_szFunc, p_nLine), strLine};
        writeLogEntries(TAG, astTexts, 2);
    }
    updateDebugLevel();
    if (loadLevel() >= 0) {
        std::string strDetail = p_pDetail ? *p_pDetail : std::string();
        printFramed(31, strDetail);
        writeLogEntries(TAG, &strDetail, 1);
    }
    std::fflush(stdout);
    if (loadAssert()) __assert_fail("bRet", p_szFile, static_cast<unsigned>(p_nLine), p_szSignature);
}

}  // namespace

void sns_holdReportSwitches(bool p_bHold, int p_nLevel, bool p_bAssert) {
    if (p_bHold) storeLevel(p_nLevel, p_bAssert);
    __atomic_store_n(&g_bSwitchesHeld, p_bHold, __ATOMIC_RELAXED);
}

void updateDebugLevel() {
    if (switchesHeld()) return;
    if (sy_access(SNS_DEBUG_SIGN, F_OK) != 0) {
        storeLevel(1, false);
        return;
    }
    // One open, one read of the head into the stack, one close: a report
    // pays that whether it prints or not. Both lines are short, and a
    // report must not read a large file. A folder or a FIFO reads as an
    // empty file: the defaults.
    char szHead[SWITCH_HEAD_SIZE + 1];
    s32 nRead = QVFile::readHead(SNS_DEBUG_SIGN, szHead, SWITCH_HEAD_SIZE);
    if (nRead < 0) return;  // there, but not to be opened: the values stay
    char* pEnd = szHead + nRead;
    *pEnd = '\0';
    // Each line ends at its line end (a CR before it dropped) or at the end
    // of the head; atoi stops at the NUL put there.
    auto fnLine = [pEnd](char* p_pStart, char*& p_pNext) {
        char* pBreak = static_cast<char*>(std::memchr(p_pStart, '\n', static_cast<size_t>(pEnd - p_pStart)));
        p_pNext = pBreak ? pBreak + 1 : nullptr;
        char* pStop = pBreak ? pBreak : pEnd;
        if (pStop > p_pStart && pStop[-1] == '\r') --pStop;
        *pStop = '\0';
        return pStop - p_pStart;
    };
    char* pNext = nullptr;
    const bool bLevel = fnLine(szHead, pNext) > 0;
    int nLevel = bLevel ? std::atoi(szHead) : 1;
    bool bAssert = false;
    if (pNext != nullptr) {
        char* pSecond = pNext;
        if (fnLine(pSecond, pNext) > 0) bAssert = std::atoi(pSecond) != 0;
    }
    storeLevel(nLevel, bAssert);
}

void sns_report(SnsReportForm p_eForm, int p_nColour, bool p_bHeader, const char* p_szFile, const char* p_szFunc,
                int p_nLine, const char* p_szFmt, ...) {
    updateDebugLevel();
    const FormRule& rule = g_astForms[p_eForm];
    if (loadLevel() <= rule.nAbove) return;

    va_list ap;
    va_start(ap, p_szFmt);
    std::string strMsg = vformat(p_szFmt, ap);
    va_end(ap);

    // Warnings always carry the header line.
    bool bHeader = p_bHeader || p_eForm == SNS_FORM_WARN;
    std::string strHeader = bHeader ? headerLine(rule.szTag, p_szFile, p_szFunc, p_nLine) : std::string();
    printFramed(p_nColour, strHeader + strMsg);
    if (p_eForm == SNS_FORM_WARN) {
        std::string astTexts[2] = {logHeader(p_szFile, p_szFunc, p_nLine), strMsg};
        writeLogEntries(rule.szTag, astTexts, 2);
    }
}

void sns_assert_report(const char* p_szExpr, const char* p_szFile, const char* p_szFunc, const char* p_szSignature,
                       int p_nLine) {
    assertReport(p_szExpr, p_szFile, p_szFunc, p_szSignature, p_nLine, nullptr);
}

void sns_assert_report(const char* p_szExpr, const char* p_szFile, const char* p_szFunc, const char* p_szSignature,
                       int p_nLine, const char* p_szFmt, ...) {
    va_list ap;
    va_start(ap, p_szFmt);
    std::string strDetail = vformat(p_szFmt, ap);
    va_end(ap);
    assertReport(p_szExpr, p_szFile, p_szFunc, p_szSignature, p_nLine, &strDetail);
}
