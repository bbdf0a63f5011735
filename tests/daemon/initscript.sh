#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# The init script started, asked and stopped as an init system would, with
# the daemon over a fresh work folder on a free loopback port:
#   sh initscript.sh INIT_SCRIPT SENSORD [SHELL]
# SHELL runs the script (default sh; busybox sh where BusyBox is).
set -u
init="$1"
sensord="$2"
shell="${3:-sh}"
tmp="$(mktemp -d)"
cleanup() {
    if [ -r "$tmp/sensord.pid" ]; then kill -TERM "$(cat "$tmp/sensord.pid")" 2>/dev/null; fi
    rm -rf "$tmp"
}
trap cleanup EXIT
export SENSORD="$sensord" SENSORD_DEFAULTS="$tmp/no-defaults" SENSORD_PIDFILE="$tmp/sensord.pid"
export SENSORD_CONFIG="$tmp/sensord.conf"
cat >"$SENSORD_CONFIG" <<CONF
[server]
listen = 127.0.0.1
port = 0
[camera]
root = $tmp/work
[onvif]
discovery = no
CONF

n=0
fail() {
    echo "not ok - $*"
    for f in "$tmp"/*.out; do [ -f "$f" ] && sed "s|^|# $(basename "$f"): |" "$f"; done
    exit 1
}
pass() { n=$((n + 1)); echo "ok $n - $*"; }
# Ended and not reaped yet (this test is not its parent) counts as ended.
alive() {
    kill -0 "$1" 2>/dev/null || return 1
    state="$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null)"
    [ "${state%% *}" != Z ]
}
run() { # run NAME ARGS...: the script's output in NAME.out, its status in $rc
    out="$tmp/$1.out"
    shift
    $shell "$init" "$@" >"$out" 2>&1
    rc=$?
}

run status0 status
[ "$rc" -eq 3 ] || fail "status before start exits 3, not $rc"
pass "status: not running (3)"

run start start
[ "$rc" -eq 0 ] || fail "start exits $rc"
pid="$(cat "$SENSORD_PIDFILE")" || fail "no pid file after start"
alive "$pid" || fail "the pid file names no running process"
grep -q "http://127.0.0.1:[0-9]*/" "$tmp/start.out" || fail "start returned before the daemon served"
pass "start: serving once it returns (pid $pid)"

run status1 status
[ "$rc" -eq 0 ] && grep -q "running (pid $pid)" "$tmp/status1.out" || fail "status of a running daemon"
run start2 start
[ "$rc" -eq 0 ] && grep -q "already running" "$tmp/start2.out" || fail "a second start"
[ "$(cat "$SENSORD_PIDFILE")" = "$pid" ] || fail "a second start replaced the pid file"
pass "status: running; a second start leaves it be"

run reload reload
[ "$rc" -eq 0 ] || fail "reload exits $rc"
alive "$pid" || fail "the daemon ended on reload"
pass "reload: still running"

run stop stop
[ "$rc" -eq 0 ] || fail "stop exits $rc"
alive "$pid" && fail "the daemon still runs after stop"
[ ! -e "$SENSORD_PIDFILE" ] || fail "the pid file stays after stop"
run status2 status
[ "$rc" -eq 3 ] || fail "status after stop exits 3, not $rc"
run stop2 stop
[ "$rc" -eq 0 ] || fail "stopping a stopped daemon exits $rc"
pass "stop: ended, pid file gone, status 3"

printf '[server]\nlisten = 127.0.0.1\nport = 99999\n' >"$SENSORD_CONFIG"
run bad start
[ "$rc" -ne 0 ] || fail "start with a bad configuration succeeded"
grep -q "sensord.conf:3: \[server\] port = 99999" "$tmp/bad.out" || fail "the failed start does not say why"
[ ! -e "$SENSORD_PIDFILE" ] || fail "a failed start left a pid file"
pass "start with a bad configuration fails, naming the line"

# As root (CI): it leaves root for the configured user once bound, its files
# that user's; and it refuses root on a work folder anybody may write.
nobody_uid="$(id -u nobody 2>/dev/null)"
if [ "$(id -u)" -eq 0 ] && [ -n "$nobody_uid" ]; then
    chmod 755 "$tmp"
    mkdir -p "$tmp/owned"
    chown nobody "$tmp/owned"
    printf '[server]\nlisten = 127.0.0.1\nport = 0\n[camera]\nroot = %s\n[onvif]\ndiscovery = no\n[service]\nuser = nobody\n' \
        "$tmp/owned" >"$SENSORD_CONFIG"
    run user start
    [ "$rc" -eq 0 ] || fail "start as root with user nobody exits $rc"
    pid="$(cat "$SENSORD_PIDFILE")"
    uid="$(sed -n 's/^Uid:[[:space:]]*\([0-9]*\).*/\1/p' "/proc/$pid/status")"
    [ "$uid" = "$nobody_uid" ] || fail "the daemon runs as uid $uid, not nobody's $nobody_uid"
    stray="$(find "$tmp/owned" ! -user nobody)"
    [ -z "$stray" ] || fail "files of the work folder not nobody's: $stray"
    run user-stop stop
    [ "$rc" -eq 0 ] || fail "stop of the daemon run as nobody exits $rc"
    pass "root binds, then runs as nobody; every file of the work folder nobody's"

    mkdir -m 777 "$tmp/open"
    chmod 777 "$tmp/open"
    printf '[server]\nlisten = 127.0.0.1\nport = 0\n[camera]\nroot = %s\n' "$tmp/open" >"$SENSORD_CONFIG"
    run open start
    [ "$rc" -ne 0 ] || fail "root started on a world-writable work folder"
    grep -q "refusing to run as root on the world-writable work folder" "$tmp/open.out" || fail "the refusal does not say why"
    pass "root refuses a world-writable work folder"
fi

echo "1..$n"
