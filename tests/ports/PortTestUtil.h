#pragma once

#include "ports/uPorts.h"
#include "protocol/uTermEcho.h"
#include "protocol/uTerminal.h"

#include <QCoreApplication>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// The terminal view as the receive threads see it, writing down what they
// hand over.
class RecordingEcho : public TTermEcho {
 public:
  void AddChar(char c) override {
    std::scoped_lock lock(m_mutex);
    m_chars.push_back(c);
  }
  void AddCommand(std::string_view text, bool forwarded) override {
    std::scoped_lock lock(m_mutex);
    m_commands.emplace_back(std::string(text), forwarded);
  }
  std::string chars() const {
    std::scoped_lock lock(m_mutex);
    return m_chars;
  }
  std::vector<std::pair<std::string, bool>> commands() const {
    std::scoped_lock lock(m_mutex);
    return m_commands;
  }
  std::vector<std::string> commandTexts() const {
    std::vector<std::string> texts;
    for (const auto& c : commands()) texts.push_back(c.first);
    return texts;
  }

 private:
  mutable std::mutex m_mutex;
  std::string m_chars;
  std::vector<std::pair<std::string, bool>> m_commands;
};

// Waits (processing events) until the condition holds or the time is up.
inline bool WaitFor(const std::function<bool()>& done, int ms = 3000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// A channel table with the terminal echo installed, and the ports' hooks
// pointed at it for the test's lifetime. Deletes every port at the end.
class PortEnvironment {
 public:
  PortEnvironment() {
    SetPortTerminal(&terminal);
    SetPortTermEcho(&echo);
  }
  ~PortEnvironment() {
    TPXPort::DeleteAllPorts();
    SetPortTerminal(nullptr);
    SetPortTermEcho(nullptr);
  }
  double value(int channel) {
    std::scoped_lock lock(terminal.DecodeLock);
    return terminal.Channels[channel].Value;
  }
  std::string text(int channel) {
    std::scoped_lock lock(terminal.DecodeLock);
    return terminal.Channels[channel].Text;
  }

  TTerminal terminal;
  RecordingEcho echo;
};

// A UDP socket on 127.0.0.1 (or another loopback address) for the test's side.
class LoopbackSocket {
 public:
  explicit LoopbackSocket(const char* address = "127.0.0.1") {
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = 0;
    inet_pton(AF_INET, address, &a.sin_addr);
    (void)::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
    m_port = ntohs(a.sin_port);
  }
  ~LoopbackSocket() { ::close(m_fd); }
  LoopbackSocket(const LoopbackSocket&) = delete;
  LoopbackSocket& operator=(const LoopbackSocket&) = delete;

  int port() const { return m_port; }
  int fd() const { return m_fd; }
  void sendTo(int port, std::string_view bytes) const {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    (void)::sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  // One datagram, or "" after the time-out.
  std::string receive(int ms = 2000) const {
    pollfd p{m_fd, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0) return {};
    char buf[65536];
    const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
  }

 private:
  int m_fd = -1;
  int m_port = 0;
};

// A pseudo-terminal pair: the port opens the device path, the test plays
// the device on the master side.
class PtyPair {
 public:
  PtyPair() {
    int slave = -1;
    char name[256] = {};
    if (::openpty(&m_master, &slave, name, nullptr, nullptr) == 0) {
      termios t{};
      tcgetattr(slave, &t);
      cfmakeraw(&t);
      tcsetattr(slave, TCSANOW, &t);
      // The port opens its own descriptor; keeping this one would hide a
      // hang-up of the master from it only until it is closed, so close it.
      ::close(slave);
      m_path = name;
    }
  }
  ~PtyPair() { closeMaster(); }
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  const std::string& path() const { return m_path; }
  bool ok() const { return m_master >= 0 && !m_path.empty(); }
  void write(std::string_view bytes) const {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(m_master, bytes.data() + done, bytes.size() - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
      } else {
        pollfd p{m_master, POLLOUT, 0};
        ::poll(&p, 1, 100);
      }
    }
  }
  // Everything the port wrote, until `want` bytes came or the time is up.
  std::string read(std::size_t want, int ms = 2000) const {
    std::string got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (got.size() < want && std::chrono::steady_clock::now() < end) {
      pollfd p{m_master, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      char buf[4096];
      const ssize_t n = ::read(m_master, buf, sizeof buf);
      if (n > 0) got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
  }
  // The device is unplugged.
  void closeMaster() {
    if (m_master >= 0) ::close(m_master);
    m_master = -1;
  }
  int master() const { return m_master; }

 private:
  int m_master = -1;
  std::string m_path;
};
