// SPDX-License-Identifier: Apache-2.0
// Smallest host of the library on the simulated platform: a scratch
// file-system root seeded with a flash tree (style files, machine
// information, module list), one controller initialised on it, a setting
// changed and stored (its change events heard by a subscriber), read back
// by a second controller, both shut down.
//
//   sensor_example SAMPLE_TREE [ROOT]
//   (ROOT default: a new folder under $TMPDIR, removed afterwards)
#include <sensorcontroller/ISensorController.h>
#include <sensorcontroller/SensorEvents.h>
#include <sensorcontroller/Simulator.h>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <list>
#include <mutex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kBrightness = 61;

// The channel's module as the host's own parser finds it for this machine.
bool moduleOfMachine(ModuleConfigure& p_objOut) {
    MachineInfo objInfo;
    if (!SystemInfoParser::parseMachineInfo(SNS_MACHINE_INFO, objInfo)) return false;
    std::list<ModuleConfigure> lstModules;
    if (!ModuleConfigureParser::parse(SNS_MODULE_CONFIG, objInfo.getHardwareModel(), objInfo.getHardwareCode(),
                                      lstModules) ||
        lstModules.empty())
        return false;
    p_objOut = lstModules.front();
    return true;
}

// What the subscriber heard: the brightness set, then the flush. Events
// come on the subscription's own thread.
struct Heard {
    std::mutex objLock;
    std::condition_variable objCond;
    bool bValue = false;
    bool bFlush = false;
};

void onEvent(const SensorEvent& p_stEvent, void* p_pUser) {
    Heard& stHeard = *static_cast<Heard*>(p_pUser);
    std::lock_guard<std::mutex> objGuard(stHeard.objLock);
    if (p_stEvent.kind == SNS_EVENT_VALUE && p_stEvent.key == KEY_BRIGHTNESS && p_stEvent.value == kBrightness)
        stHeard.bValue = true;
    if (p_stEvent.kind == SNS_EVENT_FLUSH && p_stEvent.result == 0 && stHeard.bValue) stHeard.bFlush = true;
    stHeard.objCond.notify_all();
}

int run(const std::string& p_strRoot) {
    // Every system path ("/mnt/mtd/...") lands under the root.
    sim::setRoot(p_strRoot);
    sim::setInstantWaits(true);
    sim::SimVideoStreamModule objVideo;
    ModuleConfigure objModule;
    if (!moduleOfMachine(objModule)) {
        std::fprintf(stderr, "sensor_example: no module for this machine under %s\n", p_strRoot.c_str());
        return 1;
    }

    int nSet = -1;
    int nFlush = -1;
    bool bHeard = false;
    {
        ISensorController objController;
        objController.setChannelID(1);
        objController.setVideoStreamModule(&objVideo);
        objController.init(objModule);
        Heard stHeard;
        int nId = sensorSubscribe(objController, &onEvent, &stHeard, 0);
        nSet = objController.setParameter(KEY_BRIGHTNESS, kBrightness, true);
        nFlush = objController.flush();
        {
            std::unique_lock<std::mutex> objGuard(stHeard.objLock);
            bHeard = stHeard.objCond.wait_for(objGuard, std::chrono::seconds(10), [&] { return stHeard.bFlush; });
        }
        sensorUnsubscribe(objController, nId);
        objController.uinit();
    }
    int nRead = -1;
    bool bRead = false;
    int nStatus = 0;
    {
        ISensorController objController;
        objController.setChannelID(1);
        objController.setVideoStreamModule(&objVideo);
        objController.init(objModule);
        nStatus = objController.getSensorStatus();
        bRead = objController.getParameter(KEY_BRIGHTNESS, nRead);
        objController.uinit();
    }
    std::printf("sensor_example: root %s status %d set %d flush %d heard %d brightness %d\n", p_strRoot.c_str(),
                nStatus, nSet, nFlush, bHeard ? 1 : 0, bRead ? nRead : -1);
    return nStatus == 1 && nSet == 0 && nFlush == 0 && bHeard && bRead && nRead == kBrightness ? 0 : 1;
}

}  // namespace

int main(int p_nArgc, char** p_ppArgv) {
    if (p_nArgc < 2) {
        std::fprintf(stderr, "usage: sensor_example SAMPLE_TREE [ROOT]\n");
        return 2;
    }
    std::string strRoot;
    bool bOwnRoot = false;
    if (p_nArgc > 2) {
        strRoot = p_ppArgv[2];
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
    // The flash tree must exist before init: the controller reads its style
    // and machine information from it.
    std::error_code ec;
    fs::copy(p_ppArgv[1], strRoot, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    if (ec) {
        std::fprintf(stderr, "sensor_example: cannot seed %s from %s: %s\n", strRoot.c_str(), p_ppArgv[1],
                     ec.message().c_str());
        return 1;
    }
    int nResult = run(strRoot);
    if (bOwnRoot) fs::remove_all(strRoot, ec);
    return nResult;
}
