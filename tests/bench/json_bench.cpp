// Cost of reading one "config.get" answer: tokenizing it and taking the four
// settings out of it, as the network settings command does.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "config/JsonDocument.h"
#include "config/NetworkSettings.h"

namespace {

// A device's answer as it comes over the wire: about 200 bytes, with spaces
// and a member the program does not read.
const char ConfigAnswer[] =
    R"({"jsonrpc": "2.0", "result": {"inet_ipmode": 0, "inet_address": "192.168.1.20", )"
    R"("inet_netmask": "255.255.255.0", "inet_gateway": "192.168.1.1", "inet_hostname": "boiler-room"}, "id": 4858})";

void BM_LoadAndReadConfigAnswer(benchmark::State& state)
{
    JsonDocument doc;
    for (auto _ : state) {
        doc.Load(ConfigAnswer);
        NetworkConfig settings = ReadNetworkConfig(doc);
        benchmark::DoNotOptimize(settings);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (sizeof ConfigAnswer - 1));
}
BENCHMARK(BM_LoadAndReadConfigAnswer);

void BM_LoadConfigAnswer(benchmark::State& state)
{
    JsonDocument doc;
    for (auto _ : state) {
        doc.Load(ConfigAnswer);
        benchmark::DoNotOptimize(doc.tokenCount);
    }
}
BENCHMARK(BM_LoadConfigAnswer);

void BM_ReadConfigAnswer(benchmark::State& state)
{
    JsonDocument doc;
    doc.Load(ConfigAnswer);
    for (auto _ : state) {
        NetworkConfig settings = ReadNetworkConfig(doc);
        benchmark::DoNotOptimize(settings);
    }
}
BENCHMARK(BM_ReadConfigAnswer);

}  // namespace

BENCHMARK_MAIN();
