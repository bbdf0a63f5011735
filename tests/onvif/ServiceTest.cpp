// SPDX-License-Identifier: Apache-2.0
// The ONVIF service over a real loopback socket: a client's session, the
// access classes, HTTP Digest, the users, the focus motor, and a table of
// malformed and hostile requests after which the server still answers.
#include <string>
#include "OnvifServer.h"

using namespace onviftest;

namespace {

// Sends SOAP requests to the fixture's server and checks the HTTP status, fragments of the answer
// and the controller's own key values. imaging() and setSettings() build the operation text, which
// call() signs and posts; tests that need an odd token, path or media type build the envelope
// themselves and use post(). Within a test the steps build on each other, since settings, users,
// subscriptions and used nonces stay in the running service. The clock s_nNow even outlives a
// test, so whoever moves it must move it back.
std::string imaging(const std::string& p_strOp, const std::string& p_strInner = "") {
    return "<timg:" + p_strOp + " " + IMG + "><timg:VideoSourceToken>VideoSource_1</timg:VideoSourceToken>" +
           p_strInner + "</timg:" + p_strOp + ">";
}

// security() writes its attribute with the prefix s that envelope() declares. A hand-made envelope
// that binds e instead would leave s undeclared, so the first "s:mustUnderstand" becomes
// "e:mustUnderstand". The text must contain that attribute: without it find() gives npos and
// replace() throws.
std::string otherPrefix(std::string p_str) {
    p_str.replace(p_str.find("s:mustUnderstand"), 1, "e");
    return p_str;
}

// Both arguments go in as raw markup, without escaping, so a test can send broken or misplaced
// elements. p_szPersist lands after the ImagingSettings element, as its sibling; empty adds
// nothing.
std::string setSettings(const std::string& p_strSettings, const char* p_szPersist = "") {
    return imaging("SetImagingSettings",
                   "<timg:ImagingSettings>" + p_strSettings + "</timg:ImagingSettings>" + p_szPersist);
}

}  // namespace

// These four operations are sent without a Security header, because call() leaves it out when no
// user is given. A client needs them before it can log in: the time, for example, goes into the
// Created of its token.
TEST_F(OnvifServiceTest, PreAuthOperationsNeedNoLogin) {
    start();
    for (const char* szOp : {"GetSystemDateAndTime", "GetCapabilities", "GetServices", "GetServiceCapabilities"}) {
        Reply st = call(std::string("<tds:") + szOp + " " + DEV + "/>");
        EXPECT_EQ(st.nStatus, 200) << szOp << st.strBody;
    }
    Reply st = call(std::string("<tds:GetSystemDateAndTime ") + DEV + "/>");
    // The year comes from s_nNow through the service's clock, so the check holds on whatever day
    // the test runs.
    EXPECT_TRUE(st.has("<tt:Year>2026</tt:Year>")) << st.strBody;
    st = call(std::string("<tds:GetServices ") + DEV +
              "><tds:IncludeCapability>true</tds:IncludeCapability></tds:GetServices>");
    // The port is picked when the server binds, so the expected address has to be put together
    // from m_nPort.
    EXPECT_TRUE(st.has("http://127.0.0.1:" + std::to_string(m_nPort) + "/onvif/imaging_service")) << st.strBody;
    // Anything else asks for credentials: HTTP Digest is offered.
    st = call(std::string("<tds:GetDeviceInformation ") + DEV + "/>");
    // 401 is the answer to a request with no credentials at all. A WS-UsernameToken that is
    // present but refused gets 400 instead, as the tests below expect.
    EXPECT_EQ(st.nStatus, 401);
    EXPECT_EQ(st.strChallenge.compare(0, 7, "Digest "), 0) << st.strChallenge;
    EXPECT_TRUE(st.has("ter:NotAuthorized"));
}

// The steps run in order on one controller: brightness starts at 50, an operator sets it to 60,
// and the later refused request is checked against that 60. Moving a step changes what the
// following ones should find.
TEST_F(OnvifServiceTest, ClientSessionReadsSetsAndIsHeldToItsLevel) {
    start();
    Reply st =
        call("<trt:GetVideoSources xmlns:trt=\"http://www.onvif.org/ver10/media/wsdl\"/>", "viewer", "viewer-pw");
    EXPECT_TRUE(st.has("token=\"VideoSource_1\"")) << st.strBody;
    st = call("<tr2:GetProfiles xmlns:tr2=\"http://www.onvif.org/ver20/media/wsdl\"/>", "viewer", "viewer-pw");
    EXPECT_TRUE(st.has("<tt:SourceToken>VideoSource_1</tt:SourceToken>")) << st.strBody;
    // The result is not looked at here, but post() keeps the answer, so it still goes through the
    // schema check at the end of the suite.
    call("<trt:GetProfiles xmlns:trt=\"http://www.onvif.org/ver10/media/wsdl\"/>", "viewer", "viewer-pw");

    st = call(imaging("GetImagingSettings"), "viewer", "viewer-pw");
    EXPECT_EQ(st.nStatus, 200);
    EXPECT_TRUE(st.has("<tt:Brightness>50</tt:Brightness>")) << st.strBody;
    st = call(imaging("GetOptions"), "viewer", "viewer-pw");
    EXPECT_TRUE(st.has("<tt:IrCutFilterModes>AUTO</tt:IrCutFilterModes>")) << st.strBody;
    EXPECT_FALSE(st.has("<tt:Focus>"));  // a fixed lens

    // A user may read, not set; an operator sets.
    st = call(setSettings("<tt:Brightness>60</tt:Brightness>"), "viewer", "viewer-pw");
    // The login itself is good and only the level is too low, which gives 400 with
    // ter:NotAuthorized, not a 401 challenge. The key read next shows that the refused value never
    // reached the controller.
    EXPECT_EQ(st.nStatus, 400);
    EXPECT_TRUE(st.has("ter:NotAuthorized"));
    EXPECT_EQ(value(KEY_BRIGHTNESS), 50);
    st = call(setSettings("<tt:Brightness>60</tt:Brightness><tt:IrCutFilter>AUTO</tt:IrCutFilter>"
                          "<tt:Extension><tt:Extension><tt:IrCutFilterAutoAdjustment><tt:BoundaryType>Common"
                          "</tt:BoundaryType><tt:ResponseTime>PT10S</tt:ResponseTime></tt:IrCutFilterAutoAdjustment>"
                          "</tt:Extension></tt:Extension>"),
              "oper", "oper-pw");
    EXPECT_EQ(st.nStatus, 200) << st.strBody;
    EXPECT_EQ(value(KEY_BRIGHTNESS), 60);
    // The duration PT10S arrives in the controller as the number 10, and IrCutFilter AUTO as mode
    // 2 in the next check. One SOAP request thus spreads over three keys.
    EXPECT_EQ(value(KEY_DELAY), 10);
    EXPECT_EQ(value(KEY_SCHEME_MODE), 2);

    // A refused field sends nothing and is named.
    st = call(setSettings("<tt:Brightness>70</tt:Brightness><tt:Focus><tt:AutoFocusMode>AUTO</tt:AutoFocusMode>"
                          "</tt:Focus>"),
              "oper", "oper-pw");
    // Brightness 70 alone would be accepted, but the BOX camera has a fixed lens and so refuses
    // the focus mode. The request is taken as a whole or not at all, which is why brightness is
    // still 60.
    EXPECT_EQ(st.nStatus, 400);
    EXPECT_TRUE(st.has("ter:SettingsInvalid") && st.has("Focus/AutoFocusMode")) << st.strBody;
    EXPECT_EQ(value(KEY_BRIGHTNESS), 60);

    st = call(imaging("GetPresets"), "viewer", "viewer-pw");
    EXPECT_TRUE(st.has("token=\"Scheme1\"")) << st.strBody;
    st = call(imaging("SetCurrentPreset", "<timg:PresetToken>Scheme1</timg:PresetToken>"), "oper", "oper-pw");
    // The token is one that GetPresets has just listed. Reading the current preset afterwards
    // shows that the switch took effect, beyond the 200 of the set.
    EXPECT_EQ(st.nStatus, 200) << st.strBody;
    st = call(imaging("GetCurrentPreset"), "viewer", "viewer-pw");
    EXPECT_TRUE(st.has("token=\"Scheme1\"")) << st.strBody;

    st = call(imaging("GetMoveOptions"), "viewer", "viewer-pw");
    // With a fixed lens there is nothing to move, so the operation counts as not supported and
    // gives 500. The same request succeeds in the test that starts with MOTOR.
    EXPECT_EQ(st.nStatus, 500);
    EXPECT_TRUE(st.has("ter:ActionNotSupported")) << st.strBody;
}

TEST_F(OnvifServiceTest, CoreReadsAnswerAndTheFirmwaresSetsAreNotSupported) {
    start();
    const std::string strMedia = "xmlns:trt=\"http://www.onvif.org/ver10/media/wsdl\"";
    // Each row is one request, the user who signs it, the expected status and one fragment that
    // must be in the answer. The rows signed by admin expect ter:ActionNotSupported: with the
    // highest level of the three users, the refusal cannot be mistaken for a lack of rights.
    struct Case {
        std::string strOp;
        const char* szUser;  // "": none
        int nStatus;
        const char* szHas;
    } aCases[] = {
        {std::string("<tds:GetNetworkInterfaces ") + DEV + "/>", "viewer", 200, "<tt:HwAddress>"},
        {std::string("<tds:GetHostname ") + DEV + "/>", "", 200, "<tt:FromDHCP>false</tt:FromDHCP>"},
        {std::string("<tds:GetDNS ") + DEV + "/>", "viewer", 200, "<tds:DNSInformation>"},
        {std::string("<tds:GetNTP ") + DEV + "/>", "viewer", 200, "<tds:NTPInformation>"},
        {std::string("<tds:GetWsdlUrl ") + DEV + "/>", "", 200, "<tds:WsdlUrl>"},
        {std::string("<tds:GetScopes ") + DEV + "/>", "viewer", 200, "onvif://www.onvif.org/hardware/IPC"},
        {std::string("<tds:GetCapabilities ") + DEV + "/>", "", 200, "/onvif/events_service</tt:XAddr>"},
        {"<trt:GetServiceCapabilities " + strMedia + "/>", "", 200, "MaximumNumberOfProfiles=\"1\""},
        {"<tr2:GetServiceCapabilities xmlns:tr2=\"http://www.onvif.org/ver20/media/wsdl\"/>", "", 200,
         "<tr2:Capabilities"},
        {std::string("<timg:GetServiceCapabilities ") + IMG + "/>", "", 200, "<timg:Capabilities"},
        {std::string("<tev:GetServiceCapabilities ") + EVT + "/>", "", 200, "MaxPullPoints="},
        // The profile's encoder from the video module's stream.
        {"<trt:GetVideoEncoderConfigurations " + strMedia + "/>", "viewer", 200,
         "<tt:RateControl><tt:FrameRateLimit>25</tt:FrameRateLimit>"},
        {"<trt:GetProfiles " + strMedia + "/>", "viewer", 200, "<tt:Resolution><tt:Width>1920</tt:Width>"},
        {"<tr2:GetVideoEncoderConfigurations xmlns:tr2=\"http://www.onvif.org/ver20/media/wsdl\"/>", "viewer", 200,
         "<tt:Encoding>H264</tt:Encoding>"},
        {std::string("<tds:SetHostname ") + DEV + "><tds:Name>cam</tds:Name></tds:SetHostname>", "admin", 500,
         "ter:ActionNotSupported"},
        {std::string("<tds:SystemReboot ") + DEV + "/>", "admin", 500, "ter:ActionNotSupported"},
        {"<trt:SetVideoEncoderConfiguration " + strMedia + "/>", "admin", 500, "ter:ActionNotSupported"},
    };
    for (const Case& stCase : aCases) {
        // Rows with an empty user get the password "-pw" here, which does no harm: call() looks at
        // the user first and then sends no token. For "viewer" the sum is "viewer-pw", as set up
        // in start().
        Reply st = call(stCase.strOp, stCase.szUser, std::string(stCase.szUser) + "-pw");
        EXPECT_EQ(st.nStatus, stCase.nStatus) << stCase.strOp << "\n" << st.strBody;
        EXPECT_TRUE(st.has(stCase.szHas)) << stCase.strOp << "\n" << st.strBody;
    }
    // A float option as the float it is, not its exact decimal value.
    Reply st = call(imaging("GetOptions"), "viewer", "viewer-pw");
    // The nearest float to 8333.333 is exactly 8333.3330078125. The closing tag in the expected
    // text makes sure that none of those further digits are printed.
    EXPECT_TRUE(st.has("<tt:Min>8333.333</tt:Min>")) << st.strBody;
    // Every answer under the mount point is SOAP, a wrong method too.
    httplib::Client objClient("127.0.0.1", m_nPort);
    // Goes through a client of its own since post() can only send POST. The answer is therefore
    // not kept for the schema check, and its form is checked by hand below.
    auto objRes = objClient.Get("/onvif/device_service");
    ASSERT_TRUE(objRes);
    EXPECT_EQ(objRes->status, 405);
    EXPECT_NE(objRes->body.find("env:Fault"), std::string::npos) << objRes->body;
    // Only the first 20 characters are compared, the length of "application/soap+xml", so a
    // charset after the media type is allowed.
    EXPECT_EQ(objRes->get_header_value("Content-Type").compare(0, 20, "application/soap+xml"), 0);
}

// Follows one subscription from creation to its end, then the limits, then a topic filter. The
// events come from two sides: SOAP requests that change the controller, and publish() called
// directly where the test needs many events or exact ones.
TEST_F(OnvifServiceTest, PullPointsCarryTheChangesOfAnotherClient) {
    start();
    // call() posts to the device service, while a pull point has its own path, so these requests
    // are signed here and handed to post(). Each use makes a new nonce, which lets the same
    // strPull text be sent again without being a replay.
    auto signedBy = [&](const char* p_szUser, const std::string& p_strOp) {
        Token stToken;
        stToken.strUser = p_szUser;
        stToken.strPassword = std::string(p_szUser) + "-pw";
        return envelope(p_strOp, security(stToken));
    };
    Reply st = call(std::string("<tev:GetEventProperties ") + EVT + "/>", "viewer", "viewer-pw");
    EXPECT_TRUE(st.has("<ImagingSettings wstop:topic=\"true\">")) << st.strBody;
    st = call(std::string("<tev:CreatePullPointSubscription ") + EVT +
                  "><tev:InitialTerminationTime>PT60S</tev:InitialTerminationTime>"
                  "</tev:CreatePullPointSubscription>",
              "viewer", "viewer-pw");
    ASSERT_EQ(st.nStatus, 200) << st.strBody;
    // The clock stands at 18:00:00 and PT60S was asked for, so the end is 18:01:00.
    EXPECT_TRUE(st.has("<wsnt:TerminationTime>2026-12-25T18:01:00Z</wsnt:TerminationTime>")) << st.strBody;
    size_t nAt = st.strBody.find("/onvif/Subscription_");
    ASSERT_NE(nAt, std::string::npos);
    // Keeps the address from "/onvif/" up to the "<" that closes its element. Scheme, host and
    // port fall away because post() adds its own.
    const std::string strPath = st.strBody.substr(nAt, st.strBody.find('<', nAt) - nAt);
    const std::string strPull = std::string("<tev:PullMessages ") + EVT +
                                "><tev:Timeout>PT5S</tev:Timeout><tev:MessageLimit>10</tev:MessageLimit>"
                                "</tev:PullMessages>";
    // The scheme now current, as a property's first value.
    captured([&] { st = post(signedBy("viewer", strPull), {}, "application/soap+xml", true, strPath); });
    // Nothing has changed yet, so this first pull brings the present state, marked Initialized. It
    // also empties the queue, and the pulls after it can be read as the changes alone.
    EXPECT_TRUE(st.has("PropertyOperation=\"Initialized\"") && st.has("Value=\"Scheme0\"")) << st.strBody;

    // Another client's change: the waiting pull answers with it.
    EXPECT_EQ(call(setSettings("<tt:Brightness>62</tt:Brightness>"), "oper", "oper-pw").nStatus, 200);
    // The change was made by the call just before, on another connection and by another user. The
    // viewer's pull finds it, with the setting's name and the new value 62.
    captured([&] { st = post(signedBy("viewer", strPull), {}, "application/soap+xml", true, strPath); });
    EXPECT_TRUE(st.has("tns1:VideoSource/ImagingSettings") && st.has("Name=\"Setting\" Value=\"Brightness\"") &&
                st.has("Name=\"Value\" Value=\"62\""))
        << st.strBody;
    // A scheme switch is the imaging preset's change, by the preset's token.
    EXPECT_EQ(
        call(imaging("SetCurrentPreset", "<timg:PresetToken>Factory</timg:PresetToken>"), "oper", "oper-pw").nStatus,
        200);
    captured([&] { st = post(signedBy("viewer", strPull), {}, "application/soap+xml", true, strPath); });
    // The operation is now Changed, in contrast to the Initialized of the first pull, and the
    // value is the preset's token as a client would send it.
    EXPECT_TRUE(st.has("tns1:VideoSource/ImagingPreset") && st.has("Name=\"PresetToken\" Value=\"Factory\"") &&
                st.has("PropertyOperation=\"Changed\""))
        << st.strBody;

    // The order of the rows matters, as they all go to the same subscription. Renew has to come
    // before Unsubscribe, and the second Unsubscribe is refused only because the first one ended
    // the subscription. Renew counts from the present time: 18:00:00 and PT2M give 18:02:00, not
    // two minutes on top of the old 18:01:00.
    struct Case {
        std::string strOp;
        int nStatus;
        const char* szHas;
    } aCases[] = {
        {std::string("<tev:PullMessages ") + EVT +
             "><tev:Timeout>PT1H</tev:Timeout><tev:MessageLimit>1</tev:MessageLimit></tev:PullMessages>",
         400, "<tev:MaxTimeout>PT60S</tev:MaxTimeout>"},
        {std::string("<tev:PullMessages ") + EVT + "><tev:Timeout>PT0S</tev:Timeout></tev:PullMessages>", 400,
         "MessageLimit"},
        {std::string("<wsnt:Renew ") + EVT + "><wsnt:TerminationTime>PT2M</wsnt:TerminationTime></wsnt:Renew>", 200,
         "<wsnt:TerminationTime>2026-12-25T18:02:00Z</wsnt:TerminationTime>"},
        {std::string("<tev:SetSynchronizationPoint ") + EVT + "/>", 200, "SetSynchronizationPointResponse"},
        {std::string("<wsnt:Unsubscribe ") + EVT + "/>", 200, "UnsubscribeResponse"},
        {std::string("<wsnt:Unsubscribe ") + EVT + "/>", 400, "ter:NoSubscription"},    // gone now
        {std::string("<wsnt:Subscribe ") + EVT + "/>", 500, "ter:ActionNotSupported"},  // push: not served
    };
    for (const Case& stCase : aCases) {
        captured([&] { st = post(signedBy("viewer", stCase.strOp), {}, "application/soap+xml", true, strPath); });
        EXPECT_EQ(st.nStatus, stCase.nStatus) << stCase.strOp << "\n" << st.strBody;
        EXPECT_TRUE(st.has(stCase.szHas)) << stCase.strOp << "\n" << st.strBody;
    }

    // Bounded: so many pull points at once, so many messages each, and
    // one never pulled ends at its termination time.
    const std::string strCreate = std::string("<tev:CreatePullPointSubscription ") + EVT + "/>";
    // The earlier subscription was ended above, so the full number from the configuration is free.
    // Reading the limit from config() keeps the loop right when the limit changes; the next
    // request is the one too many.
    for (size_t n = 0; n < m_pService->config().nSubscriptionsMax; ++n)
        EXPECT_EQ(call(strCreate, "viewer", "viewer-pw").nStatus, 200);
    st = call(strCreate, "viewer", "viewer-pw");
    EXPECT_EQ(st.nStatus, 500);
    EXPECT_TRUE(st.has("ter:TooManySubscriptions")) << st.strBody;
    // Moves the service's clock past the end of the subscriptions just made, without any waiting.
    // New tokens stay valid because security() takes Created from the same s_nNow. The next
    // creation succeeds, so ended subscriptions give their places back.
    s_nNow += 61;
    st = call(strCreate, "viewer", "viewer-pw");
    EXPECT_EQ(st.nStatus, 200) << st.strBody;
    nAt = st.strBody.find("/onvif/Subscription_");
    const std::string strLast = st.strBody.substr(nAt, st.strBody.find('<', nAt) - nAt);
    SensorEvent stEvent{};
    stEvent.kind = SNS_EVENT_DAY_NIGHT;
    // The state alternates between 0 and 1, so each event is a real change from the one before it.
    // The loop has to queue more than nMessagesMax, or the count further down would prove no
    // limit.
    for (int i = 0; i < 1000; ++i) {
        stEvent.dnState = i % 2;
        m_pService->publish(0, stEvent);
    }
    // PT0S asks for an answer without waiting, and the limit of 5000 is far above what was
    // published, so neither one decides the count. The false argument keeps this bulky answer out
    // of the schema check.
    captured([&] {
        st = post(signedBy("viewer", std::string("<tev:PullMessages ") + EVT +
                                         "><tev:Timeout>PT0S</tev:Timeout><tev:MessageLimit>5000</tev:MessageLimit>"
                                         "</tev:PullMessages>"),
                  {}, "application/soap+xml", false, strLast);
    });
    // Each search starts one character after the last hit, so every notification is counted once.
    // The number has to equal the queue's limit, neither the 1000 published nor the 5000 asked
    // for.
    size_t nMessages = 0;
    for (size_t n = st.strBody.find("<wsnt:NotificationMessage>"); n != std::string::npos;
         n = st.strBody.find("<wsnt:NotificationMessage>", n + 1))
        ++nMessages;
    EXPECT_EQ(nMessages, m_pService->config().nMessagesMax) << st.strBody.substr(0, 500);

    // A topic filter: only what it names.
    const std::string strFilter =
        "<tev:Filter><wsnt:TopicExpression xmlns:tns1=\"http://www.onvif.org/ver10/topics\" "
        "Dialect=\"http://www.onvif.org/ver10/tev/topicExpression/ConcreteSet\">";
    st = call(std::string("<tev:CreatePullPointSubscription ") + EVT + ">" + strFilter +
                  "tns1:VideoSource/Toaster</wsnt:TopicExpression></tev:Filter></tev:CreatePullPointSubscription>",
              "viewer", "viewer-pw");
    // An unknown topic is refused when the subscription is created, and the fault repeats its
    // name. Otherwise the client would hold a pull point that never brings anything.
    EXPECT_EQ(st.nStatus, 400);
    EXPECT_TRUE(st.has("tns1:VideoSource/Toaster")) << st.strBody;
    st = call(std::string("<tev:CreatePullPointSubscription ") + EVT + ">" + strFilter +
                  "tns1:VideoSource/DayNight</wsnt:TopicExpression></tev:Filter></tev:CreatePullPointSubscription>",
              "viewer", "viewer-pw");
    ASSERT_EQ(st.nStatus, 200) << st.strBody;
    nAt = st.strBody.find("/onvif/Subscription_");
    const std::string strFiltered = st.strBody.substr(nAt, st.strBody.find('<', nAt) - nAt);
    // This event is one the filter must hold back, and it is published before the wanted one. If
    // it got through, the pull would carry ImagingSettings and the check below would fail.
    SensorEvent stValue{};
    stValue.kind = SNS_EVENT_VALUE;
    stValue.key = KEY_CONTRAST;
    stValue.value = 40;
    stValue.stored = true;
    m_pService->publish(0, stValue);
    stEvent.dnState = 1;
    m_pService->publish(0, stEvent);
    captured([&] { st = post(signedBy("viewer", strPull), {}, "application/soap+xml", true, strFiltered); });
    // The first condition matters as much as the other two: an answer with no events at all would
    // also lack the unwanted topics.
    EXPECT_TRUE(st.has("tns1:VideoSource/DayNight") && !st.has("tns1:VideoSource/ImagingSettings") &&
                !st.has("ImagingPreset"))
        << st.strBody;
    // s_nNow is static and stays as it is for the next test. Others expect times counted from
    // 18:00:00 or send a fixed Created, so the 61 seconds are taken back.
    s_nNow -= 61;
}

// Started with MOTOR, the same operations that a fixed lens refuses now work. The position is
// followed from the SOAP request to the simulated sensor and back to the answer of GetStatus.
TEST_F(OnvifServiceTest, MotorisedLensMovesOverSoap) {
    start(MOTOR);
    Reply st = call(imaging("GetMoveOptions"), "viewer", "viewer-pw");
    EXPECT_TRUE(st.has("<tt:Absolute>")) << st.strBody;
    st = call(imaging("Move", "<timg:Focus><tt:Absolute><tt:Position>1500</tt:Position></tt:Absolute></timg:Focus>"),
              "oper", "oper-pw");
    EXPECT_EQ(st.nStatus, 200) << st.strBody;
    // Reads the simulator directly, which shows that the move went past the controller's own
    // record and down to the sensor.
    EXPECT_EQ(sim::ispValue(0, KEY_MF_POSITION), 1500);
    EXPECT_EQ(value(KEY_MF_POSITION), 1500);  // the key says where the lens is, as GetStatus does
    // Makes the simulator report the focus command as still running. Without this line nothing in
    // the test would make GetStatus say MOVING.
    sim::setExecStatus(0, KEY_MF_POSITION, 1);
    st = call(imaging("GetStatus"), "viewer", "viewer-pw");
    EXPECT_TRUE(st.has("<tt:MoveStatus>MOVING</tt:MoveStatus>") && st.has("<tt:Position>1500</tt:Position>"))
        << st.strBody;
    EXPECT_EQ(call(imaging("Stop"), "oper", "oper-pw").nStatus, 200);
    st = call(imaging("GetImagingSettings"), "viewer", "viewer-pw");
    // The Focus element appears only with a lens that can move; the session test checks that
    // GetOptions leaves it out for the fixed one.
    EXPECT_TRUE(st.has("<tt:Focus><tt:AutoFocusMode>")) << st.strBody;
    call(imaging("GetOptions"), "viewer", "viewer-pw");
    st = call(imaging("Move", "<timg:Focus><tt:Absolute><tt:Position>99999</tt:Position></tt:Absolute></timg:Focus>"),
              "oper", "oper-pw");
    // 99999 is outside the lens's range and is refused as a bad argument. It differs from the 500
    // of the fixed lens, where the operation as such is not supported.
    EXPECT_EQ(st.nStatus, 400);
}

// Follows the user guest through creation, a change of password and level, and deletion. After
// each step a request as guest shows that the change holds at once, without a restart of the
// service.
TEST_F(OnvifServiceTest, UsersAreManagedByAnAdministratorOnly) {
    start();
    const std::string strCreate = std::string("<tds:CreateUsers ") + DEV +
                                  "><tds:User><tt:Username>guest</tt:Username><tt:Password>guest-pw</tt:Password>"
                                  "<tt:UserLevel>User</tt:UserLevel></tds:User></tds:CreateUsers>";
    EXPECT_TRUE(call(strCreate, "oper", "oper-pw").has("ter:NotAuthorized"));
    // This success also proves that the operator's attempt created nothing, since an existing
    // guest would give ter:UsernameClash, as the repeated request on the next line does.
    EXPECT_EQ(call(strCreate, "admin", "admin-pw").nStatus, 200);
    EXPECT_TRUE(call(strCreate, "admin", "admin-pw").has("ter:UsernameClash"));
    Reply st = call(std::string("<tds:GetUsers ") + DEV + "/>", "admin", "admin-pw");
    EXPECT_TRUE(st.has("<tt:Username>guest</tt:Username>")) << st.strBody;
    EXPECT_FALSE(st.has("guest-pw"));  // passwords never leave
    EXPECT_EQ(call(imaging("GetImagingSettings"), "guest", "guest-pw").nStatus, 200);
    EXPECT_TRUE(call(std::string("<tds:GetUsers ") + DEV + "/>", "oper", "oper-pw").has("ter:NotAuthorized"));
    st = call(std::string("<tds:SetUser ") + DEV +
                  "><tds:User><tt:Username>guest</tt:Username><tt:Password>new-pw</tt:Password>"
                  "<tt:UserLevel>Operator</tt:UserLevel></tds:User></tds:SetUser>",
              "admin", "admin-pw");
    EXPECT_EQ(st.nStatus, 200) << st.strBody;
    // The old password stops working as soon as SetUser has answered.
    EXPECT_EQ(call(imaging("GetImagingSettings"), "guest", "guest-pw").nStatus, 400);
    // Setting the contrast needs an operator, so this one request checks both the new password and
    // the level raised from User to Operator.
    EXPECT_EQ(call(setSettings("<tt:Contrast>40</tt:Contrast>"), "guest", "new-pw").nStatus, 200);
    EXPECT_EQ(call(std::string("<tds:DeleteUsers ") + DEV + "><tds:Username>guest</tds:Username></tds:DeleteUsers>",
                   "admin", "admin-pw")
                  .nStatus,
              200);
    EXPECT_EQ(call(imaging("GetImagingSettings"), "guest", "new-pw").nStatus, 400);
    // Signed by admin, so the right to delete users is there. The refusal is about the account
    // itself, which cannot be removed.
    EXPECT_TRUE(call(std::string("<tds:DeleteUsers ") + DEV + "><tds:Username>admin</tds:Username></tds:DeleteUsers>",
                     "admin", "admin-pw")
                    .has("ter:FixedUser"));
}

// Goes through HTTP Digest by hand: an unsigned request fetches the challenge, and its nonce then
// serves all the logins that follow. What makes each of them new is the count nc, which may be
// used once.
TEST_F(OnvifServiceTest, HttpDigestLogsInOnceANonceCount) {
    start();
    const std::string strBody = envelope(imaging("GetImagingSettings"));
    Reply st = post(strBody);
    ASSERT_EQ(st.nStatus, 401);
    // Skips the 7 characters of nonce=" and then cuts at the next quote, which leaves the bare
    // value. The assertion above has to stop the test first when there is no challenge to take
    // apart.
    std::string strNonce = st.strChallenge.substr(st.strChallenge.find("nonce=\"") + 7);
    strNonce.resize(strNonce.find('"'));
    EXPECT_NE(st.strChallenge.find("SHA-256"), std::string::npos) << st.strChallenge;
    // The realm, nonce, path, count and cnonce appear twice, once in the response's calculation
    // and once in the header text. They must match in both places, because the server calculates
    // the response again from what the header says.
    auto header = [&](const char* p_szNc, const std::string& p_strPassword) {
        std::string strResp = authDigestResponse("SHA-256", "viewer", "ONVIF", p_strPassword, "POST",
                                                 "/onvif/device_service", strNonce, p_szNc, "abc");
        return httplib::Headers{
            {"Authorization", "Digest username=\"viewer\", realm=\"ONVIF\", nonce=\"" + strNonce +
                                  "\", uri=\"/onvif/device_service\", algorithm=SHA-256, qop=auth, nc=" + p_szNc +
                                  ", cnonce=\"abc\", response=\"" + strResp + "\""}};
    };
    Reply stOk;
    captured([&] { stOk = post(strBody, header("00000001", "viewer-pw")); });
    EXPECT_EQ(stOk.nStatus, 200) << stOk.strBody;
    EXPECT_EQ(post(strBody, header("00000001", "viewer-pw")).nStatus, 401);  // the same count again: a replay
    captured([&] { stOk = post(strBody, header("00000002", "viewer-pw")); });
    EXPECT_EQ(stOk.nStatus, 200);
    // Uses the fresh count 00000003, so the refusal comes from the password and not from a
    // repeated count.
    EXPECT_EQ(post(strBody, header("00000003", "wrong")).nStatus, 401);
}

// One server takes the whole table, row after row, and must still answer at the end. Most tokens
// below are copies of the operator's with a single field changed, so that each refusal has one
// cause.
TEST_F(OnvifServiceTest, MalformedAndHostileRequestsAreRefusedAndTheServerStaysUp) {
    start();
    const std::string strSet = setSettings("<tt:Brightness>61</tt:Brightness>");
    Token stOper;
    stOper.strUser = "oper";
    stOper.strPassword = "oper-pw";
    // Always wraps the same request for brightness 61; only the token differs. A row that should
    // be refused therefore fails for its login and not for its content.
    auto signedBy = [&](Token p_st) { return envelope(strSet, security(p_st)); };
    Token stWrong = stOper;
    stWrong.strPassword = "guess";
    Token stStale = stOper;
    stStale.strCreated = "2026-12-25T17:00:00Z";  // an hour ago
    Token stFuture = stOper;
    // One hour ahead of the service's clock at 18:00:00, as the stale token is one hour behind it.
    stFuture.strCreated = "2026-12-25T19:00:00Z";
    Token stNoNonce = stOper;
    stNoNonce.bNoNonce = true;
    Token stNoCreated = stOper;
    stNoCreated.bNoCreated = true;
    Token stBadCreated = stOper;
    stBadCreated.strCreated = "yesterday";
    Token stUnknown = stOper;
    stUnknown.strUser = "nobody";
    Token stText = stOper;
    stText.bDigest = false;
    Token stReplay = stOper;
    stReplay.strNonce = "a nonce used twice";
    // Signed once and kept as text, so two rows of the table can send identical bytes. Calling
    // signedBy() for each row would also repeat the nonce, but the fixed string makes the replay
    // plain.
    const std::string strReplayed = signedBy(stReplay);
    Token stAdmin = stOper;
    // An administrator signs the request for the level Extended, so that it is refused for the
    // level it asks for and not for the sender's rights.
    stAdmin.strUser = "admin";
    stAdmin.strPassword = "admin-pw";

    // 15001 tags of 3 characters make 45003 bytes, below the server's limit of 65536. The text
    // thus reaches the XML parser, and it is the parser that has to cope with the depth.
    std::string strDeep = "<a>";
    for (int i = 0; i < 15000; ++i) strDeep += "<a>";  // under the body cap
    // The comment alone has 71680 bytes, more than the limit of 65536, so the HTTP server answers
    // 413 before the service sees the request.
    std::string strHuge = envelope(imaging("GetImagingSettings", "<!--" + std::string(70 * 1024, 'x') + "-->"));
    const std::string strLaughs =
        "<?xml version=\"1.0\"?><!DOCTYPE s:Envelope [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">]>" +
        envelope(setSettings("<tt:Brightness>&b;</tt:Brightness>"));
    // Any prefixes at all, a default namespace included.
    const std::string strOtherPrefixes =
        "<e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\"><e:Header>" + otherPrefix(security(stOper)) +
        "</e:Header><e:Body><SetImagingSettings xmlns=\"http://www.onvif.org/ver20/imaging/wsdl\">"
        "<VideoSourceToken>VideoSource_1</VideoSourceToken><ImagingSettings><q:Brightness "
        "xmlns:q=\"http://www.onvif.org/ver10/schema\">62</q:Brightness></ImagingSettings></SetImagingSettings>"
        "</e:Body></e:Envelope>";

    // The rows run in order, which the pair with the repeated nonce depends on. Several requests
    // carry no token and still expect 400 or 500 instead of 401, such as two operations in one
    // body or a header block that is not understood: those checks come before the login. szType
    // has a default, so only the row with text/plain names it.
    struct Case {
        const char* szWhat;
        std::string strBody;
        int nStatus;
        const char* szFault;  // in the body; "" for none
        const char* szType = "application/soap+xml";
    } aCases[] = {
        {"accepted with other prefixes", strOtherPrefixes, 200, ""},
        {"a password in the clear", signedBy(stText), 200, ""},
        {"not XML", "this is not XML", 400, "ter:WellFormed"},
        {"unclosed", envelope("<a>"), 400, "ter:WellFormed"},
        {"an undeclared prefix", "<s:Envelope><s:Body/></s:Envelope>", 400, "ter:WellFormed"},
        {"SOAP 1.1", "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body/></s:Envelope>", 500,
         "env:VersionMismatch"},
        {"no envelope", "<Body/>", 500, "env:VersionMismatch"},
        {"no body", "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\"/>", 400, "ter:Tag"},
        {"two operations", envelope(imaging("GetOptions") + imaging("GetOptions")), 400, "ter:InvalidArgs"},
        {"an empty body", envelope(""), 400, "ter:InvalidArgs"},
        {"the operation in a wrong namespace",
         envelope("<GetImagingSettings xmlns=\"http://www.onvif.org/ver10/imaging/wsdl\"/>"), 500,
         "ter:ActionNotSupported"},
        {"an unknown operation", envelope("<timg:Reboot " + std::string(IMG) + "/>"), 500, "ter:ActionNotSupported"},
        {"a setting in a wrong namespace",
         envelope(imaging("SetImagingSettings",
                          "<timg:ImagingSettings><timg:Brightness>1</timg:Brightness>"
                          "</timg:ImagingSettings>"),
                  security(stOper)),
         400, "ter:InvalidArgVal"},
        {"an unknown video source",
         envelope("<timg:GetOptions " + std::string(IMG) +
                      "><timg:VideoSourceToken>Other</timg:VideoSourceToken>"
                      "</timg:GetOptions>",
                  security(stOper)),
         400, "ter:NoSource"},
        {"a header block to understand",
         envelope(imaging("GetOptions"), "<x:Trace xmlns:x=\"urn:x\" s:mustUnderstand=\"true\"/>"), 500,
         "env:MustUnderstand"},
        {"no token", envelope(strSet), 401, "ter:NotAuthorized"},
        {"a wrong password", signedBy(stWrong), 400, "ter:NotAuthorized"},
        {"an unknown user", signedBy(stUnknown), 400, "ter:NotAuthorized"},
        {"a stale Created", signedBy(stStale), 400, "ter:NotAuthorized"},
        {"a Created in the future", signedBy(stFuture), 400, "ter:NotAuthorized"},
        {"a Created that is no time", signedBy(stBadCreated), 400, "ter:NotAuthorized"},
        {"no nonce", signedBy(stNoNonce), 400, "ter:NotAuthorized"},
        {"no Created", signedBy(stNoCreated), 400, "ter:NotAuthorized"},
        {"a nonce's first use", strReplayed, 200, ""},
        {"the nonce replayed", strReplayed, 400, "ter:NotAuthorized"},
        {"a Security header without a token",
         envelope(strSet,
                  "<wsse:Security xmlns:wsse=\"http://docs.oasis-open.org/wss/2004/01/"
                  "oasis-200401-wss-wssecurity-secext-1.0.xsd\"/>"),
         400, "ter:NotAuthorized"},
        {"entities defined", strLaughs, 400, "ter:WellFormed"},
        {"nested deep", strDeep, 400, "ter:WellFormed"},
        {"larger than the body cap", strHuge, 413, ""},
        {"a NUL byte", envelope(imaging("GetOptions")).insert(10, 1, '\0'), 400, "ter:WellFormed"},
        {"not a SOAP media type", envelope(imaging("GetOptions")), 415, "env:Fault", "text/plain"},
        {"an empty first POST (HTTP Digest's)", "", 401, "ter:NotAuthorized"},
        {"an Exposure without its Mode",
         envelope(setSettings("<tt:Exposure><tt:ExposureTime>20000</tt:ExposureTime></tt:Exposure>"), security(stOper)),
         400, "Exposure/Mode"},
        {"a capability category ONVIF has not",
         envelope(std::string("<tds:GetCapabilities ") + DEV +
                  "><tds:Category>Toaster</tds:Category>"
                  "</tds:GetCapabilities>"),
         400, "ter:InvalidArgVal"},
        {"a capability category this camera has not",
         envelope(std::string("<tds:GetCapabilities ") + DEV +
                  "><tds:Category>PTZ</tds:Category>"
                  "</tds:GetCapabilities>"),
         500, "ter:NoSuchService"},
        {"a user of level Extended",
         envelope(std::string("<tds:CreateUsers ") + DEV +
                      "><tds:User><tt:Username>ext</tt:Username><tt:Password>ext-pw-123</tt:Password>"
                      "<tt:UserLevel>Extended</tt:UserLevel></tds:User></tds:CreateUsers>",
                  security(stAdmin)),
         400, "ter:InvalidArgVal"},
        {"a pull point no one made",
         envelope(std::string("<tev:PullMessages ") + EVT +
                      "><tev:Timeout>PT0S</tev:Timeout><tev:MessageLimit>1</tev:MessageLimit></tev:PullMessages>",
                  security(stOper)),
         400, "ter:NoSubscription"},
    };
    for (const Case& stCase : aCases) {
        Reply st;
        // The fourth argument keeps the 413 answer out of the schema check, as it comes from the
        // HTTP server's limit and not from the SOAP service.
        captured([&] { st = post(stCase.strBody, {}, stCase.szType, stCase.nStatus != 413); });
        EXPECT_EQ(st.nStatus, stCase.nStatus) << stCase.szWhat << "\n" << st.strBody;
        // An empty szFault means there is no fragment to look for; the status is still checked.
        if (*stCase.szFault) {
            EXPECT_TRUE(st.has(stCase.szFault)) << stCase.szWhat << "\n" << st.strBody;
        }
        EXPECT_FALSE(st.has("aaaaaaaaaa")) << stCase.szWhat;
    }
    // Only the accepted requests changed anything, and the server answers.
    EXPECT_EQ(value(KEY_BRIGHTNESS), 61);
    EXPECT_EQ(call(std::string("<tds:GetSystemDateAndTime ") + DEV + "/>").nStatus, 200);
}

// Lowers the limit to 3 failed logins, where the other tests run with 1000 so that their wrong
// passwords do not lock them out.
TEST_F(OnvifServiceTest, RepeatedFailedLoginsHoldTheAddressBack) {
    start(BOX, 3);
    // Each attempt is signed with a new nonce, so all three fail for the password and count as
    // guesses.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(call(imaging("GetOptions"), "viewer", "guess").nStatus, 400);
    Reply st = call(imaging("GetOptions"), "viewer", "viewer-pw");
    EXPECT_EQ(st.nStatus, 400);  // the right password, but too soon
    // The status is the same 400 as for a wrong password, so the reason text is what tells the two
    // apart.
    EXPECT_TRUE(st.has("too many failed logins")) << st.strBody;
    // An operation that needs no login still answers while the address is held back.
    EXPECT_EQ(call(std::string("<tds:GetSystemDateAndTime ") + DEV + "/>").nStatus, 200);
}

// Works on files alone and never calls start(), so TearDown() finds no thread and no controller.
// keptEndpoint() needs the path inside the sandbox, which path() supplies, while writeFile() and
// readFile() are given the plain one.
TEST_F(OnvifServiceTest, TheEndpointReferenceIsMadeOnceAndKept) {
    const std::string strFile = path("/mnt/mtd/code/config_file/onvif-endpoint");
    std::string strFirst, strAgain, strError;
    ASSERT_TRUE(onvifsoap::keptEndpoint(strFile, strFirst, strError)) << strError;
    EXPECT_EQ(strFirst.compare(0, 9, "urn:uuid:"), 0) << strFirst;
    ASSERT_TRUE(onvifsoap::keptEndpoint(strFile, strAgain, strError)) << strError;
    EXPECT_EQ(strAgain, strFirst);  // a restart finds the same
    // A file that holds no endpoint reference is made again, not trusted.
    writeFile("/mnt/mtd/code/config_file/onvif-endpoint", "urn:uuid:<script>\n");
    // The file now starts with the right "urn:uuid:" but has no UUID after it, so a check of the
    // prefix alone would not be enough. The call still succeeds, since making a new reference is
    // not an error.
    ASSERT_TRUE(onvifsoap::keptEndpoint(strFile, strAgain, strError)) << strError;
    EXPECT_NE(strAgain, strFirst);
    // The new reference must also be on disk, followed by a newline, or the next start would make
    // yet another one.
    EXPECT_EQ(readFile("/mnt/mtd/code/config_file/onvif-endpoint"), strAgain + "\n");
    // Nowhere to write: said so.
    writeFile("/mnt/mtd/code/config_file/blocked", "a file, not a folder");
    // The folder named in this path is a plain file, so nothing can be created below it. The call
    // has to report that instead of handing out a reference that would be lost.
    EXPECT_FALSE(onvifsoap::keptEndpoint(path("/mnt/mtd/code/config_file/blocked/onvif-endpoint"), strAgain, strError));
    EXPECT_NE(strError.find("cannot keep"), std::string::npos) << strError;
}

// Builds a second service next to the one on the socket and calls handle() directly, with no HTTP
// in between. These answers do not pass through post(), so they are not kept for the schema check.
TEST_F(OnvifServiceTest, EveryChannelHasItsSourceAndProfile) {
    start();
    // The same camera twice stands for two channels: the tokens route.
    onvifsoap::ServiceConfig stConfig;
    stConfig.fnNow = [] { return s_nNow; };
    // The second channel has neither a video module nor a controller, and must still get its own
    // source and profile. Both services share the users and the clock, so tokens made by
    // security() are good here too.
    onvifsoap::Service objTwo({{m_pCamera.get(), &m_objVideo, nullptr}, {m_pCamera.get(), nullptr, nullptr}},
                              m_objUsers, stConfig);
    auto ask = [&](const std::string& p_strOp) {
        onvifsoap::HttpRequest stReq;
        // Imaging requests go to the media service's path as well and are answered, so the
        // operation's namespace decides what runs, not the path.
        stReq.strPath = "/onvif/media_service";
        stReq.strContentType = "application/soap+xml";
        Token stToken;
        stToken.strUser = "viewer";
        stToken.strPassword = "viewer-pw";
        stReq.strBody = envelope(p_strOp, security(stToken));
        onvifsoap::HttpResponse stRes;
        captured([&] { stRes = objTwo.handle(stReq); });
        return stRes;
    };
    onvifsoap::HttpResponse st = ask("<trt:GetProfiles xmlns:trt=\"http://www.onvif.org/ver10/media/wsdl\"/>");
    EXPECT_NE(st.strBody.find("token=\"Profile_2\""), std::string::npos) << st.strBody;
    EXPECT_NE(st.strBody.find("<tt:SourceToken>VideoSource_2</tt:SourceToken>"), std::string::npos);
    for (const char* szSource : {"VideoSource_1", "VideoSource_2"}) {
        st = ask(std::string("<timg:GetImagingSettings ") + IMG + "><timg:VideoSourceToken>" + szSource +
                 "</timg:VideoSourceToken></timg:GetImagingSettings>");
        EXPECT_EQ(st.nStatus, 200) << szSource << st.strBody;
    }
    // Numbers start at 1, so with two channels 3 is past the end and 0 comes before the start.
    // VideoSource_01 has to fail too: a token is compared as written, and reading its digits as a
    // number would wrongly find the first source.
    for (const char* szSource : {"VideoSource_3", "VideoSource_0", "VideoSource_01"}) {
        st = ask(std::string("<timg:GetImagingSettings ") + IMG + "><timg:VideoSourceToken>" + szSource +
                 "</timg:VideoSourceToken></timg:GetImagingSettings>");
        EXPECT_NE(st.strBody.find("ter:NoSource"), std::string::npos) << szSource << st.strBody;
    }
    st =
        ask("<trt:GetProfile xmlns:trt=\"http://www.onvif.org/ver10/media/wsdl\"><trt:ProfileToken>Profile_3"
            "</trt:ProfileToken></trt:GetProfile>");
    // Profiles end where the sources do: Profile_2 exists, Profile_3 does not, and the fault names
    // the profile and not the source.
    EXPECT_NE(st.strBody.find("ter:NoProfile"), std::string::npos) << st.strBody;
}
