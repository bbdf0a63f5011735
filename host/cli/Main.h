// SPDX-License-Identifier: Apache-2.0
// The tool's entry: global options, a chain of commands joined by "+", and
// the demo and shell modes. sensorctl.cpp hands it the process's arguments;
// tests call it with their own.
#pragma once
#include <istream>
#include <string>
#include <vector>
#include "ops/Owner.h"
#include "sim/Session.h"

struct CtlOptions {
    CtlSettings stSettings;
    bool bRootGiven = false;   // --root or $SENSOR_ROOT
    bool bInstant = false;     // shell with instant waits and manual passes
    bool bRootOption = false;  // --root itself
    bool bSeedGiven = false;   // --seed
    bool bHelp = false;
    bool bCommandGiven = false;  // a command on the line (else status)
    bool bVersion = false;
    bool bJson = false;                              // every data command prints JSON
    std::string strListFlag;                         // -l, -L or --all: the list command
    std::string strConsole;                          // --console URL: the commands go to that console
    std::vector<std::vector<std::string>> vecChain;  // commands with their arguments
};

// This process's hold on its work folder (a writing chain, the shell,
// serve): serve announces its address in it.
OpsFolderOwner& ctlFolderOwner();

// Parses p_vecArgv (program name first). CTL_OK, or CTL_USAGE with p_strError set.
int ctlParseOptions(const std::vector<std::string>& p_vecArgv, CtlOptions& p_stOpt, std::string& p_strError);
// "1.0.0": the project's version.
const char* ctlVersion();
// Runs the tool; p_objInput feeds the shell, p_bTerminal shows its prompt.
// Returns the exit status; a failure is one line "sensorctl: ..." on stderr.
int ctlMain(const std::vector<std::string>& p_vecArgv, std::istream& p_objInput, bool p_bTerminal);
