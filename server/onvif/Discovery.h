// SPDX-License-Identifier: Apache-2.0
// WS-Discovery (2005/04, as ONVIF uses it) for the ONVIF service: Probe
// answered with a ProbeMatch carrying the service address and scopes, Hello
// sent when it starts and Bye when it stops. UDP on port 3702, the
// multicast group 239.255.255.250 off the loopback.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace onvifsoap {

struct DiscoveryConfig {
    std::string strAddress = "urn:uuid:00000000-0000-0000-0000-000000000000";  // the endpoint reference
    // The device service's URL. "{host}" in it stands for this device's
    // address as the one asking reaches it (a service on every address).
    std::string strXAddr;
    std::vector<std::string> vecScopes;
    std::string strBind = "0.0.0.0";  // the address probes arrive at
    int nPort = 3702;                 // 0: a free port (tests)
    bool bMulticast = true;           // join 239.255.255.250 (off the loopback)
    // Where Hello and Bye go: "239.255.255.250:3702", or a host:port.
    std::string strAnnounceTo = "239.255.255.250:3702";
    unsigned nAnswersPerSecond = 50;  // more probes than this go unanswered
};

class Discovery {
public:
    Discovery() = default;
    ~Discovery();
    Discovery(const Discovery&) = delete;
    Discovery& operator=(const Discovery&) = delete;

    // Binds, sends Hello and answers probes on a thread of its own; false
    // with p_strError set when the socket cannot be had.
    bool start(const DiscoveryConfig& p_stConfig, std::string& p_strError);
    // Sends Bye and stops; from any thread, once or more.
    void stop();
    int port() const { return m_nPort; }
    // The configuration answer() uses, without a socket (tests, fuzzing).
    void configure(const DiscoveryConfig& p_stConfig) { m_stConfig = p_stConfig; }

    // The answer to one datagram (empty: none), for the tests and the fuzz
    // target: a Probe whose types and scopes match gets a ProbeMatches.
    std::string answer(const std::string& p_strDatagram, const std::string& p_strFrom = "127.0.0.1:3702");
    std::string hello();
    std::string bye();

private:
    void run();
    void send(const std::string& p_strText, const std::string& p_strTo);
    std::string announcement(const char* p_szKind, const std::string& p_strXAddr);
    // strXAddr with "{host}" made the address this device reaches p_strTo from.
    std::string xaddrToward(const std::string& p_strTo) const;
    DiscoveryConfig m_stConfig;
    int m_nSocket = -1;
    int m_aWake[2] = {-1, -1};
    int m_nPort = 0;
    std::thread m_objThread;
    std::atomic<uint64_t> m_nMessage{0};
    uint64_t m_nInstance = 0;
};

// "urn:uuid:..." from random bytes.
std::string discoveryUuid();

}  // namespace onvifsoap
