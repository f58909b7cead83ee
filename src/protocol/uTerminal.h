#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include "uLists.h"

class TElementCore;

// One channel of the table: a number and a text side by side.
struct TKanal {
  double Value = 0;
  std::string Text;
  TPtrList<TElementCore> Triggers;  // not owned; each instrument at most once
};

// What the decoder hands on. The decoder never looks inside an instrument; it
// only passes the references of a trigger list to these operations.
class TDecoderClient {
 public:
  virtual ~TDecoderClient() = default;
  virtual void Calculate(TElementCore* instrument) = 0;
  virtual void StringInput(TElementCore* instrument) = 0;
  // Channel-0 text goes to the console only while it is switched on.
  virtual bool ConsoleActive() const = 0;
  // The type letter followed by the payload. Called under DecodeLock, on the
  // receiving thread: implementations only queue the text.
  virtual void ConsoleWrite(std::string_view text) = 0;
};

// Owner of the channel table and the decoder.
//
// Threads: Decoder runs on whichever thread received the message (a port's
// receive thread, or the GUI thread for manual input); callers hold
// DecodeLock around it. ClearTriggers/AddTrigger run on the GUI thread while
// it holds DecodeLock (the dependency rebuild). Channel values are read by the
// formula evaluation, which runs inside Decoder, so under the same lock.
class TTerminal {
 public:
  static constexpr int kChannelCount = 1000;
  static constexpr int kMaxMessage = 255;

  TTerminal();
  TTerminal(const TTerminal&) = delete;
  TTerminal& operator=(const TTerminal&) = delete;

  void SetClient(TDecoderClient* client) { m_client = client; }

  // Decodes one framed candidate. Malformed candidates are ignored silently.
  void Decoder(std::string_view Msg, bool& Forwarded);

  void ClearChannels();
  void ClearTriggers();
  void AddTrigger(int Channel, TElementCore* Instrument);

  TKanal Channels[kChannelCount];
  std::mutex DecodeLock;

 private:
  TDecoderClient* m_client = nullptr;
};
