#pragma once

#include "uPXTimeChart.h"

#include <array>
#include <cstdint>
#include <string>

class TFileLoad;
class TFLSet;

// Records four formulas at the sampling period and draws them as four curves
// over a shared time axis. The first curve reads the chart's own input; the
// other three read hidden curve instruments (Child2 .. Child4) that the chart
// owns and that take part in the recalculation like any instrument.
//
// Threads: as for the time chart; the sampler also reads the pending values
// of the three curve instruments, each as one atomic value.
class TPXMultiTimeChart : public TPXTimeChartBase {
  Q_OBJECT
 public:
  static constexpr int kKindNumber = 4;
  static constexpr int kCurves = 4;
  static constexpr std::array<uint32_t, kCurves> kCurveColors{0x1C46F0, 0x926221, 0x0F8815, 0x4E34A7};

  struct TSample {
    double X;  // elapsed seconds
    double Y[kCurves];
  };

  explicit TPXMultiTimeChart(QWidget* parent);
  // Ends the sampling thread, then takes the curve instruments with it.
  ~TPXMultiTimeChart() override;

  // Clears Changed, then drains and scrolls. The sampler sets Changed with
  // every sample, so samples never wait for the first curve's input.
  void UpdateDisplay() override;
  void UpdateCaption() override;
  void ShowCompileState() override;

  // Curve k (1 .. 4): its input, whether it is shown, its colour.
  std::string GetSource2() const { return Child2->Source; }
  void SetSource2(std::string text) { SetCurveSource(2, std::move(text)); }
  std::string GetSource3() const { return Child3->Source; }
  void SetSource3(std::string text) { SetCurveSource(3, std::move(text)); }
  std::string GetSource4() const { return Child4->Source; }
  void SetSource4(std::string text) { SetCurveSource(4, std::move(text)); }
  bool GetSource1Active() const { return Source1Active; }
  void SetSource1Active(bool value) { SetCurveActive(1, value); }
  bool GetSource2Active() const { return Source2Active; }
  void SetSource2Active(bool value) { SetCurveActive(2, value); }
  bool GetSource3Active() const { return Source3Active; }
  void SetSource3Active(bool value) { SetCurveActive(3, value); }
  bool GetSource4Active() const { return Source4Active; }
  void SetSource4Active(bool value) { SetCurveActive(4, value); }
  uint32_t GetCurve1Color() const { return Series1->Color; }
  void SetCurve1Color(uint32_t value) { SetCurveColor(1, value); }
  uint32_t GetCurve2Color() const { return Series2->Color; }
  void SetCurve2Color(uint32_t value) { SetCurveColor(2, value); }
  uint32_t GetCurve3Color() const { return Series3->Color; }
  void SetCurve3Color(uint32_t value) { SetCurveColor(3, value); }
  uint32_t GetCurve4Color() const { return Series4->Color; }
  void SetCurve4Color(uint32_t value) { SetCurveColor(4, value); }

  void SetCurveSource(int curve, std::string text);
  void SetCurveActive(int curve, bool value);
  void SetCurveColor(int curve, uint32_t value);
  TChartSeries* CurveSeries(int curve) const;
  TPXElement* CurveInstrument(int curve) const;

  // The sampler, as the timer thread calls it.
  void Sample(int64_t elapsedMs) override;

  TChartSeries* Series1 = nullptr;
  TChartSeries* Series2 = nullptr;
  TChartSeries* Series3 = nullptr;
  TChartSeries* Series4 = nullptr;
  TPXElement* Child2 = nullptr;
  TPXElement* Child3 = nullptr;
  TPXElement* Child4 = nullptr;
  bool Source1Active = true;
  bool Source2Active = true;
  bool Source3Active = true;
  bool Source4Active = true;
  // The four curves share the chart's points: one time column, four value
  // columns.
  TChartPoints* Points = nullptr;
  const TChartCurve* PointSource1 = nullptr;
  const TChartCurve* PointSource2 = nullptr;
  const TChartCurve* PointSource3 = nullptr;
  const TChartCurve* PointSource4 = nullptr;
  THandOver<TSample> HandOver;

 protected:
  bool DrainSamples() override;
  int32_t SamplesWaiting() const override { return HandOver.Waiting(); }
  void ClearPoints() override;
  void NameCurves() override;

 private:
  TPXElement* makeCurveInstrument(const char* classTag, const char* source);
  bool* activeFlag(int curve);
};

TPXElement* CreateMultiTimeChart(QWidget* sheet);
// Builds the class's project-file section "PXMULTITIMECHART" in `loader`.
TFLSet& BuildMultiTimeChartSection(TFileLoad& loader, QWidget* sheet);
