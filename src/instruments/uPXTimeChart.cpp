#include "uPXTimeChart.h"

#include "project/uFileLoader.h"
#include "project/uFileReplace.h"
#include "project/uProjectState.h"
#include "protocol/uConvert.h"
#include "shell/uSaveName.h"
#include "uFileRecCore.h"
#include "uPXFileRec.h"
#include "uPXNumericDisp.h"

#include <QAction>
#include <QBuffer>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <deque>
#include <utility>

namespace {

TChartFileQuestion& fileQuestion() {
  static TChartFileQuestion question;
  return question;
}

TChartMessage& messageHook() {
  static TChartMessage message;
  return message;
}

std::function<std::string()>& projectDirHook() {
  static std::function<std::string()> dir;
  return dir;
}

QString projectDir() {
  return projectDirHook() ? QString::fromStdString(projectDirHook()()) : QString();
}

// The folder of the last picture or data file, offered again next time, and
// the project's folder when it was picked: a project opened since starts
// the dialogs in its own folder again.
struct TSaveDir {
  QString Dir;
  QString Project;
};
TSaveDir& lastSaveDir() {
  static TSaveDir dir;
  return dir;
}

void tell(QWidget* parent, const QString& text) {
  if (messageHook()) {
    messageHook()(parent, text);
  } else {
    QMessageBox::warning(parent, QStringLiteral("Pultora"), text);
  }
}

// "Fehler beim Speichern: Datenträger voll.", with the reason as the
// recorder names it.
QString saveFailedText(const std::string& reason) {
  return QCoreApplication::translate("TPXTimeChartBase", "Fehler beim Speichern: %1.")
      .arg(QString::fromStdString(reason));
}

QString saveFailedText(int err) {
  InstallRecTranslation();
  return saveFailedText(RecErrorReason(err));
}

std::function<void()>& savingHook() {
  static std::function<void()> hook;
  return hook;
}

// A csv field: quoted where the text holds what would end or split it.
std::string csvField(const std::string& text) {
  if (text.find_first_of(";\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

// A new lower end `v` of the range lo..hi: an end at or above the upper one
// pushes the upper one out by the old span. False, and nothing changed, when
// no usable range would result (a value that is not finite, or one so large
// that adding the span changes nothing).
bool newLowerEnd(double v, double& lo, double& hi, double& span) {
  if (!std::isfinite(v)) return false;
  double upper = hi;
  if (v >= upper) upper = v + span;
  if (!(upper > v) || !std::isfinite(upper - v)) return false;
  lo = v;
  hi = upper;
  span = hi - lo;
  return true;
}

bool newUpperEnd(double v, double& lo, double& hi, double& span) {
  if (!std::isfinite(v)) return false;
  double lower = lo;
  if (v <= lower) lower = v - span;
  if (!(v > lower) || !std::isfinite(v - lower)) return false;
  lo = lower;
  hi = v;
  span = hi - lo;
  return true;
}

}  // namespace

TPXTimeChartBase::TPXTimeChartBase(QWidget* parent, int kindNumber, const char* classTag) : TPXElement(parent) {
  KindNumber = kindNumber;
  ClassTag = classTag;
  InputKind = kInputFormula;
  PXFileLoadSet = ClassFileLoadSet(kindNumber);
  resize(300, 200);
  Frame->SetBrushColor(kBackground);
  const int w = width(), h = height(), fw = FrameWidth;

  NameLabel = new QLabel(QStringLiteral("name"), this);
  NameLabel->setObjectName(QStringLiteral("NameLabel"));
  NameLabel->setGeometry(8, 8, w - 16, h - 16);
  NameLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  NameLabel->setTextFormat(Qt::PlainText);
  NameLabel->setWordWrap(false);
  NameLabel->hide();

  Chart = new TChartView(this);
  Chart->setGeometry(fw, fw, w - 2 * fw, h - 2 * fw);
  Chart->SetChartColor(kBackground);
  Chart->SetPlotColor(TChartView::kDefaultPlotColor);
  Chart->SetExtent({ScaleTMin, ScaleTMax, ScaleYMin, ScaleYMax});
  connect(Chart, &TChartView::ZoomUndone, this, [this] { resumed(); });
  connect(Chart, &TChartView::HoldReleased, this, [this] { resumed(); });
  Chart->show();

  Streams = true;
  makeTimer(nullptr);
}

TPXTimeChartBase::~TPXTimeChartBase() {
  StopSampling();
  stopSaving();
}

double TPXTimeChartBase::wallNow() { return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0; }

void TPXTimeChartBase::StopSampling() {
  if (Timer) Timer->Terminate();
}

void TPXTimeChartBase::makeTimer(std::shared_ptr<TTickClock> clock) {
  // The old thread has ended before the new one can call the sampler.
  Timer.reset();
  Timer = std::make_unique<TCompareTimer>(std::move(clock));
  Timer->Interval = TimerInterval();
  Timer->SetOnTimer([this](int64_t elapsedMs) { Sample(elapsedMs); });
}

void TPXTimeChartBase::UseTickClock(std::shared_ptr<TTickClock> clock) { makeTimer(std::move(clock)); }

int32_t TPXTimeChartBase::TimerInterval() const {
  // nearbyint rounds halves to the even neighbour in the default rounding mode.
  return static_cast<int32_t>(std::nearbyint(1000.0 * DutyCycle));
}

void TPXTimeChartBase::DrainAndScroll() {
  if (DrainSamples()) followNewest();
}

// The allowance of new chunks and the charts held back for it, shared by
// all charts (GUI thread).
struct TChunkPacing {
  int64_t Slot = -1;
  // Time spent on drains that began a chunk, in this slot.
  int64_t SpentNs = 0;
  std::deque<QPointer<TPXTimeChartBase>> Held;
  QPointer<QTimer> Follow;

  static TChunkPacing& Get() {
    static TChunkPacing pacing;
    return pacing;
  }

  static int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }

  static bool Urgent(int32_t waiting) { return waiting >= THandOver<TPXTimeChart::TSample>::kCapacity / 2; }

  // Drains `chart` unless it would begin a chunk while the present slot's
  // allowance is spent; false then.
  bool TryDrain(TPXTimeChartBase& chart) {
    const int32_t waiting = chart.SamplesWaiting();
    if (Urgent(waiting) || !chart.Chart->Points().BeginsChunkWithin(static_cast<std::size_t>(waiting))) {
      chart.DrainAndScroll();
      return true;
    }
    const int64_t start = nowNs();
    const int64_t slot = start / (TPXTimeChartBase::kChunkSlotMs * 1'000'000);
    if (slot != Slot) {
      Slot = slot;
      SpentNs = 0;
    }
    if (SpentNs >= TPXTimeChartBase::ChunkBudgetUs * 1000) return false;
    chart.DrainAndScroll();
    SpentNs += nowNs() - start;
    return true;
  }

  void Hold(TPXTimeChartBase& chart) {
    if (chart.m_drainHeld) return;
    chart.m_drainHeld = true;
    Held.emplace_back(&chart);
    if (!Follow) {
      // Goes with the application; a later one makes a new timer.
      Follow = new QTimer(QCoreApplication::instance());
      Follow->setInterval(static_cast<int>(TPXTimeChartBase::kChunkSlotMs));
      QObject::connect(Follow, &QTimer::timeout, [] { Get().DrainHeld(); });
    }
    if (!Follow->isActive()) Follow->start();
  }

  // The held-back drains, oldest first, as far as the allowance goes, and
  // no more than one slot's allowance in one turn: the slot may pass while
  // the chunks are taken. Under DecodeLock like the refresh pass.
  void DrainHeld() {
    auto lock = LockReceivePath();
    const int64_t end = nowNs() + TPXTimeChartBase::ChunkBudgetUs * 1000;
    // The first chart is always tried: on a slow or busy machine the
    // allowance can be gone before the first look at the clock, and the
    // held charts would then wait for ever.
    bool first = true;
    while (!Held.empty()) {
      TPXTimeChartBase* chart = Held.front();
      if (chart) {
        if ((!first && nowNs() >= end) || !TryDrain(*chart)) return;
        first = false;
        chart->m_drainHeld = false;
      }
      Held.pop_front();
    }
    if (Follow) Follow->stop();
  }
};

void TPXTimeChartBase::PacedDrainAndScroll() {
  TChunkPacing& pacing = TChunkPacing::Get();
  // A held-back chart waits for its turn in the queue, unless its hand-over
  // fills meanwhile.
  if (m_drainHeld) {
    if (TChunkPacing::Urgent(SamplesWaiting())) DrainAndScroll();
    return;
  }
  if (!pacing.TryDrain(*this)) pacing.Hold(*this);
}

void TPXTimeChartBase::followNewest() {
  const TChartPoints& points = Chart->Points();
  if (points.Empty()) {
    PendingShift = 0;
    return;
  }
  const double pages = pagesTo(points.X(points.Count() - 1));
  if (Chart->IsFrozen()) {
    PendingShift = pages * TimeSpan;
    return;
  }
  PendingShift = 0;
  if (pages > 0) showPage(m_page + pages);
}

double TPXTimeChartBase::pagesTo(double t) const {
  // Computed as showPage computes the ends, so that both agree to the bit.
  auto endOf = [this](double page) { return ScaleTMax + page * TimeSpan; };
  // A sample right on the end still belongs to the page.
  if (!(t > endOf(m_page)) || !(TimeSpan > 0)) return 0;
  double n = std::ceil((t - endOf(m_page)) / TimeSpan);
  if (!std::isfinite(n)) return 0;
  // The division may round either way: the page found must reach t and the
  // one before must not.
  if (endOf(m_page + n) < t) {
    n += 1;
  } else if (n > 1 && endOf(m_page + n - 1) >= t) {
    n -= 1;
  }
  return n;
}

// From the configured range, not from the last extent: however many pages
// go by, the ends stay on the configured grid.
void TPXTimeChartBase::showPage(double page) {
  TChartExtent e = Chart->Extent();
  e.Left = ScaleTMin + page * TimeSpan;
  e.Right = ScaleTMax + page * TimeSpan;
  if (Chart->SetExtent(e)) m_page = page;
}

void TPXTimeChartBase::resumed() {
  if (!Chart->IsFrozen()) followNewest();
}

void TPXTimeChartBase::ResetValue() {
  // While no tick can run: the samples drained here all belong to the old
  // time, and every later one to the new.
  Timer->ResetWith([this] {
    // Unpaced: every sample waiting now belongs to the old time.
    DrainAndScroll();
    ClearPoints();
    Chart->PointsCleared();
    // Sampling goes on from time 0 now.
    if (Timer->Enabled) Chart->Points().BeginRun(wallNow());
    SampleTime = 0;
    // Pages held back for a zoom belong to the cleared curve; applied after
    // the reset they would move the window away from the new one.
    PendingShift = 0;
    applyTimeExtent();
    applyValueExtent();
  });
  Chart->PointsChanged();
}

bool TPXTimeChartBase::SaveImage(const QString& fileName) {
  // Encoded first and written like every other file of the program, so a
  // picture that cannot be written whole leaves an old one as it was.
  m_imageErrno = EIO;
  const QImage image = Chart->Picture();
  QByteArray png;
  QBuffer buffer(&png);
  if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) return false;
  m_imageErrno = ReplaceFileWith(QFile::encodeName(fileName).toStdString(),
                                 std::string_view(png.constData(), static_cast<std::size_t>(png.size())));
  return m_imageErrno == 0;
}

std::unique_ptr<TChartCsvExport> TPXTimeChartBase::makeExport() const {
  // The export's reasons, made on its thread, in the user's language.
  InstallRecTranslation();
  std::string head = "sep=;\r\n";
  head += std::string(kTimeColumn) + ";";
  for (int k = 0; k < Chart->SeriesCount(); ++k) {
    const std::string& name = Chart->Series(k)->Name;
    head += csvField(name.empty() ? "Kurve " + std::to_string(k + 1) : name) + ";";
  }
  head += "\r\n";
  return std::make_unique<TChartCsvExport>(Chart->Points().Snapshot(), std::move(head), DecimalSeparator());
}

bool TPXTimeChartBase::SaveData(const QString& fileName) {
  return makeExport()->Write(QFile::encodeName(fileName).toStdString()) == TChartCsvExport::TResult::Written;
}

bool TPXTimeChartBase::StartSaveData(const QString& fileName) {
  if (SavingData()) return false;
  m_export = makeExport();
  m_exportName = fileName;
  m_exportCancelled = {};
  m_exportJob = std::make_unique<TDiskJob>(
      [job = m_export, name = QFile::encodeName(fileName).toStdString()](const std::atomic<bool>&) {
        return job->Write(name) == TChartCsvExport::TResult::Written;
      });
  // Shown only when the saving takes a while; it can cancel it.
  auto* progress = new QProgressDialog(tr(kSavingText), tr(kCancelText), 0, 1000, this);
  progress->setObjectName(QStringLiteral("SavingProgress"));
  progress->setWindowTitle(tr("Daten speichern"));
  progress->setAutoClose(false);
  progress->setAutoReset(false);
  progress->setMinimumDuration(300);
  progress->setValue(0);
  connect(progress, &QProgressDialog::canceled, this, [this] {
    if (m_export) m_export->Cancel();
  });
  m_progress = progress;
  if (!m_exportFollow) {
    m_exportFollow = new QTimer(this);
    m_exportFollow->setInterval(50);
    connect(m_exportFollow, &QTimer::timeout, this, [this] { followSaving(); });
  }
  m_exportFollow->start();
  return true;
}

void TPXTimeChartBase::followSaving() {
  if (!SavingData()) {
    m_exportFollow->stop();
    return;
  }
  // Cancelled by its button or by the dialog's own cancel.
  if (m_progress && m_progress->wasCanceled()) m_export->Cancel();
  if (!m_exportJob->Finished()) {
    if (m_progress && m_progress->wasCanceled()) {
      // A cancel is not waited for longer than the chart's end would wait.
      const auto now = std::chrono::steady_clock::now();
      if (m_exportCancelled == std::chrono::steady_clock::time_point{}) m_exportCancelled = now;
      if (now - m_exportCancelled >= kSavingPatience) leaveSavingBehind();
      return;
    }
    const std::size_t total = m_export->Total();
    if (m_progress && total > 0)
      m_progress->setValue(static_cast<int>(1000.0 * static_cast<double>(m_export->Done()) / static_cast<double>(total)));
    return;
  }
  m_exportFollow->stop();
  if (m_progress) m_progress->deleteLater();
  m_progress = nullptr;
  const TChartCsvExport::TResult result = m_export->Result();
  const std::string reason = m_export->Reason();
  m_exportJob.reset();
  m_export.reset();
  if (result == TChartCsvExport::TResult::OpenFailed || result == TChartCsvExport::TResult::WriteFailed)
    tell(this, saveFailedText(reason));
}

void TPXTimeChartBase::leaveSavingBehind() {
  const QString who = Denom.empty() ? tr("Datenexport (%1)").arg(m_exportName)
                                    : tr("Datenexport „%1“ (%2)").arg(QString::fromStdString(Denom), m_exportName);
  m_exportJob->LeaveBehind(who.toStdString(), m_export->LastProgress());
  m_exportJob.reset();
  m_export.reset();
  if (m_exportFollow) m_exportFollow->stop();
  if (m_progress) m_progress->deleteLater();
  m_progress = nullptr;
}

void TPXTimeChartBase::stopSaving() {
  if (!SavingData()) return;
  m_export->Cancel();
  if (!m_exportJob->WaitFor(kSavingPatience)) {
    leaveSavingBehind();
    return;
  }
  if (m_progress) delete m_progress.data();
  m_exportJob.reset();
  m_export.reset();
}

QStringList ChartSavingsLeftBehind() {
  QStringList lines;
  for (const TDiskJobLeft& left : DiskJobsLeftBehind()) {
    const QString since = QLocale().toString(QDateTime::fromMSecsSinceEpoch(left.Since).time(), QStringLiteral("HH:mm:ss"));
    lines << QString::fromStdString(left.Label) + QStringLiteral(": ") +
                 QCoreApplication::translate("TPXTimeChartBase",
                                             "abgebrochen, schreibt noch, der Datenträger antwortet seit %1 nicht")
                     .arg(since);
  }
  return lines;
}

void SetChartSavingHook(std::function<void()> hook) {
  const bool installed = static_cast<bool>(hook);
  savingHook() = std::move(hook);
  if (!installed) {
    SetDiskJobLeftHook({});
    return;
  }
  // Savings end on their own threads; the news is shown on this one.
  SetDiskJobLeftHook([] {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [] {
          if (savingHook()) savingHook()();
        },
        Qt::QueuedConnection);
  });
}

void SetChartFileQuestion(TChartFileQuestion question) { fileQuestion() = std::move(question); }

void SetChartMessage(TChartMessage message) { messageHook() = std::move(message); }

void SetChartProjectDir(std::function<std::string()> dir) { projectDirHook() = std::move(dir); }

QString TPXTimeChartBase::askFileName(const QString& caption, const QString& suffix, const QString& filter) {
  QString base = Denom.empty() ? tr("Zeitdiagramm") : QString::fromStdString(Denom);
  base.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
  const QString project = projectDir();
  const TSaveDir& last = lastSaveDir();
  const QString dir = !last.Dir.isEmpty() && last.Project == project ? last.Dir : project;
  const QString proposal = QDir(dir).filePath(base + suffix);
  TSaveDialogRun run = RunQtSaveDialog;
  if (fileQuestion())
    run = [](QWidget* parent, const TSaveNameRequest& r) { return fileQuestion()(parent, r.Caption, r.Proposal, r.Filter); };
  const QString name = ChooseSaveName(this, {caption, filter, proposal, suffix}, run);
  if (name.isEmpty()) return name;
  lastSaveDir() = {QFileInfo(name).absolutePath(), project};
  return name;
}

// The picture is taken when the name has been chosen: while the dialog was
// open the chart may have moved on, and a held chart shows what it held.
void TPXTimeChartBase::saveImageAsked() {
  QPointer<TPXTimeChartBase> self(this);
  const QString name = askFileName(tr("Bild speichern"), QStringLiteral(".png"), tr("PNG-Bild (*.png)"));
  // The dialog's own event loop may have seen the chart go.
  if (!self || name.isEmpty()) return;
  if (!SaveImage(name)) tell(this, saveFailedText(m_imageErrno));
}

void TPXTimeChartBase::saveDataAsked() {
  QPointer<TPXTimeChartBase> self(this);
  const QString name =
      askFileName(tr("Daten speichern"), QStringLiteral(".csv"), tr("CSV-Datei (*.csv);;Alle Dateien (*)"));
  if (!self || name.isEmpty()) return;
  StartSaveData(name);
}

// Entries that open a dialog do so once the menu is gone: their work is
// queued on the menu's destruction, which the entry asks for. So no dialog
// runs its event loop inside the menu's handler, and the menu is never
// deleted while one of its handlers runs. A chart that goes first takes the
// queued work with it.
QMenu* TPXTimeChartBase::MakeContextMenu(QWidget* parent) {
  auto* menu = new QMenu(parent);
  menu->setObjectName(QStringLiteral("ChartMenu"));
  auto afterMenu = [this, menu](void (TPXTimeChartBase::*work)()) {
    return [this, menu, work] {
      connect(menu, &QObject::destroyed, this, [this, work] { (this->*work)(); }, Qt::QueuedConnection);
      menu->deleteLater();
    };
  };
  QAction* image = menu->addAction(tr(kSaveImageText));
  image->setObjectName(QStringLiteral("SaveImageAction"));
  connect(image, &QAction::triggered, this, afterMenu(&TPXTimeChartBase::saveImageAsked));
  QAction* data = menu->addAction(tr(kSaveDataText));
  data->setObjectName(QStringLiteral("SaveDataAction"));
  // One saving per chart at a time.
  data->setEnabled(!SavingData());
  connect(data, &QAction::triggered, this, afterMenu(&TPXTimeChartBase::saveDataAsked));
  menu->addSeparator();
  const bool frozen = Chart->IsFrozen();
  QAction* hold = menu->addAction(tr(frozen ? kResumeText : kHoldText));
  hold->setObjectName(QStringLiteral("HoldAction"));
  connect(hold, &QAction::triggered, this, [this, frozen] { frozen ? Resume() : Hold(); });
  QAction* legend = menu->addAction(tr(kLegendText));
  legend->setObjectName(QStringLiteral("LegendAction"));
  legend->setCheckable(true);
  legend->setChecked(Legend);
  connect(legend, &QAction::toggled, this, [this](bool on) {
    SetLegend(on);
    MarkProjectChanged();
  });
  return menu;
}

void TPXTimeChartBase::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = MakeContextMenu(this);
  // Goes once it hides, whether an entry was chosen or not; later, so that
  // the entry's handler has returned first.
  connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
  menu->popup(event->globalPos());
  event->accept();
}

void TPXTimeChartBase::StreamStart() {
  // The new run takes up the elapsed time where the last one stopped; it
  // begins with the first sample after that time, and its samples' time of
  // day is counted from now.
  const double resumedAt = static_cast<double>(Timer->StoppedElapsed.load()) / 1000.0;
  Chart->Points().BeginRun(wallNow() - resumedAt, resumedAt);
  Timer->Interval = TimerInterval();
  Timer->SetEnabled(true);
}

void TPXTimeChartBase::StreamStop() { Timer->SetEnabled(false); }

void TPXTimeChartBase::SourceChanged() {
  UpdateCaption();
  NameCurves();
}

void TPXTimeChartBase::ShowCaptionLine(bool shown, const std::string& caption) {
  if (!shown) {
    NameHeight = 0;
    NameLabel->hide();
  } else {
    NameLabel->setText(QString::fromStdString(caption));
    NameHeight = TextHeightOf(NameLabel->font());
    NameLabel->resize(NameLabel->width(), NameHeight);
    NameLabel->show();
  }
  ElementResize();
}

void TPXTimeChartBase::ElementResize() {
  if (!Chart || !NameLabel) return;
  const int fw = FrameWidth, w = width(), h = height();
  const int chartWidth = std::max(0, w - 2 * fw);
  NameLabel->setGeometry(fw + 6, fw + 3, std::max(0, w - 2 * fw - 6), NameHeight > 0 ? NameHeight : NameLabel->height());
  if (NameHeight == 0) {
    Chart->setGeometry(fw, fw, chartWidth, std::max(0, h - 2 * fw));
  } else {
    Chart->setGeometry(fw, fw + NameHeight + 5, chartWidth, std::max(0, h - 2 * fw - NameHeight - 6));
  }
}

TPXElement* TPXTimeChartBase::Duplicate() { return DuplicateThroughSection(); }

void TPXTimeChartBase::SetBckGndColor(uint32_t C) {
  Chart->SetChartColor(C);
  TPXElement::SetBckGndColor(C);
}

void TPXTimeChartBase::SetDutyCycle(double value) {
  // NaN has no place in the range; infinities are clamped like any value.
  if (!std::isnan(value)) DutyCycle = std::clamp(value, kMinDutyCycle, kMaxDutyCycle);
  RefreshEditComp();
}

// A new range in a long recording shows the page of its newest sample at
// once, not the first page and then one page per refresh.
void TPXTimeChartBase::applyTimeExtent() {
  m_page = 0;
  TChartExtent e = Chart->Extent();
  e.Left = ScaleTMin;
  e.Right = ScaleTMax;
  Chart->SetExtent(e);
  followNewest();
}

void TPXTimeChartBase::applyValueExtent() {
  TChartExtent e = Chart->Extent();
  e.Bottom = ScaleYMin;
  e.Top = ScaleYMax;
  Chart->SetExtent(e);
}

void TPXTimeChartBase::SetScaleTMin(double value) {
  if (newLowerEnd(value, ScaleTMin, ScaleTMax, TimeSpan)) applyTimeExtent();
  RefreshEditComp();
}

void TPXTimeChartBase::SetScaleTMax(double value) {
  if (newUpperEnd(value, ScaleTMin, ScaleTMax, TimeSpan)) applyTimeExtent();
  RefreshEditComp();
}

void TPXTimeChartBase::SetScaleYMin(double value) {
  if (newLowerEnd(value, ScaleYMin, ScaleYMax, ValueSpan)) applyValueExtent();
  RefreshEditComp();
}

void TPXTimeChartBase::SetScaleYMax(double value) {
  if (newUpperEnd(value, ScaleYMin, ScaleYMax, ValueSpan)) applyValueExtent();
  RefreshEditComp();
}

void TPXTimeChartBase::SetSpacingX(int value) {
  Chart->SetIntervals(value, Chart->IntervalsY());
  RefreshEditComp();
}

void TPXTimeChartBase::SetSpacingY(int value) {
  Chart->SetIntervals(Chart->IntervalsX(), value);
  RefreshEditComp();
}

void TPXTimeChartBase::SetCurveBackColor(uint32_t value) {
  Chart->SetPlotColor(value);
  RefreshEditComp();
}

void TPXTimeChartBase::SetUnit(std::string value) {
  Unit = CutText(value, kMaxUnit);
  UpdateCaption();
  RefreshEditComp();
}

void TPXTimeChartBase::SetShowName(bool value) {
  ShowName = value;
  UpdateCaption();
  RefreshEditComp();
}

void TPXTimeChartBase::SetLegend(bool value) {
  Legend = value;
  Chart->SetLegend(value);
  RefreshEditComp();
}

void TPXTimeChartBase::SetShowUnit(bool value) {
  ShowUnit = value;
  UpdateCaption();
  RefreshEditComp();
}

// ---------------------------------------------------------------------------

TPXTimeChart::TPXTimeChart(QWidget* parent) : TPXTimeChartBase(parent, kKindNumber, "PXTimeChart") {
  Series = Chart->AddSeries();
  Series->Color = kCurveColor;
  PointSource = &Chart->Points();
  NameCurves();
  ElementResize();
  Displays = true;
  FinishCreate();
}

TPXTimeChart::~TPXTimeChart() {
  // No decode and no tick may reach this chart while its parts go.
  LeaveReceivePath();
  StopSampling();
}

void TPXTimeChart::Sample(int64_t elapsedMs) {
  // Only this thread writes SampleTime while ticks run.
  SampleTime.store(SampleTime.load() + DutyCycle.load());
  HandOver.Put({static_cast<double>(elapsedMs) / 1000.0, PendingValue.load()});
  Changed = true;
}

void TPXTimeChart::UpdateDisplay() { PacedDrainAndScroll(); }

bool TPXTimeChart::DrainSamples() {
  return HandOver.Drain([this](const TSample* samples, int32_t count) {
    for (int32_t i = 0; i < count; ++i) PointSource->Append(samples[i].X, samples[i].Y);
    Chart->PointsChanged();
  });
}

void TPXTimeChart::ClearPoints() { PointSource->Clear(); }

void TPXTimeChart::NameCurves() { Series->Name = Source; }

void TPXTimeChart::UpdateCaption() {
  std::string caption;
  if (ShowName) caption += Denom;
  if (ShowUnit && !Unit.empty()) caption += " in " + Unit;
  if (ShowSource) caption += " =" + Source;
  ShowCaptionLine(ShowName || ShowUnit || ShowSource, caption);
}

void TPXTimeChart::SetShowSource(bool value) {
  ShowSource = value;
  UpdateCaption();
  RefreshEditComp();
}

void TPXTimeChart::SetCurveColor(uint32_t value) {
  Series->Color = value;
  Chart->PointsChanged();
  RefreshEditComp();
}

void AddChartLegendEntry(TFLSet& set) {
  using T = TPXTimeChartBase;
  set.Add<TFLEBool>("legend", &T::GetLegend, &T::SetLegend).WrittenIf = [](const TFLObject& o) {
    return static_cast<const T&>(o).Legend;
  };
}

void AddChartScaleEntries(TFLSet& set) {
  using T = TPXTimeChartBase;
  set.Add<TFLEReal>("dutycycle", &T::GetDutyCycle, &T::SetDutyCycle);
  set.Add<TFLEReal>("scaleTMin", &T::GetScaleTMin, &T::SetScaleTMin);
  set.Add<TFLEReal>("scaleTMax", &T::GetScaleTMax, &T::SetScaleTMax);
  set.Add<TFLEReal>("scaleYMin", &T::GetScaleYMin, &T::SetScaleYMin);
  set.Add<TFLEReal>("scaleYMax", &T::GetScaleYMax, &T::SetScaleYMax);
  set.Add<TFLEIntXY>("spacing", &T::GetSpacingX, &T::SetSpacingX, &T::GetSpacingY, &T::SetSpacingY);
  set.Add<TFLEColor>("bckGndColor", &T::GetBckGndColor, &T::SetBckGndColor);
  set.Add<TFLEColor>("curveBackColor", &T::GetCurveBackColor, &T::SetCurveBackColor);
}

TPXElement* CreateTimeChart(QWidget* sheet) { return new TPXTimeChart(sheet); }

TFLSet& BuildTimeChartSection(TFileLoad& loader, QWidget* sheet) {
  using T = TPXTimeChart;
  QPointer<QWidget> guard(sheet);
  TFLSet& set = loader.NewSet("PXTIMECHART", [guard]() -> TFLObject* {
    return guard ? CreateTimeChart(guard) : nullptr;
  });
  set.Add<TFLEString>("denom", &T::GetDenom, &T::SetDenom);
  set.Add<TFLEString>("source", &T::GetSource, &T::SetSource);
  set.Add<TFLEString>("unit", &T::GetUnit, &T::SetUnit);
  AddPlaceEntries<T>(set);
  set.Add<TFLEBool>("showName", &T::GetShowName, &T::SetShowName);
  set.Add<TFLEBool>("showSource", &T::GetShowSource, &T::SetShowSource);
  set.Add<TFLEBool>("showUnit", &T::GetShowUnit, &T::SetShowUnit);
  AddChartScaleEntries(set);
  set.Add<TFLEColor>("curveColor", &T::GetCurveColor, &T::SetCurveColor);
  AddFrameEntries<T>(set);
  AddChartLegendEntry(set);
  SetClassFileLoadSet(T::kKindNumber, &set);
  return set;
}
