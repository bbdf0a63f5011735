#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Main job: builds the host tool and runs its scripted demonstration in a
# fresh work folder seeded from sample/: a first run writing the scheme
# files, a change saved and found again, day/night and time-window scheme
# switches, the trimmed UI style and a factory reset, each step with what
# the simulated ISP received.
#
#   bash scripts/run.sh                      # the demo
#   bash scripts/run.sh --channel 2          # options go to sensorctl, still the demo
#   bash scripts/run.sh keys exposure        # a command instead of the demo
#   bash scripts/run.sh set 34=60 + flush    # (the work folder is fresh every run)
#   bash scripts/run.sh serve                # the daemon sensord over the simulator:
#   bash scripts/run.sh serve --port 8081    #   console and ONVIF on 127.0.0.1:8080, its options after
# shellcheck source=scripts/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

BUILD_DIR="$REPO_ROOT/build"
WORK_DIR="$BUILD_DIR/work"

# True when the arguments name a command, not only options; the options
# that take a value are sensorctl's.
has_command() {
    while [ "$#" -gt 0 ]; do
        case "$1" in
            --root|--seed|--channel|--device-type|--debug|--clock|--dn) shift 2 || return 1 ;;
            --) [ "$#" -gt 1 ]; return ;;
            -*) shift ;;
            *) return 0 ;;
        esac
    done
    return 1
}

need_packages "${BASE_PACKAGES[@]}"
configure_build "$BUILD_DIR" -DCMAKE_BUILD_TYPE="$BUILD_TYPE"
if [ "${1:-}" = serve ]; then
    # The simulated day of the console runs sensorctl: both are built.
    build "$BUILD_DIR" sensord sensorctl
    shift
    rm -rf "$WORK_DIR"
    mkdir -p "$WORK_DIR"
    log "sensord --root $WORK_DIR $* (Ctrl-C stops it)"
    exec "$BUILD_DIR/bin/sensord" --root "$WORK_DIR" "$@"
fi
build "$BUILD_DIR" sensorctl

rm -rf "$WORK_DIR"
mkdir -p "$WORK_DIR"
args=("$@")
has_command "$@" || args+=(demo)
log "sensorctl ${args[*]} in $WORK_DIR"
"$BUILD_DIR/bin/sensorctl" --root "$WORK_DIR" --seed "$REPO_ROOT/sample" "${args[@]}"
