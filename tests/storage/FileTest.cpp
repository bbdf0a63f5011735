// SPDX-License-Identifier: Apache-2.0
// Scheme files, the version file and byte-buffer transfers.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <vector>
#include "SensorFile.h"
#include "SensorFixture.h"
#include "CapturedReports.h"

namespace {

const char* const kScheme = "/mnt/mtd/code/config_file/sensor0.cfg";
// Reports quote the failed condition as it is spelled in the source, so these two strings have to
// follow any edit of those conditions.
const char* const kFromOpen = "file.open(file_name)";
const char* const kFromSize = "nSize == sizeof(KeyVal)*p_nKeyValNum";

// Keys count up from the base and values from -2, so negative values are covered: recs(4, 100)
// gives (100,-2), (101,-1), (102,0), (103,1).
std::vector<KeyVal> recs(u32 p_nCount, u32 p_nBase) {
    std::vector<KeyVal> vec;
    for (u32 i = 0; i < p_nCount; ++i) vec.push_back({p_nBase + i, static_cast<s32>(i) - 2});
    return vec;
}

// Compares field by field after the sizes, so the index into b cannot run past its end.
bool sameRow(const std::vector<KeyVal>& a, const std::vector<KeyVal>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].key != b[i].key || a[i].value != b[i].value) return false;
    }
    return true;
}

class FileTest : public SandboxTest {};

}  // namespace

TEST_F(FileTest, SchemeFileSizesAgainstTheRow) {
    struct Case {
        const char* szName;
        int nFileRecords;  // -1: no file
        int nReports;
        bool bOpenReport;
        // For the short file this is 2: entries 0 and 1 come from the file, while 2 and 3 keep the
        // keys 902 and 903 they had before the load.
        u32 nReplaced;  // leading row entries taken from the file
    };
    const u32 kRow = 4;
    const Case arrCases[] = {
        {"exact", 4, 0, false, 4},
        {"short keeps the tail", 2, 1, false, 2},
        {"long reads only the row", 6, 0, false, 4},
        {"missing", -1, 2, true, 0},
        {"empty file", 0, 1, false, 0},
    };
    for (const Case& c : arrCases) {
        SCOPED_TRACE(c.szName);
        removeFile(kScheme);
        // The -1 of the missing-file case has to become 0 first; converted to u32 it would ask for
        // about four billion records.
        std::vector<KeyVal> vecFile = recs(c.nFileRecords < 0 ? 0 : c.nFileRecords, 100);
        if (c.nFileRecords >= 0) writeRows(kScheme, vecFile);
        // Base 900 keeps the row's keys apart from the file's, which start at 100, so each entry
        // shows where it came from.
        std::vector<KeyVal> vecRow = recs(kRow, 900);
        std::vector<KeyVal> vecWant = vecRow;
        for (u32 i = 0; i < c.nReplaced; ++i) vecWant[i] = vecFile[i];

        char szPath[64];
        std::strcpy(szPath, kScheme);
        int nRet = 0;
        Captured out = capture([&] { nRet = keyValFromFile(szPath, vecRow.data(), kRow); });
        // A missing or short file still returns success. The reports are the only sign of it, and
        // the row keeps what it held.
        EXPECT_EQ(nRet, SNS_SUCCESS);
        EXPECT_TRUE(sameRow(vecRow, vecWant));
        EXPECT_EQ(out.reports(), c.nReports) << out.strOut;
        EXPECT_EQ(out.reported(kFromOpen), c.bOpenReport);
        if (c.nReports > 0) {
            // A missing file fails both checks, the open and then the size, which makes its two
            // reports; a short or empty file fails only the size.
            EXPECT_TRUE(out.reported(kFromSize));
        }
    }
}

TEST_F(FileTest, RowIsStoredAsLittleEndianRecordsWithoutHeader) {
    std::vector<KeyVal> vecRow = {{8001, -5}, {34, 50}};
    char szPath[64];
    std::strcpy(szPath, kScheme);
    Captured out = capture([&] { EXPECT_EQ(keyValToFile(szPath, vecRow.data(), 2), SNS_SUCCESS); });
    EXPECT_EQ(out.reports(), 0);
    // 8001 is 0x1F41 and is stored as 41 1F 00 00; -5 is 0xFFFFFFFB and is stored as FB FF FF FF.
    // Each record is a four-byte key followed by a four-byte value.
    const unsigned char arrWant[] = {0x41, 0x1F, 0, 0, 0xFB, 0xFF, 0xFF, 0xFF, 34, 0, 0, 0, 50, 0, 0, 0};
    // The length is passed explicitly, since the data contains zero bytes that would end a C
    // string early.
    EXPECT_EQ(readFile(kScheme), std::string(reinterpret_cast<const char*>(arrWant), sizeof(arrWant)));

    // Zero records: an empty file, no report.
    out = capture([&] { keyValToFile(szPath, vecRow.data(), 0); });
    EXPECT_EQ(out.reports(), 0);
    EXPECT_TRUE(exists(kScheme));
    // The file held 16 bytes from the store above, so a size of 0 shows that a store replaces the
    // old content and does not write over its start.
    EXPECT_EQ(readFile(kScheme).size(), 0u);
}

TEST_F(FileTest, UnwritableFoldersRefuseTheStoreAtTheLock) {
    // A file where the scheme's folder should be: the folder lock cannot be
    // made there, so the store is refused before anything is opened, with
    // one report naming the lock and the file; the caller is told.
    writeFile("/mnt/mtd/code/config_file", "not a folder");
    std::vector<KeyVal> vecRow = recs(2, 1);
    char szPath[64];
    std::strcpy(szPath, kScheme);
    const std::string strNames = std::string("lock_file(") + SNS_STORE_LOCK + ") file_name(" + kScheme + ")";
    Captured out = capture([&] { EXPECT_EQ(keyValToFile(szPath, vecRow.data(), 2), -1); });
    EXPECT_EQ(out.reports(), 1);
    EXPECT_TRUE(out.reported("QVFileLock(SNS_STORE_LOCK).held()"));
    EXPECT_TRUE(out.has(strNames)) << out.strOut;

    char szData[] = "abc";
    int nRet = 0;
    out = capture([&] { nRet = saveToFile(szPath, szData, 3); });
    // Only the sign is checked for the byte-buffer store, while the row store must return exactly
    // -1.
    EXPECT_LT(nRet, 0);
    EXPECT_EQ(out.reports(), 1);
    EXPECT_TRUE(out.reported("QVFileLock(SNS_STORE_LOCK).held()"));
    EXPECT_TRUE(out.has(strNames)) << out.strOut;
    // The refused stores must not have removed or altered the file that stands in the folder's
    // place.
    EXPECT_EQ(readFile("/mnt/mtd/code/config_file"), "not a folder");
}

TEST_F(FileTest, VersionFileSizes) {
    struct Case {
        const char* szName;
        std::string strContent;
        bool bPresent;
        int nResult;
        u32 nVersion;
    };
    // Contents are given with their length because they contain zero bytes. Four bytes are read as
    // a little-endian number and the rest ignored: 07 01 00 00 09 gives 0x107. Three bytes are too
    // few and give -1.
    const Case arrCases[] = {
        {"missing", "", false, -1, 0},
        {"3 bytes", std::string("\x08\x00\x00", 3), true, -1, 0},
        {"4 bytes", std::string("\x08\x00\x00\x00", 4), true, 0, 8},
        {"5 bytes", std::string("\x07\x01\x00\x00\x09", 5), true, 0, 0x107},
    };
    for (const Case& c : arrCases) {
        SCOPED_TRACE(c.szName);
        removeFile(SNS_VERSION_FILE);
        if (c.bPresent) writeFile(SNS_VERSION_FILE, c.strContent);
        u32 nVersion = 0;
        int nRet = 0;
        Captured out = capture([&] { nRet = getVersion(&nVersion); });
        EXPECT_EQ(nRet, c.nResult);
        // The output value is checked only after success; on failure the test promises callers
        // nothing about it.
        if (c.nResult == 0) {
            EXPECT_EQ(nVersion, c.nVersion);
        }
        EXPECT_EQ(out.reports(), 0);
    }

    EXPECT_EQ(setVersion(8), SNS_SUCCESS);
    // The last case left five bytes behind, so exactly four here means that the old file was
    // replaced.
    EXPECT_EQ(readFile(SNS_VERSION_FILE), std::string("\x08\x00\x00\x00", 4));
}

TEST_F(FileTest, ByteBuffersLoadOnlyWhole) {
    writeFile("/hd1/x.bin", "0123456789");
    struct Case {
        INT64 nLen;
        int nResult;
    };
    // The file has 10 bytes. Asking for 11 is refused outright instead of returning the 10 there
    // are, a negative length is refused, and 0 is a valid request that returns 0.
    const Case arrCases[] = {{4, 4}, {10, 10}, {11, -1}, {-1, -1}, {0, 0}};
    for (const Case& c : arrCases) {
        SCOPED_TRACE(c.nLen);
        // Zero-filled and longer than the file, so the loaded bytes always end in a terminator and
        // can be read as a string.
        char szBuf[16] = {0};
        EXPECT_EQ(loadFromFile("/hd1/x.bin", szBuf, c.nLen), c.nResult);
        if (c.nResult > 0) {
            EXPECT_EQ(std::string(szBuf), std::string("0123456789", c.nResult));
        }
    }
    // The buffer is null, so the missing file has to be noticed before anything is stored.
    EXPECT_EQ(loadFromFile("/hd1/none.bin", nullptr, 4), -1);
    EXPECT_EQ(getFileLen("/hd1/x.bin"), 10);

    Captured out = capture([&] { getFileLen("/hd1/none.bin"); });
    EXPECT_EQ(out.reports(), 1);
    EXPECT_TRUE(out.reported(kFromOpen));
    EXPECT_TRUE(out.has("file_name(/hd1/none.bin)"));
}

TEST_F(FileTest, TextRoomIsCheckedAgainstTheBoundAndTheAddressSpace) {
    struct Case {
        INT64 nLen;
        INT64 nMax;
        bool bFits;
    };
    // The bound itself still fits and one more does not. The INT64_MAX row needs a room of 2^63,
    // which only a 64-bit size_t can hold.
    std::vector<Case> vecCases = {
        {-1, 100, false},
        {0, 100, true},
        {100, 100, true},
        {101, 100, false},
        {SNS_STYLE_TEXT_MAX, SNS_STYLE_TEXT_MAX, true},
        {SNS_STYLE_TEXT_MAX + 1LL, SNS_STYLE_TEXT_MAX, false},
        {INT64_MAX, INT64_MAX, sizeof(size_t) >= 8},
    };
    // Where size_t has 32 bits, 4 GiB - 1 plus its terminator would wrap to 0.
    if (sizeof(size_t) == 4) vecCases.push_back({(1LL << 32) - 1, INT64_MAX, false});
    for (const Case& c : vecCases) {
        SCOPED_TRACE(c.nLen);
        // A refused call must leave this 7 as it was, so that no caller allocates from a
        // half-computed size.
        size_t nRoom = 7;
        EXPECT_EQ(textRoom(c.nLen, c.nMax, nRoom), c.bFits);
        // The cast comes before the + 1; adding to a signed INT64_MAX would overflow.
        EXPECT_EQ(nRoom, c.bFits ? static_cast<size_t>(c.nLen) + 1 : 7u);
    }
}
