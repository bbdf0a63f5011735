#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds and runs the test suite: plainly, under AddressSanitizer with
# UndefinedBehaviorSanitizer and under ThreadSanitizer, checks the installed
# package with the example consumer, compares the ABI with its baseline,
# builds the benchmarks, runs the fuzz targets for a short time and checks
# the formatting. Installs what it needs
# with apt-get.
#
#   bash scripts/test.sh            # every step
#   bash scripts/test.sh asan       # only the named steps
#
# A step is a function step_<name>; add it to ALL_STEPS to run it by default.
# shellcheck source=scripts/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

ALL_STEPS=(plain asan tsan package abi platforms browser onvif daemon bench fuzz format)

BUILD_DIR="$REPO_ROOT/build"
ASAN_DIR="$REPO_ROOT/build-asan"

# Plain build and suite.
step_plain() {
    configure_build "$BUILD_DIR" -DCMAKE_BUILD_TYPE="$BUILD_TYPE"
    build "$BUILD_DIR"
    run_ctest "$BUILD_DIR"
}

# AddressSanitizer + UndefinedBehaviorSanitizer: any report aborts the test
# program, so ctest fails.
step_asan() {
    configure_build "$ASAN_DIR" -DCMAKE_BUILD_TYPE="$BUILD_TYPE" -DSENSOR_SANITIZE=address,undefined
    build "$ASAN_DIR"
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
        run_ctest "$ASAN_DIR"
}

# ThreadSanitizer: any race or lock-order report fails the suite.
step_tsan() {
    bash "$REPO_ROOT/scripts/tsan.sh"
}

# The benchmarks are built (Release) but not run here: timings belong to
# scripts/bench.sh, not to the suite.
step_bench() {
    need_packages libbenchmark-dev
    configure_build "$REPO_ROOT/build-bench" -DCMAKE_BUILD_TYPE=Release -DSENSOR_BUILD_BENCH=ON -DSENSOR_BUILD_TESTS=OFF
    build "$REPO_ROOT/build-bench" sensor_bench sensor_count console_bench picture_bench doors_bench
}

# libFuzzer targets (clang, ASan+UBSan), each run for a bounded time on a
# copy of its corpus; any finding fails the run.
step_fuzz() {
    bash "$REPO_ROOT/scripts/fuzz.sh"
}

# Formatting: every C++ source and header as .clang-format states it (a dry
# run: any difference fails the step and is listed).
step_format() {
    need_packages clang-format
    local files=()
    if git -C "$REPO_ROOT" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        mapfile -t files < <(git -C "$REPO_ROOT" ls-files '*.cpp' '*.h')
    else
        mapfile -t files < <(cd "$REPO_ROOT" && find . -path './build*' -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)
    fi
    [ "${#files[@]}" -gt 0 ] || die "no sources found"
    (cd "$REPO_ROOT" && clang-format --style=file --dry-run --Werror "${files[@]}")
}

# Installs the plain build into a temporary prefix, builds the example
# consumer against it with find_package and with pkg-config, and runs both.
step_package() {
    # Configured each time: a tree left with other options is made plain first.
    configure_build "$BUILD_DIR" -DCMAKE_BUILD_TYPE="$BUILD_TYPE"
    build "$BUILD_DIR"
    local tmp
    tmp="$(mktemp -d)"
    # Each step runs in its own subshell: EXIT cleans up when the step ends.
    # shellcheck disable=SC2064
    trap "rm -rf '$tmp'" EXIT
    local prefix="$tmp/prefix"

    # The API reference first, so that the dev component installs it: any
    # undocumented public name of the installed headers fails the build.
    log "API reference (doxygen, warnings are errors)"
    need_packages doxygen
    configure_build "$BUILD_DIR" -DCMAKE_BUILD_TYPE="$BUILD_TYPE" >/dev/null
    build "$BUILD_DIR" apidoc ||
        die "the API reference has warnings (above): document each public name with /// (docs/contributing.md)"

    cmake --install "$BUILD_DIR" --prefix "$prefix"

    local libdir
    libdir="$(dirname "$(find "$prefix" -name 'libsensorcontroller.so' -print -quit)")"
    if [ -z "$libdir" ] || [ ! -d "$libdir" ]; then
        die "libsensorcontroller.so not installed"
    fi

    log "each header of the dev component compiles alone"
    local devprefix="$tmp/dev" header count=0
    cmake --install "$BUILD_DIR" --prefix "$devprefix" --component dev >/dev/null
    for header in "$devprefix"/include/sensorcontroller/*.h; do
        printf '#include <sensorcontroller/%s>\n' "$(basename "$header")" >"$tmp/one-header.cpp"
        c++ -std=c++17 -Wall -Wextra -Werror -fsyntax-only -I"$devprefix/include" "$tmp/one-header.cpp" ||
            die "$(basename "$header") does not compile on its own"
        count=$((count + 1))
    done
    [ "$count" -gt 0 ] || die "the dev component installs no header"
    echo "$count headers"
    [ -f "$devprefix/share/doc/sensorcontroller/api/index.html" ] ||
        die "the dev component installs no API reference (share/doc/sensorcontroller/api/index.html)"
    [ -f "$devprefix/share/doc/sensorcontroller/api/classISensorController.html" ] ||
        die "the API reference has no page for ISensorController"
    local stray
    stray="$(cd "$devprefix" && find . -name '*.h' ! -path './include/sensorcontroller/*')"
    [ -z "$stray" ] || die "the dev component installs headers outside include/sensorcontroller/: $stray"
    # The simulator's and the POSIX layer's headers belong to their own
    # components, the diagnostic macros and record helpers to none.
    for header in "$REPO_ROOT"/platform/sim/*.h "$REPO_ROOT"/platform/posix/*.h SensorDebug.h SensorRecords.h \
        SensorEventHub.h; do
        header="$(basename "$header")"
        [ ! -e "$devprefix/include/sensorcontroller/$header" ] || die "the dev component installs $header"
    done
    # The change-event API is public; its hub is not (above).
    [ -e "$devprefix/include/sensorcontroller/SensorEvents.h" ] || die "the dev component lacks SensorEvents.h"

    log "a program built with another string ABI is refused at compile time"
    local abi_out
    printf '#include <sensorcontroller/ISensorController.h>\n' >"$tmp/abi-guard.cpp"
    if abi_out="$(c++ -std=c++17 -D_GLIBCXX_USE_CXX11_ABI=0 -fsyntax-only -I"$devprefix/include" \
        "$tmp/abi-guard.cpp" 2>&1)"; then
        die "ISensorController.h compiles with -D_GLIBCXX_USE_CXX11_ABI=0"
    fi
    grep -q 'sensorcontroller: the library is built with _GLIBCXX_USE_CXX11_ABI=1' <<<"$abi_out" ||
        die "ISensorController.h refuses -D_GLIBCXX_USE_CXX11_ABI=0 without saying why: $abi_out"
    c++ -std=c++17 -D_GLIBCXX_USE_CXX11_ABI=1 -fsyntax-only -I"$devprefix/include" "$tmp/abi-guard.cpp" ||
        die "ISensorController.h refuses -D_GLIBCXX_USE_CXX11_ABI=1"
    echo "refused with its message"

    log "the export list is the API"
    need_packages python3 clang
    local lib="$libdir/libsensorcontroller.so"
    # Read whole first: grep -q ending the pipe early would fail it (pipefail).
    local versions
    versions="$(readelf -V "$lib")"
    grep -q 'Name: SENSORCONTROLLER_1$' <<<"$versions" ||
        die "libsensorcontroller.so defines no version node SENSORCONTROLLER_1 (sensor/sensorcontroller.map)"
    local own=()
    for header in "$REPO_ROOT"/sensor/*.h "$REPO_ROOT"/common/*.h; do own+=("$(basename "$header")"); done
    python3 "$REPO_ROOT/scripts/check-exports.py" "$lib" "$devprefix/include/sensorcontroller" "${own[@]}"
    # The check itself, on copies of the headers: a declaration the library
    # does not export, and an export no header declares any more, each fail.
    local bad="$tmp/bad-headers" verdict
    cp -r "$devprefix/include/sensorcontroller" "$bad"
    printf 'SNS_EXPORT int sensorNeverDefined(int p_nKey);\n' >>"$bad/SensorTypes.h"
    sed -i '/^SNS_EXPORT void updateDebugLevel();$/d' "$bad/SensorDiagnostics.h"
    if verdict="$(python3 "$REPO_ROOT/scripts/check-exports.py" "$lib" "$bad" "${own[@]}")"; then
        die "the export check passed headers that differ from the library"
    fi
    grep -A4 '^declared in an installed header, but not exported' <<<"$verdict" | grep -q 'sensorNeverDefined(int)' ||
        die "the export check missed a declared name that is not exported: $verdict"
    grep -A4 '^exported, but declared in no installed header' <<<"$verdict" | grep -q 'updateDebugLevel()' ||
        die "the export check missed an export that no header declares: $verdict"
    echo "the export check refuses a declaration without export and an export without declaration"

    log "every installed library: each exported name in its version node, the exports its headers declare"
    local entry node seam=() inc="$prefix/include/sensorcontroller"
    for header in "$REPO_ROOT"/platform/api/*.h; do
        case "$(basename "$header")" in
        ia_ioctrl.h | ia_snapshot.h) ;;  # the ISP's: the simulator's, never the POSIX layer's
        *) seam+=("$(basename "$header")") ;;
        esac
    done
    # library|version node|the headers whose declarations it defines
    for entry in "libsensorcontroller.so|SENSORCONTROLLER_1|${own[*]}" \
        "libsensorplatform-posix.so|SENSORPLATFORM_POSIX_1|${seam[*]} PosixPlatform.h PosixHooks.h" \
        "libsensorplatform-sim.so|SENSORPLATFORM_SIM_1|ia_ioctrl.h ia_snapshot.h Simulator.h" \
        "libsensoronvif.so|SENSORONVIF_1|OnvifMap.h" \
        "libsensorserver.so|SENSORSERVER_1|SensorServer.h"; do
        IFS='|' read -r lib node header <<<"$entry"
        lib="$libdir/$lib"
        # The doors need cpp-httplib: a build without it has none.
        [ -f "$lib" ] || [ "$node" != SENSORSERVER_1 ] || continue
        [ -f "$lib" ] || die "$(basename "$lib") is not installed"
        # objdump -T: every defined dynamic symbol names the node (Base: none).
        local outside
        outside="$(objdump -T "$lib" | awk -v node="$node" '/^[0-9a-f]+ / && !/\*UND\*/ && $(NF-1) != node { print "  " $NF " (" $(NF-1) ")" }')"
        [ -z "$outside" ] || die "$(basename "$lib") exports names outside its version node $node:
$outside"
        # shellcheck disable=SC2086 # the header list is words
        python3 "$REPO_ROOT/scripts/check-exports.py" "$lib" "$inc" $header
        PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --exists "$(basename "$lib" .so | sed 's/^lib//')" ||
            die "no pkg-config file for $(basename "$lib")"
    done

    log "a camera installs the runtime component alone"
    local camprefix="$tmp/camera"
    cmake --install "$BUILD_DIR" --prefix "$camprefix" --component runtime >/dev/null
    local extra
    extra="$(cd "$camprefix" && find . -type f ! -name 'libsensorcontroller.so.*' ! -name LICENSE)"
    [ -z "$extra" ] || die "the runtime component installs more than the library: $extra"

    log "the sample flash tree is a component of its own"
    local sampleprefix="$tmp/sample"
    cmake --install "$BUILD_DIR" --prefix "$sampleprefix" --component sample >/dev/null
    extra="$(cd "$sampleprefix" && find . -type f ! -path './share/sensorcontroller/sample/*')"
    [ -z "$extra" ] || die "the sample component installs more than the sample tree: $extra"
    diff -r "$REPO_ROOT/sample" "$sampleprefix/share/sensorcontroller/sample" ||
        die "the sample component differs from sample/"

    # The build tree's programs and libraries: the suite's runpath test.
    log "run paths of the installed programs and libraries: no empty or relative entry"
    local so runpath entry
    for so in "$prefix"/bin/sensorctl "$libdir"/libsensor*.so; do
        runpath="$(readelf -d "$so" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p;s/.*(RPATH).*\[\(.*\)\]/\1/p')"
        # An empty entry (the current folder) shows as a leading, trailing or doubled colon.
        case ":$runpath:" in *::*) die "$(basename "$so") has an empty run path entry: [$runpath]" ;; esac
        IFS=: read -ra entries <<<"$runpath"
        for entry in "${entries[@]}"; do
            # shellcheck disable=SC2016 # $ORIGIN is the loader's, not the shell's
            case "$entry" in /* | '$ORIGIN' | '$ORIGIN'/*) ;; *) die "$(basename "$so") has a relative run path entry: $entry" ;; esac
        done
        echo "$(basename "$so"): [$runpath]"
    done

    log "example with find_package"
    cmake -S "$REPO_ROOT/examples" -B "$tmp/example-build" -DCMAKE_PREFIX_PATH="$prefix"
    cmake --build "$tmp/example-build" -j"$JOBS"
    mkdir -p "$tmp/root-cmake"
    LD_LIBRARY_PATH="$libdir" "$tmp/example-build/sensor_example" "$REPO_ROOT/sample" "$tmp/root-cmake"

    log "example with pkg-config"
    local cflags libs
    cflags="$(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --cflags sensorcontroller)"
    libs="$(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --libs sensorcontroller)"
    # shellcheck disable=SC2086
    c++ -std=c++17 $cflags "$REPO_ROOT/examples/sensor_example.cpp" -o "$tmp/sensor_example_pc" $libs
    mkdir -p "$tmp/root-pc"
    LD_LIBRARY_PATH="$libdir" "$tmp/sensor_example_pc" "$REPO_ROOT/sample" "$tmp/root-pc"

    log "the daemon component: the program, its man page, the unit, the init script, the sample"
    need_packages systemd procps
    local daemonprefix="$tmp/daemon" f verdict
    cmake --install "$BUILD_DIR" --prefix "$daemonprefix" --component daemon >/dev/null
    for f in bin/sensord share/man/man8/sensord.8 lib/systemd/system/sensord.service etc/init.d/sensord \
        share/sensorcontroller/sensord.conf; do
        [ -e "$daemonprefix/$f" ] || die "the daemon component lacks $f"
    done
    [ -x "$daemonprefix/etc/init.d/sensord" ] || die "the installed init script is not executable"
    sh -n "$daemonprefix/etc/init.d/sensord" || die "the installed init script does not parse"
    # verify says what it ignores and still exits 0: any word of it fails.
    verdict="$(systemd-analyze verify --man=no "$daemonprefix/lib/systemd/system/sensord.service" 2>&1)" ||
        die "systemd-analyze verify refuses sensord.service: $verdict"
    [ -z "$verdict" ] || die "systemd-analyze verify on sensord.service: $verdict"
    grep -qx "ExecStart=$daemonprefix/bin/sensord" "$daemonprefix/lib/systemd/system/sensord.service" ||
        die "the installed unit does not start the installed sensord"
    # The sample as a camera has it, with users this machine knows (the
    # whole install's sensord: the component alone lacks the libraries).
    "$prefix/bin/sensord" --check-config --config "$daemonprefix/share/sensorcontroller/sensord.conf" \
        --user root --group root || die "the sample configuration does not pass --check-config"
    echo "unit verified, init script and sample checked"

    log "the installed tool, its man page and bash completion"
    local tool="$prefix/bin/sensorctl" man="$prefix/share/man/man1/sensorctl.1"
    local comp="$prefix/share/bash-completion/completions/sensorctl" cmd words
    [ -f "$man" ] || die "sensorctl.1 is not installed"
    [ -f "$comp" ] || die "the bash completion is not installed"
    "$tool" --version
    for cmd in $("$tool" --root "$tmp/tool-root" help | awk '/^commands/ {on = 1; next} on && /^$/ {exit} on && /^  [a-z]/ {print $1}'); do
        grep -q "^\.BR\? ${cmd//-/\\\\-}\( \|$\)" "$man" || die "the installed sensorctl.1 lacks the command $cmd"
    done
    # A Tab completes from an existing work folder only (it seeds none): a
    # first command seeds it.
    "$tool" --root "$tmp/tool-root" get wb_mode >/dev/null
    words="$(PATH="$prefix/bin:$PATH" bash -c "source '$comp'; COMP_LINE='sensorctl --root $tmp/tool-root set wb_mode=Ind'; COMP_POINT=\${#COMP_LINE}; _sensorctl; echo \"\${COMPREPLY[*]}\"")"
    [ "$words" = "Indoor" ] || die "the installed completion offers '$words' for wb_mode=Ind"
}

# The library's ABI against its committed baselines (sensor/abi/, libabigail):
# signatures and exports, and the x86-64 layout of the headers (members,
# virtual functions, enumerators, the key map); then the break table on
# scratch copies, each refused, the reserved-block addition accepted
# (scripts/abi.sh; scripts/armhf.sh runs the ARMv7 layout and table).
step_abi() {
    bash "$REPO_ROOT/scripts/abi.sh" check
    bash "$REPO_ROOT/scripts/abi.sh" selftest
}

# The other two platform modes (the plain step builds the simulator's):
# posix, the library over the POSIX services with the tool; host, the
# library with no platform at all, whose seam is checked at its link
# (platform/api/symbols.txt), installed as a camera vendor would
# (components runtime, dev, platform-posix) and loaded by the port example,
# which brings its own ISP entry.
step_platforms() {
    local posix_dir="$REPO_ROOT/build-posix" host_dir="$REPO_ROOT/build-host"
    configure_build "$posix_dir" -DCMAKE_BUILD_TYPE="$BUILD_TYPE" -DSENSOR_PLATFORM=posix -DSENSOR_BUILD_TESTS=OFF
    build "$posix_dir"
    if readelf -d "$posix_dir/sensor/libsensorcontroller.so" | grep -q 'libsensorplatform-sim'; then
        die "the posix-mode library needs the simulator"
    fi

    configure_build "$host_dir" -DCMAKE_BUILD_TYPE="$BUILD_TYPE" -DSENSOR_PLATFORM=host \
        -DSENSOR_BUILD_TESTS=OFF -DSENSOR_BUILD_TOOLS=OFF
    build "$host_dir"
    if readelf -d "$host_dir/sensor/libsensorcontroller.so" | grep -q 'NEEDED.*sensorplatform'; then
        die "the host-mode library needs a platform library"
    fi
    local tmp
    tmp="$(mktemp -d)"
    # shellcheck disable=SC2064
    trap "rm -rf '$tmp'" EXIT
    local prefix="$tmp/prefix" component
    # Stripped, as a camera installs it (--strip): the port example runs on
    # what a camera ships.
    for component in runtime dev platform-posix onvif; do
        cmake --install "$host_dir" --prefix "$prefix" --component "$component" --strip >/dev/null
    done
    # The camera's build makes the ONVIF mapping too (docs/porting.md).
    [ -n "$(find "$prefix" -name 'libsensoronvif.so.1' -print -quit)" ] ||
        die "the host-mode build installs no libsensoronvif.so.1 (component onvif)"
    local shipped
    shipped="$(find "$prefix" -name 'libsensorcontroller.so.*' -type f -print -quit)"
    if readelf -S "$shipped" | grep -qE '\.(symtab|debug_info)'; then
        die "the runtime component installed with --strip keeps its symbol table or debug information"
    fi
    log "port example against the installed host-mode package"
    cmake -S "$REPO_ROOT/examples/port" -B "$tmp/port-build" -DCMAKE_PREFIX_PATH="$prefix" \
        -DCMAKE_BUILD_TYPE="$BUILD_TYPE"
    cmake --build "$tmp/port-build" -j"$JOBS"
    # Reports of the library go to standard output; the checks' lines are kept.
    "$tmp/port-build/camera_port" "$REPO_ROOT/sample" >"$tmp/port.out" || {
        grep -E '^(ok|FAIL) |^camera_port' "$tmp/port.out"
        die "the port example failed"
    }
    grep -E '^(ok|FAIL) |^camera_port' "$tmp/port.out"

    # A vendor's platform stands in for the POSIX layer and the recorder:
    # its services here are the installed POSIX library, its ISP entry a
    # library of its own. The program would work on the real flash tree, so
    # it is only loaded with every symbol bound (it stops at its usage line).
    log "port example against a vendor platform (built and loaded)"
    local vendor="$tmp/vendor" posix_lib rc=0
    mkdir -p "$vendor"
    c++ -std=c++17 -shared -fPIC -Wall -Wextra -Werror -I"$prefix/include" -Wl,-soname,libvendorisp.so \
        "$REPO_ROOT/examples/port/IspRecorder.cpp" -o "$vendor/libvendorisp.so"
    posix_lib="$(find "$prefix" -name 'libsensorplatform-posix.so' -print -quit)"
    [ -n "$posix_lib" ] || die "libsensorplatform-posix.so not installed"
    cmake -S "$REPO_ROOT/examples/port" -B "$tmp/vendor-build" -DCMAKE_PREFIX_PATH="$prefix" \
        -DCMAKE_BUILD_TYPE="$BUILD_TYPE" -DPORT_PLATFORM="$posix_lib;$vendor/libvendorisp.so" -DPORT_OWN_ISP=OFF
    cmake --build "$tmp/vendor-build" -j"$JOBS"
    LD_BIND_NOW=1 "$tmp/vendor-build/camera_port" --usage 2>"$tmp/vendor.err" || rc=$?
    if [ "$rc" -ne 2 ] || ! grep -qx 'usage: camera_port' "$tmp/vendor.err"; then
        cat "$tmp/vendor.err"
        die "the port example built for a vendor platform does not load (exit $rc)"
    fi
    echo "loaded with every symbol bound"

    # The daemon for the same vendor platform: built in the host-mode tree
    # with the vendor's libraries, loaded with every symbol bound.
    log "sensord against a vendor platform (built and loaded)"
    configure_build "$host_dir" -DCMAKE_BUILD_TYPE="$BUILD_TYPE" -DSENSOR_PLATFORM=host \
        -DSENSOR_BUILD_TESTS=OFF -DSENSOR_BUILD_TOOLS=OFF \
        -DSENSOR_DAEMON_PLATFORM="$posix_lib;$vendor/libvendorisp.so" >/dev/null
    build "$host_dir" sensord
    LD_BIND_NOW=1 LD_LIBRARY_PATH="$(dirname "$posix_lib"):$vendor" "$host_dir/bin/sensord" --help >"$tmp/sensord.out" ||
        die "sensord built for a vendor platform does not load"
    grep -q '^usage: sensord' "$tmp/sensord.out" || die "sensord built for a vendor platform gives no usage"
    echo "sensord loaded with every symbol bound"
}

# The web console in Debian's chromium, driven by playwright-core from npm
# (never a browser download), against `sensorctl serve` on a free loopback
# port over a fresh work folder. Screenshots: build/browser/shots/.
step_browser() {
    need_packages chromium
    # Node may come from elsewhere than Debian (with its own npm): only
    # what is missing is installed.
    command -v node >/dev/null || need_packages nodejs
    command -v npm >/dev/null || need_packages npm
    configure_build "$BUILD_DIR" -DCMAKE_BUILD_TYPE="$BUILD_TYPE"
    build "$BUILD_DIR" sensorctl
    local dir="$BUILD_DIR/browser" tmp
    mkdir -p "$dir"
    cp "$REPO_ROOT"/tests/browser/{package.json,package-lock.json,console.test.mjs} "$dir/"
    ( cd "$dir" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error )
    tmp="$(mktemp -d)"
    # shellcheck disable=SC2064
    trap "rm -rf '$tmp'" EXIT
    timeout 180 node "$dir/console.test.mjs" "$BUILD_DIR/bin/sensorctl" "$tmp/work" "$dir/shots" "$REPO_ROOT/sample"
}

# The ONVIF service driven by the node-onvif and onvif clients from npm (installed from
# its lock file with npm ci, nothing fetched at run time), against
# `sensorctl serve --onvif` over fresh work folders; every answer it gets
# is validated by ONVIF's schemas (ONVIF_SPEC_DIR, default ../shared/onvif).
step_onvif() {
    command -v node >/dev/null || need_packages nodejs
    command -v npm >/dev/null || need_packages npm
    need_packages python3-xmlschema
    configure_build "$BUILD_DIR" -DCMAKE_BUILD_TYPE="$BUILD_TYPE"
    build "$BUILD_DIR" sensorctl
    local dir="$BUILD_DIR/onvif-client" tmp
    mkdir -p "$dir"
    cp "$REPO_ROOT"/tests/onvif/{package.json,package-lock.json,client.test.mjs} "$dir/"
    ( cd "$dir" && npm ci --no-audit --no-fund --loglevel=error )
    tmp="$(mktemp -d)"
    # shellcheck disable=SC2064
    trap "rm -rf '$tmp'" EXIT
    ONVIF_SPEC_DIR="${ONVIF_SPEC_DIR:-$REPO_ROOT/../shared/onvif}" \
        timeout 180 node "$dir/client.test.mjs" "$BUILD_DIR/bin/sensorctl" "$tmp/work" "$REPO_ROOT/sample"
}

# The daemon sensord over the simulator on free loopback ports: the console
# API's checks with the service's signals (a reload, a stop naming what is
# unsaved, a new daemon finding what was flushed), then the onvif client's
# session against it.
step_daemon() {
    command -v node >/dev/null || need_packages nodejs
    command -v npm >/dev/null || need_packages npm
    need_packages python3-xmlschema
    configure_build "$BUILD_DIR" -DCMAKE_BUILD_TYPE="$BUILD_TYPE"
    build "$BUILD_DIR" sensord sensorctl
    local dir="$BUILD_DIR/onvif-client" tmp
    tmp="$(mktemp -d)"
    # shellcheck disable=SC2064
    trap "rm -rf '$tmp'" EXIT
    timeout 180 node "$REPO_ROOT/tests/daemon/api.test.mjs" "$tmp/api" "$BUILD_DIR/bin/sensord"
    mkdir -p "$dir"
    cp "$REPO_ROOT"/tests/onvif/{package.json,package-lock.json,client.test.mjs} "$dir/"
    ( cd "$dir" && npm ci --no-audit --no-fund --loglevel=error )
    SENSORD="$BUILD_DIR/bin/sensord" ONVIF_SPEC_DIR="${ONVIF_SPEC_DIR:-$REPO_ROOT/../shared/onvif}" \
        timeout 180 node "$dir/client.test.mjs" "$BUILD_DIR/bin/sensorctl" "$tmp/onvif" "$REPO_ROOT/sample"
}

main() {
    local steps=("$@")
    [ "${#steps[@]}" -gt 0 ] || steps=("${ALL_STEPS[@]}")
    local s
    for s in "${steps[@]}"; do
        declare -F "step_$s" >/dev/null || die "unknown step '$s' (steps: ${ALL_STEPS[*]})"
    done

    need_packages "${BASE_PACKAGES[@]}"

    local failed=() rc
    for s in "${steps[@]}"; do
        log "step $s"
        set +e
        ( set -e; "step_$s" )
        rc=$?
        set -e
        if [ "$rc" -ne 0 ]; then
            printf '\n==> step %s FAILED (exit %d)\n' "$s" "$rc"
            failed+=("$s")
        fi
    done

    log "summary: $(( ${#steps[@]} - ${#failed[@]} )) of ${#steps[@]} steps passed"
    if [ "${#failed[@]}" -gt 0 ]; then
        echo "failed steps: ${failed[*]}"
        exit 1
    fi
}

main "$@"
