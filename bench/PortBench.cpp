// The ports under load, each beside a bare loop on the same kind of channel:
// UDP ingest through a port against a plain receive loop, serial ingest
// through a pseudo-terminal against a plain read loop, the latency of a send
// while the line is flooded, the processor time of a port whose line takes
// nothing, and the time a disconnect takes under a flood.
// Everything runs on 127.0.0.1 and on pseudo-terminals made here.
#include "formula/UDependencies.h"
#include "formula/UElementCore.h"
#include "formula/UInterpreter.h"
#include "ports/uComPort.h"
#include "ports/uUDPPort.h"
#include "protocol/uTerminal.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <atomic>
#include <chrono>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The decoder with one instrument reading channel 5, as the program wires it.
struct Receiver {
  TTerminal terminal;
  TUPNStack stack;
  // Members are built in the order they are declared, so terminal and stack already exist when
  // recalc takes them by reference.
  TRecalc recalc{terminal, stack};
  TElementCore instrument;
  // Gives the decoder recalc as its client, gives the instrument the formula "#5+1" so that
  // messages on channel 5 reach it, rebuilds recalc over that one instrument, and makes this
  // terminal the one that ports hand their received bytes to.
  Receiver() {
    terminal.SetClient(&recalc);
    instrument.Source = "#5+1";
    instrument.InputKind = kInputFormula;
    recalc.Rebuild({&instrument});
    SetPortTerminal(&terminal);
  }
  // The ports are removed first, while the terminal is still set, and only then is the terminal
  // taken away from them. This covers the ports that the benchmarks create with new and do not
  // delete themselves.
  ~Receiver() {
    TPXPort::DeleteAllPorts();
    SetPortTerminal(nullptr);
  }
};

int BoundSocket(int& port, int bufferBytes) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (bufferBytes > 0 && setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &bufferBytes, sizeof bufferBytes) != 0)
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bufferBytes, sizeof bufferBytes);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  // The address was left with port 0, so the kernel chose the port; getsockname reads back which
  // one it chose.
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  port = ntohs(a.sin_port);
  return fd;
}

// Sends `count` one-message datagrams to `port`, paced at `rate` per second
// (0: as fast as the socket takes them).
void SendDatagrams(int fromFd, int port, long count, double rate) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  // sizeof message - 1 leaves out the terminating NUL, so each datagram carries exactly the 8
  // bytes of the message.
  const char message[] = "#5F12,3;";
  const auto start = Clock::now();
  for (long i = 0; i < count; ++i) {
    if (rate > 0) {
      // Message i is due i/rate seconds after start; at 200 000 per second, message 1 000 is due
      // at 5 ms. The loop spins until then rather than sleeping, because the gap between two
      // messages is only 5 µs.
      const auto due = start + std::chrono::nanoseconds(static_cast<long>(1e9 * static_cast<double>(i) / rate));
      while (Clock::now() < due) {
      }
    }
    // A send that fails is retried until it succeeds, so a full send buffer delays messages
    // instead of dropping them, and every one of the `count` messages leaves.
    while (::sendto(fromFd, message, sizeof message - 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0) {
    }
  }
}

// At the paced rate of 200 000 per second, the 100 000 datagrams take half a second to send.
constexpr long kDatagrams = 100000;

// A port decoding every datagram, against the same datagrams drained by a
// plain recv loop: datagrams per second from the first to the last.
void BM_UdpIngestPort(benchmark::State& state) {
  const double rate = static_cast<double>(state.range(0));
  for (auto _ : state) {
    Receiver rx;
    // Port "0" lets the system pick the listening port, which BoundPort reads back for the sender.
    // The client address names the sender's own socket.
    auto* port = new TUDPPort();
    port->Ip = "127.0.0.1";
    port->Port = "0";
    port->ClientIp = "127.0.0.1";
    int senderPort = 0;
    const int sender = BoundSocket(senderPort, 0);
    port->ClientPort = std::to_string(senderPort);
    port->Connect();
    port->StartReceive();
    const auto start = Clock::now();
    std::thread tx(SendDatagrams, sender, port->BoundPort(), kDatagrams, rate);
    auto last = Clock::now();
    uint64_t seen = 0;
    // Until everything arrived, or nothing more came for half a second.
    while (seen < static_cast<uint64_t>(kDatagrams)) {
      // DecodedMessages is sampled once a millisecond. `last` keeps the moment the count last
      // moved, so the 500 ms of silence that ends an incomplete run is not counted in the time.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      const uint64_t now = port->DecodedMessages();
      if (now != seen) {
        seen = now;
        last = Clock::now();
      } else if (Clock::now() - last > std::chrono::milliseconds(500)) {
        break;
      }
    }
    tx.join();
    // The time runs from the start to the last sample that showed progress, which is at most about
    // a millisecond after the last datagram was decoded.
    const double seconds = std::chrono::duration<double>(last - start).count();
    state.SetIterationTime(seconds);
    state.counters["decoded"] = static_cast<double>(seen);
    // The datagrams that were sent but never decoded, whether the kernel dropped them or the port
    // did.
    state.counters["lost"] = static_cast<double>(kDatagrams - static_cast<long>(seen));
    state.counters["datagrams_per_s"] = static_cast<double>(seen) / seconds;
    // Reported so that it can be set against the 8 MiB buffer that the bare loop asks for.
    state.counters["rcvbuf_KiB"] = port->ReceiveBufferSize() / 1024.0;
    ::close(sender);
  }
}
BENCHMARK(BM_UdpIngestPort)->Arg(0)->Arg(200000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_UdpIngestBareLoop(benchmark::State& state) {
  const double rate = static_cast<double>(state.range(0));
  for (auto _ : state) {
    int port = 0;
    // The bare loop asks for an 8 MiB receive buffer on its own socket and does no decoding.
    const int fd = BoundSocket(port, 8 * 1024 * 1024);
    int senderPort = 0;
    const int sender = BoundSocket(senderPort, 0);
    const auto start = Clock::now();
    std::thread tx(SendDatagrams, sender, port, kDatagrams, rate);
    long seen = 0;
    auto last = start;
    char buf[65536];
    while (seen < kDatagrams) {
      pollfd p{fd, POLLIN, 0};
      // A poll that waits 500 ms with nothing arriving ends the run. Each wakeup drains every
      // queued datagram with MSG_DONTWAIT before `last` is stamped.
      if (::poll(&p, 1, 500) <= 0) break;
      while (::recv(fd, buf, sizeof buf, MSG_DONTWAIT) > 0) ++seen;
      last = Clock::now();
    }
    tx.join();
    const double seconds = std::chrono::duration<double>(last - start).count();
    state.SetIterationTime(seconds);
    state.counters["lost"] = static_cast<double>(kDatagrams - seen);
    state.counters["datagrams_per_s"] = static_cast<double>(seen) / seconds;
    ::close(fd);
    ::close(sender);
  }
}
BENCHMARK(BM_UdpIngestBareLoop)->Arg(0)->Arg(200000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// A pseudo-terminal whose slave side is opened by whoever reads.
struct Pty {
  int master = -1;
  std::string path;
  Pty() {
    int slave = -1;
    char name[256] = {};
    // cfmakeraw turns off echo, line editing and character translation, so the bytes reach the
    // reader unchanged. The slave is closed here, and the side that reads opens it again by
    // `path`.
    openpty(&master, &slave, name, nullptr, nullptr);
    termios t{};
    tcgetattr(slave, &t);
    cfmakeraw(&t);
    tcsetattr(slave, TCSANOW, &t);
    ::close(slave);
    path = name;
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  }
  ~Pty() { ::close(master); }
  // Writes everything, or stops early once `going` turns false.
  void WriteAll(const std::string& bytes, const std::atomic<bool>* going = nullptr) const {
    std::size_t done = 0;
    while (done < bytes.size() && (!going || going->load())) {
      const ssize_t n = ::write(master, bytes.data() + done, bytes.size() - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
      } else {
        // The write took nothing because the buffer is full. The loop waits up to 10 ms for room,
        // so a flood that is told to stop ends within about that time.
        pollfd p{master, POLLOUT, 0};
        ::poll(&p, 1, 10);
      }
    }
  }
};

// Messages "#5F0,5;" to "#5F999,5;", repeated. One cycle of 1 000 messages is 10×7 + 90×8 + 900×9
// = 8 890 bytes, so 100 000 messages make 889 000 bytes.
std::string SerialStream(long messages) {
  std::string s;
  for (long i = 0; i < messages; ++i) s += "#5F" + std::to_string(i % 1000) + ",5;";
  return s;
}

constexpr long kSerialMessages = 100000;

void BM_SerialIngestPort(benchmark::State& state) {
  const std::string stream = SerialStream(kSerialMessages);
  for (auto _ : state) {
    Receiver rx;
    Pty pty;
    auto* port = new TComPort();
    port->Port = pty.path;
    port->Connect();
    port->StartReceive();
    const auto start = Clock::now();
    std::thread tx([&] { pty.WriteAll(stream); });
    // Waits until every message is decoded or 20 s have passed, checking every 200 µs. `end` is
    // taken before the join, so the writer's shutdown is not counted.
    while (port->DecodedMessages() < static_cast<uint64_t>(kSerialMessages) &&
           Clock::now() - start < std::chrono::seconds(20))
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    const auto end = Clock::now();
    tx.join();
    const double seconds = std::chrono::duration<double>(end - start).count();
    state.SetIterationTime(seconds);
    state.counters["messages_per_s"] = static_cast<double>(port->DecodedMessages()) / seconds;
    state.counters["lost"] = static_cast<double>(kSerialMessages - static_cast<long>(port->DecodedMessages()));
    delete port;
  }
}
BENCHMARK(BM_SerialIngestPort)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_SerialIngestBareLoop(benchmark::State& state) {
  const std::string stream = SerialStream(kSerialMessages);
  for (auto _ : state) {
    Pty pty;
    // O_NOCTTY keeps the slave from becoming this process's controlling terminal. The loop ends
    // only once every byte of the stream has been read, so the message rate counts all of them.
    const int fd = ::open(pty.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    const auto start = Clock::now();
    std::thread tx([&] { pty.WriteAll(stream); });
    std::size_t got = 0;
    char buf[4096];
    while (got < stream.size()) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 10) <= 0) continue;
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n > 0) got += static_cast<std::size_t>(n);
    }
    const auto end = Clock::now();
    tx.join();
    const double seconds = std::chrono::duration<double>(end - start).count();
    state.SetIterationTime(seconds);
    state.counters["messages_per_s"] = static_cast<double>(kSerialMessages) / seconds;
    ::close(fd);
  }
}
BENCHMARK(BM_SerialIngestBareLoop)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// From Send to the bytes on the other end of the line, while the device
// floods the port with messages.
void BM_SerialSendLatencyUnderFlood(benchmark::State& state) {
  for (auto _ : state) {
    Receiver rx;
    Pty pty;
    auto* port = new TComPort();
    port->Port = pty.path;
    port->Connect();
    port->StartReceive();
    std::atomic<bool> flood{true};
    std::thread device([&] {
      // Bursts of 200 messages, about 1 690 bytes, are written for as long as `flood` stays true.
      // WriteAll checks the flag as it goes, so the thread also stops in the middle of a burst.
      const std::string burst = SerialStream(200);
      while (flood.load()) pty.WriteAll(burst, &flood);
    });
    std::vector<double> ms;
    int refused = 0;
    // How long Send itself keeps the GUI thread.
    std::vector<double> callUs;
    char buf[256];
    for (int i = 0; i < 200; ++i) {
      const auto t0 = Clock::now();
      // The 6 bytes of "#13F1;" are timed twice: once for how long Send keeps the calling thread,
      // and once for when they arrive at the master end.
      const bool accepted = port->Send("#13F1;");
      callUs.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
      if (!accepted) {
        ++refused;
        continue;
      }
      std::size_t got = 0;
      // The master is read until 6 bytes have come or 100 ms pass with nothing. The latency is
      // recorded in both cases.
      while (got < 6) {
        pollfd p{pty.master, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) break;
        const ssize_t n = ::read(pty.master, buf, sizeof buf);
        if (n > 0) got += static_cast<std::size_t>(n);
      }
      ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
      // A 1 ms pause between sends keeps each send from running into the previous one.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    flood = false;
    device.join();
    // With all 200 sends accepted, p50 is element 100 and p99 is element 198 of the sorted
    // latencies. The median also becomes the iteration time.
    std::sort(ms.begin(), ms.end());
    state.SetIterationTime(ms[ms.size() / 2] / 1000.0);
    state.counters["p50_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[ms.size() * 99 / 100];
    state.counters["max_ms"] = ms.back();
    state.counters["refused"] = refused;
    std::sort(callUs.begin(), callUs.end());
    state.counters["send_call_p50_us"] = callUs[callUs.size() / 2];
    state.counters["send_call_max_us"] = callUs.back();
    delete port;
  }
}
BENCHMARK(BM_SerialSendLatencyUnderFlood)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// Processor time the port spends while its line takes nothing and messages
// wait to be written, beside the same port with an idle line: the waiting
// thread sleeps in poll instead of spinning.
void BM_SerialStalledLineCpu(benchmark::State& state) {
  // Argument 0 leaves the line idle; 1 fills it with writes that nobody reads.
  const bool stalled = state.range(0) != 0;
  for (auto _ : state) {
    Receiver rx;
    Pty pty;
    auto* port = new TComPort();
    port->Port = pty.path;
    port->Connect();
    port->StartReceive();
    // The device reads nothing: fill the kernel's buffer and the queue, and
    // keep one message started so that it is never dropped.
    if (stalled)
      for (int i = 0; i < 5000; ++i)
        if (!port->Send("#13S" + std::string(200, 'p') + ";")) break;
    // A 300 ms settling pause comes before the measured second, so that the filling sends above
    // are not counted.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::clock_t c0 = std::clock();
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    // std::clock counts the processor time of the whole process, in all its threads. For example,
    // 0.01 s of processor time in 1.0 s of wall time gives 1 %.
    const double cpu = static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    state.SetIterationTime(wall);
    state.counters["cpu_percent"] = 100.0 * cpu / wall;
    delete port;
  }
}
BENCHMARK(BM_SerialStalledLineCpu)->Arg(0)->Arg(1)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// All receive threads ended after a disconnect while both ports are flooded.
void BM_DisconnectUnderFlood(benchmark::State& state) {
  for (auto _ : state) {
    Receiver rx;
    Pty pty;
    auto* com = new TComPort();
    com->Port = pty.path;
    auto* udp = new TUDPPort();
    udp->Ip = "127.0.0.1";
    udp->Port = "0";
    udp->ClientIp = "127.0.0.1";
    int senderPort = 0;
    const int sender = BoundSocket(senderPort, 0);
    udp->ClientPort = std::to_string(senderPort);
    // Both ports were created above without being passed anywhere, yet ConnectAll and
    // StartReceiveAll open and start both of them.
    if (!TPXPort::ConnectAll()) state.SkipWithError("ports did not open");
    TPXPort::StartReceiveAll();
    std::atomic<bool> flood{true};
    std::thread serialFlood([&] {
      const std::string burst = SerialStream(200);
      while (flood.load()) pty.WriteAll(burst, &flood);
    });
    const int udpPort = udp->BoundPort();
    std::thread udpFlood([&] {
      while (flood.load()) SendDatagrams(sender, udpPort, 1000, 0);
    });
    // The floods run for 100 ms first, so that both receive threads are busy when DisconnectAll is
    // timed.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto t0 = Clock::now();
    TPXPort::DisconnectAll();
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    // The floods are stopped only after the disconnect has been timed, so both lines are still
    // loaded while it runs.
    flood = false;
    serialFlood.join();
    udpFlood.join();
    state.SetIterationTime(seconds);
    state.counters["disconnect_ms"] = seconds * 1000;
    ::close(sender);
  }
}
BENCHMARK(BM_DisconnectUnderFlood)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

long TaskCount() {
  long count = 0;
  // Each entry of /proc/self/task is one thread of this process.
  for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

long ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, rss = 0;
  // The second field of statm is resident pages; multiplied by the page size, it gives bytes.
  statm >> pages >> rss;
  return rss * ::sysconf(_SC_PAGESIZE);
}

// Many UDP ports open at once, as a large site has them: the time to open and
// to close them all, the threads and the memory they add, and whether each
// hears a datagram sent to it.
void BM_ManyUdpPorts(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  rlimit files{};
  // The soft limit on open files is raised to the hard limit, so that `count` ports open at once
  // have room.
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    (void)::setrlimit(RLIMIT_NOFILE, &files);
  }
  for (auto _ : state) {
    Receiver rx;
    const long threadsBefore = TaskCount();
    const long residentBefore = ResidentBytes();
    const auto t0 = Clock::now();
    std::vector<TUDPPort*> ports;
    for (int i = 0; i < count; ++i) {
      auto* port = new TUDPPort();
      port->Ip = "127.0.0.1";
      port->Port = "0";
      port->ClientIp = "127.0.0.1";
      port->ClientPort = "9";
      port->Connect();
      if (!port->Connected.load()) {
        state.SkipWithError(port->LastConnectError().c_str());
        return;
      }
      port->StartReceive();
      ports.push_back(port);
    }
    const auto t1 = Clock::now();
    // The threads that opening all the ports added, counted before any datagram is sent.
    const long threads = TaskCount() - threadsBefore;
    int senderPort = 0;
    const int sender = BoundSocket(senderPort, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    // Each port is sent one 5-byte datagram, addressed to the port that it bound.
    for (TUDPPort* port : ports) {
      to.sin_port = htons(static_cast<uint16_t>(port->BoundPort()));
      (void)::sendto(sender, "#5F1;", 5, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    const auto giveUp = Clock::now() + std::chrono::seconds(10);
    long heard = 0;
    // Waits up to 10 s until every port reports at least one received datagram. `heard` keeps the
    // last count if that never happens.
    while (Clock::now() < giveUp) {
      heard = std::count_if(ports.begin(), ports.end(), [](const TUDPPort* p) { return p->ReceivedDatagrams() > 0; });
      if (heard == count) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Memory is taken before the ports are closed, so it includes what they hold after receiving.
    const long resident = ResidentBytes() - residentBefore;
    const auto t2 = Clock::now();
    TPXPort::DisconnectAll();
    const auto t3 = Clock::now();
    ::close(sender);
    // The iteration time is the opening time alone; the closing time is reported as a counter of
    // its own.
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    state.counters["open_ms"] = std::chrono::duration<double, std::milli>(t1 - t0).count();
    state.counters["close_ms"] = std::chrono::duration<double, std::milli>(t3 - t2).count();
    state.counters["threads"] = static_cast<double>(threads);
    state.counters["resident_MiB"] = static_cast<double>(resident) / (1024.0 * 1024.0);
    state.counters["heard"] = static_cast<double>(heard);
  }
}
BENCHMARK(BM_ManyUdpPorts)->Arg(1000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The application object exists for the whole run, before any port or receiver is created.
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
