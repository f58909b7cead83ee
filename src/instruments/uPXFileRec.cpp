#include "uPXFileRec.h"

#include "protocol/uConvert.h"
#include "protocol/uDiagLog.h"
#include "uPXNumericDisp.h"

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

void SetFileRecProblemHook(std::function<void()> hook) { problemHook() = std::move(hook); }

void SetFileRecTick(TFileRecTick tick) { g_tick.store(tick ? tick : &steadyTick); }

int64_t FileRecTick() { return g_tick.load(std::memory_order_relaxed)(); }

QString FileRecHeader(const QDateTime& when, const QLocale& locale) {
  const QString date = locale.toString(when.date(), withFullYear(locale.dateFormat(QLocale::ShortFormat)));
  const QString time = locale.toString(when.time(), withoutTimeZone(locale.timeFormat(QLocale::LongFormat)));
  return QStringLiteral("--- ") + date + u' ' + time + QStringLiteral(" ---");
}

QString FileRecDescription() {
  return QString::fromUtf8(
      "Schreibt eingehende numerische Werte in Datei. Optional können die Werte durchnummeriert werden "
      "und/oder mit einem Zeitstempel (in Sekunden) versehen werden. Nach dem Öffnen des Projekts und nach "
      "\"Werte zurücksetzen\" wird die Datei überschrieben. Ansonsten werden bei mehrmaligem Verbinden die "
      "Werte jeweils angehängt.\rDie Option \"csv-kompatibel\" ermöglicht eine Spaltentrennung beim Öffnen "
      "der Datei mit Tabellenkalkulationen.");
}

// ---------------------------------------------------------------------------

TPXFileRec::TPXFileRec(QWidget* parent, std::size_t bufferCapacity)
    : TPXElement(parent), m_samples(bufferCapacity) {
  // The writer reports from its own thread; the face changes on this one.
  m_writer = std::make_unique<TRecWriter>(m_samples, [this] {
    QMetaObject::invokeMethod(this, [this] { pickUpReport(); }, Qt::QueuedConnection);
  });
  KindNumber = kKindNumber;
  ClassTag = "PXFileRec";
  InputKind = kInputFormula;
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
  // Carries out what was asked and ends the thread before the buffer goes.
  m_writer.reset();
}

void TPXFileRec::SetPendingValue(double V) {
  TPXElement::SetPendingValue(V);
  if (m_samples.Append(FileRecTick(), V)) m_writer->Wake();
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
  const uint64_t lost = m_samples.TakeLost();
  if (lost == 0) return;
  m_lost += lost;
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
  const TRecWriterState state = m_writer->State();
  if (state.Generation == m_seenGeneration) return;
  m_seenGeneration = state.Generation;
  m_unwritten = state.Unwritten;
  // A failed overwrite leaves the file as it was: the next connection tries
  // again to make it anew. A later request still on its way decides itself.
  if (state.Opens == m_opensRequested && state.OverwriteFailed) FileCreated = false;
  if (!state.CloseFailure.empty())
    DiagLog::WriteLine("PXFileRec \"" + Denom + "\": ", "Fehler beim Schließen: " + state.CloseFailure);
  // Failures of an earlier connection are stale once a new one was asked for.
  if (state.Opens != m_opensRequested || state.Failure == m_failure) return;
  m_failure = state.Failure;
  m_failureReason = state.Reason;
  if (!m_failure.empty() && DiagLog::Active()) {
    std::string line = m_failure;
    if (state.Errno != 0) line += std::string(" (") + std::strerror(state.Errno) + ")";
    DiagLog::WriteLine("PXFileRec \"" + Denom + "\": ", line);
  }
  updateFace();
  problemsChanged();
}

void TPXFileRec::problemsChanged() {
  if (problemHook()) problemHook()();
}

QStringList TPXFileRec::RunProblems() const {
  QStringList lines;
  if (!Failed() && m_lost == 0) return lines;
  const QString name = QString::fromStdString(FileName.empty() ? std::string(kDefaultFileName) : FileName);
  QString who = QStringLiteral("Dateischreiber ");
  if (!Denom.empty()) who += u'"' + QString::fromStdString(Denom) + QStringLiteral("\" ");
  who += u'(' + name + QStringLiteral("): ");
  if (Failed()) lines << who + QStringLiteral("Fehler: ") + QString::fromStdString(m_failureReason);
  if (m_lost > 0) lines << who + QStringLiteral("%1 Werte verloren").arg(m_lost);
  return lines;
}

bool TPXFileRec::WaitForWriter(int ms) {
  const bool idle = m_writer->WaitIdle(std::chrono::milliseconds(ms));
  collectLost();
  pickUpReport();
  return idle;
}

void TPXFileRec::ResetValue() { FileCreated = false; }

void TPXFileRec::StreamStart() {
  if (m_streaming) finishStream();
  m_streaming = true;
  const bool hadProblems = Failed() || m_lost > 0;
  m_failure.clear();
  m_failureReason.clear();
  m_lost = 0;
  m_unwritten = 0;
  TRecOpenRequest request;
  request.Name = FullFileName();
  request.Overwrite = !FileCreated;
  request.SepLine = CsvFile;
  const QByteArray header = FileRecHeader(QDateTime::currentDateTime(), QLocale()).toUtf8();
  request.Header.assign(header.constData(), static_cast<std::size_t>(header.size()));
  request.Now = FileRecTick();
  request.Format = format();
  // Taken back by the report when the file cannot be made.
  FileCreated = true;
  ++m_opensRequested;
  m_writer->Open(std::move(request));
  updateFace();
  if (hadProblems) problemsChanged();
}

// A slow disk may keep the writer longer than the wait: it then finishes in
// the background, and what it reports shows when it comes.
void TPXFileRec::finishStream() {
  m_writer->Close(FileRecTick(), format());
  m_streaming = false;
  m_writer->WaitIdle(std::chrono::milliseconds(kStopWaitMs));
  collectLost();
  pickUpReport();
  if (m_unwritten > 0)
    DiagLog::WriteLine("PXFileRec \"" + Denom + "\": ",
                       std::to_string(m_unwritten) + " Werte nicht in die Datei geschrieben");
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
    text = QStringLiteral("Fehler: ") + QString::fromStdString(m_failureReason);
    tip = QString::fromStdString(m_failure);
    alert = true;
  } else if (m_lost > 0) {
    text = QStringLiteral("%1 Werte verloren").arg(m_lost);
    tip += QStringLiteral("\n%1 Werte verloren (Puffer voll)").arg(m_lost);
    alert = true;
  }
  FileLabel->setText(text);
  FileLabel->setToolTip(tip);
  setTextColor(FileLabel, alert ? ToQColor(kAlertColor) : QColor(Qt::black));
  // A long path shows its end, where the file's own name is.
  const bool right = !alert && TextWidthOf(name, FileLabel->font()) > width() - 3;
  FileLabel->setAlignment((right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
  applyFramePen();
}

void TPXFileRec::SetFileName(std::string value) {
  value = CutText(value, kMaxFileName);
  // A failure belongs to the name it happened with.
  const bool cleared = value != FileName && Failed();
  if (cleared) {
    m_failure.clear();
    m_failureReason.clear();
  }
  FileName = std::move(value);
  updateFace();
  if (cleared) problemsChanged();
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
