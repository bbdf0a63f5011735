// SPDX-License-Identifier: Apache-2.0
// The Event service: pull-point subscriptions (WS-BaseNotification's
// messages as ONVIF profiles them) whose messages are the controllers'
// change events: a setting changed, the day/night state, the scheme (the
// imaging preset) now current.
#include "onvif/Events.h"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include "auth/Crypto.h"
#include "onvif/Ops.h"

namespace onvifsoap {

namespace {

// Holds change messages in a queue per client until that client asks for them. publish() turns a
// controller's event into XML, queue() adds it to the subscriptions whose filter wants it, and
// pull() sleeps on m_objWake until its own queue has something or the wait ends. m_objLock guards
// the subscriptions and the last known state of each channel, from which initialize() fills a new
// or resynchronized queue. No timer removes old subscriptions; methods that use the map call
// expire() under the lock. The functions after the class read SOAP requests, call these methods
// and write responses or faults.
const char* const TOPIC_SETTING = "VideoSource/ImagingSettings";
const char* const TOPIC_DAY_NIGHT = "VideoSource/DayNight";
const char* const TOPIC_PRESET = "VideoSource/ImagingPreset";
const char* const DIALECT = "http://www.onvif.org/ver10/tev/topicExpression/ConcreteSet";
const char* const SUBSCRIPTION = "Subscription_";

// The ONVIF field a key's value shows in, or null.
const char* fieldOf(u32 p_nKey) {
    // Built once, on the first call, and just read afterwards, so threads need no lock here. When
    // a key stands in the table twice, emplace() keeps the first row.
    static const std::map<u32, const char*> s_map = [] {
        std::map<u32, const char*> map;
        for (const onvifmap::FieldRow& stRow : onvifmap::fieldTable()) map.emplace(stRow.nKey, stRow.szPath);
        return map;
    }();
    auto it = s_map.find(p_nKey);
    return it == s_map.end() ? nullptr : it->second;
}

// The value is escaped but the name is not, so names have to be plain literals.
std::string item(const char* p_szName, const std::string& p_strValue) {
    return std::string("<tt:SimpleItem Name=\"") + p_szName + "\" Value=\"" + esc(p_strValue) + "\"/>";
}

// "PT60S" or an absolute xs:dateTime: the time it names, or -1.
time_t terminationOf(const std::string& p_strText, time_t p_nNow) {
    double dSeconds = 0;
    // A duration counts from p_nNow: at 1000, "PT60S" gives 1060. The cast drops part seconds.
    if (!p_strText.empty() && p_strText[0] == 'P') {
        if (!onvifmap::durationSeconds(p_strText, dSeconds)) return -1;
        return p_nNow + static_cast<time_t>(dSeconds);
    }
    struct tm stTm = {};
    int nChars = 0;
    // The %n stores how many characters were read, 19 for a full date and time, and does not count
    // among the 6 fields. What follows them is examined below.
    if (std::sscanf(p_strText.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &stTm.tm_year, &stTm.tm_mon, &stTm.tm_mday,
                    &stTm.tm_hour, &stTm.tm_min, &stTm.tm_sec, &nChars) != 6)
        return -1;
    std::string strRest = p_strText.substr(static_cast<size_t>(nChars));
    // Part seconds are dropped: ".25Z" becomes "Z". With nothing after the digits the rest is
    // empty and fails the zone test.
    if (!strRest.empty() && strRest[0] == '.') {
        size_t nEnd = strRest.find_first_not_of("0123456789", 1);
        strRest = nEnd == std::string::npos ? "" : strRest.substr(nEnd);
    }
    if (strRest != "Z" && strRest != "+00:00" && strRest != "-00:00") return -1;  // UTC, as ONVIF asks
    // struct tm counts years from 1900 and months from 0. timegm() reads the fields as UTC, where
    // mktime() would apply the local time zone.
    stTm.tm_year -= 1900;
    stTm.tm_mon -= 1;
    return timegm(&stTm);
}

}  // namespace

std::string utcText(time_t p_nTime) {
    char szBuf[32];
    struct tm stTm;
    // The _r form fills the caller's struct; gmtime() would use a buffer that threads share.
    gmtime_r(&p_nTime, &stTm);
    std::strftime(szBuf, sizeof(szBuf), "%Y-%m-%dT%H:%M:%SZ", &stTm);
    return szBuf;
}

// eventProperties() advertises this list and filterOf() checks clients' filters against it, so a
// new topic has to be added here to be seen or selected. Paths must begin with "VideoSource/",
// which eventProperties() cuts off. The flag is true for topics with a lasting state that
// initialize() can send again.
const std::vector<Topic>& eventTopics() {
    static const std::vector<Topic> s_vec = {
        {TOPIC_SETTING, false,
         "<tt:SimpleItemDescription Name=\"Setting\" Type=\"xs:string\"/>"
         "<tt:SimpleItemDescription Name=\"Key\" Type=\"xs:int\"/>"
         "<tt:SimpleItemDescription Name=\"Value\" Type=\"xs:int\"/>"},
        {TOPIC_DAY_NIGHT, true, "<tt:SimpleItemDescription Name=\"IsNight\" Type=\"xs:boolean\"/>"},
        {TOPIC_PRESET, true, "<tt:SimpleItemDescription Name=\"PresetToken\" Type=\"tt:ReferenceToken\"/>"},
    };
    return s_vec;
}

// A null p_szOperation leaves out PropertyOperation, as for a setting, which is an event without a
// lasting state. p_strData is inserted as finished XML. No lock is taken here, so initialize() can
// call this with m_objLock held and publish() without it.
std::string Events::message(size_t p_nChannel, const char* p_szTopic, const char* p_szOperation,
                            const std::string& p_strData) const {
    std::string strOut = std::string("<wsnt:NotificationMessage><wsnt:Topic Dialect=\"") + DIALECT +
                         "\">tns1:" + p_szTopic + "</wsnt:Topic><wsnt:Message><tt:Message UtcTime=\"" +
                         utcText(m_stConfig.fnNow()) + "\"";
    if (p_szOperation) strOut += std::string(" PropertyOperation=\"") + p_szOperation + "\"";
    return strOut + "><tt:Source>" + item("VideoSourceToken", channelToken("VideoSource_", p_nChannel)) +
           "</tt:Source><tt:Data>" + p_strData + "</tt:Data></tt:Message></wsnt:Message></wsnt:NotificationMessage>";
}

// The cases take m_objLock inside their own blocks and release it on leaving them, because queue()
// locks it again. std::mutex is not recursive, so a guard that lived until that call would
// deadlock.
void Events::publish(size_t p_nChannel, const SensorEvent& p_stEvent) {
    const char* szTopic = nullptr;
    std::string strData;
    switch (p_stEvent.kind) {
    case SNS_EVENT_VALUE: {
        // A switch's or a reset's values are told by the preset's message.
        if (!p_stEvent.stored || p_stEvent.origin == SNS_ORIGIN_SWITCH || p_stEvent.origin == SNS_ORIGIN_RESET) return;
        {
            // Nobody listens: no message is made.
            std::lock_guard<std::mutex> objGuard(m_objLock);
            if (m_mapSubs.empty()) return;
        }
        szTopic = TOPIC_SETTING;
        // A key without a row in the field table is still reported: Setting is then empty and Key
        // tells which it was.
        const char* szField = fieldOf(p_stEvent.key);
        strData = item("Setting", szField ? szField : "") + item("Key", std::to_string(p_stEvent.key)) +
                  item("Value", std::to_string(p_stEvent.value));
        break;
    }
    case SNS_EVENT_DAY_NIGHT: {
        std::lock_guard<std::mutex> objGuard(m_objLock);
        // Recorded even when nobody is subscribed, so that a later subscriber starts with the
        // current state.
        m_mapProperties[p_nChannel].nDayNight = p_stEvent.dnState != 0;
        szTopic = TOPIC_DAY_NIGHT;
        strData = item("IsNight", boolText(p_stEvent.dnState != 0));
        break;
    }
    case SNS_EVENT_SWITCH: {
        std::lock_guard<std::mutex> objGuard(m_objLock);
        Property& stProperty = m_mapProperties[p_nChannel];
        stProperty.nScheme = p_stEvent.to;
        szTopic = TOPIC_PRESET;
        // The token is looked up while the lock is held, as knowScheme() may replace the preset
        // list from another thread.
        strData = item("PresetToken", presetToken(stProperty, p_stEvent.to));
        break;
    }
    default: return;
    }
    bool bProperty = szTopic != TOPIC_SETTING;
    queue(szTopic,
          std::make_shared<const std::string>(message(p_nChannel, szTopic, bProperty ? "Changed" : nullptr, strData)));
}

// Records the state without queuing a message: present subscribers hear nothing, while
// initialize() reports it to those that subscribe or synchronize later.
void Events::knowScheme(size_t p_nChannel, int p_nScheme, const std::vector<onvifmap::Preset>& p_vecPresets) {
    std::lock_guard<std::mutex> objGuard(m_objLock);
    Property& stProperty = m_mapProperties[p_nChannel];
    stProperty.nScheme = p_nScheme;
    stProperty.vecPresets = p_vecPresets;
}

std::string Events::presetToken(const Property& p_stProperty, int p_nScheme) {
    // The presets' own tokens (the factory scheme's is "Factory").
    for (const onvifmap::Preset& stPreset : p_stProperty.vecPresets)
        if (stPreset.nScheme == p_nScheme) return stPreset.strToken;
    // Scheme 3 without a preset in the list becomes "Scheme3"; a negative scheme gives an empty
    // token.
    return p_nScheme >= 0 ? "Scheme" + std::to_string(p_nScheme) : "";
}

void Events::queue(const char* p_szTopic, std::shared_ptr<const std::string> p_pMessage) {
    std::lock_guard<std::mutex> objGuard(m_objLock);
    // Runs before the loop, so that nothing is queued for a subscription whose time is over.
    expire();
    bool bAny = false;
    for (auto& stEntry : m_mapSubs) {
        Subscription& stSub = stEntry.second;
        if (stSub.bEnded || !wanted(stSub, p_szTopic)) continue;
        // A full queue gives up its oldest message: with room for three, a b c becomes b c d. A
        // client that stops pulling thus cannot make memory grow without limit.
        if (stSub.dqMessages.size() >= m_stConfig.nMessagesMax) stSub.dqMessages.pop_front();
        // The queues share one text through the pointer; it is copied when pull() hands it out.
        stSub.dqMessages.push_back(p_pMessage);
        bAny = true;
    }
    // All waiting pulls share one condition variable, so notify_one() might wake one whose queue
    // is still empty. Those with nothing to deliver go back to sleep.
    if (bAny) m_objWake.notify_all();
}

bool Events::wanted(const Subscription& p_stSub, const char* p_szTopic) {
    // An empty filter means the client asked for no selection and gets all topics.
    if (p_stSub.vecFilter.empty()) return true;
    const std::string strTopic = p_szTopic;
    // A filter also takes in the topics below it: "VideoSource" matches "VideoSource/DayNight".
    // The slash is part of the comparison, so "VideoSource/Day" does not.
    for (const std::string& strWanted : p_stSub.vecFilter)
        if (strTopic == strWanted || strTopic.compare(0, strWanted.size() + 1, strWanted + "/") == 0) return true;
    return false;
}

// The caller must hold m_objLock. The current states go behind whatever is already queued, and if
// that exceeds nMessagesMax the oldest messages are dropped.
void Events::initialize(Subscription& p_stSub) {
    for (const auto& stEntry : m_mapProperties) {
        // A negative value means the state is not known yet, and no message is made up for it.
        if (stEntry.second.nScheme >= 0 && wanted(p_stSub, TOPIC_PRESET))
            p_stSub.dqMessages.push_back(std::make_shared<const std::string>(
                message(stEntry.first, TOPIC_PRESET, "Initialized",
                        item("PresetToken", presetToken(stEntry.second, stEntry.second.nScheme)))));
        if (stEntry.second.nDayNight >= 0 && wanted(p_stSub, TOPIC_DAY_NIGHT))
            p_stSub.dqMessages.push_back(std::make_shared<const std::string>(message(
                stEntry.first, TOPIC_DAY_NIGHT, "Initialized", item("IsNight", boolText(stEntry.second.nDayNight)))));
    }
    while (p_stSub.dqMessages.size() > m_stConfig.nMessagesMax) p_stSub.dqMessages.pop_front();
}

// The caller must hold m_objLock. A subscription is over in the very second nEnd names. One with a
// waiting pull is kept, because pull() holds a reference to the entry while it sleeps; the first
// call after that pull returns can remove it.
void Events::expire() {
    const time_t nNow = m_stConfig.fnNow();
    for (auto it = m_mapSubs.begin(); it != m_mapSubs.end();) {
        if ((it->second.bEnded || it->second.nEnd <= nNow) && !it->second.bPulling)
            it = m_mapSubs.erase(it);
        else
            ++it;
    }
}

void Events::stop() {
    std::lock_guard<std::mutex> objGuard(m_objLock);
    // The flag stays set, so waiting pulls return now and later ones answer without sleeping.
    m_bStopped = true;
    m_objWake.notify_all();
}

std::string Events::create(const std::vector<std::string>& p_vecFilter, time_t p_nEnd) {
    std::string strBytes;
    // The random bytes are read before the lock is taken, so a slow source does not hold up
    // publish(). The empty id tells the caller that no subscription was made.
    if (!authRandomBytes(8, strBytes)) return "";
    std::lock_guard<std::mutex> objGuard(m_objLock);
    expire();
    // Counted after expire(), so places of ended subscriptions are free again.
    if (m_mapSubs.size() >= m_stConfig.nSubscriptionsMax) return "";
    // A number no other client can guess, so one client cannot pull or end
    // another's subscription.
    std::string strId = std::to_string(++m_nNext) + "_" + authHex(strBytes);
    Subscription& stSub = m_mapSubs[strId];
    stSub.vecFilter = p_vecFilter;
    stSub.nEnd = p_nEnd;
    // The first pull therefore finds the known states waiting and need not sleep until something
    // changes.
    initialize(stSub);
    return strId;
}

// The lock is given up during the wait, so publish() can add messages and unsubscribe() can end
// the subscription meanwhile. Ok with an empty p_vecOut is the normal result of a wait in which
// nothing happened.
Events::Pull Events::pull(const std::string& p_strId, int p_nWaitMs, size_t p_nLimit,
                          std::vector<std::string>& p_vecOut, time_t& p_nEnd) {
    std::unique_lock<std::mutex> objGuard(m_objLock);
    expire();
    auto it = m_mapSubs.find(p_strId);
    if (it == m_mapSubs.end() || it->second.bEnded) return Pull::Unknown;
    // Two pulls on one queue would split its messages between them, and the first to finish would
    // clear the flag that protects the entry for the other.
    if (it->second.bPulling) return Pull::Busy;
    it->second.bPulling = true;
    // A steady clock keeps the wait's length right when the system time is set, unlike fnNow(),
    // which the end times use.
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(p_nWaitMs);
    // The map's entries stay put while this pull holds its flag.
    Subscription& stSub = it->second;
    // The condition is tested before sleeping, so messages already queued are returned at once,
    // and again after each wake, as a wake may be meant for another subscription.
    m_objWake.wait_until(objGuard, tEnd, [&] { return m_bStopped || stSub.bEnded || !stSub.dqMessages.empty(); });
    // What exceeds the limit stays queued for the next pull: with 5 messages and a limit of 2, 3
    // remain.
    while (!stSub.dqMessages.empty() && p_vecOut.size() < p_nLimit) {
        p_vecOut.push_back(*stSub.dqMessages.front());
        stSub.dqMessages.pop_front();
    }
    // From here expire() may erase the entry, so stSub is valid just until the lock is released.
    stSub.bPulling = false;
    // Alive at least the wait's length after this answer.
    stSub.nEnd = std::max(stSub.nEnd, m_stConfig.fnNow() + (p_nWaitMs + 999) / 1000);
    // Above, adding 999 rounds the wait up to whole seconds, so 1500 ms count as 2 s; max() keeps
    // an end that was already later.
    p_nEnd = stSub.nEnd;
    return Pull::Ok;
}

bool Events::renew(const std::string& p_strId, time_t p_nEnd) {
    std::lock_guard<std::mutex> objGuard(m_objLock);
    expire();
    auto it = m_mapSubs.find(p_strId);
    if (it == m_mapSubs.end() || it->second.bEnded) return false;
    // The new end replaces the old one even when it is earlier, so a client can also shorten its
    // subscription.
    it->second.nEnd = p_nEnd;
    return true;
}

bool Events::unsubscribe(const std::string& p_strId) {
    std::lock_guard<std::mutex> objGuard(m_objLock);
    expire();
    auto it = m_mapSubs.find(p_strId);
    if (it == m_mapSubs.end() || it->second.bEnded) return false;
    // Erasing the entry now would leave the waiting pull with a dangling reference, so it is just
    // marked. Other calls treat a marked entry as unknown.
    if (it->second.bPulling) {
        // The waiting pull answers now and the subscription ends after it.
        it->second.bEnded = true;
        // With the queue cleared, the woken pull returns Ok and no messages.
        it->second.dqMessages.clear();
        m_objWake.notify_all();
        return true;
    }
    m_mapSubs.erase(it);
    return true;
}

bool Events::synchronize(const std::string& p_strId) {
    std::lock_guard<std::mutex> objGuard(m_objLock);
    expire();
    auto it = m_mapSubs.find(p_strId);
    if (it == m_mapSubs.end() || it->second.bEnded) return false;
    // The states are added to the queue, so a pull already waiting on this subscription can
    // deliver them.
    initialize(it->second);
    if (!it->second.dqMessages.empty()) m_objWake.notify_all();
    return true;
}

// An ended subscription still counts while its last pull has not returned.
size_t Events::live() {
    std::lock_guard<std::mutex> objGuard(m_objLock);
    expire();
    return m_mapSubs.size();
}

// ---- the operations ----

namespace {

// The subscription a request is for: its path's last part, or a WS-Addressing
// To header naming one.
std::string subscriptionOf(const Service::Call& p_stCall) {
    auto idOf = [](const std::string& p_strText) {
        // A path ending in "Subscription_3_ab" gives "3_ab". The text is not checked further; an
        // id that does not exist is found out by the map lookup.
        size_t nAt = p_strText.rfind(SUBSCRIPTION);
        return nAt == std::string::npos ? std::string() : p_strText.substr(nAt + std::strlen(SUBSCRIPTION));
    };
    // The path comes first, and the header is read just when the path names no subscription.
    std::string strId = idOf(p_stCall.stRequest.strPath);
    if (strId.empty() && p_stCall.pHeader != nullptr)
        if (const XNode* pTo = p_stCall.pHeader->child(NS_WSA2005, "To")) strId = idOf(pTo->trimmed());
    if (strId.empty()) fail("env:Sender", "ter:InvalidArgVal", "ter:NoSubscription", "no subscription named");
    return strId;
}

// The noreturn mark lets callers use this in place of a return value.
[[noreturn]] void unknownSubscription(const Service::Call& p_stCall) {
    Fault stFault;
    stFault.strSubcode = "ter:InvalidArgVal";
    stFault.strDetail = "ter:NoSubscription";
    stFault.strReason = "no such subscription (ended, or never made)";
    stFault.strDetailXml =
        "<wsrf-r:ResourceUnknownFault xmlns:wsrf-r=\"http://docs.oasis-open.org/wsrf/r-2\">"
        "<wsrf-bf:Timestamp xmlns:wsrf-bf=\"http://docs.oasis-open.org/wsrf/bf-2\">" +
        utcText(p_stCall.stConfig.fnNow()) + "</wsrf-bf:Timestamp></wsrf-r:ResourceUnknownFault>";
    throw FaultError(stFault);
}

// A termination time part (absent: p_nDefault seconds from now), held to
// the longest a client may ask.
time_t termination(const Service::Call& p_stCall, const XNode* p_pPart, int p_nDefault) {
    // The clock is read once, so the default, the test for a past time and the limit all rest on
    // the same second.
    const time_t nNow = p_stCall.stConfig.fnNow();
    time_t nEnd = nNow + p_nDefault;
    if (p_pPart != nullptr) {
        nEnd = terminationOf(p_pPart->trimmed(), nNow);
        if (nEnd < 0) failArg("the termination time is neither an xs:duration nor a UTC xs:dateTime");
        if (nEnd <= nNow) failArg("the termination time has passed");
    }
    // Too long a time is shortened, not refused: 7200 s asked with a limit of 3600 gives 3600. The
    // client learns the granted end from the response.
    return std::min(nEnd, nNow + static_cast<time_t>(p_stCall.stConfig.nTerminationMax));
}

// The device's own time goes along with the end, so a client whose clock differs can work out how
// long is left. p_szPrefix selects the namespace: "tev" for pulled messages, "wsnt" for creating
// and renewing.
std::string times(const Service::Call& p_stCall, const char* p_szPrefix, time_t p_nEnd) {
    return std::string("<") + p_szPrefix + ":CurrentTime>" + utcText(p_stCall.stConfig.fnNow()) + "</" + p_szPrefix +
           ":CurrentTime><" + p_szPrefix + ":TerminationTime>" + utcText(p_nEnd) + "</" + p_szPrefix +
           ":TerminationTime>";
}

std::string capabilities(Service::Call& p_stCall) {
    return "<tev:GetServiceCapabilitiesResponse><tev:Capabilities WSSubscriptionPolicySupport=\"false\" "
           "WSPausableSubscriptionManagerInterfaceSupport=\"false\" MaxNotificationProducers=\"0\" MaxPullPoints=\"" +
           std::to_string(p_stCall.stConfig.nSubscriptionsMax) +
           "\" PersistentNotificationStorage=\"false\"/></tev:GetServiceCapabilitiesResponse>";
}

std::string eventProperties(Service::Call&) {
    std::string strTopics;
    // Topics under VideoSource: one tns1:VideoSource element around them.
    for (const Topic& stTopic : eventTopics()) {
        // Leaves "DayNight" of "VideoSource/DayNight" as the element name. A path shorter than the
        // prefix would make substr() throw.
        std::string strLeaf = std::string(stTopic.szPath).substr(std::strlen("VideoSource/"));
        strTopics += "<" + strLeaf + " wstop:topic=\"true\"><tt:MessageDescription IsProperty=\"" +
                     boolText(stTopic.bProperty) +
                     "\"><tt:Source><tt:SimpleItemDescription Name=\"VideoSourceToken\" Type=\"tt:ReferenceToken\"/>"
                     "</tt:Source><tt:Data>" +
                     stTopic.szData + "</tt:Data></tt:MessageDescription></" + strLeaf + ">";
    }
    return std::string(
               "<tev:GetEventPropertiesResponse>"
               "<tev:TopicNamespaceLocation>http://www.onvif.org/onvif/ver10/topics/topicns.xml"
               "</tev:TopicNamespaceLocation><wsnt:FixedTopicSet>true</wsnt:FixedTopicSet>"
               "<wstop:TopicSet><tns1:VideoSource>") +
           strTopics + "</tns1:VideoSource></wstop:TopicSet><wsnt:TopicExpressionDialect>" + DIALECT +
           "</wsnt:TopicExpressionDialect><wsnt:TopicExpressionDialect>"
           "http://docs.oasis-open.org/wsnt/t-1/TopicExpression/ConcreteSet</wsnt:TopicExpressionDialect>"
           "<tt:MessageContentSchemaLocation>http://www.onvif.org/onvif/ver10/schema/onvif.xsd"
           "</tt:MessageContentSchemaLocation></tev:GetEventPropertiesResponse>";
}

// A Filter's TopicExpression as topic paths under tns1: ("a|b", "x//." and
// "x/y" forms); a topic this camera has not, or a content filter, refused.
std::vector<std::string> filterOf(const XNode* p_pFilter) {
    std::vector<std::string> vecOut;
    // An empty list means no filter to wanted(), so a request without a Filter gets all topics.
    if (p_pFilter == nullptr) return vecOut;
    for (const XNode& stPart : p_pFilter->vecChildren) {
        if (stPart.strLocal != "TopicExpression")
            failArg("only TopicExpression filters are served, not " + stPart.strLocal);
        // The added bar closes the last alternative, so the loop handles "a|b" and a single "a"
        // alike.
        std::string strText = stPart.trimmed() + "|";
        size_t nStart = 0;
        for (size_t nBar = strText.find('|'); nBar != std::string::npos; nBar = strText.find('|', nStart)) {
            std::string strOne = strText.substr(nStart, nBar - nStart);
            nStart = nBar + 1;
            // For blank text find_first_not_of() returns npos and the whole string is erased. The
            // empty result has no colon and is refused below.
            strOne.erase(0, strOne.find_first_not_of(" \t\r\n"));
            strOne.erase(strOne.find_last_not_of(" \t\r\n") + 1);
            // "tns1:VideoSource//." asks for a topic and all below it. As wanted() already
            // includes those, cutting off the last three characters is enough.
            if (strOne.size() >= 3 && strOne.compare(strOne.size() - 3, 3, "//.") == 0)
                strOne.resize(strOne.size() - 3);
            std::string strNs, strLocal;
            size_t nColon = strOne.find(':');
            // The prefix is resolved in the element it was written in, so clients may call the
            // namespace something other than tns1. Just the part before the first slash is a
            // prefixed name, hence the cut.
            if (nColon == std::string::npos || !stPart.resolve(strOne.substr(0, strOne.find('/')), strNs, strLocal) ||
                strNs != NS_TNS1)
                failArg("topic '" + strOne + "' is not one of this camera's (tns1:VideoSource/...)");
            std::string strPath = strOne.substr(nColon + 1);
            bool bKnown = false;
            // Accepts a full topic path or a parent of one, by the same slash rule as wanted();
            // otherwise a filter could be accepted that never matches.
            for (const Topic& stTopic : eventTopics())
                bKnown = bKnown || strPath == stTopic.szPath ||
                         std::string(stTopic.szPath).compare(0, strPath.size() + 1, strPath + "/") == 0;
            if (!bKnown) failArg("topic '" + strOne + "' is not one of this camera's");
            vecOut.push_back(strPath);
        }
    }
    return vecOut;
}

std::string createPullPoint(Service::Call& p_stCall) {
    const XNode* pFilter = p_stCall.stOp.part("Filter");
    // Filter and end time are checked before create(), so a faulty request takes up no pull point.
    std::vector<std::string> vecFilter = filterOf(pFilter);
    time_t nEnd = termination(p_stCall, p_stCall.stOp.part("InitialTerminationTime"), 60);
    std::string strId = p_stCall.objEvents.create(vecFilter, nEnd);
    if (strId.empty())
        fail("env:Receiver", "ter:Action", "ter:TooManySubscriptions",
             "all " + std::to_string(p_stCall.stConfig.nSubscriptionsMax) + " pull points are in use");
    // The id becomes the end of the subscription's own address, where subscriptionOf() finds it in
    // later requests.
    return "<tev:CreatePullPointSubscriptionResponse><tev:SubscriptionReference>" +
           el("wsa:Address", p_stCall.xaddr((SUBSCRIPTION + strId).c_str())) + "</tev:SubscriptionReference>" +
           times(p_stCall, "wsnt", nEnd) + "</tev:CreatePullPointSubscriptionResponse>";
}

std::string pullMessages(Service::Call& p_stCall) {
    std::string strId = subscriptionOf(p_stCall);
    const XNode* pTimeout = p_stCall.stOp.part("Timeout");
    const XNode* pLimit = p_stCall.stOp.part("MessageLimit");
    double dWait = 0;
    if (pTimeout == nullptr || !onvifmap::durationSeconds(pTimeout->trimmed(), dWait))
        failArg("PullMessages needs a Timeout (xs:duration)");
    const std::string strLimit = pLimit ? pLimit->trimmed() : "";
    // The tests run left to right, so std::stol() sees nothing but one to nine digits. Nine is the
    // bound because 999999999 fits even a 32-bit long and cannot overflow.
    if (strLimit.empty() || strLimit.size() > 9 || strLimit.find_first_not_of("0123456789") != std::string::npos ||
        std::stol(strLimit) < 1)
        failArg("PullMessages needs a MessageLimit of 1 or more");
    // More than a subscription keeps is no fault: it answers what it has.
    const long nLimit = std::stol(strLimit);
    // Refused, not shortened like a termination time, and the fault names the limits so that the
    // client can ask again within them. Testing before the conversion to milliseconds also bounds
    // the int passed to pull().
    if (dWait > p_stCall.stConfig.nPullWaitMax) {
        Fault stFault;
        stFault.strSubcode = "ter:InvalidArgVal";
        stFault.strReason = "the Timeout is longer than " + std::to_string(p_stCall.stConfig.nPullWaitMax) + " s";
        stFault.strDetailXml = "<tev:PullMessagesFaultResponse>" +
                               el("tev:MaxTimeout", onvifmap::secondsDuration(p_stCall.stConfig.nPullWaitMax)) +
                               el("tev:MaxMessageLimit", std::to_string(p_stCall.stConfig.nMessagesMax)) +
                               "</tev:PullMessagesFaultResponse>";
        throw FaultError(stFault);
    }
    std::vector<std::string> vecMessages;
    time_t nEnd = 0;
    // Holds the calling thread for up to the whole wait; a Timeout of 1.5 s is passed as 1500.
    Events::Pull eResult =
        p_stCall.objEvents.pull(strId, static_cast<int>(dWait * 1000), static_cast<size_t>(nLimit), vecMessages, nEnd);
    if (eResult == Events::Pull::Unknown) unknownSubscription(p_stCall);
    if (eResult == Events::Pull::Busy)
        fail("env:Receiver", "ter:Action", "ter:UnableToGetMessages",
             "another PullMessages waits on this subscription");
    std::string strOut = "<tev:PullMessagesResponse>" + times(p_stCall, "tev", nEnd);
    // The messages were escaped when they were made and are joined as they are; escaping them
    // again would ruin the XML.
    for (const std::string& strMessage : vecMessages) strOut += strMessage;
    return strOut + "</tev:PullMessagesResponse>";
}

std::string renew(Service::Call& p_stCall) {
    std::string strId = subscriptionOf(p_stCall);
    const XNode* pTime = p_stCall.stOp.part("TerminationTime");
    if (pTime == nullptr) failArg("Renew needs a TerminationTime");
    // termination() has already held the time to the limit, so the response below names the end
    // that renew() stored.
    time_t nEnd = termination(p_stCall, pTime, 60);
    if (!p_stCall.objEvents.renew(strId, nEnd)) unknownSubscription(p_stCall);
    return "<wsnt:RenewResponse>" + times(p_stCall, "wsnt", nEnd) + "</wsnt:RenewResponse>";
}

std::string unsubscribe(Service::Call& p_stCall) {
    // The id is read first, so a request that names no subscription gets a fault of its own, apart
    // from the one for an id that is not in the map.
    if (!p_stCall.objEvents.unsubscribe(subscriptionOf(p_stCall))) unknownSubscription(p_stCall);
    return "<wsnt:UnsubscribeResponse/>";
}

std::string synchronizationPoint(Service::Call& p_stCall) {
    if (!p_stCall.objEvents.synchronize(subscriptionOf(p_stCall))) unknownSubscription(p_stCall);
    return "<tev:SetSynchronizationPointResponse/>";
}

}  // namespace

// Ties each operation's namespace and name to the access it needs and the function that runs it.
// Renew and Unsubscribe stand under NS_WSNT, not NS_TEV, so a lookup by name alone would not tell
// the services apart. GetServiceCapabilities is the one entry open before authentication.
const std::vector<Operation>& eventOperations() {
    static const std::vector<Operation> s_vec = {
        {NS_TEV, "GetServiceCapabilities", Access::PreAuth, capabilities, true},
        {NS_TEV, "GetEventProperties", Access::ReadMedia, eventProperties, true},
        {NS_TEV, "CreatePullPointSubscription", Access::ReadMedia, createPullPoint, true},
        {NS_TEV, "PullMessages", Access::ReadMedia, pullMessages, true},
        {NS_TEV, "SetSynchronizationPoint", Access::ReadMedia, synchronizationPoint, true},
        {NS_WSNT, "Renew", Access::ReadMedia, renew, true},
        {NS_WSNT, "Unsubscribe", Access::ReadMedia, unsubscribe, true},
        // Push notifications (a consumer the camera would call) are not served.
        {NS_WSNT, "Subscribe", Access::ReadMedia, nullptr, true},
        {NS_WSNT, "GetCurrentMessage", Access::ReadMedia, nullptr, true},
        {NS_TEV, "Seek", Access::ReadMedia, nullptr, true},
    };
    return s_vec;
}

}  // namespace onvifsoap
