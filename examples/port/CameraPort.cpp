// SPDX-License-Identifier: Apache-2.0
// A small camera application that loads the host-mode library: its own ISP
// entry (IspRecorder.cpp), the POSIX services for the rest, a video module
// of its own, and the flash tree under a temporary root it chooses.
//
//   camera_port SAMPLE_TREE     (POSIX services: the tree is copied under a new root)
//   camera_port                 (a vendor's platform: the board's own flash tree)
//
// It initialises a controller, changes a setting, stores it, shuts down,
// then checks that a new controller finds the stored value and hands it to
// the ISP. On the board's tree the setting is put back afterwards. Exit
// status 0 when every check held.
#include <sensorcontroller/ISensorController.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <list>
#include <string>
#include <vector>
#if PORT_POSIX_ROOT
#include <sensorcontroller/PosixPlatform.h>
#endif
#if PORT_OWN_ISP
#include "IspRecorder.h"
#endif
#if PORT_SYNC_CHECK
#include "SyncRecorder.h"
#endif

namespace fs = std::filesystem;

namespace {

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

#if PORT_OWN_ISP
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
size_t ispCallCount() { return ispCalls().size(); }
#endif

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

#if PORT_SYNC_CHECK
// The folder of the scheme files as the kernel names it, under p_strRoot
// ("" on the board).
std::string schemeFolder(const std::string& p_strRoot) {
    std::error_code ec;
    fs::path objFolder = fs::weakly_canonical(p_strRoot + "/mnt/mtd/code/config_file", ec);
    return ec ? p_strRoot + "/mnt/mtd/code/config_file" : objFolder.string();
}
#endif

// Stores p_nValue as the brightness of scheme 0 and reads it back through a
// new controller; the value stored before.
int storeAndReadBack(const ModuleConfigure& p_objModule, const VideoStreamModule& p_objVideo, int p_nValue,
                     const std::string& p_strRoot) {
    int nOld = -1;
    {
        ISensorController objController;
        objController.setChannelID(1);
        objController.setVideoStreamModule(&p_objVideo);
        check(objController.init(p_objModule) && objController.getSensorStatus() == 1, "init");
        objController.getParameter(KEY_BRIGHTNESS, nOld);
#if PORT_OWN_ISP
        size_t nBefore = ispCallCount();
#endif
        check(objController.setParameter(KEY_BRIGHTNESS, p_nValue, true) == 0, "setParameter");
#if PORT_OWN_ISP
        check(setsOf(KEY_BRIGHTNESS, p_nValue, nBefore) == 1, "the ISP received the new brightness once");
#endif
#if PORT_SYNC_CHECK
        clearSyncCalls();
#endif
        check(objController.flush() == 0, "flush");
#if PORT_SYNC_CHECK
        // A store reaches the flash: the new file is synced, then its folder.
        const std::string strFolder = schemeFolder(p_strRoot);
        check(fileThenFolderSynced(syncCalls(), strFolder + "/sensor0.cfg", strFolder),
              "flush synced the scheme file, then its folder (fsync or fdatasync)");
#else
        (void)p_strRoot;
#endif
        objController.uinit();
    }
    {
        ISensorController objController;
        objController.setChannelID(1);
        objController.setVideoStreamModule(&p_objVideo);
#if PORT_OWN_ISP
        size_t nBefore = ispCallCount();
#endif
        objController.init(p_objModule);
#if PORT_OWN_ISP
        check(setsOf(KEY_BRIGHTNESS, p_nValue, nBefore) == 1, "a new controller applies the stored brightness");
#endif
        int nValue = -1;
        check(objController.getParameter(KEY_BRIGHTNESS, nValue) && nValue == p_nValue,
              "a new controller finds the stored brightness");
        objController.uinit();
    }
    return nOld;
}

int run(const std::string& p_strRoot) {
    CameraVideo objVideo;
    ModuleConfigure objModule;
    check(moduleOfMachine(objModule), "the module of this machine is found in the flash tree");
    // A value the style's default is not, so the stored one is told apart.
    int nOld = storeAndReadBack(objModule, objVideo, 61, p_strRoot);
    if (p_strRoot.empty()) {
        // The board's own tree: its setting is put back.
        if (nOld >= 0 && nOld != 61) storeAndReadBack(objModule, objVideo, nOld, p_strRoot);
    } else {
        check(fs::is_regular_file(p_strRoot + "/mnt/mtd/code/config_file/sensor0.cfg"),
              "the scheme file lies under the program's root");
    }
    std::printf("camera_port: %s\n", g_nFailures == 0 ? "all checks held" : "checks failed");
    return g_nFailures == 0 ? 0 : 1;
}

}  // namespace

int main(int p_nArgc, char** p_ppArgv) {
#if PORT_POSIX_ROOT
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
    // The one place the program says where the flash tree is.
    posixplatform::setRoot(strRoot);
    int nResult = run(strRoot);
    fs::remove_all(strRoot, ec);
    return nResult;
#else
    (void)p_ppArgv;
    if (p_nArgc != 1) {
        std::fprintf(stderr, "usage: camera_port\n");
        return 2;
    }
    return run(std::string());
#endif
}
