// SPDX-License-Identifier: Apache-2.0
// Host tool: runs the image-sensor controller of one channel over the
// simulated platform in a work folder; see docs/host-tool.md.
#include <unistd.h>
#include <iostream>
#include <string>
#include <vector>
#include "cli/Main.h"

int main(int p_nArgc, char** p_ppArgv) {
    std::vector<std::string> vecArgv(p_ppArgv, p_ppArgv + p_nArgc);
    return ctlMain(vecArgv, std::cin, isatty(STDIN_FILENO) != 0);
}
