// SPDX-License-Identifier: Apache-2.0
/// \file
/// What a program that uses the POSIX services as they are may set.
///
/// The library names the system's absolute paths ("/mnt/mtd/...", "/hd1/...").
/// On a camera they are the real paths. A program may instead keep the whole
/// tree under one folder of its own (a test bench, an emulator): it says so
/// with setRoot(). Nothing else sets a root: there is no environment variable
/// and no default folder.
#pragma once
#include <string>
#include "qvtypes.h"

namespace posixplatform {

/// Takes every system path under p_strRoot ("" or "/": the real paths).
/// Set it before the first controller is created.
PLATFORM_EXPORT void setRoot(const std::string& p_strRoot);
/// The folder set by setRoot(), "/" when none was set.
PLATFORM_EXPORT std::string root();
/// The path the process opens for a system path: under the root, ".."
/// never climbing above it. A relative path is taken as it is.
PLATFORM_EXPORT std::string hostPath(const char* p_szSysPath);
/// For a write: true when the folder of p_strHostPath (a host path), with
/// the links of its existing part resolved, lies inside root(). Otherwise
/// the refusal is told on standard error and the result is false. Always
/// true when the root is "/".
PLATFORM_EXPORT bool insideRoot(const std::string& p_strHostPath);

}  // namespace posixplatform
