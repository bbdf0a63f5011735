// SPDX-License-Identifier: Apache-2.0
// What makes the daemon a service: the stop and reload signals, readiness
// as systemd (the notify socket) and a SysV/BusyBox init script (a start
// that returns once serving, a pid file) expect it, and leaving root once
// the ports are bound. docs/daemon.md says how an init system uses them.
#pragma once
#include <sys/types.h>
#include <string>

enum class DaemonSignal { Stop, Reload };

// Blocks SIGTERM, SIGINT and SIGHUP in the calling thread, so in every
// thread it starts after; ignores SIGPIPE (a client gone is an error of a
// write, not the end of the daemon). Call first, before any thread starts.
void daemonBlockSignals();
// Waits for the next of those signals: SIGTERM and SIGINT stop, SIGHUP
// reloads.
DaemonSignal daemonWaitSignal();

// Sends one state ("READY=1", "RELOADING=1", "STOPPING=1", "STATUS=...")
// to systemd's notify socket ($NOTIFY_SOCKET, a path or "@abstract"); does
// nothing when the variable is unset. False when it is set and the send failed.
bool daemonNotify(const std::string& p_strState);

// --background: forks; the parent waits until the child calls
// daemonReady() (it exits 0) or ends first (it exits with the child's
// status, 1 for a signal), so an init script's start returns once the
// daemon serves, or fails with its error on standard error. Only the child
// returns; it has its own session and standard input from /dev/null.
// Call before any thread starts.
bool daemonDetach(std::string& p_strError);

// Writes the pid file (nothing for an empty path) whole or not at all. As
// root, before leaving it: /var/run is root's.
bool daemonWritePidFile(const std::string& p_strPidFile, std::string& p_strError);

// Serving: tells systemd READY=1 and releases a waiting parent.
void daemonReady();
// The pid file goes with the process (only when it still names this one,
// and the process may: else the init script removes it).
void daemonRemovePidFile(const std::string& p_strPidFile);

// Running as root on a folder others may write is refused: any local user
// could plant links there that root then writes through. p_bAsRoot: the
// daemon stays root (no user to switch to).
bool daemonCheckWorkFolder(const std::string& p_strFolder, bool p_bAsRoot, std::string& p_strError);
// True when the process will run as root: root now and no user to become.
bool daemonStaysRoot(const std::string& p_strUser);

// Started as root with a user to become: files are made as that user
// from now on (the effective user and group), while root can still bind
// the ports; daemonActAsRoot() takes the effective root back for that. So
// the work folder's files belong to the user the daemon later runs as.
// Nothing to do for an empty user or when not root.
bool daemonActAs(const std::string& p_strUser, const std::string& p_strGroup, std::string& p_strError);
bool daemonActAsRoot(std::string& p_strError);

// A file the server made while root (binding), given to p_strUser and
// p_strGroup as every other file of the work folder is. Nothing to do
// for an empty user, a missing file, or when not root.
bool daemonGiveToUser(const std::string& p_strFile, const std::string& p_strUser, const std::string& p_strGroup,
                      std::string& p_strError);

// Becomes p_strUser (name or number) with p_strGroup (its own group when
// empty) and only that group; nothing to do for an empty user. Checked:
// root cannot be regained. Not root and another user asked: false.
bool daemonDropPrivileges(const std::string& p_strUser, const std::string& p_strGroup, std::string& p_strError);
