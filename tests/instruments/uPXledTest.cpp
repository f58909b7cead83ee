/*
 * Tests the LED instrument: its default look, the half-on threshold that lights it, repaints asked
 * for from a receive thread being merged into one, its caption text, its saved section and its
 * pictures. Each test adds LEDs to the fixture's sheet through addLed. It then feeds values either
 * straight in with SetPendingValue, or through path.Receive after BuildDependencies. Last, it
 * calls settle, so queued repaints run on the GUI thread before Lit and FrameBrushColor are
 * checked.
 */
#include "instruments/uPXled.h"

#include "../common/ShownText.h"
#include "InstrumentTestUtil.h"

#include <QCoreApplication>

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <limits>
#include <thread>

namespace {

class TPXledTest : public TInstrumentTest {
 protected:
  // Gives the new LED its formula at once. The default empty source leaves it watching no channel.
  TPXled* addLed(const char* source = "") {
    auto* l = static_cast<TPXled*>(CreateLed(sheet.get()));
    l->SetSource(source);
    return l;
  }
  // Runs the event loop a few times, so that a repaint queued by SetPendingValue or by a received
  // message is shown before the test looks at the lamp.
  static void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
};

TEST_F(TPXledTest, newLedIsADarkGreenSquare) {
  TPXled* l = addLed();
  EXPECT_EQ(l->KindNumber, 9);
  EXPECT_EQ(l->ClassTag, "PXLed");
  EXPECT_EQ(l->InputKind, kInputFormula);
  EXPECT_FALSE(l->Displays) << "the refresh pass never visits it";
  EXPECT_EQ(l->size(), QSize(50, 50));
  EXPECT_EQ(l->LedColor, 0x07F113u);
  EXPECT_EQ(l->DarkColor, 0x001801u);
  EXPECT_EQ(l->FrameBrushColor(), 0x001801u);
  EXPECT_TRUE(l->findChildren<QWidget*>().isEmpty()) << "one widget paints lamp, frame and caption";
  EXPECT_EQ(Shown(l, "NameLabel"), "");
  EXPECT_EQ(l->NameRect(), QRect(6, 6, 38, 38));
  EXPECT_EQ(l->TextColour(), QColor(0x80, 0x80, 0x80));
  EXPECT_FALSE(l->Lit());
}

TEST_F(TPXledTest, lampLightsFromHalfOnAndIsDarkForNotANumber) {
  struct Case {
    double value;
    bool lit;
  };
  // The threshold counts as reached at 0.5 itself: 0.5 lights the lamp, 0.4999 does not. Not a
  // number stays dark, while positive infinity lights it like any large value.
  const Case kCases[] = {{0.5, true},
                         {0.4999, false},
                         {1, true},
                         {-1, false},
                         {std::numeric_limits<double>::quiet_NaN(), false},
                         {std::numeric_limits<double>::infinity(), true}};
  TPXled* l = addLed("#5");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.value);
    l->SetPendingValue(c.value);
    settle();
    EXPECT_EQ(l->Lit(), c.lit);
    EXPECT_EQ(l->FrameBrushColor(), c.lit ? 0x07F113u : 0x001801u);
  }
}

TEST_F(TPXledTest, divisionByZeroDarkensTheLamp) {
  TPXled* l = addLed("#1/#2");
  BuildDependencies();
  // Both channels at 1 give 1/1 = 1, which is above 0.5, so the lamp is lit. Setting channel 2 to
  // 0 below makes the formula divide by zero, and the test expects the lamp to go dark.
  path.Receive("#1F1;");
  path.Receive("#2F1;");
  settle();
  EXPECT_TRUE(l->Lit());
  path.Receive("#2F0;");
  settle();
  EXPECT_FALSE(l->Lit());
}

// A receive thread floods the LED while the GUI thread waits: the thread
// queues one repaint at a time and touches no widget, and the one repaint
// shows the newest state.
TEST_F(TPXledTest, floodFromAReceiveThreadCoalescesIntoOneRepaint) {
  TPXled* l = addLed("#5");
  BuildDependencies();
  settle();
  const uint32_t before = l->FrameBrushColor();
  std::thread receiver([&] {
    char msg[32];
    for (int i = 0; i < 20000; ++i) {
      // Alternates 1 and 0 so that each message flips the lamp; the closing "#5F1;" makes the
      // newest state lit.
      const int n = std::snprintf(msg, sizeof msg, "#5F%d;", (i % 2 == 0) ? 1 : 0);
      path.Receive(std::string_view(msg, static_cast<std::size_t>(n)));
    }
    path.Receive("#5F1;");
  });
  receiver.join();
  EXPECT_EQ(l->FrameBrushColor(), before) << "nothing is shown off the GUI thread";
  EXPECT_TRUE(l->RepaintPending());
  // LampShows counts the times the lamp was shown, so exactly one more after a single event pass
  // proves the flood was merged.
  const int shows = l->LampShows();
  QCoreApplication::processEvents();
  EXPECT_EQ(l->LampShows(), shows + 1) << "one repaint for the whole flood";
  EXPECT_FALSE(l->RepaintPending());
  EXPECT_TRUE(l->Lit());
  EXPECT_EQ(l->FrameBrushColor(), 0x07F113u);
}

// Values that keep the lamp on its side of the threshold hand nothing to the
// GUI thread, so a steady stream costs the receive thread no allocation.
TEST_F(TPXledTest, steadyStateHandsNothingOver) {
  TPXled* l = addLed("#5");
  BuildDependencies();
  path.Receive("#5F1;");
  settle();
  ASSERT_TRUE(l->Lit());
  const long before = AllocationCount();
  std::thread receiver([&] {
    char msg[32];
    for (int i = 0; i < 10000; ++i) {
      // Values 1 to 7 all stay at or above 0.5, so the lamp never changes sides and no repaint is
      // queued.
      const int n = std::snprintf(msg, sizeof msg, "#5F%d;", 1 + i % 7);
      path.Receive(std::string_view(msg, static_cast<std::size_t>(n)));
    }
  });
  receiver.join();
  EXPECT_EQ(AllocationCount(), before + 1) << "only the thread itself";
  EXPECT_FALSE(l->RepaintPending());
}

TEST_F(TPXledTest, ledGoneWithARepaintPendingIsHarmless) {
  TPXled* l = addLed("#5");
  BuildDependencies();
  path.Receive("#5F1;");
  EXPECT_TRUE(l->RepaintPending());
  // Deleted while its repaint is still queued. settle then runs the event loop, in which that
  // repaint would find no LED.
  delete l;
  settle();
  EXPECT_FALSE(path.Receive("#5F0;")) << "it left the trigger lists";
}

TEST_F(TPXledTest, newLightColourShowsAtOnce) {
  TPXled* l = addLed("#5");
  l->SetPendingValue(1);
  settle();
  l->SetLedColor(0x0000FF);
  EXPECT_EQ(l->FrameBrushColor(), 0x0000FFu) << "lit: the new light colour, without waiting";
  l->SetPendingValue(0);
  settle();
  // The dark shade matches each light channel divided by ten and rounded down: 0xFF gives 0x19,
  // and the default 0x07F113 gives 0x001801.
  l->SetLedColor(0xFFFFFF);
  EXPECT_EQ(l->DarkColor, 0x191919u);
  EXPECT_EQ(l->FrameBrushColor(), 0x191919u) << "dark: the new dark shade";
  l->ResetValue();
  settle();
  EXPECT_EQ(l->FrameBrushColor(), 0x191919u) << "Werte löschen leaves the lamp alone";
}

TEST_F(TPXledTest, captionShowsNameAndFormula) {
  struct Case {
    bool denom, source;
    const char* want;
  };
  constexpr Case kCases[] = {
      {true, true, "Pumpe=#5"}, {true, false, "Pumpe"}, {false, true, "=#5"}, {false, false, ""}};
  TPXled* l = addLed("#5");
  l->SetDenom("Pumpe");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.want);
    l->SetShowDenom(c.denom);
    l->SetShowSource(c.source);
    EXPECT_EQ(Shown(l, "NameLabel"), c.want);
  }
  l->SetShowDenom(true);
  l->SetShowSource(true);
  l->SetSource("");
  EXPECT_EQ(Shown(l, "NameLabel"), "Pumpe=") << "an empty formula is not treated specially";
  l->SetFrameWidth(0);
  // With no frame, the caption gets the whole 50 by 50 widget. The default frame of 6 leaves 50 −
  // 2·6 = 38 on each side, as in the first test.
  EXPECT_EQ(l->NameRect(), QRect(0, 0, 50, 50));
}

TEST_F(TPXledTest, newLedSavesItsDefaults) {
  addLed();
  EXPECT_EQ(save(),
            "PXLED\r\n"
            "denom \"\"\r\n"
            "source \"\"\r\n"
            "showDenom false\r\n"
            "showSource false\r\n"
            "position x=0 y=0\r\n"
            "size x=50 y=50\r\n"
            "ledColor $0007F113\r\n"
            "font name=\"default\" size=0 color=$00808080\r\n"
            "frameColor $00C0C0C0\r\n"
            "framewidth 6\r\n");
}

TEST_F(TPXledTest, sectionRoundTripsEveryValue) {
  // Every key is set off its default, so a value lost while loading or saving changes the written
  // text.
  expectRoundTrip(
      "PXLED\r\n"
      "denom \"Pumpe\"\r\n"
      "source \"#5>2\"\r\n"
      "showDenom true\r\n"
      "showSource true\r\n"
      "position x=12 y=34\r\n"
      "size x=80 y=30\r\n"
      "ledColor $FF0000FF\r\n"
      "font name=\"DejaVu Sans\" size=9 color=$20000000 style=bold\r\n"
      "frameColor $00404040\r\n"
      "framewidth 0\r\n");
}

TEST_F(TPXledTest, picturesAtDefaultAndChangedSettings) {
  TPXled* plain = addLed("#5");
  SavePicture(plain->grab().toImage(), "led-default");
  TPXled* l = addLed("#5");
  l->SetTop(60);
  l->SetWidth(120);
  l->SetHeight(40);
  l->SetDenom("Pumpe");
  l->SetShowDenom(true);
  l->SetShowSource(true);
  l->SetLedColor(0x2020FF);
  l->SetFrameWidth(3);
  l->SetPendingValue(1);
  settle();
  const QImage img = l->grab().toImage();
  SavePicture(img, "led-lit");
  // The light colour is set as 0x2020FF, yet the test expects red 0xFF with green and blue 0x20 at
  // this pixel: the low byte of the stored value lands in red.
  EXPECT_EQ(QColor(img.pixel(4, 4)), QColor(0xFF, 0x20, 0x20));
}

}  // namespace
