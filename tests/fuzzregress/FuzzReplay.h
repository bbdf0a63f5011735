// SPDX-License-Identifier: Apache-2.0
// The fuzz bodies of fuzz/, and the seed and regression inputs of their
// corpora, for the tests of this folder.
#pragma once
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "../../fuzz/ControllerBodies.h"
#include "../../fuzz/FileBodies.h"
#include "../../fuzz/InitBodies.h"
#include "../../fuzz/PlatformBodies.h"
#include "../../fuzz/StyleBodies.h"
#include "../../fuzz/TextBodies.h"

namespace fuzzregress {

// Corpus files of one target, in name order.
inline std::vector<std::string> corpusFiles(const std::string& p_strTarget) {
    std::vector<std::string> vecFiles;
    std::error_code ec;
    std::filesystem::path objDir = std::filesystem::path(SENSOR_SAMPLE_DIR) / ".." / "fuzz" / "corpus" / p_strTarget;
    for (const auto& objEntry : std::filesystem::directory_iterator(objDir, ec)) {
        if (objEntry.is_regular_file()) vecFiles.push_back(objEntry.path().string());
    }
    std::sort(vecFiles.begin(), vecFiles.end());
    return vecFiles;
}

inline std::string readInput(const std::string& p_strPath) {
    std::ifstream in(p_strPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline const uint8_t* bytes(const std::string& p_str) { return reinterpret_cast<const uint8_t*>(p_str.data()); }

}  // namespace fuzzregress
