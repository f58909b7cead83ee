// The whole program, from a packet to the pixel, in one process: the real
// window, ports and sheet on the offscreen platform, fed by a sender of the
// benchmark's own on 127.0.0.1. Not a timing of code: each case runs once.
//
//   BM_PacketToPixel/<rate>: the time from a datagram's send to the moment
//     the window's backing store shows the new value in a numeric display, a
//     gauge and a time chart (median, 95th and 99th percentile, in ms).
//   BM_DemoThroughput/<transport>: the demo with its file recorder writing,
//     at 60 Hz, fed at rising message rates until the first message is lost;
//     the highest lossless rate, the processor time it costs and the longest
//     gap of a 20 ms timer meanwhile. 0 = UDP, 1 = TCP (the program is the
//     client of a listener here), 2 = a pseudo-terminal as serial line.
//
// <rate> is the index of the redraw rate ("Bildrate"): 0 = 2,5 Hz, 1 = 10 Hz,
// 2 = 30 Hz, 3 = 60 Hz, chosen in the run page's box as a user does.
// PULTORA_E2E_SAMPLES sets the samples per rate (default 200),
// PULTORA_E2E_SECONDS the time per throughput step (default 3). With
// PULTORA_LOAD_SECONDS set it is a short pass: 10 samples per rate, steps of
// that many seconds, rates up to 100 000/s.
//
// How a changed pixel is seen: at the end of every pass of the event loop
// (the dispatcher's aboutToBlock, after the repaint and the flush of that
// pass) the instrument's rectangle is read from the window's backing store,
// the image the platform shows. A numeric display and a gauge count as
// changed as soon as any pixel differs from the picture at the send; a chart
// moves anyway with time, so it counts once the newest end of its curve
// stands in the half of the plot where the sent value lies.

#include "BenchProgram.h"
#include "DemoSections.h"
#include "NetTestUtil.h"
#include "PortTestUtil.h"
#include "instruments/uPXControls.h"
#include "instruments/uPXFileRec.h"
#include "ports/uPorts.h"
#include "ports/uUDPPort.h"
#include "project/uFileHandling.h"
#include "shell/uAppContext.h"
#include "shell/uMain.h"
#include "shell/uTabBar.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QBackingStore>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QImage>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t, Clock::time_point now) {
  return std::chrono::duration<double, std::milli>(now - t).count();
}

int envInt(const char* name, int fallback) {
  bool ok = false;
  const int v = qEnvironmentVariable(name).toInt(&ok);
  return ok && v > 0 ? v : fallback;
}

// The short pass of every benchmark (PULTORA_LOAD_SECONDS set, as for the
// load benchmark): a few samples, short steps, the lower rates only.
bool shortPass() { return !qEnvironmentVariableIsEmpty("PULTORA_LOAD_SECONDS"); }

// Runs the event loop for `ms`.
void runFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

double processCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double threadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Each packet as a datagram of its own from the UDP socket `fd` to `port` on
// 127.0.0.1, in as few calls as the system takes.
bool sendBatch(int fd, int port, const std::string* first, std::size_t count) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::vector<iovec> pieces(count);
  std::vector<mmsghdr> headers(count);
  for (std::size_t i = 0; i < count; ++i) {
    pieces[i] = {const_cast<char*>(first[i].data()), first[i].size()};
    headers[i] = {};
    headers[i].msg_hdr.msg_name = &a;
    headers[i].msg_hdr.msg_namelen = sizeof a;
    headers[i].msg_hdr.msg_iov = &pieces[i];
    headers[i].msg_hdr.msg_iovlen = 1;
  }
  for (std::size_t done = 0; done < count;) {
    const int n = ::sendmmsg(fd, &headers[done], static_cast<unsigned>(count - done), 0);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::string udpPortSection(int remotePort) {
  std::ostringstream out;
  out << "PXUDPPORT\r\nip \"127.0.0.1\"\r\nport \"0\"\r\nclientIp \"127.0.0.1\"\r\nclientPort \"" << remotePort
      << "\"\r\n";
  return out.str();
}

// The program with a project open in the run mode at the given redraw rate,
// connected. The project lives in a folder of its own (no dot in its name:
// a recorder writes next to the project).
class TConnectedProgram {
 public:
  TConnectedProgram(const std::string& project, int rateIndex) {
    const QString file = m_dir.path() + QStringLiteral("/e2e.pult");
    std::ofstream(file.toStdString(), std::ios::binary) << project;
    StartBenchProgram(m_context);
    m_context.FileHandling->OpenFile(file);
    QApplication::processEvents();
    m_context.MainForm->TabBar->Select(0);
    m_context.MainForm->ComboBoxFrameRate->setCurrentIndex(rateIndex);
    QApplication::processEvents();
  }
  ~TConnectedProgram() {
    m_context.MainForm->ButtonDisconnect->click();
    QApplication::processEvents();
    m_context.FileHandling->New();
    QApplication::processEvents();
  }
  TConnectedProgram(const TConnectedProgram&) = delete;
  TConnectedProgram& operator=(const TConnectedProgram&) = delete;

  bool connect() {
    m_context.MainForm->ButtonConnect->click();
    return WaitFor([this] { return m_context.Connected(); }, 10000);
  }
  TAppContext& context() { return m_context; }
  TPXPort* port() const { return TPXPort::PortList().empty() ? nullptr : TPXPort::PortList().front(); }

 private:
  QTemporaryDir m_dir;
  TAppContext m_context;
};

// ---------------------------------------------------------------------------
// Packet to pixel

constexpr const char* kKinds[] = {"PXNUMERICDISP", "PXANALOGDISP", "PXTIMECHART"};
constexpr const char* kKindNames[] = {"numeric", "gauge", "chart"};
constexpr int kKindCount = 3;
// Far apart on the demo's scale of -100 to 100: a big swing of the needle,
// and the chart's curve in the other half of its plot.
constexpr double kHigh = 80;
constexpr double kLow = -80;
// The time chart's curve colour ($00BBGGRR in the file).
const QRgb kCurve = qRgb(0xF0, 0x46, 0x1C);

// The least time between a picture's change and the next send; the chart
// (2 s across its width) moves several pixels meanwhile.
constexpr int kMinGapMs = 40;

// The three instruments on channel 1, side by side, in this order; the chart
// samples at its fastest period, so that it adds as little of its own wait as
// it can.
std::string latencyProject(int remotePort) {
  const auto sections = DemoSections();
  std::ostringstream out;
  out << udpPortSection(remotePort);
  for (int i = 0; i < kKindCount; ++i) {
    out << kKinds[i] << "\r\n";
    for (const std::string& line : sections.at(kKinds[i])) {
      if (line.rfind("position ", 0) == 0) {
        out << "position x=" << 10 + i * 350 << " y=10\r\n";
      } else if (line.rfind("size ", 0) == 0) {
        out << (i == 2 ? "size x=330 y=150\r\n" : "size x=240 y=120\r\n");
      } else if (line.rfind("source ", 0) == 0) {
        out << "source \"#1\"\r\n";
      } else if (line.rfind("dutycycle ", 0) == 0) {
        out << "dutycycle 0.01\r\n";
      } else if (line.rfind("scaleTMax ", 0) == 0) {
        // Two seconds across: the curve moves several pixels between two
        // sends, so its newest end shows one level alone.
        out << "scaleTMax 2\r\n";
      } else if (line.rfind("minScale ", 0) == 0 || line.rfind("scaleYMin ", 0) == 0) {
        out << line.substr(0, line.find(' ')) << " -100\r\n";
      } else if (line.rfind("maxScale ", 0) == 0 || line.rfind("scaleYMax ", 0) == 0) {
        out << line.substr(0, line.find(' ')) << " 100\r\n";
      } else {
        out << line << "\r\n";
      }
    }
  }
  return out.str();
}

bool isCurve(QRgb p) {
  const auto near = [](int a, int b) { return std::abs(a - b) <= 40; };
  return near(qRed(p), qRed(kCurve)) && near(qGreen(p), qGreen(kCurve)) && near(qBlue(p), qBlue(kCurve));
}

// Whether the newest end of the chart's curve (its rightmost columns that
// hold curve colour) reaches into the upper or lower half of the picture.
bool curveHeadIn(const QImage& chart, bool upper) {
  int head = -1;
  for (int x = chart.width() - 1; x >= 0 && head < 0; --x)
    for (int y = 0; y < chart.height(); ++y)
      if (isCurve(chart.pixel(x, y))) {
        head = x;
        break;
      }
  if (head < 0) return false;
  const int mid = chart.height() / 2;
  for (int x = std::max(0, head - 1); x <= head; ++x)
    for (int y = upper ? 0 : mid; y < (upper ? mid : chart.height()); ++y)
      if (isCurve(chart.pixel(x, y))) return true;
  return false;
}

struct TPercentiles {
  double p50 = 0, p95 = 0, p99 = 0;
};

TPercentiles percentiles(std::vector<double> v) {
  TPercentiles p;
  if (v.empty()) return p;
  std::sort(v.begin(), v.end());
  // Nearest rank.
  const auto at = [&v](double q) {
    const auto rank = static_cast<std::size_t>(std::ceil(q * static_cast<double>(v.size())));
    return v[std::clamp<std::size_t>(rank, 1, v.size()) - 1];
  };
  p.p50 = at(0.50);
  p.p95 = at(0.95);
  p.p99 = at(0.99);
  return p;
}

void BM_PacketToPixel(benchmark::State& state) {
  const int rateIndex = static_cast<int>(state.range(0));
  const int samples = envInt("PULTORA_E2E_SAMPLES", shortPass() ? 10 : 200);
  const LoopbackSocket sender;
  TConnectedProgram program(latencyProject(sender.port()), rateIndex);
  TMainForm& window = *program.context().MainForm;
  std::vector<QWidget*> shown;
  for (TPXElement* e : ElementList())
    if (e->PXFileLoadSet && e->PXFileLoadSet->Name == kKinds[shown.size() % kKindCount]) shown.push_back(e);
  QBackingStore* store = window.backingStore();
  if (shown.size() != kKindCount || !store || !store->paintDevice() ||
      store->paintDevice()->devType() != QInternal::Image) {
    state.SkipWithError("the window has no image to read, or the project did not open");
    return;
  }
  if (!program.connect()) {
    state.SkipWithError("not connected");
    return;
  }
  auto* udp = dynamic_cast<TUDPPort*>(program.port());
  const int target = udp ? udp->BoundPort() : 0;
  if (target <= 0) {
    state.SkipWithError("the port has no bound number");
    return;
  }
  const auto picture = [&](int i) {
    const QImage& whole = *static_cast<QImage*>(store->paintDevice());
    const QPoint at = shown[static_cast<std::size_t>(i)]->mapTo(&window, QPoint(0, 0));
    const qreal dpr = whole.devicePixelRatio();
    return whole.copy(QRect(at * dpr, shown[static_cast<std::size_t>(i)]->size() * dpr));
  };
  const int refreshMs = program.context().RefreshInterval();
  std::vector<std::vector<double>> latencies(kKindCount);
  int misses = 0;

  // One sample: the value is sent, then every pass of the event loop looks
  // at the three pictures until each has changed or the time is up.
  int n = 0;
  bool high = false;
  Clock::time_point sentAt;
  std::vector<QImage> before(kKindCount);
  std::vector<bool> seen(kKindCount, true);
  bool waiting = false;
  const auto send = [&] {
    high = !high;
    // A different figure every time, so the display's text always changes.
    const double value = (high ? kHigh : kLow) + (n % 10);
    for (int i = 0; i < kKindCount; ++i) before[static_cast<std::size_t>(i)] = picture(i);
    std::fill(seen.begin(), seen.end(), false);
    char text[64];
    std::snprintf(text, sizeof text, "#1F%g;", value);
    sentAt = Clock::now();
    sender.sendTo(target, text);
    waiting = true;
  };
  std::mt19937 random(12345);
  QEventLoop loop;
  QTimer next;
  next.setSingleShot(true);
  next.setTimerType(Qt::PreciseTimer);
  QObject::connect(&next, &QTimer::timeout, [&] { send(); });
  const auto look = [&] {
    if (!waiting) return;
    const auto now = Clock::now();
    bool all = true;
    for (int i = 0; i < kKindCount; ++i) {
      const auto k = static_cast<std::size_t>(i);
      if (seen[k]) continue;
      const QImage now_ = picture(i);
      const bool changed = i == 2 ? curveHeadIn(now_, high) : now_ != before[k];
      if (changed) {
        seen[k] = true;
        latencies[k].push_back(msSince(sentAt, now));
      } else {
        all = false;
      }
    }
    const bool late = msSince(sentAt, now) > 2000 + 2 * refreshMs;
    if (!all && !late) return;
    if (!all) ++misses;
    waiting = false;
    // A picture that never changes would make every sample wait for its
    // time-out: a tenth of them missed ends the run.
    if (++n >= samples || misses > samples / 10) {
      loop.quit();
      return;
    }
    // The last frame is on screen already; the next send falls at any phase
    // of the refresh timer.
    std::uniform_int_distribution<int> gap(kMinGapMs, kMinGapMs + refreshMs);
    next.start(gap(random));
  };
  QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
  const auto hook = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, look);

  // The chart fills its first page and everything is painted once.
  sender.sendTo(target, "#1F-80;");
  runFor(std::max(1000, 3 * refreshMs));
  for (auto _ : state) {
    next.start(1);
    loop.exec();
  }
  QObject::disconnect(hook);
  if (misses > samples / 10) state.SkipWithError("a picture did not change after a send");
  for (int i = 0; i < kKindCount; ++i) {
    const TPercentiles p = percentiles(latencies[static_cast<std::size_t>(i)]);
    const std::string name = kKindNames[i];
    state.counters[name + "_p50_ms"] = p.p50;
    state.counters[name + "_p95_ms"] = p.p95;
    state.counters[name + "_p99_ms"] = p.p99;
  }
  state.counters["samples"] = n;
  state.counters["misses"] = misses;
  state.counters["refresh_ms"] = refreshMs;
}
BENCHMARK(BM_PacketToPixel)->ArgName("rate")->DenseRange(0, 3)->Iterations(1)->Unit(benchmark::kSecond);

// ---------------------------------------------------------------------------
// Throughput

enum TTransport { kUdp = 0, kTcp = 1, kPty = 2 };
constexpr int kFrameRate60Hz = 3;
// As a device that collects its readings sends them: several messages in one
// datagram or write.
constexpr int kMessagesPerPacket = 10;
constexpr int kRates[] = {25000, 50000, 100000, 200000, 400000, 800000, 1600000, 3200000};
// Writes to a stream that found its buffer full and had to wait for the
// program to read: the program, not the sender, set the pace then.
std::atomic<uint64_t> g_pushbacks{0};

// Writes the packets to a non-blocking stream in one piece, waiting while it
// is full; false when it took nothing for five seconds.
bool writeStream(int fd, const std::string* first, std::size_t count, bool socket) {
  std::string bytes;
  for (std::size_t i = 0; i < count; ++i) bytes += first[i];
  std::size_t done = 0;
  auto progressAt = Clock::now();
  while (done < bytes.size()) {
    if (Clock::now() - progressAt > std::chrono::seconds(5)) return false;
    const ssize_t n = socket ? ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL)
                             : ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      progressAt = Clock::now();
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      g_pushbacks.fetch_add(1, std::memory_order_relaxed);
      pollfd w{fd, POLLOUT, 0};
      ::poll(&w, 1, 100);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return false;
    }
  }
  return true;
}

// The demo as shipped, its port replaced by one for the transport at hand.
std::string demoWithPort(const std::string& portSection) {
  std::ifstream in(std::string(PULTORA_EXAMPLES) + "/demo.pult", std::ios::binary);
  std::ostringstream out;
  out << portSection;
  std::string line;
  bool inPort = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == 'P') inPort = line.find("PORT") != std::string::npos;
    if (!inPort) out << line << "\r\n";
  }
  return out.str();
}

// Packets of kMessagesPerPacket messages on the channels the demo shows
// (numbers on 1 to 6, a text on 7), values changing from packet to packet.
std::vector<std::string> demoPackets() {
  std::vector<std::string> packets;
  int k = 0;
  for (int p = 0; p < 64; ++p) {
    std::string packet;
    for (int m = 0; m < kMessagesPerPacket; ++m, ++k) {
      const int channel = 1 + k % 7;
      char text[48];
      if (channel == 7)
        std::snprintf(text, sizeof text, "#7S%s;", k % 2 ? "An" : "Aus");
      else
        std::snprintf(text, sizeof text, "#%dF%.2f;", channel, 50.0 * std::sin(0.01 * k) + k % 13);
      packet += text;
    }
    packets.push_back(packet);
  }
  return packets;
}

// Sends the messages of `seconds` at `rate` messages per second in whole
// packets, paced by the clock, in batches of up to kBatch packets; a write
// that has to wait (a full TCP or pseudo-terminal buffer) makes it late,
// which shows as a lower rate achieved. Its own processor time is kept apart.
constexpr std::size_t kBatch = 64;
constexpr int kTries = 3;
class TSender {
 public:
  // Writes `count` packets starting at `first` (consecutive in memory);
  // false when the connection refused them.
  using TWrite = std::function<bool(const std::string* first, std::size_t count)>;
  TSender(TWrite write, int rate, double seconds)
      : m_thread([this, write = std::move(write), rate, seconds] { run(write, rate, seconds); }) {}
  ~TSender() { join(); }
  TSender(const TSender&) = delete;
  TSender& operator=(const TSender&) = delete;
  void join() {
    if (m_thread.joinable()) m_thread.join();
  }
  bool finished() const { return m_finished.load(); }
  uint64_t sent() const { return m_sent.load(); }
  // Messages per second from the first write to the end of the last.
  double achieved() const { return m_achieved.load(); }
  double cpuSeconds() const { return m_cpu.load(); }

 private:
  void run(const TWrite& write, int rate, double seconds) {
    // Twice the same packets, so any batch starting in the first half lies
    // in one piece.
    std::vector<std::string> packets = demoPackets();
    const std::size_t distinct = packets.size();
    for (std::size_t i = 0; i < distinct; ++i) packets.push_back(packets[i]);
    const double cpu0 = threadCpuSeconds();
    const auto total = static_cast<uint64_t>(seconds * rate) / kMessagesPerPacket;
    const auto start = Clock::now();
    // A sender that cannot get rid of its packets gives up after twice the time.
    const auto giveUp = start + std::chrono::duration<double>(2 * seconds + 1);
    uint64_t packetsSent = 0;
    std::size_t next = 0;
    // The whole time, also when there is nothing to send.
    const auto end = start + std::chrono::duration<double>(seconds);
    for (auto now = start; (packetsSent < total || now < end) && now < giveUp; now = Clock::now()) {
      const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
      const uint64_t due = std::min(total, static_cast<uint64_t>(elapsed * rate / kMessagesPerPacket));
      bool failed = false;
      while (packetsSent < due && !failed) {
        const std::size_t count = std::min<uint64_t>(kBatch, due - packetsSent);
        failed = !write(&packets[next], count);
        if (!failed) {
          packetsSent += count;
          next = (next + count) % distinct;
        }
      }
      m_sent.store(packetsSent * kMessagesPerPacket);
      if (failed) break;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    m_achieved.store(static_cast<double>(packetsSent * kMessagesPerPacket) / std::max(took, 1e-3));
    m_cpu.store(threadCpuSeconds() - cpu0);
    m_finished.store(true);
  }

  std::atomic<uint64_t> m_sent{0};
  std::atomic<double> m_achieved{0};
  std::atomic<double> m_cpu{0};
  std::atomic<bool> m_finished{false};
  std::thread m_thread;
};

// What a step of the ladder found.
enum class TVerdict {
  Lossless,
  Lost,         // by the port's, the system's or the recorder's count
  HeldBack,     // a full stream made the sender wait: the program set the pace
  SenderLimit,  // the sender fell behind on its own, the program took all
};

struct TStep {
  int rate = 0;
  uint64_t sent = 0;
  double achieved = 0;
  uint64_t counted = 0;
  uint64_t malformed = 0;
  uint64_t systemDropped = 0;
  uint64_t recorderLost = 0;
  uint64_t pushbacks = 0;
  double cores = 0;
  double maxGapMs = 0;
  TVerdict verdict() const {
    if (sent != counted || malformed != 0 || systemDropped != 0 || recorderLost != 0) return TVerdict::Lost;
    // A few per cent for the sender's own waits for the processor on a
    // busy machine at the end of the step.
    if (achieved >= 0.95 * rate) return TVerdict::Lossless;
    return pushbacks > 0 ? TVerdict::HeldBack : TVerdict::SenderLimit;
  }
};

uint64_t recorderLost() {
  uint64_t lost = 0;
  for (TPXElement* e : ElementList())
    if (auto* rec = dynamic_cast<TPXFileRec*>(e)) lost += rec->LostValues() + rec->UnwrittenValues();
  return lost;
}

// One step of the ladder: the sender runs for `seconds` while the event loop
// runs with a 20 ms timer beside the program's work; then the port has a
// moment to take what is still under way.
TStep runStep(TConnectedProgram& program, const TSender::TWrite& write, int rate, double seconds) {
  TStep step;
  step.rate = rate;
  TPXPort& port = *program.port();
  const uint64_t messages0 = port.Counters.Messages.load();
  const uint64_t malformed0 = port.Counters.Malformed.load();
  const uint64_t dropped0 = port.Counters.SystemDropped.load();
  const uint64_t lost0 = recorderLost();
  const uint64_t pushbacks0 = g_pushbacks.load();

  TTimerGapProbe probe;
  const double cpu0 = processCpuSeconds();
  probe.Start();
  TSender sender(write, rate, seconds);
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (sender.finished()) loop.quit();
  });
  poll.start(10);
  loop.exec();
  sender.join();
  // What is still under way arrives within moments; half a second without
  // progress ends the wait.
  uint64_t seen = port.Counters.Messages.load();
  auto progressAt = Clock::now();
  WaitFor(
      [&] {
        const uint64_t now = port.Counters.Messages.load();
        if (now != seen) {
          seen = now;
          progressAt = Clock::now();
        }
        return now - messages0 >= sender.sent() || msSince(progressAt, Clock::now()) > 500;
      },
      5000);
  const double wall = probe.Stop();
  step.maxGapMs = probe.MaxGapMs();
  step.cores = (processCpuSeconds() - cpu0 - sender.cpuSeconds()) / wall;
  // The recorder's losses are collected by the refresh pass.
  runFor(100);
  step.sent = sender.sent();
  step.achieved = sender.achieved();
  step.counted = port.Counters.Messages.load() - messages0;
  step.malformed = port.Counters.Malformed.load() - malformed0;
  step.systemDropped = port.Counters.SystemDropped.load() - dropped0;
  step.recorderLost = recorderLost() - lost0;
  step.pushbacks = g_pushbacks.load() - pushbacks0;
  return step;
}

void BM_DemoThroughput(benchmark::State& state) {
  const auto transport = static_cast<TTransport>(state.range(0));
  const double seconds = envInt("PULTORA_E2E_SECONDS", shortPass() ? envInt("PULTORA_LOAD_SECONDS", 1) : 3);
  const int topRate = shortPass() ? 100000 : kRates[std::size(kRates) - 1];
  const char* names[] = {"udp", "tcp", "pty"};

  const LoopbackSocket udpSender;
  const NetPeer listener("127.0.0.1", SOCK_STREAM);
  const PtyPair pty;
  // The accepted connection outlives the program's disconnect, so the
  // program never sees its device go away.
  struct TPeer {
    int fd = -1;
    ~TPeer() {
      if (fd >= 0) ::close(fd);
    }
  } peer;
  std::string section;
  switch (transport) {
    case kUdp:
      section = udpPortSection(udpSender.port());
      break;
    case kTcp:
      section = "PXTCPPORT\r\nclientIp \"127.0.0.1\"\r\nclientPort \"" + std::to_string(listener.port()) + "\"\r\n";
      break;
    case kPty:
      if (!pty.ok()) {
        state.SkipWithError("no pseudo-terminal");
        return;
      }
      section = "PXCOMPORT\r\nport \"" + pty.path() + "\"\r\nbaudrate 921600\r\n";
      break;
  }
  TConnectedProgram program(demoWithPort(section), kFrameRate60Hz);
  if (!program.connect() || !program.port()) {
    state.SkipWithError("not connected");
    return;
  }
  TSender::TWrite write;
  switch (transport) {
    case kUdp: {
      auto* udp = dynamic_cast<TUDPPort*>(program.port());
      const int target = udp ? udp->BoundPort() : 0;
      write = [&udpSender, target](const std::string* first, std::size_t count) {
        return sendBatch(udpSender.fd(), target, first, count);
      };
      break;
    }
    case kTcp: {
      pollfd p{listener.fd(), POLLIN, 0};
      if (::poll(&p, 1, 5000) > 0) peer.fd = ::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC);
      if (peer.fd < 0) {
        state.SkipWithError("the program did not connect to the listener");
        return;
      }
      ::fcntl(peer.fd, F_SETFL, ::fcntl(peer.fd, F_GETFL) | O_NONBLOCK);
      write = [fd = peer.fd](const std::string* first, std::size_t count) {
        return writeStream(fd, first, count, true);
      };
      break;
    }
    case kPty: {
      const int fd = pty.master();
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
      write = [fd](const std::string* first, std::size_t count) { return writeStream(fd, first, count, false); };
      break;
    }
  }
  // The recorder has opened its file and everything is painted once.
  runFor(1000);

  TStep best;
  TVerdict end = TVerdict::SenderLimit;
  for (auto _ : state) {
    // Connected and idle first: what the machine alone does to the timer.
    const TStep idle = runStep(program, write, 0, seconds);
    std::printf("%s idle: %.2f cores, longest gap %.0f ms\n", names[transport], idle.cores, idle.maxGapMs);
    state.counters["idle_max_gap_ms"] = idle.maxGapMs;
    for (const int rate : kRates) {
      if (rate > topRate) break;
      // The machine may be busy with other work at the moment; a step counts
      // as lossless when one of up to three tries is.
      TStep step;
      for (int attempt = 0; attempt < kTries; ++attempt) {
        step = runStep(program, write, rate, seconds);
        const char* verdicts[] = {"", "  <- lost", "  <- held back by the program", "  <- the sender's own limit"};
        std::printf("%s %7d/s: sent %9llu at %7.0f/s, counted %9llu, not understood %llu, dropped by the system "
                    "%llu, recorder lost %llu, full stream %llu times, %.2f cores, longest gap %.0f ms%s\n",
                    names[transport], rate, static_cast<unsigned long long>(step.sent), step.achieved,
                    static_cast<unsigned long long>(step.counted), static_cast<unsigned long long>(step.malformed),
                    static_cast<unsigned long long>(step.systemDropped),
                    static_cast<unsigned long long>(step.recorderLost),
                    static_cast<unsigned long long>(step.pushbacks), step.cores, step.maxGapMs,
                    verdicts[static_cast<int>(step.verdict())]);
        std::fflush(stdout);
        if (step.verdict() == TVerdict::Lossless) break;
      }
      if (step.verdict() != TVerdict::Lossless) {
        end = step.verdict();
        break;
      }
      best = step;
    }
  }
  // What the recorder has put into its file so far (it writes on, in the
  // background, until the disconnect).
  double recordedMb = 0;
  for (TPXElement* e : ElementList())
    if (auto* rec = dynamic_cast<TPXFileRec*>(e))
      recordedMb += static_cast<double>(QFileInfo(QString::fromStdString(rec->FullFileName())).size()) / 1e6;
  state.counters["recorder_file_mb"] = recordedMb;
  state.counters["lossless_msgs_per_s"] = best.rate;
  state.counters["cpu_cores"] = best.cores;
  state.counters["max_gap_ms"] = best.maxGapMs;
  // 1: the ladder ended at the sender's limit (or its top), so the program
  // takes at least the rate given; 0: the program lost or set the pace.
  state.counters["sender_bound"] = end == TVerdict::SenderLimit ? 1 : 0;
  state.counters["system_drops_known"] = program.port()->Counters.SystemDropsKnown.load() ? 1 : 0;
}
BENCHMARK(BM_DemoThroughput)
    ->ArgName("transport")
    ->DenseRange(kUdp, kPty)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
