#include "uPXFileRec.h"

#include "protocol/uConvert.h"
#include "protocol/uDiagLog.h"
#include "uPXNumericDisp.h"

#include <QCoreApplication>
#include <QPalette>
#include <QPointer>

#include <atomic>
#include <chrono>
#include <cstring>

namespace {

constexpr const char* kDashboardFont = "Segoe UI";
constexpr const char* kDefaultFileName = "record.dat";

std::function<std::string()>& projectDirHook() {
  static std::function<std::string()> hook;
  return hook;
}

int64_t steadyTick() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::atomic<TFileRecTick> g_tick{&steadyTick};

std::function<void()>& problemHook() {
  static std::function<void()> hook;
  return hook;
}

QLabel* makeLabel(QWidget* parent, const char* name) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  label->setFont(QFont(kDashboardFont, TPXFileRec::kFontSize));
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(false);
  return label;
}

void setTextColor(QLabel* label, QColor color) {
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, color);
  label->setPalette(pal);
}

// A time format without its time zone, which the locales' long forms carry.
QString withoutTimeZone(QString format) {
  QString out;
  bool quoted = false;
  for (qsizetype i = 0; i < format.size(); ++i) {
    const QChar c = format[i];
    if (c == u'\'') quoted = !quoted;
    if (!quoted && c == u't') continue;
    out += c;
  }
  return out.simplified();
}

// A date format with the full year: a short year leaves a file's dates open
// to doubt once it is kept for a while.
QString withFullYear(const QString& format) {
  if (format.contains(QStringLiteral("yyyy"))) return format;
  QString out = format;
  out.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
  return out;
}

}  // namespace

void SetFileRecProjectDir(std::function<std::string()> projectDir) { projectDirHook() = std::move(projectDir); }

void SetFileRecProblemHook(std::function<void()> hook) {
  const bool installed = static_cast<bool>(hook);
  problemHook() = std::move(hook);
  if (!installed) {
    SetRecOrphanHook({});
    return;
  }
  // Writers report from their own threads; the news is shown on this one.
  SetRecOrphanHook([] {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [] {
          if (problemHook()) problemHook()();
        },
        Qt::QueuedConnection);
  });
}

namespace {

std::string translateRecText(const char* context, const char* text) {
  return QCoreApplication::translate(context, text).toStdString();
}

// The date (with the full year) and the time with seconds of a moment, in the
// user's locale.
QString dateText(const QDateTime& when) {
  const QLocale locale;
  return locale.toString(when.date(), withFullYear(locale.dateFormat(QLocale::ShortFormat)));
}

QString timeText(const QDateTime& when) {
  const QLocale locale;
  return locale.toString(when.time(), withoutTimeZone(locale.timeFormat(QLocale::LongFormat)));
}

// "am 17.12.2026 um 01:42:54", in the user's locale.
QString whenText(int64_t msSinceEpoch) {
  const QDateTime when = QDateTime::fromMSecsSinceEpoch(msSinceEpoch);
  return QCoreApplication::translate("uPXFileRec", "am %1 um %2").arg(dateText(when), timeText(when));
}

QString stuckText(int64_t since) {
  const QDateTime when = QDateTime::fromMSecsSinceEpoch(since);
  return QCoreApplication::translate("uPXFileRec", "schreibt noch, der Datenträger antwortet seit %1 um %2 nicht")
      .arg(dateText(when), timeText(when));
}

QString lostText(uint64_t n) {
  return n == 1 ? QCoreApplication::translate("uPXFileRec", "1 Wert verloren")
                : QCoreApplication::translate("uPXFileRec", "%1 Werte verloren").arg(n);
}

QString whoText(const std::string& denom, const std::string& fileName) {
  const QString file = QString::fromStdString(fileName);
  if (denom.empty()) return QCoreApplication::translate("uPXFileRec", "Dateischreiber (%1)").arg(file);
  return QCoreApplication::translate("uPXFileRec", "Dateischreiber \"%1\" (%2)").arg(QString::fromStdString(denom), file);
}

}  // namespace

QStringList FileRecOrphanProblems() {
  QStringList lines;
  for (const TRecOrphan& o : RecOrphans())
    lines << QString::fromStdString(o.Label) + QStringLiteral(": ") +
                 QCoreApplication::translate("uPXFileRec", "%1 (Rekorder schon entfernt)").arg(stuckText(o.Since));
  return lines;
}

void InstallRecTranslation() { SetRecTranslate(&translateRecText); }

void SetFileRecTick(TFileRecTick tick) { g_tick.store(tick ? tick : &steadyTick); }

int64_t FileRecTick() { return g_tick.load(std::memory_order_relaxed)(); }

QString FileRecHeader(const QDateTime& when, const QLocale& locale) {
  const QString date = locale.toString(when.date(), withFullYear(locale.dateFormat(QLocale::ShortFormat)));
  const QString time = locale.toString(when.time(), withoutTimeZone(locale.timeFormat(QLocale::LongFormat)));
  return QStringLiteral("--- ") + date + u' ' + time + QStringLiteral(" ---");
}

QString FileRecDescription() {
  return QCoreApplication::translate("uPXFileRec",
      "Schreibt eingehende numerische Werte in Datei. Optional können die Werte durchnummeriert werden "
      "und/oder mit einem Zeitstempel (in Sekunden) versehen werden. Nach dem Öffnen des Projekts und nach "
      "\"Werte zurücksetzen\" wird die Datei überschrieben. Ansonsten werden bei mehrmaligem Verbinden die "
      "Werte jeweils angehängt.\rDie Option \"csv-kompatibel\" ermöglicht eine Spaltentrennung beim Öffnen "
      "der Datei mit Tabellenkalkulationen.");
}

// ---------------------------------------------------------------------------

TPXFileRec::TPXFileRec(QWidget* parent, std::size_t bufferCapacity)
    : TPXElement(parent), m_samples(std::make_shared<TRecSampleBuffer>(bufferCapacity)) {
  // The writer reports from a writing thread; the face changes on this one.
  // It stops reporting before this object goes (TRecWriter::Retire).
  m_writer = std::make_unique<TRecWriter>(m_samples, [this] {
    QMetaObject::invokeMethod(this, [this] { pickUpReport(); }, Qt::QueuedConnection);
  });
  KindNumber = kKindNumber;
  ClassTag = "PXFileRec";
  // The engine's reasons, made on its thread, in the user's language.
  InstallRecTranslation();
  InputKind = kInputFormula;
  // Every value goes to the file, not only the last of a read.
  EveryValue = true;
  PXFileLoadSet = ClassFileLoadSet(kKindNumber);
  resize(100, 40);
  FrameWidth = 4;
  FrameColor = kFaceColor;
  Frame->SetPenWidth(FrameWidth);
  Frame->SetBrushColor(kFaceColor);
  Frame->SetPenColor(kFaceColor);
  NameLabel = makeLabel(this, "NameLabel");
  FileLabel = makeLabel(this, "FileLabel");
  ElementResize();
  SetUpdating(true);
  SetFileName(kDefaultFileName);
  ShowSource = true;
  ShowDenom = true;
  SetDenom("Rekorder");
  UpdateCaption();
  SetUpdating(false);
  Streams = true;
  Displays = true;
  EditOnly = true;
  RefreshUnlocked = true;
  FileCreated = false;
  CsvFile = false;
  Ordinal = true;
  Timestamp = false;
  FinishCreate();
}

TPXFileRec::~TPXFileRec() {
  // No decode may reach the buffer while this class's part goes.
  LeaveReceivePath();
  // Nor may a late report draw a picture of a face that is going.
  Updating = true;
  if (m_streaming) {
    m_writer->Close(FileRecTick(), format());
    m_streaming = false;
  }
  // A writer that hangs is not waited for again; it keeps its file and
  // buffer and is listed until it ends.
  const int wait = WriterStuck() ? 0 : kStopWaitMs;
  m_writer->Retire(std::chrono::milliseconds(wait), who().toStdString());
}

void TPXFileRec::SetPendingValue(double V) {
  TPXElement::SetPendingValue(V);
  if (m_samples->Append(FileRecTick(), V)) m_writer->Wake();
}

TRecFormat TPXFileRec::format() const {
  TRecFormat f;
  f.Ordinal = Ordinal;
  f.Timestamp = Timestamp;
  f.CsvFile = CsvFile;
  f.DecimalSeparator = DecimalSeparator();
  return f;
}

std::string TPXFileRec::FullFileName() const {
  const std::string dir = projectDirHook() ? projectDirHook()() : std::string();
  if (FileName.empty()) return dir + kDefaultFileName;
  if (FileName.find_first_of("\\/") == std::string::npos) return dir + FileName;
  return FileName;
}

// Outside a connection the writer leaves the samples in the buffer: values
// from the manual receive are written after the header of the next
// connection.
void TPXFileRec::UpdateDisplay() {
  if (m_streaming) m_writer->Cycle(format());
  collectLost();
  pickUpReport();
}

void TPXFileRec::collectLost() {
  const uint64_t lost = m_samples->TakeLost();
  if (lost == 0) return;
  m_lost += lost;
  m_lossFileName = m_streamFileName;
  if (DiagLog::Active())
    DiagLog::WriteLine("PXFileRec \"" + Denom + "\": ",
                       std::to_string(lost) + " Werte verloren (Puffer voll), in dieser Verbindung " +
                           std::to_string(m_lost));
  updateFace();
  problemsChanged();
}

// What the writing thread did since the last look: a failure is shown and
// logged once, numbering and counts are taken over.
void TPXFileRec::pickUpReport() {
  bool changed = false;
  if (m_waitTimedOut && m_writer->WaitIdle(std::chrono::milliseconds(0))) m_waitTimedOut = false;
  const bool stuck = WriterStuck();
  if (stuck != m_stuckShown) {
    m_stuckShown = stuck;
    changed = true;
  }
  const TRecWriterState state = m_writer->State();
  const uint64_t unwritten = state.UnwrittenTotal - m_unwrittenBase;
  if (unwritten != m_unwritten) {
    m_unwritten = unwritten;
    m_lossFileName = state.FailedShownName.empty() ? m_streamFileName : state.FailedShownName;
    changed = true;
  }
  if (state.Generation != m_seenGeneration) {
    m_seenGeneration = state.Generation;
    // A failed overwrite leaves the file as it was: the next connection tries
    // again to make it anew. A later request still on its way decides itself.
    if (state.Opens == m_opensRequested && state.OverwriteFailed) FileCreated = false;
    if (!state.CloseFailure.empty())
      DiagLog::WriteLine("PXFileRec \"" + Denom + "\": ", "Fehler beim Schließen: " + state.CloseFailure);
    if (state.Keeps != m_keepsSeen) {
      m_keepsSeen = state.Keeps;
      m_keptAs = state.KeptAs;
      m_keepFailure = state.KeptAs.empty() ? state.KeepFailure : std::string();
      DiagLog::WriteLine("PXFileRec \"" + Denom + "\": ",
                         m_keptAs.empty() ? "frühere Aufzeichnung nicht umbenannt (" + m_keepFailure +
                                                "), neue Werte angehängt"
                                          : "frühere Aufzeichnung behalten als " + m_keptAs);
      changed = true;
    }
    if (state.Resumes != m_resumesSeen) {
      m_resumesSeen = state.Resumes;
      // The file holds this connection's values now: the next connection
      // appends to it, unless the values were cleared since it began.
      if (state.Opens == m_opensRequested && m_resetAtOpen != m_opensRequested) FileCreated = true;
      DiagLog::WriteLine("PXFileRec \"" + Denom + "\": ", "Aufzeichnung fortgesetzt");
      changed = true;
    }
    if (state.Resumed != m_resumed || state.ResumedAt != m_resumedAt) {
      m_resumed = state.Resumed;
      m_resumedAt = state.ResumedAt;
      changed = true;
    }
    if (state.Failures != m_failuresSeen) {
      m_failuresSeen = state.Failures;
      m_failure = state.Failure;
      m_failureReason = state.Reason;
      m_failedAt = state.FailedAt;
      m_failureFileName = state.FailedShownName;
      if (DiagLog::Active()) {
        std::string line = m_failure;
        if (state.Errno != 0) line += std::string(" (") + std::strerror(state.Errno) + ")";
        DiagLog::WriteLine("PXFileRec \"" + Denom + "\": ", line);
      }
      changed = true;
    }
  }
  if (!changed) return;
  updateFace();
  problemsChanged();
}

void TPXFileRec::problemsChanged() {
  if (problemHook()) problemHook()();
}

bool TPXFileRec::WriterStuck() const {
  return m_waitTimedOut || m_writer->BusyFor() >= std::chrono::milliseconds(kStopWaitMs);
}

QString TPXFileRec::who(const std::string& fileName) const {
  const std::string& name = !fileName.empty() ? fileName : m_streamFileName.empty() ? FileName : m_streamFileName;
  return whoText(Denom, name.empty() ? std::string(kDefaultFileName) : name);
}

QStringList TPXFileRec::RunProblems() const {
  QStringList lines;
  const uint64_t lost = m_lost + m_unwritten;
  const bool stuck = WriterStuck();
  if (!Failed() && lost == 0 && m_keepFailure.empty() && !stuck) return lines;
  const QString w = who() + QStringLiteral(": ");
  if (stuck) {
    const int64_t since = m_writer->BusySince();
    lines << w + stuckText(since != 0 ? since : QDateTime::currentMSecsSinceEpoch());
  }
  if (Failed() && Resumed())
    lines << tr("%1: Fehler: %2 (%3), Aufzeichnung fortgesetzt %4")
                 .arg(who(m_failureFileName), QString::fromStdString(m_failureReason), whenText(m_failedAt),
                      whenText(m_resumedAt));
  else if (Failed())
    lines << tr("%1: Fehler: %2 (%3)")
                 .arg(who(m_failureFileName), QString::fromStdString(m_failureReason), whenText(m_failedAt));
  if (lost > 0) lines << who(m_lossFileName) + QStringLiteral(": ") + lostText(lost);
  if (!m_keepFailure.empty())
    lines << w + tr("frühere Aufzeichnung nicht umbenannt (%1), neue Werte angehängt")
                     .arg(QString::fromStdString(m_keepFailure));
  return lines;
}

bool TPXFileRec::WaitForWriter(int ms) {
  const bool idle = m_writer->WaitIdle(std::chrono::milliseconds(ms));
  collectLost();
  pickUpReport();
  return idle;
}

void TPXFileRec::ResetValue() {
  FileCreated = false;
  m_userReset = true;
  const bool hadProblems = Failed() || m_lost > 0 || m_unwritten > 0 || !m_keepFailure.empty();
  m_failure.clear();
  m_failureReason.clear();
  m_failedAt = 0;
  m_resumed = false;
  m_resumedAt = 0;
  m_resetAtOpen = m_opensRequested;
  m_keepFailure.clear();
  m_lost = 0;
  m_unwrittenBase = m_writer->State().UnwrittenTotal;
  m_unwritten = 0;
  updateFace();
  if (hadProblems) problemsChanged();
}

void TPXFileRec::StreamStart() {
  if (m_streaming) finishStream();
  m_streaming = true;
  m_streamFileName = FileName.empty() ? std::string(kDefaultFileName) : FileName;
  TRecOpenRequest request;
  request.Name = FullFileName();
  request.ShownName = m_streamFileName;
  request.Overwrite = !FileCreated;
  request.KeepEarlier = !m_userReset;
  request.SepLine = CsvFile;
  const QByteArray header = FileRecHeader(QDateTime::currentDateTime(), QLocale()).toUtf8();
  request.Header.assign(header.constData(), static_cast<std::size_t>(header.size()));
  // A copy: the writing thread must not read the default that the GUI
  // thread may set meanwhile.
  request.MakeHeader = [locale = QLocale()] {
    const QByteArray h = FileRecHeader(QDateTime::currentDateTime(), locale).toUtf8();
    return std::string(h.constData(), static_cast<std::size_t>(h.size()));
  };
  request.Now = FileRecTick();
  request.Format = format();
  // Taken back by the report when the file cannot be made.
  FileCreated = true;
  ++m_opensRequested;
  m_writer->Open(std::move(request));
  updateFace();
}

// A slow disk may keep the writer longer than the wait: it then finishes in
// the background, and what it reports shows when it comes. A writer known to
// hang is not waited for again.
void TPXFileRec::finishStream() {
  m_writer->Close(FileRecTick(), format());
  m_streaming = false;
  const int wait = WriterStuck() ? 0 : kStopWaitMs;
  if (!m_writer->WaitIdle(std::chrono::milliseconds(wait))) m_waitTimedOut = true;
  collectLost();
  pickUpReport();
  const uint64_t unwritten = m_writer->State().Unwritten;
  if (unwritten > 0)
    DiagLog::WriteLine("PXFileRec \"" + Denom + "\": ",
                       std::to_string(unwritten) + " Werte nicht in die Datei geschrieben");
}

void TPXFileRec::StreamStop() {
  finishStream();
  updateFace();
}

void TPXFileRec::UpdateCaption() {
  const bool name = ShowDenom && !Denom.empty();
  const bool formula = ShowSource && !Source.empty();
  std::string c;
  if (name) c = Denom;
  if (formula) c += "=" + Source;
  NameLabel->setText(QString::fromStdString(c));
}

void TPXFileRec::SourceChanged() { UpdateCaption(); }

void TPXFileRec::ElementResize() {
  if (!NameLabel || !FileLabel) return;
  const int w = width() - 3;
  NameLabel->setGeometry(3, 0, w, 20);
  FileLabel->setGeometry(3, 20, w, 20);
  showFileState();
}

TPXElement* TPXFileRec::Duplicate() { return DuplicateThroughSection(); }

void TPXFileRec::applyFramePen() {
  if (Failed()) {
    Frame->SetPenColor(kAlertColor);
  } else if (CompileStateShown()) {
    TPXElement::ShowCompileState();
  } else {
    Frame->SetPenColor(FrameColor);
  }
}

// The view marks a recorder whose file failed like a formula with an error:
// either way it records nothing.
void TPXFileRec::ShowCompileState() {
  TPXElement::ShowCompileState();
  if (Failed()) Frame->SetPenColor(kAlertColor);
}

void TPXFileRec::ClearCompileState() {
  TPXElement::ClearCompileState();
  if (Failed()) Frame->SetPenColor(kAlertColor);
}

void TPXFileRec::updateFace() {
  showFileState();
  RefreshEditComp();
}

// The second line shows the file name; a failure or lost values take its
// place in red, since they matter more. The tool tip keeps all of it.
void TPXFileRec::showFileState() {
  if (!FileLabel) return;
  const QString name = QString::fromStdString(FileName);
  QString text = name;
  QString tip = QString::fromStdString(FullFileName());
  bool alert = false;
  if (Failed()) {
    text = tr("Fehler: %1").arg(QString::fromStdString(m_failureReason));
    tip = QString::fromStdString(m_failure) + QStringLiteral(" (") + whenText(m_failedAt) + u')';
    if (Resumed()) tip += u'\n' + tr("Aufzeichnung fortgesetzt %1").arg(whenText(m_resumedAt));
    alert = true;
  } else if (m_lost + m_unwritten > 0) {
    text = lostText(m_lost + m_unwritten);
    alert = true;
  }
  if (m_lost > 0) tip += u'\n' + tr("%1 Werte verloren (Puffer voll)").arg(m_lost);
  if (m_unwritten > 0) tip += u'\n' + tr("%1 Werte nicht in die Datei geschrieben").arg(m_unwritten);
  if (!m_keptAs.empty()) tip += u'\n' + tr("Frühere Aufzeichnung behalten als %1").arg(QString::fromStdString(m_keptAs));
  if (!m_keepFailure.empty())
    tip += u'\n' + tr("Frühere Aufzeichnung nicht umbenannt (%1), neue Werte angehängt")
                       .arg(QString::fromStdString(m_keepFailure));
  FileLabel->setText(text);
  FileLabel->setToolTip(tip);
  setTextColor(FileLabel, alert ? ToQColor(kAlertColor) : QColor(Qt::black));
  // A long path shows its end, where the file's own name is.
  const bool right = !alert && TextWidthOf(name, FileLabel->font()) > width() - 3;
  FileLabel->setAlignment((right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
  applyFramePen();
}

void TPXFileRec::SetFileName(std::string value) {
  // A failure stays with the name it happened with (RunProblems names that
  // file) until the values are reset.
  FileName = CutText(value, kMaxFileName);
  updateFace();
}

void TPXFileRec::SetShowSource(bool value) {
  ShowSource = value;
  UpdateCaption();
  RefreshEditComp();
}

void TPXFileRec::SetShowDenom(bool value) {
  ShowDenom = value;
  UpdateCaption();
  RefreshEditComp();
}

TPXElement* CreateFileRec(QWidget* sheet) { return new TPXFileRec(sheet); }

TFLSet& BuildFileRecSection(TFileLoad& loader, QWidget* sheet) {
  using T = TPXFileRec;
  QPointer<QWidget> guard(sheet);
  TFLSet& set = loader.NewSet("PXFILEREC", [guard]() -> TFLObject* { return guard ? CreateFileRec(guard) : nullptr; });
  set.Add<TFLEString>("denom", &T::GetDenom, &T::SetDenom);
  set.Add<TFLEString>("source", &T::GetSource, &T::SetSource);
  set.Add<TFLEBool>("showDenom", &T::GetShowDenom, &T::SetShowDenom);
  set.Add<TFLEBool>("showSource", &T::GetShowSource, &T::SetShowSource);
  AddPlaceEntries<T>(set);
  set.Add<TFLEString>("file", &T::GetFileName, &T::SetFileName);
  set.Add<TFLEBool>("ordinal", &T::GetOrdinal, &T::SetOrdinal);
  set.Add<TFLEBool>("timestamp", &T::GetTimestamp, &T::SetTimestamp);
  set.Add<TFLEBool>("csvfile", &T::GetCsvFile, &T::SetCsvFile);
  SetClassFileLoadSet(T::kKindNumber, &set);
  return set;
}
