// SPDX-License-Identifier: Apache-2.0
// Sandbox fixture: every test runs over a fresh temporary file-system root
// and a fresh simulator (instant waits, manual threads, instant syncs).
#pragma once
#include <gtest/gtest.h>
#include <sys/types.h>
#include <string>
#include <vector>
#include "ISensorController.h"
#include "Simulator.h"

// System path of scheme file N (the thermal channel's with p_bThermal).
std::string schemeFile(int p_nScheme, bool p_bThermal = false);

// Waits for a child process: its exit code, 128 + the signal that ended it,
// or -1 when p_nPid is no child of this process.
int waitChild(pid_t p_nPid);

class SandboxTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Host path of a system path under the sandbox root.
    std::string path(const std::string& p_strSys) const;
    void writeFile(const std::string& p_strSys, const std::string& p_strContent) const;
    std::string readFile(const std::string& p_strSys) const;
    bool exists(const std::string& p_strSys) const;
    void removeFile(const std::string& p_strSys) const;

    // Debug switch file; level and abort switch.
    void writeSwitch(int p_nLevel, int p_nAbort = 0) const;
    // machineinfo.ini with the given device type and hardware model/code.
    void writeMachineInfo(int p_nDeviceType, const std::string& p_strModel = "Hi3516AV100",
                          const std::string& p_strCode = "IPC-A100") const;
    // Copies the sample flash tree (sample/) into the sandbox root.
    void copySample() const;

    // Runs p_fn with stdout captured and returns what it printed.
    template <typename F>
    static std::string captured(F p_fn) {
        testing::internal::CaptureStdout();
        p_fn();
        return testing::internal::GetCapturedStdout();
    }

    static bool has(const std::string& p_strOut, const std::string& p_strText) {
        return p_strOut.find(p_strText) != std::string::npos;
    }

    // Scheme rows as stored on flash.
    std::vector<KeyVal> readRows(const std::string& p_strSys) const;
    void writeRows(const std::string& p_strSys, const std::vector<KeyVal>& p_vecRows) const;

    std::string m_strSandbox;  // the temporary folder; removed after the test
    std::string m_strRoot;     // the simulated file-system root, inside the sandbox
};

// Reads and writes the controller's private record for tests.
struct SensorControllerProbe {
    static u32 flags(ISensorController& c) { return c.m_nFlags.load(); }
    static void setFlags(ISensorController& c, u32 v) { c.m_nFlags.store(v); }
    static int cameraId(ISensorController& c) { return c.m_nCameraID; }
    static int curScheme(ISensorController& c) { return c.m_nCurScheme.load(); }
    static int lastScheme(ISensorController& c) { return c.m_nLastScheme.load(); }
    static void setCurScheme(ISensorController& c, int v) { c.m_nCurScheme.store(v); }
    static void setLastScheme(ISensorController& c, int v) { c.m_nLastScheme.store(v); }
    static int paramMode(ISensorController& c) { return c.m_nParamMode.load(); }
    static u32 keyValSum(ISensorController& c) { return c.m_nKeyValSum; }
    static u32 keyCmdNum(ISensorController& c) { return c.m_nKeyCmdNum; }
    static u32 schemeSum(ISensorController& c) { return c.m_stSysConf.nSchemeSum; }
    static KeyVal** rows(ISensorController& c) { return c.m_ppUserKeyVal; }
    static KeyVal* factoryRow(ISensorController& c) { return c.m_pFctKeyVal; }
    static KeyVal* tmpRow(ISensorController& c) { return c.m_pstKeyValTmp; }
    static KeyVal* workRow(ISensorController& c) { return c.m_pstKeyValWork; }
    static keycmd* keyCmdMap(ISensorController& c) { return c.m_pKeyCmdMap; }
    static SysConfig& sysConf(ISensorController& c) { return c.m_stSysConf; }
    static bool lprMode(ISensorController& c) { return c.m_bLprMode; }
    static void setLprMode(ISensorController& c, bool v) { c.m_bLprMode = v; }
    static bool scheduleMode(ISensorController& c) { return c.m_bScheduleMode.load(); }
    static bool dnSchemeMode(ISensorController& c) { return c.m_bDNSchemeMode.load(); }
    static void setScheduleMode(ISensorController& c, bool v) { c.m_bScheduleMode.store(v); }
    static void setDNSchemeMode(ISensorController& c, bool v) { c.m_bDNSchemeMode.store(v); }
    static int lastSchedule(ISensorController& c) { return c.m_nLastSchedule.load(); }
    static void setLastSchedule(ISensorController& c, int v) { c.m_nLastSchedule.store(v); }
    static GThread* thread(ISensorController& c) { return c.m_pSensorThread; }
    static QVMutex& mutex(ISensorController& c) { return c.m_objMutex; }
    static const VideoStreamModule* video(ISensorController& c) { return c.m_pVideoStreamModule; }
    static u32 version(ISensorController& c) { return c.m_nVersion; }
    // The map as init builds it (the library's builder is no exported name):
    // the key-command table in a zeroed block of the larger of the table's
    // length and m_nKeyCmdNum entries, which becomes the table's length.
    static void buildKeyCmdMap(ISensorController& c);

    // Gives an uninitialised controller hand-made rows (nSchemeSum user rows
    // plus the factory row, each a copy of p_vecRow) and the key-command
    // map, so dispatch can be tested without init. Freed by freeRows().
    static void installRows(ISensorController& c, u32 p_nSchemeSum, const std::vector<KeyVal>& p_vecRow);
    static void freeRows(ISensorController& c);
};
