#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Benchmarks: builds build-bench/ (Release, with the benchmarks) and runs
# them; the table at the end sets each operation beside its floors
# (docs/performance.md explains them). Installs what it needs with apt-get.
#
#   bash scripts/bench.sh                                   # every benchmark
#   bash scripts/bench.sh --benchmark_filter='^switch/'     # arguments go to sensor_bench
#   SENSOR_BENCH_OUT=results.json bash scripts/bench.sh     # also keeps the JSON
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

BENCH_DIR="$REPO_ROOT/build-bench"

need_packages "${BASE_PACKAGES[@]}" libbenchmark-dev
configure_build "$BENCH_DIR" -DCMAKE_BUILD_TYPE=Release -DSENSOR_BUILD_BENCH=ON -DSENSOR_BUILD_TESTS=OFF
build "$BENCH_DIR" sensor_bench

log "machine: $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
args=(--benchmark_repetitions="${SENSOR_BENCH_REPETITIONS:-3}" --benchmark_report_aggregates_only=true)
if [ -n "${SENSOR_BENCH_OUT:-}" ]; then
    args+=(--benchmark_out="$SENSOR_BENCH_OUT" --benchmark_out_format=json)
fi
"$BENCH_DIR/bench/sensor_bench" "${args[@]}" "$@"

# Stripped size in bytes of a shared library, measured on a copy.
stripped_size() {
    local strip_tool="$1" lib="$2" tmp
    tmp="$(mktemp)"
    cp "$lib" "$tmp"
    "$strip_tool" --strip-unneeded "$tmp"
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
