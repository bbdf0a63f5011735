// SPDX-License-Identifier: Apache-2.0
// QVFile and QVLogger under the sandbox root.
#include <cstring>
#include <filesystem>
#include <thread>
#include "QVFile.h"
#include "QVLogger.h"
#include "SensorFixture.h"

namespace {

// Exercises the file wrapper and the size-rotated logger on device paths that the sandbox maps
// below its own root. The file tests pin the return values: open gives 0 on failure, while read,
// write and getLength give -1 on an object that is not open. The logger tests read the finished
// files back and compare them with text worked out from the entry size, the size limit and the
// file count.
class FileLogTest : public SandboxTest {};

TEST_F(FileLogTest, WriteOpenCreatesFoldersAndTruncates) {
    const char* szPath = "/mnt/mtd/code/config_file/new/x.bin";
    QVFile objFile;
    ASSERT_NE(objFile.open(szPath, QVFile::modeWrite | QVFile::modeTruncate), 0);
    EXPECT_EQ(objFile.write("abcdef", 6), 6);
    EXPECT_EQ(objFile.getLength(), 6);
    objFile.close();
    EXPECT_EQ(readFile(szPath), "abcdef");

    ASSERT_NE(objFile.open(szPath, 0x42), 0);
    EXPECT_EQ(objFile.write("xy", 2), 2);
    objFile.close();
    EXPECT_EQ(readFile(szPath), "xy") << "a write-open empties the file";

    // Opening without a mode means reading. The buffer is zeroed and larger than the 2 bytes in
    // the file, so it can be compared as a terminated string.
    ASSERT_NE(objFile.open(szPath), 0);
    char acBuf[8] = {};
    EXPECT_EQ(objFile.read(acBuf, sizeof(acBuf)), 2);
    EXPECT_EQ(std::string(acBuf), "xy");
    EXPECT_EQ(objFile.write("z", 1), 0) << "a read-open does not write";
}

TEST_F(FileLogTest, UnopenedAndMissingFiles) {
    QVFile objFile;
    char c = 0;
    EXPECT_EQ(objFile.read(&c, 1), -1);
    // An unopened object answers -1, unlike a file opened for reading, where write answers 0.
    EXPECT_EQ(objFile.write(&c, 1), -1);
    EXPECT_EQ(objFile.getLength(), -1);
    EXPECT_EQ(objFile.getFileHandle(), nullptr);
    EXPECT_EQ(objFile.open("/mnt/mtd/missing.cfg"), 0);
    EXPECT_FALSE(exists("/mnt/mtd")) << "a read-open creates nothing";
    EXPECT_EQ(objFile.open(static_cast<const char*>(nullptr)), 0);
    EXPECT_EQ(objFile.open(""), 0);
    EXPECT_EQ(QVFile::ReadOneLine(nullptr), "");
    objFile.close();  // closing twice is harmless
}

// An empty line and the end of the file both give "", so the result alone cannot tell them apart.
// Leading blanks stay, and a last line without a line end is still returned.
TEST_F(FileLogTest, ReadOneLineDropsLineEnds) {
    writeFile("/mnt/mtd/sign/Debug.sign", "6\r\n\n  -1\nlast");
    QVFile objFile;
    ASSERT_NE(objFile.open("/mnt/mtd/sign/Debug.sign"), 0);
    const char* aszLines[] = {"6", "", "  -1", "last", "", ""};
    for (const char* sz : aszLines) EXPECT_EQ(QVFile::ReadOneLine(objFile.getFileHandle()), sz);
}

TEST_F(FileLogTest, LoggerAppendsEntries) {
    QVLogger objLogger;
    ASSERT_EQ(objLogger.init("/mnt/mtd/log/SensorError.log", 10240, 3), 0);
    objLogger.writeLog("[sensor warn]", "file:a.cpp fun:f line:3\n");
    objLogger.writeLog("[sensor warn]", "no line end");
    objLogger.writeLog("[sensor assert]", "");
    // Tag and text are joined by one blank, and a line end is added only where the text lacks one.
    // Empty text therefore leaves the tag, the blank and the line end.
    EXPECT_EQ(readFile("/mnt/mtd/log/SensorError.log"),
              "[sensor warn] file:a.cpp fun:f line:3\n[sensor warn] no line end\n[sensor assert] \n");
    QVLogger objUninit;
    EXPECT_NE(objUninit.writeLog("t", "x"), 0);
}

// The file count includes the live file. With 3 files and 10 entries, the live file holds entries
// 8 and 9, ".1" holds 6 and 7, ".2" holds 4 and 5, and entries 0 to 3 are gone.
TEST_F(FileLogTest, LoggerRotatesBySizeAndKeepsItsFileCount) {
    const std::string strLog = "/mnt/mtd/log/SensorError.log";
    struct Case {
        int nFiles;
        int nEntries;
    } const astCases[] = {{3, 10}, {1, 5}, {4, 3}};
    for (const Case& c : astCases) {
        // Rotated files of the previous case would otherwise break the check that no further file
        // exists.
        std::filesystem::remove_all(path("/mnt/mtd/log"));
        QVLogger objLogger;
        objLogger.init(strLog.c_str(), 20, c.nFiles);
        // Entries of 10 bytes ("T entryN\n" is 9 + 1): two fit in 20.
        for (int i = 0; i < c.nEntries; ++i) objLogger.writeLog("T", ("entry" + std::to_string(i % 10) + "!").c_str());
        int nLast = c.nEntries - 1;
        // Pairs start at even numbers: last entry 9 gives 8, and last entry 4 gives 4, a live file
        // with a single entry.
        int nLiveFirst = nLast - (nLast % 2);
        std::string strExpected;
        for (int i = nLiveFirst; i <= nLast; ++i) strExpected += "T entry" + std::to_string(i) + "!\n";
        EXPECT_EQ(readFile(strLog), strExpected) << c.nFiles;
        EXPECT_LE(readFile(strLog).size(), 20u);
        // Bounded by the files allowed and by the full pairs written. For 4 files and 3 entries
        // that is min(3, 1) = 1.
        int nRotated = std::min(c.nFiles - 1, nLiveFirst / 2);
        for (int k = 1; k <= nRotated; ++k) {
            int nFirst = nLiveFirst - 2 * k;
            EXPECT_EQ(readFile(strLog + "." + std::to_string(k)),
                      "T entry" + std::to_string(nFirst) + "!\nT entry" + std::to_string(nFirst + 1) + "!\n")
                << c.nFiles << " file " << k;
        }
        EXPECT_FALSE(exists(strLog + "." + std::to_string(nRotated + 1))) << c.nFiles;
    }
}

TEST_F(FileLogTest, LoggersOnSeveralThreadsLoseNoEntry) {
    const int nThreads = 4, nEach = 50;
    std::vector<std::thread> vec;
    for (int t = 0; t < nThreads; ++t)
        vec.emplace_back([] {
            QVLogger objLogger;
            // Each thread has its own logger on the same path. The limit of 1 MiB is far above the
            // 200 entries of 25 bytes, 5000 in total, so no rotation can take bytes out of the
            // count.
            objLogger.init("/mnt/mtd/log/SensorError.log", 1 << 20, 3);
            for (int i = 0; i < nEach; ++i) objLogger.writeLog("[sensor warn]", "0123456789");
        });
    for (auto& th : vec) th.join();
    std::string strLog = readFile("/mnt/mtd/log/SensorError.log");
    EXPECT_EQ(strLog.size(), static_cast<size_t>(nThreads * nEach) * std::strlen("[sensor warn] 0123456789\n"));
}

}  // namespace
