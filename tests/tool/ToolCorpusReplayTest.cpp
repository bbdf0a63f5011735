// SPDX-License-Identifier: Apache-2.0
// The seeds and regression inputs of the tool's fuzz targets, run through the
// same bodies the fuzz programs run (the tool's parsers live in this program).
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

TEST(ToolCorpusReplay, CommandParsers) {
    std::vector<std::string> vecFiles = fuzzregress::corpusFiles("tool_commands");
    ASSERT_FALSE(vecFiles.empty());
    for (const std::string& strFile : vecFiles) {
        const std::string strInput = fuzzregress::readInput(strFile);
        fuzz::Failure szFailure = fuzz::toolCommands(fuzzregress::bytes(strInput), strInput.size());
        EXPECT_EQ(szFailure, nullptr) << strFile << ": " << szFailure;
    }
}
