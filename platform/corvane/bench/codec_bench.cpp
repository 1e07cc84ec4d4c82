// The frame codec alone, in this process: encoding and decoding the answer
// of getLastMeasures (a list of N one-field summaries) into a reused
// buffer and a reused Decoded, as a connection does frame after frame. No
// sockets: what is left is the codec's own work per summary.
//
//   corvane_codec_bench [benchmark options]
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "codec.h"
#include "corvane/corvane.h"

namespace {

using namespace corvane;
using namespace corvane::net;

Tuple summaries_reply(int count) {
    Tuple reply("com.sarvel.zel.ZELServer.getLastMeasures");
    List<Tuple> list;
    for (int i = 0; i < count; ++i) {
        Tuple s("com::sarvel::zel::MeasureSummary");
        s.set_int("id", 100000 + i);
        list.push_back(s);
    }
    reply.set_list_tuple("measures", list);
    return reply;
}

void BM_EncodeSummaries(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const Tuple reply = summaries_reply(count);
    std::vector<std::uint8_t> out;
    for (auto _ : state) {
        out.clear();
        if (encode_reply(out, 7, 1, reply) != 0) state.SkipWithError("encode failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["ns_per_summary"] =
        benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
    state.counters["frame_bytes"] = static_cast<double>(out.size());
}

void BM_DecodeSummaries(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    std::vector<std::uint8_t> frame;
    encode_reply(frame, 7, 1, summaries_reply(count));
    Decoded d;
    for (auto _ : state) {
        decode(frame.data() + kHeaderBytes, frame.size() - kHeaderBytes, d);
        if (d.error != Error::None) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(&d.message);
    }
    state.counters["ns_per_summary"] =
        benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_EncodeSummaries)->Arg(10)->Arg(1000)->Arg(10000);
BENCHMARK(BM_DecodeSummaries)->Arg(10)->Arg(1000)->Arg(10000);
