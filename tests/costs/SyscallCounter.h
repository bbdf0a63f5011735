// SPDX-License-Identifier: Apache-2.0
// System calls of one piece of code, counted by the kernel: the code runs in
// a child process that this one traces (ptrace), so calls made inside the C
// library (stdio's own reads and stats) count as well as direct ones.
#pragma once
#include <functional>
#include <string>
#include <vector>

struct SyscallTrace {
    bool bTraced = false;     // false: tracing is not possible here (an emulator, a sandbox)
    std::vector<long> vecNr;  // the calls between start and end, in order
    std::string names() const;
};

// Runs p_fn in a traced child; only the calls p_fn makes are recorded.
SyscallTrace traceSyscalls(const std::function<void()>& p_fn);
