// SPDX-License-Identifier: Apache-2.0
// Which Host and Origin headers name the console's own address.
#include <arpa/inet.h>
#include <algorithm>
#include <cctype>
#include "ops/Keys.h"
#include "console/Server.h"

namespace {

bool isIpLiteral(const std::string& p_strHost) {
    unsigned char aBuf[16];
    return inet_pton(AF_INET, p_strHost.c_str(), aBuf) == 1 || inet_pton(AF_INET6, p_strHost.c_str(), aBuf) == 1;
}

// "name:port", "[v6]:port", "name" or "[v6]" into its host (brackets
// removed, names in lower case) and port (p_nDefault when none is given).
bool splitHost(const std::string& p_strHost, int p_nDefault, std::string& p_strName, int& p_nPort) {
    std::string strName = p_strHost;
    p_nPort = p_nDefault;
    size_t nColon = p_strHost.rfind(':');
    size_t nBracket = p_strHost.rfind(']');
    bool bBracketed = !p_strHost.empty() && p_strHost[0] == '[';
    // A colon inside brackets belongs to an IPv6 address; an unbracketed
    // IPv6 address is no Host.
    if (nColon != std::string::npos && (!bBracketed || (nBracket != std::string::npos && nColon > nBracket))) {
        const std::string strPort = p_strHost.substr(nColon + 1);
        if (strPort.empty() || strPort.size() > 5 || strPort.find_first_not_of("0123456789") != std::string::npos)
            return false;
        if (!ctlParseInt(strPort, p_nPort)) return false;
        strName = p_strHost.substr(0, nColon);
    }
    if (bBracketed) {
        if (strName.size() < 2 || strName.back() != ']') return false;
        strName = strName.substr(1, strName.size() - 2);
        unsigned char aBuf[16];
        if (inet_pton(AF_INET6, strName.c_str(), aBuf) != 1) return false;
    } else if (strName.find_first_of(":[]") != std::string::npos) {
        return false;
    }
    if (strName.empty()) return false;
    for (char& c : strName) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    p_strName = strName;
    return true;
}

}  // namespace

bool ctlServeIsLoopback(const std::string& p_strAddr) {
    if (p_strAddr == "localhost" || p_strAddr == "::1") return true;
    std::string strAddr = p_strAddr;
    if (strAddr.compare(0, 7, "::ffff:") == 0) strAddr = strAddr.substr(7);
    unsigned char aBuf[16];
    if (inet_pton(AF_INET, strAddr.c_str(), aBuf) == 1) return aBuf[0] == 127;
    if (inet_pton(AF_INET6, p_strAddr.c_str(), aBuf) == 1) {
        static const unsigned char s_aLoop[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
        return std::equal(aBuf, aBuf + 16, s_aLoop);
    }
    return false;
}

bool ctlServeIsWildcard(const std::string& p_strAddr) { return p_strAddr == "0.0.0.0" || p_strAddr == "::"; }

bool ctlServeHostAllowed(const std::string& p_strListen, int p_nPort, const std::string& p_strHost, bool p_bTls) {
    std::string strName;
    int nHostPort = 0;
    // Browsers leave the scheme's default port out of Host and Origin.
    if (!splitHost(p_strHost, p_bTls ? 443 : 80, strName, nHostPort) || nHostPort != p_nPort) return false;
    if (strName == p_strListen) return true;
    if (ctlServeIsLoopback(p_strListen)) return ctlServeIsLoopback(strName);
    // Any address: a literal address or localhost, never a name a DNS
    // answer could point here.
    if (ctlServeIsWildcard(p_strListen)) return isIpLiteral(strName) || strName == "localhost";
    return false;
}

bool ctlServeOriginAllowed(const std::string& p_strListen, int p_nPort, const std::string& p_strOrigin, bool p_bTls) {
    const std::string strScheme = p_bTls ? "https://" : "http://";
    if (p_strOrigin.size() <= strScheme.size()) return false;
    for (size_t i = 0; i < strScheme.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(p_strOrigin[i])) != strScheme[i]) return false;
    }
    return ctlServeHostAllowed(p_strListen, p_nPort, p_strOrigin.substr(strScheme.size()), p_bTls);
}
