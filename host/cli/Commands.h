// SPDX-License-Identifier: Apache-2.0
// Command table of the host tool: one row per command, each a thin call of
// the library over the tool's session.
#pragma once
#include <memory>
#include <string>
#include <vector>
#include "sim/Session.h"
#include "ops/SensorOps.h"

// Results of a command (and the tool's exit status; ctlExitStatuses() says
// what each means, for the usage, the man page and docs/host-tool.md).
enum CtlResult {
    CTL_OK = 0,
    CTL_FAILED = 1,   // the library, the ISP, a file or the console failed the operation
    CTL_USAGE = 2,    // bad usage: unknown command or option, wrong arguments
    CTL_REFUSED = 3,  // a value, key, scheme or file the controller does not take: nothing sent
    CTL_FOLDER = 4,   // the work folder cannot be written (its lock not taken): nothing changed
};

// What every command sees.
struct CtlContext {
    CtlSession* pSession = nullptr;
    std::string strError;  // one line, set by a command that does not succeed
    bool bJson = false;    // print data as JSON (--json before the command or among its arguments)
    // The operations over the session's controller, made for each command
    // (so each describes the controller afresh); see ctlOps().
    std::shared_ptr<SensorOps> pOps;
    // Set while a chain is checked before it runs: a command parses and
    // checks its arguments and values, then returns CTL_OK at ctlChecking()
    // without sending, writing or printing anything.
    bool bCheckOnly = false;
};

// True when the command is only being checked: it returns CTL_OK there.
inline bool ctlChecking(const CtlContext& p_stCtx) { return p_stCtx.bCheckOnly; }

typedef int (*CtlCommandFn)(CtlContext& p_stCtx, const std::vector<std::string>& p_vecArgs);

// What a command does to the work folder, for a folder it may not write.
enum class CtlWrites {
    Never,     // reads only: runs on a read-only folder
    Always,    // changes values or files
    WithArgs,  // show without arguments, set with one (scheme, mode, zoom, ...)
    Words,     // when its first argument is one of szWritingWords
};

// One row of the command table: everything the tool knows about a command.
// The usage, `help COMMAND`, `COMMAND --help`, the man page's COMMANDS
// section and the completion are all made from these rows.
struct CtlCommand {
    const char* szName;
    const char* szArgs;   // synopsis after the name
    const char* szHelp;   // one line
    CtlCommandFn pfnRun;  // null: run by the tool's main (demo, shell, help, users)
    CtlWrites eWrites;
    const char* szWritingWords;  // CtlWrites::Words: the first arguments that write
    bool bRemote;                // runs with --console
    // "--opt VALUE\tmeaning" lines: the command's own options (completed,
    // listed by its help, taken before global options of the same name).
    const char* szOptions;
    const char* szWords;    // words completed as its first argument ("show export ...")
    const char* szDetail;   // what it does, a paragraph or two (blank line between)
    const char* szExample;  // example lines, each a whole command line
};

// A global option (before or after the command).
struct CtlOption {
    const char* szName;   // "--root"
    const char* szAlias;  // "-q", or null
    const char* szValue;  // "DIR", or null for a flag
    const char* szHelp;
};

struct CtlExitStatus {
    int nStatus;
    const char* szMeaning;
};

// The table, ended by a row whose name is null.
const CtlCommand* ctlCommands();
// Row of the named command, or null.
const CtlCommand* findCtlCommand(const std::string& p_strName);
// The global options, ended by a row whose name is null.
const CtlOption* ctlGlobalOptions();
// The global option named p_strName (name or alias), or null.
const CtlOption* findCtlOption(const std::string& p_strName);
// The exit statuses, ended by a row whose status is negative.
const CtlExitStatus* ctlExitStatuses();
// Whether the command, with these arguments, may change the work folder.
bool ctlCommandWrites(const CtlCommand& p_stCmd, const std::vector<std::string>& p_vecArgs);
// Whether p_strWord is one of the command's own options.
bool ctlCommandTakes(const CtlCommand& p_stCmd, const std::string& p_strWord);
// The command's own option words, in table order.
std::vector<std::string> ctlCommandOptions(const CtlCommand& p_stCmd);

void printCtlUsage(const char* p_szProgram);
// The help of one command: synopsis, what it does, options, an example,
// the exit statuses. The same text for `help NAME` and `NAME --help`.
std::string ctlCommandHelp(const CtlCommand& p_stCmd);
// Whether the arguments ask for the command's help (--help or -h).
bool ctlAsksHelp(const std::vector<std::string>& p_vecArgs);
// A section of the man page as the tables give it ("OPTIONS", "COMMANDS",
// "EXIT STATUS"): the roff text from its .SH line to the next section.
std::string ctlManSection(const std::string& p_strSection);
// Runs one command of the table on the context's session; sets strError
// when the result is not CTL_OK.
int runCtlCommand(CtlContext& p_stCtx, const std::string& p_strName, const std::vector<std::string>& p_vecArgs);

// Whether the work folder's lock can be taken: without it the library
// stores nothing, so a command that writes does not run.
bool ctlFolderLockUsable();
// "the folder lock ... cannot be taken (...)" + p_strWhat + how to recover.
std::string ctlFolderLockText(const std::string& p_strWhat);

// Sets the context's error line and returns p_nResult.
int ctlFail(CtlContext& p_stCtx, int p_nResult, const std::string& p_strError);
// The operations of this command over the session's controller: the
// library's console lines muted unless verbose, the descriptors' range
// queries left out of the journal.
SensorOps& ctlOps(CtlContext& p_stCtx);
// A failed operation's line as the error: CTL_USAGE for bad input,
// CTL_REFUSED for an unknown key or a refused value, else CTL_FAILED.
int ctlOpsFail(CtlContext& p_stCtx, const OpsResult& p_stResult);
