// The editing layer over a full screen of 1 000 mixed instruments on a
// 1920 x 1080 sheet: entering edit mode with the layer painted once, and one
// step of dragging a marked instrument with its repaint. Mouse input goes
// through the window, so it lands where a real pointer's would.

#include "editing/uEditMode.h"
#include "editing/uRunSheet.h"
#include "instruments/uPXAnalogDisp.h"
#include "instruments/uPXButton.h"
#include "instruments/uPXNumericDisp.h"
#include "instruments/uPXRemoteLabel.h"
#include "instruments/uPXStringSend.h"
#include "instruments/uPXled.h"
#include "project/uFileLoader.h"
#include "protocol/uConvert.h"

#include <QApplication>
#include <QTest>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kInstruments = 1000;
constexpr int kColumns = 40;

// Six kinds in turn on a grid of 47 x 42 pixel cells, each instrument 80 x 50:
// neighbours overlap as on a crowded dashboard.
struct TEditSheet {
  TEditSheet() {
    SetDecimalSeparator(',');
    sheet = std::make_unique<TRunSheet>();
    sheet->resize(1920, 1080);
    panel = new TEditPanel(sheet.get());
    QWidget* area = sheet->SheetArea();
    // The sections the undo stack keeps deleted instruments in.
    BuildAnalogDispSection(sections, area);
    BuildNumericDispSection(sections, area);
    BuildLedSection(sections, area);
    BuildRemoteLabelSection(sections, area);
    BuildButtonSection(sections, area);
    BuildStringSendSection(sections, area);
    for (int i = 0; i < kInstruments; ++i) {
      TPXElement* e = nullptr;
      switch (i % 6) {
        case 0: e = CreateAnalogDisp(area); break;
        case 1: e = CreateNumericDisp(area); break;
        case 2: e = CreateLed(area); break;
        case 3: e = CreateRemoteLabel(area); break;
        case 4: e = CreateButton(area); break;
        default: e = CreateStringSend(area); break;
      }
      std::string source = std::to_string(1 + i % 999);
      source.insert(source.begin(), '#');
      e->SetSource(source);
      e->SetLeft((i % kColumns) * 47);
      e->SetTop((i / kColumns) * 42);
      e->SetWidth(80);
      e->SetHeight(50);
      elements.push_back(e);
    }
    sheet->show();
    (void)QTest::qWaitForWindowExposed(sheet.get());
    QApplication::processEvents();
  }
  ~TEditSheet() {
    sheet.reset();
    DisplayList().clear();
  }

  void enterEdit() {
    panel->RefreshAll();
    sheet->SetEditColour();
    panel->SetEditMode(true);
  }
  // The measured steps are functions of their own, so that a profiler can
  // count them alone (callgrind --toggle-collect='*enterEditAndPaint*').
  [[gnu::noinline]] void enterEditAndPaint() {
    enterEdit();
    QApplication::processEvents();
  }
  [[gnu::noinline]] static void dragStep(QWindow* window, QPoint to) {
    QTest::mouseMove(window, to);
    QApplication::processEvents();
  }
  void enterRun() {
    sheet->SetRunColour();
    panel->SetEditMode(false);
  }
  // Window coordinates of a point on the sheet.
  QPoint onWindow(QPoint sheetPoint) const { return sheet->SheetArea()->mapTo(sheet.get(), sheetPoint); }

  TFileLoad sections;
  std::unique_ptr<TRunSheet> sheet;
  TEditPanel* panel = nullptr;
  std::vector<TPXElement*> elements;
};

void BM_EnterEditModeAndPaint(benchmark::State& state) {
  TEditSheet s;
  for (auto _ : state) {
    state.PauseTiming();
    s.enterRun();
    QApplication::processEvents();
    state.ResumeTiming();
    s.enterEditAndPaint();
  }
}
BENCHMARK(BM_EnterEditModeAndPaint)->Unit(benchmark::kMillisecond);

// The instrument in the middle of the grid, pressed and held: each step moves
// its picture 10 pixels right or back, and the layer repaints.
void BM_DragMarkedOneStep(benchmark::State& state) {
  TEditSheet s;
  s.enterEdit();
  QApplication::processEvents();
  TPXElement* e = s.elements[static_cast<std::size_t>(12 * kColumns + 20)];
  const QPoint grip = s.onWindow(e->pos() + QPoint(20, 20));  // a spot no later neighbour covers
  QWindow* window = s.sheet->windowHandle();
  QTest::mousePress(window, Qt::LeftButton, {}, grip);
  QApplication::processEvents();
  if (s.panel->QtyMarked() != 1) state.SkipWithError("the press marked nothing");
  int step = 0;
  for (auto _ : state) {
    TEditSheet::dragStep(window, grip + QPoint((++step % 2) * 10, 0));
  }
  QTest::mouseRelease(window, Qt::LeftButton, {}, grip);
  QApplication::processEvents();
}
BENCHMARK(BM_DragMarkedOneStep)->Unit(benchmark::kMicrosecond);

// A hundred marked instruments (five rows of the grid's middle) dragged
// together, with the grid and the snapping to the 900 others on. Each step
// moves their pictures 10 pixels further right, so every step uncovers
// instruments not shown before; after the argument's number of steps the
// drag is let go where it began (untimed) and a new one starts, whose first
// step pays for taking the pictures and the places to snap to. With 1, only
// first steps are timed.
void BM_DragHundredMarkedOneStep(benchmark::State& state) {
  TEditSheet s;
  s.enterEdit();
  s.panel->SetGrid(true);
  QApplication::processEvents();
  for (int row = 10; row < 15; ++row)
    for (int column = 10; column < 30; ++column)
      s.panel->MarkComp(s.elements[static_cast<std::size_t>(row * kColumns + column)]->EditComp);
  TPXElement* e = s.elements[static_cast<std::size_t>(12 * kColumns + 20)];
  const QPoint grip = s.onWindow(e->pos() + QPoint(20, 20));
  QWindow* window = s.sheet->windowHandle();
  const int stepsPerDrag = static_cast<int>(state.range(0));
  int step = stepsPerDrag;
  for (auto _ : state) {
    if (step == stepsPerDrag) {
      state.PauseTiming();
      QTest::mouseRelease(window, Qt::LeftButton, {}, grip);
      QApplication::processEvents();
      QTest::mousePress(window, Qt::LeftButton, {}, grip);
      QApplication::processEvents();
      if (s.panel->QtyMarked() != 100) state.SkipWithError("the press did not keep the hundred marks");
      step = 0;
      state.ResumeTiming();
    }
    TEditSheet::dragStep(window, grip + QPoint(++step * 10, 0));
  }
  QTest::mouseRelease(window, Qt::LeftButton, {}, grip);
  QApplication::processEvents();
}
BENCHMARK(BM_DragHundredMarkedOneStep)->Arg(40)->Arg(1)->Unit(benchmark::kMicrosecond);

// All 1 000 instruments marked and deleted, then the delete taken back, or
// taken back and done again: one step of the undo stack each, with the
// sheet's repaint. Only the undo, or only the redo, is timed.
void undoRedoDelete(benchmark::State& state, bool timeUndo) {
  TEditSheet s;
  s.enterEdit();
  QApplication::processEvents();
  for (auto _ : state) {
    state.PauseTiming();
    s.panel->MarkAll();
    s.panel->DeleteMarked();
    QApplication::processEvents();
    if (!ElementList().empty()) state.SkipWithError("the delete left instruments");
    if (timeUndo) state.ResumeTiming();
    s.panel->Undo();
    QApplication::processEvents();
    if (timeUndo) state.PauseTiming();
    if (!timeUndo) {
      state.ResumeTiming();
      s.panel->Redo();
      QApplication::processEvents();
      state.PauseTiming();
      s.panel->Undo();
      QApplication::processEvents();
    }
    if (static_cast<int>(ElementList().size()) != kInstruments) state.SkipWithError("the undo did not bring all back");
    s.panel->ClearMarks();
    state.ResumeTiming();
  }
}
void BM_UndoDeleteThousand(benchmark::State& state) { undoRedoDelete(state, true); }
void BM_RedoDeleteThousand(benchmark::State& state) { undoRedoDelete(state, false); }
BENCHMARK(BM_UndoDeleteThousand)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RedoDeleteThousand)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
