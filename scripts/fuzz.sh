#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the libFuzzer targets (fuzz/) with clang in build-fuzz/ and runs
# each one for a short, bounded time. A run starts from the committed seeds
# (fuzz/corpus/<target>/) and from the corpus grown by earlier runs, kept in
# build-fuzz/corpus/<target>/ (outside the sources; new inputs go there).
# A crash, a leak, a sanitizer report, a broken property or a hang beyond
# the per-input timeout fails the run; the inputs that did it are kept in
# build-fuzz/crashes/<target>/. Installs clang and libFuzzer with apt-get
# when missing.
#
#   bash scripts/fuzz.sh                     # every target, 15 s each
#   FUZZ_TIME=3600 bash scripts/fuzz.sh dna_style
#   bash scripts/fuzz.sh style_merge id_list # only these targets
#   FUZZ_TIME=0 bash scripts/fuzz.sh         # replay the corpora only
#   FUZZ_FRESH=1 bash scripts/fuzz.sh        # forget the grown corpus first
#   FUZZ_MERGE=1 bash scripts/fuzz.sh        # then shrink the grown corpus
#                                            # to the inputs that add coverage
#   FUZZ_WORKERS=3 FUZZ_TIME=300 bash scripts/fuzz.sh whole_init
#                                            # three processes on one target
#                                            # (libFuzzer's fork mode)
#
# Whatever libFuzzer's exit status, a run that left a crash, leak, timeout
# or out-of-memory input behind has found something and fails.
#
# The processes' private roots go to a memory file system (/dev/shm, or
# FUZZ_TMP) when there is one: on a disk file system every replaced file
# waits for the device, which is no work of the input's.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

FUZZ_DIR="$REPO_ROOT/build-fuzz"
FUZZ_TIME="${FUZZ_TIME:-15}"
FUZZ_WORKERS="${FUZZ_WORKERS:-1}"
# No more fuzzing processes than the jobs SENSOR_JOBS allows the machine.
case "$FUZZ_WORKERS" in '' | *[!0-9]* | 0) die "FUZZ_WORKERS must be a positive number" ;; esac
[ "$FUZZ_WORKERS" -le "$JOBS" ] || FUZZ_WORKERS="$JOBS"
KEPT_DIR="$FUZZ_DIR/corpus"
CRASH_DIR="$FUZZ_DIR/crashes"
# libFuzzer options of every run: bounded memory and time per input.
FUZZ_OPTIONS=(-rss_limit_mb=2048 -timeout=10 -print_final_stats=1)

# Dictionaries by target; targets without one fuzz without.
dict_of() {
    case "$1" in
        param_string | id_list | keyval_string) echo "$REPO_ROOT/fuzz/dict/keys.dict" ;;
        style_merge | dna_style | whole_init | module_config) echo "$REPO_ROOT/fuzz/dict/style.dict" ;;
        onvif_soap) echo "$REPO_ROOT/fuzz/dict/onvif.dict" ;;
        *) echo "" ;;
    esac
}

# Longest input per target: room for the biggest real file of its kind and
# texts long enough for costs that grow with the length.
max_len_of() {
    case "$1" in
        tool_parsers) echo 256 ;;
        switch_file | detail_field | tool_commands) echo 4096 ;;
        id_list | param_files | machine_info) echo 8192 ;;
        keyval_string | param_string) echo 65536 ;;
        style_merge | dna_style | module_config) echo 131072 ;;
        whole_init) echo 262144 ;;
        *) echo 65536 ;;
    esac
}

# Folder for the processes' roots: a memory file system when writable.
fuzz_tmp() {
    local dir="${FUZZ_TMP:-/dev/shm}"
    if [ -d "$dir" ] && [ -w "$dir" ]; then echo "$dir"; else echo "${TMPDIR:-/tmp}"; fi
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
    local kept="$KEPT_DIR/$name"
    [ -z "${FUZZ_FRESH:-}" ] || rm -rf "$kept"
    mkdir -p "$work/tmp" "$work/artifacts" "$kept"

    local args=("${FUZZ_OPTIONS[@]}" -artifact_prefix="$work/artifacts/" -max_len="$(max_len_of "$name")")
    if [ "$FUZZ_TIME" -gt 0 ]; then
        args+=(-max_total_time="$FUZZ_TIME")
    else
        args+=(-runs=0)
    fi
    [ "$FUZZ_WORKERS" -gt 1 ] && args+=(-fork="$FUZZ_WORKERS")
    local dict
    dict="$(dict_of "$name")"
    [ -n "$dict" ] && args+=(-dict="$dict")

    local rc=0
    # Each process makes its private root under TMPDIR: inside the work folder.
    # New inputs go to the first folder: the kept corpus, never the sources.
    TMPDIR="$work/tmp" "$bin" "${args[@]}" "$kept" "$REPO_ROOT/fuzz/corpus/$name" >"$work/log" 2>&1 || rc=$?
    # An input kept as an artifact is a finding, even under a status of 0.
    if [ "$rc" -eq 0 ] && [ -n "$(ls -A "$work/artifacts")" ]; then
        echo "$name: libFuzzer exited 0 but kept: $(ls "$work/artifacts")"
        rc=1
    fi
    if [ "$rc" -eq 0 ] && [ -n "${FUZZ_MERGE:-}" ]; then
        local merged="$work/merged"
        mkdir -p "$merged"
        if TMPDIR="$work/tmp" "$bin" -merge=1 -max_len="$(max_len_of "$name")" "$merged" "$kept" \
            >"$work/merge.log" 2>&1; then
            rm -rf "$kept" && mv "$merged" "$kept"
        fi
    fi

    local runs secs added
    runs="$(stat_of number_of_executed_units "$work/log")"
    secs="$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$work/log" | tail -n 1)"
    if [ "$FUZZ_WORKERS" -gt 1 ]; then
        # Fork mode: the last progress line of the parent counts every worker.
        runs="$(sed -n 's/^#\([0-9]*\): .* time: \([0-9]*\)s.*/\1/p' "$work/log" | tail -n 1)"
        secs="$(sed -n 's/^#\([0-9]*\): .* time: \([0-9]*\)s.*/\2/p' "$work/log" | tail -n 1)"
    fi
    added="$(stat_of new_units_added "$work/log")"
    local rate="?"
    [ -n "$runs" ] && [ -n "$secs" ] && [ "$secs" -gt 0 ] && rate=$((runs / secs))
    printf '%-14s runs %-10s seconds %-4s runs/s %-8s new inputs %-5s kept %-6s exit %d\n' "$name" "${runs:-?}" \
        "${secs:-?}" "$rate" "${added:-?}" "$(find "$kept" -type f | wc -l)" "$rc"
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
    work="$(mktemp -d "$(fuzz_tmp)/sensor-fuzz-run-XXXXXX")"
    # shellcheck disable=SC2064
    trap "rm -rf '$work'" EXIT

    log "fuzzing ${#targets[@]} targets, ${FUZZ_TIME} s each on $FUZZ_WORKERS worker(s), kept corpus in $KEPT_DIR"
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
