// Mouse input goes through the window like a real pointer, so presses land on
// the topmost picture and a pressed picture keeps the pointer while dragged.
#define QTEST_QPA_MOUSE_HANDLING

#include "editing/uEditMode.h"

#include "../common/ShownText.h"
#include "InstrumentTestUtil.h"
#include "editing/uRunSheet.h"
#include "instruments/uPXNumericDisp.h"
#include "instruments/uPXStringSend.h"
#include "protocol/uConvert.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

// Counts the key presses that reach a widget, i.e. those the sheet passed on.
struct TKeySpy : QObject {
  int presses = 0;
  // Returning false lets every key go on to the widget, so the spy only counts and never takes a
  // key away from the sheet's own handling.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) ++presses;
    return false;
  }
};

// Each test gets a fresh 800x600 sheet, shown and exposed, with the layer in edit mode. The hooks
// record each listing shown in `shown` and each listing hidden in `hidden`, so tests compare
// against counts taken just before the step they check.
class TEditPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDecimalSeparator(',');
    sheet = std::make_unique<TRunSheet>();
    sheet->resize(800, 600);
    panel = new TEditPanel(sheet.get());
    // Pasting copies through the class's file section.
    BuildNumericDispSection(loader, sheet->SheetArea());
    // The first hook receives the element whose listing opens and the second counts every hide;
    // tests clear `shown` or note `hidden` before acting, because earlier clicks also call these
    // hooks.
    panel->SetListingHooks([this](TPXElement* e) { shown.push_back(e); }, [this] { ++hidden; });
    sheet->show();
    // The window must be exposed before any mouse input, since presses go through the window at
    // sheet coordinates; an ASSERT here ends the test before its body runs.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
    // Edit mode is switched on last, so the layer covers the sheet that is already shown.
    panel->SetEditMode(true);
  }
  // The popup menus are hidden before the sheet goes, because tests leave them open. The global
  // lists are emptied after the sheet is destroyed, so the next test starts with no instruments
  // and no loaded class sections.
  void TearDown() override {
    sheet->PopupMenu1->hide();
    sheet->PopupMenu2->hide();
    sheet.reset();
    DisplayList().clear();
    ForgetClassFileLoadSets();
  }

  // Makes a numeric display on the sheet area at the given place and size, reading "#5" unless
  // told otherwise; the default size is 100x40.
  TPXNumericDisp* add(int left, int top, int w = 100, int h = 40, const char* source = "#5") {
    auto* d = static_cast<TPXNumericDisp*>(CreateNumericDisp(sheet->SheetArea()));
    d->SetSource(source);
    d->SetLeft(left);
    d->SetTop(top);
    d->SetWidth(w);
    d->SetHeight(h);
    return d;
  }

  // Centre of the instrument in sheet coordinates, for example (59, 29) for one added at (10, 10)
  // with the default 100x40, because QRect's right and bottom are inclusive: (10+109)/2 and
  // (10+49)/2.
  static QPoint centre(const TPXElement* e) { return e->geometry().center(); }

  TFileLoad loader;

  // Positions are given in the layer's coordinates, which are the sheet's.
  void press(QPoint at, Qt::KeyboardModifiers mods = {}, Qt::MouseButton b = Qt::LeftButton) {
    QTest::mousePress(panel, b, mods, at);
  }
  void moveTo(QPoint at) { QTest::mouseMove(panel, at); }
  void release(QPoint at, Qt::KeyboardModifiers mods = {}, Qt::MouseButton b = Qt::LeftButton) {
    QTest::mouseRelease(panel, b, mods, at);
  }
  // Press and release at one point move nothing, so this stays below the drag threshold and counts
  // as a click.
  void click(const TPXElement* e, Qt::KeyboardModifiers mods = {}) {
    press(centre(e), mods);
    release(centre(e), mods);
  }
  // The focus is put on the scroll box first, since that is where the keys are sent and where the
  // key spies in the tests are installed.
  void key(int k, Qt::KeyboardModifiers mods = {}) {
    sheet->ScrollBox1->setFocus();
    QTest::keyClick(sheet->ScrollBox1, static_cast<Qt::Key>(k), mods);
  }
  // True when the instrument's picture is in the layer's list of marked pictures; that list is
  // kept in the order of marking.
  bool marked(const TPXElement* e) const {
    const auto& m = panel->MarkedComps();
    return std::find(m.begin(), m.end(), e->EditComp) != m.end();
  }

  TTestReceivePath path;
  std::unique_ptr<TRunSheet> sheet;
  TEditPanel* panel = nullptr;
  std::vector<TPXElement*> shown;
  int hidden = 0;
};

TEST_F(TEditPanelTest, sheetHasItsNamedControlsAndMenus) {
  EXPECT_EQ(sheet->ScrollBox1->objectName(), "ScrollBox1");
  EXPECT_EQ(panel->objectName(), "EditPanel");
  EXPECT_EQ(EditPanel(), panel);
  EXPECT_EQ(sheet->EditPanel(), panel);
  EXPECT_EQ(panel->parentWidget(), sheet->SheetArea());
  const QStringList names{"MenuItem_ToFront", "MenuItem_ToBack", "MenuItem_Line1", "MenuItem_Copy",
                          "MenuItem_Paste"};
  const QStringList texts{"Nach Vorne", "Nach Hinten", "", "Kopieren", "Einfügen"};
  const auto actions = sheet->PopupMenu1->actions();
  // Fourteen entries: five edit entries with a separator at index 2, then a separator, five
  // arranging entries at 6 to 10, a separator at 11, and undo and redo at 12 and 13.
  ASSERT_EQ(actions.size(), 14);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(actions[i]->objectName(), names[i]);
    EXPECT_EQ(actions[i]->text(), texts[i]);
  }
  EXPECT_TRUE(actions[2]->isSeparator());
  // The arranging entries follow, behind a separator.
  EXPECT_TRUE(actions[5]->isSeparator());
  const QStringList arrange{"Ausrichten", "Gleichmäßig verteilen", "Gleiche Breite", "Gleiche Höhe",
                            "Gleiche Größe"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(actions[6 + i]->text(), arrange[i]);
  ASSERT_NE(sheet->MenuAlign, nullptr);
  QStringList aligns;
  for (const QAction* a : sheet->MenuAlign->actions()) aligns << a->text();
  EXPECT_EQ(aligns, QStringList({"Links", "Rechts", "Oben", "Unten", "Horizontal zentriert", "Vertikal zentriert"}));
  QStringList spreads;
  for (const QAction* a : sheet->MenuDistribute->actions()) spreads << a->text();
  EXPECT_EQ(spreads, QStringList({"Horizontal", "Vertikal"}));
  // Undo and redo end both menus, naming no step while there is none.
  EXPECT_TRUE(actions[11]->isSeparator());
  EXPECT_EQ(actions[12], sheet->MenuItem_Undo);
  EXPECT_EQ(actions[13], sheet->MenuItem_Redo);
  EXPECT_EQ(sheet->MenuItem_Undo->text(), "Rückgängig");
  EXPECT_EQ(sheet->MenuItem_Redo->text(), "Wiederholen");
  EXPECT_FALSE(sheet->MenuItem_Undo->isEnabled()) << "nothing done yet";
  const auto actions2 = sheet->PopupMenu2->actions();
  // The empty-sheet menu shares the same undo and redo actions as the picture menu, at indices 2
  // and 3.
  ASSERT_EQ(actions2.size(), 4);
  EXPECT_EQ(actions2[0]->objectName(), "MenuItem_Paste1");
  EXPECT_EQ(actions2[0]->text(), "Einfügen");
  EXPECT_EQ(actions2[2], sheet->MenuItem_Undo);
  EXPECT_EQ(actions2[3], sheet->MenuItem_Redo);
}

TEST_F(TEditPanelTest, sheetColourShowsTheMode) {
  sheet->SetRunColour();
  // The stored value keeps red in its lowest byte, so 0xE9DCD1 is the window colour (209, 220,
  // 233).
  EXPECT_EQ(sheet->SheetColour(), 0xE9DCD1u);
  EXPECT_EQ(sheet->SheetArea()->palette().color(QPalette::Window), QColor(209, 220, 233));
  sheet->SetEditColour();
  EXPECT_EQ(sheet->SheetArea()->palette().color(QPalette::Window), QColor(236, 234, 210));
  // The layer covers the instruments in the sheet's colour.
  TPXNumericDisp* d = add(10, 10);
  const QImage img = sheet->grab().toImage();
  // (500, 500) lies far from the only instrument and shows bare sheet; the pixel just inside the
  // instrument shows the grey frame of its picture.
  EXPECT_EQ(img.pixelColor(500, 500), QColor(236, 234, 210));
  EXPECT_EQ(img.pixelColor(d->x() + 1, d->y() + 1), QColor(0xC0, 0xC0, 0xC0)) << "the picture shows the frame";
}

// The colour changes while the sheet is hidden for a moment; nothing of that
// may show afterwards: the sheet is back where it was, with the focus where it
// was, and the instruments take the new colour too.
TEST_F(TEditPanelTest, changingTheSheetColourKeepsViewAndFocus) {
  // The test starts in run mode, so the colour switches below are checked with the instruments,
  // and not the layer, in front.
  panel->SetEditMode(false);
  // Instruments at 1200 and 2000 make the sheet taller than the view, so a scroll value of 1000 is
  // possible; processing events lets the scroll area take on that size before scrolling.
  TPXNumericDisp* far = add(10, 1200);
  add(10, 2000);
  add(10, 10);
  QApplication::processEvents();
  sheet->ScrollBox1->verticalScrollBar()->setValue(1000);
  // Somewhere else the focus could go.
  (new QLineEdit(sheet.get()))->show();
  sheet->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
  far->setFocusPolicy(Qt::StrongFocus);
  far->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), far);
  // Switching run, edit, run makes every step a real change of colour. After each one the view,
  // the focus and the scroll value must be as before, and the instrument's palette must carry the
  // new colour.
  for (const bool run : {true, false, true}) {
    run ? sheet->SetRunColour() : sheet->SetEditColour();
    const QColor want = ToQColor(run ? TRunSheet::kRunColour : TRunSheet::kEditColour);
    EXPECT_TRUE(sheet->ScrollBox1->isVisible());
    EXPECT_TRUE(far->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), far);
    EXPECT_EQ(sheet->ScrollBox1->verticalScrollBar()->value(), 1000);
    EXPECT_EQ(far->palette().color(QPalette::Window), want) << "instruments inherit the sheet's colour";
  }
  QApplication::processEvents();
  const QImage img = sheet->grab().toImage();
  // The last switch was to run, and (700, 100) lies right of every instrument, so the grab shows
  // the run colour there.
  EXPECT_EQ(img.pixelColor(700, 100), ToQColor(TRunSheet::kRunColour));
}

TEST_F(TEditPanelTest, layerIsOnTopOnlyInEditMode) {
  add(10, 10);
  EXPECT_TRUE(panel->isVisible());
  // The layer stays the last child of the sheet area, which puts it on top, even after an
  // instrument is created after it.
  EXPECT_EQ(sheet->SheetArea()->children().last(), panel) << "a new instrument stays below the layer";
  panel->SetEditMode(false);
  EXPECT_FALSE(panel->isVisible());
  panel->SetEditMode(true);
  EXPECT_TRUE(panel->isVisible());
  EXPECT_EQ(panel->geometry(), sheet->SheetArea()->rect());
}

TEST_F(TEditPanelTest, pictureShowsTheInstrumentAndFollowsItsSettings) {
  TPXNumericDisp* d = add(30, 40, 120, 50);
  TEditComp* c = d->EditComp;
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->Element(), d);
  EXPECT_EQ(c->geometry(), d->geometry());
  // (60, 25) lies well inside the 120x50 picture, away from the frame, so it shows the background.
  // 0x0000FF has red in its lowest byte and turns that spot to (255, 0, 0).
  EXPECT_EQ(c->Picture().pixelColor(60, 25), QColor(255, 255, 255));
  d->SetBckGndColor(0x0000FF);
  EXPECT_EQ(c->Picture().pixelColor(60, 25), QColor(255, 0, 0));
  d->SetWidth(150);
  EXPECT_EQ(c->size().width(), 150);
  // An instrument shown only in edit mode is hidden in run mode; its picture
  // must still follow its settings.
  d->hide();
  // A hidden instrument still refreshes its picture: the new green background shows while the
  // frame at (1, 1) stays grey.
  d->SetBckGndColor(0x00FF00);
  EXPECT_EQ(c->Picture().pixelColor(60, 25), QColor(0, 255, 0));
  EXPECT_EQ(c->Picture().pixelColor(1, 1), QColor(0xC0, 0xC0, 0xC0));
}

TEST_F(TEditPanelTest, partlyExposedPictureIsPaintedAtItsPlace) {
  TPXNumericDisp* d = add(30, 40, 120, 50);
  // A value is shown, so the picture has text in it and a copy taken from the wrong offset would
  // differ.
  d->SetPendingValue(7.5);
  d->UpdateDisplay();
  TEditComp* c = d->EditComp;
  // The layer paints only the part asked for, from the right place.
  const QRect part(70, 10, 45, 30);
  QImage painted(part.size(), QImage::Format_ARGB32_Premultiplied);
  painted.fill(Qt::black);
  // The part (70, 10, 45, 30) in picture coordinates is moved by the picture's position (30, 40)
  // into the layer's coordinates, (100, 50, 45, 30). render draws that region at the image's top
  // left, so the image must equal the same part cut from the picture.
  panel->render(&painted, QPoint(), QRegion(part.translated(c->pos())));
  EXPECT_EQ(painted, c->Picture().copy(part).convertToFormat(painted.format()));
}

TEST_F(TEditPanelTest, pictureOfAnInstrumentNeverShownYetHasItsFrameAndText) {
  // This sheet is never shown. The fixture's layer is replaced by one on it, so the picture is
  // made for an instrument that has never been painted on screen.
  auto layerSheet = std::make_unique<TRunSheet>();  // never shown
  delete panel;
  panel = new TEditPanel(layerSheet.get());
  TPXNumericDisp* d = static_cast<TPXNumericDisp*>(CreateNumericDisp(layerSheet->SheetArea()));
  d->SetPendingValue(123);
  d->UpdateDisplay();
  d->RefreshEditComp();
  const QImage pic = d->EditComp->Picture();
  SavePicture(pic, "unshown-picture");
  EXPECT_EQ(pic.pixelColor(1, 1), QColor(0xC0, 0xC0, 0xC0));
  EXPECT_EQ(pic.pixelColor(10, 10), QColor(255, 255, 255));
  // Counts pixels with lightness below 100 across the whole picture; more than ten means the value
  // text was drawn, not just the white background and the grey frame.
  int dark = 0;
  for (int x = 0; x < pic.width(); ++x)
    for (int y = 0; y < pic.height(); ++y) dark += pic.pixelColor(x, y).lightness() < 100;
  EXPECT_GT(dark, 10) << "the value text is drawn too";
  // The instrument and this layer are removed, and a new layer is put on the fixture's sheet, so
  // TearDown finds the usual set-up; the unshown sheet is freed when layerSheet goes out of scope.
  delete d;
  delete panel;
  panel = new TEditPanel(sheet.get());
}

TEST_F(TEditPanelTest, clickWithoutCtrlLeavesOnlyThatPictureMarkedAndShowsItsListing) {
  TPXNumericDisp* a = add(10, 10);
  TPXNumericDisp* b = add(10, 100);
  TPXNumericDisp* c = add(10, 200);
  click(a);
  click(b, Qt::ControlModifier);
  click(c, Qt::ControlModifier);
  ASSERT_EQ(panel->QtyMarked(), 3);
  // Earlier clicks also opened listings; clearing here leaves only the listing opened by the plain
  // click on b.
  shown.clear();
  click(b);
  EXPECT_EQ(panel->QtyMarked(), 1);
  EXPECT_TRUE(marked(b));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], b);
}

TEST_F(TEditPanelTest, ctrlClickTogglesAMark) {
  TPXNumericDisp* a = add(10, 10);
  TPXNumericDisp* b = add(10, 100);
  click(a);
  const int hiddenBefore = hidden;
  click(b, Qt::ControlModifier);
  EXPECT_EQ(panel->QtyMarked(), 2);
  EXPECT_GT(hidden, hiddenBefore) << "several marked and no listing for several: the listing goes";
  click(a, Qt::ControlModifier);
  ASSERT_EQ(panel->QtyMarked(), 1);
  // With a unmarked, b is the only entry; marking a again appends it, so the list keeps the order
  // of marking.
  EXPECT_EQ(panel->MarkedComps()[0], b->EditComp);
  click(a, Qt::ControlModifier);
  ASSERT_EQ(panel->QtyMarked(), 2);
  EXPECT_EQ(panel->MarkedComps()[1], a->EditComp);
}

TEST_F(TEditPanelTest, markIsATwoPixelRingJustOutsideThePicture) {
  // A name and a source are shown, so the picture has content; the ring is checked against the
  // picture's own frame.
  TPXNumericDisp* a = add(40, 30, 200, 50, "#5+1");
  a->SetDenom("Temp");
  a->SetShowName(true);
  a->SetShowSource(true);
  TPXNumericDisp* b = add(40, 110);
  click(a);
  click(b, Qt::ControlModifier);
  ASSERT_EQ(panel->MarkRings().size(), 2u);
  // The ring is two pixels wide, just outside the picture: a covers x 40..239 and y 30..79, so the
  // ring spans x 38..241 and y 28..81.
  EXPECT_EQ(panel->MarkRings()[0], a->geometry().adjusted(-2, -2, 2, 2));

  const QImage img = sheet->grab().toImage();
  SavePicture(img, "edit-marks");
  const QColor ring(90, 196, 207);
  // Pixels 38 and 39 are the left ring, 241 its outermost right column and 81 its outermost bottom
  // row. Pixel 40 is the picture's frame, and 37 is bare sheet in the edit colour.
  EXPECT_EQ(img.pixelColor(38, 50), ring);
  EXPECT_EQ(img.pixelColor(39, 50), ring);
  EXPECT_EQ(img.pixelColor(241, 79), ring);
  EXPECT_EQ(img.pixelColor(100, 81), ring);
  EXPECT_EQ(img.pixelColor(40, 50), QColor(0xC0, 0xC0, 0xC0)) << "the picture's own frame stays visible";
  EXPECT_EQ(img.pixelColor(37, 50), QColor(236, 234, 210));
}

TEST_F(TEditPanelTest, dragStartsAtFivePixels) {
  struct Case {
    int dx, dy;
    bool moves;
  };
  // A move counts as a drag once either axis reaches five pixels: (4, 4) stays put, while (5, 0)
  // and (0, -5) move. Moved instruments take the exact offset, for example (5, 0) places one at
  // (105, 100).
  constexpr Case kCases[] = {{4, 4, false}, {-4, 4, false}, {5, 0, true}, {0, -5, true}, {-7, 12, true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
    TPXNumericDisp* d = add(100, 100);
    shown.clear();
    const QPoint from = centre(d);
    press(from);
    moveTo(from + QPoint(c.dx, c.dy));
    release(from + QPoint(c.dx, c.dy));
    const QPoint want = c.moves ? QPoint(100 + c.dx, 100 + c.dy) : QPoint(100, 100);
    EXPECT_EQ(d->pos(), want);
    EXPECT_EQ(d->EditComp->pos(), want);
    EXPECT_EQ(panel->MarkRings()[0], d->geometry().adjusted(-2, -2, 2, 2));
    // A click opens the listing; a drag opens none.
    EXPECT_EQ(shown.size(), c.moves ? 0u : 1u) << "the listing opens only on a click";
    // Each case deletes its instrument, so the next case drags on a sheet with no other instrument
    // to snap to.
    delete d;
  }
}

TEST_F(TEditPanelTest, dragPastTheSheetEdgeStopsAtZero) {
  TPXNumericDisp* d = add(20, 30);
  const QPoint from = centre(d);
  press(from);
  // From (20, 30) a move of (-40, -50) would reach (-20, -20); both axes are clamped to 0.
  moveTo(from + QPoint(-40, -50));
  release(from + QPoint(-40, -50));
  EXPECT_EQ(d->pos(), QPoint(0, 0));
  EXPECT_EQ(d->EditComp->pos(), QPoint(0, 0));
  EXPECT_EQ(panel->MarkRings()[0], d->geometry().adjusted(-2, -2, 2, 2));
}

TEST_F(TEditPanelTest, dragMovesEveryMarkedInstrumentAndTheyStayInRunMode) {
  TPXNumericDisp* a = add(100, 100);
  TPXNumericDisp* b = add(300, 200);
  click(a);
  click(b, Qt::ControlModifier);
  const QPoint from = centre(a);
  // A Ctrl press on a picture that is already marked, followed by a drag, keeps both marks and
  // moves both instruments.
  press(from, Qt::ControlModifier);
  // Moves of 10, 20 and 30 on each axis. The picture follows to (130, 130), but the instrument
  // keeps (100, 100) until the release.
  for (int step = 10; step <= 30; step += 10) moveTo(from + QPoint(step, step));
  EXPECT_EQ(a->pos(), QPoint(100, 100)) << "instruments wait for the release";
  EXPECT_EQ(a->EditComp->pos(), QPoint(130, 130));
  EXPECT_TRUE(panel->MarkRings()[0].isNull()) << "marks hide while moving";
  release(from + QPoint(30, 30), Qt::ControlModifier);
  EXPECT_FALSE(panel->MarkRings()[0].isNull());
  EXPECT_EQ(a->pos(), QPoint(130, 130));
  // b moves by the same (30, 30), from (300, 200) to (330, 230).
  EXPECT_EQ(b->pos(), QPoint(330, 230));
  // Leaving edit mode drops all marks; the new places remain.
  panel->SetEditMode(false);
  EXPECT_EQ(panel->QtyMarked(), 0);
  EXPECT_EQ(a->pos(), QPoint(130, 130));
  EXPECT_EQ(b->pos(), QPoint(330, 230));
}

TEST_F(TEditPanelTest, rightDragMovesNothingAndOpensNoMenu) {
  TPXNumericDisp* d = add(100, 100);
  const QPoint from = centre(d);
  press(from, {}, Qt::RightButton);
  moveTo(from + QPoint(20, 0));
  release(from + QPoint(20, 0), {}, Qt::RightButton);
  EXPECT_EQ(d->pos(), QPoint(100, 100));
  EXPECT_EQ(d->EditComp->pos(), QPoint(100, 100));
  EXPECT_FALSE(sheet->PopupMenu1->isVisible());
}

TEST_F(TEditPanelTest, arrowKeysMoveToTheTenPixelGrid) {
  struct Case {
    int left, top;
    std::vector<int> keys;
    int wantLeft, wantTop;
  };
  // Each key moves to the next multiple of ten in its direction, and stops at zero. From 25, Left
  // gives 20 and a second Left gives 10; from 20, Right gives 30; from 0, Left stays at 0. Up and
  // Down do the same vertically.
  const Case kCases[] = {
      {25, 50, {Qt::Key_Left}, 20, 50},
      {25, 50, {Qt::Key_Left, Qt::Key_Left}, 10, 50},
      {20, 50, {Qt::Key_Right}, 30, 50},
      {0, 50, {Qt::Key_Left}, 0, 50},
      {25, 25, {Qt::Key_Up}, 25, 20},
      {25, 25, {Qt::Key_Down}, 25, 30},
      {25, 0, {Qt::Key_Up}, 25, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.left << "," << c.top);
    TPXNumericDisp* d = add(c.left, c.top, 60, 30);
    click(d);
    for (int k : c.keys) key(k);
    EXPECT_EQ(d->pos(), QPoint(c.wantLeft, c.wantTop));
    EXPECT_EQ(d->EditComp->pos(), d->pos());
    EXPECT_EQ(panel->MarkRings()[0], d->geometry().adjusted(-2, -2, 2, 2));
    delete d;
  }
}

TEST_F(TEditPanelTest, keysAreUsedOnlyWithMarksAndPassedOnOtherwise) {
  TPXNumericDisp* d = add(25, 25);
  TKeySpy spy;
  sheet->ScrollBox1->installEventFilter(&spy);
  // With nothing marked the key reaches the spy and the instrument stays at (25, 25).
  key(Qt::Key_Left);
  EXPECT_EQ(spy.presses, 1) << "nothing marked: the key goes on";
  EXPECT_EQ(d->pos(), QPoint(25, 25));
  click(d);
  // With a mark, Left moves the instrument from 25 to 20 and the spy's count stays at 1, so the
  // key went no further.
  key(Qt::Key_Left);
  EXPECT_EQ(spy.presses, 1);
  EXPECT_EQ(d->pos(), QPoint(20, 25));
  panel->SetEditMode(false);
  key(Qt::Key_Left);
  EXPECT_EQ(spy.presses, 2) << "run mode takes no keys";
}

TEST_F(TEditPanelTest, deleteRemovesEveryMarkedInstrumentAndDecodingGoesOn) {
  TPXNumericDisp* a = add(10, 10);
  TPXNumericDisp* b = add(10, 100, 100, 40, "#5*2");
  TPXNumericDisp* keep = add(10, 200, 100, 40, "#5+1");
  // Dependencies are built while all three instruments exist, so the deletion below must leave
  // decoding working for the one that stays.
  BuildDependencies();
  // With nothing marked, Delete removes nothing.
  key(Qt::Key_Delete);
  EXPECT_EQ(ElementList().size(), 3u) << "nothing marked: nothing deleted";

  click(a);
  click(b, Qt::ControlModifier);
  const int hiddenBefore = hidden;
  key(Qt::Key_Delete);
  EXPECT_GT(hidden, hiddenBefore);
  EXPECT_EQ(panel->QtyMarked(), 0);
  EXPECT_TRUE(panel->MarkRings().empty());
  ASSERT_EQ(ElementList().size(), 1u);
  EXPECT_EQ(ElementList()[0], keep);
  ASSERT_EQ(panel->EditComponentsList().size(), 1u);
  EXPECT_EQ(panel->EditComponentsList()[0], keep->EditComp);

  // After the marked pair is gone, received data still reaches the remaining instrument, and its
  // label shows the result of its source "#5+1".
  EXPECT_TRUE(path.Receive("#5F2;"));
  RefreshInstruments();
  EXPECT_EQ(Shown(keep, "ValueLabel"), "3");
}

TEST_F(TEditPanelTest, rightClickOpensTheMenuForThePictureAndNachHintenSendsItBack) {
  TPXNumericDisp* back = add(50, 50);
  TPXNumericDisp* front = add(80, 60);
  // (90, 70) lies inside back (50..149, 50..89) and inside front (80..179, 60..99). front was
  // created later, so it is on top there.
  const QPoint overlap(90, 70);
  press(overlap, {}, Qt::RightButton);
  release(overlap, {}, Qt::RightButton);
  EXPECT_EQ(panel->PopupTarget(), front->EditComp);
  EXPECT_TRUE(marked(front));
  EXPECT_EQ(panel->QtyMarked(), 1);
  EXPECT_TRUE(sheet->PopupMenu1->isVisible());
  sheet->PopupMenu1->hide();

  // "Nach Hinten" on front puts it first in the element list and before back among the sheet
  // area's children, while the layer stays the last child.
  sheet->MenuItem_ToBack->trigger();
  EXPECT_EQ(ElementList()[0], front);
  EXPECT_EQ(ElementList()[1], back);
  const auto& kids = sheet->SheetArea()->children();
  EXPECT_LT(kids.indexOf(front), kids.indexOf(back));
  EXPECT_EQ(kids.last(), panel);

  // back's centre (99, 69) is also inside front, but back is now on top, so the click marks back.
  click(back);
  press(overlap);
  release(overlap);
  EXPECT_TRUE(marked(back)) << "the other picture is on top now";

  press(overlap, {}, Qt::RightButton);
  release(overlap, {}, Qt::RightButton);
  sheet->PopupMenu1->hide();
  // "Nach Vorne" on back, already on top, leaves it last in the list, with the layer still the
  // last child.
  sheet->MenuItem_ToFront->trigger();
  EXPECT_EQ(ElementList().back(), back);
  EXPECT_EQ(sheet->SheetArea()->children().last(), panel);
}

TEST_F(TEditPanelTest, rightClickOnTheEmptySheetClearsMarksAndOffersOnlyPaste) {
  TPXNumericDisp* d = add(10, 10);
  click(d);
  const int hiddenBefore = hidden;
  // (500, 400) is bare sheet. The right press clears the mark, hides the listing and opens only
  // the menu that offers paste.
  press(QPoint(500, 400), {}, Qt::RightButton);
  release(QPoint(500, 400), {}, Qt::RightButton);
  EXPECT_EQ(panel->QtyMarked(), 0);
  EXPECT_GT(hidden, hiddenBefore);
  EXPECT_TRUE(sheet->PopupMenu2->isVisible());
  EXPECT_FALSE(sheet->PopupMenu1->isVisible());
}

TEST_F(TEditPanelTest, ctrlAMarksEveryPictureAndEscapeClears) {
  std::vector<TPXNumericDisp*> all;
  // 150 displays, 10 to a row, 70 apart horizontally and 40 apart vertically; the last one, i =
  // 149, sits at (630, 560) and fits the 800x600 sheet.
  for (int i = 0; i < 150; ++i) all.push_back(add((i % 10) * 70, (i / 10) * 40, 60, 30));
  std::vector<std::vector<TPXElement*>> several;
  panel->SetMultiListingHook([&several](const std::vector<TPXElement*>& e) { several.push_back(e); });
  key(Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(panel->QtyMarked(), 150);
  EXPECT_EQ(panel->MarkRings().size(), 150u);
  EXPECT_TRUE(marked(all[149]));
  // Marking everything calls the hook for several once, with all 150 instruments.
  ASSERT_EQ(several.size(), 1u) << "the listing for several";
  EXPECT_EQ(several[0].size(), 150u);
  const int hiddenBefore = hidden;
  key(Qt::Key_Escape);
  EXPECT_EQ(panel->QtyMarked(), 0);
  EXPECT_GT(hidden, hiddenBefore);
  TKeySpy spy;
  sheet->ScrollBox1->installEventFilter(&spy);
  // With nothing marked, a second Escape reaches the spy.
  key(Qt::Key_Escape);
  EXPECT_EQ(spy.presses, 1) << "nothing marked: Escape goes on";
}

TEST_F(TEditPanelTest, pasteDuplicatesTheClipboardInstrumentInEditModeOnly) {
  TPXNumericDisp* source = add(200, 150, 100, 40, "#7");
  TPXElement* clip = source;
  // The hook returns whatever `clip` points to at the time of the paste, so the test can change it
  // later.
  panel->SetPasteHook([&clip] { return TPasteContent{{clip}, {}}; });
  key(Qt::Key_V, Qt::ControlModifier);
  ASSERT_EQ(ElementList().size(), 2u);
  TPXElement* copy = ElementList().back();
  // The copy lands at (0, 0), keeps the source "#7", is left unmarked, and gets a picture of its
  // own size.
  EXPECT_EQ(copy->pos(), QPoint(0, 0));
  EXPECT_EQ(copy->Source, "#7");
  EXPECT_EQ(panel->QtyMarked(), 0) << "the copy is not marked";
  ASSERT_NE(copy->EditComp, nullptr);
  EXPECT_EQ(copy->EditComp->geometry(), copy->geometry());

  // The paste entry of the empty-sheet menu also pastes.
  sheet->MenuItem_Paste1->trigger();
  EXPECT_EQ(ElementList().size(), 3u);

  delete source;  // the clipboard now names a gone instrument
  sheet->MenuItem_Paste->trigger();
  // The count drops from 3 to 2 only because source was deleted; this paste adds nothing.
  EXPECT_EQ(ElementList().size(), 2u);

  clip = copy;
  panel->SetEditMode(false);
  // In run mode Ctrl+V pastes nothing.
  key(Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(ElementList().size(), 2u);
}

TEST_F(TEditPanelTest, copyHandsTheInstrumentToTheClipboard) {
  TPXNumericDisp* a = add(10, 10);
  TPXNumericDisp* b = add(10, 100);
  std::vector<std::vector<TPXElement*>> copied;
  panel->SetCopyHook([&copied](const std::vector<TPXElement*>& e) { copied.push_back(e); });
  // With nothing marked, Ctrl+C calls no hook.
  key(Qt::Key_C, Qt::ControlModifier);
  EXPECT_TRUE(copied.empty());
  click(b);
  click(a, Qt::ControlModifier);
  key(Qt::Key_C, Qt::ControlModifier);
  ASSERT_EQ(copied.size(), 1u);
  // b was marked first, but a was created first and lies lower, so the copy lists a before b.
  EXPECT_EQ(copied[0], (std::vector<TPXElement*>{a, b})) << "every marked one, in stacking order";

  // The menu of one of the marked pictures copies all marked ones; that of
  // another picture copies it alone.
  press(centre(a), {}, Qt::RightButton);
  release(centre(a), {}, Qt::RightButton);
  sheet->PopupMenu1->hide();
  sheet->MenuItem_Copy->trigger();
  ASSERT_EQ(copied.size(), 2u);
  EXPECT_EQ(copied[1], (std::vector<TPXElement*>{a, b}));
  // c is not marked. A right-click on it makes it the menu's target, and Copy then hands over c
  // alone.
  TPXNumericDisp* c = add(300, 10);
  press(centre(c), {}, Qt::RightButton);
  release(centre(c), {}, Qt::RightButton);
  sheet->PopupMenu1->hide();
  sheet->MenuItem_Copy->trigger();
  ASSERT_EQ(copied.size(), 3u);
  EXPECT_EQ(copied[2], std::vector<TPXElement*>{c});
}

TEST_F(TEditPanelTest, instrumentDeletedElsewhereTakesItsPictureAndMarkAlong) {
  TPXNumericDisp* a = add(10, 10);
  TPXNumericDisp* b = add(10, 100);
  click(a);
  click(b, Qt::ControlModifier);
  // Ctrl and the right button on a marked picture keep both marks and make a the menu's target.
  press(centre(a), Qt::ControlModifier, Qt::RightButton);
  release(centre(a), Qt::ControlModifier, Qt::RightButton);
  sheet->PopupMenu1->hide();
  // Deleting the instrument directly removes its picture, its mark, its ring and the menu's
  // target.
  delete a;
  EXPECT_EQ(panel->QtyMarked(), 1);
  EXPECT_EQ(panel->MarkRings().size(), 1u);
  EXPECT_EQ(panel->EditComponentsList().size(), 1u);
  EXPECT_EQ(panel->PopupTarget(), nullptr);
  sheet->MenuItem_ToBack->trigger();  // no target left: nothing happens
  key(Qt::Key_Right);
  // b is still marked, so Right moves it from 10 to 20.
  EXPECT_EQ(b->pos(), QPoint(20, 100));
}

TEST_F(TEditPanelTest, layerGoingFirstLeavesInstrumentsWithoutPictures) {
  TPXNumericDisp* d = add(10, 10);
  // The layer goes before the instrument. The global layer becomes null, the instrument's picture
  // pointer is cleared, and later changes to the instrument find no picture.
  delete panel;
  panel = nullptr;
  EXPECT_EQ(EditPanel(), nullptr);
  EXPECT_EQ(d->EditComp, nullptr);
  d->SetLeft(40);  // no picture to refresh, no marks to redraw
  delete d;
  EXPECT_TRUE(ElementList().empty());
}

}  // namespace

namespace {

// A sheet of overlapping instruments of several kinds, two of them marked,
// one of those partly under another picture: its ring lies over that picture.
void buildOverlappingSheet(QWidget* area, TEditPanel* panel) {
  // Sets source, place and size on any element kind and returns it, so each creation below stays
  // one line.
  auto place = [](TPXElement* e, int left, int top, int w, int h, const char* source) {
    e->SetSource(source);
    e->SetLeft(left);
    e->SetTop(top);
    e->SetWidth(w);
    e->SetHeight(h);
    return e;
  };
  // The gauge covers x 20..189. The display, created later at 120..269, overlaps it and lies above
  // it, so the gauge's ring at x 190 and 191 runs over the display.
  TPXElement* gauge = place(CreateAnalogDisp(area), 20, 20, 170, 130, "#5");
  auto* display = static_cast<TPXNumericDisp*>(place(CreateNumericDisp(area), 120, 90, 150, 50, "#6"));
  display->SetPendingValue(21.5);
  display->UpdateDisplay();
  place(CreateLed(area), 250, 30, 60, 60, "#7");
  place(CreateRemoteLabel(area), 40, 180, 160, 40, "#8");
  place(CreateButton(area), 230, 160, 120, 50, "#9");
  TPXElement* sender = place(CreateStringSend(area), 300, 190, 140, 60, "#10");
  place(CreateNumericDisp(area), 10, 240, 100, 40, "#11");
  // The marks are set directly, not by mouse, so the picture is exactly these two rings.
  panel->MarkComp(gauge->EditComp);
  panel->MarkComp(sender->EditComp);
}

}  // namespace

// The whole sheet in edit mode, pixel for pixel as the layer showed it when
// every picture was a widget of its own (reference/overlapping-sheet.png was
// taken from that layer). PULTORA_WRITE_REFERENCES=1 writes it instead.
TEST_F(TEditPanelTest, sheetInEditModeLooksAsItsReference) {
  // The grab must match the reference's size, so the sheet is resized to it first.
  sheet->resize(460, 300);
  buildOverlappingSheet(sheet->SheetArea(), panel);
  QApplication::processEvents();
  const QImage shot = sheet->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  SavePicture(shot, "edit-overlapping-sheet");
  const QString file = QStringLiteral(PULTORA_EDITING_REFERENCE_DIR "/overlapping-sheet.png");
  // With the variable set to 1, the shot is written as the new reference and nothing is compared.
  if (qEnvironmentVariableIntValue("PULTORA_WRITE_REFERENCES") == 1) {
    QDir().mkpath(QStringLiteral(PULTORA_EDITING_REFERENCE_DIR));
    ASSERT_TRUE(shot.save(file));
    return;
  }
  const QImage reference = QImage(file).convertToFormat(QImage::Format_ARGB32);
  ASSERT_FALSE(reference.isNull()) << "missing " << file.toStdString();
  ASSERT_EQ(shot.size(), reference.size());
  int differing = 0;
  QPoint first(-1, -1);
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x)
      if (shot.pixel(x, y) != reference.pixel(x, y) && differing++ == 0) first = QPoint(x, y);
  EXPECT_EQ(differing, 0) << "first at " << first.x() << "," << first.y();
  // The gauge's ring runs over the display stacked above the gauge.
  const QColor ring(90, 196, 207);
  // The gauge's right edge is 20 + 170 - 1 = 189, so columns 190 and 191 are ring and 192 is not.
  EXPECT_EQ(shot.pixelColor(190, 100), ring);
  EXPECT_EQ(shot.pixelColor(191, 100), ring);
  EXPECT_NE(shot.pixelColor(192, 100), ring);
}

namespace {

// Records what the layer is asked to paint.
struct TPaintSpy : QObject {
  // Collects the union of every region the layer is asked to paint, together with the number of
  // paint events.
  QRegion painted;
  int paints = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      painted += static_cast<QPaintEvent*>(event)->region();
      ++paints;
    }
    return false;
  }
};

}  // namespace

// Three pictures over each other; a press goes to the topmost picture at the
// point, in the stacking order "Nach Vorne" and "Nach Hinten" leave behind.
TEST_F(TEditPanelTest, pressGoesToTheTopmostPictureUnderThePoint) {
  TPXNumericDisp* a = add(100, 100, 120, 60);
  TPXNumericDisp* b = add(150, 130, 120, 60);
  TPXNumericDisp* c = add(200, 110, 120, 60);
  // a covers x 100..219 and y 100..159, b covers 150..269 and 130..189, and c covers 200..319 and
  // 110..169. Each point names the pictures that cover it: (210, 150) lies in all three, (300,
  // 115) only in c, since it is above b.
  const QPoint onlyA(110, 110), aAndB(160, 140), allThree(210, 150), bAndC(260, 160), onlyC(300, 115);
  auto hit = [&](QPoint at) -> const TPXElement* {
    press(at);
    release(at);
    // Yields the hit instrument only when exactly one picture is marked; a press on bare sheet
    // clears the marks and yields null.
    return panel->QtyMarked() == 1 ? panel->MarkedComps()[0]->Element() : nullptr;
  };
  // The menu opens on a spot of e that no other picture covers.
  auto reorder = [&](TPXElement* e, QPoint at, QAction* action) {
    press(at, {}, Qt::RightButton);
    release(at, {}, Qt::RightButton);
    sheet->PopupMenu1->hide();
    // An ASSERT inside the lambda leaves only the lambda, so the action is not triggered when the
    // menu's target is wrong.
    ASSERT_EQ(panel->PopupTarget(), e->EditComp);
    action->trigger();
  };
  struct Case {
    QPoint at;
    const TPXElement* want;
  };
  // In creation order the latest one is on top: b over a, c over both.
  const Case kFirst[] = {{onlyA, a}, {aAndB, b}, {allThree, c}, {bAndC, c}, {onlyC, c}, {QPoint(50, 50), nullptr}};
  for (const Case& k : kFirst) {
    SCOPED_TRACE(testing::Message() << "creation order at " << k.at.x() << "," << k.at.y());
    EXPECT_EQ(hit(k.at), k.want);
  }
  reorder(c, onlyC, sheet->MenuItem_ToBack);
  // After c goes to the back the order is c, a, b, so b wins wherever it is present and c only
  // where it is alone.
  const Case kCBack[] = {{aAndB, b}, {allThree, b}, {bAndC, b}, {onlyC, c}};
  for (const Case& k : kCBack) {
    SCOPED_TRACE(testing::Message() << "c at the back, at " << k.at.x() << "," << k.at.y());
    EXPECT_EQ(hit(k.at), k.want);
  }
  reorder(a, onlyA, sheet->MenuItem_ToFront);
  // After a comes to the front the order is c, b, a. a wins where it covers; at (260, 160) a is
  // absent, so b wins.
  const Case kAFront[] = {{aAndB, a}, {allThree, a}, {bAndC, b}, {onlyA, a}};
  for (const Case& k : kAFront) {
    SCOPED_TRACE(testing::Message() << "a in front, at " << k.at.x() << "," << k.at.y());
    EXPECT_EQ(hit(k.at), k.want);
  }
  // What is hit is what shows: the pixel at the point is the hit picture's.
  QApplication::processEvents();
  const QImage img = panel->grab().toImage();
  for (const QPoint at : {aAndB, allThree, bAndC}) {
    // Each point shows the pixel of the picture found there, read from that picture at the point
    // minus its position.
    const TEditComp* top = panel->PictureAt(at);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(img.pixel(at), top->Picture().pixel(at - top->pos())) << at.x() << "," << at.y();
  }
}

// The layer shows each picture as its instrument renders alone, whether the
// pictures come from one render of the sheet or picture by picture: on a
// crowded sheet with the grid, at rest, and mid-drag, where the moving
// pictures lie over the others and what they uncover shows the instruments
// beneath them.
TEST_F(TEditPanelTest, layerShowsEachPictureAsItsInstrumentRendersAlone) {
  std::vector<TPXElement*> all;
  const unsigned colours[] = {0x2040C0, 0x20A040, 0xC04020, 0xA0A0A0};
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 6; ++column) {
      // Six columns, 70 apart, with width 100 overlap by 30; four rows, 45 apart, with height 60
      // overlap by 15. The background colour cycles by (row + column) % 4.
      TPXNumericDisp* d = add(20 + column * 70, 20 + row * 45, 100, 60);
      d->SetBckGndColor(colours[(row + column) % 4]);
      all.push_back(d);
    }
  }
  auto* send = static_cast<TPXElement*>(CreateStringSend(sheet->SheetArea()));
  send->SetLeft(250);
  send->SetTop(130);
  send->SetWidth(140);
  send->SetHeight(50);
  all.push_back(send);
  // The grid is on, so the layer also draws it; comparisons only look at pixels covered by
  // pictures.
  panel->SetGrid(true);
  panel->RefreshAll();
  // Where a picture shows, the layer has its pixel, the pictures of `above`
  // over those of `below`; a snap guide may cross them.
  auto expectPictures = [&](const std::vector<TPXElement*>& below, const std::vector<TPXElement*>& above) {
    QApplication::processEvents();
    // Both images are RGB32, so raw pixel values compare directly.
    const QImage shot = panel->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QImage want(shot.size(), QImage::Format_RGB32);
    want.fill(Qt::black);
    QRegion covered;
    {
      QPainter p(&want);
      // Draws `below` first and `above` after it, which is the expected stacking.
      for (const auto* set : {&below, &above}) {
        for (TPXElement* e : *set) {
          const QRect at = e->EditComp->geometry();
          p.drawImage(at.topLeft(), e->EditComp->Picture());
          covered += at;
        }
      }
    }
    const QRgb guide = qRgb(0xE0, 0x30, 0x90);
    int wrong = 0;
    QPoint first;
    for (const QRect& r : covered)
      for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
          if (shot.pixel(x, y) != want.pixel(x, y) && shot.pixel(x, y) != guide && wrong++ == 0) first = QPoint(x, y);
    EXPECT_EQ(wrong, 0) << "first at " << first.x() << "," << first.y();
  };
  expectPictures(all, {});

  // Four in the middle, under their right and lower neighbours and the
  // sender, dragged together.
  const std::vector<TPXElement*> moving{all[7], all[8], all[13], all[14]};
  std::vector<TPXElement*> staying;
  for (TPXElement* e : all)
    if (std::find(moving.begin(), moving.end(), e) == moving.end()) staying.push_back(e);
  click(moving[0]);
  for (std::size_t i = 1; i < moving.size(); ++i) click(moving[i], Qt::ControlModifier);
  ASSERT_EQ(panel->QtyMarked(), 4);
  // Five pixels inside the top left picture of the block, which covers this point.
  const QPoint grip = moving[0]->pos() + QPoint(5, 5);
  press(grip);
  // The drag is made ready while the window is idle after the press; a
  // picture changed before the pointer moves is shown as it is now.
  QApplication::processEvents();
  static_cast<TPXNumericDisp*>(all[1])->SetBckGndColor(0xFFFFFF);
  all[1]->EditComp->Refresh();
  moveTo(grip + QPoint(20, 10));
  moveTo(grip + QPoint(37, 23));
  // After the moves the pictures stand ahead of the instruments, which wait for the release.
  ASSERT_NE(moving[0]->EditComp->geometry().topLeft(), moving[0]->pos()) << "the pictures run ahead";
  expectPictures(staying, moving);
  // A change to a standing instrument mid-drag reaches the layer.
  static_cast<TPXNumericDisp*>(all[0])->SetBckGndColor(0x000000);
  all[0]->EditComp->Refresh();
  expectPictures(staying, moving);
  const QPoint landing = moving[0]->EditComp->geometry().topLeft();
  release(grip + QPoint(37, 23));
  // The instrument lands where its picture was shown at the release.
  EXPECT_EQ(moving[0]->pos(), landing);
  // Landed: back in their places in the stacking order.
  panel->ClearMarks();
  expectPictures(all, {});
}

// After a drag and after an arrow key the ring is painted around the picture
// at its new place, and nothing of it is left at the old place.
TEST_F(TEditPanelTest, marksArePaintedAroundThePictureAfterAMove) {
  TPXNumericDisp* d = add(100, 100, 120, 50);
  // 0x0000FF shows as red, so the centre of the picture is (255, 0, 0).
  d->SetBckGndColor(0x0000FF);
  const QColor ring(90, 196, 207), sheetColour(236, 234, 210);
  auto expectRingAround = [&](const QRect& b, const QRect& old) {
    QApplication::processEvents();
    const QImage img = sheet->grab().toImage();
    // Checked points: one pixel left of the middle of the left edge, the outer top left corner,
    // the outermost right column one row below the bottom, and one row above the top centre.
    for (const QPoint p : {QPoint(b.left() - 1, b.center().y()), QPoint(b.left() - 2, b.top() - 2),
                           QPoint(b.right() + 2, b.bottom() + 1), QPoint(b.center().x(), b.top() - 1)})
      EXPECT_EQ(img.pixelColor(p), ring) << "ring at " << p.x() << "," << p.y();
    // Beside the ring, away from its handles.
    EXPECT_EQ(img.pixelColor(b.left() - 3, b.top() + 8), sheetColour);
    EXPECT_EQ(img.pixelColor(b.center()), QColor(255, 0, 0)) << "the picture inside";
    // Old ring points are checked only where the new ring does not cover them.
    for (const QPoint p : {QPoint(old.left() - 1, old.top() - 1), QPoint(old.left() - 2, old.bottom() + 2)}) {
      if (!b.adjusted(-2, -2, 2, 2).contains(p)) {
        EXPECT_EQ(img.pixelColor(p), sheetColour) << "old ring gone at " << p.x() << "," << p.y();
      }
    }
  };
  click(d);
  expectRingAround(d->geometry(), d->geometry());
  const QRect before = d->geometry();
  press(centre(d));
  moveTo(centre(d) + QPoint(30, 20));
  QApplication::processEvents();
  // (129, 118) is one left of and two above the new place at (130, 120), where the ring would be
  // after the release; it must not be drawn while the drag holds.
  EXPECT_NE(sheet->grab().toImage().pixelColor(before.left() + 29, before.top() + 18), ring)
      << "no ring while dragging";
  release(centre(d) + QPoint(30, 20));
  // A drag of (30, 20) from (100, 100) gives (130, 120); Down then moves 120 to the next multiple
  // of ten, 130.
  ASSERT_EQ(d->pos(), QPoint(130, 120));
  expectRingAround(d->geometry(), before);
  const QRect dragged = d->geometry();
  key(Qt::Key_Down);
  ASSERT_EQ(d->pos(), QPoint(130, 130));
  expectRingAround(d->geometry(), dragged);
}

// A changed instrument costs a repaint of its old and new place only, its
// ring and handles included while it is marked; the rest of the layer is
// left alone.
TEST_F(TEditPanelTest, changedInstrumentRepaintsOnlyItsOldAndNewPlace) {
  add(10, 10);
  TPXNumericDisp* d = add(200, 200, 100, 40);
  add(400, 300);
  QApplication::processEvents();
  TPaintSpy spy;
  panel->installEventFilter(&spy);
  d->SetLeft(260);
  QApplication::processEvents();
  EXPECT_GT(spy.paints, 0);
  // The layer repaints exactly the old rectangle (200, 200, 100, 40) and the new one (260, 200,
  // 100, 40).
  EXPECT_EQ(spy.painted, QRegion(200, 200, 100, 40) + QRegion(260, 200, 100, 40));

  click(d);
  QApplication::processEvents();
  spy.painted = QRegion();
  d->SetTop(250);
  QApplication::processEvents();
  // While marked, each area grows by 4 on every side for the ring and handles: x 260 - 4 = 256,
  // width 100 + 8 = 108, and heights 40 + 8 = 48, at y 196 and 246.
  EXPECT_EQ(spy.painted, QRegion(256, 196, 108, 48) + QRegion(256, 246, 108, 48));

  spy.painted = QRegion();
  d->SetBckGndColor(0x00FF00);
  QApplication::processEvents();
  // A new look alone repaints at most the instrument's current marked area.
  EXPECT_TRUE(QRegion(256, 246, 108, 48).contains(spy.painted.boundingRect())) << "a new look: its place only";
}

// The layer stays one widget however many instruments the sheet holds, and
// still finds the last of them.
TEST_F(TEditPanelTest, thousandInstrumentsAddNoWidgetToTheLayer) {
  std::vector<TPXElement*> all;
  // 40 per row, 18 apart, and 25 rows 23 apart; the last one, i = 999, sits at (702, 552).
  for (int i = 0; i < 1000; ++i) all.push_back(add((i % 40) * 18, (i / 40) * 23, 60, 30));
  // However many instruments there are, the layer has no child objects.
  EXPECT_TRUE(panel->findChildren<QWidget*>().isEmpty());
  EXPECT_TRUE(panel->children().isEmpty());
  ASSERT_EQ(panel->EditComponentsList().size(), 1000u);
  click(all.back());
  EXPECT_TRUE(marked(all.back()));
  // (5, 5) is covered only by the first instrument, because the next ones start at x 18 and y 23;
  // the press marks it alone.
  press(QPoint(5, 5));
  release(QPoint(5, 5));
  EXPECT_TRUE(marked(all.front()));
  EXPECT_EQ(panel->QtyMarked(), 1);
}

// ---------------------------------------------------------------------------
// Several at once, arranging, snapping and resizing.

TEST_F(TEditPanelTest, rubberBandMarksEveryPictureItTouches) {
  TPXNumericDisp* a = add(10, 10);
  TPXNumericDisp* b = add(200, 10);
  TPXNumericDisp* c = add(10, 200);
  click(a);
  // Drawn from the lower right: the band is the rectangle between the points.
  press(QPoint(300, 150));
  moveTo(QPoint(200, 100));
  moveTo(QPoint(120, 30));
  EXPECT_EQ(panel->RubberBand(), QRect(QPoint(120, 30), QPoint(300, 150)));
  EXPECT_EQ(panel->QtyMarked(), 0) << "a press on the sheet clears the marks";
  release(QPoint(120, 30));
  EXPECT_TRUE(panel->RubberBand().isNull());
  EXPECT_EQ(panel->QtyMarked(), 1);
  EXPECT_TRUE(marked(b));
  // The first listing came from click(a); the second is b's, as the only one marked by the band.
  ASSERT_EQ(shown.size(), 2u) << "one marked: its listing";
  EXPECT_EQ(shown.back(), b);

  // With Strg the band adds to the marks.
  press(QPoint(5, 190), Qt::ControlModifier);
  moveTo(QPoint(20, 300));
  release(QPoint(20, 300), Qt::ControlModifier);
  EXPECT_EQ(panel->QtyMarked(), 2);
  EXPECT_TRUE(marked(b));
  EXPECT_TRUE(marked(c));

  // A band over bare sheet leaves nothing marked; a click on it too.
  press(QPoint(500, 300));
  moveTo(QPoint(600, 400));
  release(QPoint(600, 400));
  EXPECT_EQ(panel->QtyMarked(), 0);
  click(a);
  press(QPoint(500, 300));
  release(QPoint(500, 300));
  EXPECT_EQ(panel->QtyMarked(), 0);
}

TEST_F(TEditPanelTest, plainDragOfOneOfSeveralMarksMovesThemAllAndAClickKeepsOnlyIt) {
  TPXNumericDisp* a = add(100, 100);
  TPXNumericDisp* b = add(300, 200);
  click(a);
  click(b, Qt::ControlModifier);
  press(centre(a));
  // A plain drag on a marked picture moves both marked instruments by (20, 10) and keeps both
  // marks.
  moveTo(centre(a) + QPoint(20, 10));
  release(centre(a) + QPoint(20, 10));
  EXPECT_EQ(a->pos(), QPoint(120, 110));
  EXPECT_EQ(b->pos(), QPoint(320, 210));
  EXPECT_EQ(panel->QtyMarked(), 2);
  // A plain click without movement keeps only the clicked one.
  click(b);
  EXPECT_EQ(panel->QtyMarked(), 1);
  EXPECT_TRUE(marked(b));
}

// The first marked instrument is the reference: it stays, the others line up
// with it. Spreading keeps the outermost two and makes the gaps equal.
TEST_F(TEditPanelTest, alignAndSpreadPlaceTheMarkedInstrumentsExactly) {
  struct Case {
    const char* name;
    QAction* TRunSheet::*action;
    QRect a, b, c;
  };
  // a is the reference. "right": a's right edge is 20 + 100 = 120, so b goes to 120 - 60 = 60 and
  // c to 120 - 80 = 40. "h-centre": a's centre is 70, so b goes to 40 and c to 30. "spread h": the
  // outer edges are 20 and 380 and the widths sum to 240, giving two gaps of 60, so b goes to 120
  // + 60 = 180.
  const Case kCases[] = {
      {"left", &TRunSheet::MenuItem_AlignLeft, {20, 30, 100, 40}, {20, 80, 60, 20}, {20, 10, 80, 50}},
      {"right", &TRunSheet::MenuItem_AlignRight, {20, 30, 100, 40}, {60, 80, 60, 20}, {40, 10, 80, 50}},
      {"top", &TRunSheet::MenuItem_AlignTop, {20, 30, 100, 40}, {150, 30, 60, 20}, {300, 30, 80, 50}},
      {"bottom", &TRunSheet::MenuItem_AlignBottom, {20, 30, 100, 40}, {150, 50, 60, 20}, {300, 20, 80, 50}},
      {"h-centre", &TRunSheet::MenuItem_AlignHCentre, {20, 30, 100, 40}, {40, 80, 60, 20}, {30, 10, 80, 50}},
      {"v-centre", &TRunSheet::MenuItem_AlignVCentre, {20, 30, 100, 40}, {150, 40, 60, 20}, {300, 25, 80, 50}},
      {"spread h", &TRunSheet::MenuItem_DistributeH, {20, 30, 100, 40}, {180, 80, 60, 20}, {300, 10, 80, 50}},
      {"spread v", &TRunSheet::MenuItem_DistributeV, {20, 50, 100, 40}, {150, 80, 60, 20}, {300, 10, 80, 50}},
      {"width", &TRunSheet::MenuItem_SameWidth, {20, 30, 100, 40}, {150, 80, 100, 20}, {300, 10, 100, 50}},
      {"height", &TRunSheet::MenuItem_SameHeight, {20, 30, 100, 40}, {150, 80, 60, 40}, {300, 10, 80, 40}},
      {"size", &TRunSheet::MenuItem_SameSize, {20, 30, 100, 40}, {150, 80, 100, 40}, {300, 10, 100, 40}},
  };
  // "spread v": sorted by top the order is c (10..60), a (30..70), b (80..100). The span 10..100
  // holds 110 pixels of height, so each gap is -10: a goes to 60 - 10 = 50, and b stays at 90 - 10
  // = 80.
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    TPXNumericDisp* a = add(20, 30, 100, 40);
    TPXNumericDisp* b = add(150, 80, 60, 20);
    TPXNumericDisp* c = add(300, 10, 80, 50);
    click(a);
    click(b, Qt::ControlModifier);
    click(c, Qt::ControlModifier);
    // The menu of a marked picture offers the arranging entries.
    press(centre(c), {}, Qt::RightButton);
    release(centre(c), {}, Qt::RightButton);
    EXPECT_TRUE(sheet->PopupMenu1->isVisible());
    EXPECT_TRUE(sheet->MenuAlign->isEnabled());
    EXPECT_TRUE(sheet->MenuDistribute->isEnabled());
    sheet->PopupMenu1->hide();
    ASSERT_EQ(panel->QtyMarked(), 3) << "the menu keeps the marks";
    (sheet.get()->*k.action)->trigger();
    EXPECT_EQ(a->geometry(), k.a);
    EXPECT_EQ(b->geometry(), k.b);
    EXPECT_EQ(c->geometry(), k.c);
    for (const TPXElement* e : {a, b, c}) EXPECT_EQ(e->EditComp->geometry(), e->geometry());
    // The three are deleted, so each case starts from the same sheet.
    delete a;
    delete b;
    delete c;
  }
  TPXNumericDisp* alone = add(20, 30);
  press(centre(alone), {}, Qt::RightButton);
  release(centre(alone), {}, Qt::RightButton);
  sheet->PopupMenu1->hide();
  // With only one picture marked, the arranging entries are disabled.
  EXPECT_FALSE(sheet->MenuAlign->isEnabled()) << "one marked: nothing to line up";
  EXPECT_FALSE(sheet->MenuItem_SameSize->isEnabled());
}

// A drag snaps the moving pictures' edges and centres to another instrument's
// near edge or centre (with a guide line), else their top left to the grid
// when it is on; Alt held places to the pixel.
TEST_F(TEditPanelTest, dragSnapsToGridAndOtherInstrumentsUnlessAltIsHeld) {
  struct Case {
    const char* name;
    bool grid;
    bool alt;
    QRect mover;
    QPoint by;
    QPoint want;
    bool guide;
  };
  // other covers x 300..399 and y 300..339, with its centre x at 350. "left edge": 100 + 203 = 303
  // becomes other's left edge 300, and 197 becomes 200. "right edge": 100 + 138 = 238 plus width
  // 60 meets 300, giving 240. "centre": 318 + 30 = 348 lies two pixels off 350, giving 320.
  const Case kCases[] = {
      {"grid", true, false, {100, 100, 60, 30}, {23, 16}, {120, 120}, false},
      {"grid, Alt", true, true, {100, 100, 60, 30}, {23, 16}, {123, 116}, false},
      {"no grid", false, false, {100, 100, 60, 30}, {23, 16}, {123, 116}, false},
      {"left edge to left edge", true, false, {100, 200, 60, 30}, {203, -3}, {300, 200}, true},
      {"left edge, Alt", true, true, {100, 200, 60, 30}, {203, -3}, {303, 197}, false},
      {"right edge to left edge", false, false, {100, 200, 60, 30}, {138, 7}, {240, 207}, true},
      {"centre to centre", false, false, {100, 100, 60, 30}, {218, 9}, {320, 109}, true},
  };
  TPXNumericDisp* other = add(300, 300, 100, 40);
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    panel->SetGrid(k.grid);
    TPXNumericDisp* d = add(k.mover.x(), k.mover.y(), k.mover.width(), k.mover.height());
    const QPoint from = centre(d);
    press(from, k.alt ? Qt::AltModifier : Qt::NoModifier);
    for (const QPoint at : {from + k.by / 2, from + k.by}) {
      // The moves are built by hand so that they carry Alt and a held left button. The halfway
      // move already passes the five-pixel threshold in every case.
      QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(panel->mapToGlobal(at)), Qt::NoButton,
                       Qt::LeftButton, k.alt ? Qt::AltModifier : Qt::NoModifier);
      QApplication::sendEvent(panel, &move);
    }
    EXPECT_EQ(d->EditComp->pos(), k.want);
    // Only the cases that snap to another instrument show a guide.
    EXPECT_EQ(!panel->Guides().empty(), k.guide);
    if (k.guide) {
      const QLine g = panel->Guides().front();
      EXPECT_TRUE(g.x1() == g.x2() || g.y1() == g.y2()) << "guides run along one axis";
    }
    release(from + k.by, k.alt ? Qt::AltModifier : Qt::NoModifier);
    EXPECT_EQ(d->pos(), k.want);
    EXPECT_TRUE(panel->Guides().empty()) << "guides show only while the drag holds";
    delete d;
  }
  // Snapping never moves the instrument snapped to.
  EXPECT_EQ(other->pos(), QPoint(300, 300));
}

TEST_F(TEditPanelTest, handlesResizeTheMarkedInstrumentAndKeepItsKindsMinimum) {
  TPXNumericDisp* d = add(100, 100, 100, 40);
  click(d);
  QApplication::processEvents();
  const QImage img = sheet->grab().toImage();
  const QColor ring(90, 196, 207);
  // These points lie on the ring and its handles: the top left corner, the middle of the top edge,
  // and the middles of the right, bottom and left edges.
  for (const QPoint p : {QPoint(99, 99), QPoint(150, 99), QPoint(200, 120), QPoint(150, 140), QPoint(97, 120)})
    EXPECT_EQ(img.pixelColor(p), ring) << p.x() << "," << p.y();
  const QSize least = TEditPanel::MinimumSize(d);
  EXPECT_EQ(least, QSize(40, 24));

  struct Step {
    QPoint handle;
    QPoint by;
    QRect want;
  };
  // After each step the next handle sits where the last step left the edge. With the minimum
  // 40x24, the left edge can't pass 139 - 39; dragging it out by 30 gives left 70 and width 70.
  // The top edge stops at 0 with height 124, since the bottom stays at 123. The top left handle
  // then clamps left to 0 (width 140) and moves the top to 50 (height 74).
  const Step kSteps[] = {
      {{200, 140}, {30, 20}, {100, 100, 130, 60}},   // bottom right grows
      {{230, 160}, {-200, -200}, {100, 100, 40, 24}},  // and stops at the minimum
      {{99, 112}, {150, 0}, {100, 100, 40, 24}},     // left edge cannot pass it either
      {{99, 112}, {-30, 0}, {70, 100, 70, 24}},      // left edge out
      {{105, 99}, {-300, -300}, {70, 0, 70, 124}},   // top edge stops at the sheet's edge
      {{69, 0}, {-300, 50}, {0, 50, 140, 74}},       // top left: left stops there too
  };
  for (const Step& s : kSteps) {
    SCOPED_TRACE(testing::Message() << s.handle.x() << "," << s.handle.y());
    press(s.handle);
    moveTo(s.handle + s.by / 2);
    moveTo(s.handle + s.by);
    release(s.handle + s.by);
    EXPECT_EQ(d->geometry(), s.want);
    EXPECT_EQ(d->EditComp->geometry(), s.want);
    // Resizing keeps the instrument marked.
    EXPECT_TRUE(marked(d));
  }
}
