#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Benchmarks: builds build-bench/ (Release, with the benchmarks) and runs
# them; the table at the end sets each operation beside its floors. Then the
# main operations and their floors alternately in one process, their
# instruction counts under callgrind, and the stripped sizes
# (docs/performance.md explains them). Installs what it needs with apt-get.
#
#   bash scripts/bench.sh                                   # every benchmark
#   bash scripts/bench.sh --benchmark_filter='^switch/'     # arguments go to sensor_bench
#   SENSOR_BENCH_OUT=results.json bash scripts/bench.sh     # also keeps the JSON
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

BENCH_DIR="$REPO_ROOT/build-bench"

need_packages "${BASE_PACKAGES[@]}" libbenchmark-dev valgrind
configure_build "$BENCH_DIR" -DCMAKE_BUILD_TYPE=Release -DSENSOR_BUILD_BENCH=ON -DSENSOR_BUILD_TESTS=OFF
build "$BENCH_DIR" sensor_bench sensor_count console_bench picture_bench doors_bench

log "machine: $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
REPETITIONS="${SENSOR_BENCH_REPETITIONS:-3}"
log "Google Benchmark: $REPETITIONS repetitions of each form, medians"
args=(--benchmark_repetitions="$REPETITIONS" --benchmark_report_aggregates_only=true)
if [ -n "${SENSOR_BENCH_OUT:-}" ]; then
    args+=(--benchmark_out="$SENSOR_BENCH_OUT" --benchmark_out_format=json)
fi
"$BENCH_DIR/bench/sensor_bench" "${args[@]}" "$@"

log "web console: kept-alive request latency beside plain cpp-httplib with TCP_NODELAY"
"$BENCH_DIR/bench/console_bench" --benchmark_repetitions="$REPETITIONS" --benchmark_report_aggregates_only=true

DOORS="$BENCH_DIR/bench/doors_bench"
log "the doors of serve --onvif beside a bare cpp-httplib server (the floor): kept alive, medians"
"$DOORS" time "${SENSOR_DOORS_ROUNDS:-11}" 200

# Instructions of the server's threads per request under callgrind: every
# thread's count but the client's (the main thread), a run of N requests
# less a run of none after the same warm-up.
door_instructions() {
    local door="$1" n="$2" dir total=() k f v
    for k in 0 "$n"; do
        dir="$(mktemp -d)"
        valgrind --tool=callgrind --separate-threads=yes --callgrind-out-file="$dir/out" \
            "$DOORS" run "$door" "$k" >/dev/null 2>&1
        v=0
        for f in "$dir"/out-*; do
            case "$f" in *-01) continue ;; esac
            v=$((v + $(awk '/^summary:/ { print $2; exit }' "$f")))
        done
        total+=("$v")
        rm -rf "$dir"
    done
    printf '| %s | %d |\n' "$door" $(((total[1] - total[0]) / n))
}

log "the doors' server instructions per request (callgrind)"
echo "| door | instructions |"
echo "|---|---:|"
while IFS= read -r door; do door_instructions "$door" 50; done < <("$DOORS" list)

log "18,000 correctly signed ONVIF requests in a row, and 100,000 mixed requests: resident memory"
"$DOORS" signed 18000
"$DOORS" memory 100000

log "the simulated camera's picture: one frame rendered, encoded (the floor: libjpeg-turbo alone), both"
"$BENCH_DIR/bench/picture_bench" --benchmark_repetitions="$REPETITIONS" --benchmark_report_aggregates_only=true

COUNT="$BENCH_DIR/bench/sensor_count"
ROUNDS="${SENSOR_COUNT_ROUNDS:-201}"
log "interleaved wall times: operation and floor alternately, $ROUNDS rounds, medians"
"$COUNT" time "$ROUNDS"

# A reset beside the sensor thread, pinned to one CPU as on the one-core
# camera: the thread running against it parked, with an instant ISP and
# with one that keeps the CPU busy 20 ms a call.
if command -v taskset >/dev/null; then
    log "resetParameters, sensor thread running and parked, on one CPU"
    taskset -c 0 "$COUNT" reset 61 0
    taskset -c 0 "$COUNT" reset 5 20000 busy | tail -n 1
fi

# Instructions per iteration of one part under callgrind, split into the
# switch-file checks of the reports (updateDebugLevel), the simulator's path
# mapping inside them (fsroot::map), the ISP calls (ia_ioctrl_v2) and the
# rest: the library's own work (or, for a floor, its bare work).
count_part() {
    local part="$1" reps="$2" out
    out="$(mktemp)"
    valgrind --tool=callgrind --collect-atstart=no --toggle-collect=sensor_count_measured \
        --callgrind-out-file="$out" "$COUNT" run "$part" "$reps" >/dev/null 2>&1
    callgrind_annotate --inclusive=yes --threshold=100 "$out" 2>/dev/null | tr -d , | awk -v part="$part" -v reps="$reps" '
        $2 == "(100.0%)" && /sensor_count_measured/ { total = $1 }
        /updateDebugLevel\(\)/ && !udl { udl = $1 }
        /fsroot::map/ && !map { map = $1 }
        /ia_ioctrl_v2/ && !isp { isp = $1 }
        END { printf "| %s | %d | %d | %d | %d | %d |\n", part, total / reps, udl / reps, map / reps,
              isp / reps, (total - udl - isp) / reps }'
    rm -f "$out"
}

log "instruction counts (callgrind), per iteration"
echo "| part | total | switch-file checks | simulator path mapping | ISP calls | own work |"
echo "|---|---:|---:|---:|---:|---:|"
for p in setParameter:200 setParameter.floor:200 init:5 init.floor:5 \
         switch.settings:76:20 switch.settings:76.floor:20 switch.settings:152:20 switch.settings:304:20 \
         switch.settings:608:20 report.absent:200 report.present:200 \
         report.posix:200 report.posix.floor:200 report.posix-present:200 report.posix-present.floor:200; do
    count_part "${p%:*}" "${p##*:}"
done

# Stripped size in bytes of a shared library, measured on a copy with plain
# strip (every symbol table and debug section), as scripts/armhf.sh does.
stripped_size() {
    local strip_tool="$1" lib="$2" tmp
    tmp="$(mktemp)"
    cp "$lib" "$tmp"
    "$strip_tool" "$tmp"
    stat -c %s "$tmp"
    rm -f "$tmp"
}

log "stripped size"
for l in sensor/libsensorcontroller.so platform/libsensorplatform-posix.so platform/libsensorplatform-sim.so; do
    printf '%-28s x86-64 %8s bytes\n' "$(basename "$l")" "$(stripped_size strip "$(readlink -f "$BENCH_DIR/$l")")"
    armhf_lib="$REPO_ROOT/build-armhf/$l"
    if [ -e "$armhf_lib" ] && command -v arm-linux-gnueabihf-strip >/dev/null; then
        printf '%-28s armhf  %8s bytes\n' "$(basename "$l")" \
            "$(stripped_size arm-linux-gnueabihf-strip "$(readlink -f "$armhf_lib")")"
    fi
done
[ -e "$REPO_ROOT/build-armhf/sensor/libsensorcontroller.so" ] || echo "(armhf: run bash scripts/armhf.sh first)"
