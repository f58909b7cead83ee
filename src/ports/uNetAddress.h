#pragma once

#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

// An IPv4 or IPv6 socket address, as the socket calls take it.
struct TNetAddress {
  sockaddr_storage Storage{};
  socklen_t Length = 0;

  int Family() const { return Storage.ss_family; }
  const sockaddr* Get() const { return reinterpret_cast<const sockaddr*>(&Storage); }
  sockaddr* Get() { return reinterpret_cast<sockaddr*>(&Storage); }
  void SetPort(uint16_t port);
  uint16_t PortNumber() const;
  // The address without the port, as the user would type it.
  std::string Text() const;

  // A numeric address of the family asked for (AF_UNSPEC: either), port 0.
  static bool FromNumeric(const std::string& text, int family, TNetAddress& address);
  // The wildcard address of a family (0.0.0.0 or ::).
  static TNetAddress Any(int family);
};

// A port number as typed: digits only, 0 to 65535.
bool ParsePortNumber(const std::string& text, uint16_t& port);

// Turns a host name into an address of the family asked for (AF_UNSPEC:
// whichever the system prefers); false when the name is unknown. Runs on a
// worker thread, never on the GUI thread, and may take as long as the
// system's resolver does.
using TNameResolver = std::function<bool(const std::string& host, int family, TNetAddress& address)>;
// Installs the resolver the network ports use (the system's by default);
// tests put a slow or failing one in. An empty function restores the system's.
void SetNameResolver(TNameResolver resolver);

// One address text and what it stands for, looked up on a worker thread.
// Numeric addresses need no lookup and are answered at once. A found address
// is kept until the text changes or Restart; a failure only for
// kFailureMemory, so a name the network did not know a moment ago is asked
// for again soon instead of failing until the text is edited.
//
// Threads: every member belongs to one thread (the GUI thread); the worker
// writes only the shared result, under its mutex, and may outlive the
// lookup's owner, which then never reads its answer.
class TNameLookup {
 public:
  static constexpr std::chrono::milliseconds kFailureMemory{2000};
  enum class TState { Idle, Pending, Found, Failed };

  // Starts a lookup of `host` unless its answer is known (and a failure still
  // fresh) or one is under way; returns the state and, when found, the address.
  TState Query(const std::string& host, int family, TNetAddress& address);
  // Forgets every answer: the next Query asks again.
  void Restart();
  // The state of the last Query without starting anything.
  TState State() const;

 private:
  TState Answer(TNetAddress* address) const;

  struct TShared {
    std::mutex Mutex;
    bool Done = false;
    bool Found = false;
    TNetAddress Address;
    std::chrono::steady_clock::time_point Answered;
  };
  std::string m_host;
  int m_family = 0;
  std::shared_ptr<TShared> m_shared;
};
