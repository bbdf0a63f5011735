// SPDX-License-Identifier: Apache-2.0
// WS-Discovery over UDP: one socket, one thread, a stop pipe.
#include "onvif/Discovery.h"
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <chrono>
#include <cstring>
#include "auth/Auth.h"
#include "onvif/Xml.h"

namespace onvifsoap {

namespace {

// Makes the device findable by answering UDP probes on one worker thread. start() opens the socket
// and the wake pipe, sends Hello and then launches run(), which hands datagrams that pass the size
// and rate limits to answer() and sends back the text that comes out. hello(), bye() and answer()
// write their own headers, share announcement() and envelopeOf() for the rest, and draw message
// numbers from one atomic counter. stop() has to join the thread before it sends Bye and closes
// the descriptors. The thread reads the configuration without a lock, so it must not change while
// the thread runs.
const char* const WSD_TO = "urn:schemas-xmlsoap-org:ws:2005:04:discovery";
const char* const WSA_ANONYMOUS = "http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous";
const char* const WSD_ACTION = "http://schemas.xmlsoap.org/ws/2005/04/discovery/";
const size_t DATAGRAM_MAX = 8192;  // a Probe is a few hundred bytes

bool hostPort(const std::string& p_strText, sockaddr_in& p_stAddr) {
    size_t n = p_strText.rfind(':');
    if (n == std::string::npos) return false;
    std::memset(&p_stAddr, 0, sizeof(p_stAddr));
    p_stAddr.sin_family = AF_INET;
    int nPort = std::atoi(p_strText.c_str() + n + 1);
    if (nPort <= 0 || nPort > 65535) return false;
    p_stAddr.sin_port = htons(static_cast<uint16_t>(nPort));
    return inet_pton(AF_INET, p_strText.substr(0, n).c_str(), &p_stAddr.sin_addr) == 1;
}

// Whether a probe's scope matches one of ours: RFC 3986 by default (equal,
// or ours goes on with a "/" segment after it), strcmp0 exactly.
bool scopeMatches(const std::string& p_strProbe, const std::vector<std::string>& p_vecOurs, bool p_bExact) {
    // By the default rule a probe for "loc" matches our "loc/hall" but not "locals", as a slash
    // has to follow the prefix; a probe for "loc/" brings its own slash. The size test comes first
    // so that the index at the probe's length stays inside strOurs. back() needs a probe that is
    // not empty, which words() sees to.
    for (const std::string& strOurs : p_vecOurs) {
        if (strOurs == p_strProbe) return true;
        if (!p_bExact && strOurs.size() > p_strProbe.size() && strOurs.compare(0, p_strProbe.size(), p_strProbe) == 0 &&
            (strOurs[p_strProbe.size()] == '/' || p_strProbe.back() == '/'))
            return true;
    }
    return false;
}

std::vector<std::string> words(const std::string& p_strText) {
    std::vector<std::string> vecOut;
    size_t i = 0;
    while (i < p_strText.size()) {
        while (i < p_strText.size() && std::isspace(static_cast<unsigned char>(p_strText[i]))) ++i;
        size_t nStart = i;
        while (i < p_strText.size() && !std::isspace(static_cast<unsigned char>(p_strText[i]))) ++i;
        // Trailing blanks leave i equal to nStart, so no empty word is stored: " a b " gives "a"
        // and "b", and blank text gives an empty list.
        if (i > nStart) vecOut.push_back(p_strText.substr(nStart, i - nStart));
    }
    return vecOut;
}

}  // namespace

std::string discoveryUuid() {
    std::string strBytes;
    // A failed read still leaves 16 bytes, so the indexes and cuts below stay in range.
    if (!authRandomBytes(16, strBytes)) strBytes.assign(16, '\x5a');
    // The high half of byte 6 becomes 4, which marks a version 4 UUID: 0xAB turns into 0x4B.
    strBytes[6] = static_cast<char>((strBytes[6] & 0x0f) | 0x40);
    // The top two bits of byte 8 become binary 10, the standard variant: 0xFF turns into 0xBF.
    strBytes[8] = static_cast<char>((strBytes[8] & 0x3f) | 0x80);
    std::string strHex = authHex(strBytes);
    // The 32 hex digits are cut into groups of 8, 4, 4, 4 and 12.
    return "urn:uuid:" + strHex.substr(0, 8) + "-" + strHex.substr(8, 4) + "-" + strHex.substr(12, 4) + "-" +
           strHex.substr(16, 4) + "-" + strHex.substr(20);
}

// Destroying a std::thread that is still joinable ends the process, so the worker is joined first.
Discovery::~Discovery() { stop(); }

std::string Discovery::xaddrToward(const std::string& p_strTo) const {
    std::string strXAddr = m_stConfig.strXAddr;
    size_t nAt = strXAddr.find("{host}");
    if (nAt == std::string::npos) return strXAddr;
    // The address the system would send from: a UDP socket connected
    // toward the asker sends nothing but knows its own address.
    std::string strHost = "127.0.0.1";
    sockaddr_in stTo;
    int nFd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // The order matters: hostPort() fills stTo before connect() reads it. When one of the steps
    // fails, strHost keeps the loopback address and the caller still gets a URL.
    if (nFd >= 0 && hostPort(p_strTo, stTo) && ::connect(nFd, reinterpret_cast<sockaddr*>(&stTo), sizeof(stTo)) == 0) {
        sockaddr_in stLocal;
        socklen_t nLen = sizeof(stLocal);
        char szAddr[INET_ADDRSTRLEN];
        if (getsockname(nFd, reinterpret_cast<sockaddr*>(&stLocal), &nLen) == 0 &&
            inet_ntop(AF_INET, &stLocal.sin_addr, szAddr, sizeof(szAddr)))
            strHost = szAddr;
    }
    if (nFd >= 0) ::close(nFd);
    // 6 is the length of "{host}". Just the first one is replaced.
    return strXAddr.replace(nAt, 6, strHost);
}

// p_szKind picks the wrapping element and has to agree with the Action the caller put in its
// header. A kind other than Bye, Hello or ResolveMatches is wrapped as ProbeMatches.
std::string Discovery::announcement(const char* p_szKind, const std::string& p_strXAddr) {
    std::string strScopes;
    for (const std::string& strScope : m_stConfig.vecScopes) strScopes += (strScopes.empty() ? "" : " ") + strScope;
    std::string strBody;
    std::string strKind = p_szKind;
    std::string strEndpoint =
        "<a:EndpointReference><a:Address>" + esc(m_stConfig.strAddress) + "</a:Address></a:EndpointReference>";
    // Bye names the endpoint alone, so p_strXAddr is ignored and bye() can pass an empty one.
    if (strKind == "Bye") {
        strBody = "<d:Bye>" + strEndpoint + "</d:Bye>";
    } else {
        // Hello and both kinds of match carry this same content. The configured texts are escaped
        // here because envelopeOf() inserts its arguments as they are.
        strBody = strEndpoint + "<d:Types>dn:NetworkVideoTransmitter tds:Device</d:Types><d:Scopes>" + esc(strScopes) +
                  "</d:Scopes><d:XAddrs>" + esc(p_strXAddr) + "</d:XAddrs><d:MetadataVersion>1</d:MetadataVersion>";
        if (strKind == "Hello")
            strBody = "<d:Hello>" + strBody + "</d:Hello>";
        else if (strKind == "ResolveMatches")
            strBody = "<d:ResolveMatches><d:ResolveMatch>" + strBody + "</d:ResolveMatch></d:ResolveMatches>";
        else
            strBody = "<d:ProbeMatches><d:ProbeMatch>" + strBody + "</d:ProbeMatch></d:ProbeMatches>";
    }
    return strBody;
}

namespace {

// The prefixes s, a, d, dn and tds declared here are the ones announcement() and the headers
// write, so a renamed prefix has to change in both places. Header and body must arrive as
// finished, escaped XML.
std::string envelopeOf(const std::string& p_strHeader, const std::string& p_strBody) {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><s:Envelope xmlns:s=\"") + NS_SOAP + "\" xmlns:a=\"" +
           NS_WSA + "\" xmlns:d=\"" + NS_WSD + "\" xmlns:dn=\"" + NS_DN + "\" xmlns:tds=\"" + NS_TDS + "\"><s:Header>" +
           p_strHeader + "</s:Header><s:Body>" + p_strBody + "</s:Body></s:Envelope>";
}

}  // namespace

// Each call uses up a message number, even if the text is never sent. The number runs on across
// restarts, while InstanceId is set anew by start().
std::string Discovery::hello() {
    std::string strHeader = std::string("<a:Action>") + WSD_ACTION + "Hello</a:Action><a:MessageID>" + discoveryUuid() +
                            "</a:MessageID><a:To>" + WSD_TO + "</a:To><d:AppSequence InstanceId=\"" +
                            std::to_string(m_nInstance) + "\" MessageNumber=\"" + std::to_string(++m_nMessage) + "\"/>";
    return envelopeOf(strHeader, announcement("Hello", xaddrToward(m_stConfig.strAnnounceTo)));
}

std::string Discovery::bye() {
    std::string strHeader = std::string("<a:Action>") + WSD_ACTION + "Bye</a:Action><a:MessageID>" + discoveryUuid() +
                            "</a:MessageID><a:To>" + WSD_TO + "</a:To><d:AppSequence InstanceId=\"" +
                            std::to_string(m_nInstance) + "\" MessageNumber=\"" + std::to_string(++m_nMessage) + "\"/>";
    return envelopeOf(strHeader, announcement("Bye", ""));
}

// Each test that fails returns an empty string, which run() takes as silence. The message number
// is raised just when a reply is built, so ignored datagrams leave no gaps in the sequence.
std::string Discovery::answer(const std::string& p_strDatagram, const std::string& p_strFrom) {
    if (p_strDatagram.size() > DATAGRAM_MAX) return std::string();
    XNode stRoot;
    std::string strWhy;
    if (!parseXml(p_strDatagram, stRoot, strWhy) || !stRoot.is(NS_SOAP, "Envelope")) return std::string();
    const XNode* pHeader = stRoot.child(NS_SOAP, "Header");
    const XNode* pBody = stRoot.child(NS_SOAP, "Body");
    // Exactly one element is accepted in the body, so the index 0 below is valid.
    if (pBody == nullptr || pBody->vecChildren.size() != 1) return std::string();
    const XNode& stProbe = pBody->vecChildren[0];
    // A Resolve of this device's endpoint reference gets its addresses.
    const bool bResolve = stProbe.is(NS_WSD, "Resolve");
    if (bResolve) {
        const XNode* pRef = stProbe.child(NS_WSA, "EndpointReference");
        const XNode* pAddress = pRef ? pRef->child(NS_WSA, "Address") : nullptr;
        if (pAddress == nullptr || pAddress->trimmed() != m_stConfig.strAddress) return std::string();
    } else if (!stProbe.is(NS_WSD, "Probe")) {
        return std::string();
    }
    // Types: every type asked must be one of ours (none asked: any device).
    if (const XNode* pTypes = stProbe.child(NS_WSD, "Types")) {
        // Types are prefixed names, and the prefix is the asker's choice: "x:Device" counts as
        // ours when x is bound to NS_TDS in that message. Comparing the raw text would miss it. A
        // prefix that cannot be resolved ends in silence.
        for (const std::string& strType : words(pTypes->strText)) {
            std::string strNs, strLocal;
            if (!pTypes->resolve(strType, strNs, strLocal)) return std::string();
            bool bOurs =
                (strNs == NS_DN && strLocal == "NetworkVideoTransmitter") || (strNs == NS_TDS && strLocal == "Device");
            if (!bOurs) return std::string();
        }
    }
    if (const XNode* pScopes = stProbe.child(NS_WSD, "Scopes")) {
        const std::string* pMatchBy = pScopes->attr("MatchBy");
        bool bExact = false;
        if (pMatchBy != nullptr) {
            if (*pMatchBy == "http://schemas.xmlsoap.org/ws/2005/04/discovery/strcmp0")
                bExact = true;
            else if (*pMatchBy != "http://schemas.xmlsoap.org/ws/2005/04/discovery/rfc3986")
                return std::string();  // a rule this device does not know matches nothing
        }
        // All the scopes asked have to match, each against some scope of ours; an empty list asks
        // for nothing and passes.
        for (const std::string& strScope : words(pScopes->strText))
            if (!scopeMatches(strScope, m_stConfig.vecScopes, bExact)) return std::string();
    }
    std::string strRelates;
    if (pHeader != nullptr)
        if (const XNode* pId = pHeader->child(NS_WSA, "MessageID")) strRelates = pId->trimmed();
    // The asker pairs a reply with its request by this id, so a request without one gets no reply.
    // The id is echoed, and the 256 byte limit keeps the asker from inflating the answer.
    if (strRelates.empty() || strRelates.size() > 256) return std::string();
    const char* szKind = bResolve ? "ResolveMatches" : "ProbeMatches";
    std::string strHeader = std::string("<a:Action>") + WSD_ACTION + szKind + "</a:Action><a:MessageID>" +
                            discoveryUuid() + "</a:MessageID><a:RelatesTo>" + esc(strRelates) + "</a:RelatesTo><a:To>" +
                            WSA_ANONYMOUS + "</a:To><d:AppSequence InstanceId=\"" + std::to_string(m_nInstance) +
                            "\" MessageNumber=\"" + std::to_string(++m_nMessage) + "\"/>";
    // The address is worked out per asker, so on a device with several networks each side gets one
    // it can reach.
    return envelopeOf(strHeader, announcement(szKind, xaddrToward(p_strFrom)));
}

bool Discovery::start(const DiscoveryConfig& p_stConfig, std::string& p_strError) {
    // A second start() first shuts down the running thread and its descriptors, before m_stConfig
    // is replaced under it.
    stop();
    m_stConfig = p_stConfig;
    // Seconds since the epoch give a later start a higher InstanceId as long as the clock moves
    // forward, which tells listeners that the message sequence began again.
    m_nInstance = static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
    m_nSocket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (m_nSocket < 0) {
        p_strError = std::string("discovery: no socket: ") + std::strerror(errno);
        return false;
    }
    int nYes = 1;
    // Has to come before bind() to take effect; it lets other sockets with the same option share
    // the discovery port.
    setsockopt(m_nSocket, SOL_SOCKET, SO_REUSEADDR, &nYes, sizeof(nYes));
    // Only the groups this socket joins: without it Linux hands a socket
    // every group any socket of the host joined on its port.
    int nNo = 0;
    setsockopt(m_nSocket, IPPROTO_IP, IP_MULTICAST_ALL, &nNo, sizeof(nNo));
    sockaddr_in stAddr;
    std::memset(&stAddr, 0, sizeof(stAddr));
    stAddr.sin_family = AF_INET;
    stAddr.sin_port = htons(static_cast<uint16_t>(m_stConfig.nPort));
    if (inet_pton(AF_INET, m_stConfig.strBind.c_str(), &stAddr.sin_addr) != 1 ||
        ::bind(m_nSocket, reinterpret_cast<sockaddr*>(&stAddr), sizeof(stAddr)) != 0) {
        p_strError = "discovery: cannot bind " + m_stConfig.strBind + " port " + std::to_string(m_stConfig.nPort) +
                     ": " + std::strerror(errno);
        // No thread runs yet, so this stop() sends no Bye and just closes the socket. The error
        // text is built first, as close() could change errno.
        stop();
        return false;
    }
    socklen_t nLen = sizeof(stAddr);
    // With nPort 0 the system picks the port, and this is how port() learns which.
    getsockname(m_nSocket, reinterpret_cast<sockaddr*>(&stAddr), &nLen);
    m_nPort = ntohs(stAddr.sin_port);
    if (m_stConfig.bMulticast) {
        ip_mreq stGroup;
        std::memset(&stGroup, 0, sizeof(stGroup));
        inet_pton(AF_INET, "239.255.255.250", &stGroup.imr_multiaddr);
        stGroup.imr_interface.s_addr = htonl(INADDR_ANY);
        if (setsockopt(m_nSocket, IPPROTO_IP, IP_ADD_MEMBERSHIP, &stGroup, sizeof(stGroup)) != 0) {
            p_strError = std::string("discovery: cannot join 239.255.255.250: ") + std::strerror(errno);
            stop();
            return false;
        }
        unsigned char nTtl = 1;  // the local network only
        setsockopt(m_nSocket, IPPROTO_IP, IP_MULTICAST_TTL, &nTtl, sizeof(nTtl));
    }
    // Non-blocking, so the write in stop() cannot hang.
    if (::pipe2(m_aWake, O_CLOEXEC | O_NONBLOCK) != 0) {
        p_strError = "discovery: no pipe";
        stop();
        return false;
    }
    // The socket is already bound here, so probes that arrive before the thread runs wait in its
    // buffer.
    send(hello(), m_stConfig.strAnnounceTo);
    m_objThread = std::thread([this] { run(); });
    return true;
}

void Discovery::stop() {
    // A joinable thread also serves as the sign that start() succeeded: without one, no Bye goes
    // out.
    if (m_objThread.joinable()) {
        // run() sleeps in poll() without a timeout, and this byte is what wakes it.
        ssize_t nIgnored = ::write(m_aWake[1], "x", 1);
        (void)nIgnored;
        // Closing the descriptors before the join could let run() poll a number the system has
        // given to another file.
        m_objThread.join();
        send(bye(), m_stConfig.strAnnounceTo);
    }
    // The -1 marks a descriptor as closed, so a repeated stop() closes nothing twice.
    for (int* p : {&m_nSocket, &m_aWake[0], &m_aWake[1]})
        if (*p >= 0) {
            ::close(*p);
            *p = -1;
        }
}

// Best effort: without a socket or with an unreadable destination nothing is sent, and the caller
// is not told.
void Discovery::send(const std::string& p_strText, const std::string& p_strTo) {
    sockaddr_in stTo;
    if (m_nSocket < 0 || !hostPort(p_strTo, stTo)) return;
    ::sendto(m_nSocket, p_strText.data(), p_strText.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&stTo),
             sizeof(stTo));
}

void Discovery::run() {
    // The extra byte reveals oversized datagrams: one of 9000 bytes is cut to 8193, above the
    // limit, where a buffer of 8192 would make it look like a whole one.
    std::vector<char> vecBuf(DATAGRAM_MAX + 1);
    auto tWindow = std::chrono::steady_clock::now();
    unsigned nAnswers = 0;
    for (;;) {
        pollfd aPoll[2] = {{m_nSocket, POLLIN, 0}, {m_aWake[0], POLLIN, 0}};
        if (::poll(aPoll, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // The stop pipe is looked at before the socket, so steady traffic cannot delay stop().
        if (aPoll[1].revents != 0) return;
        if ((aPoll[0].revents & POLLIN) == 0) continue;
        sockaddr_in stFrom;
        socklen_t nFrom = sizeof(stFrom);
        ssize_t n =
            ::recvfrom(m_nSocket, vecBuf.data(), vecBuf.size(), 0, reinterpret_cast<sockaddr*>(&stFrom), &nFrom);
        // Too large (cut) or from port 0: not a probe to answer.
        if (n <= 0 || static_cast<size_t>(n) > DATAGRAM_MAX || stFrom.sin_port == 0) continue;
        // A bounded answer rate: a probe with a forged source cannot make
        // this device flood another.
        auto tNow = std::chrono::steady_clock::now();
        if (tNow - tWindow >= std::chrono::seconds(1)) tWindow = tNow, nAnswers = 0;
        // Dropped before answer() is called, so the excess costs no XML parsing. With a limit of
        // 50, the 51st request within a window is skipped and the count restarts once a second has
        // passed.
        if (nAnswers >= m_stConfig.nAnswersPerSecond) continue;
        char szFrom[INET_ADDRSTRLEN] = "";
        inet_ntop(AF_INET, &stFrom.sin_addr, szFrom, sizeof(szFrom));
        std::string strAnswer = answer(std::string(vecBuf.data(), static_cast<size_t>(n)),
                                       std::string(szFrom) + ":" + std::to_string(ntohs(stFrom.sin_port)));
        if (strAnswer.empty()) continue;
        // Just real answers use up the allowance; datagrams that match nothing do not.
        ++nAnswers;
        ::sendto(m_nSocket, strAnswer.data(), strAnswer.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&stFrom),
                 nFrom);
    }
}

}  // namespace onvifsoap
