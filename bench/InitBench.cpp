// SPDX-License-Identifier: Apache-2.0
// init over the sample flash tree, first run (no scheme or version file) and
// later run; floor: reading, parsing and printing the style text with
// TinyXML, reading the scheme and version files, and storing the version
// file (and, on a first run, the scheme files) as the library stores them,
// with one folder sync after the last.
#include <tinyxml.h>
#include <vector>
#include "BenchCase.h"
#include "BenchProbe.h"

namespace bench {
namespace {

const char* const STYLE_FILE = "/hd1/moduleConfig/sensorConfig/style/Style.xml";
const u32 SCHEMES = 4;

class InitCase : public CostCase {
public:
    explicit InitCase(bool p_bFirst) : m_bFirst(p_bFirst) {}

    void setUp() override {
        // One run to learn the row length and leave files for a later run.
        removeSchemeFiles();
        std::unique_ptr<ISensorController> pCtl = startController();
        m_vecRow.assign(SensorControllerProbe::keyValSum(*pCtl), KeyVal{0, 0});
        pCtl->uinit();
    }
    bool needsPrepare() const override { return m_bFirst; }
    void prepare() override { removeSchemeFiles(); }
    void op() override {
        std::unique_ptr<ISensorController> pCtl = startController();
        pCtl->uinit();
    }
    bool hasBare() const override { return true; }
    void bare() override {
        readWhole(STYLE_FILE, m_vecText);
        TiXmlDocument objDoc;
        objDoc.Parse(m_vecText.data(), nullptr, TIXML_ENCODING_UTF8);
        TiXmlPrinter objPrinter;
        objDoc.Accept(&objPrinter);
        benchmark::DoNotOptimize(objPrinter.CStr());

        const size_t nRowBytes = m_vecRow.size() * sizeof(KeyVal);
        for (u32 s = 0; s < SCHEMES; ++s) {
            std::string strFile = schemeFile(static_cast<int>(s));
            if (m_bFirst) storeWhole(strFile.c_str(), m_vecRow.data(), nRowBytes, false);
            readWhole(strFile.c_str(), m_vecFile);
        }
        u32 nVersion = 8;
        readWhole(SNS_VERSION_FILE, m_vecFile);
        // One folder sync after every file, as init makes it.
        storeWhole(SNS_VERSION_FILE, &nVersion, sizeof(nVersion));
    }

private:
    bool m_bFirst;
    std::vector<KeyVal> m_vecRow;
    std::vector<char> m_vecText;
    std::vector<char> m_vecFile;
};

}  // namespace

void registerInitBenchmarks() {
    const FloorParts stFloor = {true, false, false};
    registerCase("init/first", stFloor, [] { return std::unique_ptr<CostCase>(new InitCase(true)); });
    registerCase("init/later", stFloor, [] { return std::unique_ptr<CostCase>(new InitCase(false)); });
}

}  // namespace bench
