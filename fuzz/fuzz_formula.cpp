// Feeds arbitrary bytes through the whole formula pipeline: lexer, parser and
// evaluation, once on the uncut text and once the way an instrument compiles
// its input (cut to 255 characters), with and without a diagnostic sink.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "formula/UDependencies.h"
#include "formula/UElementCore.h"
#include "formula/UInterpreter.h"
#include "formula/UParser.h"
#include "protocol/uDiagLog.h"
#include "protocol/uTerminal.h"

namespace {

// Formats every line it is handed and throws it away.
class TDiscardSink : public TDiagSink {
 public:
  void Line(std::string_view text) override { m_length += text.size(); }

 private:
  std::size_t m_length = 0;
};

struct TWorld {
  TWorld() {
    const double values[] = {0.0, -0.0, 1.0, -1.0, 12.3, 1e308, -1e308, 5e-324,
                             std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN(), 2147483647.0, -2147483648.0, 0.5};
    constexpr int n = sizeof values / sizeof values[0];
    for (int ch = 0; ch < TTerminal::kChannelCount; ++ch) {
      terminal.Channels[ch].Value = values[ch % n];
      terminal.Channels[ch].Text = "T";
    }
  }
  TTerminal terminal;
  TUPNStack stack;
  TRecalc recalc{terminal, stack};
};

TWorld& world() {
  static TWorld* w = new TWorld();
  return *w;
}

void runPipeline(std::string_view text, TWorld& w) {
  TTokenList tokens;
  TPostfix postfix;
  TIntList channels;
  const TLexer::Result r = TLexer::Tokenise(text, tokens, channels);
  if (r.Ok && TParser::Parse(tokens, postfix)) {
    const double v = TInterpreter::Interpret(postfix, w.stack, w.terminal);
    (void)v;
  }
}

void runInstrument(std::string_view text, int kind, TWorld& w) {
  TElementCore e;
  e.InputKind = kind;
  e.Source.assign(text.data(), text.size());  // Compile cuts to 255 itself
  std::vector<TElementCore*> one{&e};
  w.recalc.Rebuild(one);
  {
    std::scoped_lock lock(w.terminal.DecodeLock);
    w.recalc.Calculate(&e);
    w.recalc.StringInput(&e);
  }
  // The instrument dies here: it must not stay in any trigger list.
  std::vector<TElementCore*> none;
  w.recalc.Rebuild(none);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  TWorld& w = world();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const int kind = size > 0 ? data[0] % 4 : 1;

  runPipeline(text, w);
  runInstrument(text, kind, w);

  TDiscardSink sink;
  DiagLog::SetSink(&sink);
  runPipeline(text, w);
  runInstrument(text, kInputFormula, w);
  DiagLog::SetSink(nullptr);
  return 0;
}
