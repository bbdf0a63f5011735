// SPDX-License-Identifier: Apache-2.0
// Device syncs the process asks of the kernel: fsync(2) and fdatasync(2),
// counted on their way to the C library. A platform's file service must make
// a store durable with one of them on the file and one on its folder; this
// sees what it does, whatever the platform.
#pragma once
#include <string>
#include <vector>

struct SyncCall {
    bool bFolder;         // the descriptor was a folder's
    std::string strPath;  // what it named when it was synced ("" when unknown)
};

// Every fsync and fdatasync of the process since the last clear, in order.
std::vector<SyncCall> syncCalls();
void clearSyncCalls();
// Whether a sync of a file whose path starts with p_strFilePrefix came
// before a sync of the folder p_strFolder.
bool fileThenFolderSynced(const std::vector<SyncCall>& p_vecCalls, const std::string& p_strFilePrefix,
                          const std::string& p_strFolder);
