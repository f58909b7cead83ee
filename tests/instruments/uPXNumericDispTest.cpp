/*
 * Tests for the numeric display instrument: its defaults, how received channel values pass through
 * a formula to the shown text, how number text is cut, laid out and elided, and how a display is
 * copied, saved and loaded through its real file section. A fixture gives each test a shown sheet,
 * a loader that holds the display's section, and a receive path. Most value tests set a pending
 * value and then call UpdateDisplay or RefreshInstruments: text changes only at that second step.
 * A few drawing helpers (text measuring, colour scaling, bitmap resampling) are tested at the end
 * without the fixture.
 */
#include "instruments/uPXNumericDisp.h"

#include "../common/ShownText.h"
#include "InstrumentTestUtil.h"
#include "protocol/uConvert.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <thread>
#include <limits>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

class TPXNumericDispTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every test starts from a comma separator, so expected texts such as "13,3" hold unless a
    // test sets another one.
    SetDecimalSeparator(',');
    sheet = std::make_unique<QWidget>();
    sheet->resize(600, 400);
    sheet->show();
    // The sheet must be exposed before any test grabs pictures or measures laid-out text; the test
    // stops here if it never is.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
    // Registers the display's section with this loader, so load() and save() go through the
    // class's own keys.
    BuildNumericDispSection(loader, sheet.get());
  }
  void TearDown() override {
    // The sheet goes first, then the global display list and the class load sets are emptied, so
    // no display or section carries over into the next test.
    sheet.reset();
    DisplayList().clear();
    ForgetClassFileLoadSets();
    // Put back because some tests switch to '.' part-way through.
    SetDecimalSeparator(',');
  }

  TPXNumericDisp* addDisplay(const char* source) {
    // The result is cast without a check; the cast relies on CreateNumericDisp returning a
    // TPXNumericDisp.
    auto* d = static_cast<TPXNumericDisp*>(CreateNumericDisp(sheet.get()));
    d->SetSource(source);
    return d;
  }

  // Loads project text through the class's real section.
  std::vector<TPXNumericDisp*> load(std::string_view text) {
    // Elements that already exist are skipped: only those appended by this load are returned, in
    // file order. An element of another class comes back as nullptr.
    const std::size_t before = ElementList().size();
    loader.LoadFromBytes(text);
    std::vector<TPXNumericDisp*> made;
    for (std::size_t i = before; i < ElementList().size(); ++i)
      made.push_back(dynamic_cast<TPXNumericDisp*>(ElementList()[i]));
    return made;
  }

  std::string save() {
    std::vector<TFLSaveItem> items;
    // Each element is saved with its own load set and child flag, so the text holds one section
    // per element in list order.
    for (TPXElement* e : ElementList()) items.push_back({e, e->PXFileLoadSet, e->IsChild});
    std::ostringstream out;
    // A failed save is reported but the text written so far is still returned, so the comparison
    // that follows shows what went wrong.
    EXPECT_TRUE(loader.SaveToStream(out, {}, items));
    return out.str();
  }

  TTestReceivePath path;
  std::unique_ptr<QWidget> sheet;
  TFileLoad loader;
};

// Every setting of a display changed away from its default.
void changeEverything(TPXNumericDisp* d) {
  d->SetDenom("Temp");
  d->SetSource("#5+1");
  d->SetUnit("V");
  d->SetLeft(40);
  d->SetTop(30);
  d->SetWidth(250);
  d->SetHeight(60);
  d->SetShowName(true);
  d->SetShowSource(true);
  d->SetShowUnit(true);
  d->SetDecimal(3);
  d->SetFixedDecimal(true);
  TPXFont f = d->GetFont();
  f.Size = 12;
  f.Bold = true;
  f.Italic = true;
  // Stored with red in the low byte: fontGoesToBothLabels shows 0x0000FF drawing as red, and the
  // section below writes it as $000000FF.
  f.Color = 0x0000FF;
  d->SetFont(f);
  d->SetBckGndColor(0x102030);
  d->SetFrameColor(0x405060);
  d->SetFrameWidth(3);
}

// The exact text changeEverything must save, key by key in this order, with CRLF line ends and
// colours as $ followed by eight hex digits.
constexpr std::string_view kChangedSection =
    "PXNUMERICDISP\r\n"
    "denom \"Temp\"\r\n"
    "source \"#5+1\"\r\n"
    "unit \"V\"\r\n"
    "position x=40 y=30\r\n"
    "size x=250 y=60\r\n"
    "showName true\r\n"
    "showSource true\r\n"
    "showUnit true\r\n"
    "decimal 3\r\n"
    "fixedDecimal true\r\n"
    "font name=\"Segoe UI\" size=12 color=$000000FF style=bold,italic\r\n"
    "bckGndColor $00102030\r\n"
    "frameColor $00405060\r\n"
    "framewidth 3\r\n";

TEST_F(TPXNumericDispTest, newDisplayHasItsClassDefaultsAndShowsZero) {
  TPXNumericDisp* d = addDisplay("");
  EXPECT_EQ(d->KindNumber, 2);
  EXPECT_EQ(d->ClassTag, "PXNumericDisp");
  EXPECT_EQ(d->InputKind, kInputFormula);
  EXPECT_TRUE(d->Displays);
  // 200 by 50 is also the size newDisplaySavesItsDefaults writes, and the layout tests build their
  // expected rectangles from it.
  EXPECT_EQ(d->size(), QSize(200, 50));
  EXPECT_EQ(d->Decimal, 2);
  EXPECT_EQ(Shown(d, "ValueLabel"), "0");
  EXPECT_EQ(Shown(d, "NameLabel"), "");
  EXPECT_EQ(d->TextFont().pointSize(), 16);
  EXPECT_TRUE(d->findChildren<QWidget*>().isEmpty()) << "one widget paints frame, caption and value";
}

TEST_F(TPXNumericDispTest, messageOnItsChannelShowsWithTheSystemSeparator) {
  struct Case {
    char separator;
    const char* source;
    const char* message;
    const char* want;
  };
  // The first two cases send the same message under each separator and expect only the shown
  // separator to change; the third sends a dot and adds one through the formula: 12.3 + 1 gives
  // "13,3".
  constexpr Case kCases[] = {
      {',', "#5", "#5F12,3;", "12,3"},
      {'.', "#5", "#5F12,3;", "12.3"},
      {',', "#5+1", "#5F12.3;", "13,3"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.source);
    SetDecimalSeparator(c.separator);
    TPXNumericDisp* d = addDisplay(c.source);
    // Dependencies are rebuilt after each new display, or the received message would reach no
    // display.
    BuildDependencies();
    EXPECT_TRUE(path.Receive(c.message));
    RefreshInstruments();
    EXPECT_EQ(Shown(d, "ValueLabel"), c.want);
    // Each case deletes its display so the next one is the only one on channel 5.
    delete d;
  }
}

// A receive thread decodes a bounded burst while the GUI thread keeps
// running refresh passes, as during a connection; after the burst the
// display shows the last value. Run under the sanitizers this also watches
// the hand-over of pending values between the threads.
TEST_F(TPXNumericDispTest, valuesFromAReceiveThreadReachTheDisplay) {
  TPXNumericDisp* d = addDisplay("#5*2");
  BuildDependencies();
  constexpr int kMessages = 20000;
  std::atomic<bool> started{false};
  std::atomic<bool> done{false};
  std::thread receiver([&] {
    // The burst begins once the GUI thread runs its passes: a fast thread
    // must not be done before the first one.
    while (!started) std::this_thread::yield();
    char msg[32];
    for (int i = 1; i <= kMessages; ++i) {
      // snprintf returns the length written, so the view takes exactly the message without its
      // terminating zero.
      const int n = std::snprintf(msg, sizeof msg, "#5F%d;", i);
      path.Receive(std::string_view(msg, static_cast<std::size_t>(n)));
    }
    done = true;
  });
  int passes = 0;
  do {
    RefreshInstruments();
    ++passes;
    // Set after the first pass, so at least one refresh runs before any message arrives.
    started = true;
    QCoreApplication::processEvents();
  } while (!done);
  receiver.join();
  // A last pass after join takes over the value of the final message: 20000 through the formula
  // "#5*2" must show 40000.
  RefreshInstruments();
  EXPECT_GT(passes, 0);
  EXPECT_EQ(Shown(d, "ValueLabel"), QString::number(2 * kMessages));
  // After that pass no change may still be pending.
  EXPECT_FALSE(d->Changed);
}

TEST_F(TPXNumericDispTest, twoDisplaysOfOneChannelShowTheirOwnFormulas) {
  TPXNumericDisp* plain = addDisplay("#5");
  TPXNumericDisp* doubled = addDisplay("#5*2");
  BuildDependencies();
  path.Receive("#5F3;");
  // A received message alone changes no text; only the refresh pass shows it.
  EXPECT_EQ(Shown(plain, "ValueLabel"), "0") << "nothing is shown before the refresh pass";
  RefreshInstruments();
  EXPECT_EQ(Shown(plain, "ValueLabel"), "3");
  EXPECT_EQ(Shown(doubled, "ValueLabel"), "6");
  sheet->resize(220, 130);
  // Both displays stand at the origin by default; moving one down by 60, more than its height of
  // 50, shows them apart inside the 220 by 130 sheet.
  plain->SetTop(60);
  SavePicture(sheet->grab().toImage(), "numeric-displays");
}

TEST_F(TPXNumericDispTest, valueTextIsCutNotRounded) {
  struct Case {
    double value;
    int decimal;
    bool fixed;
    const char* unit;
    const char* want;
  };
  // Digits past Decimal are dropped, not rounded: 2/3 gives "0,66", -0.999 gives "-0,9". Without
  // FixedDecimal trailing zeros go ("12"); with it they stay ("12,00"). Very small and very large
  // values switch to an E form with Decimal digits, and the unit follows with no space.
  const Case kCases[] = {
      {13.3, 2, false, nullptr, "13,3"},
      {2.0 / 3.0, 2, false, nullptr, "0,66"},
      {12, 2, false, nullptr, "12"},
      {12, 2, true, nullptr, "12,00"},
      {13.3, 2, true, nullptr, "13,30"},
      {13.3, 2, false, "V", "13,3V"},
      {13.3, 0, false, nullptr, "13"},
      {13.3, 3, true, nullptr, "13,300"},
      {-0.999, 1, false, nullptr, "-0,9"},
      {1.23456e-5, 2, false, nullptr, "1,23E-5"},
      {1e15, 2, true, nullptr, "1,00E15"},
  };
  TPXNumericDisp* d = addDisplay("#5");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.want);
    d->SetDecimal(c.decimal);
    d->SetFixedDecimal(c.fixed);
    // Unit text and its visibility change together, so a case without a unit shows the bare
    // number.
    d->SetUnit(c.unit ? c.unit : "");
    d->SetShowUnit(c.unit != nullptr);
    d->SetPendingValue(c.value);
    d->UpdateDisplay();
    EXPECT_EQ(Shown(d, "ValueLabel"), c.want);
  }
}

TEST_F(TPXNumericDispTest, divisionByZeroShowsAText) {
  TPXNumericDisp* d = addDisplay("#1/#2");
  BuildDependencies();
  path.Receive("#1F1;");
  RefreshInstruments();
  EXPECT_FALSE(Shown(d, "ValueLabel").isEmpty());
  // Channel 2 has received nothing when channel 1 arrives; the shown text must not be empty and
  // holds no decimal separator, so it is not a number.
  EXPECT_FALSE(Shown(d, "ValueLabel").contains(','));
  // Infinity is set directly to see that it too gives a text, whatever route it takes.
  d->SetPendingValue(std::numeric_limits<double>::infinity());
  d->UpdateDisplay();
  EXPECT_FALSE(Shown(d, "ValueLabel").isEmpty());
}

TEST_F(TPXNumericDispTest, pendingTextIsIgnored) {
  TPXNumericDisp* d = addDisplay("#5");
  d->SetPendingValue(4);
  d->UpdateDisplay();
  // This display shows only numbers: pending text leaves the last shown value and marks nothing
  // changed.
  d->SetPendingText("Eins");
  d->UpdateDisplay();
  EXPECT_FALSE(d->Changed);
  EXPECT_EQ(Shown(d, "ValueLabel"), "4");
}

TEST_F(TPXNumericDispTest, decimalChangeShowsTheValueAgainAtOnce) {
  TPXNumericDisp* d = addDisplay("#5");
  d->SetPendingValue(1.23456);
  d->UpdateDisplay();
  EXPECT_EQ(Shown(d, "ValueLabel"), "1,23");
  d->SetDecimal(4);
  // SetDecimal shows the value again without an UpdateDisplay call, and still cuts: 1.23456 with
  // four digits gives "1,2345".
  EXPECT_EQ(Shown(d, "ValueLabel"), "1,2345");
  // A negative count is stored as 0, which shows the value with no decimal part.
  d->SetDecimal(-3);
  EXPECT_EQ(d->Decimal, 0);
  EXPECT_EQ(Shown(d, "ValueLabel"), "1");
}

TEST_F(TPXNumericDispTest, resetShowsZero) {
  TPXNumericDisp* d = addDisplay("#5");
  d->SetPendingValue(7.5);
  d->UpdateDisplay();
  d->ResetValue();
  EXPECT_EQ(Shown(d, "ValueLabel"), "0");
  d->SetFixedDecimal(true);
  // Pending text is set before the reset to see that it changes nothing; the reset follows
  // FixedDecimal, giving "0,00" with the default two digits.
  d->SetPendingText("x");
  d->ResetValue();
  EXPECT_EQ(Shown(d, "ValueLabel"), "0,00");
}

TEST_F(TPXNumericDispTest, captionShowsNameAndFormulaWhenAsked) {
  struct Case {
    const char* denom;
    const char* source;
    bool showName, showSource;
    const char* want;
  };
  // The name and formula each add their text and an "=" only when shown and not empty; with
  // neither, the caption is empty.
  constexpr Case kCases[] = {
      {"Temp", "#5+1", true, true, "Temp=#5+1="},
      {"Temp", "#5+1", true, false, "Temp="},
      {"Temp", "#5+1", false, true, "#5+1="},
      {"", "#5+1", true, false, ""},
      {"Temp", "", false, true, ""},
      {"Temp", "#5", false, false, ""},
  };
  TPXNumericDisp* d = addDisplay("");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.want);
    d->SetDenom(c.denom);
    d->SetSource(c.source);
    d->SetShowName(c.showName);
    d->SetShowSource(c.showSource);
    EXPECT_EQ(Shown(d, "NameLabel"), c.want);
  }
}

TEST_F(TPXNumericDispTest, captionTakesItsTextWidthAndTheValueTheRest) {
  TPXNumericDisp* d = addDisplay("#5+1");
  d->SetDenom("Temp");
  d->SetShowName(true);
  d->SetShowSource(true);
  const int fw = d->FrameWidth;
  // The caption's own measured width is what the name rectangle gets, so it is measured here in
  // the display's font.
  const int tw = TextWidthOf("Temp=#5+1=", d->TextFont());
  EXPECT_GT(tw, 0);
  // The name takes the frame's inner height and its text width; the value takes what is left of
  // the 200 wide inside: its width is 200 - 2 * fw - tw.
  EXPECT_EQ(d->NameRect(), QRect(fw, fw, tw, 50 - 2 * fw));
  EXPECT_EQ(d->ValueRect(), QRect(fw + tw, fw, 200 - 2 * fw - tw, 50 - 2 * fw));

  d->SetFrameWidth(2);
  // With a frame of 2 the inner height is 50 - 2 * 2 = 46.
  EXPECT_EQ(d->NameRect(), QRect(2, 2, tw, 46));

  // A 32-letter name cannot fit: the caption is cut with an ellipsis while the value keeps its
  // room, and the tooltip carries the whole caption.
  d->SetDenom(std::string(32, 'W'));
  EXPECT_TRUE(Shown(d, "NameLabel").endsWith(QString::fromUtf8("…"))) << "a caption too wide gives way";
  EXPECT_EQ(Shown(d, "ValueLabel"), "0") << "the value keeps its room";
  EXPECT_EQ(Shown(d, "NameLabelToolTip"), QString::fromStdString(std::string(32, 'W')) + "=#5+1=");
}

// A display too narrow for its text clipped the number on its left edge:
// 12345 read "Nr=L2345", -123456,78 read "Nr=56,78".
TEST_F(TPXNumericDispTest, narrowDisplayNeverShowsPartOfANumber) {
  for (const char separator : {',', '.'}) {
    SCOPED_TRACE(separator);
    SetDecimalSeparator(separator);
    TPXNumericDisp* d = addDisplay("#5");
    d->SetWidth(115);
    d->SetDenom("Nr");
    d->SetShowName(true);
    // With the default frame width of 6 the room inside is 115 - 12 = 103 pixels.
    const int room = 115 - 2 * d->FrameWidth;
    struct Case {
      double value;
      bool fits;  // the value alone fits the display
    };
    // 12345 fits only once the caption gives way; -123456.78 does not fit even alone; 7 leaves
    // room for the caption.
    constexpr Case kCases[] = {{12345, true}, {-123456.78, false}, {7, true}};
    for (const Case& c : kCases) {
      SCOPED_TRACE(c.value);
      d->SetPendingValue(c.value);
      d->UpdateDisplay();
      const QString whole = QString::fromStdString(NumberText(c.value, 2, false));
      // ShownValue keeps the whole number text even when the label shows something else.
      EXPECT_EQ(d->ShownValue(), whole);
      const QString shown = Shown(d, "ValueLabel");
      if (c.fits) {
        EXPECT_EQ(shown, whole);
        EXPECT_TRUE(Shown(d, "ValueLabelToolTip").isEmpty());
      } else {
        // A number that cannot fit is replaced whole by "###", and the full text moves to the
        // tooltip.
        EXPECT_EQ(shown, QStringLiteral("###"));
        EXPECT_EQ(Shown(d, "ValueLabelToolTip"), whole);
      }
      // What each label shows fits it whole, and both fit inside the frame.
      EXPECT_LE(QFontMetrics(d->TextFont()).horizontalAdvance(shown), d->ValueRect().width());
      EXPECT_LE(TextWidthOf(Shown(d, "NameLabel"), d->TextFont()), d->NameRect().width());
      EXPECT_LE(d->NameRect().width() + d->ValueRect().width(), room);
      const QString caption = Shown(d, "NameLabel");
      EXPECT_TRUE(caption == "Nr=" || caption.isEmpty() || caption.endsWith(QString::fromUtf8("…")))
          << caption.toStdString();
      // The caption tooltip is set only while the caption is cut or hidden, and then holds the
      // whole "Nr=".
      EXPECT_EQ(Shown(d, "NameLabelToolTip"), caption == "Nr=" ? QString() : QStringLiteral("Nr="));
      if (c.value == 7) {
        EXPECT_EQ(caption, "Nr=") << "a value that leaves room gets its caption back";
      } else if (c.value == 12345) {
        EXPECT_NE(caption, "Nr=") << "the caption gave way first";
      }
      if (separator == ',' && c.value != 7) {
        const QString picture = c.fits ? QStringLiteral("elided") : QStringLiteral("overflow");
        // Pictures of the two crowded cases are saved for a person to look at; the comma run is
        // enough.
        EXPECT_TRUE(d->grab().save(QStringLiteral("/tmp/pultora-display-%1.png").arg(picture)));
      }
    }
    delete d;
  }
}

// Where caption and value fit, the layout is the plain one of caption width
// and the rest, and a round trip through an overflow leaves no trace.
TEST_F(TPXNumericDispTest, fittingTextLooksAsWithoutTheOverflowRules) {
  TPXNumericDisp* d = addDisplay("#5+1");
  d->SetDenom("Temp");
  d->SetShowName(true);
  d->SetPendingValue(13.3);
  d->UpdateDisplay();
  const int fw = d->FrameWidth;
  const int tw = TextWidthOf("Temp=", d->TextFont());
  EXPECT_EQ(Shown(d, "NameLabel"), "Temp=");
  EXPECT_EQ(Shown(d, "ValueLabel"), "13,3");
  EXPECT_EQ(d->NameRect(), QRect(fw, fw, tw, 50 - 2 * fw));
  EXPECT_EQ(d->ValueRect(), QRect(fw + tw, fw, 200 - 2 * fw - tw, 50 - 2 * fw));
  EXPECT_TRUE(Shown(d, "NameLabelToolTip").isEmpty());
  EXPECT_TRUE(Shown(d, "ValueLabelToolTip").isEmpty());
  const QImage before = d->grab().toImage();

  // A value far too wide for the display, to pass through the overflow rules once.
  d->SetPendingValue(-12345678901234.5);
  d->UpdateDisplay();
  EXPECT_EQ(Shown(d, "ValueLabel"), "###");
  d->SetPendingValue(13.3);
  d->UpdateDisplay();
  // Coming back to a fitting value must leave neither a tooltip, a changed layout nor a single
  // changed pixel behind.
  EXPECT_EQ(d->grab().toImage(), before) << "pixel for pixel as before";
  EXPECT_EQ(d->NameRect(), QRect(fw, fw, tw, 50 - 2 * fw));
}

TEST_F(TPXNumericDispTest, unitIsCutToTenCharacters) {
  TPXNumericDisp* d = addDisplay("#5");
  d->SetUnit("Kilometerstunde");
  // The unit keeps its first ten characters: "Kilometerstunde" becomes "Kilometers".
  EXPECT_EQ(d->Unit, "Kilometers");
}

TEST_F(TPXNumericDispTest, fontGoesToBothLabels) {
  TPXNumericDisp* d = addDisplay("#5");
  TPXFont f;
  f.Name = "DejaVu Sans";
  f.Size = 11;
  f.Color = 0x0000FF;
  f.Bold = true;
  d->SetFont(f);
  EXPECT_EQ(d->TextFont().pointSize(), 11);
  EXPECT_TRUE(d->TextFont().bold());
  // The low byte is red: 0x0000FF draws as QColor(255, 0, 0), while GetFont returns the stored
  // value unchanged.
  EXPECT_EQ(d->TextColour(), QColor(255, 0, 0));
  const TPXFont got = d->GetFont();
  EXPECT_EQ(got.Size, 11);
  EXPECT_TRUE(got.Bold);
  EXPECT_FALSE(got.Italic);
  EXPECT_EQ(got.Color, 0x0000FFu);
}

TEST_F(TPXNumericDispTest, duplicateCopiesEverySettingAndStandsAtTheOrigin) {
  TPXNumericDisp* d = addDisplay("");
  changeEverything(d);
  TPXNumericDisp* other = addDisplay("#9");

  // The copy is appended last to the element list, under the same parent and load set, with a new
  // serial number. It stands at the origin but keeps every other setting, and rebuilds its caption
  // from them.
  auto* copy = dynamic_cast<TPXNumericDisp*>(d->Duplicate());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(ElementList().back(), copy);
  EXPECT_EQ(copy->parentWidget(), sheet.get());
  EXPECT_EQ(copy->PXFileLoadSet, d->PXFileLoadSet);
  EXPECT_NE(copy->SerialNumber, d->SerialNumber);
  EXPECT_EQ(copy->pos(), QPoint(0, 0));
  EXPECT_EQ(copy->size(), QSize(250, 60));
  EXPECT_EQ(copy->Denom, "Temp");
  EXPECT_EQ(copy->Source, "#5+1");
  EXPECT_EQ(copy->Unit, "V");
  EXPECT_TRUE(copy->ShowName && copy->ShowSource && copy->ShowUnit && copy->FixedDecimal);
  EXPECT_EQ(copy->Decimal, 3);
  EXPECT_EQ(copy->GetBckGndColor(), 0x102030u);
  EXPECT_EQ(copy->FrameColor, 0x405060u);
  EXPECT_EQ(copy->FrameWidth, 3);
  EXPECT_EQ(copy->GetFont(), d->GetFont());
  EXPECT_EQ(Shown(copy, "NameLabel"), "Temp=#5+1=");
  // The other display on the sheet must keep its own source.
  EXPECT_EQ(other->Source, "#9") << "the copy reads only its source";
}

TEST_F(TPXNumericDispTest, displayWithoutSectionCannotBeDuplicated) {
  // With the class load sets forgotten, a new display has no section, and Duplicate returns
  // nullptr and adds nothing to the list.
  ForgetClassFileLoadSets();
  TPXNumericDisp* d = addDisplay("#5");
  EXPECT_EQ(d->PXFileLoadSet, nullptr);
  EXPECT_EQ(d->Duplicate(), nullptr);
  EXPECT_EQ(ElementList().size(), 1u);
}

TEST_F(TPXNumericDispTest, serialNumbersAreNeverGivenTwice) {
  TPXNumericDisp* a = addDisplay("");
  const uint32_t first = a->SerialNumber;
  // Even after the first display is deleted its number is not reused, and looking it up finds
  // nothing.
  delete a;
  TPXNumericDisp* b = addDisplay("");
  EXPECT_GT(b->SerialNumber, first);
  EXPECT_EQ(FindElementBySerial(b->SerialNumber), b);
  EXPECT_EQ(FindElementBySerial(first), nullptr);
}

TEST_F(TPXNumericDispTest, sectionWritesEveryKeyInItsOrder) {
  for (const char separator : {',', '.'}) {
    SCOPED_TRACE(separator);
    SetDecimalSeparator(separator);
    // Saving under either separator gives the same text, so numbers in the file do not follow the
    // system separator.
    TPXNumericDisp* d = addDisplay("");
    changeEverything(d);
    EXPECT_EQ(save(), kChangedSection);
    delete d;
  }
}

TEST_F(TPXNumericDispTest, newDisplaySavesItsDefaults) {
  addDisplay("");
  EXPECT_EQ(save(),
            "PXNUMERICDISP\r\n"
            "denom \"\"\r\n"
            "source \"\"\r\n"
            "unit \"\"\r\n"
            "position x=0 y=0\r\n"
            "size x=200 y=50\r\n"
            "showName false\r\n"
            "showSource false\r\n"
            "showUnit false\r\n"
            "decimal 2\r\n"
            "fixedDecimal false\r\n"
            "font name=\"Segoe UI\" size=16 color=$00000000\r\n"
            "bckGndColor $00FFFFFF\r\n"
            "frameColor $00C0C0C0\r\n"
            "framewidth 6\r\n");
}

TEST_F(TPXNumericDispTest, loadedSectionSetsEverySettingThroughItsSetters) {
  // Loading the changed section must set everything through the setters: geometry, frame pen,
  // caption, value text and font, and saving again must give back the same bytes.
  const auto made = load(kChangedSection);
  ASSERT_EQ(made.size(), 1u);
  TPXNumericDisp* d = made[0];
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->PXFileLoadSet, loader.FindSet("PXNUMERICDISP"));
  EXPECT_EQ(d->geometry(), QRect(40, 30, 250, 60));
  // A QRect's right edge is left + width - 1, so with size 250 and frame 3 the value's right edge
  // is 250 - 3 - 1 = 246.
  EXPECT_EQ(d->ValueRect().right(), 250 - 3 - 1) << "the value follows the size";
  EXPECT_EQ(d->FramePenWidth(), 3);
  EXPECT_EQ(d->FramePenColor(), 0x405060u);
  EXPECT_EQ(Shown(d, "NameLabel"), "Temp=#5+1=") << "the caption was rebuilt";
  // Three fixed decimals and a shown unit give "0,000V" before any value arrives.
  EXPECT_EQ(Shown(d, "ValueLabel"), "0,000V") << "the value was shown anew";
  EXPECT_TRUE(d->TextFont().bold());
  EXPECT_EQ(d->TextFont().pointSize(), 12);
  EXPECT_EQ(save(), kChangedSection) << "saving the loaded project again gives the same file";
}

TEST_F(TPXNumericDispTest, loaderRulesHoldForTheRealSection) {
  struct Case {
    const char* name;
    const char* text;
    std::size_t displays;
    const char* denom;   // of the last display
    int decimal;
    QPoint pos;
    bool showName;
  };
  // What the loader keeps or leaves at its default: lines before the first section and a bare "PX"
  // are skipped; a section name with a tail still opens the section; an unknown section is skipped
  // with its keys. A key with a tail, no value or an unclosed quote keeps the default. A position
  // with a negative part is dropped whole, and decimal -1 keeps 2. "True" is not read as true, but
  // "truex" is. A second header starts a second display, and a bare CR also ends a line.
  const Case kCases[] = {
      {"stray lines before the first section", "denom \"x\"\nPX\nPXNUMERICDISP\ndecimal 4\n", 1, "", 4, {0, 0}, false},
      {"section name with a tail", "PXNUMERICDISPLAY\ndenom \"a\"\n", 1, "a", 2, {0, 0}, false},
      {"unknown section passed over whole", "PXFOO\ndenom \"a\"\nPXNUMERICDISP\n", 1, "", 2, {0, 0}, false},
      {"key must match exactly", "PXNUMERICDISP\nshowNameX true\ndecimalx 5\n", 1, "", 2, {0, 0}, false},
      {"key without value", "PXNUMERICDISP\ndenom\ndecimal\n", 1, "", 2, {0, 0}, false},
      {"text without closing quote", "PXNUMERICDISP\ndenom \"abc\n", 1, "", 2, {0, 0}, false},
      {"negative numbers", "PXNUMERICDISP\nposition x=-5 y=3\ndecimal -1\n", 1, "", 2, {0, 0}, false},
      {"capital True", "PXNUMERICDISP\nshowName True\n", 1, "", 2, {0, 0}, false},
      {"truex is true", "PXNUMERICDISP\nshowName truex\n", 1, "", 2, {0, 0}, true},
      {"section after section", "PXNUMERICDISP\nPXNUMERICDISP\ndenom \"b\"\r\nposition x=7 y=8\r", 2, "b", 2, {7, 8}, false},
      {"empty lines inside", "PXNUMERICDISP\n\n\ndecimal 0\n", 1, "", 0, {0, 0}, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto made = load(c.text);
    ASSERT_EQ(made.size(), c.displays);
    // Only the last display of each case is checked, then every display made is deleted before the
    // next case.
    const TPXNumericDisp* d = made.back();
    EXPECT_EQ(d->Denom, c.denom);
    EXPECT_EQ(d->Decimal, c.decimal);
    EXPECT_EQ(d->pos(), c.pos);
    EXPECT_EQ(d->ShowName, c.showName);
    for (TPXNumericDisp* m : made) delete m;
  }
}

// Values a real project may hold (a wide desktop, many decimals, the
// platform's font size and colour) come back from the file unchanged.
TEST_F(TPXNumericDispTest, largeButRealFileValuesAreKept) {
  // Font size 0 and colour $20000000 must come back from GetFont as stored and save unchanged,
  // while drawing uses the platform's size; the colour reads back as kDefaultFontColor.
  constexpr std::string_view kSection =
      "PXNUMERICDISP\r\n"
      "denom \"\"\r\n"
      "source \"#5\"\r\n"
      "unit \"\"\r\n"
      "position x=20000 y=3000\r\n"
      "size x=5000 y=50\r\n"
      "showName false\r\n"
      "showSource false\r\n"
      "showUnit false\r\n"
      "decimal 30\r\n"
      "fixedDecimal true\r\n"
      "font name=\"default\" size=0 color=$20000000\r\n"
      "bckGndColor $00FFFFFF\r\n"
      "frameColor $FF0000FF\r\n"
      "framewidth 6\r\n";
  const auto made = load(kSection);
  ASSERT_EQ(made.size(), 1u);
  TPXNumericDisp* d = made[0];
  EXPECT_EQ(d->geometry(), QRect(20000, 3000, 5000, 50));
  EXPECT_EQ(d->Decimal, 30);
  EXPECT_EQ(Shown(d, "ValueLabel"), "0," + QString(30, '0'));
  EXPECT_EQ(d->GetFont().Size, 0);
  EXPECT_EQ(d->GetFont().Color, kDefaultFontColor);
  EXPECT_GT(d->TextFont().pointSize(), 0) << "size 0 draws in the platform's size";
  EXPECT_EQ(save(), kSection);

  TPXFont f = d->GetFont();
  // A colour with its top byte set is kept in GetFont, yet draws only from its low three bytes,
  // here red.
  f.Color = 0xFF0000FF;
  d->SetFont(f);
  EXPECT_EQ(d->GetFont().Color, 0xFF0000FFu);
  EXPECT_EQ(d->TextColour(), QColor(255, 0, 0));
}

TEST_F(TPXNumericDispTest, absurdFileValuesAreBoundedWhereTheyCost) {
  // Huge values are bounded only where they cost: position and size are cut to kMaxPosition and
  // kMaxExtent, the frame to kMaxFrameWidth, the drawn font size to kMaxFontSize, the shown digits
  // to kMaxShownDecimal, the name to kMaxDenom characters and the unit to ten. Decimal and the
  // font size stay as stored.
  const auto made = load(
      "PXNUMERICDISP\n"
      "denom \"0123456789012345678901234567890123456789\"\n"
      "unit \"Kilowattstunden\"\n"
      "position x=2000000000 y=2000000000\n"
      "size x=2000000000 y=2000000000\n"
      "decimal 2000000000\n"
      "fixedDecimal true\n"
      "font name=\"Segoe UI\" size=99999999 color=$00000000\n"
      "framewidth 2000000000\n");
  ASSERT_EQ(made.size(), 1u);
  TPXNumericDisp* d = made[0];
  EXPECT_EQ(d->geometry(), QRect(kMaxPosition, kMaxPosition, kMaxExtent, kMaxExtent));
  EXPECT_EQ(d->Decimal, 2000000000);
  EXPECT_EQ(Shown(d, "ValueLabel"), "0," + QString(TPXNumericDisp::kMaxShownDecimal, '0'));
  EXPECT_EQ(d->GetFont().Size, 99999999);
  EXPECT_EQ(d->TextFont().pointSize(), kMaxFontSize);
  EXPECT_EQ(d->FrameWidth, kMaxFrameWidth);
  EXPECT_EQ(d->Denom.size(), TPXElement::kMaxDenom);
  EXPECT_EQ(d->Unit, "Kilowattst");

  // Negative values given to the setters are stored as 0, as is a negative font size given through
  // SetFont.
  d->SetFrameWidth(-3);
  d->SetWidth(-1);
  d->SetLeft(-20);
  d->SetDecimal(-2);
  TPXFont f = d->GetFont();
  f.Size = -4;
  d->SetFont(f);
  EXPECT_EQ(d->FrameWidth, 0);
  EXPECT_EQ(d->width(), 0);
  EXPECT_EQ(d->x(), 0);
  EXPECT_EQ(d->Decimal, 0);
  EXPECT_EQ(d->GetFont().Size, 0);
}

TEST(DrawingHelpers, textIsMeasuredInItsFont) {
  // Called before any measuring in a test that has no fixture and so no shown sheet.
  PrepareTextMeasuring();
  const QFont small("DejaVu Sans", 8), large("DejaVu Sans", 24);
  EXPECT_EQ(TextWidthOf("", small), 0);
  EXPECT_GT(TextWidthOf("ab", small), TextWidthOf("a", small));
  EXPECT_GT(TextWidthOf("ab", large), TextWidthOf("ab", small));
  EXPECT_GT(TextHeightOf(large), TextHeightOf(small));
  EXPECT_GT(TextHeightOf(small), 0);
}

TEST(DrawingHelpers, scaleColorTruncatesEachByte) {
  // Each byte is multiplied and cut: 0xFF * 0.1 = 25.5 gives 0x19, 0x09 * 0.5 = 4.5 gives 4, and a
  // factor of 0 gives black.
  EXPECT_EQ(ScaleColor(0xFFFFFF, 0.1), 0x191919u);
  EXPECT_EQ(ScaleColor(0x0A1409, 0.5), 0x050A04u);
  // The top byte is dropped from the result, and 0xFF * 0.5 = 127.5 is cut to 0x7F.
  EXPECT_EQ(ScaleColor(0xFF00FF00, 0.5), 0x007F00u) << "nothing above the blue byte";
  EXPECT_EQ(ScaleColor(0x123456, 0), 0u);
}

QImage filled(int w, int h, QRgb c) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(c);
  return img;
}

TEST(DrawingHelpers, resampleAveragesAreas) {
  // A plain picture stays plain at any size.
  QImage dst(7, 3, QImage::Format_RGB32);
  // Shrinking a 120 by 120 plain picture to 7 by 3 must leave every pixel its colour.
  ResampleBitmap(filled(120, 120, qRgb(0xDD, 0xDD, 0xDD)), dst);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 7; ++x) EXPECT_EQ(dst.pixel(x, y), qRgb(0xDD, 0xDD, 0xDD));

  // Halving averages pairs.
  QImage src(4, 1, QImage::Format_RGB32);
  src.setPixel(0, 0, qRgb(0, 0, 0));
  src.setPixel(1, 0, qRgb(100, 50, 255));
  src.setPixel(2, 0, qRgb(10, 10, 10));
  src.setPixel(3, 0, qRgb(11, 10, 10));
  QImage half(2, 1, QImage::Format_RGB32);
  ResampleBitmap(src, half);
  // Pairs are averaged and rounded, unlike ScaleColor: (0 + 255) / 2 = 127.5 gives 128 and (10 +
  // 11) / 2 = 10.5 gives 11.
  EXPECT_EQ(half.pixel(0, 0), qRgb(50, 25, 128));
  EXPECT_EQ(half.pixel(1, 0), qRgb(11, 10, 10));

  // Three into two: each span is one and a half source pixels.
  QImage three(1, 3, QImage::Format_RGB32);
  three.setPixel(0, 0, qRgb(30, 0, 0));
  three.setPixel(0, 1, qRgb(0, 0, 0));
  three.setPixel(0, 2, qRgb(0, 0, 90));
  QImage two(1, 2, QImage::Format_RGB32);
  ResampleBitmap(three, two);
  // Each output pixel weighs its source pixels by the part it covers: (30 * 1 + 0 * 0.5) / 1.5 =
  // 20, and (0 * 0.5 + 90 * 1) / 1.5 = 60.
  EXPECT_EQ(two.pixel(0, 0), qRgb(20, 0, 0));
  EXPECT_EQ(two.pixel(0, 1), qRgb(0, 0, 60));

  // Doubling repeats each pixel.
  QImage wide(4, 2, QImage::Format_RGB32);
  // Two pixels stretched to 4 by 2: each source pixel fills a two by two block.
  ResampleBitmap(src.copy(0, 0, 2, 1), wide);
  EXPECT_EQ(wide.pixel(0, 1), qRgb(0, 0, 0));
  EXPECT_EQ(wide.pixel(1, 0), qRgb(0, 0, 0));
  EXPECT_EQ(wide.pixel(2, 0), qRgb(100, 50, 255));
  EXPECT_EQ(wide.pixel(3, 1), qRgb(100, 50, 255));
}

TEST(DrawingHelpers, resampleOfAnEmptyPictureChangesNothing) {
  QImage dst = filled(2, 2, qRgb(1, 2, 3));
  // A null source leaves the target untouched, and a null target stays null.
  ResampleBitmap(QImage(), dst);
  EXPECT_EQ(dst.pixel(0, 0), qRgb(1, 2, 3));
  QImage none;
  ResampleBitmap(filled(2, 2, 0), none);
  EXPECT_TRUE(none.isNull());
}

}  // namespace
