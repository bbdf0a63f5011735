#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The library's ABI against its committed baseline (libabigail):
#
#   bash scripts/abi.sh check      # the built library against sensor/abi/<SONAME>.abi
#   bash scripts/abi.sh update     # writes the baseline of the built library's SONAME
#   bash scripts/abi.sh selftest   # scratch copies: grown, moved, removed fail; a reserved word taken passes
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

need_packages abigail-tools cmake g++ make libtinyxml-dev

# build_abi_library SOURCE_DIR BUILD_DIR: the host-mode library with debug
# information, and its dev headers installed under BUILD_DIR/dev.
build_abi_library() {
    local src="$1" dir="$2" log="$2/abi-build.log"
    mkdir -p "$dir"
    # Explicit exits: callers run this where errexit is off. Status 3 is a
    # failed build, never a verdict.
    {
        cmake -S "$src" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSENSOR_PLATFORM=host \
            -DSENSOR_BUILD_TESTS=OFF -DSENSOR_BUILD_TOOLS=OFF -DSENSOR_BUILD_BENCH=OFF -DSENSOR_BUILD_FUZZ=OFF \
            -DSENSOR_SANITIZE= &&
            cmake --build "$dir" -j"$JOBS" --target sensorcontroller &&
            rm -rf "${dir:?}/dev" &&
            cmake --install "$dir" --prefix "$dir/dev" --component dev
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
        echo
        echo "Applications built against $soname would break. Keep the layout and signatures (a new"
        echo "ISensorController member takes its room from m_apReserved), or raise the SONAME major"
        echo "(project VERSION in CMakeLists.txt, the version node in sensor/sensorcontroller.map) and"
        echo "add the new major's baseline in the same change (docs/contributing.md, \"ABI baseline\")."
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
    build_abi_library "$REPO_ROOT" "$ABI_DIR"
    check_library "$ABI_DIR/sensor/libsensorcontroller.so" "$ABI_DIR/dev/include/sensorcontroller"
}

cmd_update() {
    build_abi_library "$REPO_ROOT" "$ABI_DIR"
    local lib="$ABI_DIR/sensor/libsensorcontroller.so" headers="$ABI_DIR/dev/include/sensorcontroller" soname
    soname="$(soname_of "$lib")"
    # A baseline of this major is only ever replaced by a compatible one.
    if [ -f "$BASELINE_DIR/$soname.abi" ] && ! check_library "$lib" "$headers" >/dev/null; then
        check_library "$lib" "$headers" || true
        die "not updating sensor/abi/$soname.abi over an incompatible change: raise the SONAME major first"
    fi
    mkdir -p "$BASELINE_DIR"
    abi_of "$lib" "$headers" "$BASELINE_DIR/$soname.abi"
    local old
    for old in "$BASELINE_DIR"/*.abi; do
        [ "$old" = "$BASELINE_DIR/$soname.abi" ] || { rm -f "$old"; echo "removed $(basename "$old")"; }
    done
    echo "wrote sensor/abi/$soname.abi"
}

# A scratch copy of the sources with ISensorController.h edited by a sed
# script, built; prints the check's verdict and returns its status.
scratch_check() {
    local name="$1" edit="$2"
    local src="$ABI_DIR/scratch-$name/src" header
    mkdir -p "$src"
    # Files keep their times, so a re-run rebuilds only what changed.
    (cd "$REPO_ROOT" && tar -cf - --exclude='./build*' --exclude=./.git --exclude='./tools' --exclude='./tests' \
        --exclude='./bench' --exclude='./fuzz' --exclude='./examples' --exclude='./docs' \
        --exclude=./sensor/ISensorController.h .) | (cd "$src" && tar -xf -)
    header="$src/sensor/ISensorController.h"
    sed "$edit" "$REPO_ROOT/sensor/ISensorController.h" >"$header.new"
    cmp -s "$header.new" "$REPO_ROOT/sensor/ISensorController.h" && die "scratch $name: the edit changed nothing"
    if cmp -s "$header.new" "$header"; then rm "$header.new"; else mv "$header.new" "$header"; fi
    build_abi_library "$src" "$ABI_DIR/scratch-$name/build"
    check_library "$ABI_DIR/scratch-$name/build/sensor/libsensorcontroller.so" \
        "$ABI_DIR/scratch-$name/build/dev/include/sensorcontroller"
}

# Scratch cases: name, expected verdict (pass/fail), what it is, the edit
# (sed, on ISensorController.h; the reserved block may have given words
# away already: "m_apReserved[SNS_RESERVED_WORDS - N]").
RESERVED='^    void\* m_apReserved\[\(SNS_RESERVED_WORDS[- 0-9]*\)\];$'
SCRATCH_CASES=(
    "grow|fail|a data member added after the reserved block (the class grows)|s/$RESERVED/&\n    char m_szScratch[128];/"
    "move|fail|a data member inserted before an older one (same size, the older one moves)|s/^    KeyPosIndex m_stKeyPos;$/    void* m_pScratch;\n&/;s/$RESERVED/    void* m_apReserved[\1 - 1];/"
    "drop|fail|an exported member function withdrawn|s/^    bool getWDR(int& p_nValue);$/    SNS_LOCAL bool getWDR(int\\& p_nValue);/"
    "take|pass|a data member taken from the reserved block|s/$RESERVED/    void* m_pScratch;\n    void* m_apReserved[\1 - 1];/"
)

cmd_selftest() {
    local entry name expect what edit out rc failed=0
    for entry in "${SCRATCH_CASES[@]}"; do
        IFS='|' read -r name expect what edit <<<"$entry"
        log "scratch copy ($name): $what must $expect the check"
        rc=0
        out="$(scratch_check "$name" "$edit" 2>&1)" || rc=$?
        printf '%s\n' "$out" | grep -E '^abi:|^  [A-Za-z_:]+: .* bytes in the baseline' || true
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
    echo "abi check: each scratch copy judged as expected"
}

case "${1:-check}" in
    check) cmd_check ;;
    update) cmd_update ;;
    selftest) cmd_selftest ;;
    *) die "usage: scripts/abi.sh check|update|selftest" ;;
esac
