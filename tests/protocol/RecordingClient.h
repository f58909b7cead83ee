#pragma once

#include "protocol/uTerminal.h"

#include <string>
#include <vector>

// Decoder client that writes down every call, in order, as "C:<n>", "S:<n>"
// or "W:<text>" (n = position of the instrument in `instruments`).
class RecordingClient : public TDecoderClient {
 public:
  explicit RecordingClient(std::vector<TElementCore*> instruments = {}) : m_instruments(std::move(instruments)) {}

  void Calculate(TElementCore* instrument) override { calls.push_back("C:" + indexOf(instrument)); }
  void StringInput(TElementCore* instrument) override { calls.push_back("S:" + indexOf(instrument)); }
  bool ConsoleActive() const override { return consoleActive; }
  void ConsoleWrite(std::string_view text) override { calls.push_back("W:" + std::string(text)); }

  bool consoleActive = false;
  std::vector<std::string> calls;

 private:
  std::string indexOf(TElementCore* instrument) const {
    for (std::size_t i = 0; i < m_instruments.size(); ++i)
      if (m_instruments[i] == instrument) return std::to_string(i);
    return "?";
  }
  std::vector<TElementCore*> m_instruments;
};

// Stand-ins for instruments: the decoder only passes their addresses on.
inline TElementCore* fakeInstrument(int n) {
  alignas(64) static char storage[16 * 64];
  return reinterpret_cast<TElementCore*>(&storage[n * 64]);
}
