// SPDX-License-Identifier: Apache-2.0
// The tool in scripts: data alone on standard output (well-formed style,
// parameter strings that go back in, JSON with the documented keys, no
// escape bytes), whole schemes through files, and the man page in step
// with the usage.
#include <tinyxml.h>
#include <algorithm>
#include <fstream>
#include <sstream>
#include <nlohmann/json.hpp>
#include "cli/Commands.h"
#include "ToolFixture.h"

namespace {

using nlohmann::json;

// Runs the tool the way a script would and holds its output, exit codes and written files to what
// a caller can parse. Each test goes through run one or more times, and runJson adds what a JSON
// caller relies on: exit 0 and exactly one parsable document. The runs of one test share the
// sandbox under m_strRoot, so what one run flushes, imports or copies is there for the next, while
// a plain set is gone unless a flush follows in the same chain. The last tests hold the man page
// against the command table and help text, and scripts to their error lines.
class ScriptTest : public ToolTest {
protected:
    // Parses the whole of standard output as one document, so a stray text line before or after it
    // fails the test. The checks are EXPECT and not ASSERT because ASSERT returns without a value
    // and does not compile in a function that returns json.
    json runJson(const std::vector<std::string>& p_vecArgs) {
        ToolRun st = run(p_vecArgs);
        EXPECT_EQ(st.nRc, 0) << st.strErr;
        // The last argument turns exceptions off: broken text gives a discarded value, which the
        // next check reports together with the output.
        json obj = json::parse(st.strOut, nullptr, false);
        EXPECT_FALSE(obj.is_discarded()) << st.strOut;
        return obj;
    }
    // Checks that the keys are present, not that they are the only ones, so a new key in a
    // document breaks nothing here while a renamed or dropped one does.
    static void expectKeys(const json& p_obj, const std::vector<const char*>& p_vecKeys) {
        // A failure here leaves expectKeys only; the calling test goes on with its next line.
        ASSERT_TRUE(p_obj.is_object()) << p_obj.dump();
        // The dump is cut to 300 characters to keep the failure message readable for long
        // documents such as the list of controls.
        for (const char* sz : p_vecKeys) EXPECT_TRUE(p_obj.contains(sz)) << sz << " in " << p_obj.dump().substr(0, 300);
    }
};

// Keys that each control of the list must carry, whatever its type, so a reader need not test for
// them first.
const std::vector<const char*> CONTROL_KEYS = {"key",        "name",  "ui_name", "tab",   "tab_name",
                                               "style_type", "type",  "min",     "max",   "step",
                                               "default",    "value", "schemes", "items", "flags"};
// The smaller set that each entry of get's values must carry.
const std::vector<const char*> VALUE_KEYS = {"key", "name", "value"};

}  // namespace

TEST_F(ScriptTest, StyleOnStandardOutputIsWellFormedXml) {
    // The style goes to standard output when no file is named, so the text can be handed to an XML
    // parser as it is.
    ToolRun st = run({"style"});
    ASSERT_EQ(st.nRc, 0) << st.strErr;
    TiXmlDocument objDoc;
    objDoc.Parse(st.strOut.c_str());
    EXPECT_FALSE(objDoc.Error()) << objDoc.ErrorDesc() << "\n" << st.strOut.substr(st.strOut.size() - 300);
    // Without a root element the next line would dereference null, so this check has to end the
    // test.
    ASSERT_NE(objDoc.RootElement(), nullptr);
    EXPECT_EQ(std::string(objDoc.RootElement()->Value()), "style");
    // The library's range prints and the journal are not in it.
    EXPECT_FALSE(has(st.strOut, "ISP ch0")) << st.strOut;
    EXPECT_FALSE(has(st.strOut, "dnaCmdList")) << st.strOut;

    // A tab's name narrows the output to that tab, and the part must parse on its own just as the
    // whole style does.
    ToolRun stTab = run({"style", "exposure"});
    ASSERT_EQ(stTab.nRc, 0);
    TiXmlDocument objTab;
    objTab.Parse(stTab.strOut.c_str());
    EXPECT_FALSE(objTab.Error()) << stTab.strOut;
}

TEST_F(ScriptTest, ParamsGoBackInUnchanged) {
    // The flush is needed: without it 61 would end with this run, and the params run below would
    // print the value from the scheme's file.
    ASSERT_EQ(run({"set", "brightness=61", "wb_mode=Indoor", "+", "flush"}).nRc, 0);
    ToolRun stParams = run({"params"});
    ASSERT_EQ(stParams.nRc, 0) << stParams.strErr;
    // The string has to be a single line, since a script passes it on as one argument; the next
    // line then cuts the line break that ends it.
    ASSERT_EQ(std::count(stParams.strOut.begin(), stParams.strOut.end(), '\n'), 1) << stParams.strOut;
    std::string strParams = stParams.strOut.substr(0, stParams.strOut.size() - 1);
    EXPECT_TRUE(has(strParams, "(34,61)")) << strParams;
    // The fixed lens has no focus limit: reading the row reports nothing.
    EXPECT_FALSE(has(stParams.strErr, "Assertion")) << stParams.strErr;

    // The params command in the same chain prints the state right after set-params took the
    // string, so both directions are compared in one run.
    ToolRun stBack = run({"set-params", strParams, "+", "params"});
    ASSERT_EQ(stBack.nRc, 0) << stBack.strErr;
    // The line breaks on both sides make this match a whole line, which also places it after the
    // output of set-params.
    EXPECT_TRUE(has(stBack.strOut, "\n" + strParams + "\n")) << stBack.strOut;
    // Every pair was current already: nothing went to the ISP's setters.
    EXPECT_FALSE(has(stBack.strErr, " SET ")) << stBack.strErr;
}

TEST_F(ScriptTest, JsonOfEveryDataCommandHasTheDocumentedKeys) {
    // Here --json comes before the command, the place where it counts for the whole run.
    json objList = runJson({"--json", "list"});
    expectKeys(objList, {"schema", "scheme", "scheme_sum", "day_night_schemes", "lens_locked", "show_wdr",
                         "show_beaway", "controls"});
    ASSERT_FALSE(objList["controls"].empty());
    for (const json& objCtl : objList["controls"]) expectKeys(objCtl, CONTROL_KEYS);
    EXPECT_EQ(objList["schema"], 1);
    // The same document from --json among the command's arguments.
    EXPECT_EQ(runJson({"list", "--json"}), objList);

    // Naming a control narrows the list to it. Using at(0) throws on an empty array, so a control
    // that is not found fails the test here.
    json objShutter = runJson({"list", "--json", "max_shutter"})["controls"].at(0);
    EXPECT_EQ(objShutter["type"], "menu");
    EXPECT_EQ(objShutter["items"].size(), 11u);
    // With 11 items index 10 is the last one, so this also pins the order of the menu.
    EXPECT_EQ(objShutter["items"][10]["name"], "1/120");
    // The flags are an array of strings; their order is left open, so the entry is searched for
    // instead of indexed.
    EXPECT_NE(std::find(objShutter["flags"].begin(), objShutter["flags"].end(), "trimmed"), objShutter["flags"].end());

    json objAll = runJson({"--json", "--all"});
    expectKeys(objAll, {"controls", "status"});
    EXPECT_GT(objAll["controls"].size(), objList["controls"].size());  // the table's keys too

    json objGet = runJson({"--json", "get", "34", "wb_mode"});
    expectKeys(objGet, {"schema", "values"});
    // The values come in the order of the arguments: index 0 is key 34 and index 1 is wb_mode,
    // checked by name below.
    ASSERT_EQ(objGet["values"].size(), 2u);
    for (const json& obj : objGet["values"]) expectKeys(obj, VALUE_KEYS);
    EXPECT_EQ(objGet["values"][1]["name"], "KEY_WB_MODE");

    json objSet = runJson({"--json", "set", "34=55"});
    expectKeys(objSet, {"schema", "values", "recorded", "forced"});
    EXPECT_EQ(objSet["values"][0]["value"], 55);

    json objParams = runJson({"--json", "params"});
    expectKeys(objParams, {"schema", "parameters", "values"});
    // The parameter list starts with key 8000, the same order that the exported text is checked
    // for further down.
    EXPECT_EQ(objParams["values"][0]["key"], 8000);

    json objStatus = runJson({"--json", "status"});
    expectKeys(objStatus, {"schema", "root", "machine", "module", "channel", "isp_channel", "status", "sensor_type",
                           "scheme", "scheme_sum", "factory_scheme", "mode", "show_wdr", "show_beaway"});
    expectKeys(objStatus["machine"], {"device_type", "hardware_model", "hardware_code"});
    expectKeys(objStatus["module"], {"id", "parameters", "detail", "note"});

    json objStyle = runJson({"--json", "style"});
    expectKeys(objStyle, {"schema", "well_formed", "bytes", "settings", "tabs"});
    EXPECT_TRUE(objStyle["well_formed"].get<bool>());
    // The whole style has several tabs, of which the first stands as the sample; asked for by
    // name, exactly one comes back.
    expectKeys(objStyle["tabs"].at(0), {"key", "settings"});
    json objTab = runJson({"--json", "style", "exposure"});
    ASSERT_EQ(objTab["tabs"].size(), 1u) << objTab.dump();
    EXPECT_EQ(objTab["tabs"][0]["key"], "exposure");

    json objRange = runJson({"--json", "range", "49"});
    expectKeys(objRange, {"schema", "ranges"});
    expectKeys(objRange["ranges"].at(0), {"key", "name", "ranged", "default", "items"});
    EXPECT_EQ(objRange["ranges"][0]["items"].size(), 11u);

    json objSchemes = runJson({"--json", "schemes"});
    expectKeys(objSchemes, {"schema", "current", "scheme_sum", "factory", "schemes"});
    // Five entries, indexes 0 to 4: the numbered schemes come first and the factory scheme is
    // last, which the check of index 4 relies on.
    ASSERT_EQ(objSchemes["schemes"].size(), 5u);
    expectKeys(objSchemes["schemes"][4], {"scheme", "factory", "values"});
    EXPECT_TRUE(objSchemes["schemes"][4]["factory"].get<bool>());

    json objDiff = runJson({"--json", "schemes", "diff", "0", "factory"});
    expectKeys(objDiff, {"schema", "a", "b", "differences"});

    json objKeys = runJson({"--json", "keys"});
    expectKeys(objKeys, {"controls"});
}

// The commands that read one state or carry out one action: a document
// each, and a chain of them a stream of documents a JSON reader takes one
// after the other.
TEST_F(ScriptTest, JsonOfTheStateAndActionCommands) {
    struct Case {
        std::vector<std::string> vecArgs;
        std::vector<const char*> vecKeys;
    };
    // Each row is a command with its arguments and the keys its document must hold. The rows run
    // in this order in one sandbox, so a row added here should not need a state that an earlier
    // row may have changed.
    const Case arrCases[] = {
        {{"scheme"}, {"scheme", "factory", "selected"}},
        {{"scheme", "2"}, {"scheme", "factory", "selected"}},
        {{"mode", "0"}, {"mode", "auto_switching"}},
        {{"daynight"}, {"daynight", "state"}},
        {{"pass", "2"}, {"passes", "scheme"}},
        {{"flush"}, {"scheme", "file"}},
        {{"restore", "34"}, {"ae", "key", "name"}},
        {{"factory-reset"}, {"factory_reset", "scheme"}},
        {{"zoom"}, {"zoom_position", "zoom", "set"}},
        {{"focus"}, {"focus_position", "set"}},
        {{"focus-mode", "1"}, {"focus_mode", "set"}},
        {{"lens", "zoom-in"}, {"lens"}},
        {{"version"}, {"version"}},
        {{"sim-dn", "1"}, {"daynight", "state"}},
        {{"sim-clock", "12:30"}, {"clock", "real"}},
        {{"sim-range", "34", "50", "0..10"}, {"cmd", "default", "items"}},
        {{"simulate", "--step", "1h"},
         {"from", "to", "from_second", "to_second", "step", "scheme_mode", "auto_switching", "scheme_sum", "passes",
          "profile", "events"}},
    };
    for (const Case& c : arrCases) {
        SCOPED_TRACE(c.vecArgs[0]);
        // The global options have to stand before the command, so they are put in front of the
        // row's own arguments.
        std::vector<std::string> vecArgs = {"-q", "--json"};
        vecArgs.insert(vecArgs.end(), c.vecArgs.begin(), c.vecArgs.end());
        json obj = runJson(vecArgs);
        expectKeys(obj, c.vecKeys);
        EXPECT_EQ(obj["schema"], 1);
    }
    // The number asked for has to come back as the scheme, which the table above does not check:
    // it looks at the keys only.
    EXPECT_EQ(runJson({"--json", "scheme", "2"})["scheme"], 2);
    // discard needs a change to drop: the set's line, then the document.
    ToolRun stDiscard = run({"-q", "set", "34=70", "+", "discard", "--json"});
    ASSERT_EQ(0, stDiscard.nRc) << stDiscard.strErr;
    // The --json belongs to discard alone, so the set before it still prints plain text. The
    // document starts at the first brace; if there is none, substr throws and the test fails.
    json objDiscard = json::parse(stDiscard.strOut.substr(stDiscard.strOut.find('{')), nullptr, false);
    expectKeys(objDiscard, {"discarded", "scheme"});
    EXPECT_EQ(runJson({"--json", "sim-clock", "12:30"})["clock"], "12:30:00");
    // Day/night states by name, as simulate's profile takes them.
    EXPECT_EQ(runJson({"-q", "--json", "sim-dn", "night"})["daynight"], 1);
    EXPECT_EQ(runJson({"-q", "--json", "--dn", "night", "daynight"})["state"], "night");

    // A --json in front covers the whole chain: four commands give four documents.
    ToolRun st = run({"--json", "set", "34=55", "+", "flush", "+", "sim-dn", "1", "+", "daynight"});
    ASSERT_EQ(st.nRc, 0) << st.strErr;
    std::istringstream objIn(st.strOut);
    std::vector<json> vecDocs;
    // Skipping white space first lets the loop see the end of the stream after the last line
    // break. Without it one more parse would start on nothing and throw.
    while ((objIn >> std::ws).peek() != EOF) {
        json obj;
        // This way of reading throws on broken JSON, so a malformed document ends the test instead
        // of looping on the same bytes.
        objIn >> obj;  // one document, the rest stays
        ASSERT_TRUE(obj.is_object()) << st.strOut;
        vecDocs.push_back(obj);
    }
    ASSERT_EQ(vecDocs.size(), 4u) << st.strOut;
    EXPECT_EQ(vecDocs[0]["values"][0]["value"], 55);
    EXPECT_EQ(vecDocs[1]["file"], "/mnt/mtd/code/config_file/sensor0.cfg");
    // Index 3 is daynight, the last command: it reads back as night the state 1 that sim-dn set
    // earlier in the same chain.
    EXPECT_EQ(vecDocs[3]["state"], "night");
}

TEST_F(ScriptTest, NoEscapeByteOnStandardOutputWhenNotATerminal) {
    // A mix of tables, help, raw data and debug output, since each may be printed by a path that
    // colours its text.
    const std::vector<std::vector<std::string>> vecRuns = {
        {"status"},
        {"-L"},
        {"--all"},
        {"help"},
        {"style"},
        {"keys"},
        {"range"},
        {"schemes"},
        {"params"},
        {"-v", "set", "34=40"},
        {"--debug", "9", "get", "34"},
    };
    for (const std::vector<std::string>& vecArgs : vecRuns) {
        SCOPED_TRACE(vecArgs[0]);
        ToolRun st = run(vecArgs);
        // An exit of 1 is let through as well, because this test is about the bytes and not about
        // the result.
        EXPECT_LE(st.nRc, 1);
        // Empty output would pass the search for escape bytes without proving anything.
        EXPECT_FALSE(st.strOut.empty());
        EXPECT_EQ(st.strOut.find('\x1b'), std::string::npos) << st.strOut.substr(0, 400);
        // Standard error is no terminal either: the library's colour is dropped there too.
        EXPECT_EQ(st.strErr.find('\x1b'), std::string::npos) << st.strErr.substr(0, 400);
    }
    // The debug level stays in the work folder, and the tool says so.
    ToolRun st = run({"--debug", "1", "--device-type", "1", "status"});
    EXPECT_TRUE(has(st.strErr, "debug level 1 is written into")) << st.strErr;
    EXPECT_TRUE(has(st.strErr, "deviceType=1 is written into")) << st.strErr;
}

TEST_F(ScriptTest, SchemesGoThroughFilesAndFitTheFactoryLayout) {
    std::string strFile = m_strRoot + "/scheme0.txt";
    // The export follows the set in one chain and so writes the changed 70. Nothing is flushed,
    // which leaves 50 in the file of scheme 0 for the comparison below.
    ASSERT_EQ(run({"set", "brightness=70", "+", "schemes", "export", "0", strFile}).nRc, 0);
    std::ifstream objIn(strFile);
    std::string strText((std::istreambuf_iterator<char>(objIn)), std::istreambuf_iterator<char>());
    // Calling rfind with position 0 looks at the start only, so this is a test for a prefix.
    ASSERT_EQ(strText.rfind("(8000,0)(8001,0)", 0), 0u) << strText;
    EXPECT_TRUE(has(strText, "(34,70)"));

    // Into scheme 2 (its file too), then compared with scheme 0 as stored.
    ToolRun stImport = run({"schemes", "import", "2", strFile});
    ASSERT_EQ(stImport.nRc, 0) << stImport.strErr;
    ToolRun stDiff = run({"schemes", "diff", "0", "2"});
    ASSERT_EQ(stDiff.nRc, 0);
    // One line is all that may differ: 50 is what scheme 0 has stored and 70 what came in through
    // the file.
    EXPECT_EQ(stDiff.strOut, "brightness 34: 50 -> 70\n");
    ToolRun stNext = run({"scheme", "2", "+", "get", "34"});
    EXPECT_TRUE(has(stNext.strOut, "KEY_BRIGHTNESS(34) = 70\n")) << stNext.strOut;

    // copy: the factory scheme back into scheme 2; JSON export and import.
    ASSERT_EQ(run({"schemes", "copy", "factory", "2"}).nRc, 0);
    // Equal schemes print nothing at all, so a script can test for empty output.
    EXPECT_EQ(run({"schemes", "diff", "2", "factory"}).strOut, "");
    std::string strJson = m_strRoot + "/scheme.json";
    ASSERT_EQ(run({"set", "34=20", "+", "schemes", "export", "0", strJson, "--json"}).nRc, 0);
    // The import is not told the format: the file written with --json is taken as well as the
    // parameter string was above.
    ASSERT_EQ(run({"schemes", "import", "3", strJson}).nRc, 0);
    EXPECT_EQ(run({"schemes", "diff", "factory", "3"}).strOut, "brightness 34: 50 -> 20\n");

    struct Bad {
        const char* szName;
        std::string strText;
        const char* szMessage;
    };
    std::string strWithout34 = strText;
    // The pair (34,70) is 7 characters long, so exactly this key goes and the rest still parses.
    strWithout34.erase(strWithout34.find("(34,70)"), 7);
    // Each text differs from the good export in one respect. Where a pair is added, the final line
    // break is cut off first so that the pair joins the string, and a new one ends the line.
    const Bad arrBad[] = {
        {"a key missing", strWithout34, "does not fit the factory layout: key 34 (brightness) is missing"},
        {"a key the schemes lack", strText.substr(0, strText.size() - 1) + "(99999,1)\n",
         "does not fit the factory layout: key 99999 is not a key of the schemes"},
        {"a key twice", strText.substr(0, strText.size() - 1) + "(34,1)\n", "key 34 is given twice"},
        {"a bad value", std::string(strText).replace(strText.find("(34,70)"), 7, "(34,700)"),
         "700 is out of range for KEY_BRIGHTNESS(34)"},
        {"not a parameter string", "brightness=5\n", "not a parameter string"},
        {"broken JSON", "{\"values\": [", "not JSON"},
        {"an empty file", "", "not a parameter string"},
    };
    std::string strBad = m_strRoot + "/bad.txt";
    for (const Bad& c : arrBad) {
        SCOPED_TRACE(c.szName);
        std::ofstream(strBad, std::ios::trunc) << c.strText;
        ToolRun st = run({"schemes", "import", "1", strBad});
        EXPECT_EQ(st.nRc, 3);
        // One refused file gives one line on standard error, which a script can log or show as it
        // is.
        EXPECT_EQ(std::count(st.strErr.begin(), st.strErr.end(), '\n'), 1) << st.strErr;
        EXPECT_TRUE(has(st.strErr, c.szMessage)) << st.strErr;
    }
    // Nothing of the refused files reached scheme 1.
    EXPECT_EQ(run({"schemes", "diff", "1", "factory"}).strOut, "");
    // --force takes a value unchecked, and says so.
    std::ofstream(strBad, std::ios::trunc) << arrBad[3].strText;
    ToolRun stForced = run({"schemes", "import", "1", strBad, "--force"});
    EXPECT_EQ(stForced.nRc, 0) << stForced.strErr;
    EXPECT_TRUE(has(stForced.strErr, "(forced, not checked)")) << stForced.strErr;
}

TEST_F(ScriptTest, SetForceSendsRawValuesAndSaysSo) {
    ToolRun st = run({"set", "--force", "brightness=500", "99999=5"});
    ASSERT_EQ(st.nRc, 0) << st.strErr;
    EXPECT_TRUE(has(st.strOut, "KEY_BRIGHTNESS(34) = 500 (forced, not checked)\n")) << st.strOut;
    EXPECT_TRUE(has(st.strErr, "--force: values are sent as given, not checked")) << st.strErr;
    EXPECT_TRUE(has(st.strErr, "ISP ch0 SET 34 (KEY_BRIGHTNESS) = 500")) << st.strErr;
    // The library's report of the unknown key ends without a line break;
    // the journal after it still starts on a line of its own.
    EXPECT_TRUE(has(st.strErr, "\n  ISP ch0 SET 34 (KEY_BRIGHTNESS) = 500\n")) << st.strErr;
    // Refused values send nothing, not even the good ones before them.
    ToolRun stRefused = run({"set", "34=60", "ExposureMode=9"});
    EXPECT_EQ(stRefused.nRc, 3);
    EXPECT_FALSE(has(stRefused.strErr, "SET 34")) << stRefused.strErr;
    // Keys by UI name, menu values by item name in any case.
    ToolRun stNames = run({"set", "Brightness=45", "ExposureMode=manual", "+", "get", "KEY_EXPOSE_MODE"});
    ASSERT_EQ(stNames.nRc, 0) << stNames.strErr;
    // The key was set by its UI name and is read by its full name; both reach key 16, and the item
    // manual is stored as 3.
    EXPECT_TRUE(has(stNames.strOut, "KEY_EXPOSE_MODE(16) = 3\n")) << stNames.strOut;
}

TEST_F(ScriptTest, RangeSaysWhichKeysHaveRanges) {
    ToolRun st = run({"range", "768"});
    // Asking for a key without a range is an answer of no, exit 1, unlike the refused input above
    // that exits with 3.
    EXPECT_EQ(st.nRc, 1);
    EXPECT_TRUE(has(st.strOut, "KEY_WB_MODE(768): no range (the controller reports ranges for 49 50 82 1537 only"))
        << st.strOut;
    ToolRun stAll = run({"range"});
    // The sample box camera has a fixed lens: no focus limit, which the
    // whole list tells without failing; asked for by name it fails.
    EXPECT_EQ(stAll.nRc, 0) << stAll.strErr;
    EXPECT_TRUE(has(stAll.strOut, "KEY_MAX_SHUTTER(49): default 5, allowed 0 1 2 3 4 5 6 7 8 9 10\n")) << stAll.strOut;
    EXPECT_TRUE(has(stAll.strOut, "KEY_AUTO_FOCUS_NEAR_LIMIT(1537): no range (the ISP lists none for it)"));
    EXPECT_EQ(run({"range", "1537"}).nRc, 1);
}

TEST_F(ScriptTest, VersionAndManPageInStepWithTheUsage) {
    ToolRun st = run({"--version"});
    EXPECT_EQ(st.nRc, 0);
    EXPECT_EQ(st.strOut.rfind("sensorctl ", 0), 0u) << st.strOut;

    // The page is read from the source tree, so the check covers the text as it is kept there and
    // not an installed copy.
    std::ifstream objIn(SENSORCTL_SOURCE_DIR "/sensorctl.1");
    std::string strPage((std::istreambuf_iterator<char>(objIn)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(strPage.empty());
    // Roff escapes the hyphens of names: "set\-params".
    auto escaped = [](std::string p_strWord) {
        // The search goes on at n + 2 because the hyphen now sits at n + 1 behind its backslash;
        // from n + 1 it would find the same one forever. For --all: the hyphen at 0 is escaped,
        // the next is found at 2, and the result has two backslashes.
        for (size_t n = p_strWord.find('-'); n != std::string::npos; n = p_strWord.find('-', n + 2))
            p_strWord.replace(n, 1, "\\-");
        return p_strWord;
    };
    // Looks for the word as the first one of a bold macro line. The character after it is part of
    // the pattern, so that the entry for schemes does not count as one for scheme.
    auto inPage = [&](std::string p_strWord) {
        p_strWord = escaped(p_strWord);
        return has(strPage, ".B " + p_strWord + "\n") || has(strPage, ".BR " + p_strWord + " ") ||
               has(strPage, ".BR " + p_strWord + "\n") || has(strPage, ".BI " + p_strWord + " ");
    };
    // The command table ends with an entry whose name is null.
    for (const CtlCommand* p = ctlCommands(); p->szName; ++p) EXPECT_TRUE(inPage(p->szName)) << p->szName;
    // Every option of the usage too.
    ToolRun stHelp = run({"help"});
    std::istringstream objHelp(stHelp.strOut);
    for (std::string strLine; std::getline(objHelp, strLine);) {
        // Option lines of the help are indented by exactly two spaces; wrapped lines and commands
        // do not start this way and are passed over.
        if (strLine.rfind("  -", 0) != 0) continue;
        std::istringstream objWords(strLine);
        std::string strOption;
        objWords >> strOption;
        // Only the first spelling on the line is checked, with the comma that separates it from
        // the next one taken off.
        if (!strOption.empty() && strOption.back() == ',') strOption.pop_back();
        EXPECT_TRUE(has(strPage, escaped(strOption))) << strOption;
    }
}

TEST_F(ScriptTest, ShellScriptErrorsNameTheirLine) {
    writeFile("/night.txt", "# switch by day/night\nset scheme_mode=DayNight\nset brightnes=5\nget 34\n");
    ToolRun st = run({"--instant", "shell", path("/night.txt")});
    // One failed line makes the exit code 1 even though the lines around it succeed.
    EXPECT_EQ(st.nRc, 1);
    EXPECT_TRUE(
        has(st.strErr, "sensorctl: " + path("/night.txt") + ":3: unknown key 'brightnes' (did you mean brightness?)\n"))
        << st.strErr;
    // The script goes on after the error.
    EXPECT_TRUE(has(st.strOut, "KEY_SCHEME_MODE(8000) = 2\nKEY_BRIGHTNESS(34) = 50\n")) << st.strOut;

    ToolRun stMissing = run({"shell", path("/none.txt")});
    // A script that cannot be read gives 2, so a caller can tell it from a script in which a line
    // failed.
    EXPECT_EQ(stMissing.nRc, 2);
    EXPECT_TRUE(has(stMissing.strErr, "cannot read script")) << stMissing.strErr;
}
