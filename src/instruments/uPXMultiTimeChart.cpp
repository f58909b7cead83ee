/*
 * Draws four curves in one time chart: the chart's own formula feeds curve 1, and three hidden
 * child elements, each with its own formula, feed curves 2 to 4. Sample packs the four pending
 * values and the elapsed time into HandOver, and UpdateDisplay drains them into the chart's point
 * list. Curve numbers 1 to 4 map through CurveSeries, CurveInstrument and activeFlag; any other
 * number gives nullptr, which the setters ignore. The destructor must stop sampling before
 * deleting the children, and must leave the receive path last.
 */
#include "uPXMultiTimeChart.h"

#include "project/uFileLoader.h"

#include <QPointer>

TPXMultiTimeChart::TPXMultiTimeChart(QWidget* parent)
    : TPXTimeChartBase(parent, kKindNumber, "PXMultiTimeChart") {
  // Tables of member addresses let one loop create each series, give it its colour and point its
  // PointSource at that series' points.
  TChartSeries** series[kCurves] = {&Series1, &Series2, &Series3, &Series4};
  const TChartCurve** points[kCurves] = {&PointSource1, &PointSource2, &PointSource3, &PointSource4};
  for (int k = 0; k < kCurves; ++k) {
    *series[k] = Chart->AddSeries();
    (*series[k])->Color = kCurveColors[static_cast<std::size_t>(k)];
    *points[k] = &(*series[k])->Points;
  }
  Points = &Chart->Points();
  ElementResize();
  FinishCreate();
  Displays = true;
  // The children exist only after FinishCreate; the chart's own Source is set after them, and
  // NameCurves runs last so that all four series get a name.
  Child2 = makeCurveInstrument("PXMulTimeChrtCH2", "#5+2");
  Child3 = makeCurveInstrument("PXMulTimeChrtCH3", "#5+4");
  Child4 = makeCurveInstrument("PXMulTimeChrtCH4", "#5+6");
  Source = "#5";
  NameCurves();
}

TPXElement* TPXMultiTimeChart::makeCurveInstrument(const char* classTag, const char* source) {
  auto* child = new TPXElement(this);
  child->IsChild = true;
  child->Displays = false;
  child->InputKind = kInputFormula;
  child->ClassTag = classTag;
  child->Source = source;
  child->setGeometry(0, 0, 0, 0);
  child->hide();
  return child;
}

TPXMultiTimeChart::~TPXMultiTimeChart() {
  // The sampler reads the curve instruments: it ends before they go.
  StopSampling();
  delete Child2;
  delete Child3;
  delete Child4;
  Child2 = Child3 = Child4 = nullptr;
  // Last: each curve instrument, leaving, puts everybody else still in the
  // instrument list back on their channels, this chart included.
  LeaveReceivePath();
}

void TPXMultiTimeChart::Sample(int64_t elapsedMs) {
  // The next due time moves on by exactly one duty cycle, not by elapsedMs: with SampleTime 1000
  // and DutyCycle 250 it becomes 1250, however late this call came.
  SampleTime.store(SampleTime.load() + DutyCycle.load());
  // X is in seconds (elapsedMs 1500 gives 1.5), and Y holds the values of curves 1 to 4 in that
  // order.
  HandOver.Put({static_cast<double>(elapsedMs) / 1000.0,
                {PendingValue.load(), Child2->PendingValue.load(), Child3->PendingValue.load(),
                 Child4->PendingValue.load()}});
  Changed = true;
}

void TPXMultiTimeChart::UpdateDisplay() {
  TPXElement::UpdateDisplay();
  PacedDrainAndScroll();
}

bool TPXMultiTimeChart::DrainSamples() {
  // Each run of samples handed to the lambda is appended in order, followed by a single
  // PointsChanged; the result is whatever Drain returns.
  return HandOver.Drain([&](const TSample* samples, int32_t count) {
    for (int32_t i = 0; i < count; ++i) Points->Append(samples[i].X, samples[i].Y);
    Chart->PointsChanged();
  });
}

void TPXMultiTimeChart::ClearPoints() { Points->Clear(); }

void TPXMultiTimeChart::NameCurves() {
  // The curve instruments come after the series; until then only the first
  // curve has a formula.
  for (int k = 1; k <= kCurves; ++k)
    if (const TPXElement* e = CurveInstrument(k)) CurveSeries(k)->Name = e->Source;
}

void TPXMultiTimeChart::UpdateCaption() {
  std::string caption;
  // With Denom "Druck" and Unit "bar" the caption reads "Druck in bar"; an empty unit adds
  // nothing, yet the line still shows while ShowUnit is set.
  if (ShowName) caption += Denom;
  if (ShowUnit && !Unit.empty()) caption += " in " + Unit;
  ShowCaptionLine(ShowName || ShowUnit, caption);
}

void TPXMultiTimeChart::ShowCompileState() {
  // A chart that is itself a child leaves its frame as it is.
  if (IsChild) return;
  const TPXElement* all[kCurves] = {this, Child2, Child3, Child4};
  bool allEmpty = true, allUsable = true;
  for (const TPXElement* e : all) {
    allEmpty = allEmpty && e->SourceEmpty;
    allUsable = allUsable && (e->SourceValid || e->SourceEmpty);
  }
  // The frame is empty only when all four formulas are empty, and ok when each one is valid or
  // empty; for example, curves 1, 2 and 4 valid with curve 3 empty gives ok.
  Frame->SetPenColor(allEmpty ? kCompileEmpty : allUsable ? kCompileOk : kCompileError);
}

TChartSeries* TPXMultiTimeChart::CurveSeries(int curve) const {
  switch (curve) {
    case 1: return Series1;
    case 2: return Series2;
    case 3: return Series3;
    case 4: return Series4;
    default: return nullptr;
  }
}

TPXElement* TPXMultiTimeChart::CurveInstrument(int curve) const {
  switch (curve) {
    // Curve 1's instrument is the chart itself, so the const this is handed out as mutable.
    case 1: return const_cast<TPXMultiTimeChart*>(this);
    case 2: return Child2;
    case 3: return Child3;
    case 4: return Child4;
    default: return nullptr;
  }
}

bool* TPXMultiTimeChart::activeFlag(int curve) {
  switch (curve) {
    case 1: return &Source1Active;
    case 2: return &Source2Active;
    case 3: return &Source3Active;
    case 4: return &Source4Active;
    default: return nullptr;
  }
}

void TPXMultiTimeChart::SetCurveSource(int curve, std::string text) {
  // Curve 1 is the chart's own formula and goes through SetSource; the other curves are cut to
  // kMaxSource and then checked again through SourceChanged.
  if (curve == 1) {
    SetSource(std::move(text));
    return;
  }
  TPXElement* child = CurveInstrument(curve);
  if (!child) return;
  child->Source = CutText(text, kMaxSource);
  SourceChanged();
  RefreshEditComp();
}

void TPXMultiTimeChart::SetCurveActive(int curve, bool value) {
  bool* flag = activeFlag(curve);
  if (!flag) return;
  *flag = value;
  // A hidden curve goes on receiving points; it only is not drawn.
  CurveSeries(curve)->Visible = value;
  Chart->PointsChanged();
  RefreshEditComp();
}

void TPXMultiTimeChart::SetCurveColor(int curve, uint32_t value) {
  TChartSeries* s = CurveSeries(curve);
  if (!s) return;
  s->Color = value;
  Chart->PointsChanged();
  RefreshEditComp();
}

TPXElement* CreateMultiTimeChart(QWidget* sheet) { return new TPXMultiTimeChart(sheet); }

TFLSet& BuildMultiTimeChartSection(TFileLoad& loader, QWidget* sheet) {
  using T = TPXMultiTimeChart;
  // The QPointer turns null once the sheet is destroyed, so the creator then makes nothing instead
  // of using a dead parent.
  QPointer<QWidget> guard(sheet);
  TFLSet& set = loader.NewSet("PXMULTITIMECHART", [guard]() -> TFLObject* {
    return guard ? CreateMultiTimeChart(guard) : nullptr;
  });
  set.Add<TFLEString>("denom", &T::GetDenom, &T::SetDenom);
  set.Add<TFLEString>("source1", &T::GetSource, &T::SetSource);
  set.Add<TFLEString>("source2", &T::GetSource2, &T::SetSource2);
  set.Add<TFLEString>("source3", &T::GetSource3, &T::SetSource3);
  set.Add<TFLEString>("source4", &T::GetSource4, &T::SetSource4);
  set.Add<TFLEString>("unit", &T::GetUnit, &T::SetUnit);
  AddPlaceEntries<T>(set);
  set.Add<TFLEBool>("showName", &T::GetShowName, &T::SetShowName);
  set.Add<TFLEBool>("showUnit", &T::GetShowUnit, &T::SetShowUnit);
  set.Add<TFLEBool>("source1Active", &T::GetSource1Active, &T::SetSource1Active);
  set.Add<TFLEBool>("source2Active", &T::GetSource2Active, &T::SetSource2Active);
  set.Add<TFLEBool>("source3Active", &T::GetSource3Active, &T::SetSource3Active);
  set.Add<TFLEBool>("source4Active", &T::GetSource4Active, &T::SetSource4Active);
  AddChartScaleEntries(set);
  set.Add<TFLEColor>("curve1Color", &T::GetCurve1Color, &T::SetCurve1Color);
  set.Add<TFLEColor>("curve2Color", &T::GetCurve2Color, &T::SetCurve2Color);
  set.Add<TFLEColor>("curve3Color", &T::GetCurve3Color, &T::SetCurve3Color);
  set.Add<TFLEColor>("curve4Color", &T::GetCurve4Color, &T::SetCurve4Color);
  AddFrameEntries<T>(set);
  AddChartLegendEntry(set);
  // Registers the set under the kind number, which ties this class to its project-file section.
  SetClassFileLoadSet(T::kKindNumber, &set);
  return set;
}
