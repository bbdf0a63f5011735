// SPDX-License-Identifier: Apache-2.0
// A host that declares the four converters in their plain forms (no
// capacity parameter), as its own code has them, links against the library
// and gets the bounded behaviour with the sizes those forms imply. This unit
// includes none of the library's declarations of them on purpose: a form
// the library did not export would fail to link here.
#include <gtest/gtest.h>
#include <tinyxml.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#include "SensorTypes.h"
#include "Simulator.h"

int getDetailFieldToStr(const char* detail, const char* name, char* out);
int getFctData(int p_channelID, char* p_szStyle, KeyVal* p_pKeyVal, u32* p_pnKeyValNum, bool p_bShowWDRFalg);
int style2KeyVal(TiXmlElement* pRootNode, KeyVal* p_pKeyVal, u32* p_pnKeyValNum);
int keyval_str2st(const std::string& p_strText, KeyVal* p_pKeyVal, u32* p_pnKeyValNum);

namespace {

const KeyVal kUnwritten{0xBEEF, -7};

// Reports of the library land in the sandbox root, never in the real tree.
class ExactFormsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string strTemplate = (std::filesystem::temp_directory_path() / "sensor-forms-XXXXXX").string();
        std::vector<char> vecBuf(strTemplate.begin(), strTemplate.end());
        vecBuf.push_back('\0');
        ASSERT_NE(mkdtemp(vecBuf.data()), nullptr);
        m_strRoot = vecBuf.data();
        sim::setRoot(m_strRoot);
        sim::reset();
        sim::setInstantWaits(true);
        testing::internal::CaptureStdout();
    }
    void TearDown() override {
        testing::internal::GetCapturedStdout();
        std::error_code ec;
        std::filesystem::remove_all(m_strRoot, ec);
    }

    // A style of p_nSettings settings, ids 5000 onwards.
    static std::string style(u32 p_nSettings) {
        std::string str = "<style><tab key=\"t\">";
        for (u32 i = 0; i < p_nSettings; ++i)
            str += "<p id=\"" + std::to_string(5000 + i) + "\" value=\"" + std::to_string(i) + "\"/>";
        return str + "</tab></style>";
    }
    static std::string pairs(u32 p_nPairs) {
        std::string str;
        for (u32 i = 0; i < p_nPairs; ++i) str += "(" + std::to_string(5000 + i) + "," + std::to_string(i) + ")";
        return str;
    }

    std::string m_strRoot;
};

}  // namespace

TEST_F(ExactFormsTest, DetailFieldFillsAtMostNineCharacters) {
    struct Case {
        const char* szDetail;
        int nResult;
        const char* szWant;
    };
    const Case arrCases[] = {
        {"(lens=zoom)(sensor=imx290)", 0, "imx290"},
        {"(sensor=imx290abcdefgh)", 0, "imx290abc"},
        {"(lens=zoom)", -1, ""},
    };
    for (const Case& c : arrCases) {
        SCOPED_TRACE(c.szDetail);
        char szOut[16];
        std::memset(szOut, 0, sizeof(szOut));
        std::memset(szOut + 10, '#', 5);  // bytes past the 10-byte buffer
        EXPECT_EQ(getDetailFieldToStr(c.szDetail, "sensor", szOut), c.nResult);
        EXPECT_EQ(std::string(szOut, 10).c_str(), std::string(c.szWant));
        EXPECT_EQ(std::string(szOut + 10, 5), "#####") << "written past 10 bytes";
    }
}

// The plain forms of the row builders fill arrays of the controller's
// construction size: one setting more is refused, never written.
TEST_F(ExactFormsTest, RowBuildersStopAtTheArraySize) {
    const u32 kEntries = SNS_KEYVAL_ARRAY_ENTRIES;
    const u32 arrSettings[] = {2, kEntries, kEntries + 1};
    for (u32 nSettings : arrSettings) {
        SCOPED_TRACE("settings: " + std::to_string(nSettings));
        std::string strStyle = style(nSettings);
        const u32 nWant = nSettings < kEntries ? nSettings : kEntries;

        std::vector<KeyVal> vecFct(kEntries + 1, kUnwritten);
        u32 nFct = 99;
        EXPECT_EQ(getFctData(1, &strStyle[0], vecFct.data(), &nFct, true), SNS_SUCCESS);
        EXPECT_EQ(nFct, nWant);
        EXPECT_EQ(vecFct[nWant - 1].key, 5000 + nWant - 1);
        EXPECT_EQ(vecFct[kEntries].key, kUnwritten.key);

        TiXmlDocument objDoc;
        objDoc.Parse(strStyle.c_str(), nullptr, TIXML_ENCODING_UTF8);
        ASSERT_FALSE(objDoc.Error());
        std::vector<KeyVal> vecRow(kEntries + 1, kUnwritten);
        u32 nRow = 0;
        EXPECT_EQ(style2KeyVal(objDoc.RootElement(), vecRow.data(), &nRow), nSettings > kEntries ? -1 : 0);
        EXPECT_EQ(nRow, nWant);
        EXPECT_EQ(vecRow[kEntries].key, kUnwritten.key);
    }
}

TEST_F(ExactFormsTest, ParameterStringStopsAtTheArraySize) {
    const u32 kEntries = SNS_KEYVAL_ARRAY_ENTRIES;
    struct Case {
        std::string strText;
        int nResult;
        u32 nCount;
    };
    const Case arrCases[] = {
        {"(34,60)(35,-7)", 0, 2},
        {"(34,60)(35", -1, 1},
        {pairs(kEntries), 0, kEntries},
        {pairs(kEntries + 1), -2, kEntries},
    };
    for (const Case& c : arrCases) {
        SCOPED_TRACE(c.strText.substr(0, 40));
        std::vector<KeyVal> vec(kEntries + 1, kUnwritten);
        u32 nCount = 99;
        EXPECT_EQ(keyval_str2st(c.strText, vec.data(), &nCount), c.nResult);
        EXPECT_EQ(nCount, c.nCount);
        EXPECT_EQ(vec[kEntries].key, kUnwritten.key);
    }
    std::vector<KeyVal> vec(2, kUnwritten);
    u32 nCount = 0;
    keyval_str2st("(34,60)(35,-7)", vec.data(), &nCount);
    EXPECT_EQ(vec[1].key, 35u);
    EXPECT_EQ(vec[1].value, -7);
}
