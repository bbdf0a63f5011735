// SPDX-License-Identifier: Apache-2.0
// The web console's API over HTTP on a loopback port: what it accepts,
// and every way it refuses without reaching the ISP.
#include <gtest/gtest.h>
#include "sim/console/Server.h"

TEST(ServeHost, OnlyTheServedAddressAndPort) {
    struct {
        const char* szListen;
        const char* szHost;
        // The verdict must hold for both Host and Origin, so a rule changed in just one of the two
        // functions fails here.
        bool bOk;
    } astCases[] = {
        {"127.0.0.1", "127.0.0.1:8080", true},
        {"127.0.0.1", "localhost:8080", true},
        {"127.0.0.1", "[::1]:8080", true},
        {"127.0.0.1", "127.0.0.1:8081", false},
        {"127.0.0.1", "127.0.0.1", false},
        {"127.0.0.1", "camera.example:8080", false},
        {"127.0.0.1", "localhost.:8080", false},
        {"127.0.0.1", "192.168.1.5:8080", false},
        {"127.0.0.1", ":8080", false},
        {"127.0.0.1", "", false},
        {"::1", "[::1]:8080", true},
        {"::1", "localhost:8080", true},
        {"192.168.1.5", "192.168.1.5:8080", true},
        {"192.168.1.5", "localhost:8080", false},
        {"192.168.1.5", "camera.lan:8080", false},
        {"0.0.0.0", "192.168.1.5:8080", true},
        {"0.0.0.0", "[fe80::1]:8080", true},
        {"0.0.0.0", "localhost:8080", true},
        {"0.0.0.0", "rebound.example:8080", false},
        {"0.0.0.0", "192.168.1.5:80", false},
        {"127.0.0.1", "127.0.0.2:8080", true},
        {"127.0.0.1", "127.255.0.1:8080", true},
        {"127.0.0.1", "LocalHost:8080", true},
        {"127.0.0.1", "[::1]", false},
        {"127.0.0.1", "::1:8080", false},
        {"127.0.0.1", "127.0.0.1:08080x", false},
        {"127.0.0.1", "[127.0.0.1]:8080", false},
    };
    // The port is 8080 for each row, so a row whose host has no port, another port or trailing
    // characters after it ("08080x") has to be refused.
    for (const auto& stCase : astCases) {
        EXPECT_EQ(stCase.bOk, ctlServeHostAllowed(stCase.szListen, 8080, stCase.szHost))
            << stCase.szListen << " " << stCase.szHost;
        EXPECT_EQ(stCase.bOk, ctlServeOriginAllowed(stCase.szListen, 8080, std::string("http://") + stCase.szHost))
            << stCase.szListen << " " << stCase.szHost;
    }
    // The TLS argument is left out here and the server counts as plain HTTP, so an https origin is
    // a different origin even with the right address and port.
    EXPECT_FALSE(ctlServeOriginAllowed("127.0.0.1", 8080, "https://127.0.0.1:8080"));
    // Browsers send the literal word null as the Origin of documents with no origin of their own,
    // such as sandboxed frames. It names no host, so it cannot match.
    EXPECT_FALSE(ctlServeOriginAllowed("127.0.0.1", 8080, "null"));

    // Browsers leave the scheme's default port out of Host and Origin.
    struct {
        const char* szListen;
        int nPort;
        bool bTls;
        const char* szHost;
        bool bOk;
    } astDefault[] = {
        {"127.0.0.1", 80, false, "127.0.0.1", true},    {"127.0.0.1", 80, false, "localhost", true},
        {"0.0.0.0", 80, false, "192.168.1.5", true},    {"0.0.0.0", 80, false, "[fe80::1]", true},
        {"0.0.0.0", 80, false, "192.168.1.5:80", true}, {"0.0.0.0", 443, true, "192.168.1.5", true},
        {"0.0.0.0", 443, false, "192.168.1.5", false},  {"0.0.0.0", 80, true, "192.168.1.5", false},
        {"0.0.0.0", 8080, false, "192.168.1.5", false}, {"0.0.0.0", 80, false, "rebound.example", false},
    };
    for (const auto& stCase : astDefault) {
        EXPECT_EQ(stCase.bOk, ctlServeHostAllowed(stCase.szListen, stCase.nPort, stCase.szHost, stCase.bTls))
            << stCase.szListen << " " << stCase.nPort << " " << stCase.szHost;
        const std::string strOrigin = std::string(stCase.bTls ? "https://" : "http://") + stCase.szHost;
        EXPECT_EQ(stCase.bOk, ctlServeOriginAllowed(stCase.szListen, stCase.nPort, strOrigin, stCase.bTls))
            << strOrigin;
    }
    // The whole loopback range.
    for (const char* szAddr : {"127.0.0.1", "127.1.2.3", "127.255.255.254", "::1", "::ffff:127.0.0.9", "localhost"})
        EXPECT_TRUE(ctlServeIsLoopback(szAddr)) << szAddr;
    for (const char* szAddr : {"128.0.0.1", "0.0.0.0", "::", "10.0.0.1", "::2", "localhost.example"})
        EXPECT_FALSE(ctlServeIsLoopback(szAddr)) << szAddr;
}

#ifdef SENSORCTL_WITH_SERVE
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <condition_variable>
#include <mutex>
#include <map>
#include <thread>
#include "cli/Main.h"
#include "sim/console/Server.h"
#include "SensorFixture.h"
#include "SensorKeys.h"

using nlohmann::json;

namespace {

// What call() returns. A status of 0 means that no HTTP response came, and a body that is not JSON
// shows up as a discarded value, for which is_object() is false.
struct Reply {
    int nStatus;
    json objBody;
};

}  // namespace

// Runs a real CtlServer on a thread of its own over a session in the sandbox root. Tests speak
// HTTP to it through call() and can also look at m_objSession directly, which shows whether a
// request truly reached the controller.
class ServeTest : public SandboxTest {
protected:
    // Binding comes before the thread starts, so the port is known and the socket is open when the
    // first request is made, with no need to wait for run().
    void SetUp() override {
        SandboxTest::SetUp();
        CtlSettings stSettings;
        stSettings.strRoot = m_strRoot;
        stSettings.strSeed = SENSOR_SAMPLE_DIR;
        stSettings.bQuiet = true;
        std::string strError;
        ASSERT_TRUE(m_objSession.open(stSettings, strError)) << strError;
        m_pServer.reset(new CtlServer(m_objSession));
        CtlServeOptions stOptions;
        // Port 0 lets the system choose a free port, so tests can run side by side. The number
        // chosen is read back through port().
        stOptions.nPort = 0;
        stOptions.stLimits.nBodyMax = 8192;  // small, yet a scheme document fits
        // The simulated day is run by the command line tool, so the server needs its path for
        // /api/day.
        stOptions.strTool = SENSORCTL_TOOL_PATH;
        ASSERT_TRUE(m_pServer->bind(stOptions, strError)) << strError;
        // run() blocks until stop() is called, hence the separate thread.
        m_objThread = std::thread([this]() { m_pServer->run(); });
        // Host must name the port really bound. A fixed number would be answered with 403.
        m_strHost = "127.0.0.1:" + std::to_string(m_pServer->port());
    }

    // The order matters: stop() makes run() return, join() waits for it, and just then may the
    // server be destroyed. The session closes last because the server was built on it.
    void TearDown() override {
        m_pServer->stop();
        m_objThread.join();
        m_pServer.reset();
        m_objSession.close();
        SandboxTest::TearDown();
    }

    // Sends one request and returns its status and parsed body. Any method other than "GET" is
    // sent as a POST, and p_strBody and p_strType are ignored for a GET.
    Reply call(const std::string& p_strMethod, const std::string& p_strPath, const std::string& p_strBody = "",
               httplib::Headers p_objHeaders = {}, const std::string& p_strType = "application/json") {
        // A new client for each call, so no connection or header is carried over from one request
        // to the next.
        httplib::Client objClient("127.0.0.1", m_pServer->port());
        objClient.set_connection_timeout(5);
        objClient.set_read_timeout(30);
        // The right Host is filled in only when the caller gave none, which lets a test send a
        // wrong one on purpose.
        if (p_objHeaders.find("Host") == p_objHeaders.end()) p_objHeaders.emplace("Host", m_strHost);
        httplib::Result objRes = p_strMethod == "GET"
                                     ? objClient.Get(p_strPath.c_str(), p_objHeaders)
                                     : objClient.Post(p_strPath.c_str(), p_objHeaders, p_strBody, p_strType.c_str());
        EXPECT_TRUE(objRes) << p_strPath;
        if (!objRes) return Reply{0, json()};
        // The false turns exceptions off: text that is not JSON yields a discarded value, so the
        // test can report it instead of ending on a throw.
        json objBody = json::parse(objRes->body, nullptr, false);
        return Reply{objRes->status, objBody};
    }

    // Counts the SET calls the simulated ISP has recorded since its journal was last cleared.
    // Other calls, such as reads of the ranges, do not count, and each match adds 1 through the
    // bool.
    size_t ispSets() {
        size_t nSets = 0;
        for (const sim::IspCall& stCall : sim::ispJournal()) nSets += stCall.dir == IA_CMD_OPT_SET;
        return nSets;
    }

    CtlSession m_objSession;
    // Held by pointer so that TearDown can destroy the server before it closes the session.
    std::unique_ptr<CtlServer> m_pServer;
    std::thread m_objThread;
    std::string m_strHost;
};

TEST_F(ServeTest, RefusalsAreJsonAndSendNothing) {
    std::string strPort = std::to_string(m_pServer->port());
    // The table covers the steps a request passes through: Host, Origin, content type, size, JSON
    // form, fields, then values. In "past 32 bits", 4294967356 is 2^32 + 60, so cutting it to 32
    // bits would give 60, a brightness that is accepted; it has to be refused before any
    // narrowing. The 9000 spaces exceed the 8192-byte limit from SetUp.
    struct {
        const char* szWhat;
        std::string strMethod, strPath, strBody;
        httplib::Headers objHeaders;
        std::string strType;
        // 400 is for a request that cannot be understood, 422 for a well-formed one whose values
        // are not acceptable. An unknown key is 422 when written but 404 when read, and importing
        // into the factory scheme is 409.
        int nStatus;
        // A part of the error text, not the whole of it, so the wording around it may change.
        const char* szError;
    } astCases[] = {
        {"bad JSON", "POST", "/api/values", "{\"key\": 34,", {}, "application/json", 400, "not valid JSON"},
        {"not an object", "POST", "/api/values", "[34, 60]", {}, "application/json", 400, "JSON object"},
        {"oversized body", "POST", "/api/values", std::string(9000, ' '), {}, "application/json", 413, "too large"},
        {"foreign Host", "GET", "/api/state", "", {{"Host", "camera.example:" + strPort}}, "", 403, "Host"},
        {"other port", "GET", "/api/state", "", {{"Host", "127.0.0.1:1"}}, "", 403, "Host"},
        {"foreign Origin",
         "POST",
         "/api/flush",
         "{}",
         {{"Origin", "http://camera.example"}},
         "application/json",
         403,
         "origin"},
        {"form post", "POST", "/api/values", "key=34&value=60", {}, "application/x-www-form-urlencoded", 415, "JSON"},
        {"unknown key",
         "POST",
         "/api/values",
         R"({"key": 99999, "value": 1})",
         {},
         "application/json",
         422,
         "unknown key"},
        {"unknown name",
         "POST",
         "/api/values",
         R"({"key": "KEY_NOPE", "value": 1})",
         {},
         "application/json",
         422,
         "KEY_NOPE"},
        {"near miss",
         "POST",
         "/api/values",
         R"({"key": "brightnes", "value": 1})",
         {},
         "application/json",
         422,
         "did you mean brightness?"},
        {"out of range",
         "POST",
         "/api/values",
         R"({"key": 34, "value": 500})",
         {},
         "application/json",
         422,
         "out of range"},
        {"not a menu item",
         "POST",
         "/api/values",
         R"({"key": "KEY_EXPOSE_MODE", "value": 9})",
         {},
         "application/json",
         422,
         "menu"},
        {"one bad of many",
         "POST",
         "/api/values",
         R"({"values": [{"key": 34, "value": 60}, {"key": 49, "value": 15}]})",
         {},
         "application/json",
         422,
         ""},
        {"not a number",
         "POST",
         "/api/values",
         R"({"key": 34, "value": "60"})",
         {},
         "application/json",
         400,
         "whole number"},
        {"past 32 bits",
         "POST",
         "/api/values",
         R"({"key": 34, "value": 4294967356})",
         {},
         "application/json",
         400,
         "32 bits"},
        {"no value", "POST", "/api/values", R"({"key": 34})", {}, "application/json", 400, "missing field \"value\""},
        {"no key", "POST", "/api/values", R"({"value": 1})", {}, "application/json", 400, "missing field \"key\""},
        {"wrong field type", "POST", "/api/sim", R"({"clock": 5})", {}, "application/json", 400, "wrong type"},
        {"unknown name to read", "GET", "/api/values?keys=brightnes", "", {}, "", 404, "did you mean brightness?"},
        {"no such scheme", "POST", "/api/schemes/current", R"({"scheme": 9})", {}, "application/json", 422, "0..4"},
        {"bad mode", "POST", "/api/schemes/mode", R"({"mode": "sometimes"})", {}, "application/json", 422, "mode"},
        {"bad clock", "POST", "/api/sim", R"({"clock": "25:00"})", {}, "application/json", 422, "clock"},
        {"bad journal start", "GET", "/api/journal/isp?since=-1", "", {}, "", 400, "since"},
        {"import of another layout",
         "POST",
         "/api/schemes/1/import",
         R"({"values": [{"key": 34, "value": 60}]})",
         {},
         "application/json",
         422,
         "do not fit"},
        {"import of a key the schemes lack",
         "POST",
         "/api/schemes/1/import",
         R"({"values": [{"key": 99999, "value": 1}]})",
         {},
         "application/json",
         422,
         "key 99999 is not a key of the schemes"},
        {"import into the factory",
         "POST",
         "/api/schemes/4/import",
         R"({"values": []})",
         {},
         "application/json",
         409,
         "factory"},
        {"bad day", "POST", "/api/day", R"({"from": "12:00", "to": "06:00"})", {}, "application/json", 422, "day runs"},
        {"bad profile", "POST", "/api/day", R"({"profile": "06:00 dusk"})", {}, "application/json", 422, "line 1"},
        {"bad profile point",
         "POST",
         "/api/day",
         R"({"profile": [{"time": "06:00", "state": "Night"}]})",
         {},
         "application/json",
         422,
         "bad state 'Night'"},
        {"no such path", "GET", "/api/nothing", "", {}, "", 404, "no such"},
    };
    // Cleared after SetUp, so the count of SETs further down covers the requests of this test
    // alone.
    sim::clearIspJournal();
    for (const auto& stCase : astCases) {
        Reply stReply = call(stCase.strMethod, stCase.strPath, stCase.strBody, stCase.objHeaders, stCase.strType);
        EXPECT_EQ(stCase.nStatus, stReply.nStatus) << stCase.szWhat;
        // An ASSERT, because the next check reads "error" as a string and would throw if it were
        // missing.
        ASSERT_TRUE(stReply.objBody.is_object() && stReply.objBody.contains("error")) << stCase.szWhat;
        EXPECT_NE(std::string::npos, stReply.objBody["error"].get<std::string>().find(stCase.szError))
            << stCase.szWhat << ": " << stReply.objBody["error"];
    }
    // A name no key has is refused like an unknown number, in the same form,
    // and every refusal of a request is named, in order.
    Reply stMiss =
        call("POST", "/api/values", R"({"values": [{"key": "brightnes", "value": 1}, {"key": 34, "value": 500}]})");
    // An ASSERT on the count, since the checks below index both entries.
    ASSERT_EQ(2u, stMiss.objBody["refusals"].size()) << stMiss.objBody;
    EXPECT_EQ("unknown-key", stMiss.objBody["refusals"][0]["result"]);
    EXPECT_EQ("brightnes", stMiss.objBody["refusals"][0]["key"]);
    // The refusal repeats the value asked for, so a client can match it to its request even though
    // the name led to no key.
    EXPECT_EQ(1, stMiss.objBody["refusals"][0]["value"]);
    EXPECT_EQ("out-of-range", stMiss.objBody["refusals"][1]["result"]);
    // Validation alone: one verdict per value, in order, names included.
    Reply stVerdicts = call("POST", "/api/validate",
                            R"({"values": [{"key": 34, "value": 60}, {"key": "Brightness", "value": 500},
                                           {"key": "brightnes", "value": 1}, {"key": 99999, "value": 1}]})");
    // Validation answers 200 even though three of the four values are bad: the verdicts are the
    // result asked for, not a failure of the request.
    ASSERT_EQ(200, stVerdicts.nStatus) << stVerdicts.objBody;
    json objResults = json::array();
    // Gathers just the result words in reply order, so that one comparison checks number, order
    // and content: 60 is ok, 500 is out of range, and the misspelt name and 99999 are both
    // unknown.
    for (const json& objVerdict : stVerdicts.objBody["verdicts"]) objResults.push_back(objVerdict["result"]);
    EXPECT_EQ(json::array({"ok", "out-of-range", "unknown-key", "unknown-key"}), objResults);
    // The first of many was valid, yet nothing of a refused request is applied.
    EXPECT_EQ(0u, ispSets());
    int nValue = 0;
    // Read from the controller rather than over HTTP, so the check does not depend on the API's
    // own account. Brightness is still 50, although several refused requests carried a valid 60
    // for it.
    m_objSession.controller().getParameter(KEY_BRIGHTNESS, nValue);
    EXPECT_EQ(50, nValue);
    // Still serving.
    EXPECT_EQ(200, call("GET", "/api/state").nStatus);
}

// A request refused for any of its fields changes nothing, not even by
// the fields that were right; and each refusal has its documented status.
TEST_F(ServeTest, ARefusedRequestChangesNothing) {
    // One baseline serves all the cases. As each case must leave the state equal to it, a change
    // that slipped through would also show in the cases that follow.
    Reply stBefore = call("GET", "/api/state");
    ASSERT_EQ(200, stBefore.nStatus);
    struct {
        const char* szWhat;
        const char* szPath;
        const char* szBody;
        // A field of the wrong type is 400 (a clock of 7, a switch of "no"), a bad value is 422
        // (25:00, "dusk"), and a discard with nothing unsaved is 409.
        int nStatus;
    } astCases[] = {
        {"night with a bad clock", "/api/sim", R"({"daynight": "night", "clock": "25:00"})", 422},
        {"night with a clock of the wrong type", "/api/sim", R"({"daynight": "night", "clock": 7})", 400},
        {"a clock with a bad state", "/api/sim", R"({"clock": "12:00", "daynight": "dusk"})", 422},
        {"nothing to set", "/api/sim", R"({})", 400},
        {"switching off with a bad mode", "/api/schemes/mode", R"({"auto_switching": false, "mode": 7})", 422},
        {"a mode with a bad switch", "/api/schemes/mode", R"({"mode": "daynight", "auto_switching": "no"})", 400},
        {"no mode at all", "/api/schemes/mode", R"({"other": 1})", 400},
        {"nothing to discard", "/api/discard", R"({})", 409},
    };
    for (const auto& stCase : astCases) {
        Reply stReply = call("POST", stCase.szPath, stCase.szBody);
        EXPECT_EQ(stCase.nStatus, stReply.nStatus) << stCase.szWhat << ": " << stReply.objBody;
        Reply stAfter = call("GET", "/api/state");
        // The fields these requests could have touched. A server that applied "night" before it
        // looked at the bad clock would differ in daynight.
        for (const char* szField : {"daynight", "clock_fixed", "auto_switching", "scheme_mode", "scheme", "unsaved"})
            EXPECT_EQ(stBefore.objBody[szField], stAfter.objBody[szField]) << stCase.szWhat << ": " << szField;
    }
    // The same fields, both right, both apply.
    Reply stBoth = call("POST", "/api/sim", R"({"daynight": "night", "clock": "12:00"})");
    ASSERT_EQ(200, stBoth.nStatus) << stBoth.objBody;
    // The state is sent as the word "night" but reported as the number 1.
    EXPECT_EQ(1, stBoth.objBody["daynight"]);
    EXPECT_EQ(true, stBoth.objBody["clock_fixed"]);
    // Something to discard: discarded.
    ASSERT_EQ(200, call("POST", "/api/values", R"({"key": 34, "value": 61})").nStatus);
    // The 61 set just before leaves key 34 unsaved, so the same request that gave 409 in the table
    // now succeeds and the unsaved list is empty again.
    Reply stDiscard = call("POST", "/api/discard", "{}");
    EXPECT_EQ(200, stDiscard.nStatus) << stDiscard.objBody;
    EXPECT_EQ(json::array(), stDiscard.objBody["unsaved"]);
}

// Keys this camera does not have are refused with the reason, as the
// tool refuses them; menu values may be given by their item's name; the
// descriptors carry the flags and reasons.
TEST_F(ServeTest, OnlyWhatThisCameraHasAndMenusByName) {
    // Starts the count of SETs from zero for the two refused requests below.
    sim::clearIspJournal();
    Reply stAbsent =
        call("POST", "/api/values", R"({"values": [{"key": 34, "value": 60}, {"key": 8201, "value": 1}]})");
    EXPECT_EQ(422, stAbsent.nStatus) << stAbsent.objBody;
    // Just the offending key is listed. Key 34 was valid, yet its 60 is not applied either, as the
    // count of SETs shows further down.
    ASSERT_EQ(1u, stAbsent.objBody["refusals"].size()) << stAbsent.objBody;
    EXPECT_EQ("not-on-camera", stAbsent.objBody["refusals"][0]["result"]);
    EXPECT_NE(std::string::npos, stAbsent.objBody["error"].get<std::string>().find("thermal channel"));
    Reply stPano = call("POST", "/api/values", R"({"key": "KEY_PANO_STITCH_DIST", "value": 3})");
    EXPECT_EQ(422, stPano.nStatus);
    EXPECT_NE(std::string::npos, stPano.objBody["error"].get<std::string>().find("panorama module"));
    // Checked before the white balance is set below, because that request is accepted.
    EXPECT_EQ(0u, ispSets());

    Reply stByName = call("POST", "/api/values", R"({"key": "wb_mode", "value": "Manual"})");
    ASSERT_EQ(200, stByName.nStatus) << stByName.objBody;
    // The reply gives the resolved form: "wb_mode" became key 768 with both its names, and the
    // item name "Manual" became the number 1.
    EXPECT_EQ(json::array({{{"key", 768}, {"name", "KEY_WB_MODE"}, {"short_name", "wb_mode"}, {"value", 1}}}),
              stByName.objBody["applied"]);
    Reply stNoItem = call("POST", "/api/values", R"({"key": "wb_mode", "value": "Sunset"})");
    // An item name that the menu lacks is 400, unlike the number 9 for KEY_EXPOSE_MODE, which is
    // 422. The message mentions an item that does exist, so the caller can correct the request.
    EXPECT_EQ(400, stNoItem.nStatus);
    EXPECT_NE(std::string::npos, stNoItem.objBody["error"].get<std::string>().find("Manual")) << stNoItem.objBody;

    Reply stControls = call("GET", "/api/controls");
    ASSERT_EQ(200, stControls.nStatus);
    // Indexed by key so that the checks do not depend on the order of the list. A key or field
    // that is absent reads as null, so the non-null check on 8201 also proves that its descriptor
    // was listed.
    std::map<int, json> mapByKey;
    for (const json& objCtl : stControls.objBody["controls"]) mapByKey[objCtl["key"].get<int>()] = objCtl;
    EXPECT_NE(nullptr, mapByKey[8201]["not_on_camera"]);
    EXPECT_EQ(nullptr, mapByKey[34]["not_on_camera"]);
    // Depends on the request above that set the white balance to Manual. The reason for being
    // inactive follows the current values and is not fixed per key.
    EXPECT_EQ(nullptr, mapByKey[770]["inactive"]) << "white balance is manual now";
    // Exposure mode is not touched in this test, so key 50 has no effect, and the text names both
    // the current mode and the modes in which it would act.
    EXPECT_EQ("no effect while ExposureMode is Auto (it acts when it is ShutterPriority or Manual)",
              mapByKey[50]["inactive"]);
    EXPECT_EQ("s", mapByKey[147]["unit"]);
    EXPECT_EQ("white-balance", mapByKey[770]["group"]);
}

// The live counterpart of the table at the top: the same rules, but applied by the running server
// to real headers.
TEST_F(ServeTest, LoopbackNamesAreTheServedAddress) {
    std::string strPort = std::to_string(m_pServer->port());
    struct {
        std::string strHost;
        int nStatus;
    } astCases[] = {
        {"127.0.0.1:" + strPort, 200},
        {"localhost:" + strPort, 200},
        {"[::1]:" + strPort, 200},
        {"127.0.0.1", 403},
        {"localhost.example:" + strPort, 403},
        {"10.0.0.1:" + strPort, 403},
        {"", 403},
    };
    for (const auto& stCase : astCases) {
        EXPECT_EQ(stCase.nStatus, call("GET", "/api/state", "", {{"Host", stCase.strHost}}).nStatus) << stCase.strHost;
        std::string strOrigin = "http://" + stCase.strHost;
        // No Host is passed, so call() adds the right one and the Origin alone decides the status.
        // The check applies to a GET too, not just to requests that change something.
        EXPECT_EQ(stCase.nStatus, call("GET", "/api/state", "", {{"Origin", strOrigin}}).nStatus) << strOrigin;
    }
}

// A second console on a port in use fails to start rather than sharing
// the port, whose requests would then go to either controller.
TEST_F(ServeTest, APortInUseIsRefused) {
    // It uses the same session, but run() is never called on it: the refusal has to come from
    // bind() already.
    CtlServer objSecond(m_objSession);
    CtlServeOptions stOptions;
    stOptions.nPort = m_pServer->port();
    std::string strError;
    EXPECT_FALSE(objSecond.bind(stOptions, strError));
    // The message names the port, so the user can see which one is taken.
    EXPECT_NE(std::string::npos, strError.find(std::to_string(m_pServer->port()))) << strError;
    // The failed attempt must not disturb the console that holds the port.
    EXPECT_EQ(200, call("GET", "/api/state").nStatus);
}

TEST_F(ServeTest, SetFlushAndTheJournalTellWhatHappened) {
    Reply stState = call("GET", "/api/state");
    ASSERT_EQ(200, stState.nStatus);
    // "since" excludes the number given, so one less than the next sequence number selects the
    // entries still to come. If isp_next is 12, since=11 returns 12 and later.
    uint64_t nSince = stState.objBody["isp_next"].get<uint64_t>() - 1;

    Reply stSet = call("POST", "/api/values", R"({"key": "brightness", "value": 60})");
    ASSERT_EQ(200, stSet.nStatus) << stSet.objBody;
    // The short name was resolved to key 34, and the change stays unsaved until the flush below.
    EXPECT_EQ(json::array({34}), stSet.objBody["unsaved"]);

    // The first change reads the descriptors (the ISP's ranges), then sends the one value.
    Reply stJournal = call("GET", "/api/journal/isp?since=" + std::to_string(nSince));
    ASSERT_EQ(200, stJournal.nStatus);
    json objSets = json::array();
    // Reads of the ranges are journalled too, so just the SET entries are kept before counting.
    for (const json& objEntry : stJournal.objBody["entries"])
        if (objEntry["dir"] == "SET") objSets.push_back(objEntry);
    ASSERT_EQ(1u, objSets.size()) << stJournal.objBody;
    const json& objEntry = objSets[0];
    EXPECT_EQ("SET", objEntry["dir"]);
    EXPECT_EQ(34, objEntry["cmd"]);
    EXPECT_EQ(60, objEntry["value"]);
    // Asking from the entry's own number returns nothing, which shows both that "since" is
    // exclusive and that the SET was the last entry.
    EXPECT_EQ(json::array(), call("GET", "/api/journal/isp?since=" + objEntry["seq"].dump()).objBody["entries"]);

    Reply stFlush = call("POST", "/api/flush", "{}");
    ASSERT_EQ(200, stFlush.nStatus) << stFlush.objBody;
    EXPECT_EQ(json::array(), stFlush.objBody["unsaved"]);
    bool bFound = false;
    // Reads the scheme's file itself, because an empty unsaved list would not prove that the value
    // was written.
    for (const KeyVal& stKv : readRows(m_objSession.schemeFile(0))) {
        if (stKv.key != KEY_BRIGHTNESS) continue;
        EXPECT_EQ(60, stKv.value);
        // Without this flag a file with no brightness row would pass, as the loop would then check
        // nothing.
        bFound = true;
    }
    EXPECT_TRUE(bFound);

    // Keys by number, KEY_ name or the style's UI name, as the tool takes them.
    Reply stValues = call("GET", "/api/values?keys=34,KEY_SATURATION,Contrast");
    ASSERT_EQ(200, stValues.nStatus) << stValues.objBody;
    EXPECT_EQ(60, stValues.objBody["values"][0]["value"]);
    // Index 2 because values come back in the order asked for: 34, saturation, contrast.
    EXPECT_EQ("KEY_CONTRAST", stValues.objBody["values"][2]["name"]);
    EXPECT_EQ(404, call("GET", "/api/values?keys=99999").nStatus);
}

TEST_F(ServeTest, SchemesExportImportAndTheSimulatedDay) {
    Reply stExport = call("GET", "/api/schemes/0/export");
    ASSERT_EQ(200, stExport.nStatus);
    // An import takes a complete set of values; a document with just one is refused as not
    // fitting. The test therefore edits a full export and changes brightness alone.
    json objDoc = stExport.objBody;
    for (json& objValue : objDoc["values"])
        if (objValue["key"] == 34) objValue["value"] = 20;
    Reply stImport = call("POST", "/api/schemes/1/import", objDoc.dump());
    ASSERT_EQ(200, stImport.nStatus) << stImport.objBody;
    EXPECT_EQ(0, stImport.objBody["scheme"]);  // back to the scheme that was current
    Reply stBack = call("GET", "/api/schemes/1/export");
    for (const json& objValue : stBack.objBody["values"])
        if (objValue["key"] == 34) {
            EXPECT_EQ(20, objValue["value"]);
        }

#ifdef SENSORCTL_NO_EXEC
    return;  // the day runs the tool, which user-mode emulation cannot start
#endif
    // The day runs over the saved schemes: scheme 1 gets its 20 once saved.
    ASSERT_EQ(200, call("POST", "/api/schemes/current", R"({"scheme": 1})").nStatus);
    // The day reads the saved schemes, so the imported 20 has to be on file before it starts.
    ASSERT_EQ(200, call("POST", "/api/flush", "{}").nStatus);
    // In this mode the day/night state picks the scheme, which is what makes the profile below
    // cause switches.
    ASSERT_EQ(200, call("POST", "/api/schemes/mode", R"({"mode": "daynight"})").nStatus);
    // A profile point may give its state as a word or as a number; the request uses one of each,
    // "day" and 1.
    Reply stDay =
        call("POST", "/api/day",
             R"({"profile": [{"time": "07:00", "state": "day"}, {"time": "19:00", "state": 1}], "step": "15m"})");
    ASSERT_EQ(200, stDay.nStatus) << stDay.objBody;
    const json& objEvents = stDay.objBody["day"]["events"];
    // An ASSERT on the count, since events[1] is read next.
    ASSERT_EQ(3u, objEvents.size()) << objEvents;
    EXPECT_EQ("07:00", objEvents[1]["time"]);
    EXPECT_EQ(0, objEvents[1]["scheme"]);
    // Scheme 1 is a copy of scheme 0 except for key 34, so the switch to scheme 0 at 07:00 sends a
    // single value: brightness goes from 20 back to 50. Keys that are equal in both schemes are
    // not sent again.
    EXPECT_EQ(json::array({{{"target", "isp"}, {"cmd", 34}, {"name", "KEY_BRIGHTNESS"}, {"value", 50}}}),
              objEvents[1]["sent"]);
    // The chart must begin with the svg element itself, with nothing in front of it.
    EXPECT_EQ(0u, stDay.objBody["svg"].get<std::string>().find("<svg "));
}
namespace {

// One /api/events stream read on a thread of its own, its text kept.
class EventReader {
public:
    // Starts reading at once on a thread, because Get() does not return while the stream is open.
    // The callbacks publish the status and text under m_objLock and wake whoever waits.
    EventReader(int p_nPort, const std::string& p_strHost) : m_objClient("127.0.0.1", p_nPort) {
        // Longer than the 10 s that the wait functions allow, so a quiet stream is not cut by the
        // client while a test is still waiting on it.
        m_objClient.set_read_timeout(20);
        // The host string is captured by copy, because the reference passed in may be gone while
        // the thread still runs.
        m_objThread = std::thread([this, p_strHost]() {
            httplib::Result objRes = m_objClient.Get(
                "/api/events", httplib::Headers{{"Host", p_strHost}},
                [this](const httplib::Response& p_objRes) {
                    // This callback runs when the headers have arrived. Status and type have to be
                    // taken here, since the result of Get() is available only after the stream has
                    // ended.
                    std::lock_guard<std::mutex> objGuard(m_objLock);
                    m_nStatus = p_objRes.status;
                    m_strType = p_objRes.get_header_value("Content-Type");
                    m_objWake.notify_all();
                    return true;
                },
                [this](const char* p_pData, size_t p_nSize) {
                    std::lock_guard<std::mutex> objGuard(m_objLock);
                    m_strText.append(p_pData, p_nSize);
                    m_objWake.notify_all();
                    // Returning false makes the client give up the stream, which is how a reader
                    // that is being destroyed stops taking data.
                    return !m_bQuit;
                });
            std::lock_guard<std::mutex> objGuard(m_objLock);
            // Covers a response that finished without the header callback having stored its
            // status.
            if (objRes && m_nStatus == 0) m_nStatus = objRes->status;
            // Set however Get() ended, a failed connection included, so that waiting tests wake up
            // instead of sitting out their 10 s.
            m_bEnded = true;
            m_objWake.notify_all();
        });
    }
    // Three steps in this order: m_bQuit refuses further data, stop() closes the connection so a
    // blocked read returns, and join() waits for the thread. Without stop(), a quiet stream could
    // hold the join until the 20 s read timeout.
    ~EventReader() {
        {
            std::lock_guard<std::mutex> objGuard(m_objLock);
            m_bQuit = true;
        }
        m_objClient.stop();
        m_objThread.join();
    }
    // Waits (at most 10 s) until the text holds p_strPart; true when it does.
    bool waitFor(const std::string& p_strPart) {
        // The search covers all the text since the stream opened, so a part that came before the
        // call counts at once. A fragment that an earlier event may also contain therefore proves
        // nothing new.
        std::unique_lock<std::mutex> objGuard(m_objLock);
        // The wait also ends when the stream does, so the text is searched once more afterwards:
        // an ended stream without the part gives false.
        return m_objWake.wait_for(objGuard, std::chrono::seconds(10), [&]() {
            return m_strText.find(p_strPart) != std::string::npos || m_bEnded;
        }) && m_strText.find(p_strPart) != std::string::npos;
    }
    // False means that the stream was still open after 10 s.
    bool waitEnded() {
        std::unique_lock<std::mutex> objGuard(m_objLock);
        return m_objWake.wait_for(objGuard, std::chrono::seconds(10), [&]() { return m_bEnded; });
    }
    // Returns 0 if no status came within 10 s or the connection failed, so comparing with 200
    // covers both.
    int waitStatus() {
        std::unique_lock<std::mutex> objGuard(m_objLock);
        m_objWake.wait_for(objGuard, std::chrono::seconds(10), [&]() { return m_nStatus != 0 || m_bEnded; });
        return m_nStatus;
    }
    std::string type() {
        std::lock_guard<std::mutex> objGuard(m_objLock);
        return m_strType;
    }
    // Returns a copy taken under the lock, as the reader thread may be appending at that moment.
    std::string text() {
        std::lock_guard<std::mutex> objGuard(m_objLock);
        return m_strText;
    }

private:
    httplib::Client m_objClient;
    // Guards the text, the type, the status and both flags, which the reader thread shares with
    // the test thread.
    std::mutex m_objLock;
    // Notified after each change that a wait function looks at.
    std::condition_variable m_objWake;
    std::string m_strText;
    std::string m_strType;
    // 0 until a response has arrived.
    int m_nStatus = 0;
    bool m_bEnded = false;
    bool m_bQuit = false;
    // Started in the constructor's body, when the other members already exist, and joined in the
    // destructor's body, before they are destroyed.
    std::thread m_objThread;
};

}  // namespace

TEST_F(ServeTest, EventsCarryEveryChangeTheStateAndTheJournal) {
    // Opened before any change is made, so the events of the requests below all fall within this
    // stream.
    EventReader objReader(m_pServer->port(), m_strHost);
    ASSERT_EQ(200, objReader.waitStatus());
    EXPECT_EQ(0u, objReader.type().find("text/event-stream")) << objReader.type();
    // The stream starts with the state as it is.
    ASSERT_TRUE(objReader.waitFor("event: state\ndata: {")) << objReader.text();

    ASSERT_EQ(200, call("POST", "/api/values",
                        R"({"values": [{"key": "Brightness", "value": 61}, {"key": 2353, "value": 40}]})")
                       .nStatus);
    // Waits for the second of the two values. Events arrive in order, so the first must be in the
    // text by then. The fragments count on the fields being written in alphabetical order: key,
    // kind, name, origin, scheme, seq.
    ASSERT_TRUE(objReader.waitFor(R"("key":2353,"kind":"value")")) << objReader.text();
    std::string strText = objReader.text();
    size_t nFirst = strText.find(R"("key":34,"kind":"value")");
    ASSERT_NE(std::string::npos, nFirst) << strText;
    // Position in the text stands for order in time: key 34 came first in the request and must
    // come first in the stream.
    EXPECT_LT(nFirst, strText.find(R"("key":2353,"kind":"value")"));  // in order
    EXPECT_NE(std::string::npos, strText.find(R"("origin":"host","scheme":0,"seq")")) << strText;
    // Then the journal's new entries and the state with the unsaved keys.
    ASSERT_TRUE(objReader.waitFor(R"("unsaved":[34,2353])")) << objReader.text();
    EXPECT_NE(std::string::npos, objReader.text().find("event: journal\ndata: {\"isp\":"));

    // A switch, a flush and the sensor thread's day/night state are told too.
    ASSERT_EQ(200, call("POST", "/api/flush", "{}").nStatus);
    ASSERT_TRUE(objReader.waitFor("event: flush\n")) << objReader.text();
    ASSERT_EQ(200, call("POST", "/api/schemes/current", R"({"scheme": 2})").nStatus);
    // Scheme 0 was current until now, hence the "from".
    ASSERT_TRUE(objReader.waitFor(R"("cause":"host","from":0,"kind":"switch")")) << objReader.text();
    // Matches a state event and not a value event, because in the latter "scheme" is followed by
    // "seq".
    ASSERT_TRUE(objReader.waitFor(R"("scheme":2,"scheme_mode")")) << objReader.text();

    // An import into another scheme tells its stored values as an import's.
    Reply stExport = call("GET", "/api/schemes/0/export");
    // 22 differs from the brightness already stored in scheme 1, so the import has a change to
    // tell.
    for (json& objValue : stExport.objBody["values"])
        if (objValue["key"] == 34) objValue["value"] = 22;
    ASSERT_EQ(200, call("POST", "/api/schemes/1/import", stExport.objBody.dump()).nStatus);
    // The event names scheme 1 although scheme 2 is current, so a listener can tell a stored value
    // from one in effect.
    ASSERT_TRUE(objReader.waitFor(R"("name":"KEY_BRIGHTNESS","origin":"import","scheme":1,"seq")")) << objReader.text();
}

TEST_F(ServeTest, EventStreamsAreBoundedAndEndWithTheServer) {
    std::vector<std::unique_ptr<EventReader>> vecReaders;
    // Each reader must have received its first state before the next one opens, so four streams
    // are surely in place when the fifth is tried.
    for (int i = 0; i < 4; ++i) {
        vecReaders.emplace_back(new EventReader(m_pServer->port(), m_strHost));
        ASSERT_TRUE(vecReaders.back()->waitFor("event: state")) << i;
    }
    // Each holds a worker: one more is refused, and the API still answers.
    Reply stRefused = call("GET", "/api/events");
    // The refusal is an ordinary JSON reply that ends, so call() can read it; an accepted stream
    // would stay open.
    EXPECT_EQ(503, stRefused.nStatus);
    EXPECT_NE(std::string::npos, stRefused.objBody["error"].get<std::string>().find("too many event streams"));
    EXPECT_EQ(200, call("GET", "/api/state").nStatus);
    // A stream that ends frees its place.
    vecReaders.pop_back();
    // (The server learns of it at its next write, a keep-alive at the latest.)
    bool bOpened = false;
    auto tUntil = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Tries again until a place is free. Each refused reader is destroyed before the next attempt,
    // so the attempts themselves do not pile up.
    while (!bOpened && std::chrono::steady_clock::now() < tUntil) {
        EventReader objAgain(m_pServer->port(), m_strHost);
        bOpened = objAgain.waitStatus() == 200;
    }
    EXPECT_TRUE(bOpened);
    // Stopping the server ends the open streams instead of waiting on them.
    m_pServer->stop();
    // Three readers are left, and each must see its stream end within 10 s. TearDown calls stop()
    // once more on this server, so a second call has to be harmless.
    for (auto& pReader : vecReaders) EXPECT_TRUE(pReader->waitEnded());
}
// sensorctl --console sends its commands to a running console: the change is
// that console's, and its event streams tell it.
TEST_F(ServeTest, TheToolAgainstTheConsoleChangesItsController) {
    // Opened first, so the change made by the tool can be seen from a second client.
    EventReader objReader(m_pServer->port(), m_strHost);
    ASSERT_TRUE(objReader.waitFor("event: state")) << objReader.text();
    std::string strUrl = "http://" + m_strHost + "/";
    std::istringstream objIn;
    // ctlMain runs inside this process and prints to its stdout and stderr, so both are captured
    // to be compared.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // The "+" separates two commands in one call: set two values, then get key 34.
    int nRc = ctlMain({"sensorctl", "--console", strUrl, "set", "Brightness=63", "wb_mode=Indoor", "+", "get", "34"},
                      objIn, false);
    std::string strOut = testing::internal::GetCapturedStdout();
    std::string strErr = testing::internal::GetCapturedStderr();
    EXPECT_EQ(0, nRc) << strErr;
    EXPECT_NE(std::string::npos, strOut.find("KEY_BRIGHTNESS(34) = 63\nKEY_WB_MODE(768) = ")) << strOut;
    EXPECT_NE(std::string::npos, strOut.rfind("KEY_BRIGHTNESS(34) = 63\n")) << strOut;
    ASSERT_TRUE(
        objReader.waitFor(R"("key":34,"kind":"value","name":"KEY_BRIGHTNESS","origin":"host","scheme":0,"seq")"))
        << objReader.text();
    int nValue = 0;
    // This is the controller behind the running console, so 63 here shows that the tool changed
    // the console's state and not one of its own.
    ASSERT_TRUE(m_objSession.controller().getParameter(KEY_BRIGHTNESS, nValue));
    EXPECT_EQ(63, nValue);

    // A refusal is the console's verdict in the local line and status; nothing is sent.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // Brightness 70 is valid, but 15 is not an item of MaxShutter, so the whole command is refused
    // and brightness must stay at 63.
    nRc = ctlMain({"sensorctl", "--console", strUrl, "set", "brightness=70", "MaxShutter=15"}, objIn, false);
    // Ends the capture of stdout; its text is not needed.
    testing::internal::GetCapturedStdout();
    strErr = testing::internal::GetCapturedStderr();
    // Exit status 3 stands for a refused value. A console that cannot be reached gives 1 further
    // down, so scripts can tell the two apart.
    EXPECT_EQ(3, nRc);
    // Position 0 means that stderr begins with this line, with nothing printed before it.
    EXPECT_EQ(0u, strErr.find("sensorctl: refused: 15 is not a menu item of KEY_MAX_SHUTTER(49)")) << strErr;
    ASSERT_TRUE(m_objSession.controller().getParameter(KEY_BRIGHTNESS, nValue));
    EXPECT_EQ(63, nValue);
    testing::internal::CaptureStderr();
    nRc = ctlMain({"sensorctl", "--console", "http://127.0.0.1:1/", "get", "34"}, objIn, false);
    strErr = testing::internal::GetCapturedStderr();
    EXPECT_EQ(1, nRc);
    EXPECT_EQ(0u, strErr.find("sensorctl: cannot reach the console at http://127.0.0.1:1/")) << strErr;
}
// A camera of two channels (the double-sensor thermal dome): the console
// serves each, a request names its channel, and a change on one leaves the
// other alone.
TEST_F(SandboxTest, ServeEveryChannelOfTheCamera) {
    // Built on SandboxTest and not on ServeTest, because the machine info has to be in place
    // before the session opens, and ServeTest opens its session in SetUp.
    copySample();
    writeMachineInfo(19, "Hi3516AV200Thermal", "TD-A100");
    CtlSession objSession;
    CtlSettings stSettings;
    stSettings.strRoot = m_strRoot;
    stSettings.bQuiet = true;
    std::string strError;
    ASSERT_TRUE(objSession.open(stSettings, strError)) << strError;
    // An empty list opens all the channels of the camera.
    ASSERT_TRUE(objSession.openChannels({}, strError)) << strError;
    // The failed request for channel 3 leaves the channels opened before it in use: the server
    // below still serves both.
    EXPECT_FALSE(objSession.openChannels({3}, strError));
    EXPECT_EQ("no channel 3 on this camera (its channels: 1, 2)", strError);
    {
        // The inner block destroys the server before the session is closed.
        CtlServer objServer(objSession);
        CtlServeOptions stOptions;
        stOptions.nPort = 0;
        ASSERT_TRUE(objServer.bind(stOptions, strError)) << strError;
        std::thread objThread([&]() { objServer.run(); });
        httplib::Client objClient("127.0.0.1", objServer.port());
        // The client would otherwise choose the Host itself; here it is stated with the port that
        // was really bound.
        const httplib::Headers objHost = {{"Host", "127.0.0.1:" + std::to_string(objServer.port())}};
        // Returns the parsed body and puts the status in p_nStatus, where 0 means that no response
        // came.
        auto fnGet = [&](const std::string& p_strPath, int& p_nStatus) {
            httplib::Result objRes = objClient.Get(p_strPath.c_str(), objHost);
            p_nStatus = objRes ? objRes->status : 0;
            return objRes ? json::parse(objRes->body, nullptr, false) : json();
        };
        int nStatus = 0;
        json objChannels = fnGet("/api/channels", nStatus);
        EXPECT_EQ(R"({"channels":[{"channel":1,"name":"Channel 1"},{"channel":2,"name":"Channel 2"}]})",
                  objChannels.dump());
        // Changes channel 2 alone. Channel 1 keeps its 50, so the table below can tell the two
        // apart.
        httplib::Result objSet = objClient.Post("/api/values?channel=2", objHost,
                                                R"({"key": "brightness", "value": 61})", "application/json");
        ASSERT_TRUE(objSet);
        EXPECT_EQ(200, objSet->status) << objSet->body;
        // A channel the camera lacks is 404 and one that is not a number is 400. A request without
        // a channel reads 50, which is channel 1's value and not the 61 just set on channel 2.
        struct {
            const char* szPath;
            int nStatus;
            const char* szBrightness;  // the value read, or the error's start
        } astCases[] = {
            {"/api/values?keys=brightness&channel=2", 200, "61"},
            {"/api/values?keys=brightness&channel=1", 200, "50"},
            {"/api/values?keys=brightness", 200, "50"},  // the first channel
            {"/api/values?keys=brightness&channel=3", 404, "no channel 3"},
            {"/api/values?keys=brightness&channel=x", 400, "bad channel 'x'"},
        };
        for (const auto& stCase : astCases) {
            json objBody = fnGet(stCase.szPath, nStatus);
            EXPECT_EQ(stCase.nStatus, nStatus) << stCase.szPath;
            // Turns a success and a refusal into one text, the value or the error message, so the
            // same prefix check serves both.
            std::string strGot =
                nStatus == 200 ? objBody["values"][0]["value"].dump() : objBody.value("error", std::string());
            EXPECT_EQ(0u, strGot.find(stCase.szBrightness)) << stCase.szPath << ": " << strGot;
        }
        EXPECT_EQ(2, fnGet("/api/state?channel=2", nStatus)["channel"].get<int>());
        objServer.stop();
        // The thread uses objServer by reference, so it must have ended before the block does.
        objThread.join();
    }
    objSession.close();
}
#endif

// The live preview: a JPEG of the picture now, following a change; a bad
// size refused as JSON.
TEST_F(ServeTest, ThePreviewIsThePictureNow) {
    httplib::Client objClient("127.0.0.1", m_pServer->port());
    httplib::Headers objHost = {{"Host", m_strHost}};
    // A fetch of its own, because call() parses the body as JSON and would lose the bytes of the
    // picture. A missing response gives status 0 and an empty body.
    auto fetch = [&](const char* p_szPath) {
        httplib::Result objRes = objClient.Get(p_szPath, objHost);
        EXPECT_TRUE(objRes) << p_szPath;
        return objRes ? std::make_pair(objRes->status, objRes->body) : std::make_pair(0, std::string());
    };
    auto stBefore = fetch("/api/preview.jpg");
    ASSERT_EQ(200, stBefore.first);
    EXPECT_EQ("\xFF\xD8", stBefore.second.substr(0, 2)) << "a JPEG's start of image";
    // Far from the starting brightness, so the picture changes clearly.
    ASSERT_EQ(200, call("POST", "/api/values", R"({"key": "brightness", "value": 90})").nStatus);
    auto stAfter = fetch("/api/preview.jpg");
    ASSERT_EQ(200, stAfter.first);
    // Compares whole files, so a preview kept from before the change would be caught.
    EXPECT_NE(stBefore.second, stAfter.second);
    EXPECT_EQ(200, fetch("/api/preview.jpg?width=320&height=180").first);
    // A width too small, a height too large and a width that is not a number; all three are 400.
    for (const char* szPath :
         {"/api/preview.jpg?width=8", "/api/preview.jpg?height=5000", "/api/preview.jpg?width=x"}) {
        // Here call() is the right helper, since a refusal is JSON even on the path that otherwise
        // serves a picture.
        Reply st = call("GET", szPath);
        EXPECT_EQ(400, st.nStatus) << szPath;
        EXPECT_TRUE(st.objBody.contains("error")) << szPath;
    }
}
