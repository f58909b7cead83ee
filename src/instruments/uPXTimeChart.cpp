#include "uPXTimeChart.h"

#include "project/uFileLoader.h"
#include "protocol/uConvert.h"
#include "uFileRecCore.h"
#include "uPXNumericDisp.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

TChartFileQuestion& fileQuestion() {
  static TChartFileQuestion question;
  return question;
}

// The folder of the last picture or data file, offered again next time.
QString& lastSaveDir() {
  static QString dir;
  return dir;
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

// A number and its field end, with the program's decimal separator.
void appendNumber(std::string& line, double value) {
  char buf[32];
  bool ok = false;
  const int n = RealToChars(value, buf, ok);
  const char separator = DecimalSeparator();
  for (int i = 0; i < n; ++i)
    if (buf[i] == '.' || buf[i] == ',') buf[i] = separator;
  line.append(buf, static_cast<std::size_t>(n));
  line += ';';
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

TPXTimeChartBase::~TPXTimeChartBase() { StopSampling(); }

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
    UpdateDisplay();
    ClearPoints();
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
  const QImage image = Chart->Picture();
  return !image.isNull() && image.save(fileName, "PNG");
}

bool TPXTimeChartBase::SaveData(const QString& fileName) {
  TRecOutFile out;
  if (!out.Create(QFile::encodeName(fileName).toStdString())) return false;
  std::string line = "sep=;";
  bool ok = out.WriteLine(line);
  line = std::string(kTimeColumn) + ";";
  for (int k = 0; k < Chart->SeriesCount(); ++k) {
    const std::string& name = Chart->Series(k)->Name;
    line += csvField(name.empty() ? "Kurve " + std::to_string(k + 1) : name) + ";";
  }
  ok = ok && out.WriteLine(line);
  const TChartPoints& points = Chart->Points();
  for (std::size_t i = 0; ok && i < points.Count(); ++i) {
    line.clear();
    appendNumber(line, points.X(i));
    for (int k = 0; k < points.Columns(); ++k) appendNumber(line, points.Y(k, i));
    ok = out.WriteLine(line);
  }
  return out.Close() && ok;
}

void SetChartFileQuestion(TChartFileQuestion question) { fileQuestion() = std::move(question); }

QString TPXTimeChartBase::askFileName(const QString& caption, const QString& suffix, const QString& filter) {
  QString base = Denom.empty() ? QStringLiteral("Zeitdiagramm") : QString::fromStdString(Denom);
  base.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
  const QString proposal = QDir(lastSaveDir()).filePath(base + suffix);
  QString name = fileQuestion() ? fileQuestion()(this, caption, proposal, filter)
                                : QFileDialog::getSaveFileName(this, caption, proposal, filter);
  if (name.isEmpty()) return name;
  if (QFileInfo(name).suffix().isEmpty()) name += suffix;
  lastSaveDir() = QFileInfo(name).absolutePath();
  return name;
}

void TPXTimeChartBase::saveImageAsked() {
  const QString name = askFileName(QStringLiteral("Bild speichern"), QStringLiteral(".png"),
                                   QStringLiteral("PNG-Bild (*.png)"));
  if (!name.isEmpty() && !SaveImage(name))
    QMessageBox::warning(this, QStringLiteral("Pultora"),
                         QStringLiteral("Fehler beim Speichern: Datei kann nicht geöffnet werden."));
}

void TPXTimeChartBase::saveDataAsked() {
  const QString name = askFileName(QStringLiteral("Daten speichern"), QStringLiteral(".csv"),
                                   QStringLiteral("CSV-Datei (*.csv);;Alle Dateien (*)"));
  if (!name.isEmpty() && !SaveData(name))
    QMessageBox::warning(this, QStringLiteral("Pultora"),
                         QStringLiteral("Fehler beim Speichern: Datei kann nicht geöffnet werden."));
}

QMenu* TPXTimeChartBase::MakeContextMenu(QWidget* parent) {
  auto* menu = new QMenu(parent);
  menu->setObjectName(QStringLiteral("ChartMenu"));
  QAction* image = menu->addAction(QString::fromUtf8(kSaveImageText));
  image->setObjectName(QStringLiteral("SaveImageAction"));
  connect(image, &QAction::triggered, this, [this] { saveImageAsked(); });
  QAction* data = menu->addAction(QString::fromUtf8(kSaveDataText));
  data->setObjectName(QStringLiteral("SaveDataAction"));
  connect(data, &QAction::triggered, this, [this] { saveDataAsked(); });
  menu->addSeparator();
  const bool frozen = Chart->IsFrozen();
  QAction* hold = menu->addAction(QString::fromUtf8(frozen ? kResumeText : kHoldText));
  hold->setObjectName(QStringLiteral("HoldAction"));
  connect(hold, &QAction::triggered, this, [this, frozen] { frozen ? Resume() : Hold(); });
  return menu;
}

void TPXTimeChartBase::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = MakeContextMenu(this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
  event->accept();
}

void TPXTimeChartBase::StreamStart() {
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

void TPXTimeChart::UpdateDisplay() { DrainAndScroll(); }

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
  SetClassFileLoadSet(T::kKindNumber, &set);
  return set;
}
