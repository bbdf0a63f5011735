// SPDX-License-Identifier: Apache-2.0
// The Device service's network part: the interfaces and the host name from
// the system, DNS and NTP from the configuration. Setting them is the
// camera firmware's business (its network and clock daemons): those
// operations answer ActionNotSupported from the table below.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cstdio>
#include <map>
#include "onvif/Ops.h"

namespace onvifsoap {

namespace {

// One interface as merged from several system entries: the link-layer entry brings the hardware
// address, and each IPv4 entry adds one pair. The defaults remain for whatever no entry supplies.
struct Interface {
    bool bUp = false;
    bool bLoopback = false;
    std::string strHw = "00:00:00:00:00:00";
    std::vector<std::pair<std::string, int>> vecV4;  // address, prefix length
};

int prefixLength(const sockaddr* p_pMask) {
    if (p_pMask == nullptr) return 32;
    uint32_t nMask = ntohl(reinterpret_cast<const sockaddr_in*>(p_pMask)->sin_addr.s_addr);
    int n = 0;
    while (nMask & 0x80000000u) {
        ++n;
        nMask <<= 1;
    }
    return n;
}

// getifaddrs gives one entry per address, so an interface can appear several times; the map joins
// them by name and sorts them. If the call fails the map is empty, and the answer then lists no
// interfaces.
std::map<std::string, Interface> interfaces() {
    std::map<std::string, Interface> mapOut;
    ifaddrs* pList = nullptr;
    if (getifaddrs(&pList) != 0) return mapOut;
    for (ifaddrs* p = pList; p != nullptr; p = p->ifa_next) {
        // Creates the record before the address is looked at, so an interface without an address
        // is still reported.
        Interface& stIf = mapOut[p->ifa_name];
        stIf.bUp = (p->ifa_flags & IFF_UP) != 0;
        stIf.bLoopback = (p->ifa_flags & IFF_LOOPBACK) != 0;
        // The system may list an interface with a null address, which must be caught before its
        // family is read. Families other than the two handled below, IPv6 among them, add nothing.
        if (p->ifa_addr == nullptr) continue;
        if (p->ifa_addr->sa_family == AF_PACKET) {
            const sockaddr_ll* pLl = reinterpret_cast<const sockaddr_ll*>(p->ifa_addr);
            // Other lengths do not fit the six-octet format and leave the default. The text takes
            // 17 characters, and the buffer's 18th byte holds the terminator.
            if (pLl->sll_halen == 6) {
                char szHw[18];
                std::snprintf(szHw, sizeof(szHw), "%02x:%02x:%02x:%02x:%02x:%02x", pLl->sll_addr[0], pLl->sll_addr[1],
                              pLl->sll_addr[2], pLl->sll_addr[3], pLl->sll_addr[4], pLl->sll_addr[5]);
                stIf.strHw = szHw;
            }
        } else if (p->ifa_addr->sa_family == AF_INET) {
            char szAddr[INET_ADDRSTRLEN];
            inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(p->ifa_addr)->sin_addr, szAddr, sizeof(szAddr));
            stIf.vecV4.emplace_back(szAddr, prefixLength(p->ifa_netmask));
        }
    }
    // The names and addresses have been copied into strings by now, so nothing in the map points
    // into the freed list.
    freeifaddrs(pList);
    return mapOut;
}

// The socket carries no traffic; the ioctl merely needs a descriptor to ask through. 0 stands for
// "unknown", and networkInterfaces then leaves the MTU element out.
int mtuOf(const std::string& p_strName) {
    int nSock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (nSock < 0) return 0;
    ifreq stReq = {};
    std::snprintf(stReq.ifr_name, sizeof(stReq.ifr_name), "%s", p_strName.c_str());
    int nMtu = ioctl(nSock, SIOCGIFMTU, &stReq) == 0 ? stReq.ifr_mtu : 0;
    close(nSock);
    return nMtu;
}

std::string networkInterfaces(Service::Call&) {
    std::map<std::string, Interface> mapIfs = interfaces();
    // The loopback only when nothing else is there.
    bool bOther = false;
    // This needs a full pass of its own before the output starts: the map is sorted by name, so
    // "lo" comes before "wlan0" and could not be judged while listing.
    for (const auto& st : mapIfs) bOther = bOther || !st.second.bLoopback;
    std::string strOut = "<tds:GetNetworkInterfacesResponse>";
    for (const auto& stEntry : mapIfs) {
        const Interface& stIf = stEntry.second;
        if (bOther && stIf.bLoopback) continue;
        strOut += "<tds:NetworkInterfaces token=\"" + esc(stEntry.first) + "\">" +
                  el("tt:Enabled", boolText(stIf.bUp)) + "<tt:Info>" + el("tt:Name", stEntry.first) +
                  el("tt:HwAddress", stIf.strHw);
        if (int nMtu = mtuOf(stEntry.first)) strOut += el("tt:MTU", std::to_string(nMtu));
        strOut += "</tt:Info>";
        // An interface without an IPv4 address is listed without the IPv4 block. Several addresses
        // become several Manual entries.
        if (!stIf.vecV4.empty()) {
            strOut += "<tt:IPv4><tt:Enabled>true</tt:Enabled><tt:Config>";
            for (const auto& stAddr : stIf.vecV4)
                strOut += "<tt:Manual>" + el("tt:Address", stAddr.first) +
                          el("tt:PrefixLength", std::to_string(stAddr.second)) + "</tt:Manual>";
            strOut += "<tt:DHCP>false</tt:DHCP></tt:Config></tt:IPv4>";
        }
        strOut += "</tds:NetworkInterfaces>";
    }
    return strOut + "</tds:GetNetworkInterfacesResponse>";
}

std::string hostname(Service::Call&) {
    // The buffer is zeroed and one byte is held back from gethostname, so the text stays
    // terminated even if a long name is cut.
    char szName[256] = {};
    // On failure the name is emptied, and the Name element is then left out of an otherwise normal
    // answer.
    if (gethostname(szName, sizeof(szName) - 1) != 0) szName[0] = '\0';
    std::string strOut = "<tds:GetHostnameResponse><tds:HostnameInformation><tt:FromDHCP>false</tt:FromDHCP>";
    if (szName[0]) strOut += el("tt:Name", szName);
    return strOut + "</tds:HostnameInformation></tds:GetHostnameResponse>";
}

// A configured server as tt:IPAddress (p_bNames: tt:NetworkHost, which may
// be a name).
std::string hostXml(const std::string& p_strHost, bool p_bNames) {
    // Scratch space for the parsed address, 16 bytes because IPv6 needs that many. Parsing just
    // decides the type; the answer repeats the configured text.
    unsigned char aBuf[16];
    if (inet_pton(AF_INET, p_strHost.c_str(), aBuf) == 1)
        return el("tt:Type", "IPv4") + el("tt:IPv4Address", p_strHost);
    if (inet_pton(AF_INET6, p_strHost.c_str(), aBuf) == 1)
        return el("tt:Type", "IPv6") + el("tt:IPv6Address", p_strHost);
    // Text that is neither kind of address is taken as a name where names are allowed. Otherwise
    // the empty result tells the caller to drop the entry.
    return p_bNames ? el("tt:Type", "DNS") + el("tt:DNSname", p_strHost) : std::string();
}

std::string dns(Service::Call& p_stCall) {
    std::string strOut = "<tds:GetDNSResponse><tds:DNSInformation><tt:FromDHCP>false</tt:FromDHCP>";
    if (!p_stCall.stConfig.strSearchDomain.empty()) strOut += el("tt:SearchDomain", p_stCall.stConfig.strSearchDomain);
    for (const std::string& strServer : p_stCall.stConfig.vecDns) {
        std::string strHost = hostXml(strServer, false);
        if (!strHost.empty()) strOut += "<tt:DNSManual>" + strHost + "</tt:DNSManual>";
    }
    return strOut + "</tds:DNSInformation></tds:GetDNSResponse>";
}

std::string ntp(Service::Call& p_stCall) {
    std::string strOut = "<tds:GetNTPResponse><tds:NTPInformation><tt:FromDHCP>false</tt:FromDHCP>";
    // With names allowed hostXml returns text for any entry, so no test for empty is needed here.
    for (const std::string& strServer : p_stCall.stConfig.vecNtp)
        strOut += "<tt:NTPManual>" + hostXml(strServer, true) + "</tt:NTPManual>";
    return strOut + "</tds:NTPInformation></tds:GetNTPResponse>";
}

}  // namespace

// Built once on first use, like the media table. The four entries with handlers read the system or
// the configuration; a null handler means the request gets a fault and nothing is changed. A new
// setter needs both a handler here and an access level that fits its effect.
const std::vector<Operation>& networkOperations() {
    static const std::vector<Operation> s_vec = {
        {NS_TDS, "GetNetworkInterfaces", Access::ReadSystem, networkInterfaces},
        {NS_TDS, "GetHostname", Access::PreAuth, hostname},
        {NS_TDS, "GetDNS", Access::ReadSystem, dns},
        {NS_TDS, "GetNTP", Access::ReadSystem, ntp},
        // The firmware's: its network, clock and system daemons.
        {NS_TDS, "SetNetworkInterfaces", Access::WriteSystem, nullptr},
        {NS_TDS, "SetHostname", Access::WriteSystem, nullptr},
        {NS_TDS, "SetHostnameFromDHCP", Access::WriteSystem, nullptr},
        {NS_TDS, "SetDNS", Access::WriteSystem, nullptr},
        {NS_TDS, "SetNTP", Access::WriteSystem, nullptr},
        {NS_TDS, "SetNetworkProtocols", Access::WriteSystem, nullptr},
        {NS_TDS, "SetNetworkDefaultGateway", Access::WriteSystem, nullptr},
        {NS_TDS, "SetZeroConfiguration", Access::WriteSystem, nullptr},
        {NS_TDS, "SetIPAddressFilter", Access::WriteSystem, nullptr},
        {NS_TDS, "SetDynamicDNS", Access::WriteSystem, nullptr},
        {NS_TDS, "SetSystemDateAndTime", Access::WriteSystem, nullptr},
        {NS_TDS, "SetDiscoveryMode", Access::WriteSystem, nullptr},
        {NS_TDS, "SetScopes", Access::WriteSystem, nullptr},
        {NS_TDS, "AddScopes", Access::WriteSystem, nullptr},
        {NS_TDS, "RemoveScopes", Access::WriteSystem, nullptr},
        {NS_TDS, "SystemReboot", Access::Unrecoverable, nullptr},
        {NS_TDS, "SetSystemFactoryDefault", Access::Unrecoverable, nullptr},
        {NS_TDS, "UpgradeSystemFirmware", Access::Unrecoverable, nullptr},
        {NS_TDS, "StartFirmwareUpgrade", Access::Unrecoverable, nullptr},
        {NS_TDS, "RestoreSystem", Access::Unrecoverable, nullptr},
        {NS_TDS, "StartSystemRestore", Access::Unrecoverable, nullptr},
        {NS_TDS, "SetRelayOutputSettings", Access::Actuate, nullptr},
        {NS_TDS, "SetRelayOutputState", Access::Actuate, nullptr},
    };
    return s_vec;
}

}  // namespace onvifsoap
