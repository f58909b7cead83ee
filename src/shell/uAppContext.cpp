/*
 * The application context acts as the terminal's connection host. Its timers drive the connected
 * loop, the display refresh and reconnecting after a lost device, and its host operations forward
 * to the static port and element functions. It builds the status texts (per-port rates, drop
 * counts, run problems and connect failures) for the main window's box and tool tip. The
 * destructor tears things down in a fixed order, so that no receive thread or hook outlives what
 * it refers to.
 */
#include "uAppContext.h"

#include "instruments/uPXControls.h"
#include "ports/uComPort.h"
#include "ports/uPorts.h"
#include "ports/uTCPPort.h"
#include "ports/uUDPPort.h"
#include "instruments/uChartPoints.h"
#include "instruments/uPXFileRec.h"
#include "instruments/uPXTimeChart.h"
#include "project/uCopyPaste.h"
#include "project/uFileHandling.h"
#include "project/uProjectState.h"
#include "protocol/uConvert.h"
#include "uAbout.h"
#include "uConsoleSheet.h"
#include "uFontMap.h"
#include "uMain.h"
#include "uSheetSelect.h"
#include "uTermSheet.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>

#include <algorithm>
#include <chrono>

namespace {

// The connected loop's period, matching the roughly 10 ms at which LoopPass is meant to run.
constexpr int kLoopMs = 10;
// While waiting for a lost device, one connect attempt per second.
constexpr int kReconnectMs = 1000;

}  // namespace

// The project check timer is single-shot with interval 0, so each start runs CheckProjectChanged
// once on the next event-loop pass. Terminal.Connect does nothing until the host is set here.
TAppContext::TAppContext() {
  MapFontNames();
  SetRefreshInterval(kBlinkMs);
  QObject::connect(&RefreshTimer, &QTimer::timeout, [this] { RefreshTick(); });
  LoopTimer.setInterval(kLoopMs);
  QObject::connect(&LoopTimer, &QTimer::timeout, [this] { Terminal.LoopPass(); });
  ReconnectTimer.setInterval(kReconnectMs);
  QObject::connect(&ReconnectTimer, &QTimer::timeout, [this] { ReconnectTick(); });
  ProjectCheckTimer.setSingleShot(true);
  ProjectCheckTimer.setInterval(0);
  QObject::connect(&ProjectCheckTimer, &QTimer::timeout, [] { CheckProjectChanged(); });
  Terminal.SetHost(this);
  SetFileRecProblemHook([this] { ShowRunProblems(); });
  SetChartSavingHook([this] { ShowRunProblems(); });
}

TAppContext::~TAppContext() {
  // No receive thread may outlive what it decodes into.
  Disconnect();
  // Every instrument leaves the receive path at once, as "Neu" has them do:
  // one by one, each would rebuild every trigger list of the others.
  DetachAllFromReceivePath();
  // Cleared only after the disconnect, which still calls host operations such as
  // ShowConnectionState.
  Terminal.SetHost(nullptr);
  // The project's text comes from objects that go now.
  ProjectCheckTimer.stop();
  SetProjectMarkListener({});
  SetProjectChangedListener({});
  SetProjectTextSource({});
  ClearProjectChanged();
  ReconnectTimer.stop();
  LoopTimer.stop();
  RefreshTimer.stop();
  // The boxes live on the interface sheet, which goes with the window.
  TPXPort::DeleteAllPorts();
  SetPortHooks({});
  SetPortTerminal(nullptr);
  SetPortTermEcho(nullptr);
  // The decoder must not write to a console that is going.
  Recalc.SetConsole(nullptr);
  FormAbout.reset();
  // The tab bar calls into SheetSelect, so the window goes first.
  MainForm.reset();
  SheetSelect.reset();
  FileHandling.reset();
  ElementClipboard.reset();
  // The sections go with the loader; no instrument made later may refer to them.
  ForgetClassFileLoadSets();
  TComPort::ForgetSection();
  TUDPPort::ForgetSection();
  TTCPPort::ForgetSection();
  FileLoad.BeforeLoad = [] {};
  SetConnectedQuery({});
  SetSendPath({});
  SetFileRecProjectDir({});
  SetChartProjectDir({});
  SetFileRecProblemHook({});
  SetChartSavingHook({});
  SetReceivePath(nullptr, nullptr);
  Terminal.SetClient(nullptr);
}

void TAppContext::RefreshPass() {
  BlinkState = ::RefreshInstruments();
  if (MainForm) MainForm->ShowAlive(BlinkState);
  // Only differences between these steady-clock times are used, so setting the wall clock cannot
  // distort the rates.
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  UpdatePortFigures(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
  ShowRunProblems();
}

// Every tick redraws the displays, and each m_ticksPerBlink-th tick does the full pass instead.
// With 5 ticks per blink, ticks 1 to 4 only redraw, and tick 5 refreshes the instruments and
// resets the count.
void TAppContext::RefreshTick() {
  if (++m_tick < m_ticksPerBlink) {
    ::RefreshDisplays();
    return;
  }
  m_tick = 0;
  RefreshPass();
}

void TAppContext::SetRefreshInterval(int ms) {
  // The interval is kept between 1 ms and one blink.
  ms = std::clamp(ms, 1, kBlinkMs);
  RefreshTimer.setInterval(ms);
  // Faster rates show values sooner; only every n-th pass blinks, so the
  // dot's rhythm stays the one users know.
  m_ticksPerBlink = std::max(1, (kBlinkMs + ms / 2) / ms);
  m_tick = 0;
}

// Problem lines come in a fixed order: ports, the file recorders among the elements, orphaned
// writers, then chart savings.
QStringList TAppContext::RunProblems() const {
  QStringList lines;
  for (const TPXPort* port : TPXPort::PortList())
    for (const std::string& line : port->RunProblems()) lines << QString::fromStdString(line);
  for (TPXElement* e : ElementList())
    if (auto* rec = dynamic_cast<TPXFileRec*>(e)) lines += rec->RunProblems();
  // Writers still hanging after their recorder went.
  lines += FileRecOrphanProblems();
  // Chart data savings still hanging after a cancel or their chart's end.
  lines += ChartSavingsLeftBehind();
  return lines;
}

// Only the first port with a connect error, in port-list order, is reported. The result is an
// empty string when no port has one.
QString TAppContext::ConnectFailure() const {
  for (const TPXPort* port : TPXPort::PortList())
    if (!port->LastConnectError().empty()) return QString::fromStdString(port->LastConnectError());
  return {};
}

namespace {

// The port as its box names it: the settings up to the first bar.
QString portName(const TPXPort& port) {
  // A box text "A1 | B" gives "A1". An empty result falls back to the translated "Port".
  QString name = QString::fromStdString(port.BoxText()).section(QStringLiteral(" |"), 0, 0).trimmed();
  return name.isEmpty() ? QCoreApplication::translate("TAppContext", "Port") : name;
}

// Whole numbers below 10 000, thousands with one decimal (in the program's
// separator) above.
QString perSecond(double value, const QString& unit) {
  // 12 345.6 per second gives "12.3 k…/s" with the program's separator. 9 999.6 stays below the
  // threshold and rounds to "10000".
  if (value >= 10000) {
    QString thousands = QString::number(value / 1000, 'f', 1);
    thousands.replace(QLatin1Char('.'), QLatin1Char(DecimalSeparator()));
    return thousands + QStringLiteral(" k%1/s").arg(unit);
  }
  return QString::number(qRound64(value)) + QStringLiteral(" %1/s").arg(unit);
}

}  // namespace

// Below 1 GiB the size is shown in whole MiB, rounded, so 1.5 MiB shows as "2 MiB". From 1 GiB on
// it has one decimal, so 1.5 × 2^30 bytes gives "1.5 GiB" with the program's separator.
QString MemorySizeText(std::size_t bytes) {
  constexpr double kMiB = 1024.0 * 1024.0;
  constexpr std::size_t kGiB = std::size_t{1} << 30;
  if (bytes < kGiB) return QStringLiteral("%1 MiB").arg(qRound64(static_cast<double>(bytes) / kMiB));
  QString gib = QString::number(static_cast<double>(bytes) / static_cast<double>(kGiB), 'f', 1);
  gib.replace(QLatin1Char('.'), QLatin1Char(DecimalSeparator()));
  return gib + QStringLiteral(" GiB");
}

// While disconnected, all samples and lines are dropped, so the first pass after a connect has no
// base and shows a rate of 0 for each port.
void TAppContext::UpdatePortFigures(int64_t nowMs) {
  if (!Connected()) {
    m_lastFigures.clear();
    m_figureLines.clear();
    if (MainForm) MainForm->ShowPortFigures(QString(), QString());
    return;
  }
  const QString messageUnit = QCoreApplication::translate("TAppContext", "Nachr.");
  const QString byteUnit = QCoreApplication::translate("TAppContext", "B");
  // Samples of this pass, keyed by port address. Replacing m_lastFigures with this map drops ports
  // that are no longer listed.
  std::map<const void*, TFigureSample> seen;
  QStringList compact;
  QStringList lines;
  uint64_t dropped = ViewQueue.Dropped();
  uint64_t notSent = 0;
  uint64_t bySystem = 0;
  bool anySystemKnown = false;
  for (TPXPort* port : TPXPort::PortList()) {
    TFigureSample now{port->Counters.Messages.load(std::memory_order_relaxed),
                      port->Counters.Bytes.load(std::memory_order_relaxed), nowMs};
    const uint64_t malformed = port->Counters.Malformed.load(std::memory_order_relaxed);
    const uint64_t sendDropped = port->Counters.SendDropped.load(std::memory_order_relaxed);
    notSent += sendDropped;
    // Said only where the system tells: elsewhere a 0 would claim too much.
    const bool systemKnown = port->Counters.SystemDropsKnown.load(std::memory_order_relaxed);
    const uint64_t systemDropped = port->Counters.SystemDropped.load(std::memory_order_relaxed);
    anySystemKnown = anySystemKnown || systemKnown;
    bySystem += systemDropped;
    double messageRate = 0;
    double byteRate = 0;
    const auto last = m_lastFigures.find(port);
    // The rate is the counter difference over the time since the previous sample: 5 000 more
    // messages after 500 ms gives 10 000 per second.
    if (last != m_lastFigures.end() && nowMs > last->second.AtMs) {
      const double seconds = static_cast<double>(nowMs - last->second.AtMs) / 1000.0;
      // Counters start again at a new connect.
      const uint64_t messages = now.Messages >= last->second.Messages ? now.Messages - last->second.Messages : now.Messages;
      const uint64_t bytes = now.Bytes >= last->second.Bytes ? now.Bytes - last->second.Bytes : now.Bytes;
      messageRate = static_cast<double>(messages) / seconds;
      byteRate = static_cast<double>(bytes) / seconds;
    } else if (last != m_lastFigures.end()) {
      now = last->second;  // no time has passed: keep the earlier sample as the base
    }
    seen[port] = now;
    const QString name = portName(*port);
    const QString messagesPerSecond = perSecond(messageRate, messageUnit);
    const QString bytesPerSecond = perSecond(byteRate, byteUnit);
    // The compact text names system drops only when there were some. The tool-tip line names them
    // whenever the port can report them, even at 0.
    if (systemDropped > 0)
      compact << QCoreApplication::translate("TAppContext", "%1: %2, %3, %4 unverstanden, %5 vom System verworfen")
                     .arg(name, messagesPerSecond, bytesPerSecond, QString::number(malformed),
                          QString::number(systemDropped));
    else
      compact << QCoreApplication::translate("TAppContext", "%1: %2, %3, %4 unverstanden")
                     .arg(name, messagesPerSecond, bytesPerSecond, QString::number(malformed));
    if (systemKnown)
      lines << QCoreApplication::translate("TAppContext",
                                           "%1: %2, %3, %4 nicht verstanden, %5 nicht gesendet, %6 vom System verworfen")
                   .arg(name, messagesPerSecond, bytesPerSecond, QString::number(malformed),
                        QString::number(sendDropped), QString::number(systemDropped));
    else
      lines << QCoreApplication::translate("TAppContext", "%1: %2, %3, %4 nicht verstanden, %5 nicht gesendet")
                   .arg(name, messagesPerSecond, bytesPerSecond, QString::number(malformed),
                        QString::number(sendDropped));
  }
  uint64_t lost = 0;
  for (TPXElement* e : ElementList())
    if (auto* rec = dynamic_cast<TPXFileRec*>(e)) lost += rec->LostValues();
  // The view queue's drops count since the queue was made. The other three are summed over the
  // ports or the file recorders in this pass.
  const uint64_t total = dropped + lost + notSent + bySystem;
  if (anySystemKnown)
    lines << QCoreApplication::translate(
                 "TAppContext", "Verworfen: %1 (Konsole/Terminal %2, Dateischreiber %3, nicht gesendet %4, vom System %5)")
                 .arg(total)
                 .arg(dropped)
                 .arg(lost)
                 .arg(notSent)
                 .arg(bySystem);
  else
    lines << QCoreApplication::translate("TAppContext",
                                         "Verworfen: %1 (Konsole/Terminal %2, Dateischreiber %3, nicht gesendet %4)")
                 .arg(total)
                 .arg(dropped)
                 .arg(lost)
                 .arg(notSent);
  const TChartBudget& charts = TChartBudget::Shared();
  lines << QCoreApplication::translate("TAppContext", "Diagramme: %1 von %2")
               .arg(MemorySizeText(charts.Used()), MemorySizeText(charts.Limit()));
  // Kept for StatusToolTip, which appends these lines only while connected.
  m_lastFigures = std::move(seen);
  m_figureLines = lines;
  if (MainForm)
    MainForm->ShowPortFigures(QCoreApplication::translate("TAppContext", "%1; %2 verworfen")
                                  .arg(compact.join(QStringLiteral("; ")), QString::number(total)),
                              lines.join(QLatin1Char('\n')));
}

void TAppContext::ShowRunProblems() {
  if (!MainForm) return;
  MainForm->ShowRunProblems(RunProblems());
  UpdateStatusToolTip();
}

void TAppContext::ShowReceived() { ShowReceivedViews(ViewQueue, Term.get(), Cons.get()); }

void TAppContext::ShowViewStatus() {
  const bool connected = Connected();
  if (Term) Term->ShowStatus(connected);
  if (Cons) Cons->ShowStatus(connected);
}

void TAppContext::SetTerminalPort(int index) { TPXPort::SetTerminalPort(index); }

bool TAppContext::ConnectAll() { return TPXPort::ConnectAll(); }
void TAppContext::BeginConnectAll() { TPXPort::BeginConnectAll(); }

// Failed breaks out to the final return, as would any value the switch does not name.
TConnectProgress TAppContext::ConnectAllStep() {
  switch (TPXPort::ConnectAllStep()) {
    case TPXPort::TConnectStep::Pending: return TConnectProgress::Pending;
    case TPXPort::TConnectStep::Connected: return TConnectProgress::Connected;
    case TPXPort::TConnectStep::Failed: break;
  }
  return TConnectProgress::Failed;
}

void TAppContext::CancelConnectAll() { TPXPort::CancelConnectAll(); }
void TAppContext::DisconnectAll() { TPXPort::DisconnectAll(); }
void TAppContext::StartReceiveAll() { TPXPort::StartReceiveAll(); }
bool TAppContext::AnyConnectionLost() { return TPXPort::AnyConnectionLost(); }
bool TAppContext::SendAll(std::string_view text) { return TPXPort::SendAll(text); }
void TAppContext::ClearCompileStateAll() { ::ClearCompileStateAll(); }

void TAppContext::StreamStartAll() {
  // A local copy of the list, taken before the loop, is what gets iterated.
  const std::vector<TPXElement*> elements = ElementList();
  for (TPXElement* e : elements)
    if (e->Streams) e->StreamStart();
}

void TAppContext::StreamStopAll() {
  const std::vector<TPXElement*> elements = ElementList();
  for (TPXElement* e : elements)
    if (e->Streams) e->StreamStop();
}

void TAppContext::RefreshInstruments() { RefreshPass(); }

void TAppContext::SetRefreshTimer(bool enabled) {
  if (enabled) {
    RefreshTimer.start();
  } else {
    RefreshTimer.stop();
  }
}

void TAppContext::SetLoopTimer(bool enabled) {
  if (enabled) {
    LoopTimer.start();
  } else {
    LoopTimer.stop();
  }
}

// The wait for a lost device ends first, so the disconnect is shown as a plain one and no
// reconnect tick follows it.
void TAppContext::Disconnect() {
  StopWaitingForDevice();
  Terminal.Disconnect();
}

// Connected ends any wait. Disconnected while waiting is a failed reconnect attempt, whose reason
// is kept with its time, up to kKeptAttemptReasons lines, with the oldest dropped first.
void TAppContext::ShowConnectionState(TConnectionState state) {
  if (state == TConnectionState::Connected) StopWaitingForDevice();
  if (m_waitingForDevice && state == TConnectionState::Disconnected) {
    const QString reason = ConnectFailure();
    if (!reason.isEmpty()) {
      m_attemptReasons << QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("  ") + reason;
      while (m_attemptReasons.size() > kKeptAttemptReasons) m_attemptReasons.removeFirst();
    }
  }
  // The attempts while waiting stay quiet: the box keeps saying what it waits for.
  if (!MainForm || (m_waitingForDevice && state == TConnectionState::Connecting)) return;
  ShowStateOnForm(state, m_waitingForDevice);
}

void TAppContext::ShowStateOnForm(TConnectionState state, bool waiting) {
  if (!MainForm) return;
  // A new connection starts the rate samples afresh.
  if (state == TConnectionState::Connected) m_lastFigures.clear();
  MainForm->ShowConnectFailure(waiting ? WaitingReason() : ConnectFailure());
  MainForm->ShowConnectionState(state, StatusToolTip(), waiting);
}

// Without a loss reason, this is the current connect failure. Otherwise it is the loss reason with
// the time since, then each attempt's reason, one per line.
QString TAppContext::WaitingReason() const {
  if (m_lostReason.isEmpty()) return ConnectFailure();
  QStringList lines{QCoreApplication::translate("TAppContext", "%1 (warte seit %2)")
                        .arg(m_lostReason, m_lostSince.toString(QStringLiteral("HH:mm:ss")))};
  if (!m_attemptReasons.isEmpty()) {
    lines << QCoreApplication::translate("TAppContext", "Seither neu versucht:");
    lines += m_attemptReasons;
  }
  return lines.join(QLatin1Char('\n'));
}

// Connect errors of every port, then run problems, then the port figures while connected, one per
// line.
QString TAppContext::StatusToolTip() const {
  QStringList lines;
  for (const TPXPort* port : TPXPort::PortList())
    if (!port->LastConnectError().empty()) lines << QString::fromStdString(port->LastConnectError());
  lines += RunProblems();
  if (Connected()) lines += m_figureLines;
  return lines.join(QLatin1Char('\n'));
}

void TAppContext::UpdateStatusToolTip() {
  if (MainForm) MainForm->SetStatusToolTip(StatusToolTip());
}

// Waiting starts only while the main form has auto-reconnect on. The reason and time are taken
// here, after the terminal has disconnected, and earlier attempt reasons are dropped.
void TAppContext::ConnectionWasLost() {
  if (!MainForm || !MainForm->AutoReconnect()) return;
  m_waitingForDevice = true;
  // The first failure is what the user needs to know on coming back.
  m_lostReason = ConnectFailure();
  m_lostSince = QTime::currentTime();
  m_attemptReasons.clear();
  ReconnectTimer.start();
  ShowStateOnForm(TConnectionState::Disconnected, true);
}

// The timer is stopped even when no wait is running. The form is repainted as plainly disconnected
// only if a wait was running and no connection exists.
void TAppContext::StopWaitingForDevice() {
  ReconnectTimer.stop();
  if (!m_waitingForDevice) return;
  m_waitingForDevice = false;
  m_lostReason.clear();
  m_attemptReasons.clear();
  if (MainForm && !Connected()) ShowStateOnForm(TConnectionState::Disconnected, false);
}

void TAppContext::ReconnectTick() {
  if (!m_waitingForDevice || Connected()) return;
  // The check box may have been switched off meanwhile.
  if (!MainForm || !MainForm->AutoReconnect()) {
    StopWaitingForDevice();
    return;
  }
  // Terminal.Connect does nothing while an attempt is still pending, so a slow attempt spans
  // several ticks. Its outcome arrives through ShowConnectionState.
  Terminal.Connect();
}
