// SPDX-License-Identifier: Apache-2.0
// The tool's work folder: a sandbox file-system root for the simulated
// platform, seeded from a sample flash tree on first use.
#pragma once
#include <string>

// Root used without --root: $SENSOR_ROOT when set, else a per-user folder
// ($XDG_STATE_HOME/sensorctl or ~/.local/state/sensorctl); empty when
// neither can be found.
std::string ctlDefaultRoot();
// The sample flash tree: the installed copy beside the tool, else the one of
// the source tree the tool was built from; empty when neither exists.
std::string ctlFindSample();

// Creates p_strRoot if needed. A seed is copied into it when p_bForceSeed is
// set (an explicit --seed; a missing seed folder is then an error) or when
// the root is new or empty (first use). False with p_strError set on failure.
// Refuses "/" as root: the tool never works on the real file system.
bool prepareWorkspace(const std::string& p_strRoot, const std::string& p_strSeed, bool p_bForceSeed,
                      std::string& p_strError);
// Sets the device type in the root's machineinfo.ini, keeping its other
// lines (the file is created when missing).
bool writeDeviceType(const std::string& p_strRoot, int p_nDeviceType, std::string& p_strError);
// Writes the debug switch file of the root: level, abort switch off.
bool writeDebugLevel(const std::string& p_strRoot, int p_nLevel, std::string& p_strError);
