#include "uComPort.h"

#include "project/uFileLoader.h"
#include "protocol/uDiagLog.h"
#include "protocol/uFraming.h"

#include <QSerialPort>
#include <QThread>

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

namespace {

constexpr int kReceiveTimeoutMs = 10;
constexpr int kOpenSettleMs = 100;
// A line that takes nothing for this long (no reader on the other side,
// flow stopped) loses the rest of the message instead of the GUI hanging.
constexpr int kWriteGiveUpMs = 200;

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

bool ToDataBits(int32_t n, QSerialPort::DataBits& bits) {
  if (n < 5 || n > 8) return false;
  bits = static_cast<QSerialPort::DataBits>(n);
  return true;
}

}  // namespace

// The receive thread of one serial port. The device object lives and dies on
// this thread, which never runs an event loop: the object's own notifiers
// never fire, and the thread reads the device's descriptor directly.
//
// Threads: Open, Start, Stop and Send are called by the GUI thread. The
// thread reads under the device lock; Send writes under it. m_fd is set
// before Open returns and stays valid until the thread has ended.
class TComThread final : public QThread {
 public:
  struct Settings {
    QString Name;
    int32_t Baudrate;
    int32_t Databit;
    char Parity;
    int32_t Stopbit;
  };

  TComThread(TComPort& port, Settings settings) : m_port(port), m_settings(std::move(settings)) {}
  ~TComThread() override { Stop(); }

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
    {
      std::scoped_lock lock(m_stateMutex);
      m_stateChanged.notify_all();
    }
    wait();
  }

  bool Stopping() const { return m_stop.load(); }
  bool Lost() const { return m_lost.load(); }
  uint64_t Messages() const { return m_messages.load(std::memory_order_relaxed); }

  void Send(std::string_view text) {
    // Under the lock: the thread gives the descriptor up under it before the
    // device is closed, so a send never writes to a closed or reused one.
    TDeviceLock::SendGuard guard(m_lock);
    const int fd = m_fd;
    if (fd < 0) return;
    std::size_t done = 0;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWriteGiveUpMs);
    while (done < text.size()) {
      const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN) break;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(giveUp - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd p{fd, POLLOUT, 0};
      (void)::poll(&p, 1, static_cast<int>(left.count()));
    }
    if (done < text.size() && DiagLog::Active()) DiagLog::WriteLine("Serial send incomplete: ", text);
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
      TDecodeSession session;
      Decode(session, m_port.TerminalPort.load(std::memory_order_relaxed));
    }
    {
      TDeviceLock::ReceiveGuard guard(m_lock);
      m_fd = -1;
    }
    device.close();
  }

 private:
  enum class State { Opening, Ready, Failed, Receiving };

  bool OpenDevice(QSerialPort& device) {
    const std::string name = m_settings.Name.toStdString();
    std::string why;
    QSerialPort::Parity parity{};
    QSerialPort::StopBits stopBits{};
    QSerialPort::DataBits dataBits{};
    if (!device.open(QIODevice::ReadWrite)) {
      why = name + ": " + device.errorString().toStdString();
    } else if (!ToDataBits(m_settings.Databit, dataBits) || !device.setDataBits(dataBits)) {
      why = name + ": data bits " + std::to_string(m_settings.Databit) + " not accepted";
    } else if (!ToParity(m_settings.Parity, parity) || !device.setParity(parity)) {
      why = name + ": parity " + std::string(1, m_settings.Parity) + " not accepted";
    } else if (!ToStopBits(m_settings.Stopbit, stopBits) || !device.setStopBits(stopBits)) {
      why = name + ": stop bit code " + std::to_string(m_settings.Stopbit) + " not accepted";
    } else if (m_settings.Baudrate <= 0 || !device.setBaudRate(m_settings.Baudrate)) {
      why = name + ": bit rate " + std::to_string(m_settings.Baudrate) + " not accepted";
    } else if (!device.setFlowControl(QSerialPort::NoFlowControl)) {
      why = name + ": " + device.errorString().toStdString();
    }
    std::scoped_lock lock(m_stateMutex);
    if (why.empty()) {
      m_fd = static_cast<int>(device.handle());
      m_state = State::Ready;
    } else {
      if (device.isOpen()) device.close();
      m_openError = why;
      m_state = State::Failed;
    }
    m_stateChanged.notify_all();
    return why.empty();
  }

  void WaitForStop() {
    std::unique_lock lock(m_stateMutex);
    m_stateChanged.wait(lock, [this] { return m_stop.load(); });
  }

  void Receive() {
    char buffer[4096];
    const int fd = m_fd;
    while (!m_stop.load(std::memory_order_relaxed)) {
      pollfd p{fd, POLLIN, 0};
      const int ready = ::poll(&p, 1, kReceiveTimeoutMs);
      if (ready <= 0) continue;
      ssize_t n;
      int err = 0;
      {
        TDeviceLock::ReceiveGuard guard(m_lock);
        n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) err = errno;
      }
      if (n > 0) {
        Feed(buffer, static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && (err == EAGAIN || err == EINTR)) continue;
      if ((n == 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) || (n < 0 && DeviceGone(err))) {
        // The device went away (unplugged adapter, closed pseudo-terminal):
        // the connection control ends the connection on its next poll.
        if (DiagLog::Active())
          DiagLog::WriteLine("Serial device gone: ", m_settings.Name.toStdString());
        m_lost.store(true);
        return;
      }
      if (n < 0) ReportError(err);
    }
  }

  void Feed(const char* bytes, std::size_t n) {
    const bool terminal = m_port.TerminalPort.load(std::memory_order_relaxed);
    TDecodeSession session;
    for (std::size_t i = 0; i < n; ++i) {
      char echo;
      const bool complete = m_framer.Feed(bytes[i], echo);
      if (terminal) EchoChar(echo);
      if (complete) Decode(session, terminal);
    }
  }

  void Decode(TDecodeSession& session, bool terminal) {
    session.Decode(m_framer.Candidate(), terminal);
    m_messages.fetch_add(1, std::memory_order_relaxed);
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
  int m_fd = -1;  // under m_lock once receiving
  std::mutex m_stateMutex;
  std::condition_variable m_stateChanged;
  State m_state = State::Opening;
  std::string m_openError;
  TDeviceLock m_lock;
  TStreamFramer m_framer;
  std::atomic<uint64_t> m_messages{0};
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
  m_thread = std::make_unique<TComThread>(
      *this, TComThread::Settings{QString::fromStdString(Port), Baudrate, Databit, Parity, Stopbit});
  std::string why;
  if (!m_thread->Open(why)) {
    ReportConnectFailure(why);
    return;
  }
  // Many devices restart when their line opens; give them a moment before
  // the first message.
  QThread::msleep(kOpenSettleMs);
  Connected.store(true);
}

void TComPort::StartReceive() {
  if (m_thread && Connected.load()) m_thread->Start();
}

void TComPort::Disconnect() {
  if (!m_thread) return;
  Connected.store(false);
  m_thread->Stop();
  m_thread.reset();
}

bool TComPort::ConnectionLost() const {
  // A port added while connected has no thread and is never lost.
  return Connected.load() && m_thread && m_thread->Lost();
}

void TComPort::Send(std::string_view text) {
  if (!Connected.load() || !m_thread || m_thread->Stopping()) return;
  m_thread->Send(text);
}

std::string TComPort::BoxText() const { return Port + " | " + std::to_string(Baudrate) + " |"; }

uint64_t TComPort::DecodedMessages() const { return m_thread ? m_thread->Messages() : 0; }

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
  g_section = &set;
  return set;
}

const TFLSet* TComPort::Section() { return g_section; }
void TComPort::ForgetSection() { g_section = nullptr; }
