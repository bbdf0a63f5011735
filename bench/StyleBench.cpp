// SPDX-License-Identifier: Apache-2.0
// The UI style with r commands ranged by the ISP. Floor: parsing and
// printing the style text and the 1 + r ISP queries.
#include <string>
#include <tinyxml.h>
#include "ControllerCase.h"
#include "SensorDebug.h"

namespace bench {
namespace {

class UiStyleCase : public ControllerCase {
public:
    explicit UiStyleCase(size_t p_nRanges) : m_nRanges(p_nRanges) {}
    void setUp() override {
        ControllerCase::setUp();
        for (const KeyVal& kv : rangedKeys(m_nRanges)) sim::setIspRange(0, kv.key, kv.value, {kv.value, kv.value + 1});
    }
    void op() override { benchmark::DoNotOptimize(ctl().getUIStyleFile()); }
    bool hasBare() const override { return true; }
    void bare() override {
        TiXmlDocument objDoc;
        objDoc.Parse(SensorControllerProbe::uiStyle(ctl()), nullptr, TIXML_ENCODING_UTF8);
        TiXmlPrinter objPrinter;
        objDoc.Accept(&objPrinter);
        std::string strOut = objPrinter.Str();
        benchmark::DoNotOptimize(strOut.data());
    }

private:
    size_t m_nRanges;
};

// The cost of one report's switch-file check, with and without the file.
class ReportCase : public CostCase {
public:
    void op() override { updateDebugLevel(); }
};

}  // namespace

void registerStyleBenchmarks() {
    for (size_t r : {0, 16}) {
        registerCase("getUIStyleFile/ranges:" + std::to_string(r), FloorParts{true, true, false},
                     [r] { return std::unique_ptr<CostCase>(new UiStyleCase(r)); });
    }
    registerCase("updateDebugLevel", FloorParts{false, false, false},
                 [] { return std::unique_ptr<CostCase>(new ReportCase()); });
}

}  // namespace bench
