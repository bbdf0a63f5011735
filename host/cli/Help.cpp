// SPDX-License-Identifier: Apache-2.0
// The texts made from the command table: the usage, each command's help and
// the man page's generated sections.
#include <cstdio>
#include <cstring>
#include <sstream>
#include "cli/CommandFns.h"
#include "cli/Commands.h"
#include "cli/Output.h"
#include "sim/Session.h"
#include "sim/Workspace.h"

namespace {

// Turns the command, option and exit status tables into three outputs: plain help for one command,
// roff sections for the man page, and the general usage printed straight to the output. Small
// helpers first cut the table texts into paragraphs and (word, meaning) pairs; the plain path then
// lays them out with wrapped(), the man path escapes them with roff(). Nothing is kept between
// calls, so a change to a table row shows up in each output that reads that field. The tables end
// at a sentinel row, a null name or a negative status.
const size_t WIDTH = 78;

// Gives {0,1,2,3} as "0..3", {0,10,20} as "0..20/10" and {1,2,5} as "1,2,5". Two items are written
// out, since any pair would pass as a progression, and an empty list gives an empty string.
std::string itemsText(const std::vector<s32>& p_vecItems) {
    // An even progression reads "a..b" (step 1) or "a..b/step".
    size_t nCount = p_vecItems.size();
    if (nCount >= 3) {
        s32 nStep = p_vecItems[1] - p_vecItems[0];
        // Only rising steps count: a falling or constant list fails here and is listed item by
        // item.
        bool bEven = nStep > 0;
        for (size_t i = 2; i < nCount && bEven; ++i) bEven = p_vecItems[i] - p_vecItems[i - 1] == nStep;
        if (bEven) {
            return std::to_string(p_vecItems[0]) + ".." + std::to_string(p_vecItems[nCount - 1]) +
                   (nStep == 1 ? "" : "/" + std::to_string(nStep));
        }
    }
    std::string strOut;
    for (s32 nItem : p_vecItems) strOut += (strOut.empty() ? "" : ",") + std::to_string(nItem);
    return strOut;
}

// The paragraphs of a text (a blank line between them).
std::vector<std::string> paragraphs(const char* p_szText) {
    std::vector<std::string> vecOut;
    std::string strText = p_szText ? p_szText : "";
    for (size_t nPos = 0; nPos < strText.size();) {
        size_t nEnd = strText.find("\n\n", nPos);
        // Without a further blank line the length is npos, which makes substr take the rest of the
        // text.
        vecOut.push_back(strText.substr(nPos, nEnd == std::string::npos ? nEnd : nEnd - nPos));
        if (nEnd == std::string::npos) break;
        // Steps over both newlines. A text ending in a blank line leaves nPos at its size, so no
        // empty last paragraph is added.
        nPos = nEnd + 2;
    }
    return vecOut;
}

// The lines of a text, each split at its first tab: (word, meaning).
std::vector<std::pair<std::string, std::string>> optionLines(const char* p_szText) {
    std::vector<std::pair<std::string, std::string>> vecOut;
    std::istringstream objIn(p_szText ? p_szText : "");
    for (std::string strLine; std::getline(objIn, strLine);) {
        size_t nTab = strLine.find('\t');
        // A line without a tab becomes the word as a whole with an empty meaning, because
        // substr(0, npos) returns all of it. Further tabs stay in the meaning.
        vecOut.emplace_back(strLine.substr(0, nTab), nTab == std::string::npos ? "" : strLine.substr(nTab + 1));
    }
    return vecOut;
}

// Refills the text word by word, so line breaks and runs of spaces in the source vanish. Each line
// carries the indent and ends in a newline; text without words gives an empty string, with no
// indent.
std::string wrapped(const std::string& p_strText, const std::string& p_strIndent) {
    std::istringstream objIn(p_strText);
    std::string strOut;
    std::string strLine;
    for (std::string strWord; objIn >> strWord;) {
        if (!strLine.empty() && p_strIndent.size() + strLine.size() + 1 + strWord.size() > WIDTH) {
            strOut += p_strIndent + strLine + "\n";
            strLine.clear();
        }
        strLine += (strLine.empty() ? "" : " ") + strWord;
    }
    if (!strLine.empty()) strOut += p_strIndent + strLine + "\n";
    return strOut;
}

// Roff: hyphens as minus signs, backslashes doubled, no line starting a request.
std::string roff(const std::string& p_strText) {
    std::string strOut;
    for (char c : p_strText) {
        if (c == '-') {
            strOut += "\\-";
        } else if (c == '\\') {
            strOut += "\\\\";
        } else {
            strOut += c;
        }
    }
    // A leading dot or apostrophe marks a roff request; the zero-width \& in front makes it plain
    // text. It goes in after the loop, which would otherwise double its backslash.
    if (!strOut.empty() && (strOut[0] == '.' || strOut[0] == '\'')) strOut.insert(0, "\\&");
    return strOut;
}

std::string exitLine() {
    std::string strOut;
    // Zero is a valid status, so the table ends at a negative one.
    for (const CtlExitStatus* p = ctlExitStatuses(); p->nStatus >= 0; ++p) {
        std::string strMeaning = p->szMeaning;
        // Keeps only the short part of a meaning: "failed: see the log" shrinks to "failed". With
        // neither mark present, find_first_of gives npos and the whole meaning stays.
        strOut += (strOut.empty() ? "" : ", ") + std::to_string(p->nStatus) + " " +
                  strMeaning.substr(0, strMeaning.find_first_of(":("));
    }
    while (!strOut.empty() && strOut.back() == ' ') strOut.pop_back();
    return strOut;
}

std::string commandsSection() {
    std::string strOut =
        ".SH COMMANDS\n"
        "Keys are given by number (34), by name (KEY_BRIGHTNESS), by short name (brightness) or by the\n"
        "UI name of the style (Brightness), in any case; a near miss is answered with\n"
        "\"did you mean ...\".\n"
        "Every command prints its help with\n"
        ".B \\-\\-help\n"
        "(or\n"
        ".BR help \" \\fICOMMAND\\fR\").\n";
    for (const CtlCommand* p = ctlCommands(); p->szName; ++p) {
        strOut += ".TP\n";
        // .BR sets its arguments in turn bold and roman and joins them without a space, so the
        // space before the arguments is put inside the quotes: .BR zoom " [POSITION]". szArgs is
        // dereferenced unchecked and must be an empty string, not null, for a command without
        // arguments.
        if (*p->szArgs)
            strOut += ".BR " + roff(p->szName) + " \"" + roff(std::string(" ") + p->szArgs) + "\"\n";
        else
            strOut += ".B " + roff(p->szName) + "\n";
        bool bFirst = true;
        for (const std::string& strPara : paragraphs(p->szDetail)) {
            // The first paragraph is the body of the .TP entry; later ones need .IP to keep its
            // indentation.
            if (!bFirst) strOut += ".IP\n";
            strOut += roff(strPara) + "\n";
            bFirst = false;
        }
        // .br starts a new line within the same entry, which keeps roff from filling the options
        // into one paragraph.
        for (const auto& stOption : optionLines(p->szOptions))
            strOut += ".br\n\\fB" + roff(stOption.first) + "\\fR: " + roff(stOption.second) + "\n";
        if (p->szExample && *p->szExample) strOut += ".br\nExample: " + roff(p->szExample) + "\n";
    }
    return strOut;
}

std::string exitSection() {
    std::string strOut = ".SH EXIT STATUS\n";
    for (const CtlExitStatus* p = ctlExitStatuses(); p->nStatus >= 0; ++p) {
        std::string strMeaning = p->szMeaning;
        // toupper is undefined for negative values, which a plain char can hold, hence the cast to
        // unsigned char.
        strMeaning[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(strMeaning[0])));
        strOut += ".TP\n.B " + std::to_string(p->nStatus) + "\n" + roff(strMeaning) + ".\n";
    }
    // .PP ends the tagged list, so the closing text returns to the normal margin.
    strOut +=
        ".PP\n"
        "A refusal or failure is one line \"sensorctl: ...\" on standard error; unknown options and\n"
        "commands are refused before any file is touched. A chain joined by \"+\" is checked whole before\n"
        "anything is sent.\n";
    return strOut;
}

}  // namespace

// Matches whole arguments at any position; something like "--help=x" does not count.
bool ctlAsksHelp(const std::vector<std::string>& p_vecArgs) {
    for (const std::string& str : p_vecArgs)
        if (str == "--help" || str == "-h") return true;
    return false;
}

std::string ctlCommandHelp(const CtlCommand& p_stCmd) {
    std::string strOut =
        std::string("usage: sensorctl ") + p_stCmd.szName + (*p_stCmd.szArgs ? " " : "") + p_stCmd.szArgs + "\n";
    // wrapped() already ends its last line, so the extra newline makes the blank line between
    // blocks.
    strOut += wrapped(p_stCmd.szHelp, "") + "\n";
    for (const std::string& strPara : paragraphs(p_stCmd.szDetail)) strOut += wrapped(strPara, "") + "\n";
    std::vector<std::pair<std::string, std::string>> vecOptions = optionLines(p_stCmd.szOptions);
    if (!vecOptions.empty()) {
        strOut += "options:\n";
        for (const auto& stOption : vecOptions) {
            std::string strHead = "  " + stOption.first;
            // Pads the head to column 22, or by one space if it is longer: a head of 4 characters
            // grows to 22, one of 25 to 26.
            strHead.resize(std::max<size_t>(strHead.size() + 1, 22), ' ');
            // The body is wrapped with an indent as wide as the head, then the first line's indent
            // is cut off and the head put in its place. Continuation lines thus align under the
            // meaning, and the head counts towards the width.
            std::string strBody = wrapped(stOption.second, std::string(strHead.size(), ' '));
            strOut += strHead + strBody.substr(strHead.size());
        }
    }
    if (p_stCmd.szExample && *p_stCmd.szExample) strOut += std::string("example:\n  ") + p_stCmd.szExample + "\n";
    strOut += wrapped("exit status: " + exitLine() + " (sensorctl help lists them)", "");
    return strOut;
}

// The name must match exactly, capitals included; any other section gives an empty string.
std::string ctlManSection(const std::string& p_strSection) {
    if (p_strSection == "COMMANDS") return commandsSection();
    if (p_strSection == "EXIT STATUS") return exitSection();
    return "";
}

void printCtlUsage(const char* p_szProgram) {
    std::string strRoot = ctlDefaultRoot();
    std::string strSample = ctlFindSample();
    ctlPrintf("usage: %s [OPTIONS] [COMMAND [ARGS...]] [+ COMMAND [ARGS...]]...\n", p_szProgram);
    ctlPrintf(
        "Runs the image-sensor controller of one camera channel on the simulated platform\n"
        "(ISP, video module, clock) over a flash tree in a work folder. Commands joined by\n"
        "a lone \"+\" run one after the other on one controller, checked whole before any\n"
        "is sent; scheme files persist in the work folder between runs, the simulated ISP\n"
        "starts afresh every run.\n\n"
        "What persists: values written by flush (or by schemes import and copy), and the\n"
        "scheme mode, which scheme 0 carries. What does not: values set without flush, the\n"
        "current scheme (each start picks it from the scheme mode and the clock or the\n"
        "day/night state) and the mode command's switching. A line on standard error says\n"
        "when a run leaves changes unsaved.\n\n");
    ctlPrintf("options (before or after the command):\n");
    for (const CtlOption* p = ctlGlobalOptions(); p->szName; ++p) {
        // Alias and value may be null here, and each is left out with its separator.
        std::string strHead = "  " + std::string(p->szAlias ? std::string(p->szAlias) + ", " : "") + p->szName +
                              (p->szValue ? std::string(" ") + p->szValue : "");
        ctlPrintf("%-20s %s\n", strHead.c_str(), p->szHelp);
        // These two options get a second line with an empty first column, showing the default that
        // applies on this machine. The comparison is by name, so renaming the option in the table
        // drops the line.
        if (std::strcmp(p->szName, "--root") == 0)
            ctlPrintf("%-20s (default $SENSOR_ROOT, else a per-user folder: %s)\n", "",
                      strRoot.empty() ? "none found" : strRoot.c_str());
        if (std::strcmp(p->szName, "--seed") == 0)
            ctlPrintf("%-20s (default: the sample tree, into a new or empty folder: %s)\n", "",
                      strSample.empty() ? "none found" : strSample.c_str());
    }
    ctlPrintf(
        "--device-type and --debug are written into the work folder and stay for later runs.\n"
        "--console takes get set flush discard restore range scheme status schemes.\n\n");
    ctlPrintf("commands (default: status; `%s help COMMAND` or `COMMAND --help` for one):\n", p_szProgram);
    for (const CtlCommand* p = ctlCommands(); p->szName; ++p) {
        std::string strCall = std::string(p->szName) + (*p->szArgs ? " " : "") + p->szArgs;
        // A call of up to 40 characters shares its line with the help. A longer one gets its own
        // line, and the help follows behind 40 blanks, in the same column as the others.
        if (strCall.size() <= 40) {
            ctlPrintf("  %-40s %s\n", strCall.c_str(), p->szHelp);
        } else {
            ctlPrintf("  %s\n  %-40s %s\n", strCall.c_str(), "", p->szHelp);
        }
    }
    ctlPrintf(
        "\nranges of the simulated ISP, set at every start for the settings the module's style\n"
        "has (items: the style's item indexes, for the iris positions). Each trims its\n"
        "setting's items in the style (see: list -L); `range` answers for %s only,\n"
        "the settings whose range the controller reports to the host:\n",
        ctlRangedKeysText().c_str());
    // The rows come from the simulator's own ranges, so this list follows them without an edit
    // here.
    for (const CtlSimRange& stRange : ctlSimRanges()) {
        ctlPrintf("  %-5u default %-4d items %-11s %s\n", stRange.nCmd, stRange.nDefault,
                  itemsText(stRange.vecItems).c_str(), stRange.szWhat);
    }
    ctlPrintf(
        "\nafter each command the tool shows on standard error what the simulated ISP and video\n"
        "module received (standard output carries the data only):\n"
        "  ISP ch0 SET 34 (KEY_BRIGHTNESS) = 60   ISP channel, direction (SET GET RANGE CORRECT\n"
        "                                         STATUS), command, its key, the value sent\n"
        "  VIDEO ch1 2368 (KEY_WDR_MODE) = 1      a notice to the video module\n"
        "  scheme: 0 -> 1                         the current scheme changed\n\n"
        "exit status:\n");
    for (const CtlExitStatus* p = ctlExitStatuses(); p->nStatus >= 0; ++p)
        ctlWrite(wrapped(std::to_string(p->nStatus) + " " + p->szMeaning, "  "));
    ctlPrintf("A refusal or failure is one line \"sensorctl: ...\" on standard error.\n");
}
