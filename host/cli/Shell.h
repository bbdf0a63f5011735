// SPDX-License-Identifier: Apache-2.0
// The interactive shell: one controller lives on while commands are read,
// one a line; scheme switches are shown as they happen. At a terminal the
// line is edited with libedit (history, completion of commands, keys and
// menu items); from a script, errors name the script's line.
#pragma once
#include <istream>
#include <string>
#include "sim/Session.h"

struct CtlShellInput {
    std::istream* pInput = nullptr;  // the lines when not at a terminal
    bool bTerminal = false;          // standard input is a terminal: libedit
    std::string strName;             // the script's name ("" for standard input)
    bool bJson = false;              // --json for every command
};

// Runs until "quit", "exit" or the end of the input. With a real-time
// session a watcher thread shows automatic scheme switches between
// commands. Returns CTL_OK when every command succeeded, else CTL_FAILED.
int ctlRunShell(CtlSession& p_objSession, const CtlShellInput& p_stInput);
// File of the shell's history: $SENSORCTL_HISTORY, else
// ~/.sensorctl_history; empty when neither is known.
std::string ctlHistoryFile();
