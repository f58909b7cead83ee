#pragma once

#include <atomic>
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
  // The messages decoded between these two are one batch: what one read of
  // a port brought in, under one hold of DecodeLock. Within it, Calculate
  // may leave the recalculation to EndBatch, which then recalculates each
  // such instrument once, with the channels as the batch left them.
  virtual void BeginBatch() {}
  virtual void EndBatch() {}
  // Channel-0 text goes to the console only while it is switched on.
  virtual bool ConsoleActive() const = 0;
  // The type letter followed by the payload. Called under DecodeLock, on the
  // receiving thread: implementations only queue the text.
  virtual void ConsoleWrite(std::string_view text) = 0;
};

enum class TConnectionState { Disconnected, Connecting, Connected };
enum class TConnectProgress { Pending, Connected, Failed };

// What the connection control drives: the ports, the instruments and the
// window. The application implements it; everything runs on the GUI thread.
class TConnectionHost {
 public:
  virtual ~TConnectionHost() = default;
  // All ports open, or none stays open.
  virtual bool ConnectAll() = 0;
  // Opening may have to wait for the network (names to look up, a
  // handshake) without holding up the window: BeginConnectAll starts the
  // attempt, ConnectAllStep is asked on every loop pass until it is no longer
  // Pending, CancelConnectAll drops it and closes what opened. A host whose
  // ports never wait opens them all in the first step.
  virtual void BeginConnectAll() {}
  virtual TConnectProgress ConnectAllStep() {
    return ConnectAll() ? TConnectProgress::Connected : TConnectProgress::Failed;
  }
  virtual void CancelConnectAll() {}
  // Every receive thread has ended when it returns.
  virtual void DisconnectAll() = 0;
  virtual void StartReceiveAll() = 0;
  virtual bool AnyConnectionLost() = 0;
  // False when a connected port refused the message.
  virtual bool SendAll(std::string_view text) = 0;
  virtual void ClearCompileStateAll() = 0;
  // StreamStart / StreamStop on every streaming instrument, in list order.
  virtual void StreamStartAll() = 0;
  virtual void StreamStopAll() = 0;
  virtual void RefreshInstruments() = 0;
  virtual void SetRefreshTimer(bool enabled) = 0;
  // Starts or stops the connected loop: LoopPass about every 10 ms.
  virtual void SetLoopTimer(bool enabled) = 0;
  // Label, colour and alive dot; the connecting state is painted before
  // this returns, since opening the ports blocks the window for a moment.
  virtual void ShowConnectionState(TConnectionState state) = 0;
  // The terminal and console views: status boxes, and what the receive
  // threads handed over.
  virtual void ShowViewStatus() = 0;
  virtual void ShowReceived() = 0;
  // The connection ended because a device was lost (after the disconnect).
  virtual void ConnectionWasLost() {}
};

// Owner of the channel table and the decoder, and the connection control.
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
  void SetHost(TConnectionHost* host) { m_host = host; }

  // The connection control, GUI thread only. Connect opens every port or
  // none and returns; when a port has to wait for the network, the attempt
  // goes on in LoopPass and Disconnect cancels it. While connected, the host
  // runs LoopPass about every 10 ms, which shows what arrived and ends the
  // connection when a device was lost. A second Connect while connecting or
  // connected does nothing.
  void Connect();
  void Disconnect();
  void LoopPass();
  // Hands a complete message to every connected port; nothing while
  // disconnected. Adds nothing and changes nothing. False when nothing was
  // sent (disconnected, or a text that does not fit a message) or a port
  // refused the message; never waits for a line.
  [[nodiscard]] bool Send(std::string_view text);
  // Whether a text fits one message as it goes out. The framers of every
  // receiver, ours included, count bytes and hand on at most kMaxMessage of
  // them, '#' and ';' included; a longer message loses its end, ';' first,
  // and no receiver takes it. So a message is bounded by its bytes as sent
  // (UTF-8: "ä" counts 2, "€" 3), and a sender refuses a longer one rather
  // than cut it.
  static bool FitsMessage(std::string_view text) { return text.size() <= static_cast<std::size_t>(kMaxMessage); }
  bool IsConnecting() const { return m_connecting; }

  // Read by other threads (status views, senders' checks): whole-unit reads.
  std::atomic<bool> Connected{false};

  // Decodes one framed candidate. Malformed candidates are ignored silently;
  // the result says whether the candidate was a message at all (false: not
  // framed, no type letter, bad channel, an "F" payload that is no number),
  // so the ports can count what they could not use.
  bool Decoder(std::string_view Msg, bool& Forwarded);
  // Around the Decoder calls of one read, under the same hold of DecodeLock
  // (see TDecoderClient). Decoder calls outside a batch recalculate at once.
  void BeginBatch() {
    if (m_client) m_client->BeginBatch();
  }
  void EndBatch() {
    if (m_client) m_client->EndBatch();
  }

  void ClearChannels();
  void ClearTriggers();
  void AddTrigger(int Channel, TElementCore* Instrument);

  TKanal Channels[kChannelCount];
  std::mutex DecodeLock;

 private:
  TDecoderClient* m_client = nullptr;
  void ContinueConnect();
  void FinishConnect(bool opened);

  TConnectionHost* m_host = nullptr;
  bool m_connecting = false;
};
