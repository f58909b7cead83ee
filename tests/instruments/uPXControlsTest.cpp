/*
 * Tests the instrument base: the global element and display lists, frame painting and layout,
 * compile-state frame colours and the refresh pass. Each test puts its instruments on a shown
 * sheet widget, calls BuildDependencies to fill the channel trigger lists and the display list,
 * and feeds messages through a test receive path. RefreshInstruments then moves pending values
 * onto labels. TearDown resets the global compile-state, connection and list state so that no test
 * sees instruments or flags left by another.
 */
#include "instruments/uPXControls.h"

#include "../common/ShownText.h"
#include "InstrumentTestUtil.h"
#include "instruments/uPXNumericDisp.h"
#include "instruments/uPXTimeChart.h"
#include "protocol/uConvert.h"

#include <QImage>
#include <QPainter>
#include <QPen>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

class TPXElementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDecimalSeparator(',');
    sheet = std::make_unique<QWidget>();
    sheet->resize(600, 400);
    sheet->show();
    // grab() only yields painted pixels once the window is exposed, and several tests compare
    // pixel colours.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
  }
  void TearDown() override {
    ClearCompileStateAll();
    SetCompileStateWanted(false);
    SetConnectedQuery({});
    sheet.reset();
    // The display list is global; it is emptied here so the next test starts without stale
    // pointers.
    DisplayList().clear();
  }

  TPXNumericDisp* addDisplay(const char* source, int left = 0, int top = 0) {
    // CreateNumericDisp hands back the base type, so the result is cast to reach the display's own
    // setters.
    auto* d = static_cast<TPXNumericDisp*>(CreateNumericDisp(sheet.get()));
    d->SetSource(source);
    d->SetLeft(left);
    d->SetTop(top);
    return d;
  }

  TTestReceivePath path;
  std::unique_ptr<QWidget> sheet;
};

bool contains(const std::vector<TPXElement*>& list, const TPXElement* e) {
  return std::find(list.begin(), list.end(), e) != list.end();
}

// Colours are stored as 0xBBGGRR. For example, 0xCFC45A gives R=0x5A=90, G=0xC4=196 and
// B=0xCF=207. The loop checks that the conversion round-trips without loss.
TEST(ColourConversion, redIsTheLowestByte) {
  EXPECT_EQ(ToQColor(0x0000FF), QColor(255, 0, 0));
  EXPECT_EQ(ToQColor(0xCFC45A), QColor(90, 196, 207));
  for (uint32_t c : {0x000000u, 0xFFFFFFu, 0xE9DCD1u, 0x123456u}) EXPECT_EQ(FromQColor(ToQColor(c)), c);
}

// The limit counts characters, not bytes: "äöüß" is eight UTF-8 bytes, and cutting to 2 must keep
// two whole letters.
TEST(CutText, keepsWholeCharacters) {
  EXPECT_EQ(CutText("abcdef", 3), "abc");
  EXPECT_EQ(CutText("äöüß", 2), "äö");
  EXPECT_EQ(CutText("ab", 5), "ab");
  EXPECT_EQ(CutText("", 0), "");
}

TEST_F(TPXElementTest, joinsElementListInCreationOrderAndLeavesItWhenDeleted) {
  auto* a = new TPXElement(sheet.get());
  auto* b = new TPXElement(sheet.get());
  ASSERT_EQ(ElementList().size(), 2u);
  EXPECT_EQ(ElementList()[0], a);
  EXPECT_EQ(ElementList()[1], b);
  delete a;
  ASSERT_EQ(ElementList().size(), 1u);
  EXPECT_EQ(ElementList()[0], b);
}

TEST_F(TPXElementTest, newElementHasTheDefaultFrame) {
  TPXElement e(sheet.get());
  EXPECT_EQ(e.FrameWidth, 6);
  EXPECT_EQ(e.FrameColor, 0xC0C0C0u);
  EXPECT_EQ(e.GetBckGndColor(), 0xFFFFFFu);
  EXPECT_EQ(e.Frame->objectName(), "Frame");
  EXPECT_EQ(e.geometry(), QRect(0, 0, 0, 0));
}

// Denom is limited to 32 characters and Source to 255; longer input is cut, not refused.
TEST_F(TPXElementTest, namesAndInputTextsAreCutToTheirLimits) {
  TPXNumericDisp* d = addDisplay("");
  d->SetDenom(std::string(40, 'n'));
  EXPECT_EQ(d->Denom, std::string(32, 'n'));
  d->SetSource(std::string(300, '1'));
  EXPECT_EQ(d->Source.size(), 255u);
}

TEST_F(TPXElementTest, frameFillsTheInstrumentAndFollowsResizes) {
  TPXNumericDisp* d = addDisplay("#5", 10, 20);
  const auto frameOf = [](QWidget* w) { return w->findChild<QWidget*>(QStringLiteral("Frame"))->geometry(); };
  TPXElement* c = CreateTimeChart(sheet.get());
  // The child named "Frame" must match the instrument's rect whether the size comes from
  // SetWidth/SetHeight or from a plain QWidget resize.
  EXPECT_EQ(frameOf(c), c->rect());
  c->SetWidth(317);
  c->SetHeight(83);
  EXPECT_EQ(frameOf(c), QRect(0, 0, 317, 83));
  c->resize(120, 40);
  EXPECT_EQ(frameOf(c), QRect(0, 0, 120, 40));
  // A button paints its frame itself, to its new edges.
  TPXButton* b = static_cast<TPXButton*>(CreateButton(sheet.get()));
  b->SetFrameColor(0x0000FF);
  b->SetWidth(317);
  b->SetHeight(83);
  const QImage img = b->grab().toImage();
  EXPECT_EQ(img.size(), QSize(317, 83));
  // (316,82) is the last pixel of a 317x83 widget, so red there shows the frame reaches the new
  // bottom-right edge; 0x0000FF is red in the stored byte order.
  EXPECT_EQ(img.pixelColor(316, 82), QColor(255, 0, 0));
  // A display paints its own frame and lays its texts out on every resize.
  d->SetWidth(317);
  // The value area ends inside the default 6-pixel frame: 317 - 6 - 1 = 310.
  EXPECT_EQ(d->ValueRect().right(), 317 - 6 - 1);
  d->resize(120, 40);
  EXPECT_EQ(d->ValueRect().right(), 120 - 6 - 1);
}

TEST_F(TPXElementTest, framePaintsPenInsideAndBrushOverTheRest) {
  TPXNumericDisp* d = addDisplay("#5");
  d->SetBckGndColor(0x00FF00);  // green
  d->SetFrameColor(0x0000FF);   // red
  d->SetFrameWidth(4);
  const QImage img = d->grab().toImage();
  SavePicture(img, "frame");
  EXPECT_EQ(img.pixelColor(0, 0), QColor(255, 0, 0));
  // A 4-pixel pen covers columns 0..3, so x=3 is frame and x=4 is background. (199,49) is the last
  // pixel of the default size, and (195,45) lies just inside the frame there.
  EXPECT_EQ(img.pixelColor(3, 25), QColor(255, 0, 0));
  EXPECT_EQ(img.pixelColor(4, 25), QColor(0, 255, 0));
  EXPECT_EQ(img.pixelColor(199, 49), QColor(255, 0, 0));
  EXPECT_EQ(img.pixelColor(195, 45), QColor(0, 255, 0));
}

// The frame's filled bands against the stroked outline they stand for:
// every pen width from 1 to 13 on areas from barely wider than two pens to a
// common instrument's size, at an offset in the picture, must give the same
// pixels; pens too wide for the area take the stroke itself.
TEST(FrameShape, bandsMatchTheStrokedOutlinePixelForPixel) {
  // This is the reference drawing: a pen centred half its width inside the area, so its outer edge
  // lies on the area's edge. A pen of 3 at x=3 is centred at 4.5 and covers 3..5. The miter join
  // keeps the corners square.
  const auto stroked = [](QPainter& p, const QRect& area, int penWidth) {
    p.fillRect(area, QColor(0, 255, 0));
    QPen pen(QColor(255, 0, 0));
    pen.setWidth(penWidth);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const qreal half = penWidth / 2.0;
    p.drawRect(QRectF(area.left() + half, area.top() + half, area.width() - penWidth, area.height() - penWidth));
  };
  int compared = 0;
  for (int penWidth = 1; penWidth <= 13; ++penWidth) {
    // An extra of -1 makes the area one pixel narrower than two pens, where the bands would
    // overlap. An extra of 40 and the fixed 240x90 size stand for roomy instruments.
    for (const int extra : {-1, 0, 1, 2, 3, 7, 40}) {
      for (const QSize size : {QSize(2 * penWidth + extra, 2 * penWidth + extra + 5),
                               QSize(2 * penWidth + extra + 9, 2 * penWidth + extra), QSize(240, 90)}) {
        if (size.width() <= 0 || size.height() <= 0) continue;
        const QRect area(QPoint(3, 2), size);
        // The image is larger than the area, with the area placed at (3,2), so any paint outside
        // the area shows up on the white margin.
        QImage expected(size + QSize(6, 5), QImage::Format_RGB32);
        expected.fill(Qt::white);
        QImage actual = expected;
        {
          QPainter p(&expected);
          stroked(p, area, penWidth);
        }
        {
          QPainter p(&actual);
          TFrameShape::Paint(p, area, 0x00FF00, 0x0000FF, penWidth);
        }
        EXPECT_EQ(actual, expected) << "pen " << penWidth << ", " << size.width() << " x " << size.height();
        ++compared;
      }
    }
  }
  // Guards against the loops silently skipping cases: there are at most 13 x 7 x 3 = 273
  // comparisons.
  EXPECT_GT(compared, 200);
}

TEST_F(TPXElementTest, deletedInstrumentLeavesTriggerAndDisplayListsWhileOthersStayLive) {
  TPXNumericDisp* a = addDisplay("#5");
  TPXNumericDisp* b = addDisplay("#5*2+#6");
  TPXNumericDisp* c = addDisplay("#6");
  BuildDependencies();
  ASSERT_TRUE(path.terminal->Channels[5].Triggers.Contains(b));

  // Deleting must unregister b from every channel, not only 5 and 6, and must leave the other
  // registrations in their order.
  delete b;
  EXPECT_FALSE(contains(DisplayList(), b));
  EXPECT_FALSE(contains(ElementList(), b));
  for (const TKanal& k : path.terminal->Channels) EXPECT_FALSE(k.Triggers.Contains(b));
  // The others keep their registrations, in the old order.
  ASSERT_EQ(path.terminal->Channels[5].Triggers.Count(), 1);
  EXPECT_EQ(path.terminal->Channels[5].Triggers[0], a);
  ASSERT_EQ(path.terminal->Channels[6].Triggers.Count(), 1);
  EXPECT_EQ(path.terminal->Channels[6].Triggers[0], c);

  // Decoding after the delete reaches only live instruments.
  EXPECT_TRUE(path.Receive("#5F7;"));
  EXPECT_TRUE(path.Receive("#6F8;"));
  RefreshInstruments();
  EXPECT_EQ(Shown(a, "ValueLabel"), "7");
  EXPECT_EQ(Shown(c, "ValueLabel"), "8");
}

TEST_F(TPXElementTest, deletingEveryInstrumentLeavesNothingToDecodeInto) {
  addDisplay("#5");
  addDisplay("#5+1");
  BuildDependencies();
  sheet.reset();
  EXPECT_TRUE(ElementList().empty());
  EXPECT_TRUE(DisplayList().empty());
  // With no instruments left, a message reaches nothing and Receive reports false. The refresh
  // pass must still run.
  EXPECT_FALSE(path.Receive("#5F1;"));
  RefreshInstruments();
}

TEST_F(TPXElementTest, compileStateColoursFramesUntilCleared) {
  TPXNumericDisp* ok = addDisplay("#5+1");
  TPXNumericDisp* empty = addDisplay("");
  TPXNumericDisp* bad = addDisplay("#5+");
  auto* child = new TPXElement(sheet.get());
  child->IsChild = true;
  child->SetFrameColor(0x123456);
  ok->SetFrameColor(0x010203);
  BuildDependencies();

  // Until SetCompileStateWanted(true), this call changes no colours.
  ShowCompileStateAll();  // not wanted yet
  EXPECT_EQ(ok->FramePenColor(), 0x010203u);

  SetCompileStateWanted(true);
  ShowCompileStateAll();
  EXPECT_TRUE(CompileStateShown());
  // A formula that compiled gets 0xAFD2AE and a failing one gets 0xADADD3. An empty source keeps
  // the default grey, and a child keeps its own colour.
  EXPECT_EQ(ok->FramePenColor(), 0xAFD2AEu);
  EXPECT_EQ(empty->FramePenColor(), 0xC0C0C0u);
  EXPECT_EQ(bad->FramePenColor(), 0xADADD3u);
  EXPECT_EQ(child->FramePenColor(), 0x123456u);

  ClearCompileStateAll();
  EXPECT_FALSE(CompileStateShown());
  // Clearing restores the colour each instrument had before the view.
  EXPECT_EQ(ok->FramePenColor(), 0x010203u);
  EXPECT_EQ(bad->FramePenColor(), 0xC0C0C0u);
}

TEST_F(TPXElementTest, compileStateIsNotShownWhileConnected) {
  TPXNumericDisp* d = addDisplay("#5");
  BuildDependencies();
  SetCompileStateWanted(true);
  // While the connected query answers true, the view is refused even though it is wanted.
  SetConnectedQuery([] { return true; });
  ShowCompileStateAll();
  EXPECT_FALSE(CompileStateShown());
  EXPECT_EQ(d->FramePenColor(), 0xC0C0C0u);
}

TEST_F(TPXElementTest, editOnlyInstrumentsFollowTheCompileStateView) {
  auto* recorder = new TPXElement(sheet.get());
  recorder->EditOnly = true;
  recorder->show();
  auto* childPart = new TPXElement(sheet.get());
  childPart->EditOnly = true;
  childPart->IsChild = true;
  childPart->show();
  // Hiding edit-only instruments spares child parts; the compile-state view shows them again until
  // cleared.
  ShowEditOnly(false);
  EXPECT_FALSE(recorder->isVisible());
  EXPECT_TRUE(childPart->isVisible());
  SetCompileStateWanted(true);
  ShowCompileStateAll();
  EXPECT_TRUE(recorder->isVisible());
  ClearCompileStateAll();
  EXPECT_FALSE(recorder->isVisible());
}

TEST_F(TPXElementTest, refreshPassBlinksAndShowsOnlyChangedInstruments) {
  TPXNumericDisp* d = addDisplay("#5");
  BuildDependencies();
  // Each pass flips its return value, giving a blink phase.
  const bool first = RefreshInstruments();
  EXPECT_NE(RefreshInstruments(), first);
  // Setting PendingValue directly leaves Changed unset, so the pass must not copy it to the label.
  d->PendingValue = 42;  // stored without a change being marked
  RefreshInstruments();
  EXPECT_EQ(Shown(d, "ValueLabel"), "0") << "an unchanged instrument is left alone";
  path.Receive("#5F1;");
  EXPECT_TRUE(d->Changed);
  RefreshInstruments();
  EXPECT_FALSE(d->Changed);
  EXPECT_EQ(Shown(d, "ValueLabel"), "1");
}

TEST_F(TPXElementTest, onlyTheLastOfSeveralValuesIsShown) {
  TPXNumericDisp* d = addDisplay("#5");
  BuildDependencies();
  path.Receive("#5F1;");
  // Each value replaces the pending one, so a pass shows only the last value received.
  path.Receive("#5F2;");
  path.Receive("#5F3;");
  RefreshInstruments();
  EXPECT_EQ(Shown(d, "ValueLabel"), "3");
}

TEST_F(TPXElementTest, displayListHoldsDisplayingInstrumentsInStackingOrder) {
  TPXNumericDisp* a = addDisplay("#1");
  auto* silent = new TPXElement(sheet.get());
  TPXNumericDisp* b = addDisplay("#2");
  // A plain TPXElement displays nothing and stays out of the list. The displays keep their
  // creation order, a before b.
  BuildDependencies();
  ASSERT_EQ(DisplayList().size(), 2u);
  EXPECT_EQ(DisplayList()[0], a);
  EXPECT_EQ(DisplayList()[1], b);
  EXPECT_FALSE(contains(DisplayList(), silent));
}

}  // namespace
