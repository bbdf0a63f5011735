// SPDX-License-Identifier: Apache-2.0
// Parameter access of a running controller: one key changed and unchanged,
// parameter strings of N pairs, the whole current row as a string, and
// flush. Floors: the same ISP calls made straight, the switch-file checks of
// the reports, and the plain decoding, formatting or file write.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "ControllerCase.h"

namespace bench {
namespace {

const u32 BRIGHTNESS = 34;

class SetParameterCase : public ControllerCase {
public:
    explicit SetParameterCase(bool p_bChanged) : m_bChanged(p_bChanged) {}
    void op() override {
        if (m_bChanged) m_nValue ^= 1;
        benchmark::DoNotOptimize(ctl().setParameter(BRIGHTNESS, 60 + m_nValue, true));
    }

private:
    bool m_bChanged;
    int m_nValue = 0;
};

std::string pairsText(const std::vector<KeyVal>& p_vec, s32 p_nDelta) {
    std::string str;
    char sz[32];
    for (const KeyVal& kv : p_vec) {
        std::snprintf(sz, sizeof(sz), "(%d,%d)", static_cast<int>(kv.key), kv.value + p_nDelta);
        str += sz;
    }
    return str;
}

// Reads "(k,v)" pairs with strtol: what any decoder of the text must do.
u32 plainDecode(const std::string& p_str, KeyVal* p_pOut, u32 p_nCapacity) {
    u32 n = 0;
    const char* p = p_str.c_str();
    while (n < p_nCapacity && (p = std::strchr(p, '(')) != nullptr) {
        char* pEnd = nullptr;
        long nKey = std::strtol(p + 1, &pEnd, 10);
        if (*pEnd != ',') break;
        long nVal = std::strtol(pEnd + 1, &pEnd, 10);
        if (*pEnd != ')') break;
        p_pOut[n++] = KeyVal{static_cast<u32>(nKey), static_cast<s32>(nVal)};
        p = pEnd + 1;
    }
    return n;
}

class SetParametersCase : public ControllerCase {
public:
    explicit SetParametersCase(size_t p_nPairs) : m_nPairs(p_nPairs) {}
    void setUp() override {
        ControllerCase::setUp();
        std::vector<KeyVal> vecKeys = plainKeys(m_nPairs);
        m_astrText[0] = pairsText(vecKeys, 0);
        m_astrText[1] = pairsText(vecKeys, 1);
        m_vecDecoded.resize(vecKeys.size() + 1);
    }
    void op() override {
        m_nWhich ^= 1;  // every pair differs from the row
        benchmark::DoNotOptimize(ctl().setParameters(m_astrText[m_nWhich], true));
    }
    bool hasBare() const override { return true; }
    void bare() override {
        m_nWhich ^= 1;
        benchmark::DoNotOptimize(
            plainDecode(m_astrText[m_nWhich], m_vecDecoded.data(), static_cast<u32>(m_vecDecoded.size())));
    }

private:
    size_t m_nPairs;
    std::string m_astrText[2];
    std::vector<KeyVal> m_vecDecoded;
    int m_nWhich = 0;
};

// N pairs that do not read ("(a)" repeated): the decoding's cost alone, in
// one pass over the text whatever N is, while the controller mutex is held.
class UnreadablePairsCase : public ControllerCase {
public:
    explicit UnreadablePairsCase(size_t p_nPairs) : m_nPairs(p_nPairs) {}
    void setUp() override {
        ControllerCase::setUp();
        m_strText.reserve(3 * m_nPairs);
        for (size_t i = 0; i < m_nPairs; ++i) m_strText += "(a)";
    }
    void op() override { benchmark::DoNotOptimize(ctl().setParameters(m_strText, true)); }
    bool hasBare() const override { return true; }
    // Floor: one look at every character.
    void bare() override { benchmark::DoNotOptimize(std::count(m_strText.begin(), m_strText.end(), '(')); }

private:
    size_t m_nPairs;
    std::string m_strText;
};

class AllParametersCase : public ControllerCase {
public:
    explicit AllParametersCase(size_t p_nRanges) : m_nRanges(p_nRanges) {}
    void setUp() override {
        ControllerCase::setUp();
        // Ranges holding each key's current value: the correction keeps the row.
        for (const KeyVal& kv : rangedKeys(m_nRanges)) sim::setIspRange(0, kv.key, kv.value, {kv.value, kv.value + 1});
    }
    void op() override {
        m_strOut.clear();
        benchmark::DoNotOptimize(ctl().getAllParameters(m_strOut));
    }
    bool hasBare() const override { return true; }
    void bare() override {
        m_strOut.clear();
        char sz[32];
        const KeyVal* pRow = row(0);
        for (u32 i = 0; i < rowLen(); ++i) {
            int n = std::snprintf(sz, sizeof(sz), "(%d,%d)", static_cast<int>(pRow[i].key), pRow[i].value);
            m_strOut.append(sz, static_cast<size_t>(n));
        }
        benchmark::DoNotOptimize(m_strOut.data());
    }

private:
    size_t m_nRanges;
    std::string m_strOut;
};

class FlushCase : public ControllerCase {
public:
    void op() override { benchmark::DoNotOptimize(ctl().flush()); }
    bool hasBare() const override { return true; }
    void bare() override {
        static const std::string s_strFile = schemeFile(0);
        storeWhole(s_strFile.c_str(), row(0), rowLen() * sizeof(KeyVal));
    }
};

template <typename T, typename... Args>
CaseFactory factory(Args... p_args) {
    return [=] { return std::unique_ptr<CostCase>(new T(p_args...)); };
}

}  // namespace

void registerParamBenchmarks() {
    const FloorParts stIspAndReports = {false, true, true};
    const FloorParts stBareAndIsp = {true, true, false};
    registerCase("setParameter/changed", stIspAndReports, factory<SetParameterCase>(true));
    registerCase("setParameter/unchanged", stIspAndReports, factory<SetParameterCase>(false));
    for (size_t n : {1, 16}) {
        registerCase("setParameters/pairs:" + std::to_string(n), stBareAndIsp, factory<SetParametersCase>(n));
    }
    // Every plain key of the row (57 on the sample).
    registerCase("setParameters/pairs:all-plain", stBareAndIsp, factory<SetParametersCase>(SIZE_MAX));
    for (size_t n : {1000, 100000}) {
        registerCase("setParameters/unreadable:" + std::to_string(n), FloorParts{true, false, false},
                     factory<UnreadablePairsCase>(n));
    }
    for (size_t n : {0, 16}) {
        registerCase("getAllParameters/ranges:" + std::to_string(n), stBareAndIsp, factory<AllParametersCase>(n));
    }
    registerCase("flush", FloorParts{true, false, false}, factory<FlushCase>());
}

}  // namespace bench
