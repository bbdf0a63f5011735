// SPDX-License-Identifier: Apache-2.0
// Entry points of one libFuzzer program. The process works under a private
// temporary root, made once and removed at exit, so nothing the library
// writes ("/tmp/merge_style.xml", scheme files, the error log) lands outside
// it. The library's console reports go to /dev/null unless SENSOR_FUZZ_STDOUT
// is set; libFuzzer and the sanitizers report on standard error.
//
// A target file is one line: SENSOR_FUZZ_TARGET(body) for a body taking the
// input, or SENSOR_FUZZ_TARGET_WITH(Type, body) for a body that also takes a
// Type made once per process (after the root exists).
#pragma once
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include "FuzzSupport.h"

namespace fuzz {

inline std::string& processRoot() {
    static std::string s_strRoot;
    return s_strRoot;
}

inline void removeProcessRoot() {
    std::error_code ec;
    if (!processRoot().empty()) std::filesystem::remove_all(processRoot(), ec);
}

inline void setUpProcess() {
    std::error_code ec;
    std::filesystem::path objTmp = std::filesystem::temp_directory_path(ec);
    if (ec) objTmp = "/tmp";
    std::string strTemplate = (objTmp / "sensor-fuzz-XXXXXX").string();
    std::vector<char> vecName(strTemplate.begin(), strTemplate.end());
    vecName.push_back('\0');
    // Without a private root the library would write to the host's own paths.
    if (!mkdtemp(vecName.data())) {
        std::perror("sensor fuzz: mkdtemp");
        std::abort();
    }
    processRoot() = vecName.data();
    sim::setRoot(processRoot());
    std::atexit(removeProcessRoot);
    freshWorld();
    if (!std::getenv("SENSOR_FUZZ_STDOUT") && !std::freopen("/dev/null", "w", stdout)) std::abort();
}

inline int finish(Failure p_szFailure) {
    if (!p_szFailure) return 0;
    std::fprintf(stderr, "sensor fuzz: property broken: %s\n", p_szFailure);
    std::abort();
}

}  // namespace fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpProcess();
    return 0;
}

#define SENSOR_FUZZ_TARGET(body)                                                    \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* p_pData, size_t p_nSize) { \
        return fuzz::finish(body(p_pData, p_nSize));                                \
    }

// The Type lives until exit, on purpose: destroying it would race the
// atexit removal of the root.
#define SENSOR_FUZZ_TARGET_WITH(Type, body)                                         \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* p_pData, size_t p_nSize) { \
        static Type* s_pWorld = new Type();                                         \
        return fuzz::finish(body(*s_pWorld, p_pData, p_nSize));                     \
    }
