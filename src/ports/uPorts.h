#pragma once

#include "project/uFileLoader.h"
#include "protocol/uTermEcho.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class TPortBox;
class TPXPort;
class TTerminal;

// What the ports need from the layers around them, installed once at
// start-up; every member may stay empty (tests, tools).
struct TPortHooks {
  // The interface sheet makes and destroys a port's box.
  std::function<TPortBox*(TPXPort*)> CreateBox;
  std::function<void(TPortBox*)> DestroyBox;
  // Shows "LastError:" and the number on the GUI thread; `closed` is set when
  // the user has closed the box. Called on a receive thread.
  std::function<void(int code, std::shared_ptr<std::atomic<bool>> closed)> ShowError;
  // The port's reason for failing or being lost changed: its box shows it.
  std::function<void(TPortBox*)> UpdateBox;
};
void SetPortHooks(TPortHooks hooks);
const TPortHooks& PortHooks();

// The channel table every receive thread decodes into, and the terminal view
// the terminal port echoes to. Set at start-up before any port connects.
void SetPortTerminal(TTerminal* terminal);
TTerminal* PortTerminal();
void SetPortTermEcho(TTermEcho* echo);
TTermEcho* PortTermEcho();

// Keeps a port's own receive calls and the GUI thread's sends apart. A sender
// announces itself first, and the receive thread lets every announced sender
// go before its next receive call, so a flooded line cannot starve a send.
class TDeviceLock {
 public:
  class SendGuard {
   public:
    explicit SendGuard(TDeviceLock& lock);
    ~SendGuard();
    SendGuard(const SendGuard&) = delete;
    SendGuard& operator=(const SendGuard&) = delete;

   private:
    TDeviceLock& m_lock;
  };
  class ReceiveGuard {
   public:
    explicit ReceiveGuard(TDeviceLock& lock);
    ~ReceiveGuard() { m_lock.m_mutex.unlock(); }
    ReceiveGuard(const ReceiveGuard&) = delete;
    ReceiveGuard& operator=(const ReceiveGuard&) = delete;

   private:
    TDeviceLock& m_lock;
  };

 private:
  std::mutex m_mutex;
  std::atomic<int> m_waitingSenders{0};
};

// Live figures of one port since its last Connect, for the run page. Written
// by the port's receive thread (and the GUI thread for sends), read by the GUI
// thread at each refresh; plain relaxed counters, so the receive path pays an
// increment and nothing else.
struct TPortCounters {
  std::atomic<uint64_t> Messages{0};     // framed messages handed to the decoder
  std::atomic<uint64_t> Bytes{0};        // bytes received
  // Received text not understood: messages the decoder refused, runs of
  // text outside messages and messages a datagram's end cut off.
  std::atomic<uint64_t> Malformed{0};
  std::atomic<uint64_t> SendDropped{0};  // messages to send that the port never put on the line
  // Received data the operating system threw away before the port could
  // read it (a full socket buffer), where the system tells: SystemDropsKnown
  // says whether it does for this connection.
  std::atomic<uint64_t> SystemDropped{0};
  std::atomic<bool> SystemDropsKnown{false};
  void Reset() {
    Messages.store(0, std::memory_order_relaxed);
    Bytes.store(0, std::memory_order_relaxed);
    Malformed.store(0, std::memory_order_relaxed);
    SendDropped.store(0, std::memory_order_relaxed);
    SystemDropped.store(0, std::memory_order_relaxed);
    SystemDropsKnown.store(false, std::memory_order_relaxed);
  }
};

// Base of the serial, UDP and TCP ports, and the class-wide port list.
//
// Threads: everything here runs on the GUI thread. Each connected port
// receives on a thread of its own (a serial port) or on one the network
// ports share (TNetWaiter), which reads TerminalPort on every character; the
// GUI thread may change it at any time.
class TPXPort : public TFLObject {
 public:
  TPXPort();
  ~TPXPort() override;
  TPXPort(const TPXPort&) = delete;
  TPXPort& operator=(const TPXPort&) = delete;

  virtual void Connect() {}
  virtual void Disconnect() {}
  // What a port must have done before Connect opens it without waiting (names
  // to look up, a TCP handshake) runs off the GUI thread: BeginConnect starts
  // it, ConnectPending is asked until it answers false, and CancelConnect
  // drops it. A port that needs nothing of the kind keeps these.
  virtual void BeginConnect() {}
  virtual bool ConnectPending() { return false; }
  virtual void CancelConnect() {}
  virtual void StartReceive() {}
  virtual bool ConnectionLost() const { return false; }
  // Hands the whole message to the port; false when the port refused it (not
  // connected, its send queue full, no remote address). Never blocks.
  [[nodiscard]] virtual bool Send(std::string_view text) {
    (void)text;
    return false;
  }
  // The text of the port's box: its settings in one line.
  virtual std::string BoxText() const = 0;
  // Why the port failed to connect or was lost, in German for the user,
  // headed by the port's name; empty after a successful Connect. GUI thread.
  const std::string& LastConnectError() const { return m_lastConnectError; }

  // The ordered list of all ports, in creation order.
  static std::vector<TPXPort*>& PortList();
  // Opens every port or none; waits for whatever a port has to wait for.
  static bool ConnectAll();
  // ConnectAll in steps that never wait, for the GUI thread: Begin, then Step
  // until it is no longer Pending; ports open in list order, each once the
  // ones before it stand. Cancel drops the attempt and closes what opened.
  enum class TConnectStep { Pending, Connected, Failed };
  static void BeginConnectAll();
  static TConnectStep ConnectAllStep();
  static void CancelConnectAll();
  static void DisconnectAll();
  static void StartReceiveAll();
  static bool AnyConnectionLost();
  // Destroys every port, last first.
  static void DeleteAllPorts();
  // 1-based index into PortList; 0 marks none.
  static void SetTerminalPort(int index);
  // False when a connected port refused the message.
  [[nodiscard]] static bool SendAll(std::string_view text);
  // Why the last ConnectAll failed ("" when it did not).
  static std::string LastConnectAllError();

  // What went wrong out of sight while connected (for example sends the line
  // never took), one German line each, headed by the port's name; shown in
  // the status tooltip. GUI thread.
  virtual std::vector<std::string> RunProblems() const { return {}; }

  TPortCounters Counters;
  std::atomic<bool> Connected{false};
  std::atomic<bool> TerminalPort{false};
  TPortBox* PortBox = nullptr;
  const TFLSet* PXFileLoadSet = nullptr;

 protected:
  // Runs the interface sheet's hook; the concrete constructor's last step,
  // once the port's settings are in place.
  void CreateBox();
  // Runs the hook that takes the box away; the concrete destructor's first step.
  void DestroyBox();
  // Why the port did not open or went away, for the diagnostic log and the
  // user; shown until the next successful Connect.
  void ReportConnectFailure(std::string reason);
  void ClearConnectFailure();
  std::string m_lastConnectError;

 private:
  bool m_connectBegun = false;  // BeginConnect ran in the attempt under way
};

// The receive path shared by every port kind: framed candidates go to the
// decoder under DecodeLock and, from the terminal port, to the terminal
// view's command list as "'" + message + "'". One session covers what one
// read brought in: the lock is taken at the first candidate and held until
// the session ends, so a busy line pays for it once per read, not once per
// message, and holds it for no longer than decoding that read takes. The
// read's messages are one batch of the decoder (TTerminal::BeginBatch): a
// formula they trigger is recalculated once, when the session ends.
// Allocates nothing. Receive thread only; never held across a wait.
// With the port's counters, every candidate counts as a message and those the
// decoder did not understand as malformed; so do the framer's runs of text
// that were no message at all (CountStray), which never need the lock.
class TDecodeSession {
 public:
  explicit TDecodeSession(TPortCounters* counters = nullptr);
  ~TDecodeSession();
  TDecodeSession(const TDecodeSession&) = delete;
  TDecodeSession& operator=(const TDecodeSession&) = delete;

  void Decode(std::string_view message, bool terminalPort);
  // Recalculates what the batch triggered and lets the lock go; the
  // destructor does it if it was not called. A later Decode begins anew.
  void End();
  void CountStray(int runs) {
    if (runs > 0 && m_counters)
      m_counters->Malformed.fetch_add(static_cast<uint64_t>(runs), std::memory_order_relaxed);
  }

 private:
  TTerminal* m_terminal;
  TPortCounters* m_counters;
  bool m_locked = false;
};

// One received character to the terminal view, if it is set.
inline void EchoChar(char c) {
  if (TTermEcho* echo = PortTermEcho()) echo->AddChar(c);
}
