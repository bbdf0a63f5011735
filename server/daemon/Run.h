// SPDX-License-Identifier: Apache-2.0
// The daemon's life once its server is bound: serving in a thread of its
// own while the main thread waits for signals, SIGHUP reading the
// configuration again, SIGTERM stopping within a second and naming what
// no flush stored.
#pragma once
#include <functional>
#include <string>
#include <vector>
#include "daemon/Config.h"

class SensorOps;

// What the daemon does at each turn of its life.
struct DaemonLife {
    std::function<bool()> fnRun;     // serves until fnStop; false when serving failed
    std::function<void()> fnStop;    // from another thread: ends fnRun, every connection and stream
    std::function<void()> fnReload;  // SIGHUP, after the configuration was read again
};

// Runs p_stLife.fnRun in a thread and waits for the signals (blocked
// before with daemonBlockSignals()): SIGHUP calls fnReload, SIGTERM or
// SIGINT tells systemd STOPPING=1 and calls fnStop. Returns once fnRun
// ended: 0, or 1 when serving failed (which stops the daemon too).
int daemonServeUntilStopped(const DaemonLife& p_stLife);

// SIGHUP's reading: the configuration again, as it was found at the start
// (the same file and options). A configuration with a fault is refused
// whole (each fault logged) and p_stRunning stays. Otherwise the log
// settings take effect, a changed setting that needs a new start is logged
// as such and keeps its running value. True when the file read well.
bool daemonReloadConfig(const DaemonCommandLine& p_stLine, const std::vector<DaemonOption>& p_vecOptions,
                        const std::string& p_strDefaultFile, DaemonConfig& p_stRunning);

// SIGHUP's reading of the users file: logs how many users it holds, or
// why it cannot be used (then nobody logs in until it is mended). The
// server reads it again by itself whenever it changes.
void daemonReloadUsers(const std::string& p_strUsersFile);

// The keys of a channel whose values differ from its scheme file, as the
// stop names them: "brightness=62, saturation=40"; empty when none.
std::string daemonUnsavedText(SensorOps& p_objOps);
