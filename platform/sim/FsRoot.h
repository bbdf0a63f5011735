// SPDX-License-Identifier: Apache-2.0
// File-system root. The library keeps the system's absolute paths; the
// platform maps each one under this root: "/" on a camera, a sandbox folder
// on a host. The root comes from the simulator (sim::setRoot) or, when none
// was set, from the environment variable SENSOR_ROOT, else "/".
#pragma once
#include <string>
#include "qvtypes.h"

namespace fsroot {
std::string root();
void setRoot(const std::string& p_strRoot);
// "/mnt/mtd/x" -> "<root>/mnt/mtd/x". A relative path is taken as is.
std::string map(const std::string& p_strSysPath);
std::string map(const char* p_szSysPath);
}  // namespace fsroot
