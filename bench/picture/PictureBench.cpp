// SPDX-License-Identifier: Apache-2.0
// One frame of the simulated camera's picture: rendering, encoding, and
// both, at the console preview's size and at the snapshot's. The encoding
// alone is the floor: what libjpeg-turbo costs for the frame. A frame of a
// framing seen before reuses the scene's samples; new-framing renders one
// whose zoom moved, which samples the scene again.
#include <benchmark/benchmark.h>
#include <string>
#include <vector>
#include "Picture.h"

namespace {

const int NOON = 12 * 3600;

// A scheme as a camera shows it: a few settings away from their defaults.
const picture::IspValues& values() {
    static const picture::IspValues s_mapValues = {{34, 55}, {2337, 60}, {2368, 1}, {2369, 40}, {2304, 1}};
    return s_mapValues;
}

void renderFrame(benchmark::State& p_objState) {
    picture::Frame stFrame;
    int nSecond = NOON;
    for (auto _ : p_objState) {
        picture::render(values(), ++nSecond, static_cast<int>(p_objState.range(0)),
                        static_cast<int>(p_objState.range(1)), stFrame);
        benchmark::DoNotOptimize(stFrame.vecRgb.data());
    }
}

void renderNewFraming(benchmark::State& p_objState) {
    picture::Frame stFrame;
    picture::IspValues mapValues = values();
    s32 nZoom = 16384;
    for (auto _ : p_objState) {
        mapValues[1568] = ++nZoom;
        picture::render(mapValues, NOON, static_cast<int>(p_objState.range(0)), static_cast<int>(p_objState.range(1)),
                        stFrame);
        benchmark::DoNotOptimize(stFrame.vecRgb.data());
    }
}

void encodeFrame(benchmark::State& p_objState) {
    picture::Frame stFrame;
    picture::render(values(), NOON, static_cast<int>(p_objState.range(0)), static_cast<int>(p_objState.range(1)),
                    stFrame);
    std::vector<uint8_t> vecJpeg;
    std::string strError;
    for (auto _ : p_objState) {
        if (!picture::encodeJpeg(stFrame, 85, vecJpeg, strError)) p_objState.SkipWithError(strError.c_str());
        benchmark::DoNotOptimize(vecJpeg.data());
    }
    p_objState.counters["jpeg_bytes"] = static_cast<double>(vecJpeg.size());
}

void renderAndEncode(benchmark::State& p_objState) {
    picture::Frame stFrame;
    std::vector<uint8_t> vecJpeg;
    std::string strError;
    int nSecond = NOON;
    for (auto _ : p_objState) {
        picture::render(values(), ++nSecond, static_cast<int>(p_objState.range(0)),
                        static_cast<int>(p_objState.range(1)), stFrame);
        if (!picture::encodeJpeg(stFrame, 85, vecJpeg, strError)) p_objState.SkipWithError(strError.c_str());
        benchmark::DoNotOptimize(vecJpeg.data());
    }
    p_objState.counters["frames_per_s"] =
        benchmark::Counter(static_cast<double>(p_objState.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(renderFrame)->Name("picture/render")->Args({640, 360})->Args({1280, 720})->Unit(benchmark::kMillisecond);
BENCHMARK(renderNewFraming)
    ->Name("picture/render.new-framing")
    ->Args({640, 360})
    ->Args({1280, 720})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(encodeFrame)
    ->Name("picture/encode.floor")
    ->Args({640, 360})
    ->Args({1280, 720})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(renderAndEncode)
    ->Name("picture/render+encode")
    ->Args({640, 360})
    ->Args({1280, 720})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
