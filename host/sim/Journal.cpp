// SPDX-License-Identifier: Apache-2.0
#include "sim/Journal.h"
#include <cstdio>
#include <cstring>
#include "ops/Keys.h"

namespace {

// Turns the calls recorded by the simulated ISP and video module into readable lines and hands out
// only those not shown before. Two positions, one per journal and guarded by one lock, mark how
// far that has gone; take() and skip() move them, and the pending counts only read them. print()
// sends what take() returns through ctlSimLog to the current sink.
void toStandardError(const std::string& p_strLine) { std::fputs(p_strLine.c_str(), stderr); }

// Never null, because ctlSetLogSink puts standard error back when given null; ctlSimLog calls it
// without a test.
CtlLogSink g_pfnLogSink = &toStandardError;

// Indexed by the call's direction number, so the order must follow those values.
const char* const g_aszDirections[] = {"SET", "GET", "RANGE", "CORRECT", "STATUS"};

std::string direction(int p_nDir) {
    // A number outside the table is shown as it is, for example "DIR7".
    if (p_nDir >= 0 && p_nDir < static_cast<int>(sizeof(g_aszDirections) / sizeof(g_aszDirections[0])))
        return g_aszDirections[p_nDir];
    return "DIR" + std::to_string(p_nDir);
}

// Payload words of a SET record, "{a, b, c}".
std::string recordWords(const std::vector<uint8_t>& p_vecBytes) {
    std::string strOut = "{";
    // Takes whole words only: a payload of 10 bytes shows two numbers and leaves out the last two
    // bytes.
    for (size_t i = 0; i + sizeof(s32) <= p_vecBytes.size(); i += sizeof(s32)) {
        s32 nWord = 0;
        // Copied instead of cast, as a byte buffer need not be aligned for an s32.
        std::memcpy(&nWord, p_vecBytes.data() + i, sizeof(nWord));
        if (i > 0) strOut += ", ";
        strOut += std::to_string(nWord);
    }
    return strOut + "}";
}

// Folds neighbours only, which keeps the order of the calls: A, A, B, A becomes "A (x2)", B, A.
void appendFolded(std::vector<std::string>& p_vecOut, const std::vector<std::string>& p_vecLines) {
    for (size_t i = 0; i < p_vecLines.size();) {
        size_t j = i + 1;
        while (j < p_vecLines.size() && p_vecLines[j] == p_vecLines[i]) ++j;
        p_vecOut.push_back(j - i > 1 ? p_vecLines[i] + " (x" + std::to_string(j - i) + ")" : p_vecLines[i]);
        i = j;
    }
}

}  // namespace

std::string ctlFormatIspCall(const sim::IspCall& p_stCall) {
    std::string strLine = "ISP ch" + std::to_string(p_stCall.channel) + " " + direction(p_stCall.dir) + " " +
                          std::to_string(p_stCall.cmd);
    std::string strName = ctlIspCmdName(p_stCall.cmd);
    if (!strName.empty()) strLine += " (" + strName + ")";
    // For the other directions the line ends after the command's number and name, unless the call
    // failed.
    bool bCarriesValue = p_stCall.dir == IA_CMD_OPT_SET || p_stCall.dir == IA_CMD_OPT_CORRECT_PARAM;
    if (bCarriesValue) {
        strLine += " = ";
        strLine +=
            p_stCall.bytes.size() > sizeof(s32) ? recordWords(p_stCall.bytes) : std::to_string(p_stCall.firstWord);
    }
    if (p_stCall.result != 0) strLine += " -> refused (" + std::to_string(p_stCall.result) + ")";
    return strLine;
}

std::string ctlFormatVideoCall(const sim::VideoCall& p_stCall) {
    std::string strLine = "VIDEO ch" + std::to_string(p_stCall.channel) + " " + std::to_string(p_stCall.cmd);
    std::string strName = ctlVideoCmdName(p_stCall.cmd);
    if (!strName.empty()) strLine += " (" + strName + ")";
    strLine += " = " + std::to_string(p_stCall.value);
    if (p_stCall.result != 0) strLine += " -> refused (" + std::to_string(p_stCall.result) + ")";
    return strLine;
}

std::vector<std::string> CtlJournal::take(const IspFilter& p_fnFilter) {
    std::lock_guard<std::mutex> objGuard(m_objLock);
    // Works on copies, so the positions stored below match exactly the calls formatted here, even
    // if new ones arrive meanwhile.
    std::vector<sim::IspCall> vecIsp = sim::ispJournal();
    std::vector<sim::VideoCall> vecVideo = m_objVideo.journal();
    // Someone else emptied a journal: start again from its beginning.
    if (m_nIspShown > vecIsp.size()) m_nIspShown = 0;
    if (m_nVideoShown > vecVideo.size()) m_nVideoShown = 0;

    std::vector<std::string> vecIspLines;
    for (size_t i = m_nIspShown; i < vecIsp.size(); ++i) {
        if (!p_fnFilter || p_fnFilter(vecIsp[i])) vecIspLines.push_back(ctlFormatIspCall(vecIsp[i]));
    }
    std::vector<std::string> vecVideoLines;
    for (size_t i = m_nVideoShown; i < vecVideo.size() && !p_fnFilter; ++i)
        vecVideoLines.push_back(ctlFormatVideoCall(vecVideo[i]));
    // Calls the filter turned away count as shown too, the video calls included; a later take()
    // does not bring them back.
    m_nIspShown = vecIsp.size();
    m_nVideoShown = vecVideo.size();

    // A call that lands between the copy above and the clear below is lost
    // to the display only; the library never reads the journal.
    if (m_nIspShown >= TRIM_AT) {
        // Journal and position must go back to zero together, or the next calls would be taken for
        // ones already shown.
        sim::clearIspJournal();
        m_nIspShown = 0;
    }
    if (m_nVideoShown >= TRIM_AT) {
        m_objVideo.clearJournal();
        m_nVideoShown = 0;
    }

    std::vector<std::string> vecOut;
    appendFolded(vecOut, vecIspLines);
    appendFolded(vecOut, vecVideoLines);
    return vecOut;
}

size_t CtlJournal::pendingIspCalls() const {
    std::lock_guard<std::mutex> objGuard(m_objLock);
    size_t nSize = sim::ispJournal().size();
    // A journal shorter than the position was emptied by someone else, so all it holds is new,
    // just as take() sees it.
    return nSize >= m_nIspShown ? nSize - m_nIspShown : nSize;
}

size_t CtlJournal::pendingVideoCalls() const {
    std::lock_guard<std::mutex> objGuard(m_objLock);
    size_t nSize = m_objVideo.journal().size();
    return nSize >= m_nVideoShown ? nSize - m_nVideoShown : nSize;
}

void CtlJournal::skip() {
    std::lock_guard<std::mutex> objGuard(m_objLock);
    m_nIspShown = sim::ispJournal().size();
    m_nVideoShown = m_objVideo.journal().size();
}

void CtlJournal::print(const char* p_szIndent, size_t p_nMax, const IspFilter& p_fnFilter) {
    // This marks everything as shown, so lines beyond p_nMax are only counted and cannot be
    // printed later. The limit applies to folded lines, not to calls.
    std::vector<std::string> vecLines = take(p_fnFilter);
    size_t nShown = vecLines.size() < p_nMax ? vecLines.size() : p_nMax;
    for (size_t i = 0; i < nShown; ++i) ctlSimLog(p_szIndent + vecLines[i] + "\n");
    if (nShown < vecLines.size())
        ctlSimLog(p_szIndent + std::string("... ") + std::to_string(vecLines.size() - nShown) + " more lines\n");
}

void ctlSetLogSink(CtlLogSink p_pfnSink) { g_pfnLogSink = p_pfnSink ? p_pfnSink : &toStandardError; }

void ctlSimLog(const std::string& p_strLine) { g_pfnLogSink(p_strLine); }
