// The embedded content table against its baselines, in one process:
//   get() over every key          vs  raw brotli decoding of the same streams into a buffer of
//                                     the known size, left uninitialised (the floor for any
//                                     lookup + decompression)
//   serve_request() over every key vs get() over every key (what serving adds to the lookup)
//   find() hit and miss, ns/key   vs  the key's SipHash-1-3/128 alone (the floor of a lookup)
//                                 and std::unordered_map<std::string, …> over the same keys
// Prints the median of each and the ratios. Run: build/bench/content_bench

#include <benchmark/benchmark.h>
#include <brotli/decode.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "embedded_content.hpp"
#include "platform/content/embedded_content.hpp"
#include "platform/content/heap_tuning.hpp"
#include "platform/content/serve.hpp"
#include "platform/content/siphash.hpp"

namespace {

const platform::ContentRecord& record() {
    static const platform::ContentRecord kRecord = tesmor::embedded_content_record();
    return kRecord;
}

const platform::EmbeddedContent& content() {
    static const platform::EmbeddedContent c(record());
    return c;
}

struct Keys {
    std::vector<std::string> hits;
    std::vector<std::string> misses;  // each a present key with its last byte changed
    std::vector<std::size_t> original_sizes;
};

const Keys& keys() {
    static const Keys kKeys = [] {
        Keys out;
        for (const auto& e : record().table.entries) {
            out.hits.emplace_back(e.key);
            std::string miss(e.key);
            miss.back() = static_cast<char>(miss.back() ^ 0x01);
            if (record().table.find(miss) == nullptr) out.misses.push_back(miss);
            out.original_sizes.push_back(content().get(e.key)->size());
        }
        return out;
    }();
    return kKeys;
}

struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
using Map = std::unordered_map<std::string, const platform::ContentEntry*, Hash, std::equal_to<>>;

const Map& map() {
    static const Map kMap = [] {
        Map out;
        for (const auto& e : record().table.entries) out.emplace(std::string(e.key), &e);
        return out;
    }();
    return kMap;
}

void get_every_key(benchmark::State& state) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (const auto& key : keys().hits) {
            auto got = content().get(key);
            bytes += got->size();
            benchmark::DoNotOptimize(got);
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

void raw_brotli_every_stream(benchmark::State& state) {
    const auto& entries = record().table.entries;
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            // Never zero-filled, as get()'s buffer is not.
            std::size_t size = keys().original_sizes[i];
            auto out = std::make_unique_for_overwrite<std::uint8_t[]>(size);
            BrotliDecoderDecompress(entries[i].stored_size, entries[i].stored, &size, out.get());
            bytes += size;
            benchmark::DoNotOptimize(out.get());
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

void serve_every_key(benchmark::State& state) {
    std::vector<std::string> addresses;
    for (const auto& key : keys().hits) addresses.push_back("tesmor://localhost" + key);
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (const auto& address : addresses) {
            auto served = platform::serve_request(content(), address, "tesmor://localhost");
            bytes += served.body.size();
            benchmark::DoNotOptimize(served);
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

template <class Lookup>
void per_key(benchmark::State& state, const std::vector<std::string>& ks, Lookup lookup) {
    for (auto _ : state) {
        for (const auto& k : ks) benchmark::DoNotOptimize(lookup(k));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * ks.size()));
    state.counters["ns_per_key"] = benchmark::Counter(static_cast<double>(state.iterations() * ks.size()),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void find_hit(benchmark::State& s) {
    per_key(s, keys().hits, [](const std::string& k) { return record().table.find(k); });
}
void find_miss(benchmark::State& s) {
    per_key(s, keys().misses, [](const std::string& k) { return record().table.find(k); });
}
void hash_only(benchmark::State& s) {
    per_key(s, keys().hits,
            [](const std::string& k) { return platform::siphash13_128(k, 0, record().table.hash_key); });
}
void map_hit(benchmark::State& s) {
    per_key(s, keys().hits, [](const std::string& k) { return map().find(std::string_view(k)); });
}
void map_miss(benchmark::State& s) {
    per_key(s, keys().misses, [](const std::string& k) { return map().find(std::string_view(k)); });
}

// Keeps the median of every benchmark for the ratios printed at the end.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs) {
            if (r.aggregate_name != "median") continue;
            const auto ns = r.counters.find("ns_per_key");
            medians[r.run_name.function_name] =
                ns != r.counters.end() ? ns->second.value * 1e9 : r.GetAdjustedRealTime();  // ns, or ms
        }
    }
    std::map<std::string, double> medians;
};

}  // namespace

BENCHMARK(get_every_key)->Unit(benchmark::kMillisecond);
BENCHMARK(raw_brotli_every_stream)->Unit(benchmark::kMillisecond);
BENCHMARK(serve_every_key)->Unit(benchmark::kMillisecond);
BENCHMARK(hash_only);
BENCHMARK(find_hit);
BENCHMARK(map_hit);
BENCHMARK(find_miss);
BENCHMARK(map_miss);

int main(int argc, char** argv) {
    platform::keep_heap_for_decoded_blocks();  // as the program does at start-up
    std::vector<char*> args(argv, argv + argc);
    // Repetitions of all benchmarks are interleaved at random, so that the load of a shared
    // machine drifts over a benchmark and its baseline alike.
    std::string reps = "--benchmark_repetitions=15", only = "--benchmark_report_aggregates_only=true",
                mix = "--benchmark_enable_random_interleaving=true";
    bool given = false;
    for (int i = 1; i < argc; ++i) given = given || std::string_view(argv[i]).starts_with("--benchmark_repetitions");
    if (!given) {
        args.push_back(reps.data());
        args.push_back(only.data());
        args.push_back(mix.data());
    }
    int n = static_cast<int>(args.size());
    benchmark::Initialize(&n, args.data());
    std::printf("content: %zu entries, %zu misses tried\n", keys().hits.size(), keys().misses.size());

    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    auto& m = reporter.medians;
    auto ratio = [&](const char* a, const char* b, const char* unit) {
        if (!m.count(a) || !m.count(b) || m[b] == 0) return;
        std::printf("%-24s median %10.3f %s   %-24s median %10.3f %s   ratio %.2f\n", a, m[a], unit, b, m[b], unit,
                    m[a] / m[b]);
    };
    std::printf("\nmedians and ratios\n");
    ratio("get_every_key", "raw_brotli_every_stream", "ms");
    ratio("serve_every_key", "get_every_key", "ms");
    ratio("find_hit", "hash_only", "ns/key");
    ratio("find_miss", "hash_only", "ns/key");
    ratio("find_hit", "map_hit", "ns/key");
    ratio("find_miss", "map_miss", "ns/key");
    return 0;
}
