// SPDX-License-Identifier: Apache-2.0
// Factory row from the trimmed style.
#include <cstring>
#include <string>
#include <vector>
#include "SensorFile.h"
#include "SensorFixture.h"
#include "SensorKeyVal.h"
#include "CapturedReports.h"

namespace {

// Runs getFctData over small style texts and compares the key/value row it fills with a printed
// form such as "(34,50)(2337,60)". The tests reach the call through row(), which leaves the number
// of entries in m_nCount and the console text in m_out, so both describe the latest call. They
// cover which elements become settings, how an ISP default replaces a style's value, and what an
// array that is too small does to the row. The global g_bShoWBeawayFalg is true after SetUp, so
// the tests set it before they call row().
const char* const kTwo =
    "<s><t key=\"a\"><p id=\"34\" value=\"50\"><i index=\"0\"/><i index=\"1\"/><i index=\"40\"/></p>"
    "<p id=\"2337\" value=\"60\"/></t></s>";

class FactoryTest : public SandboxTest {
protected:
    // The row getFctData builds, printed as a parameter string.
    std::string row(const char* p_szStyle, bool p_bWdr = false, u32 p_nCapacity = 16) {
        // One entry more than the capacity is allocated, with key 0xBEEF as a guard: a write at
        // index p_nCapacity would change that key. With capacity 0 the guard is the sole entry.
        std::vector<KeyVal> vec(p_nCapacity + 1, KeyVal{0xBEEF, 0});
        std::string strStyle = p_szStyle;
        // The count starts out wrong on purpose, so a call that added to it without resetting it
        // would show. The empty style, for one, needs a count of 0 to print "".
        m_nCount = 99;
        m_out = capture(
            [&] { EXPECT_EQ(getFctData(1, &strStyle[0], vec.data(), &m_nCount, p_bWdr, p_nCapacity), SNS_SUCCESS); });
        EXPECT_EQ(vec[p_nCapacity].key, 0xBEEFu) << "written past the capacity";
        std::string s;
        keyval_st2str(s, vec.data(), m_nCount);
        return s;
    }
    u32 m_nCount = 0;
    Captured m_out;
};

}  // namespace

TEST_F(FactoryTest, RowsFollowTheStyle) {
    struct Case {
        const char* szName;
        const char* szStyle;
        bool bWdr;
        bool bBeaway;
        const char* szRow;
    };
    const Case arrCases[] = {
        {"two settings", kTwo, false, false, "(34,50)(2337,60)"},
        {"nested setting, outer first", "<s><p id=\"1\" value=\"2\"><p id=\"3\" value=\"4\"/></p></s>", false, false,
         "(1,2)(3,4)"},
        {"root counts", "<s id=\"7\" value=\"8\"><p id=\"9\" value=\"-1\"/></s>", false, false, "(7,8)(9,-1)"},
        {"one attribute is not a setting",
         "<s><p id=\"1\"><p id=\"2\" value=\"3\"/></p><p value=\"4\"/><i index=\"5\"/></s>", false, false, "(2,3)"},
        {"same id twice", "<s><p id=\"5\" value=\"1\"/><p id=\"5\" value=\"2\"/></s>", false, false, "(5,1)(5,2)"},
        {"wdr removes 10", "<s><p id=\"10\" value=\"0\"/><p id=\"11\" value=\"0\"/></s>", true, false, "(11,0)"},
        {"beaway removes 11", "<s><p id=\"10\" value=\"0\"/><p id=\"11\" value=\"0\"/></s>", false, true, "(10,0)"},
        {"empty style", "", false, false, ""},
    };
    for (const Case& c : arrCases) {
        SCOPED_TRACE(c.szName);
        g_bShoWBeawayFalg = c.bBeaway;
        EXPECT_EQ(row(c.szStyle, c.bWdr), c.szRow);
        // Every element with an "id" may become a setting once the ISP lists it.
        size_t nIds = 0;
        // The leading space keeps the match to whole attribute names. In the case "one attribute
        // is not a setting" this finds 2 ids while the row gets 1 entry, which is why the last
        // check is "at least" and not "equal".
        for (const char* p = std::strstr(c.szStyle, " id="); p; p = std::strstr(p + 1, " id=")) ++nIds;
        EXPECT_EQ(countStyleSettings(c.szStyle), nIds);
        EXPECT_GE(nIds, m_nCount);
    }
}

TEST_F(FactoryTest, IspDefaultsEnterTheRow) {
    g_bShoWBeawayFalg = false;
    sim::setIspRange(0, 34, 40, {0, 40});
    // The ISP default 40 replaces the 50 that the style gives key 34. Key 2337 gets no range here
    // and keeps its 60.
    EXPECT_EQ(row(kTwo), "(34,40)(2337,60)");
    EXPECT_EQ(m_out.reports(), 0);
}

TEST_F(FactoryTest, SettingsBeyondTheArrayAreRefused) {
    g_bShoWBeawayFalg = false;
    const char* const kFive =
        "<s><p id=\"1\" value=\"1\"/><p id=\"2\" value=\"2\"><p id=\"3\" value=\"3\"/></p><p id=\"4\" value=\"4\"/>"
        "<p id=\"5\" value=\"5\"/></s>";
    struct Case {
        u32 nCapacity;
        const char* szRow;
        int nReports;
    };
    // Capacity 5 fits exactly; with 3 the fourth setting is refused, with 0 the first. The two
    // reports are the capacity check and the style2KeyVal call that failed because of it. The
    // entries stored before the refusal stay, and row() still expects SNS_SUCCESS.
    const Case arrCases[] = {{5, "(1,1)(2,2)(3,3)(4,4)(5,5)", 0}, {3, "(1,1)(2,2)(3,3)", 2}, {0, "", 2}};
    for (const Case& c : arrCases) {
        SCOPED_TRACE(c.nCapacity);
        EXPECT_EQ(row(kFive, false, c.nCapacity), c.szRow);
        EXPECT_EQ(m_out.reports(), c.nReports) << m_out.strOut;
        if (c.nReports) {
            EXPECT_TRUE(m_out.reported("*p_pnKeyValNum < p_nCapacity"));
            EXPECT_TRUE(m_out.reported("SNS_SUCCESS == style2KeyVal(pRootNode, p_pKeyVal, p_pnKeyValNum)"));
            EXPECT_TRUE(m_out.has("p_pnKeyValNum(" + std::to_string(c.nCapacity) + ")\n"));
        }
    }
}
