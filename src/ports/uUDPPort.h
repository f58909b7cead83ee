#pragma once

#include "uPorts.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class TFileLoad;
class TFLSet;
class TUDPThread;

// Turns a host name into an IPv4 address (network byte order); false when
// the name is unknown. Runs on a worker thread, never on the GUI thread, and
// may take as long as the system's resolver does.
using TNameResolver = std::function<bool(const std::string& host, uint32_t& address)>;
// Installs the resolver the UDP ports use (the system's by default); tests
// put a slow or failing one in. An empty function restores the system's.
void SetNameResolver(TNameResolver resolver);

// One address text and what it stands for, looked up on a worker thread and
// remembered, success or failure, until the text changes. Numeric addresses
// need no lookup and are answered at once.
//
// Threads: Query belongs to the GUI thread; the worker writes only the shared
// result, under its mutex, and may outlive the lookup's owner.
class TNameLookup {
 public:
  enum class TState { Pending, Found, Failed };
  // Starts the lookup of `host` unless its answer is known or under way.
  TState Query(const std::string& host, uint32_t& address);

 private:
  struct TShared {
    std::mutex Mutex;
    bool Done = false;
    bool Found = false;
    uint32_t Address = 0;
  };
  std::string m_host;
  std::shared_ptr<TShared> m_shared;
};

// A port that exchanges messages as UDP datagrams: it receives on its own
// address and sends each message as one datagram to the remote station.
//
// Threads: the fields and every operation belong to the GUI thread. While
// connected, a TUDPThread receives, frames and decodes; Send coordinates with
// it through the thread's device lock.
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
  // Resolves both addresses, letting the window work while a lookup runs;
  // false with the reason reported.
  bool ResolveAddresses(uint32_t& own, uint16_t& ownPort, uint32_t& remote, uint16_t& remotePort);

  std::unique_ptr<TUDPThread> m_thread;
  TNameLookup m_ownLookup;
  TNameLookup m_remoteLookup;
};
