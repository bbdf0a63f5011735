# SPDX-License-Identifier: Apache-2.0
# shellcheck shell=bash
# Its variables are read by the scripts that source it.
# shellcheck disable=SC2034
# Shared helpers of the build scripts: sourced, never run on its own.
# Everything is relative to the repository root, so a fresh clone works from
# any folder.

set -euo pipefail

REPO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# Parallel jobs of builds and ctest; machines are shared, so SENSOR_JOBS lowers it.
JOBS="${SENSOR_JOBS:-$(nproc 2>/dev/null || echo 2)}"
case "$JOBS" in
    '' | *[!0-9]* | 0) printf 'error: SENSOR_JOBS must be a positive number, not "%s"\n' "$JOBS" >&2; exit 1 ;;
esac
# Build type of the host builds (SENSOR_BUILD_TYPE=Debug to debug a failure).
BUILD_TYPE="${SENSOR_BUILD_TYPE:-RelWithDebInfo}"
export DEBIAN_FRONTEND=noninteractive

# Base packages every build needs.
BASE_PACKAGES=(cmake g++ make pkg-config libgtest-dev libgmock-dev libtinyxml-dev nlohmann-json3-dev libedit-dev libcpp-httplib-dev libssl-dev python3-xmlschema
    python3-jsonschema libturbojpeg0-dev libjpeg-turbo-progs libinih-dev busybox)

log() { printf '\n==> %s\n' "$*"; }
die() { printf 'error: %s\n' "$*" >&2; exit 1; }

NATIVE_ARCH="$(dpkg --print-architecture 2>/dev/null || echo unknown)"

# A bare name means the native (or architecture-independent) package, even
# when another architecture's copy is installed too; "name:arch" means that one.
pkg_installed() {
    local want
    case "$1" in
        *:*) want="${1##*:}" ;;
        *) want="$NATIVE_ARCH" ;;
    esac
    local status
    status="$(dpkg-query -W -f='${db:Status-Status} ${Architecture}\n' "$1" 2>/dev/null || true)"
    grep -Eq "^installed ($want|all)\$" <<<"$status"
}

APT_UPDATED=0
# Installs the packages that are missing; a machine that has them all is left
# untouched (no update, no install).
need_packages() {
    local missing=() p
    for p in "$@"; do
        pkg_installed "$p" || missing+=("$p")
    done
    [ "${#missing[@]}" -eq 0 ] && return 0
    command -v apt-get >/dev/null || die "missing packages and no apt-get: ${missing[*]}"
    log "installing ${missing[*]}"
    if [ "$APT_UPDATED" -eq 0 ]; then
        apt-get update -qq
        APT_UPDATED=1
    fi
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# configure_build DIR [cmake args...]: configures (re-using an existing
# cache for what it found, compilers and packages). The project's own
# options (SENSOR_*) are dropped from the cache first, so each takes the
# value the call names or its default: a tree once configured with, say,
# -DSENSOR_SANITIZE=address does not keep it through a plain configure.
configure_build() {
    local dir="$1"; shift
    cmake -U 'SENSOR_*' -S "$REPO_ROOT" -B "$dir" "$@"
}

# build DIR [targets...]
build() {
    local dir="$1"; shift
    if [ "$#" -gt 0 ]; then
        local t args=()
        for t in "$@"; do args+=(--target "$t"); done
        cmake --build "$dir" -j"$JOBS" "${args[@]}"
    else
        cmake --build "$dir" -j"$JOBS"
    fi
}

# run_ctest DIR [ctest args...]
run_ctest() {
    local dir="$1"; shift
    ctest --test-dir "$dir" --output-on-failure -j"$JOBS" --no-tests=error "$@"
}
