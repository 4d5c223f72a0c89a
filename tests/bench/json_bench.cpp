// Cost of reading one "config.get" answer: tokenizing it and taking the four
// address settings out of it, as the program does for each device.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "config/JsonDocument.h"

namespace {

const char ConfigAnswer[] =
    R"({"jsonrpc":"2.0","result":{"inet_ipmode":0,"inet_address":"192.168.1.20",)"
    R"("inet_netmask":"255.255.255.0","inet_gateway":"192.168.1.1"},"id":4858})";

struct AddressSettings {
    int32_t mode;
    char address[16];
    char netmask[16];
    char gateway[16];
};

void ReadSettings(const JsonDocument& doc, AddressSettings& settings)
{
    settings.mode = doc.Find("inet_ipmode").ToInt();
    doc.Find("inet_address").CopyText(settings.address, sizeof settings.address);
    doc.Find("inet_netmask").CopyText(settings.netmask, sizeof settings.netmask);
    doc.Find("inet_gateway").CopyText(settings.gateway, sizeof settings.gateway);
}

void BM_LoadAndReadConfigAnswer(benchmark::State& state)
{
    JsonDocument doc;
    AddressSettings settings{};
    for (auto _ : state) {
        doc.Load(ConfigAnswer);
        ReadSettings(doc, settings);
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
    AddressSettings settings{};
    for (auto _ : state) {
        ReadSettings(doc, settings);
        benchmark::DoNotOptimize(settings);
    }
}
BENCHMARK(BM_ReadConfigAnswer);

}  // namespace

BENCHMARK_MAIN();
