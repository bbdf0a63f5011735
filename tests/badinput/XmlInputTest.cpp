// SPDX-License-Identifier: Apache-2.0
// XML from flash: the style, the style-diversity file and the module list,
// broken, huge or nested far deeper than any real document.
#include <filesystem>
#include <string>
#include <vector>
#include "BadInputFixture.h"
#include "SensorFile.h"
#include "XmlDepth.h"

namespace {

// Feeds broken, oversized and deeply nested XML to the depth check, the style functions and a
// whole controller, and checks that a bad text costs at most its own content. The helper builds
// the nested texts; most tests then write a file, start the controller, look at its row and
// compare the stored schemes. A style that cannot be used leaves a row of length zero, and a flush
// must then fail instead of overwriting what is stored. A bad style-diversity file or module list
// is milder: the style or the module already held stays in use. Loops restore or rewrite their
// input for each case, since the files outlast stop().
std::string nested(size_t p_nDepth, const std::string& p_strOpen, const std::string& p_strClose) {
    std::string str;
    str.reserve(p_nDepth * (p_strOpen.size() + p_strClose.size()));
    for (size_t i = 0; i < p_nDepth; ++i) str += p_strOpen;
    for (size_t i = 0; i < p_nDepth; ++i) str += p_strClose;
    return str;
}

// Deep enough that a parser recursing once per level could run out of stack; the depth check has
// to refuse such a text before it is parsed.
const size_t DEEP = 100000;
// The condition as it appears in the assertion report, so the tests can tell a refusal for depth
// from other failures.
const char* const kDepthReport = "xmldepth::withinDepth(szText)";

}  // namespace

TEST_F(BadInputTest, NestingIsMeasuredAsTinyXmlWouldRecurse) {
    struct Case {
        const char* szName;
        std::string strText;
        size_t nDepth;
    };
    const Case arrCases[] = {
        {"empty", "", 0},
        {"flat", "<a/><b/><c></c>", 1},
        {"nested", "<a><b><c/></b><b/></a>", 3},
        {"declaration and comment", "<?xml version=\"1.0\"?><!-- <x><y><z> --><a/>", 1},
        {"CDATA", "<a><![CDATA[<b><c><d>]]></a>", 1},
        {"quoted > and />", "<a t=\"x/>y>\"><b u='>'><c/></b></a>", 3},
        {"directive", "<!DOCTYPE style><a><b/></a>", 2},
        // Malformed text is measured high, never low.
        {"unclosed", "<a><b><c>", 3},
        {"stray <", "<a>1 < 2 < 3</a>", 2},  // TinyXML too reads "< 2 < 3</a>" as one tag
        {"unterminated tag", "<a><b x=\"1", 2},
    };
    for (const Case& c : arrCases) {
        SCOPED_TRACE(c.szName);
        // Depth counts the elements open at once, with an empty element counting while it stands.
        // In "<a><b><c/></b><b/></a>" a is 1, b is 2 and c is 3; the second b returns to 2, so the
        // result is 3.
        EXPECT_EQ(xmldepth::maxDepth(c.strText.c_str()), c.nDepth);
    }
    // The limit itself is still accepted and one level more is refused.
    EXPECT_TRUE(xmldepth::withinDepth(nested(XML_MAX_DEPTH, "<a>", "</a>").c_str()));
    EXPECT_FALSE(xmldepth::withinDepth(nested(XML_MAX_DEPTH + 1, "<a>", "</a>").c_str()));
    EXPECT_TRUE(xmldepth::withinDepth(nested(DEEP, "<a/>", "").c_str())) << "siblings are not depth";
}

TEST_F(BadInputTest, DeeplyNestedTextsAreRefusedBeforeTheyRecurse) {
    const std::string strDeep = "<style>" + nested(DEEP, "<p id=\"34\" value=\"1\">", "</p>") + "</style>";
    std::string strOut;
    u32 nCount = 99;
    Console out = console([&] {
        nCount = countStyleSettings(strDeep.c_str());
        getDnaStyle(1, strDeep.c_str(), strOut, true);
    });
    // The count reads the text without parsing it: one per id, no recursion.
    EXPECT_EQ(nCount, static_cast<u32>(DEEP));
    // Exactly one report from two calls: the count does not run the depth check, so this one comes
    // from getDnaStyle.
    EXPECT_EQ(out.count(std::string(kDepthReport) + "   ~~~Assertion failed."), 1);
    // The refusal surfaces a second time as a failed load, which is how the calling code learns
    // that it has no document.
    EXPECT_TRUE(out.asserted("objStyleXmlDoc.LoadMem(szStyle, TIXML_ENCODING_UTF8)"));

    // The factory row of such a style is empty, not a stack overflow.
    std::vector<KeyVal> vecRow(8);
    // Starts above zero, so the check below shows that the function wrote the count itself even
    // though it refused the text.
    u32 nNum = 5;
    // A copy, because getFctData takes a pointer to text that may be changed, and strDeep is used
    // again below.
    std::string strStyle = strDeep;
    console([&] { getFctData(1, &strStyle[0], vecRow.data(), &nNum, true, 8); });
    EXPECT_EQ(nNum, 0u);

    // Merge: a deep style or a deep diversity file.
    const struct {
        const char* szName;
        std::string strStyle;
        std::string strDiversity;
    } arrMerge[] = {
        {"deep style", strDeep, "<entry isInfrared=\"1\"><Delete tab_key=\"x\"/></entry>"},
        {"deep diversity", "<style><tab key=\"x\"><p id=\"34\" value=\"1\"/></tab></style>",
         "<entry isInfrared=\"1\">" + nested(DEEP, "<Modify tab_key=\"x\">", "</Modify>") + "</entry>"},
    };
    for (const auto& c : arrMerge) {
        SCOPED_TRACE(c.szName);
        ModuleConfig stModule{};
        std::snprintf(stModule.szDetail, sizeof(stModule.szDetail), "%s", DETAIL);
        // mergeStyle gets the address of this pointer and may put another text in its place, so
        // the text lives on the heap and the free below takes whatever pointer is left.
        char* szStyle = strdup(c.strStyle.c_str());
        std::string strDiversity = c.strDiversity;
        int nRet = -1;
        out = console([&] { nRet = mergeStyle(&stModule, &szStyle, &strDiversity[0]); });
        // A text refused for its depth does not fail the merge. One of the two inputs is deep in
        // each case, so the report belongs to that one.
        EXPECT_EQ(nRet, SNS_SUCCESS);
        EXPECT_TRUE(out.asserted(kDepthReport)) << out.strOut.substr(0, 2000);
        std::free(szStyle);
    }
}

TEST_F(BadInputTest, BrokenStylesLeaveStoredSchemesAlone) {
    const std::vector<KeyVal> vecFct = sampleFactory();
    // Kept in memory because each case overwrites the file, and the good text is needed again at
    // the end of the round.
    const std::string strGood = readFile(STYLE);
    struct Case {
        const char* szName;
        std::string strStyle;
    };
    const Case arrCases[] = {
        {"empty", ""},
        {"not XML", "this is not a style"},
        {"cut short", strGood.substr(0, strGood.size() / 2)},
        {"zero bytes inside", std::string("<style>\0<tab key=\"a\"/></style>", 30)},
        {"nested 100000 deep", "<style>" + nested(DEEP, "<p id=\"34\" value=\"1\">", "</p>") + "</style>"},
    };
    for (const Case& c : arrCases) {
        SCOPED_TRACE(c.szName);
        writeUserSchemes(vecFct);
        writeFile(STYLE, c.strStyle);
        // Read before start(), since init may itself write to flash and damage done there must
        // show as well.
        std::vector<std::string> vecStored;
        for (int s = 0; s < 4; ++s) vecStored.push_back(readFile(schemeFile(s)));

        Console out = start();
        EXPECT_GT(out.asserts(), 0);
        EXPECT_EQ(P::keyValSum(ctl()), 0u) << "no settings without a style";
        // Nothing the host does next may overwrite what the user stored.
        int nFlush = 0;
        out = console([&] {
            // With an empty row each of these calls could store or load a scheme of no settings,
            // so they run in one sequence before the files are compared.
            ctl().setParameter(KEY_BRIGHTNESS, 70, true);
            nFlush = ctl().flush();
            ctl().resetToLastParameters();
            ctl().setParamScheme(1);
            ctl().flush();
            ctl().getUIStyleFile();  // the printing of an empty document
        });
        // The host must hear that nothing was stored; success here would hide the missing style.
        EXPECT_NE(nFlush, SNS_SUCCESS);
        for (int s = 0; s < 4; ++s) EXPECT_EQ(readFile(schemeFile(s)), vecStored[s]) << schemeFile(s);
        stop();
        // With the style back, the stored schemes are there again.
        writeFile(STYLE, strGood);
        start();
        // Scheme 2 was written with 13, so this value comes from the user's file and not from
        // factory data.
        EXPECT_EQ(valueOf(row(2), KEY_BRIGHTNESS), 13);
        stop();
    }
}

TEST_F(BadInputTest, StyleFilesPastTheSizeBoundAreRefusedUnread) {
    const std::vector<KeyVal> vecFct = sampleFactory();
    const std::string strGoodStyle = readFile(STYLE);
    const std::string strGoodDiversity = readFile(DIVERSITY);
    struct Case {
        const char* szName;
        const char* szFile;
        // 64 bits wide, because 4 GiB and more do not fit a 32-bit size.
        uint64_t nSize;  // the file's good text, then a hole up to this size
        bool bStyle;
    };
    // 4 GiB - 1 made the size arithmetic wrap on 32-bit targets: a room of
    // 0 bytes and a read of 4 GiB into it.
    const Case arrCases[] = {
        {"style one byte past", STYLE, SNS_STYLE_TEXT_MAX + 1ull, true},
        {"style of 4 GiB - 1", STYLE, (1ull << 32) - 1, true},
        {"style of 8 GiB", STYLE, 1ull << 33, true},
        {"diversity of 4 GiB - 1", DIVERSITY, (1ull << 32) - 1, false},
    };
    for (const Case& c : arrCases) {
        SCOPED_TRACE(c.szName);
        writeUserSchemes(vecFct);
        // Sparse: no disk space, no time to write.
        std::filesystem::resize_file(path(c.szFile), c.nSize);
        std::vector<std::string> vecStored;
        for (int s = 0; s < 4; ++s) vecStored.push_back(readFile(schemeFile(s)));

        // Cleared right before start(), so that the byte count below covers this start alone.
        sim::clearFileStats();
        Console out = start();
        EXPECT_TRUE(out.asserted("getFileLen(file_name) <= SNS_STYLE_TEXT_MAX")) << out.strOut.substr(0, 2000);
        // Zero bytes read shows that the length alone decides; a refusal after reading would
        // already have needed the memory.
        EXPECT_EQ(sim::fileStats(c.szFile).bytesRead, 0u);
        if (c.bStyle) {
            EXPECT_EQ(P::keyValSum(ctl()), 0u);
            int nFlush = 0;
            console([&] { nFlush = ctl().flush(); });
            EXPECT_NE(nFlush, SNS_SUCCESS);
        } else {
            // Without the diversity file the style keeps every tab.
            EXPECT_TRUE(rowsWhole());
            EXPECT_EQ(valueOf(row(2), KEY_BRIGHTNESS), 13);
        }
        for (int s = 0; s < 4; ++s) EXPECT_EQ(readFile(schemeFile(s)), vecStored[s]) << schemeFile(s);
        stop();
        // Both files are put back whichever one the case enlarged, as the next case may need the
        // good text of the other.
        writeFile(STYLE, strGoodStyle);
        writeFile(DIVERSITY, strGoodDiversity);
    }
}

TEST_F(BadInputTest, HugeStylesGiveLongRowsNotOverruns) {
    // Thousands of settings and a megabyte of comment: rows, scratch arrays
    // and files all take the style's length.
    const u32 arrKeys[] = {KEY_BRIGHTNESS, KEY_SATURATION, KEY_CONTRAST, KEY_SHARPNESS};
    std::string strStyle = "<style><tab key=\"scheme\">";
    const u32 arrScheme[] = {8000, 8001, 8002, 8003, 8004};
    for (u32 nKey : arrScheme)
        strStyle += "<p id=\"" + std::to_string(nKey) + "\" value=\"" + (nKey == 8003 ? "24" : "0") + "\"/>";
    // The comment is 1048576 characters long and must add no setting to the row.
    strStyle += "</tab><tab key=\"image\"><!--" + std::string(1 << 20, 'c') + "-->";
    const u32 nSettings = 3000;
    for (u32 i = 0; i < nSettings; ++i)
        strStyle += "<p id=\"" + std::to_string(arrKeys[i % 4]) + "\" value=\"" + std::to_string(i % 100) + "\"/>";
    strStyle += "</tab></style>";
    writeFile(STYLE, strStyle);
    // The same entry serves as the neutral diversity file in the broken-diversity test: it leaves
    // the style as written, so the counts below depend on the style alone.
    writeFile(DIVERSITY, "<entry nothing=\"1\"/>");

    Console out = start();
    // The four keys repeat: one report says so, nothing else is reported.
    EXPECT_EQ(out.asserts(), 1) << out.strOut.substr(0, 2000);
    EXPECT_TRUE(out.asserted("each key once in the factory row"));
    // Repeated keys are not merged. 3000 settings over four keys keep 3000 places, and the five
    // scheme settings bring the row to 3005.
    EXPECT_EQ(P::keyValSum(ctl()), nSettings + 5);
    std::string strText = "(34,1)";
    // Together with the first pair this makes 3001 pairs, which fit the scratch row of 3005, so
    // none is surplus.
    for (u32 i = 0; i < nSettings; ++i) strText += "(2337,2)";
    int nRet = -1;
    console([&] { nRet = ctl().setParameters(strText, true); });
    EXPECT_EQ(nRet, SNS_SUCCESS);
    EXPECT_EQ(ctl().flush(), SNS_SUCCESS);
    // A stored setting takes 8 bytes, so the file is 8 * 3005 = 24040 bytes long.
    EXPECT_EQ(readFile(schemeFile(0)).size(), 8u * (nSettings + 5));
    EXPECT_TRUE(rowsWhole());
}

TEST_F(BadInputTest, BrokenDiversityFilesLeaveTheStyleAsItIs) {
    writeFile(DIVERSITY, "<entry nothing=\"1\"/>");
    start();
    // The keys of the style with no tab changed; the broken files are measured against this row.
    const std::vector<KeyVal> vecPlain = factory();
    stop();
    struct Case {
        const char* szName;
        std::string strDiversity;
    };
    const Case arrCases[] = {
        {"empty", ""},
        {"not XML", "<<<>>>"},
        {"cut short", "<entry isInfrared=\"1\"><Delete tab_"},
        {"entry without operations", "<entry isInfrared=\"1\"/>"},
        {"operation without tab_key", "<entry isInfrared=\"1\"><Delete/></entry>"},
        {"unknown operation", "<entry isInfrared=\"1\"><Explode tab_key=\"image\"/></entry>"},
        {"Modify without a new tab", "<entry isInfrared=\"1\"><Modify tab_key=\"image\"/></entry>"},
        {"long detail value",
         "<entry isInfrared=\"" + std::string(5000, '1') + "\"><Modify tab_key=\"nope\"/></entry>"},
        {"nested 100000 deep",
         "<entry isInfrared=\"1\">" + nested(DEEP, "<Modify tab_key=\"image\">", "</Modify>") + "</entry>"},
    };
    for (const Case& c : arrCases) {
        SCOPED_TRACE(c.szName);
        writeFile(DIVERSITY, c.strDiversity);
        start();
        std::vector<KeyVal> vecFct = factory();
        // An assertion that ends the test, because the loop below would index past the shorter row
        // if the sizes differed.
        ASSERT_EQ(vecFct.size(), vecPlain.size());
        for (size_t i = 0; i < vecFct.size(); ++i) EXPECT_EQ(vecFct[i].key, vecPlain[i].key);
        stop();
    }
}

TEST_F(BadInputTest, BrokenModuleListsKeepTheHeldModule) {
    struct Case {
        const char* szName;
        bool bPresent;
        std::string strList;
    };
    const Case arrCases[] = {
        {"missing", false, ""},
        {"not XML", true, "<moduleConfig><hardware"},
        {"wrong root", true, "<modules/>"},
        {"no module for this hardware", true, "<moduleConfig><hardware model=\"other\"/></moduleConfig>"},
        {"bad id", true, "<moduleConfig><hardware model=\"Hi3516AV100\"><module id=\"x\"/></hardware></moduleConfig>"},
        {"nested 100000 deep", true, "<moduleConfig>" + nested(DEEP, "<hardware>", "</hardware>") + "</moduleConfig>"},
        {"over a megabyte", true, "<moduleConfig>" + std::string(1 << 21, ' ') + "</moduleConfig>"},
    };
    for (const Case& c : arrCases) {
        SCOPED_TRACE(c.szName);
        // Removed first in each round, so that "missing" really finds no file and not a list left
        // from before.
        removeFile(SNS_MODULE_CONFIG);
        if (c.bPresent) writeFile(SNS_MODULE_CONFIG, c.strList);
        start();
        // Written after start(), so init runs at the ordinary level and holds a module before the
        // list is needed.
        writeSwitch(6);  // a reset then reads the module list afresh
        bool bReset = false;
        Console out = console([&] { bReset = ctl().resetParameters(); });
        // An unusable list does not fail the reset. Each of the cases, from a missing file to one
        // of two megabytes, ends in the same report and keeps sensor type 1.
        EXPECT_TRUE(bReset);
        // Back to 1 before the next round, whose start() would otherwise run at level 6.
        writeSwitch(1);
        EXPECT_TRUE(out.has("no module configuration for hardware")) << out.strOut.substr(0, 1000);
        EXPECT_EQ(ctl().getSensorType(), 1);
        EXPECT_TRUE(rowsWhole());
        stop();
    }
}
