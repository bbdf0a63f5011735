// SPDX-License-Identifier: Apache-2.0
/// \file
/// Shell-command runner and path test. The one command the system issues is
/// "rm -rf " with a glob pattern of scheme files.
#pragma once
#include "qvtypes.h"

/// Runs the command, waiting at most p_nTimeout seconds. 0 on success; the
/// library ignores the result.
PLATFORM_EXPORT int sy_system(const char* p_szCmd, int p_nTimeout);
/// access(2) on the system path: 0 when it exists (F_OK).
PLATFORM_EXPORT int sy_access(const char* p_szPath, int p_nMode);
