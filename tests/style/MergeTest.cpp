// SPDX-License-Identifier: Apache-2.0
// Style merge: diversity entries against the module's detail text.
#include <tinyxml.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include "SensorFile.h"
#include "SensorFixture.h"
#include "CapturedReports.h"

namespace {

// Feeds mergeStyle a style, a diversity text and a module detail, then checks which tabs are left
// and in what order. The tests go through merge(), which keeps the console text in m_out and
// returns the merged text; tabKeys() parses that text again and reduces it to a list such as
// "K1,K3,K4". Other tests look at the traces, the reports for faulty input and the temporary file
// kTmp, which holds the same text as the result when it can be written. File names here are system
// paths that the fixture maps into the sandbox.
const char* const kTmp = "/tmp/merge_style.xml";
const char* const kStyle =
    "<style><tab key=\"K1\"><p id=\"34\" value=\"50\"/></tab><tab key=\"K2\"/><tab key=\"K3\"/>"
    "<tab key=\"K4\"/></style>";

// Keys of the tabs, in order, joined by ",".
std::string tabKeys(const char* p_szStyle) {
    TiXmlDocument doc;
    doc.Parse(p_szStyle, nullptr, TIXML_ENCODING_UTF8);
    std::string s;
    // Text that gives no root element must not look like a style without tabs, which yields an
    // empty list.
    if (!doc.RootElement()) return "<none>";
    for (const TiXmlElement* t = doc.RootElement()->FirstChildElement(); t; t = t->NextSiblingElement()) {
        if (!s.empty()) s += ",";
        // A tab without a key still takes its place in the list as "?", so the order and number of
        // tabs stay visible.
        s += t->Attribute("key") ? t->Attribute("key") : "?";
    }
    return s;
}

// mergeStyle receives the address of the style pointer, so the result is read through that pointer
// after the call and not from the text passed in.
class MergeTest : public SandboxTest {
protected:
    // Merges kStyle (or p_szStyle) for the module detail; returns the text.
    std::string merge(const std::string& p_strDiv, const char* p_szDetail, const char* p_szStyle = kStyle) {
        ModuleConfig stModule;
        std::memset(&stModule, 0, sizeof(stModule));
        // strncpy adds no terminator when the source fills the count. Copying at most size minus
        // one into the zeroed record keeps the last byte 0.
        std::strncpy(stModule.szDetail, p_szDetail, sizeof(stModule.szDetail) - 1);
        // strdup takes the block from malloc, as the free() below needs. The call may leave a
        // different block in the pointer, and that one is then freed instead.
        char* szStyle = strdup(p_szStyle);
        std::string strDiv = p_strDiv;
        m_out = capture([&] { EXPECT_EQ(mergeStyle(&stModule, &szStyle, &strDiv[0]), SNS_SUCCESS); });
        // Building a std::string from a null pointer is undefined, so a lost style becomes a
        // visible text.
        std::string strOut = szStyle ? szStyle : "<null>";
        std::free(szStyle);
        return strOut;
    }
    Captured m_out;
};

}  // namespace

TEST_F(MergeTest, DiversityEntries) {
    // The module's detail field F holds the six-character value "abcdef".
    const char* const kDetail = "(max_scheme=4)(F=abcdef)(G=1)";
    struct Case {
        const char* szName;
        const char* szDiv;
        const char* szTabs;
    };
    // An entry applies when one of its attributes matches the detail field of the same name. The
    // attribute may list values: "0,1" matches G=1, while "0" does not. Agreement in the first
    // five characters is enough, so "abcdeZZ" matches abcdef but "abcd" does not. When two
    // attributes match, the operations still run once, giving K1,N,K2 and not K1,N,N,K2.
    const Case arrCases[] = {
        {"second listed value", "<e F=\"xyz,abcdef\"><Delete tab_key=\"K2\"/></e>", "K1,K3,K4"},
        {"first five characters", "<e F=\"abcdeZZ\"><Delete tab_key=\"K2\"/></e>", "K1,K3,K4"},
        {"four-character head", "<e F=\"abcd\"><Delete tab_key=\"K2\"/></e>", "K1,K2,K3,K4"},
        {"field absent", "<e H=\"1\"><Delete tab_key=\"K2\"/></e>", "K1,K2,K3,K4"},
        {"no attributes", "<e><Delete tab_key=\"K2\"/></e>", "K1,K2,K3,K4"},
        {"first attribute matches, ops once",
         "<e G=\"1\" F=\"abcdef\"><AddAfter tab_key=\"K1\"><tab key=\"N\"/></AddAfter></e>", "K1,N,K2,K3,K4"},
        {"second attribute matches", "<e H=\"1\" F=\"abcdef\"><Delete tab_key=\"K4\"/></e>", "K1,K2,K3"},
        {"Modify", "<e G=\"1\"><Modify tab_key=\"K2\"><tab key=\"N\"/></Modify></e>", "K1,N,K3,K4"},
        {"AddAfter", "<e G=\"1\"><AddAfter tab_key=\"K2\"><tab key=\"N\"/></AddAfter></e>", "K1,K2,N,K3,K4"},
        {"AddAfter then Delete",
         "<e G=\"1\"><AddAfter tab_key=\"K2\"><tab key=\"L\"/></AddAfter><Delete tab_key=\"L\"/></e>", "K1,K2,K3,K4"},
        {"entries in turn",
         "<e G=\"1\"><AddAfter tab_key=\"K4\"><tab key=\"L\"/></AddAfter></e><e G=\"1\"><Modify tab_key=\"L\">"
         "<tab key=\"M\"/></Modify></e>",
         "K1,K2,K3,K4,M"},
        {"other operation name", "<e G=\"1\"><delete tab_key=\"K2\"/><Rename tab_key=\"K2\"/></e>", "K1,K2,K3,K4"},
        {"tab that does not exist", "<e G=\"1\"><Delete tab_key=\"K9\"/></e>", "K1,K2,K3,K4"},
        {"operation without tab_key", "<e G=\"1\"><Delete/></e>", "K1,K2,K3,K4"},
        {"Modify without a new tab keeps the tab", "<e G=\"1\"><Modify tab_key=\"K2\"/></e>", "K1,K2,K3,K4"},
        {"declaration and comments between entries",
         "<?xml version=\"1.0\"?>\n<!-- a -->\n<e G=\"0\"><Delete tab_key=\"K1\"/></e>\n<!-- b -->\n"
         "<e G=\"0,1\"><Delete tab_key=\"K3\"/></e>",
         "K1,K2,K4"},
    };
    // Operations see the outcome of earlier ones: the first entry adds L after K4, the second
    // turns L into M, and the list ends in K4,M. Names are case-sensitive, so "delete" does
    // nothing. An operation without a usable name, target or new tab leaves the list as it was and
    // makes no report.
    for (const Case& c : arrCases) {
        SCOPED_TRACE(c.szName);
        std::string strOut = merge(c.szDiv, kDetail);
        EXPECT_EQ(tabKeys(strOut.c_str()), c.szTabs);
        EXPECT_EQ(m_out.reports(), 0) << m_out.strOut;
        EXPECT_EQ(readFile(kTmp), strOut);
    }
}

TEST_F(MergeTest, ModifyKeepsTheNewTabWhole) {
    std::string strOut = merge(
        "<e G=\"1\"><Modify tab_key=\"K1\"><tab key=\"N\"><p id=\"2337\" value=\"60\"><item index=\"0\"/></p>"
        "</tab></Modify></e>",
        "(G=1)");
    EXPECT_EQ(tabKeys(strOut.c_str()), "N,K2,K3,K4");
    // Modify swaps one tab for the other and does not blend them: the nested item of N has to
    // survive, and setting 34, which K1 alone held, has to be gone.
    EXPECT_NE(strOut.find("<item index=\"0\""), std::string::npos);
    EXPECT_EQ(strOut.find("id=\"34\""), std::string::npos);
}

TEST_F(MergeTest, TracesShowTheDetailValueOfUnmatchedAttributes) {
    writeSwitch(6);
    merge("<e H=\"1\" F=\"zzz\"><Delete tab_key=\"K2\"/></e>", "(F=abcdef)");
    // The detail has no field H, so its value prints as empty. F exists with a different value,
    // and the trace shows that value next to the one the entry asked for.
    EXPECT_TRUE(m_out.has("modi_attr->Name()(H), modi_attr->Value()(1) nVal()\n"));
    EXPECT_TRUE(m_out.has("modi_attr->Name()(F), modi_attr->Value()(zzz) nVal(abcdef)\n"));

    // The info trace carries the printed style in colour 35.
    writeSwitch(7);
    // The detail has no field G, so this entry does not apply and its missing operation does not
    // matter.
    std::string strOut = merge("<e G=\"1\"/>", "(F=abcdef)");
    EXPECT_TRUE(m_out.has("\x1b[0m\x1b[35m"));
    EXPECT_TRUE(m_out.has(strOut));
}

TEST_F(MergeTest, FaultyInputsAreReported) {
    struct Case {
        const char* szName;
        const char* szStyle;
        const char* szDiv;
        const char* szExpr;
    };
    // The last column is the condition whose text has to appear in a report. merge() still expects
    // SNS_SUCCESS, so none of these faults turns into a failing return value.
    const Case arrCases[] = {
        {"empty diversity", kStyle, "", "doc_style_div.LoadMem(ui_styleDiversity, TIXML_ENCODING_UTF8)"},
        {"diversity without element", kStyle, "<!-- only -->", "NULL != (node_first = doc_style_div.RootElement())"},
        {"matching entry without operation", kStyle, "<e G=\"1\"/>",
         "NULL != (node_second = node_first->FirstChildElement())"},
        {"style without tabs", "<style/>", "<e G=\"1\"><Delete tab_key=\"K1\"/></e>",
         "NULL != (tab_node = doc_style->RootElement()->FirstChildElement())"},
        {"broken style", "<style><tab key=\"K1\">", "<e G=\"1\"/>",
         "doc_style.LoadMem(*ui_style, TIXML_ENCODING_UTF8)"},
    };
    for (const Case& c : arrCases) {
        SCOPED_TRACE(c.szName);
        merge(c.szDiv, "(G=1)", c.szStyle);
        EXPECT_TRUE(m_out.reported(c.szExpr)) << m_out.strOut;
    }

    // An empty diversity text still hands back the style as printed.
    std::string strOut = merge("", "(G=1)");
    EXPECT_EQ(tabKeys(strOut.c_str()), "K1,K2,K3,K4");
    EXPECT_EQ(readFile(kTmp), strOut);
}

TEST_F(MergeTest, UnwritableTemporaryFileKeepsTheMergedStyle) {
    // A plain file where the temporary folder should be.
    writeFile("/tmp", "not a folder");
    // With a plain file in the folder's place, kTmp can be neither written nor read back. The
    // returned text must show the deletion of K2 all the same.
    std::string strOut = merge("<e G=\"1\"><Delete tab_key=\"K2\"/></e>", "(G=1)");
    EXPECT_EQ(tabKeys(strOut.c_str()), "K1,K3,K4");
    EXPECT_TRUE(m_out.reported("loadFromFile(\"/tmp/merge_style.xml\", *ui_style, file_len) > 0"));
}

TEST_F(MergeTest, PlantedLinkIsNotFollowed) {
    namespace fs = std::filesystem;
    writeFile("/hd1/victim.txt", "precious");
    // create_symlink does not make missing parent folders, so the folder has to exist first.
    fs::create_directories(path("/tmp"));
    // Both ends go through path(), so the link points at the victim file in the sandbox and not at
    // a path of the host.
    fs::create_symlink(path("/hd1/victim.txt"), path(kTmp));
    std::string strOut = merge("<e G=\"1\"><Delete tab_key=\"K2\"/></e>", "(G=1)");
    EXPECT_EQ(readFile("/hd1/victim.txt"), "precious");
    // The link itself has to give way to a plain file holding the merged text, while the link's
    // target keeps its old content.
    EXPECT_FALSE(fs::is_symlink(path(kTmp)));
    EXPECT_EQ(readFile(kTmp), strOut);
    EXPECT_EQ(tabKeys(strOut.c_str()), "K1,K3,K4");
    EXPECT_EQ(m_out.reports(), 0);
}
