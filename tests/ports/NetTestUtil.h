#pragma once

#include "ports/uNetAddress.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <string_view>

// The test's side of a network port, on a loopback address of either family
// ("127.0.0.1" or "::1"), with a port the system picks.
class NetPeer {
 public:
  NetPeer(const std::string& address, int type) {
    TNetAddress a;
    TNetAddress::FromNumeric(address, AF_UNSPEC, a);
    m_fd = ::socket(a.Family(), type | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    (void)::bind(m_fd, a.Get(), a.Length);
    if (type == SOCK_STREAM) (void)::listen(m_fd, 4);
    TNetAddress bound;
    bound.Length = sizeof bound.Storage;
    getsockname(m_fd, bound.Get(), &bound.Length);
    m_port = bound.PortNumber();
    m_address = bound;
  }
  ~NetPeer() {
    closeClient();
    if (m_fd >= 0) ::close(m_fd);
  }
  NetPeer(const NetPeer&) = delete;
  NetPeer& operator=(const NetPeer&) = delete;

  int port() const { return m_port; }
  int fd() const { return m_fd; }

  // UDP: one datagram to `port` on the peer's own loopback address.
  void sendTo(int port, std::string_view bytes) const {
    TNetAddress to = m_address;
    to.SetPort(static_cast<uint16_t>(port));
    (void)::sendto(m_fd, bytes.data(), bytes.size(), 0, to.Get(), to.Length);
  }
  // UDP: one datagram, or "" after the time-out.
  std::string receive(int ms = 2000) const {
    pollfd p{m_fd, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0) return {};
    char buf[65536];
    const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
  }

  // TCP: takes the next client; false when none came in time.
  bool accept(int ms = 3000) {
    pollfd p{m_fd, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0) return false;
    closeClient();
    m_client = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
    return m_client >= 0;
  }
  void write(std::string_view bytes) const {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::send(m_client, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  }
  // TCP: what the client sent, until `want` bytes came or the time is up.
  std::string read(std::size_t want, int ms = 2000) const {
    std::string got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (got.size() < want && std::chrono::steady_clock::now() < end) {
      pollfd p{m_client, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      char buf[4096];
      const ssize_t n = ::recv(m_client, buf, sizeof buf, 0);
      if (n <= 0) break;
      got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
  }
  // TCP: ends the connection, with a reset instead of a close when asked.
  void closeClient(bool reset = false) {
    if (m_client < 0) return;
    if (reset) {
      linger l{1, 0};
      setsockopt(m_client, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    }
    ::close(m_client);
    m_client = -1;
  }
  // Stops taking connections, keeping the port number.
  void closeListener() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
  }

 private:
  int m_fd = -1;
  int m_client = -1;
  int m_port = 0;
  TNetAddress m_address;
};
