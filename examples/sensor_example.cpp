// SPDX-License-Identifier: Apache-2.0
// Smallest host of the library: one controller on the simulated platform
// over a scratch file-system root, constructed, asked for its state and
// destroyed.
//
//   sensor_example [ROOT]   (default: a new folder under $TMPDIR, removed after)
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include "ISensorController.h"
#include "Simulator.h"

int main(int p_nArgc, char** p_ppArgv) {
    namespace fs = std::filesystem;
    std::string strRoot;
    bool bOwnRoot = false;
    if (p_nArgc > 1) {
        strRoot = p_ppArgv[1];
    } else {
        std::string strTemplate = (fs::temp_directory_path() / "sensor-example-XXXXXX").string();
        std::vector<char> vecBuf(strTemplate.begin(), strTemplate.end());
        vecBuf.push_back('\0');
        if (!mkdtemp(vecBuf.data())) {
            std::perror("mkdtemp");
            return 1;
        }
        strRoot = vecBuf.data();
        bOwnRoot = true;
    }

    // Every system path ("/mnt/mtd/...") now lands under strRoot.
    sim::setRoot(strRoot);
    sim::setInstantWaits(true);
    sim::SimVideoStreamModule objVideo;

    int nStatus = -1;
    bool bWdr = false;
    bool bBeaway = false;
    {
        ISensorController objController;
        objController.setChannelID(1);
        objController.setVideoStreamModule(&objVideo);
        nStatus = objController.getSensorStatus();
        objController.getShowWDRFalg(bWdr);
        objController.getShowBeawayFalg(bBeaway);
    }
    std::printf("sensor_example: root %s status %d WDR %d Beaway %d\n", strRoot.c_str(), nStatus, bWdr ? 1 : 0,
                bBeaway ? 1 : 0);

    if (bOwnRoot) {
        std::error_code ec;
        fs::remove_all(strRoot, ec);
    }
    // A controller that was never initialised reports status 0.
    return nStatus == 0 ? 0 : 1;
}
