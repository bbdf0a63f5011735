// SPDX-License-Identifier: Apache-2.0
// Command table of the host tool: one row per command, each a thin call of
// the library over the tool's session.
#pragma once
#include <memory>
#include <string>
#include <vector>
#include "sim/Session.h"
#include "ops/SensorOps.h"

// Results of a command (and the tool's exit status).
enum CtlResult {
    CTL_OK = 0,
    CTL_FAILED = 1,  // the library refused or failed the operation
    CTL_USAGE = 2,   // bad input
};

// What every command sees.
struct CtlContext {
    CtlSession* pSession = nullptr;
    std::string strError;  // one line, set by a command that does not succeed
    bool bJson = false;    // print data as JSON (--json before the command or among its arguments)
    // The operations over the session's controller, made for each command
    // (so each describes the controller afresh); see ctlOps().
    std::shared_ptr<SensorOps> pOps;
};

typedef int (*CtlCommandFn)(CtlContext& p_stCtx, const std::vector<std::string>& p_vecArgs);

struct CtlCommand {
    const char* szName;
    const char* szArgs;
    const char* szHelp;
    CtlCommandFn pfnRun;  // null: run by the tool's main (demo, shell, help)
};

// The table, ended by a row whose name is null.
const CtlCommand* ctlCommands();
// Row of the named command, or null.
const CtlCommand* findCtlCommand(const std::string& p_strName);
void printCtlUsage(const char* p_szProgram);
// Runs one command of the table on the context's session; sets strError
// when the result is not CTL_OK.
int runCtlCommand(CtlContext& p_stCtx, const std::string& p_strName, const std::vector<std::string>& p_vecArgs);

// Sets the context's error line and returns p_nResult.
int ctlFail(CtlContext& p_stCtx, int p_nResult, const std::string& p_strError);
// The operations of this command over the session's controller: the
// library's console lines muted unless verbose, the descriptors' range
// queries left out of the journal.
SensorOps& ctlOps(CtlContext& p_stCtx);
// A failed operation's line as the error: CTL_USAGE for bad input, else
// CTL_FAILED.
int ctlOpsFail(CtlContext& p_stCtx, const OpsResult& p_stResult);
