#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The library's ABI against its committed baselines (libabigail):
#
#   bash scripts/abi.sh check           # the built library against sensor/abi/<SONAME>.abi, and
#                                       # the headers' layout against sensor/abi/layout-x86_64.txt
#   bash scripts/abi.sh layout [ARCH]   # the layout alone, for x86_64 (default) or armv7
#   bash scripts/abi.sh update          # writes the baselines (armv7's when its compiler is there)
#   bash scripts/abi.sh selftest [ARCH] # the break table: scratch copies the check must refuse
#                                       # or accept (ARCH armv7: the layout cases on ARMv7)
#
# The layout is that of every record the installed headers define: each
# member's offset, size and type (through by-value members), the virtual
# functions of the polymorphic seam classes in slot order, every
# enumerator's value and the key-command map's keys in order, read from a
# probe built from the headers alone (every header included, every class's
# definition emitted, -femit-class-debug-always) by abidw and flattened by
# scripts/abi-layout.py. armv7 builds the probe with the cross compiler of
# scripts/armhf.sh, which runs that check.
#
# The library is built in host mode (what a camera ships) with debug
# information in build-abi/; the public ABI is what the installed headers
# (the dev component) declare. A change that would break an application
# built against the baseline fails `check` unless the SONAME's major was
# raised and the new major's baseline added in the same change; a change
# that only adds names passes, with a note to regenerate the baseline.
# docs/contributing.md, "ABI baseline", says when to run `update`.
# shellcheck source=scripts/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

ABI_DIR="${SENSOR_ABI_BUILD:-$REPO_ROOT/build-abi}"
BASELINE_DIR="$REPO_ROOT/sensor/abi"
SUPPRESSIONS="$BASELINE_DIR/reserved.suppr"
ABIDW_FLAGS=(--drop-private-types --no-corpus-path --short-locs --no-comp-dir-path --type-id-style hash)

LAYOUT_TOOL="$REPO_ROOT/scripts/abi-layout.py"
ARMHF_CXX=arm-linux-gnueabihf-g++
ARMHF_FLAGS=(-march=armv7-a -mfpu=neon-vfpv4 -mfloat-abi=hard)

need_packages abigail-tools cmake g++ make pkg-config libtinyxml-dev libturbojpeg0-dev python3

# The installed libraries the check judges: build-tree file|its version
# script (what a raised major renames).
ABI_LIBRARIES=(
    "sensor/libsensorcontroller.so|sensor/sensorcontroller.map"
    "platform/libsensorplatform-posix.so|platform/posix/sensorplatform-posix.map"
    "platform/libsensorplatform-sim.so|platform/sim/sensorplatform-sim.map"
    "server/onvif/map/libsensoronvif.so|server/onvif/map/sensoronvif.map"
)

# build_abi_library SOURCE_DIR BUILD_DIR [all]: the host-mode library with
# debug information, and its dev headers installed under BUILD_DIR/dev;
# with "all" every library of ABI_LIBRARIES, their headers installed too.
build_abi_library() {
    # The dev component installs the doors' link name too, so their library is built.
    local src="$1" dir="$2" log="$2/abi-build.log" targets=(--target sensorcontroller --target sensorserver) components=(dev)
    if [ "${3:-}" = all ]; then
        targets+=(--target sensorplatform-posix --target sensorplatform-sim --target sensoronvif)
        components+=(platform-posix sim onvif)
    fi
    mkdir -p "$dir"
    # Explicit exits: callers run this where errexit is off. Status 3 is a
    # failed build, never a verdict.
    {
        cmake -S "$src" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSENSOR_PLATFORM=host \
            -DSENSOR_BUILD_TESTS=OFF -DSENSOR_BUILD_TOOLS=OFF -DSENSOR_BUILD_BENCH=OFF -DSENSOR_BUILD_FUZZ=OFF \
            -DSENSOR_SANITIZE= &&
            cmake --build "$dir" -j"$JOBS" "${targets[@]}" &&
            rm -rf "${dir:?}/dev" &&
            for c in "${components[@]}"; do cmake --install "$dir" --prefix "$dir/dev" --component "$c" || exit 1; done
    } >"$log" 2>&1 || {
        tail -30 "$log"
        echo "abi: building the library from $src failed (log: $log)"
        exit 3
    }
}

soname_of() {
    readelf -d "$1" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p'
}

# abi_of LIB HEADERS OUT
abi_of() {
    abidw --headers-dir "$2" "${ABIDW_FLAGS[@]}" "$1" >"$3" || { echo "abi: abidw failed on $1"; exit 3; }
}

# "name|size-in-bits" of every record the public headers (HEADERS) declare,
# declarations without a definition aside.
record_sizes() {
    local abi="$1" headers="$2"
    grep -o "<class-decl name='[^']*' size-in-bits='[0-9]*'[^>]* filepath='[^']*'" "$abi" |
        sed "s/<class-decl name='\([^']*\)' size-in-bits='\([0-9]*\)'.* filepath='\([^']*\)'/\1|\2|\3/" |
        while IFS='|' read -r name size file; do
            [ -f "$headers/$file" ] && printf '%s|%s\n' "$name" "$size"
        done | sort -u
}

# version_script SONAME: the version script of a library of ABI_LIBRARIES.
version_script() {
    local entry
    for entry in "${ABI_LIBRARIES[@]}"; do
        case "$1" in "$(basename "${entry%%|*}")".*) echo "${entry#*|}"; return ;; esac
    done
    echo "its version script"
}

# The advice every refusal ends with: raise the major or keep it.
raise_or_keep() {
    echo
    echo "Applications built against $1 would break. Keep the layout and signatures (a new"
    echo "ISensorController member takes its room from m_apReserved), or raise the SONAME major"
    echo "(project VERSION in CMakeLists.txt, the version node in $(version_script "$1")) and"
    echo "add the new major's baselines in the same change (docs/contributing.md, \"ABI baseline\")."
}

# dev_headers SRC DEST: the installed headers of the tree SRC (every
# library's: the lists SENSOR_*_HEADERS of cmake/Install.cmake), as
# installed, in DEST/sensorcontroller/.
dev_headers() {
    local src="$1" dest="$2" h
    rm -rf "${dest:?}/sensorcontroller"
    mkdir -p "$dest/sensorcontroller"
    for h in $(sed -n '/^set(SENSOR_[A-Z]*_HEADERS/,/)/p' "$src/cmake/Install.cmake" | tr '() ' '\n\n\n' |
        grep -E '\.(h|def)$'); do
        cp -p "$src/$h" "$dest/sensorcontroller/" || { echo "abi: $h of cmake/Install.cmake is missing"; exit 3; }
    done
}

# layout_of ARCH INCLUDE_DIR OUT: the flattened layout of the headers in
# INCLUDE_DIR/sensorcontroller/ as ARCH's compiler lays them out.
layout_of() {
    local arch="$1" inc="$2" out="$3" tmp h cxx=(g++)
    [ "$arch" = x86_64 ] || cxx=("$ARMHF_CXX" "${ARMHF_FLAGS[@]}")
    command -v "${cxx[0]}" >/dev/null || { echo "abi: no ${cxx[0]} for the $arch layout (bash scripts/armhf.sh installs it)"; exit 3; }
    tmp="$(mktemp -d)"
    for h in "$inc"/sensorcontroller/*.h; do printf '#include <sensorcontroller/%s>\n' "$(basename "$h")"; done >"$tmp/probe.cpp"
    # abidw reads a library with at least one exported symbol.
    printf '__attribute__((visibility("default"))) void sensorAbiProbe() {}\n' >>"$tmp/probe.cpp"
    printf '#define SNS_KEY(name, number, ...) name number\n#define SNS_KEY_NOSEND(name, number, ...) name number\n#include <sensorcontroller/SensorKeys.def>\n' >"$tmp/keys.cpp"
    if ! "${cxx[@]}" -std=c++17 -g -femit-class-debug-always -fno-eliminate-unused-debug-types -shared -fPIC -nostdlib \
        -I"$inc" "$tmp/probe.cpp" -o "$tmp/probe.so" >"$tmp/log" 2>&1 ||
        ! "${cxx[@]}" -std=c++17 -E -P -I"$inc" "$tmp/keys.cpp" 2>>"$tmp/log" | grep -v '^[[:space:]]*$' >"$tmp/keys.txt"; then
        cat "$tmp/log"
        rm -rf "$tmp"
        echo "abi: the layout probe of $inc does not build for $arch"
        exit 3
    fi
    # Every type kept (no --drop-private-types): the standard library's
    # members need their definitions for their sizes; the dump keeps the
    # headers' records alone.
    abidw --load-all-types --no-corpus-path --short-locs --no-comp-dir-path --type-id-style hash \
        "$tmp/probe.so" >"$tmp/probe.abi" ||
        { rm -rf "$tmp"; echo "abi: abidw failed on the $arch layout probe"; exit 3; }
    python3 "$LAYOUT_TOOL" dump "$tmp/probe.abi" "$inc/sensorcontroller" "$tmp/keys.txt" >"$out"
    rm -rf "$tmp"
}

# check_layout ARCH INCLUDE_DIR: 0 compatible with sensor/abi/layout-ARCH.txt, 1 not.
check_layout() {
    local arch="$1" inc="$2" baseline="$BASELINE_DIR/layout-$1.txt" tmp report rc=0
    [ -f "$baseline" ] || { echo "abi: no layout baseline sensor/abi/layout-$arch.txt (bash scripts/abi.sh update)"; return 1; }
    tmp="$(mktemp)"
    layout_of "$arch" "$inc" "$tmp"
    report="$(python3 "$LAYOUT_TOOL" compare "$baseline" "$tmp")" || rc=$?
    rm -f "$tmp"
    [ "$rc" -le 1 ] || { echo "abi: no verdict on the $arch layout"; exit 3; }
    if [ "$rc" -ne 0 ]; then
        echo "abi: the $arch layout of the installed headers is incompatible with sensor/abi/layout-$arch.txt:"
        printf '%s\n' "$report"
        raise_or_keep "libsensorcontroller.so.1"
        return 1
    fi
    [ -z "$report" ] || printf '%s\n' "$report"
    echo "abi: the $arch layout matches its baseline (records, virtual functions, enumerators, key map)"
}

# check_library LIB HEADERS: 0 compatible with the baseline, 1 not.
check_library() {
    local lib="$1" headers="$2" tmp soname baseline rc=0
    soname="$(soname_of "$lib")"
    [ -n "$soname" ] || die "$lib has no SONAME"
    baseline="$BASELINE_DIR/$soname.abi"
    if [ ! -f "$baseline" ]; then
        echo "abi: no baseline for $soname (sensor/abi/$soname.abi)."
        echo "A raised SONAME major needs its baseline in the same change: bash scripts/abi.sh update"
        return 1
    fi
    tmp="$(mktemp -d)"
    abi_of "$lib" "$headers" "$tmp/current.abi"
    abidiff --suppressions "$SUPPRESSIONS" "$baseline" "$tmp/current.abi" >"$tmp/report" || rc=$?
    local added_only=0
    if [ "$rc" -eq 4 ]; then
        # Only additions (new functions or variables) are compatible.
        local rc2=0
        abidiff --suppressions "$SUPPRESSIONS" --no-added-syms "$baseline" "$tmp/current.abi" >/dev/null || rc2=$?
        [ "$rc2" -eq 0 ] && added_only=1
    fi
    if [ $((rc & 1)) -ne 0 ] || [ $((rc & 2)) -ne 0 ]; then
        cat "$tmp/report"
        rm -rf "$tmp"
        echo "abi: abidiff could not compare $lib with $baseline (exit $rc)"
        exit 3
    fi
    # A record's size is the ABI whatever the suppressions accept (a taken
    # reserved word keeps it; a grown class does not).
    local sizes
    sizes="$(awk -F'|' 'NR == FNR { old[$1] = $2; next }
        ($1 in old) && old[$1] != $2 { printf "  %s: %d bytes in the baseline, %d now\n", $1, old[$1] / 8, $2 / 8 }' \
        <(record_sizes "$baseline" "$headers") <(record_sizes "$tmp/current.abi" "$headers"))"
    if [ -n "$sizes" ] || { [ "$rc" -ne 0 ] && [ "$added_only" -eq 0 ]; }; then
        echo "abi: $soname is incompatible with its baseline (sensor/abi/$soname.abi):"
        [ -z "$sizes" ] || printf 'record sizes changed:\n%s\n' "$sizes"
        cat "$tmp/report"
        raise_or_keep "$soname"
        rm -rf "$tmp"
        return 1
    fi
    if [ "$added_only" -eq 1 ]; then
        grep -E 'Added (function|variable)|^  \[A\]' "$tmp/report" || true
        echo "abi: $soname is compatible with its baseline; it adds names the baseline does not hold yet:"
        echo "regenerate it when they are final (bash scripts/abi.sh update)."
    else
        echo "abi: $soname matches its baseline"
    fi
    rm -rf "$tmp"
    return 0
}

cmd_check() {
    local rc=0 entry
    build_abi_library "$REPO_ROOT" "$ABI_DIR" all
    for entry in "${ABI_LIBRARIES[@]}"; do
        check_library "$ABI_DIR/${entry%%|*}" "$ABI_DIR/dev/include/sensorcontroller" || rc=1
    done
    check_layout x86_64 "$ABI_DIR/dev/include" || rc=1
    return "$rc"
}

# The layout alone (no library build): what scripts/armhf.sh runs for armv7.
cmd_layout() {
    local arch="${1:-x86_64}" inc
    inc="$(mktemp -d)"
    dev_headers "$REPO_ROOT" "$inc"
    local rc=0
    check_layout "$arch" "$inc" || rc=1
    rm -rf "$inc"
    return "$rc"
}

cmd_update() {
    build_abi_library "$REPO_ROOT" "$ABI_DIR" all
    local headers="$ABI_DIR/dev/include/sensorcontroller" entry lib soname old arch archs=(x86_64)
    # A baseline of a major is only ever replaced by a compatible one.
    for entry in "${ABI_LIBRARIES[@]}"; do
        lib="$ABI_DIR/${entry%%|*}"
        soname="$(soname_of "$lib")"
        if [ -f "$BASELINE_DIR/$soname.abi" ] && ! check_library "$lib" "$headers" >/dev/null; then
            check_library "$lib" "$headers" || true
            die "not updating sensor/abi/$soname.abi over an incompatible change: raise the SONAME major first"
        fi
    done
    command -v "$ARMHF_CXX" >/dev/null && archs+=(armv7)
    soname="$(soname_of "$ABI_DIR/sensor/libsensorcontroller.so")"
    for arch in "${archs[@]}"; do
        if [ -f "$BASELINE_DIR/layout-$arch.txt" ] && [ -f "$BASELINE_DIR/$soname.abi" ] &&
            ! check_layout "$arch" "$ABI_DIR/dev/include" >/dev/null; then
            check_layout "$arch" "$ABI_DIR/dev/include" || true
            die "not updating sensor/abi/layout-$arch.txt over an incompatible change: raise the SONAME major first"
        fi
    done
    mkdir -p "$BASELINE_DIR"
    for entry in "${ABI_LIBRARIES[@]}"; do
        lib="$ABI_DIR/${entry%%|*}"
        soname="$(soname_of "$lib")"
        abi_of "$lib" "$headers" "$BASELINE_DIR/$soname.abi"
        for old in "$BASELINE_DIR/$(basename "$lib")".*.abi; do
            [ "$old" = "$BASELINE_DIR/$soname.abi" ] || { rm -f "$old"; echo "removed $(basename "$old")"; }
        done
        echo "wrote sensor/abi/$soname.abi"
    done
    for arch in "${archs[@]}"; do
        layout_of "$arch" "$ABI_DIR/dev/include" "$BASELINE_DIR/layout-$arch.txt"
        echo "wrote sensor/abi/layout-$arch.txt"
    done
    [ "${#archs[@]}" -eq 2 ] || echo "abi: no $ARMHF_CXX: sensor/abi/layout-armv7.txt not written (bash scripts/armhf.sh installs it)"
}

# edit_copy FILE EDIT ORIGINAL COPY: COPY becomes ORIGINAL edited by the sed
# script EDIT, its time kept when the result is the same (a re-run rebuilds
# nothing).
edit_copy() {
    local name="$1" edit="$2" orig="$3" copy="$4"
    sed "$edit" "$orig" >"$copy.new"
    cmp -s "$copy.new" "$orig" && die "scratch $name: the edit changed nothing"
    if cmp -s "$copy.new" "$copy"; then rm "$copy.new"; else mv "$copy.new" "$copy"; fi
}

# A scratch copy of the sources with FILE edited, the library built and
# checked (x86_64: exports, signatures and layout); prints the verdict.
scratch_library() {
    local name="$1" file="$2" edit="$3"
    local src="$ABI_DIR/scratch-$name/src"
    mkdir -p "$src"
    # Files keep their times, so a re-run rebuilds only what changed.
    (cd "$REPO_ROOT" && tar -cf - --exclude='./build*' --exclude=./.git --exclude='./host' \
        --exclude='./tests' --exclude='./bench' --exclude='./fuzz' --exclude='./examples' \
        --exclude='./docs' --exclude="./$file" .) | (cd "$src" && tar -xf -)
    edit_copy "$name" "$edit" "$REPO_ROOT/$file" "$src/$file"
    build_abi_library "$src" "$ABI_DIR/scratch-$name/build"
    local rc=0
    check_library "$ABI_DIR/scratch-$name/build/sensor/libsensorcontroller.so" \
        "$ABI_DIR/scratch-$name/build/dev/include/sensorcontroller" || rc=1
    dev_headers "$src" "$ABI_DIR/scratch-$name/include"
    check_layout x86_64 "$ABI_DIR/scratch-$name/include" || rc=1
    return "$rc"
}

# A scratch copy of the installed headers with FILE's copy edited, its
# layout checked for ARCH (no library build).
scratch_layout() {
    local name="$1" file="$2" edit="$3" arch="$4" inc
    inc="$ABI_DIR/scratch-$name/include"
    dev_headers "$REPO_ROOT" "$inc"
    edit_copy "$name" "$edit" "$REPO_ROOT/$file" "$inc/sensorcontroller/$(basename "$file")"
    check_layout "$arch" "$inc"
}

# The break table: name, verdict on x86_64, on armv7 (pass/fail; "-": the
# case needs the library, built for x86_64 only), how it is checked
# (layout: the headers alone; library: a build of the library too), the
# file edited, what it is, the edit (sed). The reserved block may have
# given words away already: "m_apReserved[SNS_RESERVED_WORDS - N]".
RESERVED='^    void\* m_apReserved\[\(SNS_RESERVED_WORDS[- 0-9]*\)\];$'
ISC=sensor/ISensorController.h
SCRATCH_CASES=(
    "take|pass|pass|library|$ISC|a pointer member taken from the reserved block|s/$RESERVED/    void* m_pScratch;\n    void* m_apReserved[\1 - 1];/"
    "take-int|pass|pass|layout|$ISC|an int member starting its own word, taken from the reserved block|s/$RESERVED/    alignas(void*) int m_nScratch;\n    void* m_apReserved[\1 - 1];/"
    "take-packed|fail|pass|layout|$ISC|an int member without alignas(void*) after another int (x86-64: they share a word, the class shrinks)|s/$RESERVED/    int m_nScratch;\n    void* m_apReserved[\1 - 1];/"
    "grow|fail|fail|layout|$ISC|a data member added after the reserved block (the class grows)|s/$RESERVED/&\n    char m_szScratch[128];/"
    "move|fail|fail|layout|$ISC|a data member inserted before an older one (same size, the older one moves)|s/^    KeyPosIndex m_stKeyPos;$/    void* m_pScratch;\n&/;s/$RESERVED/    void* m_apReserved[\1 - 1];/"
    "take-64|pass|fail|layout|$ISC|a 64-bit member in one reserved word (ARMv7: two words and 8-byte alignment)|s/$RESERVED/    long long m_nScratch;\n    void* m_apReserved[\1 - 1];/"
    "drop|fail|-|library|$ISC|an exported member function withdrawn|s/^    bool getWDR(int& p_nValue);$/    SNS_LOCAL bool getWDR(int\\& p_nValue);/"
    "machine-swap|fail|fail|layout|platform/api/MachineInfo.h|MachineInfo's two strings trading places|/^    std::string m_strHardwareModel;$/{N;s/\(.*\)\n\(.*\)/\2\n\1/}"
    "video-swap|fail|fail|layout|platform/api/VideoStreamModule.h|VideoStreamModule's two virtual functions reordered|/Fills the list of configured streams/{N;N;N;s/\(.*\)\n\(.*\)\n\(.*\)\n\(.*\)/\3\n\4\n\1\n\2/}"
    "video-add|fail|fail|layout|platform/api/VideoStreamModule.h|a virtual function added to VideoStreamModule (the host's table is short)|s/^    virtual int notifySensorCmd.*$/&\n    virtual int scratch() const { return 0; }/"
    "key-number|fail|fail|layout|sensor/SensorKeys.def|a key renumbered (KEY_BRIGHTNESS 34 to 35)|s/^\(SNS_KEY(KEY_BRIGHTNESS, *\)34,/\135,/"
    "key-order|fail|fail|layout|sensor/SensorKeys.def|two keys of the map trading places|/^SNS_KEY(KEY_BRIGHTNESS,/{N;s/\(.*\)\n\(.*\)/\2\n\1/}"
    "key-add|pass|pass|layout|sensor/SensorKeys.def|a key added at the end of the map|/^#undef WHEN$/i SNS_KEY_NOSEND(KEY_SCRATCH, 9990, 0, \"image\", \"\", ALWAYS)"
    "record-swap|fail|fail|layout|sensor/SensorTypes.h|a scheme-file record's fields trading places (KeyVal)|/^    u32 key; /{N;s/\(.*\)\n\(.*\)/\2\n\1/}"
    "event-retype|fail|fail|layout|sensor/SensorEvents.h|an event field retyped (SensorEvent::seq 64 to 32 bits)|s/^    uint64_t seq;$/    u32 seq;/"
    "event-kind|fail|fail|layout|sensor/SensorEvents.h|an event kind renumbered|s/^    SNS_EVENT_VALUE = 0,$/    SNS_EVENT_VALUE = 9,/"
    "onvif-seam|fail|fail|layout|server/onvif/map/OnvifMap.h|two virtual functions of the ONVIF mapping's Camera seam trading places|s/^    virtual bool currentScheme(int& p_nScheme) = 0;$/    virtual bool selectScheme(int p_nScheme) = 0;/;t;s/^    virtual bool selectScheme(int p_nScheme) = 0;$/    virtual bool currentScheme(int\\& p_nScheme) = 0;/"
)

cmd_selftest() {
    local arch="${1:-x86_64}" entry name expect_x expect_a kind file what edit expect out rc failed=0 n=0
    for entry in "${SCRATCH_CASES[@]}"; do
        IFS='|' read -r name expect_x expect_a kind file what edit <<<"$entry"
        expect="$expect_x"
        [ "$arch" = x86_64 ] || expect="$expect_a"
        [ "$expect" != - ] || continue
        log "scratch copy ($name, $arch): $what must $expect the check"
        rc=0
        if [ "$kind" = library ] && [ "$arch" = x86_64 ]; then
            out="$(scratch_library "$name" "$file" "$edit" 2>&1)" || rc=$?
        else
            out="$(scratch_layout "$name" "$file" "$edit" "$arch" 2>&1)" || rc=$?
        fi
        printf '%s\n' "$out" | grep -E '^abi:|^  [A-Za-z_:~]|^record sizes' | grep -v '^  \[' || true
        n=$((n + 1))
        if [ "$rc" -gt 1 ]; then
            printf '%s\n' "$out"
            echo "FAIL: no verdict on $what (exit $rc)"
            failed=1
        elif [ "$expect" = pass ] && [ "$rc" -ne 0 ]; then
            printf '%s\n' "$out"
            echo "FAIL: the check refused $what"
            failed=1
        elif [ "$expect" = fail ] && [ "$rc" -eq 0 ]; then
            printf '%s\n' "$out"
            echo "FAIL: the check passed $what"
            failed=1
        fi
    done
    [ "$failed" -eq 0 ] || die "the ABI check misjudged a scratch copy"
    echo "abi check ($arch): each of the $n scratch copies judged as expected"
}

case "${1:-check}" in
    check) cmd_check ;;
    layout) cmd_layout "${2:-x86_64}" ;;
    update) cmd_update ;;
    selftest) cmd_selftest "${2:-x86_64}" ;;
    *) die "usage: scripts/abi.sh check|layout [x86_64|armv7]|update|selftest [x86_64|armv7]" ;;
esac
