#include "uPXTimeChart.h"

#include "project/uFileLoader.h"
#include "uPXNumericDisp.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {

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
  connect(Chart, &TChartView::ZoomUndone, this, [this] { zoomUndone(); });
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
  if (!DrainSamples()) return;
  const double newest = SampleTime;
  if (Chart->IsZoomed()) {
    if (newest > Chart->Extent().Right + PendingShift) PendingShift += TimeSpan;
    return;
  }
  if (PendingShift > 0) {
    shiftTimeExtent(PendingShift);
    PendingShift = 0;
  }
  // The end as it stands now: after the held-back pages it may already lie
  // beyond the newest sample.
  if (Chart->Extent().Right < newest) shiftTimeExtent(TimeSpan);
}

void TPXTimeChartBase::shiftTimeExtent(double by) {
  TChartExtent e = Chart->Extent();
  e.Left += by;
  e.Right += by;
  Chart->SetExtent(e);
}

void TPXTimeChartBase::zoomUndone() {
  if (PendingShift > 0) shiftTimeExtent(PendingShift);
  PendingShift = 0;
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

void TPXTimeChartBase::StreamStart() {
  Timer->Interval = TimerInterval();
  Timer->SetEnabled(true);
}

void TPXTimeChartBase::StreamStop() { Timer->SetEnabled(false); }

void TPXTimeChartBase::SourceChanged() { UpdateCaption(); }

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

void TPXTimeChartBase::applyTimeExtent() {
  TChartExtent e = Chart->Extent();
  e.Left = ScaleTMin;
  e.Right = ScaleTMax;
  Chart->SetExtent(e);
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
  PointSource = &Series->Points;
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
