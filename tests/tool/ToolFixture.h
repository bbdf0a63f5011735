// SPDX-License-Identifier: Apache-2.0
// Runs the host tool's main over the sandbox root, seeded from the sample
// tree, and captures what it printed.
#pragma once
#include <sstream>
#include <string>
#include <vector>
#include "cli/Main.h"
#include "SensorFixture.h"

// Calls ctlMain in the test's own process and hands back its return code and both output streams
// as text, so one call yields all a test compares. Each run builds fresh arguments and input,
// while the runs of one test share the sandbox root, so a later run can read what an earlier one
// stored.
struct ToolRun {
    int nRc;
    std::string strOut;
    std::string strErr;
};

class ToolTest : public SandboxTest {
protected:
    ToolRun run(const std::vector<std::string>& p_vecArgs, const std::string& p_strInput = "") {
        std::vector<std::string> vecArgv = {"sensorctl", "--root", m_strRoot, "--seed", SENSOR_SAMPLE_DIR};
        vecArgv.insert(vecArgv.end(), p_vecArgs.begin(), p_vecArgs.end());
        std::istringstream objIn(p_strInput);
        // Both captures must end before the next run, because gtest allows one capture per stream
        // at a time.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        int nRc = ctlMain(vecArgv, objIn, false);
        std::string strOut = testing::internal::GetCapturedStdout();
        std::string strErr = testing::internal::GetCapturedStderr();
        return ToolRun{nRc, strOut, strErr};
    }

    static bool has(const std::string& p_strText, const std::string& p_strPart) {
        return p_strText.find(p_strPart) != std::string::npos;
    }
};
