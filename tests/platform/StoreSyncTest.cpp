// SPDX-License-Identifier: Apache-2.0
// A store reaches the storage device: the POSIX layer's file service asks
// the kernel to sync the written file (fsync or fdatasync on it) and then its
// folder, whatever the simulator's instant syncs hide elsewhere. The calls
// are counted where they leave the process (examples/port/SyncRecorder.cpp,
// the same counter a vendor runs on the board).
#include <filesystem>
#include <string>
#include <vector>
#include "SensorFile.h"
#include "SensorFixture.h"
#include "SyncRecorder.h"

namespace fs = std::filesystem;

namespace {

std::string canonicalOf(const std::string& p_strHost) { return fs::weakly_canonical(p_strHost).string(); }

std::string describe(const std::vector<SyncCall>& p_vecCalls) {
    std::string str;
    for (const SyncCall& c : p_vecCalls) str += std::string(c.bFolder ? "folder " : "file ") + c.strPath + "\n";
    return str.empty() ? "no syncs\n" : str;
}

}  // namespace

class StoreSyncTest : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        sim::setInstantSyncs(false);  // the device syncs happen, as on a camera
    }
};

TEST_F(StoreSyncTest, AStoreSyncsItsFileThenItsFolder) {
    const struct {
        const char* what;
        const char* file;
        int (*store)();
    } cases[] = {
        {"scheme file", "/mnt/mtd/code/config_file/sensor0.cfg",
         [] {
             std::vector<KeyVal> vecRow = {{8000, 0}, {34, 61}};
             char szName[] = "/mnt/mtd/code/config_file/sensor0.cfg";
             return keyValToFile(szName, vecRow.data(), static_cast<u32>(vecRow.size()));
         }},
        {"version file", SNS_VERSION_FILE, [] { return setVersion(8); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_directories(path("/mnt/mtd/code/config_file"));
        clearSyncCalls();
        int nRet = -1;
        captured([&] { nRet = c.store(); });
        std::vector<SyncCall> vecCalls = syncCalls();
        EXPECT_EQ(nRet, SNS_SUCCESS);
        // The file synced is the temporary one that is then renamed into place.
        const std::string strFolder = canonicalOf(path("/mnt/mtd/code/config_file"));
        const std::string strFile = strFolder + "/" + fs::path(c.file).filename().string();
        EXPECT_TRUE(fileThenFolderSynced(vecCalls, strFile, strFolder)) << describe(vecCalls);
    }
}
