// SPDX-License-Identifier: Apache-2.0
// Reading the configuration: the file through inih (Debian's libinih),
// whose lines this reader hands over one at a time, so every setting and
// every fault knows its line; then the command line, then the checks of
// the whole.
#include "daemon/Config.h"
#include <grp.h>
#include <ini.h>
#include <pwd.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// The setting table is the only list of sections: one is known when some row names it, compared
// with case.
bool sectionKnown(const std::string& p_strSection) {
    for (const DaemonSetting& stRow : daemonSettings())
        if (p_strSection == stRow.szSection) return true;
    return false;
}

// The row of section.key; -1 when none.
int rowOf(const std::string& p_strSection, const std::string& p_strKey) {
    const std::vector<DaemonSetting>& vecRows = daemonSettings();
    for (size_t i = 0; i < vecRows.size(); ++i)
        if (p_strSection == vecRows[i].szSection && p_strKey == vecRows[i].szKey) return static_cast<int>(i);
    return -1;
}

// The form the messages use, such as "[server] cert".
std::string nameOf(const DaemonSetting& p_stRow) { return "[" + std::string(p_stRow.szSection) + "] " + p_stRow.szKey; }

// File values, defaults and command line options all enter the configuration here. The text and
// its origin are recorded only when fnSet accepts the value, so a refused one leaves the previous
// pair in place. vecText and vecOrigin must already have one entry per row.
bool applyText(DaemonConfig& p_stConfig, size_t p_nRow, const std::string& p_strText, const std::string& p_strOrigin,
               std::string& p_strWhy) {
    const DaemonSetting& stRow = daemonSettings()[p_nRow];
    if (!stRow.fnSet(p_stConfig, p_strText, p_strWhy)) return false;
    p_stConfig.vecText[p_nRow] = p_strText;
    p_stConfig.vecOrigin[p_nRow] = p_strOrigin;
    return true;
}

// One file being read: inih asks this reader for lines.
struct FileReading {
    // This and the two pointers below are borrowed from daemonReadConfigText's caller and used
    // only while the parse runs.
    const std::string* pText = nullptr;
    std::string strName;
    DaemonConfig* pConfig = nullptr;
    std::vector<DaemonConfigError>* pErrors = nullptr;
    // Offset of the next line's first byte; at or past the text's size when nothing is left.
    size_t nPos = 0;
    // The line last handed to inih, counted from 1. inih calls onSetting for a line before it asks
    // for the next, so there it is the setting's own line.
    int nLine = 0;
    bool bSectionKnown = true;  // keys of an unknown section are not reported again
    std::vector<int> vecSetAt;  // per row: the line that set it, 0 none

    void error(int p_nLine, const std::string& p_strMessage) {
        pErrors->push_back({strName + ":" + std::to_string(p_nLine), p_strMessage});
    }
};

// Looks at the first character only, which suffices because readLine has taken the indentation off
// by then.
bool blankOrComment(const std::string& p_strLine) {
    return p_strLine.empty() || p_strLine[0] == '#' || p_strLine[0] == ';';
}

// Hands inih the next line, indentation and a " # comment" taken off (an
// indented line is then a setting of its own, not inih's continuation of
// the value above), and sees to the lines inih would only count: too long,
// not a setting, an unknown section.
char* readLine(char* p_szBuffer, int p_nSize, void* p_pStream) {
    FileReading& stReading = *static_cast<FileReading*>(p_pStream);
    const std::string& strText = *stReading.pText;
    // A text that ends in a newline gives no extra empty line: after "a\n" the position is 2, the
    // size, and reading ends.
    if (stReading.nPos >= strText.size()) return nullptr;
    size_t nEnd = strText.find('\n', stReading.nPos);
    if (nEnd == std::string::npos) nEnd = strText.size();
    std::string strLine = strText.substr(stReading.nPos, nEnd - stReading.nPos);
    // Steps over the newline. After a last line without one this is one past the size, which the
    // >= test above also takes as the end.
    stReading.nPos = nEnd + 1;
    int nLine = ++stReading.nLine;
    // A UTF-8 byte order mark would otherwise stick to the first section name or key.
    if (nLine == 1 && strLine.compare(0, 3, "\xEF\xBB\xBF") == 0) strLine.erase(0, 3);
    // Files with CRLF line ends read like those with LF.
    if (!strLine.empty() && strLine.back() == '\r') strLine.pop_back();
    size_t nFirst = strLine.find_first_not_of(" \t");
    strLine.erase(0, nFirst == std::string::npos ? strLine.size() : nFirst);
    // Starts at 1 because a # in front makes the whole line a comment, handled below. The # needs
    // a blank before it: "a#b" stays whole, "a #b" is cut to "a ".
    for (size_t i = 1; i < strLine.size(); ++i) {
        if (strLine[i] == '#' && (strLine[i - 1] == ' ' || strLine[i - 1] == '\t')) {
            strLine.erase(i);
            break;
        }
    }
    if (blankOrComment(strLine)) {
        strLine.clear();
    } else if (strLine.size() >= static_cast<size_t>(p_nSize) - 1) {
        // The newline and the closing zero need two bytes: a buffer of 200 takes 198 characters,
        // and 199 are refused. Indentation and comment are already off and do not count.
        stReading.error(nLine, "the line is longer than " + std::to_string(p_nSize - 2) + " characters");
        strLine.clear();
    } else if (strLine[0] == '[') {
        size_t nClose = strLine.find(']');
        std::string strSection = nClose == std::string::npos ? "" : strLine.substr(1, nClose - 1);
        if (nClose == std::string::npos) {
            stReading.error(nLine, "a section name without its closing ]");
            strLine.clear();
            // inih gets a blank line and stays in the section before, so this flag is what keeps
            // the keys that follow from being set there.
            stReading.bSectionKnown = false;
        } else if (!sectionKnown(strSection)) {
            // Each section is listed once though many rows may share it. The search includes the
            // brackets, so a name that is only part of another is not taken for listed.
            std::string strKnown;
            for (const DaemonSetting& stRow : daemonSettings())
                if (strKnown.find("[" + std::string(stRow.szSection) + "]") == std::string::npos)
                    strKnown += (strKnown.empty() ? "[" : ", [") + std::string(stRow.szSection) + "]";
            stReading.error(nLine, "unknown section [" + strSection + "] (sections: " + strKnown + ")");
            // The line itself still goes to inih; onSetting then skips the keys until a known
            // section comes.
            stReading.bSectionKnown = false;
        } else {
            stReading.bSectionKnown = true;
        }
    } else if (strLine.find_first_of("=:") == std::string::npos) {
        // inih splits a setting at = or :, so a line with neither is reported here, with its text,
        // and goes on as a blank one.
        stReading.error(nLine, "'" + strLine + "' is not a setting (key = value) nor a [section]");
        strLine.clear();
    }
    // Blank lines stay lines, so inih's count is ours.
    std::memcpy(p_szBuffer, strLine.c_str(), strLine.size());
    // inih reads this as a line from a stream: text, newline, closing zero. The length check above
    // left room for both.
    p_szBuffer[strLine.size()] = '\n';
    p_szBuffer[strLine.size() + 1] = '\0';
    return p_szBuffer;
}

// Called by inih for each key and value. It returns 1 even after a fault, since 0 would make inih
// count an error of its own for a line already reported here.
int onSetting(void* p_pUser, const char* p_szSection, const char* p_szKey, const char* p_szValue) {
    FileReading& stReading = *static_cast<FileReading*>(p_pUser);
    int nLine = stReading.nLine;
    std::string strSection = p_szSection, strKey = p_szKey, strValue = p_szValue;
    if (!stReading.bSectionKnown) return 1;
    // inih gives an empty section name until the first [section] line.
    if (strSection.empty()) {
        stReading.error(nLine, "'" + strKey + "' comes before any [section]");
        return 1;
    }
    int nRow = rowOf(strSection, strKey);
    if (nRow < 0) {
        std::string strMessage = "unknown setting " + strKey + " in [" + strSection + "]";
        // A key known elsewhere is most likely under the wrong heading, so the message names each
        // section that has it.
        for (const DaemonSetting& stRow : daemonSettings())
            if (strKey == stRow.szKey) strMessage += " (it belongs in [" + std::string(stRow.szSection) + "])";
        stReading.error(nLine, strMessage);
        return 1;
    }
    const DaemonSetting& stRow = daemonSettings()[static_cast<size_t>(nRow)];
    int& nSetAt = stReading.vecSetAt[static_cast<size_t>(nRow)];
    if (nSetAt > 0) {
        stReading.error(nLine, nameOf(stRow) + " is set twice (first on line " + std::to_string(nSetAt) + ")");
        return 1;
    }
    // Marked before the value is tried, so a repeat is reported even when the first value was
    // refused.
    nSetAt = nLine;
    std::string strWhy;
    if (!applyText(*stReading.pConfig, static_cast<size_t>(nRow), strValue,
                   stReading.strName + ":" + std::to_string(nLine), strWhy))
        stReading.error(nLine, nameOf(stRow) + " = " + strValue + ": " + strWhy);
    return 1;
}

// Digits only, and at least one. daemonCheckConfig takes such a user or group as an id and does
// not look it up by name.
bool numericId(const std::string& p_strText) {
    return !p_strText.empty() && p_strText.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

// ONVIF off wins over everything, then an explicit Off or On. Otherwise the listen address
// decides: off for localhost, ::1 and whatever starts with "127.", on for the rest, such as
// 0.0.0.0.
bool DaemonConfig::discoveryOn() const {
    if (!bOnvif || eDiscovery == DaemonDiscovery::Off) return false;
    if (eDiscovery == DaemonDiscovery::On) return true;
    return !(strListen == "localhost" || strListen == "::1" || strListen.compare(0, 4, "127.") == 0);
}

std::string daemonDefaultConfigFile() { return SENSORD_CONFIG_FILE; }

DaemonConfig daemonDefaultConfig() {
    DaemonConfig stConfig;
    const std::vector<DaemonSetting>& vecRows = daemonSettings();
    // Sized before the loop because applyText writes to these by row number.
    stConfig.vecText.resize(vecRows.size());
    stConfig.vecOrigin.resize(vecRows.size(), "default");
    for (size_t i = 0; i < vecRows.size(); ++i) {
        std::string strWhy;
        // Defaults pass through the same fnSet as given values. strWhy is not looked at, so a
        // default in the table must be one its own row accepts.
        applyText(stConfig, i, vecRows[i].szDefault, "default", strWhy);
    }
    return stConfig;
}

void daemonReadConfigText(const std::string& p_strText, const std::string& p_strName, DaemonConfig& p_stConfig,
                          std::vector<DaemonConfigError>& p_vecErrors) {
    FileReading stReading;
    stReading.pText = &p_strText;
    stReading.strName = p_strName;
    stReading.pConfig = &p_stConfig;
    stReading.pErrors = &p_vecErrors;
    // Starts at 0 for each text read, so "set twice" concerns one file; replacing a default is no
    // repeat.
    stReading.vecSetAt.resize(daemonSettings().size(), 0);
    // The list may already hold errors from earlier steps; only those added by this reading count
    // below.
    size_t nBefore = p_vecErrors.size();
    int nFirstBad = ini_parse_stream(readLine, &stReading, onSetting, &stReading);
    // What inih refused that the reader let through (it shows the first).
    if (nFirstBad > 0 && p_vecErrors.size() == nBefore)
        stReading.error(nFirstBad, "this line cannot be read as key = value");
}

bool daemonReadConfigFile(const std::string& p_strFile, DaemonConfig& p_stConfig,
                          std::vector<DaemonConfigError>& p_vecErrors) {
    // Binary, so the bytes reach readLine as they are; it sees to the byte order mark and the CR
    // itself.
    std::ifstream objFile(p_strFile, std::ios::binary);
    if (!objFile) {
        p_vecErrors.push_back({p_strFile, std::string("cannot be read: ") + std::strerror(errno)});
        return false;
    }
    std::ostringstream objText;
    objText << objFile.rdbuf();
    // True says only that the file could be opened; faults in its lines are found in p_vecErrors.
    daemonReadConfigText(objText.str(), p_strFile, p_stConfig, p_vecErrors);
    return true;
}

void daemonParseCommandLine(const std::vector<std::string>& p_vecArgs, DaemonCommandLine& p_stLine,
                            std::vector<DaemonOption>& p_vecOptions, std::vector<DaemonConfigError>& p_vecErrors) {
    // Options are only collected here and applied later by daemonApplyOptions: the file has to be
    // read first, and --config may come after the options that override it.
    const std::vector<DaemonSetting>& vecRows = daemonSettings();
    for (size_t i = 0; i < p_vecArgs.size(); ++i) {
        std::string strArg = p_vecArgs[i];
        // --port=80 is --port 80.
        std::string strInline;
        bool bInline = false;
        size_t nEquals = strArg.find('=');
        // Only long options are split: "-c=x" stays whole and ends as an unknown option.
        if (strArg.compare(0, 2, "--") == 0 && nEquals != std::string::npos) {
            strInline = strArg.substr(nEquals + 1);
            strArg.erase(nEquals);
            bInline = true;
        }
        // Gives the option's value: the part after = if there is one, else the next argument,
        // whatever it looks like, moving i past it. "--config --help" takes "--help" as the file
        // name.
        auto fnValue = [&](std::string& p_strValue) {
            if (bInline) {
                p_strValue = strInline;
                return true;
            }
            if (i + 1 >= p_vecArgs.size()) {
                p_vecErrors.push_back({"command line", strArg + " needs a value"});
                return false;
            }
            p_strValue = p_vecArgs[++i];
            return true;
        };
        bool* pSwitch = strArg == "--check-config"             ? &p_stLine.bCheckConfig
                        : strArg == "--print-config"           ? &p_stLine.bPrintConfig
                        : strArg == "--background"             ? &p_stLine.bBackground
                        : strArg == "--help" || strArg == "-h" ? &p_stLine.bHelp
                        : strArg == "--version"                ? &p_stLine.bVersion
                                                               : nullptr;
        // These switches take no value, so "--help=1" is not one of them and goes on to the checks
        // below.
        if (pSwitch && !bInline) {
            *pSwitch = true;
            continue;
        }
        if (strArg == "--config" || strArg == "-c") {
            // Given again, the last file wins. Without a value bConfigGiven stays as it was.
            if (fnValue(p_stLine.strConfigFile)) p_stLine.bConfigGiven = true;
            continue;
        }
        bool bKnown = false;
        for (size_t nRow = 0; nRow < vecRows.size() && !bKnown; ++nRow) {
            const DaemonSetting& stRow = vecRows[nRow];
            // A flag stands for a fixed value from its row and takes none itself, so one written
            // with = does not match here.
            if (stRow.szFlag && strArg == stRow.szFlag && !bInline) {
                p_vecOptions.push_back({nRow, stRow.szFlagValue, strArg});
                bKnown = true;
            } else if (stRow.szOption && strArg == stRow.szOption) {
                std::string strValue;
                if (fnValue(strValue)) p_vecOptions.push_back({nRow, strValue, strArg});
                // Known even when its value is missing: fnValue has reported that, and "unknown
                // option" must not follow.
                bKnown = true;
            }
        }
        if (!bKnown) {
            // What follows cannot be told apart from values of that option.
            p_vecErrors.push_back({"command line", "unknown option '" + p_vecArgs[i] + "' (--help lists them)"});
            break;
        }
    }
}

void daemonApplyOptions(const std::vector<DaemonOption>& p_vecOptions, DaemonConfig& p_stConfig,
                        std::vector<DaemonConfigError>& p_vecErrors) {
    // Applied in the order given, so the last of two equal options wins; unlike in the file, a
    // repeat is no error.
    for (const DaemonOption& stOption : p_vecOptions) {
        const DaemonSetting& stRow = daemonSettings()[stOption.nSetting];
        std::string strValue = stOption.strValue;
        // On the command line a relative path is from the current folder.
        if (stRow.bPath && !strValue.empty() && strValue[0] != '/') {
            // The path is made absolute so that it no longer depends on the current folder:
            // "cert.pem" given in /etc/ssl becomes "/etc/ssl/cert.pem". If the folder cannot be
            // told, the path stays relative.
            char szCwd[4096];
            if (::getcwd(szCwd, sizeof szCwd)) strValue = std::string(szCwd) + "/" + strValue;
        }
        std::string strWhy;
        // A refusal shows the option and value as typed, not the path made from it.
        if (!applyText(p_stConfig, stOption.nSetting, strValue, "command line", strWhy))
            p_vecErrors.push_back({"command line", stOption.strSpelling + " " + stOption.strValue + ": " + strWhy});
    }
}

void daemonCheckConfig(const DaemonConfig& p_stConfig, std::vector<DaemonConfigError>& p_vecErrors) {
    // Points an error at where the setting came from: "file:line", "command line" or "default".
    // The names passed must be in the table, since rowOf's -1 would index outside vecOrigin.
    auto fnWhere = [&](const char* p_szSection, const char* p_szKey) {
        return p_stConfig.vecOrigin[static_cast<size_t>(rowOf(p_szSection, p_szKey))];
    };
    // True when exactly one of the two is set; neither means plain HTTP, both HTTPS.
    if (p_stConfig.strCert.empty() != p_stConfig.strKey.empty()) {
        bool bCert = !p_stConfig.strCert.empty();
        p_vecErrors.push_back(
            {fnWhere("server", bCert ? "cert" : "key"), bCert ? "[server] cert is set without key (HTTPS needs both)"
                                                              : "[server] key is set without cert (HTTPS needs both)"});
    }
    for (const char* szKey : {"cert", "key"}) {
        const std::string& strFile = std::strcmp(szKey, "cert") == 0 ? p_stConfig.strCert : p_stConfig.strKey;
        // access() tests with the real user id of the calling process, so the answer is for
        // whoever runs this check.
        if (!strFile.empty() && ::access(strFile.c_str(), R_OK) != 0)
            p_vecErrors.push_back({fnWhere("server", szKey), "[server] " + std::string(szKey) + " " + strFile +
                                                                 ": cannot be read: " + std::strerror(errno)});
    }
    // Only names are looked up; a numeric id passes even when the system has no entry for it.
    if (!p_stConfig.strUser.empty() && !numericId(p_stConfig.strUser) && !::getpwnam(p_stConfig.strUser.c_str()))
        p_vecErrors.push_back({fnWhere("service", "user"), "[service] user: no user " + p_stConfig.strUser});
    if (!p_stConfig.strGroup.empty() && !numericId(p_stConfig.strGroup) && !::getgrnam(p_stConfig.strGroup.c_str()))
        p_vecErrors.push_back({fnWhere("service", "group"), "[service] group: no group " + p_stConfig.strGroup});
    if (!p_stConfig.strGroup.empty() && p_stConfig.strUser.empty())
        p_vecErrors.push_back({fnWhere("service", "group"), "[service] group is set without user"});
    // Equal values are allowed: 8 of 8 passes, 9 of 8 is reported.
    if (p_stConfig.nMaxPerClient > p_stConfig.nMaxConnections)
        p_vecErrors.push_back({fnWhere("limits", "per_client"),
                               "[limits] per_client " + std::to_string(p_stConfig.nMaxPerClient) +
                                   " is more than connections " + std::to_string(p_stConfig.nMaxConnections)});
}

bool daemonLoadConfig(const DaemonCommandLine& p_stLine, const std::vector<DaemonOption>& p_vecOptions,
                      const std::string& p_strDefaultFile, DaemonConfig& p_stConfig,
                      std::vector<DaemonConfigError>& p_vecErrors) {
    // Success is measured from here: errors the caller already had in the list neither stop the
    // final check nor turn the result false.
    size_t nBefore = p_vecErrors.size();
    // Defaults, then the file, then the options: each step overwrites the one before, so this
    // order is the precedence.
    p_stConfig = daemonDefaultConfig();
    // A file named with --config must be readable, or it is an error. The default file may be
    // missing without a word, but once it exists it has to be readable too.
    if (p_stLine.bConfigGiven) {
        daemonReadConfigFile(p_stLine.strConfigFile, p_stConfig, p_vecErrors);
    } else if (!p_strDefaultFile.empty() && ::access(p_strDefaultFile.c_str(), F_OK) == 0) {
        daemonReadConfigFile(p_strDefaultFile, p_stConfig, p_vecErrors);
    }
    daemonApplyOptions(p_vecOptions, p_stConfig, p_vecErrors);
    // The whole is checked once its parts read well.
    if (p_vecErrors.size() == nBefore) daemonCheckConfig(p_stConfig, p_vecErrors);
    // On false p_stConfig may be partly filled: values accepted before or after a fault stay in
    // it.
    return p_vecErrors.size() == nBefore;
}

std::string daemonPrintConfig(const DaemonConfig& p_stConfig) {
    std::string strOut;
    std::string strSection;
    const std::vector<DaemonSetting>& vecRows = daemonSettings();
    for (size_t i = 0; i < vecRows.size(); ++i) {
        // The heading is written when the section changes from one row to the next, so a section's
        // rows must stand together in the table or its heading appears twice.
        if (strSection != vecRows[i].szSection) {
            strSection = vecRows[i].szSection;
            strOut += (strOut.empty() ? "[" : "\n[") + strSection + "]\n";
        }
        strOut += std::string(vecRows[i].szKey) + " = " + p_stConfig.vecText[i];
        // The origin follows as a comment that readLine would cut off, as in "port = 80 #
        // default". An empty value already has the blank after = in front of the #, so none is
        // added.
        strOut += (p_stConfig.vecText[i].empty() ? "" : " ") + std::string("# ") + p_stConfig.vecOrigin[i] + "\n";
    }
    return strOut;
}

std::string daemonOptionsHelp() {
    std::string strOut;
    for (const DaemonSetting& stRow : daemonSettings()) {
        std::string strOption;
        // A row with both an option and a flag is listed by its option; one with neither can be
        // set only in the file and is left out.
        if (stRow.szOption) {
            std::string strMeta = stRow.szValues;
            strOption = std::string(stRow.szOption) + " " + strMeta;
        } else if (stRow.szFlag) {
            strOption = stRow.szFlag;
        } else {
            continue;
        }
        std::string strLine = "  " + strOption;
        // Help texts start at column 32: a line of 10 characters gets 22 blanks. One that is
        // already that long gets a single blank, so the two never run together.
        strLine += std::string(strLine.size() < 32 ? 32 - strLine.size() : 1, ' ');
        strLine += std::string(stRow.szHelp) + " ([" + stRow.szSection + "] " + stRow.szKey;
        // No default is shown when it is empty or when the row has a flag.
        if (stRow.szDefault[0] && !stRow.szFlag) strLine += ", default " + std::string(stRow.szDefault);
        strOut += strLine + ")\n";
    }
    return strOut;
}
