// SPDX-License-Identifier: Apache-2.0
// The daemon's configuration: an INI file (docs/daemon.md), options on the
// command line over it, and defaults that serve with no file at all. Every
// setting is one row of a table (its section, key, option, default, help
// and how its text is taken), so the file, the command line, --help, the
// printed configuration and the doc page all come from the same rows.
#pragma once
#include <string>
#include <vector>
#include "daemon/Log.h"

// Whether WS-Discovery runs: "auto" announces the camera when it listens
// beyond the loopback (a loopback-only daemon has nobody to be found by).
enum class DaemonDiscovery { Auto, On, Off };

struct DaemonConfig {
    // [server]
    std::string strListen;
    int nPort = 0;
    std::string strCert;
    std::string strKey;
    bool bLogin = false;       // ask logins on the loopback too
    std::string strUsersFile;  // empty: the work folder's users file
    // [camera]
    std::string strRoot;           // empty: the program's default work folder
    std::vector<int> vecChannels;  // camera ids; empty: every channel
    // [onvif]
    bool bOnvif = true;
    DaemonDiscovery eDiscovery = DaemonDiscovery::Auto;
    int nDiscoveryPort = 0;
    // [limits]: what one client may cost (the console's limits)
    int nMaxConnections = 0;
    int nMaxPerClient = 0;
    int nHeadMs = 0;
    int nRequestMs = 0;
    int nIdleMs = 0;
    int nWriteMs = 0;
    int nBodyMax = 0;
    int nHeaderMax = 0;
    int nKeepAliveRequests = 0;
    int nLoginFails = 0;
    int nLoginWindow = 0;
    int nLoginLockout = 0;
    // [log]
    DaemonLogLevel eLogLevel = DaemonLogLevel::Info;
    bool bSyslog = false;
    // [service]
    std::string strUser;  // run as this user once the ports are bound
    std::string strGroup;
    std::string strPidFile;

    // Where each setting's value came from ("default", "FILE:LINE",
    // "command line") and its text, one per row of daemonSettings().
    std::vector<std::string> vecText;
    std::vector<std::string> vecOrigin;

    // Whether discovery runs for this listen address.
    bool discoveryOn() const;
};

// One setting of the table.
struct DaemonSetting {
    const char* szSection;
    const char* szKey;
    const char* szDefault;    // as written in the file
    const char* szOption;     // "--port": takes a value; nullptr: file only
    const char* szFlag;       // "--login": an option without value that sets szFlagValue
    const char* szFlagValue;  // the value the flag sets
    const char* szValues;     // what the value may be, for --help and the doc
    const char* szHelp;
    // Takes the text: false with p_strWhy (", not a port" style: the
    // reason alone, the caller says where).
    bool (*fnSet)(DaemonConfig& p_stConfig, const std::string& p_strText, std::string& p_strWhy);
    bool bPath = false;  // a file or folder: relative on the command line is from the current folder
};

// Every setting, in the order of the doc page and of --print-config.
const std::vector<DaemonSetting>& daemonSettings();

// One thing wrong: "FILE:LINE" or "command line", and what.
struct DaemonConfigError {
    std::string strWhere;
    std::string strMessage;
    std::string text() const { return strWhere + ": " + strMessage; }
};

// What the command line asks besides settings.
struct DaemonCommandLine {
    std::string strConfigFile;  // --config FILE; empty: the default file, if it exists
    bool bConfigGiven = false;
    bool bCheckConfig = false;  // --check-config: say what is wrong, or OK
    bool bPrintConfig = false;  // --print-config: the effective configuration as a file
    bool bBackground = false;   // --background: detach once serving
    bool bHelp = false;
    bool bVersion = false;
};

// The file read when --config names none: the installed one
// (/etc/sensord.conf for a /usr install), read only when it exists.
std::string daemonDefaultConfigFile();

// A configuration holding every default.
DaemonConfig daemonDefaultConfig();

// Reads a configuration file over p_stConfig; every bad line is one error,
// with its line number. False when the file cannot be read (one error).
bool daemonReadConfigFile(const std::string& p_strFile, DaemonConfig& p_stConfig,
                          std::vector<DaemonConfigError>& p_vecErrors);
// The same over a text (p_strName stands for the file in messages).
void daemonReadConfigText(const std::string& p_strText, const std::string& p_strName, DaemonConfig& p_stConfig,
                          std::vector<DaemonConfigError>& p_vecErrors);

// Splits the command line: settings options go to p_vecSettings (applied
// after the file by daemonApplyOptions), the rest into p_stLine. A word
// that is no option is an error.
struct DaemonOption {
    size_t nSetting;
    std::string strValue;
    std::string strSpelling;  // as given, for messages
};
void daemonParseCommandLine(const std::vector<std::string>& p_vecArgs, DaemonCommandLine& p_stLine,
                            std::vector<DaemonOption>& p_vecOptions, std::vector<DaemonConfigError>& p_vecErrors);
void daemonApplyOptions(const std::vector<DaemonOption>& p_vecOptions, DaemonConfig& p_stConfig,
                        std::vector<DaemonConfigError>& p_vecErrors);

// What holds only for the whole: a certificate with its key, the run-as
// user and group known to the system, the TLS files readable. Each error
// names the line (or option) of the setting concerned.
void daemonCheckConfig(const DaemonConfig& p_stConfig, std::vector<DaemonConfigError>& p_vecErrors);

// The whole reading, as the program does it: defaults, the file (given,
// or the default one when it exists), the options, the checks. False with
// p_vecErrors when anything is wrong.
bool daemonLoadConfig(const DaemonCommandLine& p_stLine, const std::vector<DaemonOption>& p_vecOptions,
                      const std::string& p_strDefaultFile, DaemonConfig& p_stConfig,
                      std::vector<DaemonConfigError>& p_vecErrors);

// The effective configuration as a file, each value with where it came from.
std::string daemonPrintConfig(const DaemonConfig& p_stConfig);
// The options part of --help, from the table.
std::string daemonOptionsHelp();
