// The receive path on arbitrary bytes: as a serial stream (byte by byte, then
// stopped) and as UDP datagrams, each candidate decoded against a channel
// table whose instruments recalculate through the formula layer.
#include "formula/UDependencies.h"
#include "formula/UElementCore.h"
#include "formula/UInterpreter.h"
#include "protocol/uFraming.h"
#include "protocol/uTerminal.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

namespace {

// Aborts the process on a failed condition, so the fuzzer records the input that caused it as a
// crash.
void check(bool condition) {
  if (!condition) std::abort();
}

// Lets a recalculation write only texts that begin with 'F' or 'S', and counts them; Active
// reports the flag that each input sets from its first byte.
class Console : public TConsoleWriter {
 public:
  bool Active() const override { return active; }
  void Write(std::string_view text) override {
    check(!text.empty() && (text[0] == 'F' || text[0] == 'S'));
    ++writes;
  }
  bool active = true;
  int writes = 0;
};

struct Receiver {
  TTerminal terminal;
  TUPNStack stack;
  // Members are built in declaration order, so terminal and stack already exist when recalc takes
  // references to them.
  TRecalc recalc{terminal, stack};
  Console console;
  std::vector<std::unique_ptr<TElementCore>> instruments;

  Receiver() {
    struct Spec {
      const char* source;
      int kind;
    };
    // The formulas reach several channels, including #999 and #0, and one instrument reads a text
    // channel, so decoding exercises more than one input kind.
    constexpr Spec kSpecs[] = {{"#5+1", kInputFormula},
                               {"max(#5;#6;#999)/(#6-#5)", kInputFormula},
                               {"#1^#2", kInputFormula},
                               {"#7", kInputTextChannel},
                               {"#0", kInputFormula}};
    std::vector<TElementCore*> list;
    for (const Spec& s : kSpecs) {
      auto e = std::make_unique<TElementCore>();
      e->Source = s.source;
      e->InputKind = s.kind;
      list.push_back(e.get());
      instruments.push_back(std::move(e));
    }
    recalc.SetConsole(&console);
    terminal.SetClient(&recalc);
    recalc.Rebuild(list);
  }

  // Every candidate from either framer must fit kMaxMessage, start with '#' and hold no byte below
  // 32. A message the decoder leaves marked as forwarded must also end in ';' and be at least four
  // characters long.
  void decode(std::string_view msg) {
    check(msg.size() <= TTerminal::kMaxMessage);
    check(!msg.empty() && msg[0] == '#');
    for (char c : msg) check(static_cast<unsigned char>(c) >= 32);
    bool forwarded = true;
    terminal.Decoder(msg, forwarded);
    if (forwarded) check(msg.back() == ';' && msg.size() >= 4);
  }
};

class DatagramSink : public TDatagramFramer::Listener {
 public:
  explicit DatagramSink(Receiver& r) : m_receiver(r) {}
  void Echo(char c) override { check(static_cast<unsigned char>(c) >= 32); }
  void Candidate(std::string_view m) override { m_receiver.decode(m); }
  void DatagramEnd() override {}

 private:
  Receiver& m_receiver;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  // One receiver serves every input and is never freed, so channel values and instrument state
  // carry over from one input to the next.
  static Receiver* receiver = new Receiver;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // The low bit of the first byte switches console output on; an empty input leaves it off.
  receiver->console.active = size > 0 && (data[0] & 1);

  TStreamFramer stream;
  for (char c : bytes) {
    char echo = 0;
    if (stream.Feed(c, echo)) receiver->decode(stream.Candidate());
    check(static_cast<unsigned char>(echo) >= 32);
  }
  // Stop hands over a candidate still being collected, and afterwards the framer must not be
  // collecting.
  if (stream.Stop()) receiver->decode(stream.Candidate());
  check(!stream.Collecting());

  // The whole input as one datagram, then cut into datagrams at each line feed.
  TDatagramFramer datagrams;
  DatagramSink sink(*receiver);
  datagrams.Frame(bytes, sink);
  std::size_t start = 0;
  // The pass at i == size frames the last piece even without a closing line feed. For "a\nb" the
  // datagrams are "a" and "b"; for an input ending in '\n' a final empty datagram is framed.
  for (std::size_t i = 0; i <= size; ++i) {
    if (i == size || bytes[i] == '\n') {
      datagrams.Frame(bytes.substr(start, i - start), sink);
      start = i + 1;
    }
  }

  // After all decoding, channel 0 must still hold 0 with no text, and no channel text may exceed
  // 251 characters.
  const TKanal& zero = receiver->terminal.Channels[0];
  check(zero.Value == 0 && zero.Text.empty());
  for (const TKanal& channel : receiver->terminal.Channels) check(channel.Text.size() <= 251);
  return 0;
}
