#pragma once

#include "uChartExport.h"
#include "uChartView.h"
#include "uCompareTimer.h"
#include "uPXControls.h"
#include "project/uDiskJob.h"

#include <QLabel>
#include <QPointer>
#include <QProgressDialog>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QContextMenuEvent;
class QMenu;
class QTimer;

class TFileLoad;
class TFLSet;

// What the one-curve and the four-curve time chart share: the chart, the
// caption, the sampling timer, the axis ranges with their span-keeping
// rules, the page-wise scrolling of the time axis after each drain, and the
// chart's menu in run mode (picture, data, hold, legend).
//
// Paging follows the time of the newest sample, not the count of samples
// times the period: the timer's period is rounded to whole milliseconds and
// every reconnection starts a new period, so the count runs away from the
// clock. The window goes straight to the page that holds the newest sample,
// however many pages lie between. While the chart is zoomed or held, the
// window stays and PendingShift tells how far it is behind; it catches up at
// once when the view is live again.
//
// Every connection begins a new run of the curves: they are not joined across
// the time the chart was not sampling, and the run knows the wall-clock time
// of its samples.
//
// Threads: the sampler of a derived class runs on the scheduler thread that
// serves Timer (one for every chart) and touches only SampleTime, DutyCycle
// (read), the pending values (read), its hand-over and Changed, all atomics
// or made for it. Saving the data runs on a thread of its own (a TDiskJob)
// on a snapshot of the points, which it owns together with its file and
// cancel flag. Everything else runs on the GUI thread. Destruction takes the
// timer off the scheduler before anything it touches goes, and cancels the
// saving.
class TPXTimeChartBase : public TPXElement {
  Q_OBJECT
 public:
  static constexpr double kMinDutyCycle = 0.01;
  static constexpr double kMaxDutyCycle = 60;
  static constexpr std::size_t kMaxUnit = 10;
  static constexpr uint32_t kBackground = 0xF0F0F0;

  ~TPXTimeChartBase() override;

  // Shown texts, translated where they are shown.
  static constexpr const char* kSaveImageText = QT_TRANSLATE_NOOP("TPXTimeChartBase", "Bild speichern…");
  static constexpr const char* kSaveDataText = QT_TRANSLATE_NOOP("TPXTimeChartBase", "Daten speichern…");
  static constexpr const char* kHoldText = QT_TRANSLATE_NOOP("TPXTimeChartBase", "Anhalten");
  static constexpr const char* kResumeText = QT_TRANSLATE_NOOP("TPXTimeChartBase", "Weiter");
  static constexpr const char* kLegendText = QT_TRANSLATE_NOOP("TPXTimeChartBase", "Legende");
  static constexpr const char* kSavingText = QT_TRANSLATE_NOOP("TPXTimeChartBase", "Daten werden gespeichert…");
  static constexpr const char* kCancelText = QT_TRANSLATE_NOOP("TPXTimeChartBase", "Abbrechen");
  // The head of the exported time column: file contents, never translated,
  // like the curves' fallback names there.
  static constexpr const char* kTimeColumn = "Zeit in s";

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
  bool GetLegend() const { return Legend; }
  void SetLegend(bool value);

  // The tick period StreamStart gives the timer: DutyCycle in milliseconds,
  // halves rounded to the even neighbour.
  int32_t TimerInterval() const;
  // A timer on another clock, for tests; only while not streaming.
  void UseTickClock(std::shared_ptr<TTickClock> clock);

  // The view stays where it is while sampling goes on; ending the hold (or
  // a zoom) goes to the page of the newest sample.
  void Hold() { Chart->SetHeld(true); }
  void Resume() { Chart->Resume(); }
  // The chart as shown, as a PNG file; false when it cannot be written.
  [[nodiscard]] bool SaveImage(const QString& fileName);
  // Every kept sample as a line of the time and each curve's value, after
  // "sep=;" and a line naming the columns, fields ended by ";", numbers with
  // the program's decimal separator, lines ended by CR LF: the recorder's
  // csv layout. False when the file cannot be written. Runs on the calling
  // thread.
  [[nodiscard]] bool SaveData(const QString& fileName);
  // The same in the background: the samples kept now go to the file on a
  // thread of its own while sampling goes on, with a progress dialog that
  // can cancel it; a failure is reported in a message box. False (and
  // nothing started) while a saving of this chart runs.
  //
  // A target that stops taking data (a hung share, a pipe nobody reads)
  // holds up "Abbrechen" and the chart's end (deleting it, "Neu", "Öffnen",
  // closing the window) for at most kSavingPatience. The saving is then
  // left to finish or fail on its own with its data and file, listed by
  // ChartSavingsLeftBehind while it hangs; it removes its temporary file
  // when it ends and never keeps the process alive.
  bool StartSaveData(const QString& fileName);
  bool SavingData() const { return m_exportJob != nullptr; }
  static constexpr std::chrono::milliseconds kSavingPatience{1000};
  // The progress dialog of the saving, while it runs.
  QProgressDialog* SavingProgress() const { return m_progress; }
  // The menu a right click in run mode opens (the edit layer covers the
  // chart in edit mode, so there the click never gets here).
  QMenu* MakeContextMenu(QWidget* parent);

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
  // The legend in the plot area; written to the project only when on.
  bool Legend = false;
  int NameHeight = 0;

 protected:
  TPXTimeChartBase(QWidget* parent, int kindNumber, const char* classTag);

  // The timer's handler, on the scheduler thread; installed on every timer
  // this chart makes.
  virtual void Sample(int64_t elapsedMs) = 0;
  // Moves the waiting samples into the curves; false when none waited.
  virtual bool DrainSamples() = 0;
  virtual void ClearPoints() = 0;
  // Waiting samples into the curves, then the time axis scrolls by a page
  // where the newest sample has passed its end.
  void DrainAndScroll();
  // The drain of UpdateDisplay: DrainAndScroll, paced where it would begin a
  // chunk of points. Charts sampling in step begin their chunks in the same
  // refresh (thousands at the first samples and again each time the chunks
  // fill), and taking that much memory at once holds the window for a
  // tenth of a second or more. So all charts together spend at most
  // ChunkBudgetUs per kChunkSlotMs on drains that begin a chunk (and a turn
  // of the held-back drains no more than that); a chart over the allowance
  // drains on a later turn of the event loop, in the order the charts were
  // held back, and at once when its hand-over is half full, so that no
  // sample is lost for the pacing.
  void PacedDrainAndScroll();
  static constexpr int64_t kChunkSlotMs = 10;
  // Samples waiting in the hand-over.
  virtual int32_t SamplesWaiting() const = 0;

 public:
  // The allowance per slot (GUI thread); tests make it small to see charts
  // held back.
  static inline int64_t ChunkBudgetUs = 4000;

 protected:
  // Shows `caption` above the chart, or hides the caption line.
  void ShowCaptionLine(bool shown, const std::string& caption);
  // Ends the sampling thread; derived classes run it first in their
  // destructors, before their hand-over and curves go.
  void StopSampling();
  // Gives each curve its formula as name, for the read-out and the data.
  virtual void NameCurves() = 0;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void makeTimer(std::shared_ptr<TTickClock> clock);
  void applyTimeExtent();
  void applyValueExtent();
  // To the page of the newest sample, or how far behind it the frozen view
  // is kept (PendingShift).
  void followNewest();
  // Pages from the present one forward to the first whose end reaches `t`.
  double pagesTo(double t) const;
  void showPage(double page);
  // The view is live again after a zoom or a hold.
  void resumed();
  // Asks for a file name with the platform's dialog; empty when cancelled.
  QString askFileName(const QString& caption, const QString& suffix, const QString& filter);
  void saveImageAsked();
  void saveDataAsked();
  // The data of the moment, ready to be written.
  std::unique_ptr<TChartCsvExport> makeExport() const;
  // Follows the saving on the GUI thread; reports it once it has ended, or
  // leaves it behind once it has not ended kSavingPatience after a cancel.
  void followSaving();
  // Cancels a running saving and waits for it up to kSavingPatience.
  void stopSaving();
  // Lets a saving that does not end go on alone.
  void leaveSavingBehind();
  // The wall-clock time now, in seconds since the epoch.
  static double wallNow();

  // The page shown: the configured range moved by this many spans.
  double m_page = 0;
  // Waiting in the queue of held-back drains.
  bool m_drainHeld = false;
  friend struct TChunkPacing;

  // Shared with the job, which may outlive the chart.
  std::shared_ptr<TChartCsvExport> m_export;
  std::unique_ptr<TDiskJob> m_exportJob;
  QString m_exportName;
  // When the saving was cancelled, while it has not ended since.
  std::chrono::steady_clock::time_point m_exportCancelled{};
  QPointer<QProgressDialog> m_progress;
  QTimer* m_exportFollow = nullptr;
  // Why the last picture could not be written.
  int m_imageErrno = 0;
};

// One line per saving of chart data still hanging in the system after it
// was cancelled or its chart went; a line goes when its saving ends.
QStringList ChartSavingsLeftBehind();
// Called on the GUI thread whenever ChartSavingsLeftBehind changed, so the
// window can show it. Installed at start-up; needs the application object.
void SetChartSavingHook(std::function<void()> hook);

// How the chart menu asks for a file name; the platform's save dialog
// unless a test puts its own answer in (nullptr goes back to the dialog).
using TChartFileQuestion = std::function<QString(QWidget* parent, const QString& caption, const QString& name,
                                                 const QString& filter)>;
void SetChartFileQuestion(TChartFileQuestion question);
// How the chart tells of a failure; a message box unless a test puts its
// own in (nullptr goes back to the box).
using TChartMessage = std::function<void(QWidget* parent, const QString& text)>;
void SetChartMessage(TChartMessage message);
// The project's directory (with its trailing separator, or empty), where
// the chart's save dialogs start until the user picks another folder.
// Installed at start-up; GUI thread.
void SetChartProjectDir(std::function<std::string()> projectDir);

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
  int32_t SamplesWaiting() const override { return HandOver.Waiting(); }
  void ClearPoints() override;
  void NameCurves() override;
};

// The creator the palette, the loader and the clipboard use.
// The period, ranges, divisions and the two background colours, as both
// charts' sections write them.
void AddChartScaleEntries(TFLSet& set);
// The legend, last in both charts' sections and written only when it is on.
void AddChartLegendEntry(TFLSet& set);

TPXElement* CreateTimeChart(QWidget* sheet);
// Builds the class's project-file section "PXTIMECHART" in `loader`; its
// creator makes charts on `sheet` (none once the sheet is gone).
TFLSet& BuildTimeChartSection(TFileLoad& loader, QWidget* sheet);
