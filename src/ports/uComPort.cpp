#include "uComPort.h"

#include "project/uFileLoader.h"
#include "protocol/uDiagLog.h"
#include "protocol/uFraming.h"
#include "uComLine.h"
#include "uSendQueue.h"

#include <QCoreApplication>
#include <QSerialPort>
#include <QThread>

#include <linux/serial.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kReceiveTimeoutMs = 10;
constexpr int kOpenSettleMs = 100;
// On disconnect a message the line has begun is finished while the line
// keeps taking it: the wait ends once the line took nothing for kStopIdle,
// and never runs past kStopCap. Only then is the message left cut.
constexpr auto kStopIdle = std::chrono::milliseconds(500);
constexpr auto kStopCap = std::chrono::milliseconds(1500);

const TFLSet* g_section = nullptr;

bool DeviceGone(int err) { return err == EIO || err == ENODEV || err == EBADF || err == ENXIO; }

bool ToParity(char letter, QSerialPort::Parity& parity) {
  switch (letter) {
    case 'N': parity = QSerialPort::NoParity; return true;
    case 'E': parity = QSerialPort::EvenParity; return true;
    case 'O': parity = QSerialPort::OddParity; return true;
    case 'M': parity = QSerialPort::MarkParity; return true;
    case 'S': parity = QSerialPort::SpaceParity; return true;
    default: return false;
  }
}

bool ToStopBits(int32_t code, QSerialPort::StopBits& bits) {
  switch (code) {
    case 0: bits = QSerialPort::OneStop; return true;
    case 1: bits = QSerialPort::OneAndHalfStop; return true;
    case 2: bits = QSerialPort::TwoStop; return true;
    default: return false;
  }
}

bool ToFlowControl(char letter, QSerialPort::FlowControl& flow) {
  switch (letter) {
    case 'N': flow = QSerialPort::NoFlowControl; return true;
    case 'R': flow = QSerialPort::HardwareControl; return true;
    case 'X': flow = QSerialPort::SoftwareControl; return true;
    default: return false;
  }
}

bool ToDataBits(int32_t n, QSerialPort::DataBits& bits) {
  if (n < 5 || n > 8) return false;
  bits = static_cast<QSerialPort::DataBits>(n);
  return true;
}

// Where the serial layer looks for a device of this name.
std::string SystemPath(const std::string& name) {
  if (name.starts_with('/') || name.starts_with("./") || name.starts_with("../")) return name;
  return "/dev/" + name;
}

// Why the device did not open, in words the user can act on. The serial
// layer reports a missing permission and a device locked by another program
// alike, so the file itself is asked.
std::string OpenFailureReason(const QSerialPort& device, const std::string& name) {
  const std::string path = SystemPath(name);
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || device.error() == QSerialPort::DeviceNotFoundError)
    return QCoreApplication::translate("uComPort", "Gerät nicht gefunden").toStdString();
  if (device.error() == QSerialPort::PermissionError) {
    if (::access(path.c_str(), R_OK | W_OK) != 0 && errno == EACCES)
      return QCoreApplication::translate("uComPort", TComPort::kNoPermissionText).toStdString();
    return QCoreApplication::translate("uComPort", "Gerät wird von einem anderen Programm benutzt").toStdString();
  }
  return QCoreApplication::translate("uComPort", "Gerät lässt sich nicht öffnen (%1)")
      .arg(device.errorString())
      .toStdString();
}

}  // namespace

// The receive thread of one serial port. The device object lives and dies on
// this thread, which never runs an event loop: the object's own notifiers
// never fire, and the thread reads and writes the device's descriptor
// directly. It writes the queued messages as the line takes them, so a
// sender never waits for the line.
//
// Threads: Open, Start, Stop and Send are called by the GUI thread; Send only
// queues and wakes the thread. m_fd belongs to the thread.
class TComThread final : public QThread {
 public:
  struct Settings {
    QString Name;
    int32_t Baudrate;
    int32_t Databit;
    char Parity;
    int32_t Stopbit;
    char FlowControl;
    bool Dtr;
    bool Rts;
  };

  TComThread(TComPort& port, Settings settings)
      : m_port(port), m_settings(std::move(settings)), m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~TComThread() override {
    Stop();
    if (m_wake >= 0) ::close(m_wake);
  }

  // Starts the thread, which opens and configures the device; waits for the
  // outcome.
  bool Open(std::string& why) {
    start();
    std::unique_lock lock(m_stateMutex);
    m_stateChanged.wait(lock, [this] { return m_state != State::Opening; });
    why = m_openError;
    return m_state == State::Ready;
  }

  void Start() {
    std::scoped_lock lock(m_stateMutex);
    if (m_state == State::Ready) m_state = State::Receiving;
    m_stateChanged.notify_all();
  }

  void Stop() {
    m_stop.store(true);
    Wake();
    {
      std::scoped_lock lock(m_stateMutex);
      m_stateChanged.notify_all();
    }
    wait();
  }

  bool Stopping() const { return m_stop.load(); }
  bool Lost() const { return m_lost.load(); }

  bool Send(std::string_view text) {
    if (m_lost.load() || !m_queue.Push(text)) {
      if (DiagLog::Active()) DiagLog::WriteLine("Serial send refused: ", text);
      return false;
    }
    Wake();
    return true;
  }

 protected:
  void run() override {
    QSerialPort device;
    device.setPortName(m_settings.Name);
    if (!OpenDevice(device)) {
      WaitForStop();
      return;
    }
    {
      std::unique_lock lock(m_stateMutex);
      m_stateChanged.wait(lock, [this] { return m_state == State::Receiving || m_stop.load(); });
    }
    if (!m_stop.load()) Receive();
    // A message being collected is closed as if ';' had arrived.
    if (m_framer.Stop()) {
      TDecodeSession session(&m_port.Counters);
      Decode(session, m_port.TerminalPort.load(std::memory_order_relaxed));
    }
    if (!m_lost.load()) FinishSending(m_fd);
    DropUnsent();
    m_fd = -1;
    device.close();
  }

 private:
  enum class State { Opening, Ready, Failed, Receiving };

  void Wake() {
    const uint64_t one = 1;
    if (m_wake >= 0) (void)!::write(m_wake, &one, sizeof one);
  }

  bool OpenDevice(QSerialPort& device) {
    const std::string name = m_settings.Name.toStdString();
    std::string why;
    QSerialPort::Parity parity{};
    QSerialPort::StopBits stopBits{};
    QSerialPort::DataBits dataBits{};
    QSerialPort::FlowControl flow{};
    // The reasons are made here, on this thread, in the user's language
    // (translating is thread-safe); only a failed open makes one.
    if (m_wake < 0) {
      why = QCoreApplication::translate("uComPort", "Gerät lässt sich nicht öffnen (%1)")
                .arg(QString::fromUtf8(std::strerror(errno)))
                .toStdString();
    } else if (!device.open(QIODevice::ReadWrite)) {
      why = OpenFailureReason(device, name);
    } else if (!ToDataBits(m_settings.Databit, dataBits) || !device.setDataBits(dataBits)) {
      why = QCoreApplication::translate("uComPort", "Datenbit %1 nicht möglich").arg(m_settings.Databit).toStdString();
    } else if (!ToParity(m_settings.Parity, parity) || !device.setParity(parity)) {
      why = QCoreApplication::translate("uComPort", "Parität %1 nicht möglich")
                .arg(QString::fromStdString(std::string(1, m_settings.Parity)))
                .toStdString();
    } else if (!ToStopBits(m_settings.Stopbit, stopBits) || !device.setStopBits(stopBits)) {
      why = QCoreApplication::translate("uComPort", "Stoppbit-Code %1 nicht möglich")
                .arg(m_settings.Stopbit)
                .toStdString();
    } else if (m_settings.Baudrate <= 0 || !device.setBaudRate(m_settings.Baudrate)) {
      why = QCoreApplication::translate("uComPort", "Baudrate %1 nicht möglich").arg(m_settings.Baudrate).toStdString();
    } else if (!ToFlowControl(m_settings.FlowControl, flow)) {
      why = QCoreApplication::translate("uComPort", "Flusssteuerung %1 nicht möglich")
                .arg(QString::fromStdString(std::string(1, m_settings.FlowControl)))
                .toStdString();
    } else if (!device.setFlowControl(flow)) {
      why = QCoreApplication::translate("uComPort", "Flusssteuerung %1 nicht möglich (%2)")
                .arg(QCoreApplication::translate("uComLine", FlowControlName(m_settings.FlowControl)),
                     device.errorString())
                .toStdString();
    } else {
      why = CheckRateAndLines(device);
    }
    std::scoped_lock lock(m_stateMutex);
    if (why.empty()) {
      m_fd = static_cast<int>(device.handle());
      startOverrunCount();
      m_state = State::Ready;
    } else {
      if (device.isOpen()) device.close();
      m_openError = name + ": " + why;
      m_state = State::Failed;
    }
    m_stateChanged.notify_all();
    return why.empty();
  }

  // A driver that cannot run the rate may quietly take another one; the
  // device is asked what it runs, and a rate it did not take is a reason,
  // not a silent fallback. A modem line the user switched off and the device
  // cannot switch is one, too; one left on as the system sets it is not.
  std::string CheckRateAndLines(QSerialPort& device) {
    const int fd = static_cast<int>(device.handle());
    int32_t actual = 0;
    if (ReadLineRate(fd, actual) && !RateMatches(m_settings.Baudrate, actual))
      return QCoreApplication::translate("uComPort", "Baudrate %1 nicht möglich (das Gerät läuft mit %2)")
          .arg(m_settings.Baudrate)
          .arg(actual)
          .toStdString();
    if (!device.setDataTerminalReady(m_settings.Dtr) && m_settings.Dtr != TComPort::kDefaultDtr)
      return QCoreApplication::translate("uComPort", "DTR lässt sich nicht ausschalten (%1)")
          .arg(device.errorString())
          .toStdString();
    // With RTS/CTS the line itself drives RTS.
    if (m_settings.FlowControl != 'R' && !device.setRequestToSend(m_settings.Rts) &&
        m_settings.Rts != TComPort::kDefaultRts)
      return QCoreApplication::translate("uComPort", "RTS lässt sich nicht ausschalten (%1)")
          .arg(device.errorString())
          .toStdString();
    return {};
  }

  void WaitForStop() {
    std::unique_lock lock(m_stateMutex);
    m_stateChanged.wait(lock, [this] { return m_stop.load(); });
  }

  int ExpireWaiting(Clock::time_point now) {
    return m_queue.ExpireWaiting(now, [this](const TSendQueue::TSlot& slot) {
      m_port.Counters.SendDropped.fetch_add(1, std::memory_order_relaxed);
      if (DiagLog::Active())
        DiagLog::WriteLine("Serial message dropped, the line took nothing: ",
                           std::string_view(slot.Bytes, slot.Size));
    });
  }

  // Writes what the line takes now; false when the device is gone.
  bool WritePending(int fd) {
    for (;;) {
      const int err =
          m_queue.WritePending([fd](const char* bytes, std::size_t size) { return ::write(fd, bytes, size); });
      if (err == 0) return true;
      if (DeviceGone(err)) return false;
      // The line refuses this message for good; what follows may still go.
      m_port.Counters.SendDropped.fetch_add(1, std::memory_order_relaxed);
      DiagLog::WriteLine("Serial write error: ", std::strerror(err));
      m_queue.DropFirst();
    }
  }

  // The port is asked to stop: what the line takes now still goes, and a
  // message the line has begun is finished as long as the line keeps taking
  // it, so the device never reads half a message glued to the first one of
  // the next connection.
  void FinishSending(int fd) {
    if (fd < 0) return;
    const Clock::time_point begin = Clock::now();
    const Clock::time_point cap = begin + kStopCap;
    for (;;) {
      if (!WritePending(fd)) {
        GoneAway();
        return;
      }
      if (!m_queue.Begun()) return;
      const Clock::time_point now = Clock::now();
      // The line gets its time from the stop on, however long it stalled before.
      const Clock::time_point end = std::min(std::max(m_queue.LastByte(), begin) + kStopIdle, cap);
      if (now >= end) return;
      const auto ms = std::chrono::ceil<std::chrono::milliseconds>(end - now).count();
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, static_cast<int>(std::max<int64_t>(1, ms))) < 0 && errno != EINTR) return;
      if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) return;
    }
  }

  // Whatever is still queued when the thread ends was accepted by Send but
  // never (or only in part) reached the line: counted, so it is not lost
  // without a word.
  void DropUnsent() {
    if (m_queue.Begun()) {
      m_port.m_cutMessages.fetch_add(1, std::memory_order_relaxed);
      m_port.Counters.SendDropped.fetch_add(1, std::memory_order_relaxed);
      const TSendQueue::TSlot& slot = m_queue.At(m_queue.Head());
      DiagLog::WriteLine("Serial message left cut at disconnect: ", std::string_view(slot.Bytes, slot.Size));
      m_queue.DropFirst();
    }
    uint64_t left = 0;
    for (std::size_t i = m_queue.Head(); i != m_queue.Tail(); ++i)
      if (!m_queue.At(i).Dropped) ++left;
    while (m_queue.Head() != m_queue.Tail()) m_queue.Pop();
    if (left == 0) return;
    m_port.Counters.SendDropped.fetch_add(left, std::memory_order_relaxed);
    if (DiagLog::Active()) DiagLog::WriteLine("Serial messages not sent at disconnect: ", std::to_string(left));
  }

  // What the driver lost because nobody read in time (its own buffer or
  // the chip's overran), where it keeps count: a pseudo-terminal and many
  // adapters do not, and then nothing is said.
  bool readOverruns(uint64_t& lost) const {
    serial_icounter_struct counts{};
    if (::ioctl(m_fd, TIOCGICOUNT, &counts) != 0) return false;
    lost = static_cast<uint64_t>(static_cast<unsigned>(counts.overrun)) +
           static_cast<unsigned>(counts.buf_overrun);
    return true;
  }
  void startOverrunCount() {
    m_overrunsKnown = readOverruns(m_overrunBase);
    m_port.Counters.SystemDropsKnown.store(m_overrunsKnown, std::memory_order_relaxed);
    m_overrunsCheckedAt = Clock::now();
  }
  void countOverruns(Clock::time_point now) {
    if (!m_overrunsKnown || now - m_overrunsCheckedAt < std::chrono::milliseconds(250)) return;
    m_overrunsCheckedAt = now;
    uint64_t lost = 0;
    if (readOverruns(lost) && lost >= m_overrunBase)
      m_port.Counters.SystemDropped.store(lost - m_overrunBase, std::memory_order_relaxed);
  }

  void Receive() {
    char buffer[4096];
    const int fd = m_fd;
    while (!m_stop.load(std::memory_order_relaxed)) {
      countOverruns(Clock::now());
      int timeout = kReceiveTimeoutMs;
      const int next = ExpireWaiting(Clock::now());
      if (next >= 0) timeout = std::min(timeout, next);
      const bool sending = m_queue.PopDropped();
      // The thread sleeps here while the line is busy: a waiting message
      // costs nothing until the line can take it.
      pollfd p[2] = {{fd, static_cast<short>(POLLIN | (sending ? POLLOUT : 0)), 0}, {m_wake, POLLIN, 0}};
      if (::poll(p, 2, timeout) <= 0) continue;
      if (p[1].revents & POLLIN) {
        uint64_t count;
        (void)!::read(m_wake, &count, sizeof count);
      }
      if ((p[0].revents & POLLOUT) && !WritePending(fd)) {
        GoneAway();
        return;
      }
      if (!(p[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) continue;
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      const int err = n < 0 ? errno : 0;
      if (n > 0) {
        Feed(buffer, static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && (err == EAGAIN || err == EINTR)) continue;
      if ((n == 0 && (p[0].revents & (POLLHUP | POLLERR | POLLNVAL))) || (n < 0 && DeviceGone(err))) {
        GoneAway();
        return;
      }
      if (n < 0) ReportError(err);
    }
  }

  // The device went away (unplugged adapter, closed pseudo-terminal): the
  // connection control ends the connection on its next poll.
  void GoneAway() {
    if (DiagLog::Active()) DiagLog::WriteLine("Serial device gone: ", m_settings.Name.toStdString());
    m_lost.store(true);
  }

  void Feed(const char* bytes, std::size_t n) {
    m_port.Counters.Bytes.fetch_add(n, std::memory_order_relaxed);
    const bool terminal = m_port.TerminalPort.load(std::memory_order_relaxed);
    TDecodeSession session(&m_port.Counters);
    for (std::size_t i = 0; i < n; ++i) {
      char echo;
      const bool complete = m_framer.Feed(bytes[i], echo);
      if (terminal) EchoChar(echo);
      if (complete) Decode(session, terminal);
    }
    session.CountStray(m_framer.TakeStrayRuns());
  }

  // Text before the message counts first: whoever sees the message's
  // effect sees that count too.
  void Decode(TDecodeSession& session, bool terminal) {
    session.CountStray(m_framer.TakeStrayRuns());
    session.Decode(m_framer.Candidate(), terminal);
  }

  // One box at a time: the thread waits until it is closed, or until it is
  // asked to stop, so a disconnect is never held up by an open box.
  void ReportError(int err) {
    DiagLog::WriteLine("Serial receive error: ", std::strerror(err));
    const auto& show = PortHooks().ShowError;
    if (!show) return;
    auto closed = std::make_shared<std::atomic<bool>>(false);
    show(err, closed);
    while (!closed->load() && !m_stop.load()) QThread::msleep(kReceiveTimeoutMs);
  }

  TComPort& m_port;
  const Settings m_settings;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_lost{false};
  int m_fd = -1;
  bool m_overrunsKnown = false;
  uint64_t m_overrunBase = 0;
  Clock::time_point m_overrunsCheckedAt;
  // Written by Send to wake the thread from its poll; also by Stop.
  const int m_wake;
  std::mutex m_stateMutex;
  std::condition_variable m_stateChanged;
  State m_state = State::Opening;
  std::string m_openError;
  TStreamFramer m_framer;

  TSendQueue m_queue;
};

TComPort::TComPort() {
  PXFileLoadSet = g_section;
  CreateBox();
}

TComPort::~TComPort() {
  Disconnect();
  DestroyBox();
}

void TComPort::Connect() {
  if (Connected.load()) return;
  m_thread.reset();
  Counters.Reset();
  m_cutMessages.store(0, std::memory_order_relaxed);
  m_thread = std::make_unique<TComThread>(
      *this, TComThread::Settings{QString::fromStdString(Port), Baudrate, Databit, Parity, Stopbit, FlowControl, Dtr,
                                  Rts});
  std::string why;
  if (!m_thread->Open(why)) {
    ReportConnectFailure(why);
    return;
  }
  // Many devices restart when their line opens; give them a moment before
  // the first message.
  QThread::msleep(kOpenSettleMs);
  ClearConnectFailure();
  Connected.store(true);
}

void TComPort::StartReceive() {
  if (m_thread && Connected.load()) m_thread->Start();
}

void TComPort::Disconnect() {
  if (!m_thread) return;
  const bool lost = Connected.load() && m_thread->Lost();
  Connected.store(false);
  m_thread->Stop();
  m_thread.reset();
  // The reason stays until the next successful connect.
  if (lost) ReportConnectFailure(Port + ": " + QCoreApplication::translate("uComPort", kLostText).toStdString());
}

bool TComPort::ConnectionLost() const {
  // A port added while connected has no thread and is never lost.
  return Connected.load() && m_thread && m_thread->Lost();
}

bool TComPort::Send(std::string_view text) {
  if (!Connected.load() || !m_thread || m_thread->Stopping()) return false;
  return m_thread->Send(text);
}

std::string TComPort::BoxText() const { return Port + " | " + std::to_string(Baudrate) + " |"; }

uint64_t TComPort::DecodedMessages() const { return Counters.Messages.load(std::memory_order_relaxed); }
uint64_t TComPort::DroppedMessages() const { return Counters.SendDropped.load(std::memory_order_relaxed); }
uint64_t TComPort::CutMessages() const { return m_cutMessages.load(std::memory_order_relaxed); }

std::vector<std::string> TComPort::RunProblems() const {
  std::vector<std::string> lines;
  const uint64_t cut = CutMessages();
  const uint64_t dropped = DroppedMessages();
  const uint64_t whole = dropped > cut ? dropped - cut : 0;
  if (whole > 0)
    lines.push_back(Port + ": " +
                    (whole == 1 ? QCoreApplication::translate("uComPort", "1 Nachricht verworfen – die Leitung nahm sie nicht an")
                                : QCoreApplication::translate("uComPort",
                                                              "%1 Nachrichten verworfen – die Leitung nahm sie nicht an")
                                      .arg(whole))
                        .toStdString());
  if (cut > 0)
    lines.push_back(
        Port + ": " +
        (cut == 1 ? QCoreApplication::translate("uComPort",
                                                "1 Nachricht beim Trennen abgeschnitten – die Leitung nahm den Rest nicht an")
                  : QCoreApplication::translate(
                        "uComPort", "%1 Nachrichten beim Trennen abgeschnitten – die Leitung nahm den Rest nicht an")
                        .arg(cut))
            .toStdString());
  return lines;
}

TFLSet& TComPort::BuildSection(TFileLoad& loader) {
  TFLSet& set = loader.NewSet("PXCOMPORT", []() -> TFLObject* { return new TComPort(); });
  set.Add<TFLEString>(
      "port", [](const TComPort& p) { return p.Port; },
      [](TComPort& p, const std::string& v) { p.Port = v.substr(0, kMaxPortName); });
  set.Add<TFLEInteger>(
      "baudrate", [](const TComPort& p) { return p.Baudrate; }, [](TComPort& p, const int32_t& v) { p.Baudrate = v; });
  set.Add<TFLEInteger>(
      "databit", [](const TComPort& p) { return p.Databit; }, [](TComPort& p, const int32_t& v) { p.Databit = v; });
  set.Add<TFLEString>(
      "parity", [](const TComPort& p) { return std::string(1, p.Parity); },
      [](TComPort& p, const std::string& v) {
        if (!v.empty()) p.Parity = v[0];
      });
  set.Add<TFLEInteger>(
      "stopbit", [](const TComPort& p) { return p.Stopbit; }, [](TComPort& p, const int32_t& v) { p.Stopbit = v; });
  // The line settings came later: written only when they differ from the
  // default, so a project that uses none of them is saved as it always was.
  set.Add<TFLEString>(
         "flowControl", [](const TComPort& p) { return std::string(1, p.FlowControl); },
         [](TComPort& p, const std::string& v) {
           if (!v.empty()) p.FlowControl = v[0];
         })
      .WrittenIf = [](const TFLObject& o) {
    return static_cast<const TComPort&>(o).FlowControl != kDefaultFlowControl;
  };
  set.Add<TFLEBool>(
         "dtr", [](const TComPort& p) { return p.Dtr; }, [](TComPort& p, const bool& v) { p.Dtr = v; })
      .WrittenIf = [](const TFLObject& o) { return static_cast<const TComPort&>(o).Dtr != kDefaultDtr; };
  set.Add<TFLEBool>(
         "rts", [](const TComPort& p) { return p.Rts; }, [](TComPort& p, const bool& v) { p.Rts = v; })
      .WrittenIf = [](const TFLObject& o) { return static_cast<const TComPort&>(o).Rts != kDefaultRts; };
  g_section = &set;
  return set;
}

const TFLSet* TComPort::Section() { return g_section; }
void TComPort::ForgetSection() { g_section = nullptr; }
