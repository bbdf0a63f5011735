// SPDX-License-Identifier: Apache-2.0
// Which Host and Origin headers name the console's own address.
#include <arpa/inet.h>
#include "OpsKeys.h"
#include "CtlServe.h"

namespace {

bool isIpLiteral(const std::string& p_strHost) {
    unsigned char aBuf[16];
    return inet_pton(AF_INET, p_strHost.c_str(), aBuf) == 1 || inet_pton(AF_INET6, p_strHost.c_str(), aBuf) == 1;
}

// "name:port" or "[v6]:port" into its host (brackets removed) and port.
bool splitHost(const std::string& p_strHost, std::string& p_strName, int& p_nPort) {
    size_t nColon = p_strHost.rfind(':');
    if (nColon == std::string::npos || nColon + 1 >= p_strHost.size()) return false;
    std::string strName = p_strHost.substr(0, nColon);
    if (strName.size() >= 2 && strName.front() == '[' && strName.back() == ']')
        strName = strName.substr(1, strName.size() - 2);
    if (strName.empty()) return false;
    if (!ctlParseInt(p_strHost.substr(nColon + 1), p_nPort)) return false;
    p_strName = strName;
    return true;
}

}  // namespace

bool ctlServeIsLoopback(const std::string& p_strAddr) {
    return p_strAddr == "127.0.0.1" || p_strAddr == "::1" || p_strAddr == "localhost";
}

bool ctlServeIsWildcard(const std::string& p_strAddr) { return p_strAddr == "0.0.0.0" || p_strAddr == "::"; }

bool ctlServeHostAllowed(const std::string& p_strListen, int p_nPort, const std::string& p_strHost) {
    std::string strName;
    int nHostPort = 0;
    if (!splitHost(p_strHost, strName, nHostPort) || nHostPort != p_nPort) return false;
    if (strName == p_strListen) return true;
    if (ctlServeIsLoopback(p_strListen)) return ctlServeIsLoopback(strName);
    // Any address: a literal address or localhost, never a name a DNS
    // answer could point here.
    if (ctlServeIsWildcard(p_strListen)) return isIpLiteral(strName) || strName == "localhost";
    return false;
}

bool ctlServeOriginAllowed(const std::string& p_strListen, int p_nPort, const std::string& p_strOrigin) {
    const std::string strScheme = "http://";
    if (p_strOrigin.compare(0, strScheme.size(), strScheme) != 0) return false;
    return ctlServeHostAllowed(p_strListen, p_nPort, p_strOrigin.substr(strScheme.size()));
}
