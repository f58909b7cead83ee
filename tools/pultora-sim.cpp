// pultora-sim: a device that speaks Pultora's message format, for trying the
// program out and for tests. It sends a set of channels at a fixed rate over
// UDP, onto a pseudo-terminal it creates, onto a serial device, or to the
// client of a TCP port it listens on, and prints
// every message it receives (so button presses and sent texts show up).
// With --replay it plays back the files of Pultora's file recorder instead.

#include "uReplay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Turns a period into an angle for the sine channels: 2·kPi·t/period.
constexpr double kPi = 3.14159265358979323846;

// Printed to stdout for --help or -h, and to stderr after a bad or unknown option.
const char* const kUsage =
    "usage: pultora-sim [options]\n"
    "  --udp HOST:PORT     send datagrams to Pultora's own address (default 127.0.0.1:15005)\n"
    "  --listen HOST:PORT  the simulator's address, Pultora's remote station (default 127.0.0.1:15006)\n"
    "  --pty               create a pseudo-terminal and print its device path for Pultora\n"
    "  --serial DEVICE     use an existing serial device instead\n"
    "  --tcp [HOST:]PORT   listen on a TCP port (host 127.0.0.1 unless given; [::1]:PORT for\n"
    "                      IPv6) and serve one client at a time; Pultora's TCP port connects\n"
    "                      there. A replay waits for a client and goes on with the next one\n"
    "  --rate HZ           rounds of messages per second (default 10, from 0.001 to 100000)\n"
    "  --channel N:KIND[:P] add a channel; KIND is sine, ramp, noise, counter, square or text,\n"
    "                      P the period in seconds (sine, ramp, square) or the amplitude (noise).\n"
    "                      Without --channel: 1 sine, 2 ramp, 3 noise, 4 counter, 5 sine,\n"
    "                      6 square, 7 text, and console text on channel 0 once a second\n"
    "  --comma             write numbers with a decimal comma\n"
    "  --rounds N          stop after N rounds (default: run until interrupted)\n"
    "  --replay FILE[:N]   send the values of a file of Pultora's file recorder on channel N\n"
    "                      (default: 1 for the first file, 2 for the next, ...); may be given\n"
    "                      more than once. Lines with time stamps keep the recorded pace,\n"
    "                      others follow --rate values per second. FILE is a file or a\n"
    "                      pipe of at most 1 GiB and 10 million values; a pause of more\n"
    "                      than a day between two time stamps refuses the file\n"
    "  --speed X           replay X times as fast (default 1, from 0.001 to 1000000)\n"
    "  --loop              start the replay over when every file has ended\n"
    "  --quiet             do not print what is received\n";

// Each kind selects one formula in Message; Text is the only kind sent with "S" instead of "F".
enum class Kind { Sine, Ramp, Noise, Counter, Square, Text };

// One generated channel; number lies in 0..999, and param is the period or noise amplitude, made
// positive by ParseChannel.
struct Channel {
  int number;
  Kind kind;
  double param;
};

// Set by the signal handler or by deliver on a hard send error; every wait and send loop checks
// it, so a stop is noticed within about a second.
std::atomic<bool> g_stop{false};

// --- replay of recorder files ---------------------------------------------------

struct ReplayFile {
  std::string path;
  int channel = 1;
  ReplayValues values;
  // Index of the value to send next; equal to values.size() once the file has ended.
  std::size_t next = 0;
  // Seconds after the replay start at which values[next] is due; only compared with elapsed(),
  // never with wall time.
  double due = 0;
};

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Splits "FILE:N" at the last colon only when 1 to 3 digits follow, so "log:12" gives path "log"
// on channel 12 while "a:1234" stays a path on the default channel, which is the file's position
// among the --replay options.
bool ParseReplay(const std::string& text, int defaultChannel, ReplayFile& file) {
  file.path = text;
  file.channel = defaultChannel;
  const auto colon = text.rfind(':');
  if (colon != std::string::npos && colon + 1 < text.size() && text.size() - colon - 1 <= 3 &&
      AllDigits(std::string_view(text).substr(colon + 1))) {
    file.path = text.substr(0, colon);
    file.channel = std::atoi(text.c_str() + colon + 1);
  }
  // "x:0" fails here, since channel 0 is refused for replays.
  return !file.path.empty() && file.channel >= 1 && file.channel <= 999;
}

// Only stores into the atomic flag, which is all a handler may safely do here.
void OnSignal(int) { g_stop = true; }

// Splits at the last colon; both parts must be non-empty, so "host:" or ":5" fail.
bool SplitHostPort(const std::string& text, std::string& host, std::string& port) {
  const auto colon = text.rfind(':');
  if (colon == std::string::npos) return false;
  host = text.substr(0, colon);
  port = text.substr(colon + 1);
  return !host.empty() && !port.empty();
}

// A TCP port that serves one client at a time; a second client is turned
// away while the first is there.
class TcpServer {
 public:
  bool Listen(const std::string& spec) {
    std::string host = "127.0.0.1";
    std::string port = spec;
    const auto colon = spec.rfind(':');
    if (colon != std::string::npos) {
      host = spec.substr(0, colon);
      port = spec.substr(colon + 1);
      if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    if (port.empty() || getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || !found) {
      std::fprintf(stderr, "cannot resolve --tcp %s\n", spec.c_str());
      return false;
    }
    // Non-blocking, so Accept returns at once when poll reported a connection that went away
    // before accept4.
    m_listener = ::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const int on = 1;
    // SO_REUSEADDR lets a restarted simulator bind the port while old connections linger in
    // TIME_WAIT.
    if (m_listener >= 0) setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const bool ok = m_listener >= 0 && ::bind(m_listener, found->ai_addr, found->ai_addrlen) == 0 &&
                    ::listen(m_listener, 4) == 0;
    freeaddrinfo(found);
    if (!ok) std::perror(("listen " + spec).c_str());
    return ok;
  }
  int Listener() const { return m_listener; }
  int Client() const { return m_client; }
  // Takes a waiting client, or turns it away when one is served already.
  void Accept() {
    // The client socket is non-blocking too; both send paths depend on getting EAGAIN instead of
    // blocking.
    const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    if (m_client >= 0) {
      ::close(fd);
      return;
    }
    m_client = fd;
    // Bumped only when a client is taken, not when one is turned away.
    ++m_generation;
    std::printf("client connected\n");
    std::fflush(stdout);
  }
  // Safe to call without a client; Client() then returns -1, which the loops read as "nobody
  // there".
  void Drop() {
    if (m_client < 0) return;
    ::close(m_client);
    m_client = -1;
    std::printf("client gone\n");
    std::fflush(stdout);
  }
  // Counts the clients served, so a message begun for one is sent whole to
  // the next instead of from its middle.
  long Generation() const { return m_generation; }
  ~TcpServer() {
    if (m_client >= 0) ::close(m_client);
    if (m_listener >= 0) ::close(m_listener);
  }

 private:
  int m_listener = -1;
  int m_client = -1;
  long m_generation = 0;
};

// IPv4 only, first result; used for the UDP target and the bound address.
bool ResolveV4(const std::string& host, const std::string& port, sockaddr_in& out) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || !found) return false;
  std::memcpy(&out, found->ai_addr, sizeof out);
  freeaddrinfo(found);
  return true;
}

// Parses "N:KIND[:P]". A number that isn't numeric reads as 0 via atoi, so "x:sine" becomes
// channel 0; "3:noise" gets amplitude 5, "1:sine:2.5" a 2.5 s period.
bool ParseChannel(const std::string& text, Channel& c) {
  const auto first = text.find(':');
  if (first == std::string::npos) return false;
  c.number = std::atoi(text.substr(0, first).c_str());
  if (c.number < 0 || c.number > 999) return false;
  const auto second = text.find(':', first + 1);
  const std::string kind = text.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
  // A missing or unparsable P reads as 0 and is replaced by the default below.
  c.param = second == std::string::npos ? 0 : std::atof(text.substr(second + 1).c_str());
  if (kind == "sine") c.kind = Kind::Sine;
  else if (kind == "ramp") c.kind = Kind::Ramp;
  else if (kind == "noise") c.kind = Kind::Noise;
  else if (kind == "counter") c.kind = Kind::Counter;
  else if (kind == "square") c.kind = Kind::Square;
  else if (kind == "text") c.kind = Kind::Text;
  else return false;
  if (c.param <= 0) c.param = c.kind == Kind::Noise ? 5 : 10;
  return true;
}

// Always three decimals: 1.5 gives "1.500", or "1,500" with --comma.
std::string Number(double v, bool comma) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.3f", v);
  std::string s = buf;
  if (comma) {
    for (char& ch : s)
      if (ch == '.') ch = ',';
  }
  return s;
}

// Builds one framed message "#N" + "F" value + ";"; t is seconds since the start and round the
// round index.
std::string Message(const Channel& c, double t, long round, bool comma, std::mt19937& random) {
  const std::string head = "#" + std::to_string(c.number);
  switch (c.kind) {
    // Amplitude 100; period 10 at t=2.5 gives a quarter turn, "100.000".
    case Kind::Sine: return head + "F" + Number(100 * std::sin(2 * kPi * t / c.param), comma) + ";";
    // Sawtooth from 0 up to just under 100; period 20 at t=25 gives 25.000.
    case Kind::Ramp: return head + "F" + Number(100 * std::fmod(t, c.param) / c.param, comma) + ";";
    case Kind::Noise: {
      // Uniform in [-P, P); the shared generator has a fixed seed, so runs repeat their noise.
      std::uniform_real_distribution<double> d(-c.param, c.param);
      return head + "F" + Number(d(random), comma) + ";";
    }
    case Kind::Counter: return head + "F" + std::to_string(round) + ";";
    // 1 in the first half of each period: period 2 gives 1 at t=0.5 and 0 at t=1.5.
    case Kind::Square: return head + "F" + (std::fmod(t, c.param) < c.param / 2 ? "1" : "0") + ";";
    case Kind::Text: {
      static const char* const states[] = {"Bereit", "Messung", "Pause", "Fertig"};
      // Each quarter period shows the next state: period 8 at t=5 gives 5/8·4 = 2.5, index 2, the
      // third state.
      return head + "S" + states[static_cast<long>(t / c.param * 4) % 4] + ";";
    }
  }
  // Reached for no listed kind; returns an empty text.
  return {};
}

// Prints every framed message in what arrived; a message may span reads.
class Printer {
 public:
  // With quiet set it still frames and flushes, only without printing.
  explicit Printer(bool quiet) : m_quiet(quiet) {}
  void Feed(const char* bytes, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      // Control bytes become blanks, so a CR or LF inside a message shows as a space.
      const char c = static_cast<unsigned char>(bytes[i]) < 32 ? ' ' : bytes[i];
      // A new '#' abandons an unfinished message rather than merging the two.
      if (c == '#') m_message.clear();
      if (m_message.empty() && c != '#') continue;
      m_message.push_back(c);
      // A message reaching 255 characters is printed cut short; its remaining bytes are then
      // dropped until the next '#'.
      if (c == ';' || m_message.size() >= 255) {
        if (!m_quiet) std::printf("received: %s\n", m_message.c_str());
        std::fflush(stdout);
        m_message.clear();
      }
    }
  }
  // A datagram is complete in itself: an unclosed message in it is not continued by the next
  // datagram.
  void EndDatagram() { m_message.clear(); }

 private:
  bool m_quiet;
  std::string m_message;
};

}  // namespace

// Parses options, opens one transport, then either replays recorder files or generates channels;
// returns 2 for bad options, 1 for failures at run time.
static int Run(int argc, char** argv) {
  std::string udpTarget = "127.0.0.1:15005";
  std::string listen = "127.0.0.1:15006";
  std::string serial;
  std::string tcpSpec;
  bool pty = false;
  bool comma = false;
  bool quiet = false;
  double rate = 10;
  double speed = 1;
  bool loop = false;
  long rounds = -1;
  std::vector<Channel> channels;
  std::vector<ReplayFile> replays;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Consumes the option's value; a missing value exits the process with code 2.
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "%s needs a value\n%s", a.c_str(), kUsage);
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--udp") udpTarget = next();
    else if (a == "--listen") listen = next();
    else if (a == "--pty") pty = true;
    else if (a == "--serial") serial = next();
    else if (a == "--tcp") tcpSpec = next();
    else if (a == "--rate") rate = std::atof(next().c_str());
    else if (a == "--rounds") rounds = std::atol(next().c_str());
    else if (a == "--comma") comma = true;
    else if (a == "--quiet") quiet = true;
    else if (a == "--speed") speed = std::atof(next().c_str());
    else if (a == "--loop") loop = true;
    else if (a == "--replay") {
      ReplayFile f;
      const std::string text = next();
      // Default channel is the position among --replay options: the second one gets 2.
      if (!ParseReplay(text, static_cast<int>(replays.size()) + 1, f)) {
        std::fprintf(stderr, "bad replay \"%s\"\n%s", text.c_str(), kUsage);
        return 2;
      }
      replays.push_back(std::move(f));
    }
    else if (a == "--channel") {
      Channel c{};
      const std::string text = next();
      if (!ParseChannel(text, c)) {
        std::fprintf(stderr, "bad channel \"%s\"\n%s", text.c_str(), kUsage);
        return 2;
      }
      channels.push_back(c);
    } else {
      std::fputs(kUsage, a == "--help" || a == "-h" ? stdout : stderr);
      return a == "--help" || a == "-h" ? 0 : 2;
    }
  }
  // Written so that NaN fails too; the lower ends keep every wait within
  // what the clock can count.
  if (!(rate >= 0.001 && rate <= 100000)) {
    std::fprintf(stderr, "--rate must lie between 0.001 and 100000\n");
    return 2;
  }
  if (!(speed >= 0.001 && speed <= 1000000)) {
    std::fprintf(stderr, "--speed must lie between 0.001 and 1000000\n");
    return 2;
  }
  if (!replays.empty() && !channels.empty()) {
    std::fprintf(stderr, "--replay and --channel cannot be mixed\n");
    return 2;
  }
  std::size_t replayValues = 0;
  for (ReplayFile& f : replays) {
    std::string error;
    // Default limits; lines the reader skips are reported on stderr as they come.
    if (!LoadReplayFile(f.path, f.values, error, {},
                        [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); })) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    replayValues += f.values.size();
  }
  // Files that exist but hold no valid line leave nothing to send.
  if (!replays.empty() && replayValues == 0) {
    std::fprintf(stderr, "no values to replay\n");
    return 1;
  }
  // Only the built-in set adds console text on channel 0.
  const bool defaults = channels.empty() && replays.empty();
  if (defaults) {
    channels = {{1, Kind::Sine, 10}, {2, Kind::Ramp, 20},  {3, Kind::Noise, 5}, {4, Kind::Counter, 0},
                {5, Kind::Sine, 4},  {6, Kind::Square, 2}, {7, Kind::Text, 8}};
  }

  // The UDP socket, pty master or serial device; in TCP mode it follows server.Client() and is -1
  // without a client.
  int fd = -1;
  bool udp = false;
  sockaddr_in target{};
  TcpServer server;
  const bool tcp = !tcpSpec.empty();
  if (tcp && (pty || !serial.empty())) {
    std::fprintf(stderr, "--tcp cannot be mixed with --pty or --serial\n");
    return 2;
  }
  if (tcp) {
    if (!server.Listen(tcpSpec)) return 1;
    std::printf("listening for Pultora on TCP %s\n", tcpSpec.c_str());
  } else if (pty || !serial.empty()) {
    if (pty) {
      int slave = -1;
      char name[256] = {};
      // fd becomes the master end; name is the slave device Pultora is to open.
      if (openpty(&fd, &slave, name, nullptr, nullptr) != 0) {
        std::perror("openpty");
        return 1;
      }
      // Raw mode on the slave, so the line discipline neither echoes nor translates the message
      // bytes.
      termios t{};
      tcgetattr(slave, &t);
      cfmakeraw(&t);
      tcsetattr(slave, TCSANOW, &t);
      // Pultora opens the device itself; keeping the slave open here too
      // means the line stays up between its connections.
      std::printf("serial device for Pultora: %s\n", name);
    } else {
      // O_NOCTTY keeps a terminal device from becoming the process's controlling terminal.
      fd = ::open(serial.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
      if (fd < 0) {
        std::perror(serial.c_str());
        return 1;
      }
      termios t{};
      // Raw mode is set only when the device answers tcgetattr, i.e. is a terminal.
      if (tcgetattr(fd, &t) == 0) {
        cfmakeraw(&t);
        tcsetattr(fd, TCSANOW, &t);
      }
      std::printf("sending on %s\n", serial.c_str());
    }
  } else {
    udp = true;
    std::string host, port;
    sockaddr_in own{};
    if (!SplitHostPort(udpTarget, host, port) || !ResolveV4(host, port, target)) {
      std::fprintf(stderr, "cannot resolve --udp %s\n", udpTarget.c_str());
      return 2;
    }
    // Pultora's messages arrive on this bound address and are read in receiveUntil.
    if (!SplitHostPort(listen, host, port) || !ResolveV4(host, port, own)) {
      std::fprintf(stderr, "cannot resolve --listen %s\n", listen.c_str());
      return 2;
    }
    fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&own), sizeof own) != 0) {
      std::perror(("bind " + listen).c_str());
      return 1;
    }
    std::printf("sending to %s, listening on %s\n", udpTarget.c_str(), listen.c_str());
  }
  std::fflush(stdout);
  // Reads and writes must never block the loop; in TCP mode fd is still -1 here and the client
  // socket is non-blocking already.
  if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);

  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  // A write to a closed peer then fails with EPIPE instead of ending the process.
  std::signal(SIGPIPE, SIG_IGN);

  Printer printer(quiet);
  // Receives (and prints) until the time is up or a stop is asked for.
  auto receiveUntil = [&](std::chrono::steady_clock::time_point due) {
    for (;;) {
      const auto now = std::chrono::steady_clock::now();
      if (now >= due || g_stop) break;
      // ReplayWaitMs keeps each poll within 1..1000 ms, so g_stop is rechecked at least once a
      // second.
      const int ms = ReplayWaitMs(now, due);
      if (tcp) fd = server.Client();
      // poll ignores a negative fd, so without a client only the listener is watched.
      pollfd p[2] = {{fd, POLLIN, 0}, {server.Listener(), POLLIN, 0}};
      // A timeout, an interrupt or a poll error all lead back to the clock check.
      if (::poll(p, tcp ? 2 : 1, ms) <= 0) continue;
      if (fd >= 0 && (p[0].revents & (POLLIN | POLLHUP | POLLERR))) {
        char buf[65536];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
          printer.Feed(buf, static_cast<std::size_t>(n));
          // For UDP each read is one whole datagram.
          if (udp) printer.EndDatagram();
        } else if (tcp && (n == 0 || (errno != EAGAIN && errno != EINTR))) {
          // A client that closed or failed is let go so the next can connect.
          server.Drop();
        } else if (!udp && n < 0 && errno == EIO) {
          // Nobody holds the other end of the pseudo-terminal just now.
          ::poll(nullptr, 0, 10);
        }
      }
      // Only after the served client's end was seen: a client that closes
      // and connects again at once is served, not turned away as a second.
      if (tcp && (p[1].revents & POLLIN)) server.Accept();
    }
    // Leaves fd matching the client for code after the wait.
    if (tcp) fd = server.Client();
  };

  if (!replays.empty()) {
    // Every value is delivered: a full socket or line is waited for, not
    // dropped.
    auto deliver = [&](const std::string& text) {
      std::size_t done = 0;
      // Remembers which client this text was started for.
      long client = server.Generation();
      while (done < text.size() && !g_stop) {
        if (tcp) {
          // Without a client the replay waits for the next one, which gets
          // the whole text.
          if (server.Client() < 0 || server.Generation() != client) {
            // Waiting here still prints received messages and accepts a new client.
            receiveUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(50));
            if (server.Client() >= 0 && server.Generation() != client) {
              client = server.Generation();
              // A new client gets the text from its start, never from the middle.
              done = 0;
            }
            continue;
          }
          // MSG_NOSIGNAL as well as the ignored SIGPIPE: a closed client gives an error, not a
          // signal.
          const ssize_t n = ::send(server.Client(), text.data() + done, text.size() - done, MSG_NOSIGNAL);
          if (n >= 0) {
            done += static_cast<std::size_t>(n);
          } else if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
            // Waits up to 100 ms for room in the socket, then tries again.
            pollfd p{server.Client(), POLLOUT, 0};
            ::poll(&p, 1, 100);
          } else {
            server.Drop();
          }
          continue;
        }
        // UDP sends the whole batch as one datagram; the other transports may write only part of
        // it.
        const ssize_t n = udp ? ::sendto(fd, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&target),
                                         sizeof target)
                              : ::write(fd, text.data() + done, text.size() - done);
        if (n >= 0) {
          done = udp ? text.size() : done + static_cast<std::size_t>(n);
          continue;
        }
        // EIO from a pty means no reader on the slave just now, so it is retried like a full
        // buffer.
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != EIO) {
          std::perror("send");
          g_stop = true;
          break;
        }
        // Short retry for the pty, 100 ms for a full buffer.
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, errno == EIO ? 10 : 100);
      }
    };
    // The recorded pace counts from the first client on.
    while (tcp && !g_stop && server.Client() < 0)
      receiveUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(100));
    // Messages due together share a datagram, small enough for any network.
    constexpr std::size_t kDatagram = 1400;
    // Spacing for lines without time stamps: rate 10 gives 0.1 s between values.
    const double untimedGap = 1.0 / rate;
    const auto start = std::chrono::steady_clock::now();
    // Seconds since the replay began, comparable with each file's due.
    auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    std::string batch;
    while (!g_stop) {
      // Stays -1 only when every file has sent all its values.
      double earliest = -1;
      for (const ReplayFile& f : replays)
        if (f.next < f.values.size() && (earliest < 0 || f.due < earliest)) earliest = f.due;
      if (earliest < 0) {
        if (!loop) break;
        const double now = elapsed();
        for (ReplayFile& f : replays) {
          f.next = 0;
          // On --loop all files restart together, one untimed gap from now, whatever their
          // recorded pace.
          f.due = now + untimedGap / speed;
        }
        continue;
      }
      // ReplayTimePoint maps a due of 0 or less to start and caps it at a year.
      receiveUntil(ReplayTimePoint(start, earliest));
      if (g_stop) break;
      // Read once, so every value due by this moment goes into this batch.
      const double now = elapsed();
      batch.clear();
      // In order of their due times; on a tie, in the order of the files.
      for (;;) {
        ReplayFile* first = nullptr;
        for (ReplayFile& f : replays)
          if (f.next < f.values.size() && f.due <= now && (!first || f.due < first->due)) first = &f;
        if (!first) break;
        // The value is sent as its recorded text, with its own decimal point or comma.
        const std::string msg =
            "#" + std::to_string(first->channel) + "F" + std::string(first->values.Text(first->next)) + ";";
        // A batch is cut before passing 1400 bytes; a single message above that still goes alone.
        if (udp && !batch.empty() && batch.size() + msg.size() > kDatagram) {
          deliver(batch);
          batch.clear();
        }
        batch += msg;
        if (++first->next < first->values.size()) {
          // A negative gap marks an untimed line: with rate 10 and speed 2 the next value comes
          // 0.05 s later.
          const double gap = first->values.Gap(first->next);
          first->due += (gap < 0 ? untimedGap : gap) / speed;
        }
      }
      if (!batch.empty()) deliver(batch);
    }
    // Closing a pseudo-terminal throws away what the other end has not read
    // yet: give it a moment for the last values.
    if (!udp) receiveUntil(std::chrono::steady_clock::now() + std::chrono::seconds(1));
    // In TCP mode the server's destructor closes the sockets.
    if (!tcp) ::close(fd);
    return 0;
  }

  // Fixed seed, so the noise channels repeat from run to run.
  std::mt19937 random(4711);
  const auto start = std::chrono::steady_clock::now();
  // Rounds follow start + round·period, so lateness never accumulates: rate 10, round 25 is due at
  // 2.5 s.
  const auto period = std::chrono::duration<double>(1.0 / rate);
  long round = 0;
  // Whole second of the last console text; -1 makes the first round send one.
  double lastConsole = -1;
  while (!g_stop && (rounds < 0 || round < rounds)) {
    const auto due = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(period * round);
    // Receive while waiting for the next round.
    receiveUntil(due);
    // Values use the actual send time, not the scheduled one.
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::string round_text;
    for (const Channel& c : channels) round_text += Message(c, t, round, comma, random);
    // At most one console text per whole second of run time.
    if (defaults && std::floor(t) != lastConsole) {
      lastConsole = std::floor(t);
      // The text holds a backslash and an 'n' as two characters, not a line break.
      round_text += "#0Ssim t=" + std::to_string(static_cast<long>(t)) + " s\\n;";
    }
    if (udp) {
      // One datagram per round, all channels in it.
      (void)::sendto(fd, round_text.data(), round_text.size(), 0, reinterpret_cast<sockaddr*>(&target),
                     sizeof target);
    } else if (tcp) {
      // Rounds go on without a client. A round that was begun is finished,
      // so the client never sees part of a message; one that stalls for a
      // second is dropped.
      std::size_t done = 0;
      // Stops early when the client is dropped mid-round.
      while (server.Client() >= 0 && done < round_text.size()) {
        const ssize_t n =
            ::send(server.Client(), round_text.data() + done, round_text.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
          done += static_cast<std::size_t>(n);
          continue;
        }
        if (n < 0 && errno == EINTR) continue;
        pollfd p{server.Client(), POLLOUT, 0};
        // Nothing sent yet and the socket full: the whole round is skipped, so no message is
        // split.
        if (done == 0 && n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        // Any error other than a full buffer or interrupt loses the client.
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
          server.Drop();
          break;
        }
        // A partly sent round waits up to a second for room; longer and the client is dropped.
        if (::poll(&p, 1, 1000) <= 0) server.Drop();
      }
    } else {
      (void)::write(fd, round_text.data(), round_text.size());
    }
    ++round;
  }
  // UDP, pty and serial descriptors are closed here; returning also drops the TCP server.
  if (!tcp) ::close(fd);
  return 0;
}

// Whatever goes wrong ends with a message and a failure code, never with an
// abort.
int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pultora-sim: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "pultora-sim: unexpected failure\n");
  }
  // Reached only after an exception was reported.
  return 1;
}
