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
  if (m_streaming) finishStream();
}

void TPXFileRec::SetPendingValue(double V) {
  TPXElement::SetPendingValue(V);
  m_samples.Append(FileRecTick(), V);
}

TRecFormat TPXFileRec::format() const {
  TRecFormat f;
  f.Ordinal = Ordinal;
  f.Timestamp = Timestamp;
  f.CsvFile = CsvFile;
  f.DecimalSeparator = DecimalSeparator();
  f.TimeZero = StartTick;
  return f;
}

std::string TPXFileRec::FullFileName() const {
  const std::string dir = projectDirHook() ? projectDirHook()() : std::string();
  if (FileName.empty()) return dir + kDefaultFileName;
  if (FileName.find_first_of("\\/") == std::string::npos) return dir + FileName;
  return FileName;
}

void TPXFileRec::UpdateDisplay() { writeCycle(); }

void TPXFileRec::collectLost() {
  const uint64_t lost = m_samples.TakeLost();
  if (lost == 0) return;
  m_lost += lost;
  if (DiagLog::Active())
    DiagLog::WriteLine("PXFileRec \"" + Denom + "\": ",
                       std::to_string(lost) + " Werte verloren (Puffer voll), in dieser Verbindung " +
                           std::to_string(m_lost));
}

// Outside a connection the samples stay in the buffer: values from the
// manual receive are written after the header of the next connection.
void TPXFileRec::writeCycle() {
  if (!m_streaming) return;
  const std::span<const TRecSample> samples = m_samples.Take();
  collectLost();
  if (samples.empty()) return;
  if (!m_out.IsOpen()) {
    // The failure has been reported once; the values are counted, not
    // reported again on every cycle.
    m_unwritten += samples.size();
    return;
  }
  if (!m_out.StillThere()) {
    m_unwritten += samples.size();
    reportFailure("ist nicht mehr vorhanden", m_createdName);
    return;
  }
  if (!m_out.WriteSamples(samples, format(), LineNumber)) {
    m_unwritten += samples.size();
    reportFailure("kann nicht geschrieben werden", m_createdName);
  }
}

void TPXFileRec::reportFailure(const std::string& what, const std::string& fullName) {
  m_failure = "Datei \"" + fullName + "\" " + what + ": " + m_out.LastReason();
  if (DiagLog::Active()) {
    std::string line = m_failure;
    if (m_out.LastErrno() != 0) line += std::string(" (") + std::strerror(m_out.LastErrno()) + ")";
    DiagLog::WriteLine("PXFileRec \"" + Denom + "\": ", line);
  }
  updateFace();
}

void TPXFileRec::ResetValue() { FileCreated = false; }

void TPXFileRec::StreamStart() {
  if (m_streaming) finishStream();
  m_streaming = true;
  m_failure.clear();
  m_lost = 0;
  m_unwritten = 0;
  const std::string fullName = FullFileName();
  const int64_t now = FileRecTick();
  // A file created under another name (a new file name, or a bare name in a
  // project that moved) is not appended to: the new name gets a new file.
  if (FileCreated && fullName == m_createdName) {
    if (!m_out.Append(fullName)) {
      reportFailure("kann nicht zum Anhängen geöffnet werden", fullName);
      return;
    }
    StartTick = now - Elapsed;
  } else {
    if (!m_out.Create(fullName)) {
      reportFailure("kann nicht angelegt werden", fullName);
      return;
    }
    FileCreated = true;
    m_createdName = fullName;
    LineNumber = 0;
    Elapsed = 0;
    StartTick = now;
    if (CsvFile && !m_out.WriteLine("sep=;")) {
      reportFailure("kann nicht geschrieben werden", fullName);
      return;
    }
  }
  const QByteArray header = FileRecHeader(QDateTime::currentDateTime(), QLocale()).toUtf8();
  if (!m_out.WriteLine(std::string_view(header.constData(), static_cast<std::size_t>(header.size())))) {
    reportFailure("kann nicht geschrieben werden", fullName);
    return;
  }
  updateFace();
}

void TPXFileRec::finishStream() {
  writeCycle();
  if (m_out.IsOpen()) {
    Elapsed = FileRecTick() - StartTick;
    // Every line was handed to the system in its cycle; a complaint on
    // closing changes nothing for them.
    if (!m_out.Close())
      DiagLog::WriteLine("PXFileRec \"" + Denom + "\": ", "Fehler beim Schließen: " + m_out.LastReason());
  }
  m_streaming = false;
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
    text = QStringLiteral("Fehler: ") + QString::fromStdString(m_out.LastReason());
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
  if (value != FileName) m_failure.clear();
  FileName = std::move(value);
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
