// SPDX-License-Identifier: Apache-2.0
// Dynamic style: trimming by the ISP's ranges and the id searches.
#include <tinyxml.h>
#include <string>
#include <vector>
#include "SensorFile.h"
#include "SensorFixture.h"
#include "CapturedReports.h"

namespace {

// Attribute of every element with the id, in document order, joined by ",";
// items of an element are listed as "[i,j]" after its value.
std::string describe(const TiXmlElement* e, int p_nId) {
    // A null element gives an empty string, so a style without a root can be passed in directly.
    std::string s;
    if (!e) return s;
    const char* szId = e->Attribute("id");
    // A match returns without descending, so an element with the same id nested inside a match is
    // not listed.
    if (szId && std::atoi(szId) == p_nId) {
        // A missing value shows as "-" and a child without index as "?", which keeps both distinct
        // from real values in the expected strings.
        s += e->Attribute("value") ? e->Attribute("value") : "-";
        std::string strItems;
        for (const TiXmlElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement()) {
            if (!strItems.empty()) strItems += ",";
            strItems += c->Attribute("index") ? c->Attribute("index") : "?";
        }
        if (e->FirstChildElement()) s += "[" + strItems + "]";
        // The closing ";" ends each match, so two elements with one id read like "7[0];7[?,2];".
        return s + ";";
    }
    for (const TiXmlElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement()) s += describe(c, p_nId);
    return s;
}

// Parses the text again on every call; the document is local, so only the string outlives the
// call.
std::string describe(const std::string& p_strStyle, int p_nId) {
    TiXmlDocument doc;
    doc.Parse(p_strStyle.c_str(), nullptr, TIXML_ENCODING_UTF8);
    return describe(doc.RootElement(), p_nId);
}

class DnaStyleTest : public SandboxTest {
protected:
    // Runs one style through getDnaStyle for channel 1 and returns the result. The ISP calls take
    // the channel minus one, which is why the tests set their ranges on index 0.
    std::string dna(const std::string& p_strStyle, bool p_bWdr = false) {
        std::string strOut;
        // Success is expected even in the tests that make an ISP call fail: such failures show up
        // in the captured reports, not in the return value.
        m_out = capture([&] { EXPECT_EQ(getDnaStyle(1, p_strStyle.c_str(), strOut, p_bWdr), SNS_SUCCESS); });
        return strOut;
    }
    // Output of the latest dna() call. The next call overwrites it, so check it before calling
    // dna() again.
    Captured m_out;
};

const char* const kPlaceholders =
    "<s><t key=\"a\"><p id=\"10\" value=\"0\"/><p id=\"11\" value=\"0\"/><p id=\"34\" value=\"50\"/></t></s>";

}  // namespace

TEST_F(DnaStyleTest, PlaceholdersFollowTheTwoFlags) {
    struct Case {
        bool bWdr;
        bool bBeaway;
        const char* szTen;
        const char* szEleven;
    };
    // The flags act independently: bWdr removes id 10, the global removes id 11, and id 34 stays
    // as the control.
    const Case arrCases[] = {
        {false, false, "0;", "0;"}, {true, false, "", "0;"}, {false, true, "0;", ""}, {true, true, "", ""}};
    for (const Case& c : arrCases) {
        SCOPED_TRACE(std::to_string(c.bWdr) + std::to_string(c.bBeaway));
        // This is a global that outlives the test, so the tests that call dna() set it themselves
        // instead of relying on what an earlier one left.
        g_bShoWBeawayFalg = c.bBeaway;
        std::string strOut = dna(kPlaceholders, c.bWdr);
        EXPECT_EQ(describe(strOut, 10), c.szTen);
        EXPECT_EQ(describe(strOut, 11), c.szEleven);
        EXPECT_EQ(describe(strOut, 34), "50;");
    }

    // Only the last of two elements with id 10 goes; the root element stays.
    g_bShoWBeawayFalg = false;
    std::string strOut = dna("<s><p id=\"10\" value=\"1\"/><p id=\"10\" value=\"2\"/></s>", true);
    EXPECT_EQ(describe(strOut, 10), "1;");
    strOut = dna("<s id=\"10\" value=\"3\"><p id=\"34\" value=\"1\"/></s>", true);
    EXPECT_EQ(describe(strOut, 10), "3[?];") << "root element with its one child";
}

TEST_F(DnaStyleTest, RangesSetDefaultsAndTrimItems) {
    g_bShoWBeawayFalg = false;
    struct Case {
        const char* szName;
        u32 nCmd;
        s32 nDefault;
        std::vector<s32> vecItems;
        const char* szStyle;
        const char* szWant;
    };
    const char* const kCombo = "<s><p id=\"%ID\" value=\"%V\"><i index=\"0\"/><i index=\"1\"/><i index=\"2\"/></p></s>";
    // Fills the template with an id and a value; the items 0, 1 and 2 are the same for every case,
    // so differences in the result come from the range.
    auto combo = [kCombo](int p_nId, int p_nValue) {
        std::string s = kCombo;
        s.replace(s.find("%ID"), 3, std::to_string(p_nId));
        s.replace(s.find("%V"), 2, std::to_string(p_nValue));
        return s;
    };
    // The cases hold c_str() pointers into these strings, so the array has to outlive arrCases and
    // stay unmodified.
    const std::string arrStyles[] = {combo(34, 50), combo(49, 1),   combo(49, 100),
                                     combo(49, 3),  combo(1537, 2), combo(50, 2)};
    // For 34 the ISP default replaces the style value even when that value is offered, as the last
    // row shows: 50 is in the range, yet 1 is expected. For 49, 50 and 1537 an offered style value
    // stays, except 100 in the row for 49. Offered values that have no item in the style, such as
    // 100, add none.
    const Case arrCases[] = {
        {"default and trim", 34, 60, {0, 2}, arrStyles[0].c_str(), "60[0,2];"},
        {"offered style value stays", 49, 0, {1, 2}, arrStyles[1].c_str(), "1[1,2];"},
        {"100 takes the default", 49, 2, {0, 1, 2, 100}, arrStyles[2].c_str(), "2[0,1,2];"},
        {"value not offered takes the default", 49, 1, {0, 1}, arrStyles[3].c_str(), "1[0,1];"},
        {"focus near limit", 1537, 0, {1, 2}, arrStyles[4].c_str(), "2[1,2];"},
        {"fix shutter", 50, 0, {0, 2}, arrStyles[5].c_str(), "2[0,2];"},
        {"plain setting takes the default", 34, 1, {0, 1, 2, 50}, arrStyles[0].c_str(), "1[0,1,2];"},
    };
    for (const Case& c : arrCases) {
        SCOPED_TRACE(c.szName);
        // Ranges would otherwise carry over from the previous case and change settings this one
        // does not mean to touch.
        sim::clearIspRanges(0);
        sim::setIspRange(0, c.nCmd, c.nDefault, c.vecItems);
        EXPECT_EQ(describe(dna(c.szStyle), static_cast<int>(c.nCmd)), c.szWant);
        EXPECT_EQ(m_out.reports(), 0) << m_out.strOut;
    }
}

TEST_F(DnaStyleTest, KeepRuleListsTheOfferedItemsWhateverTheLevel) {
    g_bShoWBeawayFalg = false;
    sim::setIspRange(0, 49, 1, {1, 3, 5});
    dna("<s><p id=\"49\" value=\"3\"/></s>");
    // The listing stops at the item equal to the style value: with 1, 3, 5 offered and value 3,
    // items 0 and 1 are printed and item 2 is not.
    EXPECT_TRUE(
        m_out.has("dnaCmdList.cmd_list[0] = dnaParamList.items_cnt(3)\n"
                  " dnaParamList.item[0] = 1 nVal = 3 \n"
                  " dnaParamList.item[1] = 3 nVal = 3 \n"));
    EXPECT_FALSE(m_out.has("dnaParamList.item[2]"));
    // The value 100 takes the default without comparing items, so nothing is listed.
    dna("<s><p id=\"49\" value=\"100\"/></s>");
    EXPECT_FALSE(m_out.has("dnaParamList"));

    // The debug traces need a level above 5.
    writeSwitch(6);
    sim::setIspRange(0, 34, 60, {0, 2});
    dna("<s><p id=\"34\" value=\"50\"><i index=\"0\"/><i index=\"1\"/></p></s>");
    EXPECT_TRUE(m_out.has("_________________delete comboitem(1)__________________\n"));
    EXPECT_TRUE(m_out.has("_________________cmd(34) default(60)__________________\n"));
}

TEST_F(DnaStyleTest, SameIdTwiceAndItemsWithoutIndex) {
    g_bShoWBeawayFalg = false;
    sim::setIspRange(0, 34, 7, {0});
    sim::setIspRange(0, 2337, 8, {0});
    // Both elements with id 34 get the default 7. In the second, item 1 is removed before the item
    // without index is reached, so item 2 stays although only 0 is offered.
    std::string strOut =
        dna("<s><p id=\"34\" value=\"1\"><i index=\"0\"/><i index=\"1\"/></p>"
            "<p id=\"34\" value=\"2\"><i index=\"1\"/><i/><i index=\"2\"/></p>"
            "<p id=\"2337\" value=\"3\"><i index=\"0\"/><i index=\"5\"/></p></s>");
    // The item without index stops the command: its later items stay.
    EXPECT_EQ(describe(strOut, 34), "7[0];7[?,2];");
    // The stopped command does not end the run: 2337 still gets its default 8 and loses item 5.
    EXPECT_EQ(describe(strOut, 2337), "8[0];");
    EXPECT_EQ(m_out.reports(), 1);
    EXPECT_TRUE(m_out.reported(
        "SNS_SUCCESS == doDnaStyle(objStyleXmlDoc.RootElement(), dnaCmdList.cmd_list[i], &dnaParamList)"));
}

TEST_F(DnaStyleTest, FailuresAreReportedAndTheStyleStillPrints) {
    g_bShoWBeawayFalg = false;
    sim::setIspRange(0, 34, 60, {0, 2});
    sim::failIsp(IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET, -1);
    std::string strOut = dna("<s><p id=\"34\" value=\"50\"/></s>");
    // Without the command list no range is applied, so the value stays 50 rather than becoming 60.
    EXPECT_EQ(describe(strOut, 34), "50;");
    EXPECT_TRUE(
        m_out.reported("SNS_SUCCESS == ia_ioctrl_v2(p_channelID-1, IA_CMD_DYNAMIC_PARAMS_CMDS_GET, "
                       "IA_CMD_OPT_GET, (void*)(&dnaCmdList))"));

    sim::failIsp(34, IA_CMD_OPT_GET_PARAM_RNAGE, -1);
    dna("<s><p id=\"34\" value=\"50\"/></s>");
    EXPECT_TRUE(
        m_out.reported("SNS_SUCCESS == ia_ioctrl_v2(p_channelID-1, (ia_cmd_e)dnaCmdList.cmd_list[i], "
                       "IA_CMD_OPT_GET_PARAM_RNAGE, (void*)(&dnaParamList))"));

    strOut = dna("");
    EXPECT_TRUE(m_out.reported("objStyleXmlDoc.LoadMem(szStyle, TIXML_ENCODING_UTF8)"));
    EXPECT_EQ(strOut, "");
}

TEST_F(DnaStyleTest, AFailedRangeQueryLeavesThatSettingAsTheStyleHasIt) {
    g_bShoWBeawayFalg = false;
    const char* const kStyle =
        "<s><p id=\"34\" value=\"1\"><i index=\"0\"/><i index=\"1\"/><i index=\"2\"/></p>"
        "<p id=\"2337\" value=\"3\"><i index=\"0\"/><i index=\"3\"/><i index=\"5\"/></p>"
        "<p id=\"49\" value=\"4\"><i index=\"4\"/><i index=\"6\"/></p></s>";
    struct Case {
        const char* szName;
        u32 nFailing;  // 0: none
        const char* szBrightness;
        const char* szSaturation;
        const char* szShutter;
    };
    // Without the fix a failed query reuses the record of the command before
    // it: items the ISP never refused are removed, the value is moved.
    const Case arrCases[] = {
        {"none fails", 0, "60[0,2];", "8[0];", "4[4];"},
        {"first fails", 34, "1[0,1,2];", "8[0];", "4[4];"},
        {"second fails", 2337, "60[0,2];", "3[0,3,5];", "4[4];"},
        {"a keep-value setting fails", 49, "60[0,2];", "8[0];", "4[4,6];"},
    };
    for (const Case& c : arrCases) {
        SCOPED_TRACE(c.szName);
        sim::clearIspRanges(0);
        sim::setIspRange(0, 34, 60, {0, 2});
        sim::setIspRange(0, 2337, 8, {0});
        sim::setIspRange(0, 49, 9, {4});
        if (c.nFailing) sim::failIsp(c.nFailing, IA_CMD_OPT_GET_PARAM_RNAGE, -1);
        std::string strOut = dna(kStyle);
        EXPECT_EQ(describe(strOut, 34), c.szBrightness);
        EXPECT_EQ(describe(strOut, 2337), c.szSaturation);
        EXPECT_EQ(describe(strOut, 49), c.szShutter);
        // One failed query gives exactly one report, so a failure must not cause follow-up errors
        // in later commands.
        EXPECT_EQ(m_out.reports(), c.nFailing ? 1 : 0) << m_out.strOut;
        // Keeps an injected failure from reaching the next case.
        sim::clearIspFaults();
    }
}

TEST_F(DnaStyleTest, SearchesById) {
    TiXmlDocument doc;
    doc.Parse(
        "<s><p id=\"112\" value=\"1\"/><t><p id=\"112\" value=\"2\"><p id=\"112\" value=\"9\"/></p></t>"
        "<p id=\"128\"/><p id=\"34\" value=\"5\"/></s>",
        nullptr, TIXML_ENCODING_UTF8);
    TiXmlElement* pRoot = doc.RootElement();

    int nVal = -1;
    EXPECT_EQ(getDnaValbyCmdId(pRoot, 112, nVal), 0);
    EXPECT_EQ(nVal, 2) << "last match wins; a match's children are not searched";
    nVal = -1;
    getDnaValbyCmdId(pRoot, 128, nVal);
    EXPECT_EQ(nVal, -1) << "a match without value leaves it";

    // Starts as null because a miss is recognised by the pointer, not by a return value.
    TiXmlElement* pNode = nullptr;
    getNodebyCmdId(pRoot, 999, pNode);
    EXPECT_EQ(pNode, nullptr);
    getNodebyCmdId(pRoot, 34, pNode);
    ASSERT_NE(pNode, nullptr);
    EXPECT_STREQ(pNode->Attribute("value"), "5");

    // Links 112 and 128 to each other through enable_list. The call for 34 also returns 0 but
    // changes nothing, so 0 does not mean that an element was modified.
    EXPECT_EQ(ModifyNodebyCmdId(pRoot, 112), 0);
    EXPECT_EQ(ModifyNodebyCmdId(pRoot, 128), 0);
    EXPECT_EQ(ModifyNodebyCmdId(pRoot, 34), 0);
    TiXmlPrinter printer;
    doc.Accept(&printer);
    std::string s = printer.Str();
    size_t nCount = 0;
    for (size_t p = s.find("enable_list=\"128\""); p != std::string::npos; p = s.find("enable_list=\"128\"", p + 1))
        ++nCount;
    // Three elements have id 112 but only two are marked: the one nested inside a match is not
    // reached, as in the value search.
    EXPECT_EQ(nCount, 2u);
    // The two attributes are adjacent only because this element has no value attribute between
    // them.
    EXPECT_NE(s.find("id=\"128\" enable_list=\"112\""), std::string::npos);
    EXPECT_EQ(pNode->Attribute("enable_list"), nullptr);

    EXPECT_EQ(DeleteNode(nullptr, pNode), -1);
    EXPECT_EQ(DeleteNode(pRoot, nullptr), -1);
    // pNode leaves the tree here and must not be dereferenced afterwards.
    EXPECT_EQ(DeleteNode(pRoot, pNode), 0);
    EXPECT_EQ(describe(pRoot, 34), "");
    // Deleting the root also returns 0 but leaves it in place, which is why a root with a
    // placeholder id survives trimming.
    EXPECT_EQ(DeleteNode(pRoot, pRoot), 0);
    EXPECT_EQ(doc.RootElement(), pRoot);
}
