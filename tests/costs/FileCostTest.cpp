// SPDX-License-Identifier: Apache-2.0
// What the library asks of the file layer: a scheme row moves to or from its
// file in one read or one write of the whole row, and nothing else touches
// the scheme files. The debug switch file, read by every report, is left out.
#include <functional>
#include <string>
#include "CostFixture.h"
#include "QVFile.h"
#include "SensorFile.h"

namespace {

struct Expect {
    u32 opens;
    u32 reads;
    u32 writes;
};

// A scheme file is stored through a temporary file beside it, then renamed:
// both paths count for the scheme.
sim::FileStats schemeStats(const std::string& p_strPath) {
    sim::FileStats st = sim::fileStats(p_strPath);
    sim::FileStats stTmp = sim::fileStats(storeTmpName(p_strPath.c_str()));
    st.opens += stTmp.opens;
    st.reads += stTmp.reads;
    st.writes += stTmp.writes;
    st.bytesRead += stTmp.bytesRead;
    st.bytesWritten += stTmp.bytesWritten;
    return st;
}

}  // namespace

TEST_F(CostTest, FileStatsCountPerSystemPath) {
    const std::string strA = "/mnt/mtd/a.bin";
    const std::string strB = "/mnt/mtd/b.bin";
    {
        QVFile objFile;
        ASSERT_TRUE(objFile.open(strA, QVFile::modeWrite | QVFile::modeTruncate));
        EXPECT_EQ(objFile.write("abcdef", 6), 6);
        EXPECT_EQ(objFile.write("gh", 2), 2);
    }
    {
        QVFile objFile;
        ASSERT_TRUE(objFile.open(strA));
        char sz[16];
        EXPECT_EQ(objFile.read(sz, sizeof(sz)), 8);
        EXPECT_FALSE(objFile.open(strB)) << "a failed open counts nothing";
    }
    sim::FileStats st = sim::fileStats(strA);
    EXPECT_EQ(st.opens, 2u);
    EXPECT_EQ(st.writes, 2u);
    EXPECT_EQ(st.bytesWritten, 8u);
    EXPECT_EQ(st.reads, 1u);
    EXPECT_EQ(st.bytesRead, 8u);
    EXPECT_EQ(sim::fileStats(strB).opens, 0u);

    sim::clearFileStats();
    EXPECT_EQ(sim::fileStats(strA).opens, 0u);
    QVFile objFile;
    ASSERT_TRUE(objFile.open(strA));
    sim::reset();  // an open stream stops counting; nothing dangles
    char c;
    objFile.read(&c, 1);
    objFile.close();
    EXPECT_EQ(sim::fileStats(strA).reads, 0u);
}

TEST_F(CostTest, SchemeRowsMoveInOneTransfer) {
    start();  // first run: creates the files
    const u32 nSchemes = P::schemeSum(ctl());
    const uint64_t nRowBytes = 8ull * rowLen();
    ASSERT_GT(rowLen(), 5u);

    struct Case {
        const char* name;
        std::function<void(CostTest&)> action;
        Expect current;  // scheme 1, made current before the action
        Expect other;    // every other scheme
    } arrCases[] = {
        // Later run: the files exist, so each is only loaded.
        {"later init", [](CostTest& t) { t.start(); }, {1, 1, 0}, {1, 1, 0}},
        {"flush", [](CostTest& t) { EXPECT_EQ(t.ctl().flush(), SNS_SUCCESS); }, {1, 0, 1}, {0, 0, 0}},
        // The length check opens the file once more, without reading.
        {"resetToLastParameters",
         [](CostTest& t) { EXPECT_TRUE(t.ctl().resetToLastParameters()); },
         {2, 1, 0},
         {0, 0, 0}},
        {"setParameter", [](CostTest& t) { t.ctl().setParameter(34, 61, true); }, {0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : arrCases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(ctl().setParamScheme(1));
        sim::clearFileStats();
        c.action(*this);
        for (u32 s = 0; s < nSchemes; ++s) {
            // After a later init the current scheme is 0 again; both count alike.
            const Expect& e = s == 1 ? c.current : c.other;
            sim::FileStats st = schemeStats(schemeFile(static_cast<int>(s)));
            EXPECT_EQ(st.opens, e.opens) << "scheme " << s;
            EXPECT_EQ(st.reads, e.reads) << "scheme " << s;
            EXPECT_EQ(st.writes, e.writes) << "scheme " << s;
            EXPECT_EQ(st.bytesRead, e.reads * nRowBytes) << "scheme " << s;
            EXPECT_EQ(st.bytesWritten, e.writes * nRowBytes) << "scheme " << s;
        }
        EXPECT_EQ(sim::fileStats(schemeFile(static_cast<int>(nSchemes))).opens, 0u)
            << "the factory row is never stored";
    }
}

TEST_F(CostTest, FirstRunWritesAndReadsEachSchemeOnce) {
    start();
    const uint64_t nRowBytes = 8ull * rowLen();
    for (u32 s = 0; s < P::schemeSum(ctl()); ++s) {
        sim::FileStats st = schemeStats(schemeFile(static_cast<int>(s)));
        EXPECT_EQ(st.opens, 2u) << "scheme " << s;
        EXPECT_EQ(st.writes, 1u) << "scheme " << s;
        EXPECT_EQ(st.bytesWritten, nRowBytes) << "scheme " << s;
        EXPECT_EQ(st.reads, 1u) << "scheme " << s;
        EXPECT_EQ(st.bytesRead, nRowBytes) << "scheme " << s;
    }
}
