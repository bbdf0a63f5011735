// SPDX-License-Identifier: Apache-2.0
// init sizes its working rows from the style text without parsing it once
// more, and the size still holds every setting the ISP completes.
#include <string>
#include "CostFixture.h"

namespace {

// A style of p_nValued settings with values, then one setting without a
// value that only the ISP's range gives one.
std::string bigStyle(int p_nValued) {
    std::string str = "<style>\n  <tab key=\"scheme\">\n";
    const int arrScheme[] = {8000, 8001, 8002, 8003, 8004};
    for (int nKey : arrScheme) str += "    <param id=\"" + std::to_string(nKey) + "\" value=\"0\"/>\n";
    str += "  </tab>\n  <tab key=\"image\">\n";
    for (int i = 5; i < p_nValued; ++i) str += "    <param id=\"" + std::to_string(6000 + i) + "\" value=\"1\"/>\n";
    return str + "    <param id = \"5000\" name=\"filled\"/>\n  </tab>\n</style>\n";
}

}  // namespace

TEST_F(CostTest, FactoryRowHoldsSettingsTheIspCompletes) {
    const int arrValued[] = {20, 150, 170};
    for (int nValued : arrValued) {
        SCOPED_TRACE("settings with a value: " + std::to_string(nValued));
        writeFile("/hd1/moduleConfig/sensorConfig/style/Style.xml", bigStyle(nValued));
        writeFile("/hd1/moduleConfig/sensorConfig/styleDiversity/StyleDiversity.xml",
                  "<entry isInfrared=\"9\"><Delete tab_key=\"none\"/></entry>\n");
        removeFile(SNS_VERSION_FILE);  // a first run: no scheme file of another length is loaded
        sim::reset();
        sim::setInstantWaits(true);
        sim::setManualThreads(true);
        sim::setIspRange(0, 5000, 3, {3, 4});
        testing::internal::CaptureStdout();
        start();
        std::string strOut = testing::internal::GetCapturedStdout();
        // Keys beyond the map's are reported when applied; the row must not be cut.
        EXPECT_EQ(strOut.find("*p_pnKeyValNum < p_nCapacity"), std::string::npos);
        ASSERT_EQ(rowLen(), static_cast<u32>(nValued + 1));
        EXPECT_EQ(row(0)[nValued].key, 5000u);
        EXPECT_EQ(row(0)[nValued].value, 3);
    }
}
