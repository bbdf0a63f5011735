// SPDX-License-Identifier: Apache-2.0
// The table of the daemon's settings: one row each, with the way its text
// is taken. docs/daemon.md lists the same rows (a test compares them).
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include "daemon/Config.h"

namespace {

// Takes a decimal number from p_nMin to p_nMax, both included. On a fault p_nValue keeps its value
// and p_strWhy gets the reason: "70000" as a port gives "not a port number (0 .. 65535)". The
// bounds must fit an int, as the result is cast to one.
bool readInt(const std::string& p_strText, long p_nMin, long p_nMax, int& p_nValue, std::string& p_strWhy,
             const char* p_szWhat) {
    const char* szText = p_strText.c_str();
    char* pEnd = nullptr;
    errno = 0;
    long nValue = std::strtol(szText, &pEnd, 10);
    // strtol() alone would accept leading blanks, a sign or trailing text, so the first character
    // must be a digit and the parse must reach the end: " 80", "+80" and "80x" are refused, "080"
    // reads as 80. errno, cleared before the call, reveals a number too large for a long.
    bool bNumber =
        !p_strText.empty() && std::isdigit(static_cast<unsigned char>(szText[0])) && *pEnd == '\0' && errno == 0;
    if (!bNumber || nValue < p_nMin || nValue > p_nMax) {
        p_strWhy =
            "not " + std::string(p_szWhat) + " (" + std::to_string(p_nMin) + " .. " + std::to_string(p_nMax) + ")";
        return false;
    }
    p_nValue = static_cast<int>(nValue);
    return true;
}

// 0 is accepted as well, and stands for a port the system picks.
bool setPort(const std::string& p_strText, int& p_nPort, std::string& p_strWhy) {
    return readInt(p_strText, 0, 65535, p_nPort, p_strWhy, "a port number");
}

// Counts start at 1, so 0 cannot be used to switch a limit off.
bool setCount(const std::string& p_strText, long p_nMax, int& p_nValue, std::string& p_strWhy) {
    return readInt(p_strText, 1, p_nMax, p_nValue, p_strWhy, "a whole number");
}

// The words are compared exactly, so "Yes" or "ON" is refused, and p_bValue then stays as it was.
bool setBool(const std::string& p_strText, bool& p_bValue, std::string& p_strWhy) {
    static const char* const s_aYes[] = {"yes", "true", "on", "1"};
    static const char* const s_aNo[] = {"no", "false", "off", "0"};
    // The assignment doubles as the return value, true for "taken". The loop for no cannot do the
    // same: its assignment would yield false and read as a fault.
    for (const char* szYes : s_aYes)
        if (p_strText == szYes) return p_bValue = true;
    for (const char* szNo : s_aNo) {
        if (p_strText == szNo) {
            p_bValue = false;
            return true;
        }
    }
    p_strWhy = "not yes or no";
    return false;
}

// Text without control characters (a path, a name).
bool plainText(const std::string& p_strText, std::string& p_strWhy) {
    // The bytes are taken as unsigned, so those of UTF-8 text (0x80 and up) pass; as signed chars
    // they would be negative and fall below 0x20.
    for (unsigned char c : p_strText) {
        if (c < 0x20 || c == 0x7f) {
            p_strWhy = "holds a control character";
            return false;
        }
    }
    return true;
}

// Empty (not set) or an absolute path.
bool setPath(const std::string& p_strText, std::string& p_strPath, std::string& p_strWhy) {
    if (!plainText(p_strText, p_strWhy)) return false;
    // An empty text skips this test and is stored, which clears the setting; "certs/a.pem" is
    // refused.
    if (!p_strText.empty() && p_strText[0] != '/') {
        p_strWhy = "not an absolute path";
        return false;
    }
    p_strPath = p_strText;
    return true;
}

// An IPv4 or IPv6 address, or a host name.
bool setAddress(const std::string& p_strText, std::string& p_strAddress, std::string& p_strWhy) {
    // Sixteen bytes hold an IPv6 address, the larger of the two. The parsed bytes are dropped:
    // what counts is whether inet_pton() accepts the text, which is stored as written.
    unsigned char aBuffer[16];
    bool bLiteral =
        ::inet_pton(AF_INET, p_strText.c_str(), aBuffer) == 1 || ::inet_pton(AF_INET6, p_strText.c_str(), aBuffer) == 1;
    // An IPv6 literal such as "::1" fails this name test because of its colons and passes through
    // bLiteral alone. An empty text fails both. 253 characters is the longest a host name can be
    // in text form.
    bool bName = !p_strText.empty() && p_strText.size() <= 253;
    for (char c : p_strText) bName = bName && (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.');
    if (!bLiteral && !bName) {
        p_strWhy = "not an IP address or host name";
        return false;
    }
    p_strAddress = p_strText;
    return true;
}

// A user or group: a name as useradd takes it, or a number.
bool setAccount(const std::string& p_strText, std::string& p_strName, std::string& p_strWhy) {
    // An empty text passes, since the loop does not run, and means that no account is set.
    bool bOk = p_strText.size() <= 32;
    for (size_t i = 0; i < p_strText.size() && bOk; ++i) {
        char c = p_strText[i];
        // A dash or dot may not come first: "www-data" is taken, "-data" is not. The loop ends at
        // the first bad character because bOk is part of its condition.
        bOk = std::isalnum(static_cast<unsigned char>(c)) || c == '_' || (i > 0 && (c == '-' || c == '.'));
    }
    if (!bOk) {
        p_strWhy = "not a user or group name";
        return false;
    }
    p_strName = p_strText;
    return true;
}

// "all", or camera ids ("1", "1,2"), each once.
bool setChannels(const std::string& p_strText, std::vector<int>& p_vecChannels, std::string& p_strWhy) {
    // Collected apart and copied at the end, so a fault in the third item does not leave the
    // setting half changed. For "all" the list stays empty, and that empty list is how the
    // configuration says every channel.
    std::vector<int> vecChannels;
    if (p_strText != "all") {
        size_t nStart = 0;
        while (true) {
            size_t nComma = p_strText.find(',', nStart);
            // With "1, 2" the first round finds the comma at 1 and takes "1"; the next starts at
            // 2, finds none and takes " 2" up to the end, trimmed to "2" below. When no comma is
            // left, npos itself serves as the length.
            std::string strItem = p_strText.substr(nStart, nComma == std::string::npos ? nComma : nComma - nStart);
            while (!strItem.empty() && strItem.front() == ' ') strItem.erase(0, 1);
            while (!strItem.empty() && strItem.back() == ' ') strItem.pop_back();
            int nChannel = 0;
            // Empty items fail here too, so "", "1,,2" and "1," are refused.
            if (!readInt(strItem, 1, 64, nChannel, p_strWhy, "a channel")) {
                // Wraps the reason readInt() just left, so "x" gives "'x' is not a channel (1 ..
                // 64); give all or a list such as 1,2".
                p_strWhy = "'" + strItem + "' is " + p_strWhy + "; give all or a list such as 1,2";
                return false;
            }
            // Numbers are compared, not texts, so "1,01" counts as a repeat. The order given is
            // kept.
            for (int nSeen : vecChannels) {
                if (nSeen == nChannel) {
                    p_strWhy = "channel " + strItem + " is listed twice";
                    return false;
                }
            }
            vecChannels.push_back(nChannel);
            if (nComma == std::string::npos) break;
            nStart = nComma + 1;
        }
    }
    p_vecChannels = vecChannels;
    return true;
}

// auto, yes or no; a port number is yes on that port (sensorctl serve's
// --discovery PORT).
bool setDiscovery(const std::string& p_strText, DaemonConfig& p_stConfig, std::string& p_strWhy) {
    // The order of the tests decides: setBool() comes before readInt(), so "1" means yes and "0"
    // means no, not ports 1 and 0, while "3702" falls through to the port.
    bool bOn = false;
    int nPort = 0;
    if (p_strText == "auto") {
        p_stConfig.eDiscovery = DaemonDiscovery::Auto;
    } else if (setBool(p_strText, bOn, p_strWhy)) {
        p_stConfig.eDiscovery = bOn ? DaemonDiscovery::On : DaemonDiscovery::Off;
    } else if (readInt(p_strText, 0, 65535, nPort, p_strWhy, "a port number")) {
        p_stConfig.eDiscovery = DaemonDiscovery::On;
        // The same field is written by the discovery_port setting, so when both give a port the
        // one taken last stands. A plain yes, no or auto leaves the port alone.
        p_stConfig.nDiscoveryPort = nPort;
    } else {
        // Replaces what setBool() and readInt() wrote, as each knows only its own form. After a
        // port is accepted p_strWhy still holds the text from setBool(), so it means something
        // only when false is returned.
        p_strWhy = "not auto, yes, no or a port number";
        return false;
    }
    return true;
}

bool setLevel(const std::string& p_strText, DaemonLogLevel& p_eLevel, std::string& p_strWhy) {
    if (daemonParseLogLevel(p_strText, p_eLevel)) return true;
    // The names are listed by hand, so a level added to daemonParseLogLevel() has to be added here
    // as well.
    p_strWhy = "not error, warning, notice, info or debug";
    return false;
}

// The configuration keeps a bool rather than the name, so a third target would need another type
// there, not just another word here.
bool setTarget(const std::string& p_strText, bool& p_bSyslog, std::string& p_strWhy) {
    if (p_strText == "stderr" || p_strText == "syslog") {
        p_bSyslog = p_strText == "syslog";
        return true;
    }
    p_strWhy = "not stderr or syslog";
    return false;
}

using C = DaemonConfig;
using S = const std::string&;
using W = std::string&;
// One hour, the upper bound of the settings in milliseconds. The rows below repeat it in their
// text as 1..3600000, so both must change together.
const long MAX_MS = 3600L * 1000;

// A row gives section, key, default text, the option that takes a value, the option that takes
// none with the text it stands for, the form of the value, the help and the function that takes
// the text. So --no-onvif amounts to "no" for enabled. The closing true marks the rows read with
// setPath(). The range shown and the limit passed to the setter are separate: 16L << 20 is the
// 16777216 of body_bytes, and changing one means changing the other.
const std::vector<DaemonSetting> g_vecSettings = {
    {"server", "listen", "127.0.0.1", "--listen", nullptr, nullptr, "ADDRESS",
     "the address the web console and ONVIF listen on; 0.0.0.0 or :: for every address",
     [](C& c, S v, W w) { return setAddress(v, c.strListen, w); }},
    {"server", "port", "8080", "--port", nullptr, nullptr, "0..65535", "the TCP port (0: a free one, logged)",
     [](C& c, S v, W w) { return setPort(v, c.nPort, w); }},
    {"server", "cert", "", "--cert", nullptr, nullptr, "PATH",
     "a PEM certificate (chain): HTTPS instead of HTTP; needs key",
     [](C& c, S v, W w) { return setPath(v, c.strCert, w); }, true},
    {"server", "key", "", "--key", nullptr, nullptr, "PATH", "the certificate's PEM private key",
     [](C& c, S v, W w) { return setPath(v, c.strKey, w); }, true},
    {"server", "login", "no", nullptr, "--login", "yes", "yes|no",
     "ask a login on the loopback too (always asked from other addresses)",
     [](C& c, S v, W w) { return setBool(v, c.bLogin, w); }},
    {"server", "users", "", "--users", nullptr, nullptr, "PATH",
     "the users file (empty: the work folder's, mnt/mtd/code/config_file/users.json)",
     [](C& c, S v, W w) { return setPath(v, c.strUsersFile, w); }, true},
    {"camera", "root", "", "--root", nullptr, nullptr, "PATH",
     "the work folder: the file-system root of the camera's flash tree (empty: the program's default)",
     [](C& c, S v, W w) { return setPath(v, c.strRoot, w); }, true},
    {"camera", "channels", "all", "--channels", nullptr, nullptr, "all|LIST",
     "the channels served: all those of the machine information, or camera ids such as 1,2",
     [](C& c, S v, W w) { return setChannels(v, c.vecChannels, w); }},
    {"onvif", "enabled", "yes", nullptr, "--no-onvif", "no", "yes|no",
     "the ONVIF Device, Media, Imaging and Events services under /onvif/",
     [](C& c, S v, W w) { return setBool(v, c.bOnvif, w); }},
    {"onvif", "discovery", "auto", "--discovery", nullptr, nullptr, "auto|yes|no|PORT",
     "WS-Discovery (Hello, Bye, Probe and Resolve); auto: on unless listening on the loopback only; a port: yes, "
     "on that UDP port",
     [](C& c, S v, W w) { return setDiscovery(v, c, w); }},
    {"onvif", "discovery_port", "3702", "--discovery-port", nullptr, nullptr, "0..65535",
     "the UDP port of WS-Discovery (3702 is the standard one)",
     [](C& c, S v, W w) { return setPort(v, c.nDiscoveryPort, w); }},
    {"limits", "connections", "64", nullptr, nullptr, nullptr, "1..4096", "open connections in all",
     [](C& c, S v, W w) { return setCount(v, 4096, c.nMaxConnections, w); }},
    {"limits", "per_client", "16", nullptr, nullptr, nullptr, "1..4096", "open connections of one client address",
     [](C& c, S v, W w) { return setCount(v, 4096, c.nMaxPerClient, w); }},
    {"limits", "head_ms", "2000", nullptr, nullptr, nullptr, "1..3600000",
     "milliseconds after which a connection still without a whole request head gives its place to a newcomer when "
     "every place is taken",
     [](C& c, S v, W w) { return setCount(v, MAX_MS, c.nHeadMs, w); }},
    {"limits", "request_ms", "10000", nullptr, nullptr, nullptr, "1..3600000",
     "milliseconds for the headers and body of one request, and for a TLS handshake",
     [](C& c, S v, W w) { return setCount(v, MAX_MS, c.nRequestMs, w); }},
    {"limits", "idle_ms", "5000", nullptr, nullptr, nullptr, "1..3600000",
     "milliseconds a kept-alive connection may wait for its next request",
     [](C& c, S v, W w) { return setCount(v, MAX_MS, c.nIdleMs, w); }},
    {"limits", "write_ms", "10000", nullptr, nullptr, nullptr, "1..3600000",
     "milliseconds for an answer to leave (a client that reads nothing)",
     [](C& c, S v, W w) { return setCount(v, MAX_MS, c.nWriteMs, w); }},
    {"limits", "body_bytes", "65536", nullptr, nullptr, nullptr, "1..16777216", "the largest request body",
     [](C& c, S v, W w) { return setCount(v, 16L << 20, c.nBodyMax, w); }},
    {"limits", "header_bytes", "16384", nullptr, nullptr, nullptr, "1..1048576", "the largest request line and headers",
     [](C& c, S v, W w) { return setCount(v, 1L << 20, c.nHeaderMax, w); }},
    {"limits", "keepalive_requests", "1000", nullptr, nullptr, nullptr, "1..1000000", "requests on one connection",
     [](C& c, S v, W w) { return setCount(v, 1000000, c.nKeepAliveRequests, w); }},
    {"limits", "login_fails", "5", nullptr, nullptr, nullptr, "1..1000",
     "failed logins within login_window seconds after which an address waits",
     [](C& c, S v, W w) { return setCount(v, 1000, c.nLoginFails, w); }},
    {"limits", "login_window", "60", nullptr, nullptr, nullptr, "1..86400", "seconds over which failed logins count",
     [](C& c, S v, W w) { return setCount(v, 86400, c.nLoginWindow, w); }},
    {"limits", "login_lockout", "60", nullptr, nullptr, nullptr, "1..86400",
     "seconds an address waits after too many failed logins",
     [](C& c, S v, W w) { return setCount(v, 86400, c.nLoginLockout, w); }},
    {"log", "level", "info", "--log-level", nullptr, nullptr, "error|warning|notice|info|debug",
     "the lowest level logged", [](C& c, S v, W w) { return setLevel(v, c.eLogLevel, w); }},
    {"log", "target", "stderr", nullptr, "--syslog", "syslog", "stderr|syslog",
     "standard error (the journal under systemd) or syslog, facility daemon",
     [](C& c, S v, W w) { return setTarget(v, c.bSyslog, w); }},
    {"service", "user", "", "--user", nullptr, nullptr, "NAME",
     "started as root: the user it runs as once its ports are bound (empty: stays as started)",
     [](C& c, S v, W w) { return setAccount(v, c.strUser, w); }},
    {"service", "group", "", "--group", nullptr, nullptr, "NAME", "the group with user (empty: the user's own group)",
     [](C& c, S v, W w) { return setAccount(v, c.strGroup, w); }},
    {"service", "pid_file", "", "--pid-file", nullptr, nullptr, "PATH",
     "written with the process id once serving, removed at the end (empty: none)",
     [](C& c, S v, W w) { return setPath(v, c.strPidFile, w); }, true},
};

}  // namespace

// The table is built during static initialisation, so a static object in another source file must
// not call this from its constructor. Afterwards the reference holds for the life of the program.
const std::vector<DaemonSetting>& daemonSettings() { return g_vecSettings; }
