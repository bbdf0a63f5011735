// SPDX-License-Identifier: Apache-2.0
// The daemon's configuration: files read line by line (every fault with
// its line), options over the file, the checks of the whole, and the doc
// page and the sample file against the table.
#include <gtest/gtest.h>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "daemon/Config.h"
#include "SensorFixture.h"

namespace {

// A file that cannot be opened gives an empty string, not an error. The coverage test still
// notices: an empty doc page has no section to find, and an empty sample leaves the origins at
// "default".
std::string slurp(const std::string& p_strFile) {
    std::ifstream objFile(p_strFile);
    std::ostringstream objText;
    objText << objFile.rdbuf();
    return objText.str();
}

// One fault per line, each ending in a newline, so a test that expects a single fault compares
// with its text plus "\n" and fails on a second one too.
std::string errorsText(const std::vector<DaemonConfigError>& p_vecErrors) {
    std::string strOut;
    for (const DaemonConfigError& stError : p_vecErrors) strOut += stError.text() + "\n";
    return strOut;
}

// Starts from the defaults on each call, so nothing carries over from an earlier text. "f.conf" is
// only the name that faults and origins carry; no file is opened. The checks of the whole belong
// to daemonLoadConfig and do not run here, so a cert without a key passes.
DaemonConfig read(const std::string& p_strText, std::vector<DaemonConfigError>& p_vecErrors) {
    DaemonConfig stConfig = daemonDefaultConfig();
    daemonReadConfigText(p_strText, "f.conf", stConfig, p_vecErrors);
    return stConfig;
}

TEST(DaemonConfig, NoFileServesTheLoopbackWithOnvifAndNoDiscovery) {
    DaemonConfig stConfig;
    std::vector<DaemonConfigError> vecErrors;
    // The last path is the default one, and its absence is no fault. A missing file named with
    // --config is one, as the cases of OptionsOverTheFile show.
    ASSERT_TRUE(daemonLoadConfig({}, {}, "/nonexistent/sensord.conf", stConfig, vecErrors)) << errorsText(vecErrors);
    EXPECT_EQ("127.0.0.1", stConfig.strListen);
    EXPECT_EQ(8080, stConfig.nPort);
    EXPECT_TRUE(stConfig.bOnvif);
    EXPECT_FALSE(stConfig.discoveryOn());  // nobody to announce to on the loopback
    EXPECT_TRUE(stConfig.vecChannels.empty());
    EXPECT_EQ(64, stConfig.nMaxConnections);
    EXPECT_EQ(65536, stConfig.nBodyMax);
    EXPECT_EQ(DaemonLogLevel::Info, stConfig.eLogLevel);
    EXPECT_FALSE(stConfig.bSyslog);
    for (const std::string& strOrigin : stConfig.vecOrigin) EXPECT_EQ("default", strOrigin);
}

// A good file in the forms people write: indentation, both comment
// marks, CRLF endings, a byte-order mark, yes/on/true.
TEST(DaemonConfig, GoodFilesSetTheirValues) {
    std::vector<DaemonConfigError> vecErrors;
    DaemonConfig stConfig = read(
        "\xEF\xBB\xBF# camera\r\n[server]\r\n  listen = 0.0.0.0\r\n\tport=80   # http\r\nlogin = on ; asked\r\n"
        "[camera]\nchannels = 2, 1\n[onvif]\nenabled = true\ndiscovery = auto\n[log]\nlevel = debug\n"
        "target = syslog\n[limits]\nconnections = 8\nper_client = 2\n",
        vecErrors);
    ASSERT_TRUE(vecErrors.empty()) << errorsText(vecErrors);
    EXPECT_EQ("0.0.0.0", stConfig.strListen);
    EXPECT_EQ(80, stConfig.nPort);
    EXPECT_TRUE(stConfig.bLogin);
    // The order written is kept: 2,1 is not sorted to 1,2.
    EXPECT_EQ((std::vector<int>{2, 1}), stConfig.vecChannels);
    EXPECT_TRUE(stConfig.discoveryOn());  // auto, off the loopback
    EXPECT_EQ(DaemonLogLevel::Debug, stConfig.eLogLevel);
    EXPECT_TRUE(stConfig.bSyslog);
    EXPECT_EQ(8, stConfig.nMaxConnections);
    EXPECT_EQ("f.conf:4", stConfig.vecOrigin[1]);  // port, where it was set
    stConfig = read("[onvif]\nenabled = no\ndiscovery = yes\n", vecErrors);
    EXPECT_FALSE(stConfig.discoveryOn());  // discovery announces the ONVIF service
    stConfig = read("[onvif]\ndiscovery = 13702\n", vecErrors);
    EXPECT_TRUE(stConfig.discoveryOn());  // as serve's --discovery PORT
    EXPECT_EQ(13702, stConfig.nDiscoveryPort);
}

// Each bad file: every fault, each with its line.
TEST(DaemonConfig, EveryFaultIsNamedWithItsLine) {
    struct Case {
        std::string strText;
        std::vector<std::string> vecErrors;
    };
    // 8 characters and 200 more make 208, over the limit of 198.
    const std::string strLong = "root = /" + std::string(200, 'x');
    const std::vector<Case> vecCases = {
        {"[server]\nport = 99999\n", {"f.conf:2: [server] port = 99999: not a port number (0 .. 65535)"}},
        {"[server]\nport = 80x\nport = -1\n",
         {"f.conf:2: [server] port = 80x: not a port number (0 .. 65535)",
          "f.conf:3: [server] port is set twice (first on line 2)"}},
        {"[server]\n\n# comment\nprot = 80\n", {"f.conf:4: unknown setting prot in [server]"}},
        {"[camera]\nport = 80\n", {"f.conf:2: unknown setting port in [camera] (it belongs in [server])"}},
        {"[srever]\nport = 80\n[server]\nport = 81\n",
         {"f.conf:1: unknown section [srever] (sections: [server], [camera], [onvif], [limits], [log], [service])"}},
        {"port = 80\n", {"f.conf:1: 'port' comes before any [section]"}},
        {"[server\nport = 80\n", {"f.conf:1: a section name without its closing ]"}},
        {"[server]\nlisten 0.0.0.0\n", {"f.conf:2: 'listen 0.0.0.0' is not a setting (key = value) nor a [section]"}},
        {"[camera]\n" + strLong + "\n", {"f.conf:2: the line is longer than 198 characters"}},
        {"[server]\nlisten = my host\ncert = cert.pem\nlogin = maybe\n",
         {"f.conf:2: [server] listen = my host: not an IP address or host name",
          "f.conf:3: [server] cert = cert.pem: not an absolute path",
          "f.conf:4: [server] login = maybe: not yes or no"}},
        {"[camera]\nchannels = 0\n",
         {"f.conf:2: [camera] channels = 0: '0' is not a channel (1 .. 64); give all or a list such as 1,2"}},
        {"[camera]\nchannels = 1,2,1\n", {"f.conf:2: [camera] channels = 1,2,1: channel 1 is listed twice"}},
        {"[onvif]\ndiscovery = sometimes\n",
         {"f.conf:2: [onvif] discovery = sometimes: not auto, yes, no or a port number"}},
        {"[log]\nlevel = verbose\ntarget = file\n",
         {"f.conf:2: [log] level = verbose: not error, warning, notice, info or debug",
          "f.conf:3: [log] target = file: not stderr or syslog"}},
        {"[limits]\nconnections = 0\n", {"f.conf:2: [limits] connections = 0: not a whole number (1 .. 4096)"}},
        {"[service]\nuser = bad name\n", {"f.conf:2: [service] user = bad name: not a user or group name"}},
    };
    for (const Case& stCase : vecCases) {
        std::vector<DaemonConfigError> vecErrors;
        read(stCase.strText, vecErrors);
        std::vector<std::string> vecGot;
        for (const DaemonConfigError& stError : vecErrors) vecGot.push_back(stError.text());
        // Whole lists are compared, so a missing fault, an extra one or another order fails as
        // well as a wrong text.
        EXPECT_EQ(stCase.vecErrors, vecGot) << stCase.strText;
    }
}

TEST(DaemonConfig, OptionsOverTheFile) {
    // An array and not a pointer to a literal, because mkdtemp writes the final name over the X's
    // in place.
    char szDir[] = "/tmp/sensord-config-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(szDir));
    std::string strFile = std::string(szDir) + "/sensord.conf";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // load reads it.
    std::ofstream(strFile) << "[server]\nport = 80\nlisten = 0.0.0.0\n[log]\nlevel = warning\n";

    DaemonCommandLine stLine;
    std::vector<DaemonOption> vecOptions;
    std::vector<DaemonConfigError> vecErrors;
    // Parsing only collects the options; daemonLoadConfig applies them over the file that --config
    // names. Both spellings are used, --port=81 with its value attached and --config with it in
    // the next argument.
    daemonParseCommandLine(
        {"--config", strFile, "--port=81", "--login", "--no-onvif", "--syslog", "--root", "work", "--check-config"},
        stLine, vecOptions, vecErrors);
    ASSERT_TRUE(vecErrors.empty()) << errorsText(vecErrors);
    EXPECT_TRUE(stLine.bCheckConfig);
    DaemonConfig stConfig;
    ASSERT_TRUE(daemonLoadConfig(stLine, vecOptions, "", stConfig, vecErrors)) << errorsText(vecErrors);
    EXPECT_EQ(81, stConfig.nPort);
    EXPECT_EQ("0.0.0.0", stConfig.strListen);  // from the file
    EXPECT_EQ(DaemonLogLevel::Warning, stConfig.eLogLevel);
    EXPECT_TRUE(stConfig.bLogin);
    EXPECT_FALSE(stConfig.bOnvif);
    EXPECT_TRUE(stConfig.bSyslog);
    ASSERT_FALSE(stConfig.strRoot.empty());
    EXPECT_EQ('/', stConfig.strRoot[0]);  // relative on the command line: from the current folder
    EXPECT_EQ("/work", stConfig.strRoot.substr(stConfig.strRoot.size() - 5));
    EXPECT_EQ("command line", stConfig.vecOrigin[1]);

    struct Case {
        std::vector<std::string> vecArgs;
        std::string strError;
    };
    // The faults come from either stage, parsing or loading. /etc/hostname is an absolute path, so
    // --cert passes the check of its value and fails only for the missing key. The group case
    // names root so that the user is found and the group is the only fault. These cases look users
    // and groups up on the machine that runs the test.
    const std::vector<Case> vecCases = {
        {{"--prot", "80"}, "command line: unknown option '--prot' (--help lists them)"},
        {{"--port"}, "command line: --port needs a value"},
        {{"--port", "http"}, "command line: --port http: not a port number (0 .. 65535)"},
        {{"--config", std::string(szDir) + "/none.conf"},
         std::string(szDir) + "/none.conf: cannot be read: No such file or directory"},
        {{"--cert", "/etc/hostname"}, "command line: [server] cert is set without key (HTTPS needs both)"},
        {{"--user", "no-such-user-here"}, "command line: [service] user: no user no-such-user-here"},
        {{"--user", "root", "--group", "no-such-group-here"},
         "command line: [service] group: no group no-such-group-here"},
    };
    for (const Case& stCase : vecCases) {
        DaemonCommandLine stBadLine;
        std::vector<DaemonOption> vecBadOptions;
        std::vector<DaemonConfigError> vecBad;
        daemonParseCommandLine(stCase.vecArgs, stBadLine, vecBadOptions, vecBad);
        // Loading is tried only when parsing found nothing, so vecBad holds the faults of one
        // stage. stConfig is just a place for the result here; its values are not looked at again.
        if (vecBad.empty()) {
            EXPECT_FALSE(daemonLoadConfig(stBadLine, vecBadOptions, "", stConfig, vecBad));
        }
        EXPECT_EQ(stCase.strError + "\n", errorsText(vecBad)) << stCase.vecArgs[0];
    }
    // A check of the whole names the line of the setting concerned.
    std::ofstream(strFile) << "[limits]\nconnections = 4\n\nper_client = 5\n";
    // The assignment empties vecErrors and passes that same vector on, so the new fault lands
    // where the next line reads it. stLine still names the rewritten file, and the empty option
    // list leaves the file's values alone.
    EXPECT_FALSE(daemonLoadConfig(stLine, {}, "", stConfig, vecErrors = {}));
    EXPECT_EQ(strFile + ":4: [limits] per_client 5 is more than connections 4\n", errorsText(vecErrors));
    // The file goes first, since rmdir removes only an empty folder.
    std::remove(strFile.c_str());
    rmdir(szDir);
}

// What --print-config writes reads back to the same configuration.
TEST(DaemonConfig, ThePrintedConfigurationReadsBack) {
    std::vector<DaemonConfigError> vecErrors;
    DaemonConfig stConfig = read("[server]\nport = 80\ncert = /c.pem\n[camera]\nchannels = 1,3\n", vecErrors);
    std::string strPrinted = daemonPrintConfig(stConfig);
    // The origin is printed as a trailing comment, so reading back depends on comments being cut
    // from the value. An unset key prints with nothing before its comment, and that must read back
    // without a fault.
    EXPECT_NE(std::string::npos, strPrinted.find("port = 80 # f.conf:2\n")) << strPrinted;
    EXPECT_NE(std::string::npos, strPrinted.find("key = # default\n")) << strPrinted;
    DaemonConfig stAgain = read(strPrinted, vecErrors);
    EXPECT_TRUE(vecErrors.empty()) << errorsText(vecErrors);
    // The texts are compared and not the origins, which differ: a setting that was "default" is
    // now set by a line of the printed text.
    EXPECT_EQ(stConfig.vecText, stAgain.vecText);
}

// The doc page has a row for every setting in its section, the sample
// file sets every setting and reads without a fault, and --help lists
// every option.
TEST(DaemonConfig, TheDocAndTheSampleCoverEverySetting) {
    std::string strDoc = slurp(SENSORD_DOC);
    std::vector<DaemonConfigError> vecErrors;
    DaemonConfig stSample = read(slurp(SENSORD_SAMPLE_CONFIG), vecErrors);
    EXPECT_TRUE(vecErrors.empty()) << errorsText(vecErrors);
    std::string strHelp = daemonOptionsHelp();
    const std::vector<DaemonSetting>& vecRows = daemonSettings();
    for (size_t i = 0; i < vecRows.size(); ++i) {
        const DaemonSetting& stRow = vecRows[i];
        // The row must lie between its section's heading and the next one, so a key listed under
        // another section does not count. For the last section nNext is npos, which any row found
        // is below, while a missing row is npos itself and fails the comparison.
        size_t nSection = strDoc.find("### [" + std::string(stRow.szSection) + "]");
        size_t nNext = strDoc.find("\n### ", nSection + 1);
        size_t nRow = strDoc.find("| `" + std::string(stRow.szKey) + "` |", nSection);
        EXPECT_TRUE(nSection != std::string::npos && nRow < nNext)
            << "docs/daemon.md lacks [" << stRow.szSection << "] " << stRow.szKey;
        // The origin is checked and not the value, so a sample line that repeats the default still
        // counts as set.
        EXPECT_NE("default", stSample.vecOrigin[i]) << "the sample lacks " << stRow.szKey;
        for (const char* szOption : {stRow.szOption, stRow.szFlag}) {
            // A setting may lack an option or a flag; the null pointer is skipped.
            if (szOption) {
                EXPECT_NE(std::string::npos, strHelp.find(szOption)) << szOption;
            }
        }
    }
}

}  // namespace
