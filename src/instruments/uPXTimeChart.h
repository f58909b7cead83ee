#pragma once

#include "uChartView.h"
#include "uCompareTimer.h"
#include "uPXControls.h"

#include <QLabel>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class TFileLoad;
class TFLSet;

// What the one-curve and the four-curve time chart share: the chart, the
// caption, the sampling timer, the axis ranges with their span-keeping
// rules, and the page-wise scrolling of the time axis after each drain.
//
// Threads: the sampler of a derived class runs on Timer's thread and touches
// only SampleTime, DutyCycle (read), the pending values (read), its hand-over
// and Changed, all atomics or made for it. Everything else runs on the GUI
// thread. Destruction ends the timer thread before anything it touches goes.
class TPXTimeChartBase : public TPXElement {
  Q_OBJECT
 public:
  static constexpr double kMinDutyCycle = 0.01;
  static constexpr double kMaxDutyCycle = 60;
  static constexpr std::size_t kMaxUnit = 10;
  static constexpr uint32_t kBackground = 0xF0F0F0;

  ~TPXTimeChartBase() override;

  void ResetValue() override;
  void StreamStart() override;
  void StreamStop() override;
  void SourceChanged() override;
  void ElementResize() override;
  TPXElement* Duplicate() override;
  void SetBckGndColor(uint32_t C) override;

  double GetDutyCycle() const { return DutyCycle; }
  void SetDutyCycle(double value);
  double GetScaleTMin() const { return ScaleTMin; }
  void SetScaleTMin(double value);
  double GetScaleTMax() const { return ScaleTMax; }
  void SetScaleTMax(double value);
  double GetScaleYMin() const { return ScaleYMin; }
  void SetScaleYMin(double value);
  double GetScaleYMax() const { return ScaleYMax; }
  void SetScaleYMax(double value);
  int GetSpacingX() const { return Chart->IntervalsX(); }
  void SetSpacingX(int value);
  int GetSpacingY() const { return Chart->IntervalsY(); }
  void SetSpacingY(int value);
  uint32_t GetCurveBackColor() const { return Chart->PlotColor(); }
  void SetCurveBackColor(uint32_t value);
  std::string GetUnit() const { return Unit; }
  void SetUnit(std::string value);
  bool GetShowName() const { return ShowName; }
  void SetShowName(bool value);
  bool GetShowUnit() const { return ShowUnit; }
  void SetShowUnit(bool value);

  // The tick period StreamStart gives the timer: DutyCycle in milliseconds,
  // halves rounded to the even neighbour.
  int32_t TimerInterval() const;
  // A timer on another clock, for tests; only while not streaming.
  void UseTickClock(std::shared_ptr<TTickClock> clock);

  TChartView* Chart = nullptr;
  QLabel* NameLabel = nullptr;
  std::atomic<double> DutyCycle{0.2};
  // Written by the sampler; reset by ResetValue while no tick runs.
  std::atomic<double> SampleTime{0};
  double ScaleTMin = 0;
  double ScaleTMax = 20;
  double TimeSpan = 20;
  double PendingShift = 0;
  double ScaleYMin = 0;
  double ScaleYMax = 10;
  double ValueSpan = 10;
  std::unique_ptr<TCompareTimer> Timer;
  std::string Unit;
  bool ShowName = false;
  bool ShowUnit = false;
  int NameHeight = 0;

 protected:
  TPXTimeChartBase(QWidget* parent, int kindNumber, const char* classTag);

  // The timer thread's handler; installed on every timer this chart makes.
  virtual void Sample(int64_t elapsedMs) = 0;
  // Moves the waiting samples into the curves; false when none waited.
  virtual bool DrainSamples() = 0;
  virtual void ClearPoints() = 0;
  // The drain of UpdateDisplay: waiting samples into the curves, then the
  // time axis scrolls by a page where the newest sample has passed its end.
  void DrainAndScroll();
  // Shows `caption` above the chart, or hides the caption line.
  void ShowCaptionLine(bool shown, const std::string& caption);
  // Ends the sampling thread; derived classes run it first in their
  // destructors, before their hand-over and curves go.
  void StopSampling();

 private:
  void makeTimer(std::shared_ptr<TTickClock> clock);
  void applyTimeExtent();
  void applyValueExtent();
  void shiftTimeExtent(double by);
  // Pages that passed while the user had zoomed in, once the zoom is undone.
  void zoomUndone();
};

// Records the value of its input formula at the sampling period and draws it
// over time, scrolling the time axis page by page.
class TPXTimeChart : public TPXTimeChartBase {
  Q_OBJECT
 public:
  static constexpr int kKindNumber = 3;
  static constexpr uint32_t kCurveColor = 0x1C46F0;

  struct TSample {
    double X;  // elapsed seconds
    double Y;
  };

  explicit TPXTimeChart(QWidget* parent);
  ~TPXTimeChart() override;

  // Drains and scrolls; Changed stays set (the sampler sets it too), so the
  // refresh pass comes back on every tick that has samples waiting.
  void UpdateDisplay() override;
  void UpdateCaption() override;

  bool GetShowSource() const { return ShowSource; }
  void SetShowSource(bool value);
  uint32_t GetCurveColor() const { return Series->Color; }
  void SetCurveColor(uint32_t value);

  // The sampler, as the timer thread calls it.
  void Sample(int64_t elapsedMs) override;

  TChartSeries* Series = nullptr;
  TChartPoints* PointSource = nullptr;
  THandOver<TSample> HandOver;
  bool ShowSource = false;

 protected:
  bool DrainSamples() override;
  void ClearPoints() override;
};

// The creator the palette, the loader and the clipboard use.
// The period, ranges, divisions and the two background colours, as both
// charts' sections write them.
void AddChartScaleEntries(TFLSet& set);

TPXElement* CreateTimeChart(QWidget* sheet);
// Builds the class's project-file section "PXTIMECHART" in `loader`; its
// creator makes charts on `sheet` (none once the sheet is gone).
TFLSet& BuildTimeChartSection(TFileLoad& loader, QWidget* sheet);
