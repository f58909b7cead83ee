// Cost of the receive path: number messages through the decoder with and
// without instruments to recalculate, and framing a raw byte stream, each
// beside a baseline that does only the unavoidable part of the work.
#include "formula/UDependencies.h"
#include "formula/UElementCore.h"
#include "formula/UInterpreter.h"
#include "protocol/uFraming.h"
#include "protocol/uTerminal.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace {

// "#5F12,3;"-style messages on channel 5, half with ',' and half with '.'.
struct NumberMessages {
  std::vector<std::string> messages;
  std::vector<std::string> payloads;  // the same numbers, '.' as point
};

const NumberMessages& numberMessages() {
  static const NumberMessages m = [] {
    NumberMessages r;
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> whole(-5000, 5000);
    std::uniform_int_distribution<int> frac(0, 999);
    for (int i = 0; i < 256; ++i) {
      std::string number = std::to_string(whole(rng)) + "." + std::to_string(frac(rng));
      r.payloads.push_back(number);
      if (i % 2) number[number.find('.')] = ',';
      r.messages.push_back("#5F" + number + ";");
    }
    return r;
  }();
  return m;
}

// The decoder with the formula layer behind it, as the program wires it.
struct ReceiveSetup {
  TTerminal terminal;
  TUPNStack stack;
  TRecalc recalc{terminal, stack};
  std::vector<std::unique_ptr<TElementCore>> instruments;

  explicit ReceiveSetup(std::vector<std::string> formulas) {
    terminal.SetClient(&recalc);
    std::vector<TElementCore*> list;
    for (std::string& f : formulas) {
      auto e = std::make_unique<TElementCore>();
      e->Source = std::move(f);
      e->InputKind = kInputFormula;
      list.push_back(e.get());
      instruments.push_back(std::move(e));
    }
    recalc.Rebuild(list);
  }
};

void BM_ParseBaseline(benchmark::State& state) {
  const auto& m = numberMessages();
  for (auto _ : state) {
    for (const std::string& p : m.payloads) {
      double v = 0;
      std::from_chars(p.data(), p.data() + p.size(), v);
      benchmark::DoNotOptimize(v);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(m.payloads.size()));
}
BENCHMARK(BM_ParseBaseline);

void decodeAll(benchmark::State& state, ReceiveSetup& setup) {
  const auto& m = numberMessages();
  for (auto _ : state) {
    for (const std::string& msg : m.messages) {
      bool forwarded = false;
      setup.terminal.Decoder(msg, forwarded);
      benchmark::DoNotOptimize(forwarded);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(m.messages.size()));
}

void BM_DecodeNoTrigger(benchmark::State& state) {
  ReceiveSetup setup({});
  decodeAll(state, setup);
}
BENCHMARK(BM_DecodeNoTrigger);

void BM_DecodeThreeTriggers(benchmark::State& state) {
  ReceiveSetup setup({"#5+1", "#5*2", "#5-3"});
  if (setup.terminal.Channels[5].Triggers.Count() != 3) {
    state.SkipWithError("formulas did not compile");
    return;
  }
  decodeAll(state, setup);
  benchmark::DoNotOptimize(setup.instruments[2]->PendingValue.load());
}
BENCHMARK(BM_DecodeThreeTriggers);

// One read of a busy port: 100 number messages on one channel that 20
// formulas read, decoded under one hold of the lock as a port's session
// does. Each message recalculating every formula is the baseline; as one
// batch each formula is recalculated once, at the end.
struct BusyRead {
  std::vector<std::string> messages;
  std::vector<std::string> formulas;
};

const BusyRead& busyRead() {
  static const BusyRead r = [] {
    BusyRead b;
    const auto& m = numberMessages();
    for (int i = 0; i < 100; ++i) b.messages.push_back(m.messages[static_cast<std::size_t>(i)]);
    for (int i = 0; i < 20; ++i) b.formulas.push_back("#5*" + std::to_string(i + 1) + "+" + std::to_string(i) + "/2");
    return b;
  }();
  return r;
}

void decodeRead(benchmark::State& state, bool batch) {
  const BusyRead& read = busyRead();
  ReceiveSetup setup(read.formulas);
  if (setup.terminal.Channels[5].Triggers.Count() != 20) {
    state.SkipWithError("formulas did not compile");
    return;
  }
  for (auto _ : state) {
    std::scoped_lock lock(setup.terminal.DecodeLock);
    if (batch) setup.terminal.BeginBatch();
    for (const std::string& msg : read.messages) {
      bool forwarded = false;
      setup.terminal.Decoder(msg, forwarded);
      benchmark::DoNotOptimize(forwarded);
    }
    if (batch) setup.terminal.EndBatch();
  }
  benchmark::DoNotOptimize(setup.instruments[19]->PendingValue.load());
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(read.messages.size()));
}

void BM_ReadOneChannelTwentyFormulasEachMessage(benchmark::State& state) { decodeRead(state, false); }
BENCHMARK(BM_ReadOneChannelTwentyFormulasEachMessage);

void BM_ReadOneChannelTwentyFormulasBatch(benchmark::State& state) { decodeRead(state, true); }
BENCHMARK(BM_ReadOneChannelTwentyFormulasBatch);

// About 1 MB as a device might send it: number and text messages on many
// channels, line ends after some, and now and then a burst of noise.
struct Stream {
  std::string bytes;
  std::vector<std::string_view> framed;  // the candidates a framer cuts out
};

const Stream& mixedStream() {
  static const Stream s = [] {
    Stream r;
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> channel(1, 999);
    std::uniform_int_distribution<int> kind(0, 9);
    std::uniform_real_distribution<double> value(-1000, 1000);
    while (r.bytes.size() < (1u << 20)) {
      const int k = kind(rng);
      char num[32];
      auto end = std::to_chars(num, num + sizeof num, value(rng), std::chars_format::fixed, 3).ptr;
      if (k < 6) {
        r.bytes += '#';
        r.bytes += std::to_string(k < 3 ? 5 : channel(rng));
        r.bytes += 'F';
        r.bytes.append(num, end);
        r.bytes += ';';
      } else if (k < 8) {
        r.bytes += '#';
        r.bytes += std::to_string(channel(rng));
        r.bytes += "SZustand ";
        r.bytes += std::to_string(k);
        r.bytes += ';';
      } else if (k == 8) {
        r.bytes += "\r\n";
      } else {
        r.bytes += "rauschen;;\x01\x7f";
      }
    }
    TStreamFramer framer;
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    std::size_t start = 0;
    for (std::size_t i = 0; i < r.bytes.size(); ++i) {
      char echo = 0;
      if (r.bytes[i] == '#' && !framer.Collecting()) start = i;
      if (framer.Feed(r.bytes[i], echo)) spans.emplace_back(start, i + 1 - start);
    }
    for (auto [b, n] : spans) r.framed.emplace_back(r.bytes.data() + b, n);
    return r;
  }();
  return s;
}

void BM_DecodePreFramed(benchmark::State& state) {
  const Stream& s = mixedStream();
  ReceiveSetup setup({"#5+1", "#5*2", "#5-3"});
  for (auto _ : state) {
    for (std::string_view msg : s.framed) {
      bool forwarded = false;
      setup.terminal.Decoder(msg, forwarded);
      benchmark::DoNotOptimize(forwarded);
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(s.bytes.size()));
}
BENCHMARK(BM_DecodePreFramed)->Unit(benchmark::kMillisecond);

void BM_FrameAndDecode(benchmark::State& state) {
  const Stream& s = mixedStream();
  ReceiveSetup setup({"#5+1", "#5*2", "#5-3"});
  TStreamFramer framer;
  for (auto _ : state) {
    // The echo is used as a terminal port would, once per byte, but without a
    // per-byte compiler barrier that no real receiver has.
    unsigned echoed = 0;
    for (char c : s.bytes) {
      char echo = 0;
      if (framer.Feed(c, echo)) {
        bool forwarded = false;
        setup.terminal.Decoder(framer.Candidate(), forwarded);
        benchmark::DoNotOptimize(forwarded);
      }
      echoed += static_cast<unsigned char>(echo);
    }
    benchmark::DoNotOptimize(echoed);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(s.bytes.size()));
}
BENCHMARK(BM_FrameAndDecode)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
