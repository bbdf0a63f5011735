// SPDX-License-Identifier: Apache-2.0
// The command line and the web console are two front ends of one
// operations layer: the same table of operations, run through each over a
// fresh work folder, sends the same to the ISP, leaves the same scheme
// files after a restart and gives the same answers.
#ifdef SENSORCTL_WITH_SERVE
#include <httplib.h>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <thread>
#include "cli/Commands.h"
#include "cli/Main.h"
#include "sim/console/Server.h"
#include "SensorFixture.h"
#include "SensorKeys.h"

using nlohmann::json;

namespace {

// What one operation gave: success, the answer's JSON (the tool's --json
// document or the API's body), the error line, and the ISP's SETs.
struct Outcome {
    bool bOk = false;
    json objAnswer;
    std::string strError;
    std::vector<std::pair<u32, int>> vecSets;
};

std::vector<std::pair<u32, int>> takeSets() {
    std::vector<std::pair<u32, int>> vecOut;
    for (const sim::IspCall& stCall : sim::ispJournal())
        if (stCall.dir == IA_CMD_OPT_SET) vecOut.push_back({stCall.cmd, stCall.firstWord});
    sim::clearIspJournal();
    return vecOut;
}

struct Operation {
    const char* szWhat;
    std::vector<std::string> vecCli;  // the command and its arguments ("@F": the scheme file F)
    const char* szMethod;
    std::string strPath;
    std::string strBody;  // "@F": the scheme document F
    bool bOk;
};

}  // namespace

class FrontEndsTest : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        // The two scheme documents the imports read: scheme 0 with its
        // brightness at 20 and at 30 (the factory layout).
        json objDoc = {{"schema", 1}, {"scheme", 0}, {"values", json::array()}};
        openSession(m_strSandbox + "/seed-root");
        std::vector<KeyVal> vecRow;
        {
            CtlContext stCtx;
            stCtx.pSession = &m_objSession;
            ASSERT_TRUE(ctlOps(stCtx).schemeRow(0, vecRow).ok());
        }
        m_objSession.close();
        for (int nBrightness : {20, 30}) {
            json objValues = json::array();
            for (const KeyVal& stKv : vecRow)
                objValues.push_back(
                    {{"key", stKv.key}, {"value", stKv.key == KEY_BRIGHTNESS ? nBrightness : stKv.value}});
            objDoc["values"] = objValues;
            std::ofstream(m_strSandbox + "/b" + std::to_string(nBrightness) + ".json") << objDoc.dump();
        }
    }

    void openSession(const std::string& p_strRoot) {
        CtlSettings stSettings;
        stSettings.strRoot = p_strRoot;
        stSettings.strSeed = SENSOR_SAMPLE_DIR;
        stSettings.bQuiet = true;
        std::string strError;
        ASSERT_TRUE(m_objSession.open(stSettings, strError)) << strError;
        sim::clearIspJournal();
    }

    std::string fileArg(const std::string& p_str) const {
        return p_str.compare(0, 1, "@") == 0 ? m_strSandbox + "/" + p_str.substr(1) : p_str;
    }

    Outcome throughCli(const Operation& p_stOp) {
        CtlContext stCtx;
        stCtx.pSession = &m_objSession;
        stCtx.bJson = true;
        std::vector<std::string> vecArgs;
        for (size_t i = 1; i < p_stOp.vecCli.size(); ++i) vecArgs.push_back(fileArg(p_stOp.vecCli[i]));
        Outcome st;
        int nRet = CTL_FAILED;
        std::string strOut = captured([&]() { nRet = runCtlCommand(stCtx, p_stOp.vecCli[0], vecArgs); });
        st.bOk = nRet == CTL_OK;
        st.strError = stCtx.strError;
        st.objAnswer = json::parse(strOut, nullptr, false);
        st.vecSets = takeSets();
        return st;
    }

    Outcome throughApi(httplib::Client& p_objClient, const Operation& p_stOp) {
        httplib::Headers objHeaders = {{"Host", m_strHost}};
        std::string strBody = p_stOp.strBody;
        if (strBody.compare(0, 1, "@") == 0) {
            std::ifstream objIn(fileArg(strBody));
            strBody.assign(std::istreambuf_iterator<char>(objIn), std::istreambuf_iterator<char>());
        }
        httplib::Result objRes =
            std::string(p_stOp.szMethod) == "GET"
                ? p_objClient.Get(p_stOp.strPath.c_str(), objHeaders)
                : p_objClient.Post(p_stOp.strPath.c_str(), objHeaders, strBody, "application/json");
        Outcome st;
        EXPECT_TRUE(objRes) << p_stOp.szWhat;
        if (!objRes) return st;
        st.bOk = objRes->status == 200;
        st.objAnswer = json::parse(objRes->body, nullptr, false);
        if (!st.bOk) st.strError = st.objAnswer.value("error", std::string());
        // What the ISP received, as the console's journal tells it.
        httplib::Result objJournal =
            p_objClient.Get(("/api/journal/isp?max=2000&since=" + std::to_string(m_nIspSince)).c_str(), objHeaders);
        EXPECT_TRUE(objJournal && objJournal->status == 200) << p_stOp.szWhat;
        if (!objJournal) return st;
        json objEntries = json::parse(objJournal->body);
        for (const json& objEntry : objEntries["entries"])
            if (objEntry["dir"] == "SET")
                st.vecSets.push_back({objEntry["cmd"].get<u32>(), objEntry["value"].get<int>()});
        m_nIspSince = objEntries["next"].get<uint64_t>() - 1;
        return st;
    }

    // Every scheme file, and every value of the current scheme, after a restart.
    json afterRestart() {
        m_objSession.restart();
        json objOut = json::object();
        CtlContext stCtx;
        stCtx.pSession = &m_objSession;
        for (u32 n = 0; n <= m_objSession.schemeSum(); ++n) {
            std::vector<KeyVal> vecRow;
            EXPECT_TRUE(ctlOps(stCtx).schemeRow(n, vecRow).ok());
            json objRow = json::array();
            for (const KeyVal& stKv : vecRow) objRow.push_back({stKv.key, stKv.value});
            objOut["row" + std::to_string(n)] = objRow;
        }
        // The files themselves, byte for byte, as rows.
        for (u32 n = 0; n < m_objSession.schemeSum(); ++n) {
            json objFile = json::array();
            for (const KeyVal& stKv : readRows(m_objSession.schemeFile(static_cast<int>(n))))
                objFile.push_back({stKv.key, stKv.value});
            objOut["file" + std::to_string(n)] = objFile;
        }
        return objOut;
    }

    CtlSession m_objSession;
    std::string m_strHost;
    uint64_t m_nIspSince = 0;
};

TEST_F(FrontEndsTest, OneOperationTableThroughTheToolAndTheApiAgrees) {
    const std::vector<Operation> vecOps = {
        {"set", {"set", "brightness=60"}, "POST", "/api/values", R"({"key": "brightness", "value": 60})", true},
        {"refused set",
         {"set", "Brightness=500"},
         "POST",
         "/api/values",
         R"({"key": "Brightness", "value": 500})",
         false},
        {"batch with one refusal",
         {"set", "contrast=70", "MaxShutter=15", "saturation=40"},
         "POST",
         "/api/values",
         R"({"values": [{"key": "contrast", "value": 70}, {"key": "MaxShutter", "value": 15},
                        {"key": "saturation", "value": 40}]})",
         false},
        {"import into the current scheme",
         {"schemes", "import", "0", "@b30.json"},
         "POST",
         "/api/schemes/0/import",
         "@b30.json",
         true},
        {"import into another scheme",
         {"schemes", "import", "2", "@b20.json"},
         "POST",
         "/api/schemes/2/import",
         "@b20.json",
         true},
        {"copy", {"schemes", "copy", "2", "3"}, "POST", "/api/schemes/2/copy", R"({"to": 3})", true},
        {"set before a restore", {"set", "Brightness=65"}, "POST", "/api/values", R"({"key": 34, "value": 65})", true},
        {"restore by UI name", {"restore", "Brightness"}, "POST", "/api/restore", R"({"key": "Brightness"})", true},
        {"range by UI name", {"range", "MaxShutter"}, "GET", "/api/range?key=MaxShutter", "", true},
        {"select the imported scheme", {"scheme", "2"}, "POST", "/api/schemes/current", R"({"scheme": 2})", true},
    };

    // Through the tool's commands, over one work folder.
    openSession(m_strSandbox + "/cli-root");
    std::vector<Outcome> vecCli;
    for (const Operation& stOp : vecOps) vecCli.push_back(throughCli(stOp));
    json objCliAfter = afterRestart();
    m_objSession.close();

    // Through the console's API, over another.
    openSession(m_strSandbox + "/api-root");
    std::vector<Outcome> vecApi;
    json objApiAfter;
    {
        CtlServer objServer(m_objSession);
        CtlServeOptions stOptions;
        stOptions.nPort = 0;
        std::string strError;
        ASSERT_TRUE(objServer.bind(stOptions, strError)) << strError;
        std::thread objThread([&]() { objServer.run(); });
        m_strHost = "127.0.0.1:" + std::to_string(objServer.port());
        httplib::Client objClient("127.0.0.1", objServer.port());
        objClient.set_read_timeout(30);
        // The console reads the descriptors once, with the ISP's range queries.
        ASSERT_TRUE(objClient.Get("/api/controls", httplib::Headers{{"Host", m_strHost}}));
        httplib::Result objStart = objClient.Get("/api/state", httplib::Headers{{"Host", m_strHost}});
        ASSERT_TRUE(objStart);
        m_nIspSince = json::parse(objStart->body)["isp_next"].get<uint64_t>() - 1;
        for (const Operation& stOp : vecOps) vecApi.push_back(throughApi(objClient, stOp));
        objServer.stop();
        objThread.join();
    }
    objApiAfter = afterRestart();
    m_objSession.close();

    for (size_t i = 0; i < vecOps.size(); ++i) {
        const Operation& stOp = vecOps[i];
        const Outcome& stCli = vecCli[i];
        const Outcome& stApi = vecApi[i];
        EXPECT_EQ(stOp.bOk, stCli.bOk) << stOp.szWhat << ": " << stCli.strError;
        EXPECT_EQ(stOp.bOk, stApi.bOk) << stOp.szWhat << ": " << stApi.objAnswer;
        EXPECT_EQ(stCli.vecSets, stApi.vecSets) << stOp.szWhat;
        if (!stOp.bOk) {
            // The same refusal: the tool's one line tells the API's reason.
            EXPECT_FALSE(stApi.strError.empty()) << stOp.szWhat;
            EXPECT_NE(std::string::npos, stCli.strError.find(stApi.strError))
                << stOp.szWhat << ": '" << stCli.strError << "' / '" << stApi.strError << "'";
            EXPECT_TRUE(stCli.vecSets.empty()) << stOp.szWhat;
        }
    }
    // The answers that carry data carry the same.
    EXPECT_EQ(vecCli[0].objAnswer["values"], vecApi[0].objAnswer["applied"]);
    EXPECT_EQ(vecCli[6].objAnswer["values"], vecApi[6].objAnswer["applied"]);
    EXPECT_EQ(vecCli[7].objAnswer["key"], vecApi[7].objAnswer["restored"]["key"]);
    ASSERT_TRUE(vecCli[8].objAnswer.contains("ranges")) << vecCli[8].objAnswer;
    EXPECT_EQ(vecCli[8].objAnswer["ranges"][0], vecApi[8].objAnswer);
    EXPECT_EQ(vecCli[9].objAnswer["scheme"], vecApi[9].objAnswer["scheme"]);
    // The refused batch named the menu value, and nothing of it was sent.
    EXPECT_NE(std::string::npos, vecApi[2].strError.find("15 is not a menu item of KEY_MAX_SHUTTER(49)"));
    ASSERT_EQ(1u, vecApi[2].objAnswer["refusals"].size());
    // The imports: into the current scheme sent the new brightness, into
    // another nothing.
    EXPECT_EQ((std::vector<std::pair<u32, int>>{{KEY_BRIGHTNESS, 30}}), vecApi[3].vecSets);
    EXPECT_TRUE(vecApi[4].vecSets.empty());

    // After a restart: the same files and rows on both sides, and what the
    // operations meant is there.
    EXPECT_EQ(objCliAfter, objApiAfter);
    auto valueOf = [](const json& p_objRow, u32 p_nKey) {
        for (const json& objKv : p_objRow)
            if (objKv[0] == p_nKey) return objKv[1].get<int>();
        return -1;
    };
    EXPECT_EQ(30, valueOf(objApiAfter["file0"], KEY_BRIGHTNESS));  // imported, the later set unsaved
    EXPECT_EQ(20, valueOf(objApiAfter["file2"], KEY_BRIGHTNESS));
    EXPECT_EQ(20, valueOf(objApiAfter["file3"], KEY_BRIGHTNESS));
    EXPECT_EQ(50, valueOf(objApiAfter["file1"], KEY_BRIGHTNESS));
}
#endif
