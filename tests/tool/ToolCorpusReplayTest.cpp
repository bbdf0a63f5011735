// SPDX-License-Identifier: Apache-2.0
// The seeds and regression inputs of the tool's fuzz target, run through the
// same body the fuzz program runs (the tool's parsers live in this program).
#include "../../fuzz/ToolBodies.h"
#include "../fuzzregress/FuzzReplay.h"
#include "SensorFixture.h"

TEST(ToolCorpusReplay, ArgumentParsers) {
    std::vector<std::string> vecFiles = fuzzregress::corpusFiles("tool_parsers");
    ASSERT_FALSE(vecFiles.empty());
    for (const std::string& strFile : vecFiles) {
        const std::string strInput = fuzzregress::readInput(strFile);
        fuzz::Failure szFailure = fuzz::toolParsers(fuzzregress::bytes(strInput), strInput.size());
        EXPECT_EQ(szFailure, nullptr) << strFile << ": " << szFailure;
    }
}
