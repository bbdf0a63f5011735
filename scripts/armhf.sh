#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# ARMv7 target check: cross-builds the library and the whole test suite for
# arm-linux-gnueabihf with Debian's cross compiler and multiarch libraries,
# prints the stripped library sizes (failing when the controller library
# passes its 100 KB budget), builds the library in host mode too (no
# platform library, seam checked at its link, stripped size printed) and
# runs the suite under qemu-user. First of all, the ARMv7 layout of the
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

main() {
    ensure_armhf
    log "ABI layout (armv7)"
    bash "$REPO_ROOT/scripts/abi.sh" layout armv7
    bash "$REPO_ROOT/scripts/abi.sh" selftest armv7 | grep -E '^abi check|^FAIL|^error'
    configure_build "$ARMHF_DIR" -DCMAKE_BUILD_TYPE="${SENSOR_ARMHF_BUILD_TYPE:-Release}" \
        -DCMAKE_TOOLCHAIN_FILE="$REPO_ROOT/cmake/toolchain-armhf.cmake"
    build "$ARMHF_DIR"

    local lib header
    lib="$(readlink -f "$ARMHF_DIR/sensor/libsensorcontroller.so")"
    header="$("$TRIPLET-readelf" -h "$lib")"
    grep -q 'Machine:.*ARM' <<<"$header" || die "$lib is not an ARM library"

    log "stripped size (armhf)"
    local l
    for l in sensor/libsensorcontroller.so server/onvif/map/libsensoronvif.so platform/libsensorplatform-posix.so \
        platform/libsensorplatform-sim.so; do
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
}

main "$@"
