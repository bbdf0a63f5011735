// SPDX-License-Identifier: Apache-2.0
// System configuration: detail fields, the style choice and the record.
#include <cstring>
#include <string>
#include "SensorFixture.h"
#include "CapturedReports.h"
#include "sensor.h"

namespace {

const char* const kStyleDir = "/hd1/moduleConfig/sensorConfig/style/";
const char* const kDivDir = "/hd1/moduleConfig/sensorConfig/styleDiversity/";

// Cases share m_stConf, and initSysConf puts a style text into it that uinitSysConf has to
// release, so each successful init here is paired with a release before the next.
class SysConfTest : public SandboxTest {
protected:
    // Each style file names itself in its first tab; each diversity file adds
    // a tab naming itself, so the merged text shows which pair was taken.
    void writeStylePair(const std::string& p_strSuffix) const {
        writeFile(std::string(kStyleDir) + "Style" + p_strSuffix + ".xml",
                  "<style><tab key=\"style" + p_strSuffix + "\"/></style>");
        // The added tab is anchored to the style tab with the same suffix, so it finds its place
        // only when both files were chosen from one pair.
        writeFile(std::string(kDivDir) + "StyleDiversity" + p_strSuffix + ".xml",
                  "<entry max_scheme=\"4\"><AddAfter tab_key=\"style" + p_strSuffix + "\"><tab key=\"div" +
                      p_strSuffix + "\"/></AddAfter></entry>");
    }
    void writeAllPairs() const {
        // All three pairs exist at once; a wrong choice therefore shows as a wrong name in the
        // merged text and not as a missing file.
        for (const char* sz : {"", "_dome", "_Thermal"}) writeStylePair(sz);
    }

    SysConfig m_stConf;
};

}  // namespace

TEST(DetailFieldTest, LookupIsAPlainSubstringUpToTheNextParenthesis) {
    struct Case {
        const char* szDetail;
        int nResult;
        u32 nValue;
    };
    // The first occurrence of the name wins, even inside a longer one:
    // "(old_max_scheme=2)(max_scheme=6)" gives 2. A closing parenthesis is required, an empty
    // value reads as 0, and reading stops at the first character that is no digit. A long number
    // is cut to nine digits before conversion, so 12345678901234 becomes 123456789.
    const Case arrCases[] = {
        {"(max_scheme=6)(isInfrared=1)", 0, 6},
        {"(isInfrared=1)", -1, 77},
        {"(max_scheme=)", 0, 0},
        {"(max_scheme=5", -1, 77},
        {"(old_max_scheme=2)(max_scheme=6)", 0, 2},
        {"(max_schemes=7)", 0, 7},
        {"(max_scheme=5x)", 0, 5},
        {"(max_scheme=-1)", 0, 0xFFFFFFFFu},
        {"max_scheme", -1, 77},
        {"(max_scheme=12345678901234)", 0, 123456789},
    };
    for (const Case& c : arrCases) {
        SCOPED_TRACE(c.szDetail);
        // A failed lookup must leave this 77 alone, which lets callers preset a default.
        u32 nOut = 77;
        EXPECT_EQ(getDetailFieldTou32(c.szDetail, "max_scheme", &nOut), c.nResult);
        EXPECT_EQ(nOut, c.nValue);
    }
}

TEST(DetailFieldTest, TextValuesAreCutToTheBuffer) {
    struct Case {
        const char* szDetail;
        u32 nSize;
        const char* szWant;
    };
    // The size counts the terminator: 10 keeps nine characters and 3 turns "abc" into "ab".
    // Cutting is not an error, so these calls still return 0.
    const Case arrCases[] = {
        {"(sensor=imx290)", 10, "imx290"},
        {"(sensor=123456789)", 10, "123456789"},
        {"(sensor=1234567890ABCDEF)", 10, "123456789"},
        {"(sensor=abc)", 3, "ab"},
        {"(sensor=abc)", 0, ""},
    };
    for (const Case& c : arrCases) {
        SCOPED_TRACE(c.szDetail);
        char szOut[24];
        std::memset(szOut, 0, sizeof(szOut));
        szOut[c.nSize] = '#';  // first byte the call does not own
        EXPECT_EQ(getDetailFieldToStr(c.szDetail, "sensor", szOut, c.nSize), 0);
        szOut[c.nSize] = '\0';
        EXPECT_STREQ(szOut, c.szWant);
    }
    char szOut[10] = "untouched";
    // The size is left to the default argument. A name that does not occur returns -1 and leaves
    // the buffer as it was.
    EXPECT_EQ(getDetailFieldToStr("(lens=zoom)", "sensor", szOut), -1);
    EXPECT_STREQ(szOut, "untouched");
}

TEST_F(SysConfTest, StylePairByChannelAndDeviceType) {
    writeAllPairs();
    struct Case {
        int nChannel;
        int nDeviceType;
        const char* szSuffix;
        bool bTypeReport;
    };
    // Both inputs matter: type 19 takes the dome pair on channel 1 but the thermal pair on channel
    // 2, while type 1 takes the plain pair on either. The types 0 and 7 are not known; they get
    // the dome pair and one report.
    const Case arrCases[] = {
        {1, 1, "", false},          {1, 8, "", false},          {1, 13, "", false},      {2, 13, "_Thermal", false},
        {2, 14, "_Thermal", false}, {2, 17, "_Thermal", false}, {1, 19, "_dome", false}, {2, 19, "_Thermal", false},
        {1, 104, "_dome", false},   {1, 4, "_dome", false},     {2, 1, "", false},       {1, 20, "_dome", false},
        {1, 0, "_dome", true},      {2, 7, "_dome", true},
    };
    for (const Case& c : arrCases) {
        SCOPED_TRACE(std::to_string(c.nChannel) + "/" + std::to_string(c.nDeviceType));
        // Has to precede initSysConf, which reads the device type from this file.
        writeMachineInfo(c.nDeviceType);
        Captured out = capture([&] {
            EXPECT_EQ(initSysConf(c.nChannel, ModuleConfigure(3, "p", "(max_scheme=4)"), &m_stConf), SNS_SUCCESS);
        });
        std::string strStyle = m_stConf.szUIStyle;
        // The closing quote is part of the search. Without it the plain name "style" would also be
        // found inside "style_dome".
        EXPECT_NE(strStyle.find(std::string("\"style") + c.szSuffix + "\""), std::string::npos) << strStyle;
        EXPECT_NE(strStyle.find(std::string("\"div") + c.szSuffix + "\""), std::string::npos) << strStyle;
        // An unknown type is kept as read and not replaced by a default, even though it is
        // reported.
        EXPECT_EQ(m_stConf.nDeviceType, c.nDeviceType);
        EXPECT_EQ(out.reports(), c.bTypeReport ? 1 : 0) << out.strOut;
        EXPECT_EQ(out.has("DeviceType::IPCAMERA == p_stSysConf->nDeviceType || DeviceType::FACE_DETECT"),
                  c.bTypeReport);
        EXPECT_EQ(out.has("machineinfo, devicetype(" + std::to_string(c.nDeviceType) +
                          ") error, must be 1 or 4 or 8 or 9 or 13\n"),
                  c.bTypeReport);
        // The record is used again by the next case, so this case's style text is released first.
        uinitSysConf(&m_stConf);
    }
}

TEST_F(SysConfTest, RecordFieldsAndRelease) {
    writeAllPairs();
    writeMachineInfo(1);
    // The field stands at the front of a text of 614 characters, so it survives the cut and the
    // scheme count can still be read.
    std::string strLongDetail = "(max_scheme=6)" + std::string(600, 'd');
    std::string strLongParams(300, 'p');
    initSysConf(1, ModuleConfigure(42, strLongParams, strLongDetail), &m_stConf);
    EXPECT_EQ(m_stConf.moduleConfig.nModuleId, 42);
    EXPECT_STREQ(m_stConf.moduleConfig.szReserved1, "xxx");
    EXPECT_STREQ(m_stConf.moduleConfig.szReserved2, "xxx");
    // 511 characters plus the terminator fill 512 bytes; the parameters are cut to 255 in the same
    // way.
    EXPECT_EQ(std::string(m_stConf.moduleConfig.szDetail), strLongDetail.substr(0, 511));
    EXPECT_EQ(std::string(m_stConf.moduleConfig.szParameters), strLongParams.substr(0, 255));
    EXPECT_EQ(m_stConf.nSchemeSum, 6u);
    EXPECT_EQ(m_stConf.nUILanguageSum, 0u);
    EXPECT_EQ(m_stConf.pstUILanguage, nullptr);
    // Stops the test on null, because the release check that follows would pass without anything
    // having been released.
    ASSERT_NE(m_stConf.szUIStyle, nullptr);

    uinitSysConf(&m_stConf);
    // The pointer is cleared on release, which is what makes the second call below harmless.
    EXPECT_EQ(m_stConf.szUIStyle, nullptr);
    uinitSysConf(&m_stConf);  // nothing left to release twice
    EXPECT_EQ(m_stConf.nSchemeSum, 6u);

    initSysConf(1, ModuleConfigure(1, "", "(isInfrared=1)"), &m_stConf);
    // Without a max_scheme field the count falls back to 4, and the 6 left from the first init
    // must not linger. It also shows that a released record can be initialised again.
    EXPECT_EQ(m_stConf.nSchemeSum, 4u);
    uinitSysConf(&m_stConf);
}

TEST_F(SysConfTest, MissingFilesAreReportedAndLeaveAnEmptyStyle) {
    // No file has been written at this point, so each read fails in turn; initSysConf goes on
    // after each failure and still returns success.
    Captured out = capture([&] { EXPECT_EQ(initSysConf(1, ModuleConfigure(1, "", ""), &m_stConf), SNS_SUCCESS); });
    ASSERT_NE(m_stConf.szUIStyle, nullptr);
    // Callers get an empty string and not a null pointer, and it still has to be released at the
    // end.
    EXPECT_STREQ(m_stConf.szUIStyle, "");
    EXPECT_TRUE(
        out.reported("SystemInfoParser::parseMachineInfo(\"/mnt/mtd/code/factory_setting/machineinfo.ini\", "
                     "machineInfo)"));
    EXPECT_TRUE(
        out.reported("loadFromFile(strStyleFileName.c_str(), p_stSysConf->szUIStyle, "
                     "getFileLen(strStyleFileName.c_str())) > 0"));
    EXPECT_TRUE(
        out.reported("loadFromFile(strStyleDivFileName.c_str(), ui_styleDiversity, "
                     "getFileLen(strStyleDivFileName.c_str())) > 0"));
    EXPECT_TRUE(out.reported("doc_style.LoadMem(*ui_style, TIXML_ENCODING_UTF8)"));
    // With no machine file to read, the type is 0, which is not among the known ones.
    EXPECT_EQ(m_stConf.nDeviceType, 0);
    uinitSysConf(&m_stConf);
}
