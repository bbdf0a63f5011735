// SPDX-License-Identifier: Apache-2.0
// The commands of the table (Commands.cpp), grouped by file.
#pragma once
#include <nlohmann/json.hpp>
#include "cli/Commands.h"
#include "SensorControls.h"

typedef std::vector<std::string> CtlArgs;

// StatusCommands.cpp
int cmdStatus(CtlContext& p_stCtx, const CtlArgs& p_vecArgs);
int cmdKeys(CtlContext& p_stCtx, const CtlArgs& p_vecArgs);
int cmdVersion(CtlContext& p_stCtx, const CtlArgs& p_vecArgs);
// The text of a status document (ctlJsonStatus), local or from a console.
std::string ctlStatusText(const nlohmann::json& p_objDoc);

// SaveCommands.cpp
int cmdFlush(CtlContext& p_stCtx, const CtlArgs& p_vecArgs);
int cmdRestore(CtlContext& p_stCtx, const CtlArgs& p_vecArgs);
int cmdDiscard(CtlContext& p_stCtx, const CtlArgs& p_vecArgs);
int cmdFactoryReset(CtlContext& p_stCtx, const CtlArgs& p_vecArgs);
// One warning line for each user scheme file that does not hold its
// scheme's layout (a damaged or cut file, which the library fills up with
// factory values): the file, what is wrong, how to mend it.
std::vector<std::string> ctlDamagedSchemeFiles(CtlContext& p_stCtx);
// The keys of the current scheme whose value differs from its file.
std::vector<u32> ctlUnsavedKeys(CtlContext& p_stCtx);
// "2 changes to scheme 0 are not stored (brightness, wb_mode): ..." with
// how to store them; empty when nothing is unsaved.
std::string ctlUnsavedNote(CtlContext& p_stCtx);

// ValueCommands.cpp
int cmdList(CtlContext& p_stCtx, const CtlArgs& p_vecArgs);
int cmdGet(CtlContext& p_stCtx, const CtlArgs& p_vecArgs);
int cmdSet(CtlContext& p_stCtx, const CtlArgs& p_vecArgs);
int cmdSetParams(CtlContext& p_stCtx, const CtlArgs& p_vecArgs);
int cmdParams(CtlContext& p_stCtx, const CtlArgs& p_vecArgs);
// The descriptors of the session's controller (library output muted unless
// verbose); false with the error set.
bool ctlDescribe(CtlContext& p_stCtx, SensorControlSet& p_stSet);

// SchemeRowCommands.cpp
int cmdSchemes(CtlContext& p_stCtx, const CtlArgs& p_vecArgs);

// SwitchCommands.cpp
int cmdScheme(CtlContext& p_stCtx, const CtlArgs& p_vecArgs);
int cmdMode(CtlContext& p_stCtx, const CtlArgs& p_vecArgs);
int cmdPass(CtlContext& p_stCtx, const CtlArgs& p_vecArgs);
int cmdDayNight(CtlContext& p_stCtx, const CtlArgs& p_vecArgs);

// SimCommands.cpp
int cmdSimDayNight(CtlContext& p_stCtx, const CtlArgs& p_vecArgs);
int cmdSimClock(CtlContext& p_stCtx, const CtlArgs& p_vecArgs);
int cmdSimRange(CtlContext& p_stCtx, const CtlArgs& p_vecArgs);

// StyleCommands.cpp
int cmdStyle(CtlContext& p_stCtx, const CtlArgs& p_vecArgs);
int cmdRange(CtlContext& p_stCtx, const CtlArgs& p_vecArgs);
// The keys whose ranges the controller answers, "49 50 82 1537", from the
// key definitions.
std::string ctlRangedKeysText();

// LensCommands.cpp
int cmdLens(CtlContext& p_stCtx, const CtlArgs& p_vecArgs);
int cmdZoom(CtlContext& p_stCtx, const CtlArgs& p_vecArgs);
int cmdFocus(CtlContext& p_stCtx, const CtlArgs& p_vecArgs);
int cmdFocusMode(CtlContext& p_stCtx, const CtlArgs& p_vecArgs);

// SnapshotCommand.cpp
int cmdSnapshot(CtlContext& p_stCtx, const CtlArgs& p_vecArgs);

// SimulateCommand.cpp
int cmdSimulate(CtlContext& p_stCtx, const CtlArgs& p_vecArgs);

// ServeCommand.cpp
int cmdServe(CtlContext& p_stCtx, const CtlArgs& p_vecArgs);

// Shared argument checks: false (with the context's error set) when the
// count is outside [p_nMin, p_nMax].
bool ctlArgCount(CtlContext& p_stCtx, const CtlArgs& p_vecArgs, size_t p_nMin, size_t p_nMax, const char* p_szUsage);
// A key argument in any name form; false with the error set.
bool ctlKeyArg(CtlContext& p_stCtx, const std::string& p_strArg, u32& p_nKey);
// An int argument named p_szWhat; false with the error set.
bool ctlIntArg(CtlContext& p_stCtx, const std::string& p_strArg, const char* p_szWhat, int& p_nOut);
// A refused value's line, as set words it for every front end: result as
// OpsRefusal::strResult.
std::string ctlRefusalText(const std::string& p_strResult, const std::string& p_strMessage);
typedef std::vector<std::vector<std::string>> CtlChain;
// "step 2 of 3 (set wb_mode=Bogus): " for a chain, empty for one command.
std::string ctlChainStep(const CtlChain& p_vecChain, size_t p_nStep);
// What a failure of step p_nStep adds: which steps before it took effect.
std::string ctlChainDone(const CtlChain& p_vecChain, size_t p_nStep);
// What a command did or read: with --json the document (the schema number
// added), else the text, on standard output.
void ctlReport(CtlContext& p_stCtx, nlohmann::json p_objDoc, const std::string& p_strText);
