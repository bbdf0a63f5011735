// SPDX-License-Identifier: Apache-2.0
// The web console's kept-alive request latency beside a plain cpp-httplib
// server with TCP_NODELAY, in one run: the same file over one kept-alive
// connection, so the difference is what the console's connection handling
// costs (the caps, deadlines, stop wake-ups and body guard).
//   console_bench [--benchmark_filter=REGEX] [--benchmark_repetitions=N] ...
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include "sim/console/Server.h"
#include "sim/Session.h"

namespace fs = std::filesystem;

namespace {

const char* const PATH = "/console.css";

std::string g_strBody;  // the file both servers answer with

void keptAlive(benchmark::State& p_objState, int p_nPort, const std::string& p_strHost) {
    httplib::Client objClient("127.0.0.1", p_nPort);
    objClient.set_keep_alive(true);
    objClient.set_tcp_nodelay(true);
    httplib::Headers objHeaders = {{"Host", p_strHost}};
    for (auto _ : p_objState) {
        httplib::Result objRes = objClient.Get(PATH, objHeaders);
        if (!objRes || objRes->status != 200) {
            p_objState.SkipWithError("request failed");
            break;
        }
        benchmark::DoNotOptimize(objRes->body.size());
    }
    p_objState.SetLabel(std::to_string(g_strBody.size()) + " bytes");
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    // The console over a fresh work folder in a temporary sandbox.
    char szTemplate[] = "/tmp/console-bench-XXXXXX";
    if (!mkdtemp(szTemplate)) return 1;
    const std::string strRoot = std::string(szTemplate) + "/root";
    CtlSession objSession;
    CtlSettings stSettings;
    stSettings.strRoot = strRoot;
    stSettings.strSeed = SENSOR_SAMPLE_DIR;
    stSettings.bQuiet = true;
    std::string strError;
    if (!objSession.open(stSettings, strError)) {
        std::fprintf(stderr, "console_bench: %s\n", strError.c_str());
        return 1;
    }
    std::unique_ptr<CtlServer> pConsole(new CtlServer(objSession));
    CtlServeOptions stOptions;
    stOptions.nPort = 0;
    if (!pConsole->bind(stOptions, strError)) {
        std::fprintf(stderr, "console_bench: %s\n", strError.c_str());
        return 1;
    }
    std::thread objConsole([&]() { pConsole->run(); });
    const int nConsolePort = pConsole->port();
    const std::string strConsoleHost = "127.0.0.1:" + std::to_string(nConsolePort);
    {
        httplib::Client objClient("127.0.0.1", nConsolePort);
        httplib::Result objRes = objClient.Get(PATH, {{"Host", strConsoleHost}});
        if (!objRes || objRes->status != 200) {
            std::fprintf(stderr, "console_bench: the console does not serve %s\n", PATH);
            return 1;
        }
        g_strBody = objRes->body;
    }

    // The floor: cpp-httplib as it comes, TCP_NODELAY on, the same bytes.
    httplib::Server objPlain;
    objPlain.set_tcp_nodelay(true);
    objPlain.Get(PATH, [](const httplib::Request&, httplib::Response& p_objRes) {
        p_objRes.set_content(g_strBody, "text/css");
    });
    const int nPlainPort = objPlain.bind_to_any_port("127.0.0.1");
    std::thread objPlainThread([&]() { objPlain.listen_after_bind(); });
    while (!objPlain.is_running()) std::this_thread::yield();
    const std::string strPlainHost = "127.0.0.1:" + std::to_string(nPlainPort);

    benchmark::RegisterBenchmark("console/kept_alive_get", keptAlive, nConsolePort, strConsoleHost)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("httplib_nodelay/kept_alive_get", keptAlive, nPlainPort, strPlainHost)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    objPlain.stop();
    objPlainThread.join();
    pConsole->stop();
    objConsole.join();
    pConsole.reset();
    objSession.close();
    std::error_code ec;
    fs::remove_all(szTemplate, ec);
    return 0;
}
