#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the libFuzzer targets (fuzz/) with clang in build-fuzz/ and runs
# each one for a short, bounded time on a copy of its seed corpus
# (fuzz/corpus/<target>/). A crash, a leak, a sanitizer report, a broken
# property or a hang beyond the per-input timeout fails the run; the inputs
# that did it are kept in build-fuzz/crashes/<target>/. Installs clang and
# libFuzzer with apt-get when missing.
#
#   bash scripts/fuzz.sh                     # every target, 20 s each
#   FUZZ_TIME=120 bash scripts/fuzz.sh       # longer runs
#   bash scripts/fuzz.sh style_merge id_list # only these targets
#   FUZZ_TIME=0 bash scripts/fuzz.sh         # replay the corpora only
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

FUZZ_DIR="$REPO_ROOT/build-fuzz"
FUZZ_TIME="${FUZZ_TIME:-20}"
CRASH_DIR="$FUZZ_DIR/crashes"
# libFuzzer options of every run: bounded memory and time per input.
FUZZ_OPTIONS=(-rss_limit_mb=2048 -timeout=10 -print_final_stats=1)

# Dictionaries by target; targets without one fuzz without.
dict_of() {
    case "$1" in
        param_string | id_list) echo "$REPO_ROOT/fuzz/dict/keys.dict" ;;
        style_merge | dna_style) echo "$REPO_ROOT/fuzz/dict/style.dict" ;;
        *) echo "" ;;
    esac
}

# All targets: one per source file in fuzz/targets/.
all_targets() {
    local f
    for f in "$REPO_ROOT"/fuzz/targets/*.cpp; do
        basename "$f" .cpp
    done
}

# stat value NAME from a libFuzzer log (empty when missing).
stat_of() {
    sed -n "s/^stat::$1: *//p" "$2" | tail -n 1
}

# run_target NAME WORK: fuzzes one target in its own folder under WORK;
# nonzero when the run found anything.
run_target() {
    local name="$1" work="$2/$1"
    local bin="$FUZZ_DIR/fuzz/fuzz_$name"
    [ -x "$bin" ] || { echo "fuzz_$name was not built"; return 1; }
    [ -d "$REPO_ROOT/fuzz/corpus/$name" ] || { echo "no corpus for $name"; return 1; }
    mkdir -p "$work/tmp" "$work/artifacts"
    cp -r "$REPO_ROOT/fuzz/corpus/$name" "$work/corpus"

    local args=("${FUZZ_OPTIONS[@]}" -artifact_prefix="$work/artifacts/")
    if [ "$FUZZ_TIME" -gt 0 ]; then
        args+=(-max_total_time="$FUZZ_TIME")
    else
        args+=(-runs=0)
    fi
    local dict
    dict="$(dict_of "$name")"
    [ -n "$dict" ] && args+=(-dict="$dict")

    local rc=0
    # Each process makes its private root under TMPDIR: inside the work folder.
    TMPDIR="$work/tmp" "$bin" "${args[@]}" "$work/corpus" >"$work/log" 2>&1 || rc=$?

    local runs secs added
    runs="$(stat_of number_of_executed_units "$work/log")"
    secs="$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$work/log" | tail -n 1)"
    added="$(stat_of new_units_added "$work/log")"
    printf '%-14s runs %-10s seconds %-4s new inputs %-5s exit %d\n' "$name" "${runs:-?}" "${secs:-?}" \
        "${added:-?}" "$rc"
    if [ "$rc" -ne 0 ]; then
        mkdir -p "$CRASH_DIR/$name"
        cp "$work"/artifacts/* "$CRASH_DIR/$name/" 2>/dev/null || true
        echo "---- fuzz_$name log (last lines) ----"
        tail -n 40 "$work/log"
        echo "---- inputs kept in $CRASH_DIR/$name ----"
        ls "$CRASH_DIR/$name" 2>/dev/null || true
    fi
    return "$rc"
}

main() {
    local targets=("$@")
    [ "${#targets[@]}" -gt 0 ] || mapfile -t targets < <(all_targets)

    need_packages "${BASE_PACKAGES[@]}" clang-14 libclang-rt-14-dev
    local cc cxx
    cc="$(command -v clang || command -v clang-14)" || die "clang not found"
    cxx="$(command -v clang++ || command -v clang++-14)" || die "clang++ not found"

    CC="$cc" CXX="$cxx" configure_build "$FUZZ_DIR" -DCMAKE_BUILD_TYPE="$BUILD_TYPE" \
        -DSENSOR_BUILD_FUZZ=ON -DSENSOR_BUILD_TESTS=OFF -DSENSOR_BUILD_TOOLS=OFF
    local t build_targets=()
    for t in "${targets[@]}"; do build_targets+=("fuzz_$t"); done
    build "$FUZZ_DIR" "${build_targets[@]}"

    local work
    work="$(mktemp -d)"
    # shellcheck disable=SC2064
    trap "rm -rf '$work'" EXIT

    log "fuzzing ${#targets[@]} targets, ${FUZZ_TIME} s each"
    local passed=0 failed=()
    for t in "${targets[@]}"; do
        if run_target "$t" "$work"; then
            passed=$((passed + 1))
        else
            failed+=("$t")
        fi
    done

    [ "${#failed[@]}" -eq 0 ] || echo "targets that found a fault: ${failed[*]}"
    echo "fuzz: $passed passed, ${#failed[@]} failed"
    [ "${#failed[@]}" -eq 0 ]
}

main "$@"
