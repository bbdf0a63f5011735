// SPDX-License-Identifier: Apache-2.0
// WS-Discovery on the loopback: Hello when it starts, a unicast Probe
// answered with the service's address and scopes, Bye when it stops; which
// probes get no answer; and the same over multicast in a network namespace
// of the test's own.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <net/route.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <string>
#include "onvif/Discovery.h"

using onvifsoap::Discovery;
using onvifsoap::DiscoveryConfig;

namespace {

// A UDP socket on a free loopback port.
struct Udp {
    // Binds with port 0, which st already holds, so the kernel picks a free port and parallel runs
    // do not collide. The socket can take datagrams from here on, and they queue until receive()
    // is called.
    Udp() {
        nFd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in st{};
        st.sin_family = AF_INET;
        st.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(nFd, reinterpret_cast<sockaddr*>(&st), sizeof(st));
        socklen_t n = sizeof(st);
        // Overwrites st with the address really bound. This is the only way to learn the chosen
        // port, and it comes in network byte order, hence ntohs below.
        getsockname(nFd, reinterpret_cast<sockaddr*>(&st), &n);
        nPort = ntohs(st.sin_port);
    }
    // The object owns nFd. A copy would close the same descriptor twice, so the tests keep each
    // Udp as a local and hand on only nFd or nPort.
    ~Udp() { ::close(nFd); }
    void sendTo(int p_nPort, const std::string& p_str) const {
        sockaddr_in st{};
        st.sin_family = AF_INET;
        st.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        st.sin_port = htons(static_cast<uint16_t>(p_nPort));
        ::sendto(nFd, p_str.data(), p_str.size(), 0, reinterpret_cast<sockaddr*>(&st), sizeof(st));
    }
    // The next datagram; waits only for it to arrive (at most 10 s when
    // something is broken).
    std::string receive() const {
        pollfd st{nFd, POLLIN, 0};
        // A timeout gives a text of its own rather than an empty string: it matches none of the
        // searches and shows up in the failure message. An empty string means a failed recv or an
        // empty datagram.
        if (::poll(&st, 1, 10000) != 1) return "<nothing>";
        char aBuf[16384];
        ssize_t n = ::recv(nFd, aBuf, sizeof(aBuf), 0);
        return n > 0 ? std::string(aBuf, static_cast<size_t>(n)) : std::string();
    }
    int nFd;
    int nPort;
};

// The types and scopes are raw XML pasted into the body, so a case can bring its own attributes
// and namespace declarations. The prefixes n and t are declared on the envelope, so a type such as
// n:NetworkVideoTransmitter resolves there. An empty message id leaves the MessageID element in
// place but empty.
std::string probe(const std::string& p_strTypes, const std::string& p_strScopes = "",
                  const std::string& p_strMessageId = "uuid:probe-1") {
    return "<e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\" "
           "xmlns:w=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" "
           "xmlns:d=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\" "
           "xmlns:n=\"http://www.onvif.org/ver10/network/wsdl\" xmlns:t=\"http://www.onvif.org/ver10/device/wsdl\">"
           "<e:Header><w:MessageID>" +
           p_strMessageId +
           "</w:MessageID><w:To>urn:schemas-xmlsoap-org:ws:2005:04:discovery</w:To><w:Action>"
           "http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe</w:Action></e:Header><e:Body><d:Probe>" +
           p_strTypes + p_strScopes + "</d:Probe></e:Body></e:Envelope>";
}

// A Resolve of an endpoint reference (empty: none given).
std::string resolve(const std::string& p_strAddress = "") {
    std::string str = probe(p_strAddress.empty() ? ""
                                                 : "<w:EndpointReference><w:Address>" + p_strAddress +
                                                       "</w:Address></w:EndpointReference>");
    // The 9 and 10 are the lengths of the opening and closing tags being replaced. Only the body
    // element changes: the Action text also contains the word Probe, but not as this tag, so the
    // header stays as probe() wrote it.
    str.replace(str.find("<d:Probe>"), 9, "<d:Resolve>");
    str.replace(str.find("</d:Probe>"), 10, "</d:Resolve>");
    return str;
}

// Port 0 lets the service take a free port, which the test then asks for with port().
// Announcements go by unicast to the given loopback port instead of the group, so an ordinary Udp
// can hear them.
DiscoveryConfig config(int p_nAnnouncePort) {
    DiscoveryConfig st;
    st.strAddress = "urn:uuid:11111111-2222-4333-8444-555555555555";
    st.strXAddr = "http://{host}:8080/onvif/device_service";  // the address the asker reaches
    st.vecScopes = {"onvif://www.onvif.org/Profile/Streaming", "onvif://www.onvif.org/name/cam"};
    st.strBind = "127.0.0.1";
    st.nPort = 0;
    st.bMulticast = false;
    st.strAnnounceTo = "127.0.0.1:" + std::to_string(p_nAnnouncePort);
    return st;
}

}  // namespace

// The listener has to exist before start(), because its port goes into the configuration and Hello
// is sent to it. A Hello that arrives before receive() is called waits in the socket's buffer.
TEST(Discovery, HelloProbeMatchAndByeOnTheLoopback) {
    Udp objListener;  // where Hello and Bye go
    Udp objClient;
    Discovery objDiscovery;
    std::string strError;
    ASSERT_TRUE(objDiscovery.start(config(objListener.nPort), strError)) << strError;
    std::string strHello = objListener.receive();
    EXPECT_NE(strHello.find("<d:Hello>"), std::string::npos) << strHello;
    // The {host} of the configured address must be filled in by now, even though nobody has asked
    // yet: here it becomes 127.0.0.1.
    EXPECT_NE(strHello.find("http://127.0.0.1:8080/onvif/device_service"), std::string::npos);

    objClient.sendTo(objDiscovery.port(), probe("<d:Types>n:NetworkVideoTransmitter</d:Types>"));
    std::string strMatch = objClient.receive();
    EXPECT_NE(strMatch.find("<d:ProbeMatches>"), std::string::npos) << strMatch;
    EXPECT_NE(strMatch.find("<a:RelatesTo>uuid:probe-1</a:RelatesTo>"), std::string::npos);
    EXPECT_NE(strMatch.find("<d:XAddrs>http://127.0.0.1:8080/onvif/device_service</d:XAddrs>"), std::string::npos);
    EXPECT_NE(strMatch.find("onvif://www.onvif.org/name/cam"), std::string::npos);
    // The probe asked for one type, but the match lists both types of the device, under the
    // responder's own prefixes rather than those of the probe.
    EXPECT_NE(strMatch.find("dn:NetworkVideoTransmitter tds:Device"), std::string::npos);

    // Bye is expected at the listener's port because of this call, so the listener must still be
    // open here.
    objDiscovery.stop();
    std::string strBye = objListener.receive();
    EXPECT_NE(strBye.find("<d:Bye>"), std::string::npos) << strBye;
    EXPECT_NE(strBye.find("urn:uuid:11111111-2222-4333-8444-555555555555"), std::string::npos);
}

// Scopes match by whole path segments unless strcmp0 is asked for. With the configured scopes,
// .../Profile matches .../Profile/Streaming, while .../name/ca does not match .../name/cam. Types
// are compared by namespace and name, not by prefix: Device in a default namespace counts,
// q:Device with q undeclared does not.
TEST(Discovery, OnlyMatchingProbesAreAnswered) {
    Discovery objDiscovery;
    struct Case {
        const char* szWhat;
        std::string strDatagram;
        bool bAnswered;
    } aCases[] = {
        {"no types: any device", probe(""), true},
        {"both types", probe("<d:Types>n:NetworkVideoTransmitter t:Device</d:Types>"), true},
        {"a default-namespace type",
         probe("<d:Types xmlns=\"http://www.onvif.org/ver10/device/wsdl\">Device</d:Types>"), true},
        {"a scope prefix", probe("", "<d:Scopes>onvif://www.onvif.org/Profile</d:Scopes>"), true},
        {"an exact scope, strcmp0",
         probe("",
               "<d:Scopes MatchBy=\"http://schemas.xmlsoap.org/ws/2005/04/discovery/strcmp0\">"
               "onvif://www.onvif.org/name/cam</d:Scopes>"),
         true},
        {"a prefix under strcmp0",
         probe("",
               "<d:Scopes MatchBy=\"http://schemas.xmlsoap.org/ws/2005/04/discovery/strcmp0\">"
               "onvif://www.onvif.org/name</d:Scopes>"),
         false},
        {"a part of a segment", probe("", "<d:Scopes>onvif://www.onvif.org/name/ca</d:Scopes>"), false},
        {"another scope", probe("", "<d:Scopes>onvif://www.onvif.org/location/roof</d:Scopes>"), false},
        {"an unknown match rule", probe("", "<d:Scopes MatchBy=\"urn:x\">onvif://www.onvif.org</d:Scopes>"), false},
        {"another type", probe("<d:Types>t:Printer</d:Types>"), false},
        {"the right name in another namespace",
         probe("<d:Types xmlns:x=\"urn:other\">x:NetworkVideoTransmitter</d:Types>"), false},
        {"an undeclared prefix", probe("<d:Types>q:Device</d:Types>"), false},
        {"no MessageID", probe("", "", ""), false},
        {"not XML", "probe me", false},
        {"entities", "<!DOCTYPE x [<!ENTITY a \"b\">]>" + probe(""), false},
        {"a Resolve naming no endpoint", resolve(), false},
        {"a Resolve of this endpoint", resolve("urn:uuid:11111111-2222-4333-8444-555555555555"), true},
        {"a Resolve of another endpoint", resolve("urn:uuid:11111111-2222-4333-8444-000000000000"), false},
        {"too large", probe("", "<d:Scopes>" + std::string(9000, 'x') + "</d:Scopes>"), false},
    };
    // This test has no listener for announcements, so the port given here is only a destination.
    // The checks rest on answer() alone.
    DiscoveryConfig st = config(9);
    std::string strError;
    // The matching rules need no socket: answer() is what the thread sends.
    ASSERT_TRUE(objDiscovery.start(st, strError)) << strError;
    // An empty answer stands for sending nothing, so each case compares "not empty" with
    // bAnswered.
    for (const Case& stCase : aCases)
        EXPECT_EQ(!objDiscovery.answer(stCase.strDatagram).empty(), stCase.bAnswered) << stCase.szWhat;
    // The table only shows that a Resolve gets some answer. This checks that it is a
    // ResolveMatches with the matching Action, and not a ProbeMatches.
    std::string strResolved = objDiscovery.answer(resolve(st.strAddress));
    EXPECT_NE(strResolved.find("<d:ResolveMatches><d:ResolveMatch><a:EndpointReference>"), std::string::npos)
        << strResolved;
    EXPECT_NE(strResolved.find("/discovery/ResolveMatches</a:Action>"), std::string::npos);
}

namespace {

// In a network namespace of its own (a child process): the loopback up and
// able to multicast, and the multicast range routed over it, so the group
// traffic stays inside. Returns a skip reason, or empty when ready.
std::string privateMulticastNetwork() {
    // Changes the network of the calling process only, which is why it runs in the forked child.
    // Threads started afterwards, such as those of Discovery, inherit the new namespace.
    if (::unshare(CLONE_NEWNET) != 0) return std::string("no network namespace: ") + std::strerror(errno);
    // A socket belongs to the namespace it was created in, so it must be opened after unshare; an
    // earlier one would configure the host's loopback.
    int nFd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq stIf{};
    std::strncpy(stIf.ifr_name, "lo", IFNAMSIZ - 1);
    // In a new namespace the loopback starts down, and without IFF_MULTICAST it would not count as
    // able to carry group traffic.
    stIf.ifr_flags = IFF_UP | IFF_LOOPBACK | IFF_RUNNING | IFF_MULTICAST;
    if (::ioctl(nFd, SIOCSIFFLAGS, &stIf) != 0) return std::string("lo cannot be set up: ") + std::strerror(errno);
    rtentry stRoute{};
    auto* pDst = reinterpret_cast<sockaddr_in*>(&stRoute.rt_dst);
    pDst->sin_family = AF_INET;
    inet_pton(AF_INET, "224.0.0.0", &pDst->sin_addr);
    auto* pMask = reinterpret_cast<sockaddr_in*>(&stRoute.rt_genmask);
    pMask->sin_family = AF_INET;
    inet_pton(AF_INET, "240.0.0.0", &pMask->sin_addr);
    stRoute.rt_flags = RTF_UP;
    // rt_dev is a pointer to non-const char, so the name needs a writable array that lives until
    // the ioctl.
    char szLo[] = "lo";
    stRoute.rt_dev = szLo;
    if (::ioctl(nFd, SIOCADDRT, &stRoute) != 0) return std::string("no multicast route: ") + std::strerror(errno);
    ::close(nFd);
    return std::string();
}

}  // namespace

// Multicast as on a camera's network, inside a namespace the test makes
// (skipped where namespaces cannot be made, as in most containers).
TEST(Discovery, MulticastProbeHelloAndByeInAPrivateNetwork) {
    // The child reports through this pipe as text: "ok", "skip: ..." or "fail: ...". Assertions
    // made in the child would be recorded in its own copy of the test state and never reach the
    // parent.
    int aPipe[2];
    ASSERT_EQ(::pipe(aPipe), 0);
    pid_t nPid = ::fork();
    ASSERT_GE(nPid, 0);
    if (nPid == 0) {
        ::close(aPipe[0]);
        // Never returns, so the code after a failed step need not handle it. _exit skips
        // destructors and exit handlers, which keeps the child from running the test program's own
        // shutdown; the kernel closes the pipe, and the parent's read loop ends.
        auto finish = [&](const std::string& p_strResult) {
            ssize_t n = ::write(aPipe[1], p_strResult.data(), p_strResult.size());
            (void)n;
            ::_exit(0);
        };
        std::string strSkip = privateMulticastNetwork();
        if (!strSkip.empty()) finish("skip: " + strSkip);
        // A listener on the group, where Hello and Bye go.
        int nListen = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        // Must be set before bind. Discovery binds port 3702 in the same namespace later, and two
        // UDP sockets can share a port only when both allow it.
        int nYes = 1;
        setsockopt(nListen, SOL_SOCKET, SO_REUSEADDR, &nYes, sizeof(nYes));
        sockaddr_in stAny{};
        stAny.sin_family = AF_INET;
        stAny.sin_port = htons(3702);
        if (::bind(nListen, reinterpret_cast<sockaddr*>(&stAny), sizeof(stAny)) != 0) finish("fail: listener bind");
        // The interface stays zero, so the kernel picks it by route, which here leads to the
        // loopback.
        ip_mreq stGroup{};
        inet_pton(AF_INET, "239.255.255.250", &stGroup.imr_multiaddr);
        if (setsockopt(nListen, IPPROTO_IP, IP_ADD_MEMBERSHIP, &stGroup, sizeof(stGroup)) != 0) finish("fail: join");
        Discovery objDiscovery;
        // The announce address built from this port is the loopback one; it is replaced by the
        // group below, along with the bind address and the multicast flag.
        DiscoveryConfig st = config(3702);
        st.strBind = "0.0.0.0";
        st.nPort = 3702;
        st.bMulticast = true;
        st.strAnnounceTo = "239.255.255.250:3702";
        std::string strError;
        if (!objDiscovery.start(st, strError)) finish("fail: " + strError);
        auto receive = [](int p_nFd, const char* p_szWanted) {
            // The group socket also hears other traffic, such as the client's own Probe between
            // Hello and Bye, so datagrams without the wanted text are passed over. Eight tries of
            // 5 s each bound the wait.
            for (int i = 0; i < 8; ++i) {
                pollfd stPoll{p_nFd, POLLIN, 0};
                if (::poll(&stPoll, 1, 5000) != 1) return false;
                char aBuf[16384];
                ssize_t n = ::recv(p_nFd, aBuf, sizeof(aBuf), 0);
                if (n > 0 && std::string(aBuf, static_cast<size_t>(n)).find(p_szWanted) != std::string::npos)
                    return true;
            }
            return false;
        };
        if (!receive(nListen, "<d:Hello>")) finish("fail: no Hello on the group");
        // A client probing the group gets its match back, unicast.
        Udp objClient;
        sockaddr_in stTo{};
        stTo.sin_family = AF_INET;
        stTo.sin_port = htons(3702);
        inet_pton(AF_INET, "239.255.255.250", &stTo.sin_addr);
        std::string strProbe = probe("<d:Types>n:NetworkVideoTransmitter</d:Types>");
        ::sendto(objClient.nFd, strProbe.data(), strProbe.size(), 0, reinterpret_cast<sockaddr*>(&stTo), sizeof(stTo));
        if (!receive(objClient.nFd, "<d:ProbeMatches>")) finish("fail: no ProbeMatches for a multicast probe");
        objDiscovery.stop();
        if (!receive(nListen, "<d:Bye>")) finish("fail: no Bye on the group");
        finish("ok");
    }
    ::close(aPipe[1]);
    // The parent's write end is closed above; while it stayed open, the read loop would never see
    // the end of the pipe.
    std::string strResult;
    char aBuf[512];
    ssize_t n;
    while ((n = ::read(aPipe[0], aBuf, sizeof(aBuf))) > 0) strResult.append(aBuf, static_cast<size_t>(n));
    ::close(aPipe[0]);
    // Reaps the child; the status itself is not judged. A child that died early leaves strResult
    // empty, which fails the comparison with "ok".
    int nStatus = 0;
    ::waitpid(nPid, &nStatus, 0);
    if (strResult.compare(0, 5, "skip:") == 0) GTEST_SKIP() << "multicast test skipped: " << strResult;
    EXPECT_EQ(strResult, "ok");
}
