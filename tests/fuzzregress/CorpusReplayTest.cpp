// SPDX-License-Identifier: Apache-2.0
// Every seed and regression input of the fuzz corpora, run through the same
// bodies the fuzz programs run: the plain and sanitizer suites then catch a
// regression without clang or libFuzzer.
#include <functional>
#include <memory>
#include "FuzzReplay.h"
#include "SensorFixture.h"

namespace {

typedef std::function<fuzz::Failure(const uint8_t*, size_t)> Body;

// Runs p_fn with the library's console output swallowed.
template <typename Fn>
void quiet(Fn&& p_fn) {
    testing::internal::CaptureStdout();
    p_fn();
    testing::internal::GetCapturedStdout();
}

class CorpusReplayTest : public SandboxTest {
protected:
    // Runs each corpus file of the target; the library's console output is
    // swallowed.
    void replay(const std::string& p_strTarget, const Body& p_fnBody) {
        std::vector<std::string> vecFiles = fuzzregress::corpusFiles(p_strTarget);
        ASSERT_FALSE(vecFiles.empty()) << "no corpus for " << p_strTarget;
        for (const std::string& strFile : vecFiles) {
            SCOPED_TRACE(strFile);
            const std::string strInput = fuzzregress::readInput(strFile);
            fuzz::Failure szFailure = nullptr;
            quiet([&] { szFailure = p_fnBody(fuzzregress::bytes(strInput), strInput.size()); });
            EXPECT_EQ(szFailure, nullptr) << szFailure;
        }
    }
};

}  // namespace

TEST_F(CorpusReplayTest, FreeFunctionTargets) {
    const struct {
        const char* szTarget;
        Body fnBody;
    } arrTargets[] = {
        {"keyval_string", fuzz::keyvalString}, {"detail_field", fuzz::detailField}, {"style_merge", fuzz::styleMerge},
        {"dna_style", fuzz::dnaStyle},         {"param_files", fuzz::paramFiles},   {"machine_info", fuzz::machineInfo},
        {"module_config", fuzz::moduleConfig}, {"switch_file", fuzz::switchFile},   {"whole_init", fuzz::wholeInit},
    };
    for (const auto& t : arrTargets) {
        SCOPED_TRACE(t.szTarget);
        replay(t.szTarget, t.fnBody);
    }
}

TEST_F(CorpusReplayTest, IdListsOnAConstructedController) {
    ISensorController objCtl;
    replay("id_list", [&](const uint8_t* p, size_t n) { return fuzz::idList(objCtl, p, n); });
}

TEST_F(CorpusReplayTest, ParameterStringsOnAnInitialisedController) {
    std::unique_ptr<fuzz::FuzzController> pWorld;
    quiet([&] { pWorld.reset(new fuzz::FuzzController()); });
    ASSERT_TRUE(pWorld->inited());
    EXPECT_GT(pWorld->expectedRowLen(), 5) << "the small style's settings make the row";
    replay("param_string", [&](const uint8_t* p, size_t n) { return fuzz::paramString(*pWorld, p, n); });
    quiet([&] { pWorld.reset(); });
}
