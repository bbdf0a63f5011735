// SPDX-License-Identifier: Apache-2.0
// Shell-command runner and path test. No shell is started: the one command
// the system issues ("rm -rf " with a glob pattern) is carried out directly
// under the file-system root; every other command is refused.
#pragma once
#include "qvtypes.h"

// 0 on success; nonzero with a message on standard error when refused.
PLATFORM_EXPORT int sy_system(const char* p_szCmd, int p_nTimeout);
// access(2) on the mapped path.
PLATFORM_EXPORT int sy_access(const char* p_szPath, int p_nMode);
