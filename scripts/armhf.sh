#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# ARMv7 target check: cross-builds the library and the whole test suite for
# arm-linux-gnueabihf with Debian's cross compiler and multiarch libraries,
# prints the stripped library sizes (failing when the controller library
# passes its 100 KB budget), builds the library in host mode too (no
# platform library, seam checked at its link, stripped size printed) and
# runs the suite under qemu-user, then the daemon sensord under qemu-arm on
# the loopback over the simulator: the onvif client's session, the console
# API's checks and its resident memory idle and after 10,000 requests.
# First of all, the ARMv7 layout of the
# installed headers against sensor/abi/layout-armv7.txt and the break table
# on it (scripts/abi.sh): seconds, no build.
# shellcheck source=scripts/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

ARMHF_DIR="$REPO_ROOT/build-armhf"
ARMHF_HOST_DIR="$REPO_ROOT/build-armhf-host"
TRIPLET=arm-linux-gnueabihf
ARMHF_PACKAGES=(cmake make g++-"$TRIPLET" binutils-"$TRIPLET" qemu-user
                libtinyxml-dev:armhf libgtest-dev:armhf libgmock-dev:armhf libedit-dev:armhf libssl-dev:armhf
                libturbojpeg0-dev:armhf libinih-dev:armhf libcpp-httplib-dev:armhf
                nlohmann-json3-dev)

ensure_armhf() {
    if ! dpkg --print-foreign-architectures | grep -qx armhf; then
        log "adding the armhf architecture"
        dpkg --add-architecture armhf
        APT_UPDATED=0
    fi
    need_packages "${ARMHF_PACKAGES[@]}"
}

# Stripped size in bytes of one armhf shared library (measured on a copy).
stripped_size() {
    local lib="$1" tmp
    tmp="$(mktemp)"
    cp "$lib" "$tmp"
    "$TRIPLET-strip" "$tmp"
    stat -c %s "$tmp"
    rm -f "$tmp"
}

# The ARMv7 sensord as the host's is tested: the tests start wrappers that
# run the target programs under qemu-arm.
daemon_under_qemu() {
    local tmp p dir="$ARMHF_DIR/onvif-client"
    [ -x "$ARMHF_DIR/bin/sensord" ] || die "the cross build made no sensord"
    command -v node >/dev/null || need_packages nodejs
    command -v npm >/dev/null || need_packages npm
    need_packages python3-xmlschema
    tmp="$(mktemp -d)"
    # shellcheck disable=SC2064
    trap "rm -rf '$tmp'" EXIT
    for p in sensord sensorctl; do
        printf '#!/bin/sh\nexec qemu-arm -L / %s "$@"\n' "$ARMHF_DIR/bin/$p" >"$tmp/$p"
        chmod +x "$tmp/$p"
    done
    mkdir -p "$dir"
    cp "$REPO_ROOT"/tests/onvif/{package.json,package-lock.json,client.test.mjs} "$dir/"
    ( cd "$dir" && npm ci --no-audit --no-fund --loglevel=error )
    log "the onvif client against the ARMv7 sensord (qemu-arm)"
    SENSORD="$tmp/sensord" ONVIF_SPEC_DIR="${ONVIF_SPEC_DIR:-$REPO_ROOT/../shared/onvif}" \
        timeout 300 node "$dir/client.test.mjs" "$tmp/sensorctl" "$tmp/onvif" "$REPO_ROOT/sample"
    log "the console API against the ARMv7 sensord (qemu-arm), with 10,000 requests"
    REQUESTS=10000 timeout 600 node "$REPO_ROOT/tests/daemon/api.test.mjs" "$tmp/api" "$tmp/sensord"
}

main() {
    ensure_armhf
    log "ABI layout (armv7)"
    bash "$REPO_ROOT/scripts/abi.sh" layout armv7
    # The break table: its verdict line, or everything when it misjudges.
    local table
    if ! table="$(bash "$REPO_ROOT/scripts/abi.sh" selftest armv7 2>&1)"; then
        printf '%s\n' "$table"
        die "the ARMv7 layout check misjudged a scratch copy"
    fi
    grep -E '^abi check' <<<"$table"
    configure_build "$ARMHF_DIR" -DCMAKE_BUILD_TYPE="${SENSOR_ARMHF_BUILD_TYPE:-Release}" \
        -DCMAKE_TOOLCHAIN_FILE="$REPO_ROOT/cmake/toolchain-armhf.cmake"
    build "$ARMHF_DIR"

    local lib header
    lib="$(readlink -f "$ARMHF_DIR/sensor/libsensorcontroller.so")"
    header="$("$TRIPLET-readelf" -h "$lib")"
    grep -q 'Machine:.*ARM' <<<"$header" || die "$lib is not an ARM library"

    log "stripped size (armhf)"
    local l
    for l in sensor/libsensorcontroller.so server/onvif/map/libsensoronvif.so server/console/libsensorserver.so \
        platform/libsensorplatform-posix.so platform/libsensorplatform-sim.so bin/sensord; do
        printf '%-28s %s bytes\n' "$(basename "$l")" "$(stripped_size "$(readlink -f "$ARMHF_DIR/$l")")"
    done
    # What a camera ships: the library must stay within its flash budget.
    local size limit="${SENSOR_ARMHF_SIZE_LIMIT:-102400}"
    size="$(stripped_size "$lib")"
    [ "$size" -le "$limit" ] || die "libsensorcontroller.so is $size bytes stripped, over the $limit-byte budget"

    # The camera's own build: no platform library; the seam check runs at
    # its link with the cross nm.
    log "host mode (armhf)"
    configure_build "$ARMHF_HOST_DIR" -DCMAKE_BUILD_TYPE="${SENSOR_ARMHF_BUILD_TYPE:-Release}" \
        -DCMAKE_TOOLCHAIN_FILE="$REPO_ROOT/cmake/toolchain-armhf.cmake" -DSENSOR_PLATFORM=host \
        -DSENSOR_BUILD_TESTS=OFF -DSENSOR_BUILD_TOOLS=OFF
    build "$ARMHF_HOST_DIR" sensorcontroller
    local host_lib
    host_lib="$(readlink -f "$ARMHF_HOST_DIR/sensor/libsensorcontroller.so")"
    if "$TRIPLET-readelf" -d "$host_lib" | grep -q 'NEEDED.*sensorplatform'; then
        die "the host-mode library needs a platform library"
    fi
    printf '%-28s %s bytes\n' "libsensorcontroller.so (host mode)" "$(stripped_size "$host_lib")"

    log "test suite under qemu-arm"
    run_ctest "$ARMHF_DIR"

    ( daemon_under_qemu )
}

main "$@"
