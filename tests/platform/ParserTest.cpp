// SPDX-License-Identifier: Apache-2.0
// machineinfo.ini, moduleConfig.xml and StringHandler::split.
#include "MachineInfo.h"
#include "ModuleConfigure.h"
#include "SensorFixture.h"
#include "StringHandler.h"

namespace {

// Runs the two configuration parsers and the string splitter over tables of texts. The parser
// tests write each text to the device path in the sandbox, parse it and compare the results,
// starting from outputs that already hold data. That shows how old contents are treated:
// parseMachineInfo and split replace them, while the module parser appends to its list and leaves
// it alone on failure.
const char MACHINE_INFO[] = "/mnt/mtd/code/factory_setting/machineinfo.ini";
const char MODULE_CONFIG[] = "/hd1/moduleConfig/moduleConfig.xml";

class ParserTest : public SandboxTest {};

// A failed parse leaves the object cleared, not half filled: a valid deviceType=8 followed by a
// line without "=" still gives type 0. The device type is the one required key, and -1 is
// accepted. Blank lines, comments, section headers and unknown keys are skipped, and blanks around
// key and value are dropped.
TEST_F(ParserTest, MachineInfoFiles) {
    struct Case {
        const char* szName;
        bool bFile;
        // A std::string with explicit lengths keeps the zero bytes. As a C string, the last case
        // would end after "deviceType=8\n" and look like a valid file.
        std::string strContent;
        bool bOk;
        int nType;
        const char* szModel;
        const char* szCode;
    } const astCases[] = {
        {"plain", true, "deviceType=8\nhardwareModel=Hi3516AV200\nhardwareCode=IPC-B\n", true, 8, "Hi3516AV200",
         "IPC-B"},
        {"blanks comments crlf unknown", true,
         "# factory\n\n; note\n[machine]\n  deviceType = 13 \r\nserial=42\nhardwareModel =  Hi3516AV100\r\n", true, 13,
         "Hi3516AV100", ""},
        {"type only", true, "deviceType=-1", true, -1, "", ""},
        {"missing", false, "", false, 0, "", ""},
        {"empty", true, "", false, 0, "", ""},
        {"no device type", true, "hardwareModel=Hi3516AV100\n", false, 0, "", ""},
        {"type not a number", true, "deviceType=abc\nhardwareModel=M\n", false, 0, "", ""},
        {"type with tail", true, "deviceType=8x\n", false, 0, "", ""},
        {"type out of range", true, "deviceType=99999999999\n", false, 0, "", ""},
        {"line without =", true, "deviceType=8\ngarbage line\n", false, 0, "", ""},
        {"binary", true, std::string("\x01\x02\0\xff=\n", 6), false, 0, "", ""},
        {"binary after type", true, std::string("deviceType=8\n\0\0\0\n", 17), false, 0, "", ""},
    };
    for (const Case& c : astCases) {
        // The missing-file case needs the previous case's file gone.
        removeFile(MACHINE_INFO);
        if (c.bFile) writeFile(MACHINE_INFO, c.strContent);
        MachineInfo objInfo;
        objInfo.setDeviceType(5);  // stale contents are cleared
        objInfo.setHardwareModel("stale");
        EXPECT_EQ(SystemInfoParser::parseMachineInfo(MACHINE_INFO, objInfo), c.bOk) << c.szName;
        EXPECT_EQ(objInfo.getDeviceType(), c.nType) << c.szName;
        EXPECT_EQ(objInfo.getHardwareModel(), c.szModel) << c.szName;
        EXPECT_EQ(objInfo.getHardwareCode(), c.szCode) << c.szName;
    }
}

// Ties the fixture's writer to the real parser: the text written by writeMachineInfo must be
// accepted at this path and give back the same three values.
TEST_F(ParserTest, FixtureMachineInfoParses) {
    writeMachineInfo(13, "Hi3516AV200Thermal", "T-1");
    MachineInfo objInfo;
    ASSERT_TRUE(SystemInfoParser::parseMachineInfo(MACHINE_INFO, objInfo));
    EXPECT_EQ(objInfo.getDeviceType(), 13);
    EXPECT_EQ(objInfo.getHardwareModel(), "Hi3516AV200Thermal");
    EXPECT_EQ(objInfo.getHardwareCode(), "T-1");
}

// Two entries share a model and differ in code, and the Hi3516AV200 entry has no code at all. The
// second module has only an id, which covers absent attributes.
const char MODULES[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<moduleConfig>\n"
    "  <hardware model=\"Hi3516AV100\" code=\"IPC-A100\">\n"
    "    <module id=\"3\" parameters=\"p1\" detail=\"(max_scheme=4)(isInfrared=1)\"/>\n"
    "    <module id=\"4\"/>\n"
    "  </hardware>\n"
    "  <hardware model=\"Hi3516AV100\" code=\"IPC-A200\">\n"
    "    <module id=\"5\" detail=\"(max_scheme=2)\"/>\n"
    "  </hardware>\n"
    "  <hardware model=\"Hi3516AV200\">\n"
    "    <module id=\"6\" parameters=\"any code\"/>\n"
    "  </hardware>\n"
    "</moduleConfig>\n";

// Model and code must both match, with case respected, but an entry without a code accepts any
// code, even an empty one. A well-formed file without a match is a success with an empty list, so
// callers have to check the list as well as the result.
TEST_F(ParserTest, ModuleConfigMatchesModelAndCode) {
    writeFile(MODULE_CONFIG, MODULES);
    struct Case {
        const char* szModel;
        const char* szCode;
        std::vector<int> vecIds;
    } const astCases[] = {
        {"Hi3516AV100", "IPC-A100", {3, 4}}, {"Hi3516AV100", "IPC-A200", {5}}, {"Hi3516AV100", "other", {}},
        {"Hi3516AV200", "whatever", {6}},    {"Hi3516AV200", "", {6}},         {"hi3516av100", "IPC-A100", {}},
    };
    for (const Case& c : astCases) {
        std::list<ModuleConfigure> lst;
        EXPECT_TRUE(ModuleConfigureParser::parse(MODULE_CONFIG, c.szModel, c.szCode, lst)) << c.szModel << c.szCode;
        std::vector<int> vecIds;
        for (const auto& m : lst) vecIds.push_back(m.getModuleId());
        EXPECT_EQ(vecIds, c.vecIds) << c.szModel << " " << c.szCode;
    }
    std::list<ModuleConfigure> lst;
    ModuleConfigureParser::parse(MODULE_CONFIG, "Hi3516AV100", "IPC-A100", lst);
    // Modules keep their document order, so the front is id 3 and the back is id 4, whose absent
    // attributes read as empty strings.
    EXPECT_EQ(lst.front().getParameters(), "p1");
    EXPECT_EQ(lst.front().getDetail(), "(max_scheme=4)(isInfrared=1)");
    EXPECT_EQ(lst.back().getParameters(), "");
    EXPECT_EQ(lst.back().getDetail(), "");
}

// Failure is all or nothing. In the "bad id" case the first module is valid, yet it must not be
// appended once the second one fails.
TEST_F(ParserTest, ModuleConfigMissingOrMalformedAppendsNothing) {
    struct Case {
        const char* szName;
        const char* szContent;  // null: no file
    } const astCases[] = {
        {"missing", nullptr},
        {"empty", ""},
        {"not xml", "deviceType=8\n"},
        {"unclosed", "<moduleConfig><hardware model=\"Hi3516AV100\">"},
        {"other root", "<config><hardware model=\"Hi3516AV100\"><module id=\"1\"/></hardware></config>"},
        {"bad id",
         "<moduleConfig><hardware model=\"Hi3516AV100\"><module id=\"1\"/><module id=\"x\"/></hardware>"
         "</moduleConfig>"},
        {"no id", "<moduleConfig><hardware model=\"Hi3516AV100\"><module/></hardware></moduleConfig>"},
    };
    for (const Case& c : astCases) {
        removeFile(MODULE_CONFIG);
        if (c.szContent) writeFile(MODULE_CONFIG, c.szContent);
        // An entry from before the call shows that a failed parse neither clears nor extends the
        // list.
        std::list<ModuleConfigure> lst{ModuleConfigure(9, "kept", "")};
        EXPECT_FALSE(ModuleConfigureParser::parse(MODULE_CONFIG, "Hi3516AV100", "IPC-A100", lst)) << c.szName;
        ASSERT_EQ(lst.size(), 1u) << c.szName;
        EXPECT_EQ(lst.front().getModuleId(), 9) << c.szName;
    }
}

// Two neighbouring separators enclose an empty part, and one at either end adds one, so "," gives
// two parts. Empty text gives none. The separator is matched as a whole string, and an empty one
// leaves the text in one piece.
TEST(StringSplitTest, SplitsAtEverySeparator) {
    struct Case {
        const char* szText;
        const char* szSep;
        std::vector<std::string> vecOut;
    } const astCases[] = {
        {"", ",", {}},
        {"abc", ",", {"abc"}},
        {"a,b,c", ",", {"a", "b", "c"}},
        {"a,,b", ",", {"a", "", "b"}},
        {",", ",", {"", ""}},
        {",a,", ",", {"", "a", ""}},
        {"1::2", "::", {"1", "2"}},
        {"a,b", "", {"a,b"}},
    };
    for (const Case& c : astCases) {
        // The old element must vanish, even where the result is empty.
        std::vector<std::string> vec{"stale"};
        StringHandler::split(c.szText, vec, c.szSep);
        EXPECT_EQ(vec, c.vecOut) << "'" << c.szText << "' by '" << c.szSep << "'";
    }
}

}  // namespace
