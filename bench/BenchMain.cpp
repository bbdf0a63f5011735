// SPDX-License-Identifier: Apache-2.0
// Benchmarks of the controller library on the simulated platform. Every
// operation runs beside its floors; the table at the end gives the ratios.
//   sensor_bench [--benchmark_filter=REGEX] [--benchmark_repetitions=N] ...
#include <benchmark/benchmark.h>
#include "BenchWorld.h"
#include "RatioReporter.h"

namespace bench {
void registerInitBenchmarks();
void registerParamBenchmarks();
void registerSwitchBenchmarks();
void registerStyleBenchmarks();
void registerEventBenchmarks();
}  // namespace bench

namespace {

typedef void (*RegisterFn)();
const RegisterFn g_arrRegister[] = {
    bench::registerInitBenchmarks,  bench::registerParamBenchmarks, bench::registerSwitchBenchmarks,
    bench::registerStyleBenchmarks, bench::registerEventBenchmarks,
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    bench::root();  // the sandbox exists before the first case
    for (RegisterFn fn : g_arrRegister) fn();
    bench::RatioReporter objReporter;
    benchmark::RunSpecifiedBenchmarks(&objReporter);
    benchmark::Shutdown();
    return 0;
}
