// SPDX-License-Identifier: Apache-2.0
// Faults the fuzz targets found, each with the inputs that showed it.
#include <tinyxml.h>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "FuzzReplay.h"
#include "SensorFixture.h"

namespace {

template <typename Fn>
std::string consoleOf(Fn&& p_fn) {
    testing::internal::CaptureStdout();
    p_fn();
    return testing::internal::GetCapturedStdout();
}

bool reported(const std::string& p_strOut, const std::string& p_strExpr) {
    return p_strOut.find(p_strExpr + "   ~~~Assertion failed.") != std::string::npos;
}

class FoundFaultsTest : public SandboxTest {};

// Texts that end inside a multi-byte UTF-8 character: TinyXML steps over the
// terminator by the character's length and went on reading whatever follows.
// Each text ends just before an inaccessible page, so a read past it faults.
const char* const g_arrCutTexts[] = {
    "<e G=\"\xd7",                   // attribute value, 2-byte character
    "<s>\xe4",                       // element text, 3-byte character
    "<s><p id=\"34\" value=\"\xf0",  // 4-byte character
    "<s/>\n<\xf0",                   // element name
    "\xef",                          // the first byte of a byte-order mark
    "<s><!-- \xd7",                  // comment
};

}  // namespace

TEST_F(FoundFaultsTest, XmlTextEndingInsideACharacterIsNotReadPastItsEnd) {
    for (const char* szText : g_arrCutTexts) {
        SCOPED_TRACE(szText);
        fuzz::GuardedText objText(szText);

        TiXmlDocument objDoc;
        EXPECT_FALSE(parseXmlText(objDoc, objText.get()));

        ModuleConfig stModule;
        std::memset(&stModule, 0, sizeof(stModule));
        std::strcpy(stModule.szDetail, "(G=1)");
        char* szStyle = strdup("<s><t key=\"K1\"/></s>");
        std::string strOut = consoleOf([&] { EXPECT_EQ(mergeStyle(&stModule, &szStyle, objText.get()), SNS_SUCCESS); });
        EXPECT_TRUE(reported(strOut, "doc_style_div.LoadMem(ui_styleDiversity, TIXML_ENCODING_UTF8)")) << strOut;
        EXPECT_NE(std::string(szStyle).find("K1"), std::string::npos) << "the style comes back unchanged";
        std::free(szStyle);

        std::string strDna;
        strOut = consoleOf([&] { EXPECT_EQ(getDnaStyle(1, objText.get(), strDna, false), SNS_SUCCESS); });
        EXPECT_TRUE(reported(strOut, "objStyleXmlDoc.LoadMem(szStyle, TIXML_ENCODING_UTF8)")) << strOut;

        const u32 nCapacity = countStyleSettings(objText.get()) + 1;
        std::vector<KeyVal> vecRow(nCapacity);
        u32 nCount = 99;
        consoleOf([&] { getFctData(1, objText.get(), vecRow.data(), &nCount, false, nCapacity); });
        EXPECT_LE(nCount, nCapacity);
    }

    // Whole multi-byte characters are kept as they are.
    TiXmlDocument objDoc;
    fuzz::GuardedText objWhole("<s name=\"\xd7\x90\xe4\xb8\x80\"/>");
    ASSERT_TRUE(parseXmlText(objDoc, objWhole.get()));
    EXPECT_STREQ(objDoc.RootElement()->Attribute("name"), "\xd7\x90\xe4\xb8\x80");
    EXPECT_FALSE(parseXmlText(objDoc, nullptr)) << "no text is an empty document";
}

TEST_F(FoundFaultsTest, SettingsTheIspCompletesStayWithinTheRow) {
    // Elements with an "id" but no "value" become settings once the ISP
    // gives their default: the trimmed style holds more settings than the
    // style, and the row refuses those beyond its capacity.
    g_bShoWBeawayFalg = false;
    sim::setIspRange(0, KEY_BRIGHTNESS, 60, {0, 60});
    const char* const szStyle =
        "<s><p id=\"34\"/><p id=\"34\"/><p id=\"34\" value=\"1\"/><p id=\"2337\" value=\"5\"/></s>";
    const u32 nCapacity = 2;
    std::vector<KeyVal> vecRow(nCapacity + 1, KeyVal{0xBEEF, 0});
    std::string strStyle = szStyle;
    u32 nCount = 0;
    std::string strOut = consoleOf(
        [&] { EXPECT_EQ(getFctData(1, &strStyle[0], vecRow.data(), &nCount, false, nCapacity), SNS_SUCCESS); });
    EXPECT_EQ(nCount, nCapacity);
    EXPECT_EQ(vecRow[nCapacity].key, 0xBEEFu) << "written past the capacity";
    for (u32 i = 0; i < nCount; ++i) {
        EXPECT_EQ(vecRow[i].key, static_cast<u32>(KEY_BRIGHTNESS));
        EXPECT_EQ(vecRow[i].value, 60);
    }
    EXPECT_TRUE(reported(strOut, "*p_pnKeyValNum < p_nCapacity")) << strOut;
}

TEST_F(FoundFaultsTest, HostKeysAnsweredWithRecordsStayInTheirRoom) {
    // Keys outside the row are read from the ISP as commands of their own
    // number; these three answer with whole records, which once ran past the
    // caller's int.
    const std::string strVersion(50, 'V');
    sim::setVersionText(0, strVersion);
    sim::setDiagnosticReply(0, 77);
    sim::setIspRange(0, KEY_BRIGHTNESS, 60, {0, 60});
    ISensorController objCtl;
    s32 nVersionHead = 0;
    std::memcpy(&nVersionHead, strVersion.data(), sizeof(nVersionHead));
    const struct {
        int nKey;
        int nValue;  // the reply's first word (2816 answers in its fourth)
    } arrCases[] = {{2496, nVersionHead}, {2816, -9}, {4112, 1}};
    for (const auto& c : arrCases) {
        SCOPED_TRACE(c.nKey);
        int nVal = -9;
        EXPECT_TRUE(objCtl.getParameter(c.nKey, nVal));
        EXPECT_EQ(nVal, c.nValue);
    }
    std::string strOut;
    consoleOf([&] { EXPECT_TRUE(objCtl.getParameters("(2496,2816,4112)", strOut)); });
    EXPECT_EQ(strOut, "(2496," + std::to_string(nVersionHead) + ")(2816,0)(4112,1)");
}

TEST_F(FoundFaultsTest, UnknownKeysAtTheEndOfAStringSendOnlyTheirValue) {
    // An unknown key goes to the ISP as the command of its number; command
    // 2816 reads a 16-byte record, which once ran past the last pair of the
    // scratch row into the heap.
    std::unique_ptr<fuzz::FuzzController> pWorld;
    consoleOf([&] { pWorld.reset(new fuzz::FuzzController()); });
    ASSERT_TRUE(pWorld->inited());
    std::string strText;
    for (long i = 1; i < pWorld->expectedRowLen(); ++i) strText += "(1,1)";
    strText += "(2816,5)";
    sim::clearIspJournal();
    consoleOf([&] { EXPECT_EQ(pWorld->ctl().setParameters(strText, false), SNS_SUCCESS); });
    std::vector<uint8_t> vecSent;
    for (const sim::IspCall& c : sim::ispJournal())
        if (c.cmd == IA_CMD_SENSOR_CHECK && c.dir == IA_CMD_OPT_SET) vecSent = c.bytes;
    const s32 arrWant[4] = {5, 0, 0, 0};
    ASSERT_EQ(vecSent.size(), sizeof(arrWant));
    EXPECT_EQ(std::memcmp(vecSent.data(), arrWant, sizeof(arrWant)), 0) << "the value, then zeros";
    consoleOf([&] { pWorld.reset(); });
}
