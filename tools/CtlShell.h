// SPDX-License-Identifier: Apache-2.0
// The interactive shell: one controller lives on while commands are read
// from a stream, one a line; scheme switches are shown as they happen.
#pragma once
#include <istream>
#include "CtlSession.h"

// Runs until "quit", "exit" or the end of the input. With a real-time
// session a watcher thread shows automatic scheme switches between
// commands. p_bPrompt prints a prompt before each line. Returns CTL_OK when
// every command succeeded, else CTL_FAILED.
int ctlRunShell(CtlSession& p_objSession, std::istream& p_objInput, bool p_bPrompt);
