// SPDX-License-Identifier: Apache-2.0
// The daemon's log: lines with a level, to standard error or to syslog.
// Under systemd (standard error is the journal) each line carries the
// journal's "<N>" level prefix, so `journalctl -p warning` filters it.
#pragma once
#include <string>

// syslog's levels, by their numbers.
enum class DaemonLogLevel { Error = 3, Warning = 4, Notice = 5, Info = 6, Debug = 7 };

// "error", "warning", "notice", "info", "debug".
const char* daemonLogLevelName(DaemonLogLevel p_eLevel);
bool daemonParseLogLevel(const std::string& p_strText, DaemonLogLevel& p_eLevel);

// Lines below p_eLevel are dropped; with p_bSyslog they go to syslog
// (facility daemon) under p_strIdent, else to standard error. Call again
// to change either (SIGHUP re-reads them).
void daemonLogSetup(DaemonLogLevel p_eLevel, bool p_bSyslog, const std::string& p_strIdent);

// With syslog, the lines of the start go to standard error too, so who
// started the daemon sees why a start failed; daemonReady() ends that.
void daemonLogStarted();

// One line; thread-safe (each line is one write).
void daemonLog(DaemonLogLevel p_eLevel, const char* p_szFormat, ...) __attribute__((format(printf, 2, 3)));
