#pragma once

#include "uNetAddress.h"
#include "uPorts.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

class TFileLoad;
class TFLSet;
class TTCPThread;

// A port that talks to a device over one TCP connection, as its client. The
// connection is a byte stream like a serial line: messages are framed across
// reads, and outgoing messages are written whole, in order.
//
// Threads: the fields and every operation belong to the GUI thread. The
// remote name is looked up in the background and the port's TTCPThread
// makes the connection without waiting, so connecting never holds up the
// window; then, on the threads the network ports share, it receives, frames
// and decodes, and writes what Send queued. Send only queues and never waits
// for the network.
class TTCPPort : public TPXPort {
 public:
  // A new port names no remote station: connecting fails until the user has
  // typed one, so nobody's device is contacted by chance.
  static constexpr const char* kDefaultClientIp = "";
  static constexpr const char* kDefaultClientPort = "";
  static constexpr std::size_t kMaxField = 255;
  // A remote station that has not answered the handshake by then is given up.
  static constexpr std::chrono::milliseconds kHandshakeWait{5000};
  // A name the resolver has not answered by then counts as unknown.
  static constexpr std::chrono::milliseconds kLookupWait{8000};

  TTCPPort();
  ~TTCPPort() override;

  void BeginConnect() override;
  bool ConnectPending() override;
  void CancelConnect() override;
  void Connect() override;
  void Disconnect() override;
  void StartReceive() override;
  // The peer closed or reset the connection.
  bool ConnectionLost() const override;
  // False at once when the send queue is full or the connection is gone.
  [[nodiscard]] bool Send(std::string_view text) override;
  std::string BoxText() const override;

  // Messages decoded since the last Connect, and queued messages dropped
  // whole because the connection took nothing in time.
  uint64_t DecodedMessages() const;
  uint64_t DroppedMessages() const;

  // The section "PXTCPPORT", registered once at start-up.
  static TFLSet& BuildSection(TFileLoad& loader);
  static const TFLSet* Section();
  // The loader owning the section goes; ports made later have none.
  static void ForgetSection();

  // Texts as typed; cut to kMaxField characters.
  std::string ClientIp = kDefaultClientIp;
  std::string ClientPort = kDefaultClientPort;

 private:
  enum class TPhase { Idle, Lookup, Handshake, Done };
  // The name the reasons are headed by.
  std::string Title() const;
  bool CheckFields(uint16_t& port, std::string& why) const;

  std::unique_ptr<TTCPThread> m_thread;
  TNameLookup m_lookup;
  TPhase m_phase = TPhase::Idle;
  std::chrono::steady_clock::time_point m_lookupStart;
};
