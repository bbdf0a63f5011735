// SPDX-License-Identifier: Apache-2.0
// What a run leaves unstored is told, and how to store it; what the tool
// notices about values and files is told too.
#include <fstream>
#include <nlohmann/json.hpp>
#include "ToolFixture.h"

namespace {

const char* const NOT_STORED =
    "sensorctl: note: 1 change to scheme 0 not stored (brightness): the next run starts "
    "from the scheme's file; add '+ flush' to store it\n";

}  // namespace

TEST_F(ToolTest, AChangeNotStoredIsToldWithHowToStoreIt) {
    struct Case {
        std::vector<std::string> vecArgs;
        bool bTold;
    };
    const Case arrCases[] = {
        {{"set", "brightness=60"}, true},
        {{"set", "brightness=60", "+", "flush"}, false},
        {{"set", "--no-record", "brightness=60"}, false},
        {{"set", "brightness=62", "+", "discard"}, false},
        {{"get", "brightness"}, false},
    };
    for (const Case& c : arrCases) {
        SCOPED_TRACE(c.vecArgs.back());
        ToolRun st = run(c.vecArgs);
        EXPECT_EQ(0, st.nRc) << st.strErr;
        EXPECT_EQ(c.bTold, has(st.strErr, NOT_STORED)) << st.strErr;
    }
    // status shows what is not stored, as text and as keys in JSON.
    ToolRun stStatus = run({"-q", "set", "brightness=61", "+", "status"});
    EXPECT_TRUE(has(stStatus.strOut, "unsaved: brightness 34 (flush stores them)\n")) << stStatus.strOut;
    ToolRun stJson = run({"-q", "set", "brightness=61", "+", "status", "--json"});
    nlohmann::json objDoc = nlohmann::json::parse(stJson.strOut.substr(stJson.strOut.find('{')), nullptr, false);
    EXPECT_EQ(nlohmann::json::parse(R"([{"key": 34, "name": "KEY_BRIGHTNESS", "short_name": "brightness"}])"),
              objDoc["unsaved"])
        << stJson.strOut;
    EXPECT_TRUE(has(run({"status"}).strOut, "unsaved: none")) << "the next run starts from the file";
    // A scheme chosen by hand lasts the run: said right after the choice.
    ToolRun stScheme = run({"-q", "scheme", "1"});
    EXPECT_TRUE(has(stScheme.strErr,
                    "note: scheme 1 is current for this run only: each start picks the scheme from "
                    "the scheme mode (normal: scheme 0)"))
        << stScheme.strErr;
}

TEST_F(ToolTest, WhatIsSentIsToldWhereItMisleads) {
    struct Case {
        std::vector<std::string> vecArgs;
        int nRc;
        const char* szOut;  // on standard output, or null
        const char* szErr;  // on standard error
    };
    const Case arrCases[] = {
        // A forced value past the check is sent, and flagged.
        {{"set", "--force", "brightness=500"},
         0,
         "KEY_BRIGHTNESS(34) = 500 (forced, not checked)\n",
         "note: forced past the check: 500 is out of range for KEY_BRIGHTNESS(34) (0..100)"},
        // A key this camera lacks is refused, forced or not.
        {{"set", "--force", "KEY_PANO_STITCH_DIST=3"}, 3, nullptr, "is not on this camera"},
        {{"set-params", "--force", "(9000,3)"}, 3, nullptr, "is not on this camera"},
        // A key without effect now is set, and told.
        {{"set", "8001=5"},
         0,
         "KEY_SCHEME_START_HOUR(8001) = 5\n",
         "note: KEY_SCHEME_START_HOUR(8001) has no effect now: no effect while SchemeMode is Normal"},
        {{"set", "8000=1", "8001=5"}, 0, nullptr, ""},
        // A menu value shows its item; a repeated key is listed once.
        {{"get", "wb_mode"}, 0, "KEY_WB_MODE(768) = 0 (Auto)\n", ""},
        {{"params", "(34,34)"}, 0, "(34,50)\n", ""},
        // A lens step on a camera without that motor says it did nothing.
        {{"lens", "zoom-in"}, 0, "lens zoom-in done\n", "note: this camera's style has no KEY_ZOOM_IN(1569)"},
    };
    for (const Case& c : arrCases) {
        SCOPED_TRACE(c.vecArgs[0] + " " + c.vecArgs[1]);
        ToolRun st = run(c.vecArgs);
        EXPECT_EQ(c.nRc, st.nRc) << st.strErr;
        if (c.szOut) EXPECT_EQ(c.szOut, st.strOut);
        EXPECT_TRUE(has(st.strErr, c.szErr)) << st.strErr;
        if (!*c.szErr) EXPECT_FALSE(has(st.strErr, "has no effect now")) << st.strErr;
        if (c.nRc != 0) EXPECT_FALSE(has(st.strErr, "SET 9000")) << st.strErr;
    }
}

TEST_F(ToolTest, ADamagedSchemeFileIsAWarningNamingIt) {
    ASSERT_EQ(0, run({"status"}).nRc);
    const std::string strFile = readFile(schemeFile(1));
    struct Case {
        const char* szName;
        std::string strData;
        const char* szWhy;
    };
    std::string strSwapped = strFile;
    std::swap(strSwapped[0], strSwapped[8]);  // the first two records' keys change places
    const Case arrCases[] = {
        {"cut short", strFile.substr(0, 100), "(100 bytes where the scheme takes "},
        {"keys out of place", strSwapped, "(record 0 holds key "},
    };
    for (const Case& c : arrCases) {
        SCOPED_TRACE(c.szName);
        std::ofstream(path(schemeFile(1)), std::ios::binary | std::ios::trunc) << c.strData;
        ToolRun st = run({"-q", "get", "34"});
        EXPECT_EQ(0, st.nRc);
        EXPECT_TRUE(has(st.strErr, "sensorctl: warning: scheme file " + schemeFile(1) + " is damaged " + c.szWhy))
            << st.strErr;
        EXPECT_TRUE(has(st.strErr, "flush in scheme 1, or schemes copy, writes it whole again")) << st.strErr;
    }
    // Written whole again, it is no longer told.
    ASSERT_EQ(0, run({"scheme", "1", "+", "flush"}).nRc);
    EXPECT_FALSE(has(run({"get", "34"}).strErr, "damaged"));
}

// A style that lists a key twice: the library keeps both rows, its readers
// see one key, and its files are no damage.
TEST_F(ToolTest, AKeyTheStyleRepeatsIsOneKey) {
    ASSERT_EQ(0, run({"status"}).nRc);
    const std::string strStyle = "/hd1/moduleConfig/sensorConfig/style/Style.xml";
    std::string strText = readFile(strStyle);
    const std::string strLine = "    <param id=\"34\" name=\"Brightness\"";
    size_t nAt = strText.find(strLine);
    ASSERT_NE(std::string::npos, nAt);
    size_t nEnd = strText.find('\n', nAt) + 1;
    strText.insert(nEnd, strText.substr(nAt, nEnd - nAt));
    std::ofstream(path(strStyle), std::ios::trunc) << strText;
    for (int n = 0; n < 4; ++n) removeFile(schemeFile(n));
    ToolRun st = run({"params"});
    EXPECT_EQ(0, st.nRc) << st.strErr;
    EXPECT_EQ(1u, std::count(st.strOut.begin(), st.strOut.end(), '\n'));
    EXPECT_NE(std::string::npos, st.strOut.find("(34,50)"));
    EXPECT_EQ(st.strOut.find("(34,"), st.strOut.rfind("(34,")) << st.strOut;
    EXPECT_FALSE(has(st.strErr, "damaged")) << st.strErr;
}
