// SPDX-License-Identifier: Apache-2.0
// The Event service's pull points: ONVIF event messages made from the
// controllers' change events, kept per subscription within bounds (so many
// subscriptions and few messages each; past either the oldest go), and
// ended at their termination time whether or not anyone pulls.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include "onvif/Service.h"

namespace onvifsoap {

inline constexpr char NS_TEV[] = "http://www.onvif.org/ver10/events/wsdl";
inline constexpr char NS_WSNT[] = "http://docs.oasis-open.org/wsn/b-2";
inline constexpr char NS_WSA2005[] = "http://www.w3.org/2005/08/addressing";
inline constexpr char NS_TNS1[] = "http://www.onvif.org/ver10/topics";

// One event topic: its path under tns1: and whether its messages are a
// property's (Initialized at a subscription's start and at a
// synchronization point, then Changed).
struct Topic {
    const char* szPath;  // "VideoSource/ImagingSettings"
    bool bProperty;
    const char* szData;  // the Data items' descriptions (GetEventProperties)
};
const std::vector<Topic>& eventTopics();

class Events {
public:
    explicit Events(const ServiceConfig& p_stConfig) : m_stConfig(p_stConfig) {}

    void publish(size_t p_nChannel, const SensorEvent& p_stEvent);
    // Current scheme of a channel, as its first property value, and its
    // presets (the schemes' tokens).
    void knowScheme(size_t p_nChannel, int p_nScheme, const std::vector<onvifmap::Preset>& p_vecPresets);
    void stop();

    // A new subscription to the topics p_vecFilter (paths or prefixes;
    // empty: all), ending at p_nEnd; its id, or "" when nSubscriptionsMax
    // are live.
    std::string create(const std::vector<std::string>& p_vecFilter, time_t p_nEnd);
    enum class Pull { Ok, Unknown, Busy };
    // Waits up to p_nWaitMs for messages; at most p_nLimit taken. The
    // subscription lives at least p_nWaitS after the answer.
    Pull pull(const std::string& p_strId, int p_nWaitMs, size_t p_nLimit, std::vector<std::string>& p_vecOut,
              time_t& p_nEnd);
    bool renew(const std::string& p_strId, time_t p_nEnd);
    bool unsubscribe(const std::string& p_strId);
    // Queues the properties' Initialized messages again.
    bool synchronize(const std::string& p_strId);
    size_t live();  // subscriptions not yet ended (tests)

private:
    struct Subscription {
        std::vector<std::string> vecFilter;
        time_t nEnd = 0;
        std::deque<std::shared_ptr<const std::string>> dqMessages;
        bool bPulling = false;
        bool bEnded = false;  // unsubscribed while a pull waited
    };
    struct Property {
        int nScheme = -1;
        int nDayNight = -1;
        std::vector<onvifmap::Preset> vecPresets;
    };
    static std::string presetToken(const Property& p_stProperty, int p_nScheme);
    void expire();  // under m_objLock
    void queue(const char* p_szTopic, std::shared_ptr<const std::string> p_pMessage);
    void initialize(Subscription& p_stSub);  // under m_objLock
    std::string message(size_t p_nChannel, const char* p_szTopic, const char* p_szOperation,
                        const std::string& p_strData) const;
    static bool wanted(const Subscription& p_stSub, const char* p_szTopic);

    const ServiceConfig& m_stConfig;
    std::mutex m_objLock;
    std::condition_variable m_objWake;
    std::map<std::string, Subscription> m_mapSubs;
    std::map<size_t, Property> m_mapProperties;
    bool m_bStopped = false;
    uint64_t m_nNext = 0;
};

// xs:dateTime of a time ("2026-12-25T18:00:00Z").
std::string utcText(time_t p_nTime);

}  // namespace onvifsoap
