// SPDX-License-Identifier: Apache-2.0
// The module configuration the host hands to init: detail and parameter
// texts of any length, scheme counts of any value.
#include <string>
#include "BadInputFixture.h"

TEST_F(BadInputTest, ModuleDetailTextsOfAnyShape) {
    const char* const kCount = "m_stSysConf.nSchemeSum <= SCHEME_SUM_MAX";
    struct Case {
        const char* szName;
        std::string strDetail;
        u32 nSchemes;
        const char* szReport;  // or null
    };
    const Case arrCases[] = {
        {"empty", "", 4, nullptr},
        {"no closing parenthesis", "(max_scheme=6", 4, nullptr},
        {"negative count", "(max_scheme=-1)", 4, kCount},
        {"huge count", "(max_scheme=100000)", 4, kCount},
        {"largest count", "(max_scheme=256)", 256, nullptr},
        {"no user scheme", "(max_scheme=0)", 0, nullptr},
        // A value is read from its first 9 characters only.
        {"value past 9 characters", "(max_scheme=0000000006)", 0, nullptr},
        {"letters", "(max_scheme=six)", 0, nullptr},
        {"longer than the record", "(max_scheme=2)" + std::string(3000, 'x') + "(isInfrared=1)", 2, nullptr},
        {"field value past the merge buffer", "(max_scheme=3)(isInfrared=" + std::string(400, '1') + ")", 3, nullptr},
    };
    for (const Case& c : arrCases) {
        SCOPED_TRACE(c.szName);
        for (int s = 0; s < 4; ++s) removeFile(schemeFile(s));
        Console out = start(c.strDetail, std::string(1000, 'p'));
        if (c.szReport) {
            EXPECT_TRUE(out.asserted(c.szReport)) << out.strOut.substr(0, 2000);
        } else {
            EXPECT_EQ(out.asserts(), 0) << out.strOut.substr(0, 2000);
        }
        EXPECT_EQ(P::schemeSum(ctl()), c.nSchemes);
        // The texts are cut to the record, always terminated.
        const ModuleConfig& stModule = P::sysConf(ctl()).moduleConfig;
        EXPECT_LT(std::string(stModule.szDetail).size(), sizeof(stModule.szDetail));
        EXPECT_EQ(std::string(stModule.szParameters), std::string(sizeof(stModule.szParameters) - 1, 'p'));
        EXPECT_EQ(ctl().getSensorStatus(), 1);
        EXPECT_TRUE(rowsWhole());
        // Every user scheme has its file; without one, flush stores nothing.
        if (c.nSchemes > 0) {
            EXPECT_EQ(readRows(schemeFile(static_cast<int>(c.nSchemes) - 1)).size(), P::keyValSum(ctl()));
        }
        EXPECT_EQ(ctl().flush(), SNS_SUCCESS);
        EXPECT_EQ(exists(schemeFile(0)), c.nSchemes > 0);
        stop();
    }
}
