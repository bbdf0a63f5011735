// SPDX-License-Identifier: Apache-2.0
// Every JSON document of the tool (--json) and every answer of the console's
// API fits its definition in docs/sensorctl.schema.json, checked by
// Debian's python3-jsonschema (tests/tool/check_schema.py).
#include <sys/wait.h>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <nlohmann/json.hpp>
#include "ToolFixture.h"
#ifdef SENSORCTL_WITH_SERVE
#include <httplib.h>
#include <thread>
#include "sim/console/Server.h"
#endif

using nlohmann::json;

namespace {

// Gathers JSON documents into one list, each paired with a label for messages and the name of the
// schema definition it must fit, then checks the whole list in one validator run. The documents
// come from the tool run by itself, then, in builds with the server, from the tool pointed at a
// console, from direct HTTP requests and from the event stream. The server runs on a thread of
// this process and is stopped before the session under it is closed. Last, a few deliberately
// spoilt documents must be refused. Order matters throughout, as requests change the state that
// later ones read.
struct Checked {
    std::string strWhat;
    std::string strDef;
    json objDoc;
};

// Runs the validator over the documents; its output, and whether all fit.
bool validate(const std::string& p_strSandbox, const std::vector<Checked>& p_vecDocs, std::string& p_strOut) {
    json objList = json::array();
    for (const Checked& st : p_vecDocs)
        objList.push_back({{"what", st.strWhat}, {"def", st.strDef}, {"doc", st.objDoc}});
    std::string strFile = p_strSandbox + "/documents.json";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the script is started. It also truncates, so a later call in the same sandbox
    // replaces the list of the earlier one.
    std::ofstream(strFile) << objList.dump();
    // stderr is folded into stdout, so a Python traceback reaches p_strOut and with it the message
    // of the failed assertion.
    std::string strCmd = "python3 " SENSORCTL_SOURCE_DIR "/../../tests/tool/check_schema.py " SENSORCTL_SOURCE_DIR
                         "/../../docs/sensorctl.schema.json " +
                         strFile + " 2>&1";
    FILE* pPipe = popen(strCmd.c_str(), "r");
    if (!pPipe) return false;
    char szBuf[4096];
    // Reads until the end of the pipe before pclose, so a long report neither blocks the script on
    // a full pipe nor gets cut off.
    for (size_t n; (n = std::fread(szBuf, 1, sizeof(szBuf), pPipe)) > 0;) p_strOut.append(szBuf, n);
    int nStatus = pclose(pPipe);
    // The script must have ended by itself with status 0. Death by a signal counts as a failure,
    // and so does the 127 the shell returns when it finds no python3.
    return WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0;
}

}  // namespace

class JsonSchemaTest : public ToolTest {
protected:
    // The flags go in front of the command, but the label leaves them out: {"range", "MaxShutter"}
    // runs as -q --json range MaxShutter and is reported as "sensorctl range MaxShutter".
    void addTool(const std::vector<std::string>& p_vecArgs, const std::string& p_strDef) {
        std::vector<std::string> vecArgs = {"-q", "--json"};
        vecArgs.insert(vecArgs.end(), p_vecArgs.begin(), p_vecArgs.end());
        ToolRun st = run(vecArgs);
        std::string strWhat = "sensorctl";
        for (const std::string& str : p_vecArgs) strWhat += " " + str;
        EXPECT_EQ(0, st.nRc) << strWhat << ": " << st.strErr;
        // With the last argument false a syntax error gives a discarded value instead of an
        // exception, so the failure can be reported below with the text that was printed.
        json obj = json::parse(st.strOut, nullptr, false);
        EXPECT_FALSE(obj.is_discarded()) << strWhat << ": " << st.strOut;
        m_vecDocs.push_back({strWhat, p_strDef, obj});
    }

    // The tool against a console: what it printed, as run() gives it.
    ToolRun runRemote(const std::string& p_strUrl, const std::vector<std::string>& p_vecArgs) {
        // Unlike the arguments of run(), this list starts with the program name, since it goes
        // straight to ctlMain in this process.
        std::vector<std::string> vecArgv = {"sensorctl", "--console", p_strUrl};
        vecArgv.insert(vecArgv.end(), p_vecArgs.begin(), p_vecArgs.end());
        std::istringstream objIn;
        // GoogleTest redirects the streams of the whole process and allows one capture per stream
        // at a time, so both must be fetched again before the next call starts its own.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        int nRc = ctlMain(vecArgv, objIn, false);
        std::string strOut = testing::internal::GetCapturedStdout();
        std::string strErr = testing::internal::GetCapturedStderr();
        return ToolRun{nRc, strOut, strErr};
    }

    // Keeps the order of insertion. The first entry has to stay the status document, because the
    // drift check at the end of the test alters a copy of it, and the size is compared with the
    // count the validator prints.
    std::vector<Checked> m_vecDocs;
};

TEST_F(JsonSchemaTest, EveryDocumentFitsTheSchemaFile) {
    const std::vector<std::pair<std::vector<std::string>, const char*>> vecTool = {
        {{"status"}, "status"},
        {{"list"}, "controls"},
        {{"list", "--all"}, "controls"},
        {{"keys", "bright"}, "controls"},
        {{"get", "34", "MaxShutter"}, "values"},
        {{"set", "brightness=61", "wb_mode=Indoor"}, "set"},
        {{"set-params", "(34,62)"}, "set"},
        {{"params"}, "params"},
        {{"params", "(34,49)"}, "params"},
        {{"style"}, "style"},
        {{"style", "exposure"}, "style"},
        {{"range"}, "ranges"},
        {{"range", "MaxShutter"}, "ranges"},
        {{"schemes"}, "schemes"},
        {{"schemes", "diff", "0", "factory"}, "schemes-diff"},
        {{"scheme"}, "scheme"},
        {{"scheme", "1"}, "scheme"},
        {{"mode", "0"}, "mode"},
        {{"daynight"}, "daynight"},
        {{"sim-dn", "night"}, "daynight"},
        {{"pass", "2"}, "pass"},
        {{"flush"}, "flush"},
        {{"restore", "Brightness"}, "restore"},
        {{"zoom"}, "zoom"},
        {{"focus"}, "focus"},
        {{"focus-mode"}, "focus-mode"},
        {{"version"}, "version"},
        {{"snapshot", m_strSandbox + "/shot.jpg", "--scheme", "1"}, "snapshot"},
        {{"sim-clock", "12:00"}, "sim-clock"},
        {{"sim-clock", "real"}, "sim-clock"},
        {{"sim-range", "49", "5", "0..10"}, "sim-range"},
        {{"simulate", "--step", "1h"}, "day"},
        {{"factory-reset"}, "factory-reset"},
    };
    for (const auto& stCase : vecTool) addTool(stCase.first, stCase.second);
    // The plus sign chains two steps in one run. Parsing starts at the first brace, so text
    // printed ahead of the document is skipped.
    ToolRun stDiscard = run({"-q", "set", "34=70", "+", "discard", "--json"});
    EXPECT_EQ(0, stDiscard.nRc) << stDiscard.strErr;
    m_vecDocs.push_back({"sensorctl set + discard", "discard",
                         json::parse(stDiscard.strOut.substr(stDiscard.strOut.find('{')), nullptr, false)});
    ToolRun stExport = run({"-q", "--json", "schemes", "export", "0", "-"});
    m_vecDocs.push_back({"sensorctl schemes export", "scheme-document", json::parse(stExport.strOut, nullptr, false)});

#ifdef SENSORCTL_WITH_SERVE
    // The console's answers over HTTP, refusals included.
    CtlSession objSession;
    CtlSettings stSettings;
    // The session opens on the fixture's own root, and the comparison of local and remote output
    // further down needs both sides to show the same state.
    stSettings.strRoot = m_strRoot;
    stSettings.strSeed = SENSOR_SAMPLE_DIR;
    stSettings.bQuiet = true;
    std::string strError;
    ASSERT_TRUE(objSession.open(stSettings, strError)) << strError;
    {
        // Built over the session by reference, hence the inner block: the server is destroyed at
        // its end, ahead of objSession.close().
        CtlServer objServer(objSession);
        CtlServeOptions stOptions;
        // Port 0 lets the system pick a free port, so parallel runs do not collide. The real
        // number is known only after bind, which is why the address is put together below it.
        stOptions.nPort = 0;
        stOptions.strTool = SENSORCTL_TOOL_PATH;
        ASSERT_TRUE(objServer.bind(stOptions, strError)) << strError;
        // run() occupies this thread until stop() is called. From here on the test must reach the
        // join below, as destroying a joinable std::thread ends the process.
        std::thread objThread([&]() { objServer.run(); });
        const std::string strHost = "127.0.0.1:" + std::to_string(objServer.port());
        httplib::Client objClient("127.0.0.1", objServer.port());
        objClient.set_read_timeout(60);
        // Sends one request, checks its status and queues the body for the schema. The ASSERT
        // inside returns from this lambda and not from the test, so a lost connection still lets
        // the test go on to stop the server and join its thread.
        auto call = [&](const char* p_szMethod, const std::string& p_strPath, const std::string& p_strBody,
                        const std::string& p_strDef, int p_nStatus) {
            httplib::Headers objHeaders = {{"Host", strHost}};
            httplib::Result objRes = std::string(p_szMethod) == "GET"
                                         ? objClient.Get(p_strPath.c_str(), objHeaders)
                                         : objClient.Post(p_strPath.c_str(), objHeaders, p_strBody, "application/json");
            std::string strWhat = std::string(p_szMethod) + " " + p_strPath + " " + p_strBody;
            ASSERT_TRUE(objRes) << strWhat;
            // A wrong status does not end the call: the body is still queued and held against the
            // expected definition.
            EXPECT_EQ(p_nStatus, objRes->status) << strWhat << ": " << objRes->body;
            m_vecDocs.push_back({strWhat, p_strDef, json::parse(objRes->body, nullptr, false)});
        };
        // The tool through the console prints what it prints over its own
        // controller, text and JSON alike, and every document fits.
        const std::string strUrl = "http://" + strHost + "/";
        const std::vector<std::pair<std::vector<std::string>, const char*>> vecBoth = {
            {{"get", "34", "wb_mode"}, "values"},
            {{"range"}, "ranges"},
            {{"range", "MaxShutter"}, "ranges"},
            {{"scheme"}, "scheme"},
            {{"status"}, "status"},
            {{"schemes", "export", "0", "-"}, "scheme-document"},
        };
        // These commands read without changing anything, so running one locally and then remotely
        // should give the same bytes. The text form is only compared, while the JSON form is also
        // queued for the schema.
        for (const auto& stCase : vecBoth) {
            std::string strWhat = "sensorctl --console";
            for (const std::string& str : stCase.first) strWhat += " " + str;
            for (bool bJson : {false, true}) {
                std::vector<std::string> vecArgs = {"-q"};
                if (bJson) vecArgs.push_back("--json");
                vecArgs.insert(vecArgs.end(), stCase.first.begin(), stCase.first.end());
                ToolRun stLocal = run(vecArgs);
                // Drops the leading -q, so the remote run gets --json range where the local one
                // got -q --json range.
                ToolRun stRemote = runRemote(strUrl, std::vector<std::string>(vecArgs.begin() + 1, vecArgs.end()));
                EXPECT_EQ(0, stRemote.nRc) << strWhat << ": " << stRemote.strErr;
                EXPECT_EQ(stLocal.strOut, stRemote.strOut) << strWhat << (bJson ? " --json" : "");
                if (bJson) m_vecDocs.push_back({strWhat, stCase.second, json::parse(stRemote.strOut, nullptr, false)});
            }
        }
        // The documents of the commands that change things, through the console.
        const std::vector<std::pair<std::vector<std::string>, const char*>> vecRemote = {
            {{"set", "brightness=64", "wb_mode=Indoor"}, "set"},
            {{"restore", "Brightness"}, "restore"},
            {{"flush"}, "flush"},
            {{"scheme", "1"}, "scheme"},
            {{"set", "34=65", "+", "discard"}, "discard"},
            {{"scheme", "0"}, "scheme"},
        };
        // The steps run in table order on one console: scheme 1 is selected before the set and
        // discard chain, and scheme 0 is selected again at the end.
        for (const auto& stCase : vecRemote) {
            std::vector<std::string> vecArgs = {"--json"};
            vecArgs.insert(vecArgs.end(), stCase.first.begin(), stCase.first.end());
            ToolRun stRemote = runRemote(strUrl, vecArgs);
            std::string strWhat = "sensorctl --console " + stCase.first[0];
            EXPECT_EQ(0, stRemote.nRc) << strWhat << ": " << stRemote.strErr;
            // A chain prints a document a step: the last one is this case's.
            size_t nLast = stRemote.strOut.rfind("\n{");
            // Only a brace at the start of a line counts as a new document, so indented inner
            // objects are not mistaken for one. From "{a}\n{b}" the search finds index 3 and the
            // text from index 4, "{b}", is kept. A single document has no newline before its brace
            // and is taken whole.
            std::string strDoc = nLast == std::string::npos ? stRemote.strOut : stRemote.strOut.substr(nLast + 1);
            m_vecDocs.push_back({strWhat, stCase.second, json::parse(strDoc, nullptr, false)});
        }

        call("GET", "/api/controls", "", "controls", 200);
        call("GET", "/api/status", "", "status", 200);
        call("GET", "/api/state", "", "state", 200);
        call("GET", "/api/values", "", "api-values", 200);
        call("GET", "/api/values?keys=34,MaxShutter", "", "api-values", 200);
        call("POST", "/api/values", R"({"values": [{"key": "brightness", "value": 63}]})", "api-applied", 200);
        // Checking bad values is itself a success: the answer is 200 with a verdict on them. The
        // same two values posted to /api/values further down are refused with 422.
        call("POST", "/api/validate", R"({"values": [{"key": 34, "value": 500}, {"key": "nope", "value": 1}]})",
             "api-verdicts", 200);
        call("POST", "/api/flush", "{}", "api-flushed", 200);
        // Comes after the flush and is not flushed itself, so the discard that follows has a
        // pending change to drop.
        call("POST", "/api/values", R"({"key": 34, "value": 66})", "api-applied", 200);
        call("POST", "/api/discard", "{}", "state", 200);
        call("GET", "/api/schemes", "", "api-schemes", 200);
        call("POST", "/api/schemes/current", R"({"scheme": 1})", "state", 200);
        call("POST", "/api/schemes/mode", R"({"mode": "normal", "auto_switching": false})", "state", 200);
        call("GET", "/api/schemes/0/export", "", "scheme-document", 200);
        // What the tool prints as an export is posted unchanged as the import body, so the two
        // formats must agree. The copy after it then takes scheme 2 as its source.
        ToolRun stDoc = run({"-q", "--json", "schemes", "export", "0", "-"});
        call("POST", "/api/schemes/2/import", stDoc.strOut, "api-imported", 200);
        call("POST", "/api/schemes/2/copy", R"({"to": 3})", "api-copied", 200);
        call("POST", "/api/restore", R"({"key": "Brightness"})", "api-restored", 200);
        call("GET", "/api/range?key=MaxShutter", "", "range", 200);
        call("GET", "/api/journal/isp?since=0&max=5", "", "journal", 200);
        call("GET", "/api/journal/video?since=0", "", "journal", 200);
        call("GET", "/api/sim", "", "sim", 200);
        call("GET", "/api/login", "", "api-login", 200);
        call("GET", "/api/lens", "", "api-lens", 200);
        call("GET", "/api/channels", "", "api-channels", 200);
        call("GET", "/api/state?channel=1", "", "state", 200);
        call("GET", "/api/state?channel=9", "", "error", 404);
        call("POST", "/api/lens", R"({"step": "focus-far"})", "api-lens", 200);
        call("POST", "/api/lens", R"({"step": "sideways"})", "error", 422);
        call("POST", "/api/sim", R"({"daynight": "day", "clock": "real"})", "state", 200);
#ifndef SENSORCTL_NO_EXEC  // the day runs the tool, which user-mode emulation cannot start
        call("POST", "/api/day", R"({"step": "1h"})", "api-day", 200);
#endif
        call("POST", "/api/reset", "{}", "state", 200);
        // The refusals differ by cause: a number sent as a string gives 400, a misspelt key in a
        // query gives 404, and a well-formed list with an unacceptable value gives 422.
        call("POST", "/api/values", R"({"key": 34, "value": "60"})", "error", 400);
        call("GET", "/api/values?keys=brightnes", "", "error", 404);
        call("POST", "/api/schemes/4/import", R"({"values": []})", "error", 409);
        call("POST", "/api/values", R"({"values": [{"key": 34, "value": 500}, {"key": "nope", "value": 1}]})", "error",
             422);
        call("GET", "/api/nothing", "", "error", 404);

        // The events' data lines, each of its kind's definition.
        std::string strStream;
        // Guards strStream, which the reader thread appends to while this thread searches it.
        std::mutex objLock;
        std::condition_variable objWake;
        // A second client, because the event request stays open while objClient sends the changes
        // that cause the events.
        httplib::Client objEvents("127.0.0.1", objServer.port());
        // Bounds the wait: 20 seconds without data end the request, so a missing flush event
        // becomes a failed check and not a hanging join.
        objEvents.set_read_timeout(20);
        std::thread objReader([&]() {
            objEvents.Get("/api/events", httplib::Headers{{"Host", strHost}}, [&](const char* p_pData, size_t p_nSize) {
                std::lock_guard<std::mutex> objGuard(objLock);
                strStream.append(p_pData, p_nSize);
                objWake.notify_all();
                // Returning false cancels the request, so the reader stops at the first flush
                // event. The search covers the whole text gathered so far, since a chunk may end
                // in the middle of a name.
                return strStream.find("event: flush") == std::string::npos;
            });
            std::lock_guard<std::mutex> objGuard(objLock);
            // Reached when the request is over for whatever reason. The newline closes a line that
            // was cut short, and the word matches neither prefix the parser below looks for.
            strStream += "\nended";
            objWake.notify_all();
        });
        {
            // The changes go once the stream has begun (with the state).
            std::unique_lock<std::mutex> objGuard(objLock);
            // The wait gives up the lock while it sleeps, which lets the reader append. The
            // surrounding block then frees it before the join, where holding it would block the
            // reader for good.
            EXPECT_TRUE(objWake.wait_for(objGuard, std::chrono::seconds(10),
                                         [&]() { return strStream.find("event: state") != std::string::npos; }));
        }
        call("POST", "/api/values", R"({"key": 34, "value": 64})", "api-applied", 200);
        call("POST", "/api/schemes/current", R"({"scheme": 0})", "state", 200);
        // Has to be the last change, because its event ends the reader. The value and the scheme
        // switch before it supply the other kinds expected below.
        call("POST", "/api/flush", "{}", "api-flushed", 200);
        // Once the reader has ended, strStream can be read without the lock.
        objReader.join();
        // stop() makes run() return, so it must come before the join.
        objServer.stop();
        objThread.join();
        std::istringstream objLines(strStream);
        std::string strEvent;
        std::set<std::string> setKinds;
        for (std::string strLine; std::getline(objLines, strLine);) {
            // The kind is remembered until the next event line and applies to the data lines after
            // it: "event: flush" leaves "flush", and its data is held against "event-flush". The
            // offsets 7 and 6 are the lengths of the two prefixes.
            if (strLine.rfind("event: ", 0) == 0) strEvent = strLine.substr(7);
            if (strLine.rfind("data: ", 0) != 0) continue;
            m_vecDocs.push_back(
                {"event " + strEvent, "event-" + strEvent, json::parse(strLine.substr(6), nullptr, false)});
            setKinds.insert(strEvent);
        }
        // The validator sees just the documents that arrived, so a kind that was not sent at all
        // has to be caught here.
        for (const char* szKind : {"state", "value", "switch", "journal", "flush"})
            EXPECT_TRUE(setKinds.count(szKind)) << szKind << " in " << strStream;
    }
    objSession.close();
#endif

    std::string strOut;
    EXPECT_TRUE(validate(m_strSandbox, m_vecDocs, strOut)) << strOut;
    // An exit status of 0 is not enough: the script must also report as many documents as were
    // queued, so skipped ones are noticed.
    EXPECT_NE(std::string::npos, strOut.find(std::to_string(m_vecDocs.size()) + " documents fit")) << strOut;

    // The schema is strict enough to catch a document that drifts: a field
    // renamed, a type changed, a field added.
    json objDrift = m_vecDocs.front().objDoc;
    std::vector<Checked> vecBad = {
        {"a renamed field", "status", objDrift},
        {"a changed type", "values", {{"schema", 1}, {"values", {{{"key", "34"}, {"name", nullptr}, {"value", 1}}}}}},
        {"an added field", "flush", {{"schema", 1}, {"scheme", 0}, {"file", nullptr}, {"extra", true}}},
    };
    // Moves the value to a new name in two steps, copy and then erase, so the field name is the
    // one thing that differs from a document that fits. This works on a copy and leaves m_vecDocs
    // as it was.
    vecBad[0].objDoc["device"] = vecBad[0].objDoc["machine"];
    vecBad[0].objDoc.erase("machine");
    // One run per document, since in a joint run a single refusal would hide that another had been
    // accepted.
    for (const Checked& st : vecBad) {
        std::string strBad;
        EXPECT_FALSE(validate(m_strSandbox, {st}, strBad)) << st.strWhat << ": " << strBad;
    }
}
