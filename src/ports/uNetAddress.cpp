/*
 * Builds and reads IPv4 and IPv6 socket addresses, checks typed port numbers, and turns address
 * texts into addresses without making the caller wait. Numeric texts are converted at once; names
 * go to a replaceable resolver, getaddrinfo by default, each run on its own detached thread.
 * TNameLookup and that thread share only a reference-counted result under its own mutex, so the
 * thread may finish after the lookup has moved on, and its answer is then simply dropped.
 */
#include "uNetAddress.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <cstring>
#include <thread>

namespace {

bool SystemResolve(const std::string& host, int family, TNetAddress& address) {
  addrinfo hints{};
  hints.ai_family = family;
  // One entry per address rather than one per socket type.
  hints.ai_socktype = SOCK_STREAM;
  // Only families this computer has an address of: a name with both kinds
  // of address must not hand an IPv6 one to a machine without IPv6.
  hints.ai_flags = AI_ADDRCONFIG;
  addrinfo* found = nullptr;
  // When both attempts fail, or no entry is IPv4 or IPv6, the result is false and `address` keeps
  // what it held.
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
    // Loopback-only machines have no configured address at all.
    hints.ai_flags = 0;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return false;
  }
  bool ok = false;
  // Takes the first usable entry in the system's order, so with AF_UNSPEC the family is whichever
  // getaddrinfo lists first.
  for (const addrinfo* a = found; a && !ok; a = a->ai_next) {
    if ((a->ai_family != AF_INET && a->ai_family != AF_INET6) || a->ai_addrlen > sizeof address.Storage) continue;
    address = TNetAddress{};
    std::memcpy(&address.Storage, a->ai_addr, a->ai_addrlen);
    address.Length = a->ai_addrlen;
    ok = true;
  }
  freeaddrinfo(found);
  return ok;
}

std::mutex g_resolverMutex;
TNameResolver g_resolver = SystemResolve;

TNameResolver CurrentResolver() {
  std::scoped_lock lock(g_resolverMutex);
  return g_resolver;
}

}  // namespace

void TNetAddress::SetPort(uint16_t port) {
  if (Family() == AF_INET) reinterpret_cast<sockaddr_in*>(&Storage)->sin_port = htons(port);
  if (Family() == AF_INET6) reinterpret_cast<sockaddr_in6*>(&Storage)->sin6_port = htons(port);
}

uint16_t TNetAddress::PortNumber() const {
  if (Family() == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(&Storage)->sin_port);
  if (Family() == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6*>(&Storage)->sin6_port);
  return 0;
}

std::string TNetAddress::Text() const {
  char text[INET6_ADDRSTRLEN] = {};
  if (Family() == AF_INET)
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&Storage)->sin_addr, text, sizeof text);
  if (Family() == AF_INET6)
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&Storage)->sin6_addr, text, sizeof text);
  return text;
}

bool TNetAddress::FromNumeric(const std::string& text, int family, TNetAddress& address) {
  TNetAddress a;
  if (family != AF_INET6) {
    auto* v4 = reinterpret_cast<sockaddr_in*>(&a.Storage);
    if (inet_pton(AF_INET, text.c_str(), &v4->sin_addr) == 1) {
      v4->sin_family = AF_INET;
      a.Length = sizeof(sockaddr_in);
      address = a;
      return true;
    }
  }
  if (family != AF_INET) {
    // A zone ("fe80::1%eth0") needs the resolver, which knows the interfaces.
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&a.Storage);
    if (inet_pton(AF_INET6, text.c_str(), &v6->sin6_addr) == 1) {
      v6->sin6_family = AF_INET6;
      a.Length = sizeof(sockaddr_in6);
      address = a;
      return true;
    }
  }
  return false;
}

TNetAddress TNetAddress::Any(int family) {
  TNetAddress a;
  if (family == AF_INET6) {
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&a.Storage);
    v6->sin6_family = AF_INET6;
    v6->sin6_addr = in6addr_any;
    a.Length = sizeof(sockaddr_in6);
  } else {
    auto* v4 = reinterpret_cast<sockaddr_in*>(&a.Storage);
    v4->sin_family = AF_INET;
    v4->sin_addr.s_addr = htonl(INADDR_ANY);
    a.Length = sizeof(sockaddr_in);
  }
  return a;
}

// The five-digit limit keeps std::stoi from overflowing or throwing: "99999" passes the digit test
// and is then refused, while "00080" gives 80.
bool ParsePortNumber(const std::string& text, uint16_t& port) {
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  const int n = std::stoi(text);
  if (n > 65535) return false;
  port = static_cast<uint16_t>(n);
  return true;
}

void SetNameResolver(TNameResolver resolver) {
  std::scoped_lock lock(g_resolverMutex);
  g_resolver = resolver ? std::move(resolver) : SystemResolve;
}

TNameLookup::TState TNameLookup::Query(const std::string& host, int family, TNetAddress& address) {
  // A new text or family needs a new lookup, but the same text reuses its result unless that
  // result failed more than kFailureMemory ago. For example, a name that failed at t is still
  // Failed when asked again at t+1.5 s; at t+2.5 s a new worker starts.
  bool fresh = !m_shared || host != m_host || family != m_family;
  if (!fresh) {
    std::scoped_lock lock(m_shared->Mutex);
    fresh = m_shared->Done && !m_shared->Found &&
            std::chrono::steady_clock::now() - m_shared->Answered > kFailureMemory;
  }
  if (fresh) {
    m_host = host;
    m_family = family;
    // A new TShared, not a cleared one: a worker still running for the old text writes into its
    // own result, which nothing reads any more.
    m_shared = std::make_shared<TShared>();
    if (host.empty()) {
      m_shared->Done = true;
      m_shared->Answered = std::chrono::steady_clock::now();
    } else if (TNetAddress::FromNumeric(host, family, m_shared->Address)) {
      m_shared->Done = true;
      m_shared->Found = true;
    } else {
      // Detached: a resolver may take far longer than anyone wants to wait,
      // and the answer is only read if someone still asks for this text.
      std::thread([shared = m_shared, resolver = CurrentResolver(), host, family] {
        TNetAddress found;
        const bool ok = resolver(host, family, found);
        std::scoped_lock lock(shared->Mutex);
        shared->Done = true;
        shared->Found = ok;
        shared->Address = found;
        shared->Answered = std::chrono::steady_clock::now();
      }).detach();
    }
  }
  return Answer(&address);
}

void TNameLookup::Restart() {
  // Without a shared result the next Query is fresh whatever its text; a running worker still
  // finishes into the dropped result.
  m_shared.reset();
  m_host.clear();
}

TNameLookup::TState TNameLookup::State() const { return Answer(nullptr); }

TNameLookup::TState TNameLookup::Answer(TNetAddress* address) const {
  // Idle before any Query and after Restart; `address` is written only for Found.
  if (!m_shared) return TState::Idle;
  std::scoped_lock lock(m_shared->Mutex);
  if (!m_shared->Done) return TState::Pending;
  if (!m_shared->Found) return TState::Failed;
  if (address) *address = m_shared->Address;
  return TState::Found;
}
