// SPDX-License-Identifier: Apache-2.0
// Files on flash of any size or content: scheme files, the version file, the
// debug switch file and the machine information.
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>
#include "BadInputFixture.h"
#include "SensorDebug.h"

namespace {

std::string bytesOf(const std::vector<KeyVal>& p_vec) {
    return std::string(reinterpret_cast<const char*>(p_vec.data()), p_vec.size() * sizeof(KeyVal));
}

}  // namespace

TEST_F(BadInputTest, SchemeFilesOfAnySizeOrContentLoadIntoWholeRows) {
    const std::vector<KeyVal> vecFct = sampleFactory();
    const size_t nRow = vecFct.size();
    ASSERT_GT(nRow, 10u);
    const size_t nDropped = 6;
    struct Case {
        const char* szName;
        std::function<std::string(std::vector<KeyVal>)> fnContent;  // from scheme 1's user row
        const char* szReport;                                       // expected report, or null
        std::function<bool(size_t)> fnKept;  // entry i keeps the file's value (else the factory's)
    };
    auto all = [](size_t) { return true; };
    auto none = [](size_t) { return false; };
    auto below = [](size_t n) { return [n](size_t i) { return i < n; }; };
    const char* const kShort = "nSize == sizeof(KeyVal)*p_nKeyValNum";
    const char* const kLayout = "0 == keyValMatchLayout(file_name, p_pRow, p_pLayout, p_nKeyValNum)";
    const Case arrCases[] = {
        {"whole", [](std::vector<KeyVal> v) { return bytesOf(v); }, nullptr, all},
        {"short", [](std::vector<KeyVal> v) { return bytesOf(v).substr(0, 8 * 7); }, kShort, below(7)},
        {"short by half a record", [](std::vector<KeyVal> v) { return bytesOf(v).substr(0, 8 * 7 + 4); }, kShort,
         below(7)},
        {"long", [](std::vector<KeyVal> v) { return bytesOf(v) + std::string(24, '\x7f'); }, nullptr, all},
        {"empty", [](std::vector<KeyVal>) { return std::string(); }, kShort, none},
        {"garbage of the right size",
         [nRow](std::vector<KeyVal>) {
             std::string str;
             for (size_t i = 0; i < 8 * nRow; ++i) str += static_cast<char>((i * 37 + 11) & 0xff);
             return str;
         },
         kLayout, none},
        // One key damaged: only that record is not used.
        {"one key damaged",
         [](std::vector<KeyVal> v) {
             v[v.size() - 1].key = 0xDEADBEEF;
             return bytesOf(v);
         },
         kLayout, below(nRow - 1)},
        // Another layout under the same version: the keys that only moved
        // keep their stored values.
        {"a record dropped from the middle",
         [nDropped](std::vector<KeyVal> v) {
             v.erase(v.begin() + static_cast<long>(nDropped));
             return bytesOf(v);
         },
         kLayout, [nDropped](size_t i) { return i != nDropped; }},
    };
    for (const Case& c : arrCases) {
        SCOPED_TRACE(c.szName);
        writeUserSchemes(vecFct);
        std::vector<KeyVal> vecUser = vecFct;
        for (KeyVal& kv : vecUser) {
            if (KEY_SCHEME_MODE == kv.key) kv.value = 0;
            if (KEY_BRIGHTNESS == kv.key) kv.value = 12;
        }
        const std::string strPlanted = c.fnContent(vecUser);
        writeFile(schemeFile(1), strPlanted);

        Console out = start();
        if (c.szReport) {
            EXPECT_TRUE(out.asserted(c.szReport)) << out.strOut;
            for (int s = 0; s < 4; ++s) EXPECT_EQ(out.has("file_name(" + schemeFile(s)), s == 1) << out.strOut;
        } else {
            EXPECT_EQ(out.asserts(), 0) << out.strOut;
        }
        EXPECT_FALSE(out.asserted("-1 != findFromKeyCmdMap(m_pKeyCmdMap, p_pKeyval[i].key, stKeyCmdTmp)"))
            << "no key of the file reaches the ISP unknown";
        ASSERT_TRUE(rowsWhole());
        std::vector<KeyVal> vecRow = row(1);
        for (size_t i = 0; i < nRow; ++i) {
            s32 nWant = c.fnKept(i) ? vecUser[i].value : vecFct[i].value;
            ASSERT_EQ(vecRow[i].value, nWant) << "entry " << i;
        }
        // Reading it changed nothing on flash, nor do the switch and reload.
        EXPECT_EQ(readFile(schemeFile(1)), strPlanted);
        console([&] {
            ctl().setParamScheme(1);
            ctl().resetToLastParameters();
        });
        EXPECT_TRUE(rowsWhole());
        EXPECT_EQ(readFile(schemeFile(1)), strPlanted);
        stop();
    }
}

TEST_F(BadInputTest, ASchemeFileThatIsAFolderIsReportedAndKept) {
    writeUserSchemes(sampleFactory());
    removeFile(schemeFile(2));
    std::filesystem::create_directories(path(schemeFile(2)));
    // A folder opens, but reads nothing.
    Console out = start();
    EXPECT_TRUE(out.asserted("nSize == sizeof(KeyVal)*p_nKeyValNum")) << out.strOut;
    EXPECT_TRUE(rowsWhole());
    EXPECT_EQ(valueOf(row(2), KEY_BRIGHTNESS), valueOf(factory(), KEY_BRIGHTNESS));
    // Storing into it fails with a report; the folder is left alone.
    int nRet = 0;
    out = console([&] {
        ctl().setParamScheme(2);
        nRet = ctl().flush();
    });
    EXPECT_EQ(nRet, -1);
    EXPECT_TRUE(out.asserted("QVFile::rename(szTmp, file_name)")) << out.strOut;
    EXPECT_TRUE(std::filesystem::is_directory(path(schemeFile(2))));
    EXPECT_FALSE(exists(schemeFile(2) + ".tmp"));
}

TEST_F(BadInputTest, VersionFileOfAnyContent) {
    const std::vector<KeyVal> vecFct = sampleFactory();
    struct Case {
        const char* szName;
        bool bPresent;
        std::string strContent;
        bool bKeepsSchemes;  // the version reads whole as this layout's
    };
    // A file that cannot be read whole says nothing of the layout: every
    // store is a whole rename, so it came from outside (older firmware,
    // damaged flash) and the schemes are rebuilt as for another number.
    const Case arrCases[] = {
        {"missing", false, "", false},
        {"empty", true, "", false},
        {"3 bytes", true, std::string("\x08\x00\x00", 3), false},
        {"another layout", true, std::string("\x07\x00\x00\x00", 4), false},
        {"garbage", true, std::string("\xff\xff\xff\xff", 4), false},
        {"this layout with a tail", true, std::string("\x08\x00\x00\x00garbage", 11), true},
    };
    for (const Case& c : arrCases) {
        SCOPED_TRACE(c.szName);
        writeUserSchemes(vecFct);
        removeFile(SNS_VERSION_FILE);
        if (c.bPresent) writeFile(SNS_VERSION_FILE, c.strContent);
        g_nDebugLevel = 1;
        writeSwitch(4);  // warnings shown
        Console out = start();
        EXPECT_EQ(out.has("check the sensor version"), !c.bKeepsSchemes);
        EXPECT_EQ(out.asserts(), 0) << out.strOut;
        // Another layout: the schemes are written afresh from the factory row.
        s32 nBrightness = valueOf(readRows(schemeFile(1)), KEY_BRIGHTNESS);
        EXPECT_EQ(nBrightness, c.bKeepsSchemes ? 12 : valueOf(vecFct, KEY_BRIGHTNESS));
        EXPECT_EQ(readFile(SNS_VERSION_FILE), std::string("\x08\x00\x00\x00", 4));
        EXPECT_TRUE(rowsWhole());
        removeFile(SNS_DEBUG_SIGN);
        stop();
    }
}

TEST_F(BadInputTest, SwitchFileOfAnyContent) {
    struct Case {
        const char* szName;
        std::string strContent;
        int nLevel;
        bool bAbort;
    };
    const Case arrCases[] = {
        {"empty", "", 1, false},
        {"words", "loud\nplease\n", 0, false},
        {"level only", "6", 6, false},
        {"blanks and sign", "  -2\n 1\n", -2, true},
        {"trailing letters", "7x\n0y\n", 7, false},
        {"no line end, long line", std::string(100000, '9').insert(0, "3 "), 3, false},
        {"zero bytes", std::string("\0\0\n\0", 4), 0, false},
        {"carriage returns", "6\r\n1\r\n", 6, true},
    };
    for (const Case& c : arrCases) {
        SCOPED_TRACE(c.szName);
        writeFile(SNS_DEBUG_SIGN, c.strContent);
        updateDebugLevel();
        EXPECT_EQ(g_nDebugLevel, c.nLevel);
        EXPECT_EQ(g_bEnAssert, c.bAbort);
    }
    // A folder in its place reads as an empty file.
    removeFile(SNS_DEBUG_SIGN);
    std::filesystem::create_directories(path(SNS_DEBUG_SIGN));
    g_nDebugLevel = 4;
    g_bEnAssert = true;
    updateDebugLevel();
    EXPECT_EQ(g_nDebugLevel, 1);
    EXPECT_FALSE(g_bEnAssert);
}

TEST_F(BadInputTest, MachineInformationMissingOrGarbage) {
    struct Case {
        const char* szName;
        bool bPresent;
        std::string strContent;
        const char* szReport;
    };
    const char* const kParse =
        "SystemInfoParser::parseMachineInfo(\"/mnt/mtd/code/factory_setting/machineinfo.ini\", machineInfo)";
    const Case arrCases[] = {
        {"missing", false, "", kParse},
        {"empty", true, "", kParse},
        {"not a number", true, "deviceType=box\nhardwareModel=Hi3516AV100\n", kParse},
        {"binary", true, std::string("\x01\x02\0\xff=\n\n", 7), kParse},
        {"unknown device type", true, "deviceType=77\nhardwareModel=Hi3516AV100\n",
         "machineinfo, devicetype(77) error"},
        {"very long model", true, "deviceType=1\nhardwareModel=" + std::string(70000, 'M') + "\n", nullptr},
    };
    for (const Case& c : arrCases) {
        SCOPED_TRACE(c.szName);
        // Each case may choose another style: no scheme files of the last one.
        for (int i = 0; i < 4; ++i) removeFile(schemeFile(i));
        removeFile(SNS_MACHINE_INFO);
        if (c.bPresent) writeFile(SNS_MACHINE_INFO, c.strContent);
        Console out = start();
        if (c.szReport) {
            EXPECT_TRUE(out.has(c.szReport)) << out.strOut.substr(0, 2000);
        } else {
            EXPECT_EQ(out.asserts(), 0) << out.strOut.substr(0, 2000);
        }
        // Another style is taken (the dome one for an unknown type); the
        // controller still runs with whole rows.
        EXPECT_GT(P::keyValSum(ctl()), 5u);
        EXPECT_TRUE(rowsWhole());
        EXPECT_EQ(ctl().getSensorStatus(), 1);
        stop();
    }
}
