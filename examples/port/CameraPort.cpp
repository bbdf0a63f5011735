// SPDX-License-Identifier: Apache-2.0
// A small camera application that loads the host-mode library: its own ISP
// entry (IspRecorder.cpp), the POSIX services for the rest, a video module
// of its own, and the flash tree under a temporary root it chooses.
//
//   camera_port SAMPLE_TREE
//
// It initialises a controller, changes a setting, stores it, shuts down,
// then checks that a new controller finds the stored value and hands it to
// the ISP. Exit status 0 when every check held.
#include <sensorcontroller/ISensorController.h>
#include <sensorcontroller/PosixPlatform.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <list>
#include <string>
#include <vector>
#include "IspRecorder.h"

namespace fs = std::filesystem;

namespace {

constexpr int kBrightness = 61;

// The camera's video stream module: one 1080p stream, every command taken.
class CameraVideo : public VideoStreamModule {
public:
    void getAVStreamParams(std::vector<AVStreamParam>& p_vecOut) const override {
        p_vecOut.assign(1, AVStreamParam(25, 0, 1080));
    }
    int notifySensorCmd(int, int, int) const override { return 0; }
};

int g_nFailures = 0;

void check(bool p_bOk, const char* p_szWhat) {
    std::printf("%s %s\n", p_bOk ? "ok  " : "FAIL", p_szWhat);
    if (!p_bOk) ++g_nFailures;
}

// ISP SETs of the command with the value on channel 0, from call p_nFrom on.
size_t setsOf(u32 p_nCmd, s32 p_nValue, size_t p_nFrom) {
    std::vector<IspCall> vecCalls = ispCalls();
    size_t nSets = 0;
    for (size_t i = p_nFrom; i < vecCalls.size(); ++i) {
        const IspCall& c = vecCalls[i];
        if (c.nChannel == 0 && c.nCmd == p_nCmd && c.nDir == IA_CMD_OPT_SET && c.nValue == p_nValue) ++nSets;
    }
    return nSets;
}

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

void run(const std::string& p_strRoot) {
    // The one place the program says where the flash tree is.
    posixplatform::setRoot(p_strRoot);
    CameraVideo objVideo;
    ModuleConfigure objModule;
    check(moduleOfMachine(objModule), "the module of this machine is found in the flash tree");

    {
        ISensorController objController;
        objController.setChannelID(1);
        objController.setVideoStreamModule(&objVideo);
        check(objController.init(objModule) && objController.getSensorStatus() == 1, "init");
        size_t nBefore = ispCalls().size();
        check(objController.setParameter(KEY_BRIGHTNESS, kBrightness, true) == 0, "setParameter");
        check(setsOf(KEY_BRIGHTNESS, kBrightness, nBefore) == 1, "the ISP received the new brightness once");
        check(objController.flush() == 0, "flush");
        objController.uinit();
    }
    check(fs::is_regular_file(p_strRoot + "/mnt/mtd/code/config_file/sensor0.cfg"),
          "the scheme file lies under the program's root");
    {
        ISensorController objController;
        objController.setChannelID(1);
        objController.setVideoStreamModule(&objVideo);
        size_t nBefore = ispCalls().size();
        objController.init(objModule);
        check(setsOf(KEY_BRIGHTNESS, kBrightness, nBefore) == 1, "a new controller applies the stored brightness");
        int nValue = -1;
        check(objController.getParameter(KEY_BRIGHTNESS, nValue) && nValue == kBrightness,
              "a new controller finds the stored brightness");
        objController.uinit();
    }
}

}  // namespace

int main(int p_nArgc, char** p_ppArgv) {
    if (p_nArgc != 2) {
        std::fprintf(stderr, "usage: camera_port SAMPLE_TREE\n");
        return 2;
    }
    std::string strTemplate = (fs::temp_directory_path() / "camera-port-XXXXXX").string();
    std::vector<char> vecBuf(strTemplate.begin(), strTemplate.end());
    vecBuf.push_back('\0');
    if (!mkdtemp(vecBuf.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string strRoot = vecBuf.data();
    // The flash tree must exist before init.
    std::error_code ec;
    fs::copy(p_ppArgv[1], strRoot, fs::copy_options::recursive, ec);
    if (ec) {
        std::fprintf(stderr, "camera_port: cannot seed %s: %s\n", strRoot.c_str(), ec.message().c_str());
        fs::remove_all(strRoot, ec);
        return 1;
    }
    run(strRoot);
    fs::remove_all(strRoot, ec);
    std::printf("camera_port: %s\n", g_nFailures == 0 ? "all checks held" : "checks failed");
    return g_nFailures == 0 ? 0 : 1;
}
