#pragma once

#include "uNetAddress.h"
#include "uPorts.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class TFileLoad;
class TFLSet;
class TUDPThread;

// A port that exchanges messages as UDP datagrams: it receives on its own
// address and sends each message as one datagram to the remote station.
//
// Threads: the fields and every operation belong to the GUI thread. While
// connected, a TUDPThread receives, frames and decodes on the threads the
// network ports share; Send coordinates with it through its device lock.
class TUDPPort : public TPXPort {
 public:
  static constexpr const char* kDefaultIp = "192.168.2.8";
  static constexpr const char* kDefaultPort = "15005";
  static constexpr const char* kDefaultClientIp = "192.168.2.7";
  static constexpr const char* kDefaultClientPort = "15005";
  static constexpr std::size_t kMaxField = 255;

  TUDPPort();
  ~TUDPPort() override;

  void Connect() override;
  void Disconnect() override;
  // Both addresses are looked up anew for every attempt, in the background.
  void BeginConnect() override;
  bool ConnectPending() override;
  void CancelConnect() override;
  void StartReceive() override;
  [[nodiscard]] bool Send(std::string_view text) override;
  std::string BoxText() const override;

  // The port number the socket is bound to while connected (0 otherwise):
  // with the own port "0" the system picks one.
  int BoundPort() const;
  // Datagrams received and messages decoded since the last Connect.
  uint64_t ReceivedDatagrams() const;
  uint64_t DecodedMessages() const;
  // The receive buffer size the system granted, in bytes (0 while disconnected).
  int ReceiveBufferSize() const;
  // Bytes of the port's own buffers for received datagrams that the system
  // has committed (0 while disconnected): nothing while the port is idle,
  // growing with the largest datagrams it took.
  std::size_t ReceiveRoomCommitted() const;
  // The socket while connected (-1 otherwise), for a look at its options.
  int SocketHandle() const;

  // The section "PXUDPPORT", registered once at start-up.
  static TFLSet& BuildSection(TFileLoad& loader);
  static const TFLSet* Section();
  // The loader owning the section goes; ports made later have none.
  static void ForgetSection();

  // Texts as typed; cut to kMaxField characters.
  std::string Ip = kDefaultIp;
  std::string Port = kDefaultPort;
  std::string ClientIp = kDefaultClientIp;
  std::string ClientPort = kDefaultClientPort;

 private:
  // The settings that need no lookup; false with the reason in `why`.
  bool CheckFields(uint16_t& ownPort, uint16_t& remotePort, std::string& why) const;

  std::unique_ptr<TUDPThread> m_thread;
  TNameLookup m_ownLookup;
  TNameLookup m_remoteLookup;
  // The family the remote station is looked up in: the own address's, or
  // either when the port binds to every address.
  int m_remoteFamily = 0;
  bool m_lookupBegun = false;
  std::chrono::steady_clock::time_point m_lookupStart;
};
