/*
 * Tests for the analog gauge: TPXAnalogDisp puts a caption, a row of scale labels and its settings
 * around a painted scale, TAnalogDisp, held in its Gauge member. Pixel tests build a bare
 * TAnalogDisp, paint it into an image filled with magenta so that any unpainted pixel stands out,
 * and compare whole columns of one row. Instrument tests create a TPXAnalogDisp on the fixture's
 * sheet and go through its setters, formulas, the refresh pass, saving and loading. In the value
 * tests the order matters: set the source, call BuildDependencies, deliver a message or pending
 * value, and only then does RefreshInstruments move the needle.
 */
#include "instruments/uPXAnalogDisp.h"

#include "../common/ShownText.h"
#include "InstrumentTestUtil.h"

#include <QCoreApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

namespace {

// kRed is the default needle: NeedleColor 0x0000FF paints red because the stored colour keeps red
// in its low byte, as the last test's 0xE0F0FF painting as (FF, F0, E0) shows.
const QColor kRed(255, 0, 0);
// The default scale background, ScaleBckGndColor 0xFFFFFF.
const QColor kWhite(255, 255, 255);
// The default ScaleColor 0, used for the marks.
const QColor kBlack(0, 0, 0);

// Paints the whole control at its own size; for a zero width or height the image is null and
// nothing is painted, which the "no width" case of badSettingsPaintSanely depends on.
QImage paint(TAnalogDisp& g) {
  QImage img(g.size(), QImage::Format_RGB32);
  if (img.isNull()) return img;
  img.fill(Qt::magenta);
  QPainter p(&img);
  g.PaintTo(p);
  return img;
}

// The part `area` of the scale, as the owner's paint of that part shows it.
QImage paintPart(TAnalogDisp& g, const QRect& area) {
  // Translating by the area's top left maps that corner to (0, 0), so column 50 of the result is
  // control column area.left() + 50.
  QImage img(area.size(), QImage::Format_RGB32);
  img.fill(Qt::magenta);
  QPainter p(&img);
  p.translate(-area.topLeft());
  g.PaintTo(p, area);
  return img;
}

// Converting the pixel to QColor lets it compare equal to the kRed, kWhite and kBlack constants.
QColor at(const QImage& img, int x, int y) { return QColor(img.pixel(x, y)); }

// The columns of a row that show `colour`.
std::set<int> columns(const QImage& img, int y, const QColor& colour) {
  std::set<int> out;
  for (int x = 0; x < img.width(); ++x)
    if (at(img, x, y) == colour) out.insert(x);
  return out;
}

// Inherits the sheet, the message path, save and load, and the dependency and refresh calls that
// the tests below use.
class TPXAnalogDispTest : public TInstrumentTest {
 protected:
  // The static cast relies on CreateAnalogDisp making a TPXAnalogDisp; unlike the button fixture,
  // this helper does not call BuildDependencies, so the tests that need values call it themselves.
  TPXAnalogDisp* addGauge(const char* source = "") {
    auto* g = static_cast<TPXAnalogDisp*>(CreateAnalogDisp(sheet.get()));
    g->SetSource(source);
    return g;
  }

  // The tests take the "ScaleLabels" property as the texts of the labels now shown: it is empty
  // while labelling is off, even though ScaleLabels already holds five entries.
  static std::vector<QString> visibleLabels(const TPXAnalogDisp* g) {
    std::vector<QString> out;
    for (const QString& text : g->property("ScaleLabels").toStringList()) out.push_back(text);
    return out;
  }
};

TEST_F(TPXAnalogDispTest, newGaugeHasItsDefaults) {
  TPXAnalogDisp* g = addGauge();
  EXPECT_EQ(g->KindNumber, 1);
  EXPECT_EQ(g->ClassTag, "PXAnalogDisp");
  EXPECT_EQ(g->InputKind, kInputFormula);
  EXPECT_TRUE(g->Displays);
  EXPECT_FALSE(g->Streams);
  EXPECT_EQ(g->size(), QSize(200, 40));
  EXPECT_TRUE(g->findChildren<QWidget*>().isEmpty()) << "one widget: the scale is painted too";
  EXPECT_EQ(g->property("Gauge").toDouble(), 0.0);
  // A frame of 6 on every side: 200 − 12 = 188 wide and 40 − 12 = 28 high.
  EXPECT_EQ(g->Gauge->geometry(), QRect(6, 6, 188, 28)) << "no caption, no labels: the scale fills the frame";
  EXPECT_TRUE(!g->NameShown());
  EXPECT_EQ(g->NameHeight, 0);
  // Spacing 4 divisions give 4 + 1 labels, kept even while none is shown.
  EXPECT_EQ(g->ScaleLabelCount, 5);
  EXPECT_EQ(g->ScaleLabels.size(), 5u);
  EXPECT_TRUE(visibleLabels(g).empty());
  EXPECT_EQ(g->Decimal, 2);
  const TAnalogDisp& s = *g->Gauge;
  EXPECT_EQ(s.MinScale, 0);
  EXPECT_EQ(s.MaxScale, 100);
  EXPECT_EQ(s.Spacing, 4);
  EXPECT_EQ(s.Subspacing, 5);
  EXPECT_EQ(s.Thickness, 3);
  EXPECT_EQ(s.SubThickness, 2);
  EXPECT_EQ(s.ScaleBckGndColor, 0xFFFFFFu);
  EXPECT_EQ(s.ScaleColor, 0u);
  EXPECT_EQ(s.NeedleColor, 0x0000FFu);
}

// In a control 200 wide the scale runs from 200/8 = 25 to 200·7/8 = 175, a span of 150; values
// outside the range, infinities and NaN go to an end of it, and an empty range puts the needle at
// its left end.
TEST_F(TPXAnalogDispTest, needleStandsWhereTheGeometrySays) {
  struct Case {
    const char* name;
    double min, max, value;
    int x;  // in a gauge control 200 wide: scale from 25 to 175
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // "reversed range": (25 − 100)/(0 − 100) = 0.75 of 150 is 112.5 pixels, which rounds half to
  // even to 112, giving 25 + 112 = 137.
  const Case kCases[] = {
      {"minimum", 0, 100, 0, 25},          {"maximum", 0, 100, 100, 175},
      {"above the range", 0, 100, 150, 175}, {"below the range", 0, 100, -10, 25},
      {"middle", 0, 100, 50, 100},         {"NaN draws as the minimum", 0, 100, nan, 25},
      {"infinity", 0, 100, inf, 175},       {"reversed range", 100, 0, 25, 137},
      {"empty range", 5, 5, 7, 25},
  };
  // One control serves all cases, since each case sets every value the needle depends on.
  TAnalogDisp g(nullptr);
  g.resize(200, 40);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    g.MinScale = c.min;
    g.MaxScale = c.max;
    g.Value = c.value;
    const QImage img = paint(g);
    // Above the marks only the needle (5 pixels wide) shows.
    EXPECT_EQ(at(img, c.x, 1), kRed);
    EXPECT_EQ(at(img, c.x - 2, 1), kRed);
    EXPECT_EQ(at(img, c.x + 2, 1), kRed);
    // The column three away from the centre shows the scale background, so the needle is exactly 5
    // pixels wide.
    EXPECT_EQ(at(img, c.x - 3, 1), kWhite);
    EXPECT_EQ(at(img, c.x + 3, 1), kWhite);
    // A NaN value is replaced by the minimum in the Value field itself, not only in the picture.
    if (std::isnan(c.value)) {
      EXPECT_EQ(g.Value, c.min) << "the field itself is overwritten";
    }
  }
}

TEST_F(TPXAnalogDispTest, needleRoundsHalvesToEven) {
  // 8 wide: the scale runs from 1 to 7; a needle of width 1.
  TAnalogDisp g(nullptr);
  // The scale runs from 8/8 = 1 to 8·7/8 = 7, a span of 6 pixels, so with MaxScale 4 each unit is
  // 1.5 pixels.
  g.resize(8, 40);
  g.MaxScale = 4;
  g.Thickness = -1;
  for (const auto& [value, x] : {std::pair{1.0, 3}, std::pair{3.0, 5}}) {
    SCOPED_TRACE(value);
    g.Value = value;  // 1.5 and 4.5 pixels along the scale
    const QImage img = paint(g);
    // The offset along the scale is rounded half to even before the scale's left edge is added:
    // 1.5 becomes 2, giving column 3, and 4.5 becomes 4, giving column 5.
    EXPECT_EQ(columns(img, 1, kRed), std::set<int>{x});
  }
}

TEST_F(TPXAnalogDispTest, marksStandWhereTheGeometrySays) {
  struct Case {
    int spacing, subspacing;
    std::set<int> mains, subs;  // in a control 200 wide
  };
  // Main marks are cut, not rounded: 25 + 150/4 gives 62. Each sub-mark is its main mark's column
  // plus k·150/20, cut: after 62, k = 1 gives 62 + 7 = 69, not 25 + 45 = 70. One division or a
  // Subspacing of 0 gives no sub-marks.
  const Case kCases[] = {
      {4, 5, {25, 62, 100, 137, 175}, {32, 40, 47, 55, 69, 77, 84, 92, 107, 115, 122, 130, 144, 152, 159, 167}},
      {1, 1, {25, 175}, {}},
      {1, 0, {25, 175}, {}},
      {2, 2, {25, 100, 175}, {62, 137}},
  };
  TAnalogDisp g(nullptr);
  g.resize(200, 40);
  // Pens one pixel wide make each mark a single column.
  g.Thickness = 1;
  g.SubThickness = 1;
  // A green needle keeps the needle at the minimum from counting as a black column.
  g.NeedleColor = 0x00FF00;
  for (const Case& c : kCases) {
    // Encodes the case as one number, for example 405 for Spacing 4 and Subspacing 5.
    SCOPED_TRACE(c.spacing * 100 + c.subspacing);
    g.Spacing = c.spacing;
    g.Subspacing = c.subspacing;
    const QImage img = paint(g);
    std::set<int> all = c.mains;
    all.insert(c.subs.begin(), c.subs.end());
    EXPECT_EQ(columns(img, 20, kBlack), all);
    EXPECT_EQ(columns(img, 4, kBlack), c.mains) << "sub-division marks are shorter";
  }
}

TEST_F(TPXAnalogDispTest, marksAreDrawnOverTheNeedle) {
  TAnalogDisp g(nullptr);
  g.resize(200, 40);
  g.Value = 0;
  const QImage img = paint(g);
  // The 3-pixel mark covers columns 24 to 26 and the 5-pixel needle 23 to 27, so column 25 shows
  // the mark on top, and row 1, above the marks, shows the needle.
  EXPECT_EQ(at(img, 25, 20), kBlack);
  EXPECT_EQ(at(img, 25, 1), kRed);
  EXPECT_EQ(at(img, 23, 20), kRed) << "the needle is two pixels wider than the mark";
}

// Each draws something or nothing and returns at once, however absurd.
TEST_F(TPXAnalogDispTest, badSettingsPaintSanely) {
  struct Case {
    const char* name;
    int w, h;
    int spacing, subspacing;
    double thickness, min, max, value;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case kCases[] = {
      {"no divisions", 200, 40, 0, 5, 3, 0, 100, 50},
      {"negative divisions", 200, 40, -5, -5, 3, 0, 100, 50},
      {"more divisions than pixels", 200, 40, 2000000000, 2000000000, 3, 0, 100, 50},
      {"huge pens", 200, 40, 4, 5, 1e300, 0, 100, 50},
      {"negative pens", 200, 40, 4, 5, -1e300, 0, 100, 50},
      {"infinite range", 200, 40, 4, 5, 3, -inf, inf, 50},
      {"one pixel", 1, 1, 4, 5, 3, 0, 100, 50},
      {"no width", 0, 40, 4, 5, 3, 0, 100, 50},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TAnalogDisp g(nullptr);
    g.resize(c.w, c.h);
    g.Spacing = c.spacing;
    g.Subspacing = c.subspacing;
    g.Thickness = c.thickness;
    g.SubThickness = c.thickness;
    g.MinScale = c.min;
    g.MaxScale = c.max;
    g.Value = c.value;
    const QImage img = paint(g);
    // A null image from a zero size has no pixel to read, so only painted controls are checked.
    if (c.w > 0 && c.h > 0) {
      EXPECT_NE(at(img, 0, 0), QColor(Qt::magenta)) << "the whole control is painted";
    }
  }
}

TEST_F(TPXAnalogDispTest, gaugeWiderThanAnyScreenPaintsOnlyWhatIsExposed) {
  TAnalogDisp g(nullptr);
  // The scale starts at kMaxExtent/8, as 200/8 = 25 does in the smaller tests.
  g.resize(kMaxExtent, 40);
  g.Spacing = TPXAnalogDisp::kMaxSpacing;
  g.Subspacing = TPXAnalogDisp::kMaxSubspacing;
  const int left = kMaxExtent / 8;
  // A 100-pixel strip centred on the first main mark: its column 50 is the mark and column 10 lies
  // 40 pixels into the left eighth, before the scale begins.
  const QImage part = paintPart(g, QRect(left - 50, 0, 100, 40));
  EXPECT_EQ(at(part, 50, 20), kBlack) << "the first main mark";
  EXPECT_EQ(at(part, 10, 20), kWhite) << "the empty eighth";
  // Even with the most divisions the setters allow, painting the strip costs exactly one paint.
  EXPECT_EQ(g.PaintCount(), 1);
}

// A strip repainted between two main marks still shows the sub-marks of the
// main mark left of it, anywhere along a gauge too wide for a picture.
TEST_F(TPXAnalogDispTest, aPartialRepaintShowsTheSubMarksInsideItsStrip) {
  TAnalogDisp g(nullptr);
  g.resize(kMaxExtent, 40);
  g.Spacing = 4;
  g.Subspacing = 5;
  g.Thickness = 1;
  g.SubThickness = 1;
  g.NeedleColor = 0x00FF00;
  const int64_t left = kMaxExtent / 8;
  // 64-bit arithmetic, because kMaxExtent·7 may not fit in an int.
  const int64_t span = static_cast<int64_t>(kMaxExtent) * 7 / 8 - left;
  struct Case {
    int64_t main, sub;
  };
  for (const Case c : {Case{0, 1}, Case{1, 3}, Case{2, 1}, Case{3, 4}}) {
    // Computed as in marksStandWhereTheGeometrySays: the main mark's offset cut, plus sub·span/20
    // cut.
    const int64_t mark = left + c.main * span / 4 + c.sub * span / 20;
    SCOPED_TRACE(mark);
    const QImage part = paintPart(g, QRect(static_cast<int>(mark) - 50, 0, 100, 40));
    // Only the sub-mark at the strip's centre shows in the strip, and row 4, above the short
    // sub-marks, shows no mark.
    EXPECT_EQ(columns(part, 20, kBlack), std::set<int>{50});
    EXPECT_TRUE(columns(part, 4, kBlack).empty()) << "a sub-mark, not a main one";
  }
}

TEST_F(TPXAnalogDispTest, valuesReachTheNeedleThroughTheRefreshPass) {
  // The formula doubles channel 5, so the message setting 12 should bring the needle to 24.
  TPXAnalogDisp* g = addGauge("#5*2");
  BuildDependencies();
  EXPECT_TRUE(path.Receive("#5F12;"));
  EXPECT_EQ(g->Gauge->Value, 0) << "nothing moves before the refresh pass";
  RefreshInstruments();
  EXPECT_EQ(g->Gauge->Value, 24);
  // A pending text is not a number, and the needle keeps its last value through the next refresh.
  g->SetPendingText("Eins");
  RefreshInstruments();
  EXPECT_EQ(g->Gauge->Value, 24) << "a text leaves the needle where it is";
}

TEST_F(TPXAnalogDispTest, streamOfValuesCostsOnePaintPerRefresh) {
  TPXAnalogDisp* g = addGauge("#5");
  BuildDependencies();
  // Lets the first paints of the new gauge happen before the count is taken.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  const int before = g->Gauge->PaintCount();
  // No events are processed between the hundred refreshes; once they are processed, the scale has
  // painted only once more.
  for (int i = 1; i <= 100; ++i) {
    g->SetPendingValue(i);
    RefreshInstruments();
  }
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(g->Gauge->PaintCount(), before + 1);
  g->SetPendingValue(100);
  RefreshInstruments();
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(g->Gauge->PaintCount(), before + 1) << "the same value again paints nothing";
}

// A new value repaints the needle's old and new strip only, over the kept
// picture of the marks, and the screen then shows what a whole repaint shows;
// a setting or a new size draws the marks anew.
TEST_F(TPXAnalogDispTest, newValueRepaintsOnlyTheNeedleOverTheKeptMarks) {
  // Gathers the regions of every paint event reaching the instrument; returning false lets each
  // paint go on.
  struct PaintSpy : QObject {
    QRegion region;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) region += static_cast<QPaintEvent*>(e)->region();
      return false;
    }
  } spy;
  auto settle = [] {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  };
  TPXAnalogDisp* g = addGauge("#5");
  g->SetWidth(400);
  g->SetHeight(70);
  g->SetScaleLabeling(true);
  BuildDependencies();
  settle();
  // Installed after settling, so the first full paint is not in the region.
  g->installEventFilter(&spy);
  const int marks = g->Gauge->MarksDrawCount();
  struct Case {
    double from, to;
  };
  // Includes a move to −5, below the range, and a move of a single unit whose old and new needle
  // strips overlap.
  for (const Case c : {Case{0, 50}, Case{50, 100}, Case{100, -5}, Case{20, 21}}) {
    SCOPED_TRACE(c.to);
    g->SetPendingValue(c.from);
    RefreshInstruments();
    settle();
    // Only the paints caused by the second value are collected.
    spy.region = QRegion();
    g->SetPendingValue(c.to);
    RefreshInstruments();
    settle();
    const QPoint at = g->Gauge->geometry().topLeft();
    // NeedleRect is in the scale's coordinates and the spy sees the instrument's, hence the shift
    // by the scale's top left.
    EXPECT_EQ(spy.region, QRegion(g->Gauge->NeedleRect(c.from).translated(at)) +
                              QRegion(g->Gauge->NeedleRect(c.to).translated(at)));
    EXPECT_EQ(g->Gauge->MarksDrawCount(), marks) << "a value leaves the marks' picture alone";
    // The window as grabbed from the screen must match a fresh whole rendering of the instrument.
    const QImage shown = sheet->screen()->grabWindow(sheet->winId()).toImage().copy(g->geometry());
    EXPECT_EQ(shown.convertToFormat(QImage::Format_RGB32), g->grab().toImage().convertToFormat(QImage::Format_RGB32));
  }
  // Changing a colour of the marks redraws their picture once; a new width redraws it once more.
  g->SetScaleColor(0x404040);
  settle();
  EXPECT_EQ(g->Gauge->MarksDrawCount(), marks + 1);
  g->SetWidth(300);
  settle();
  EXPECT_EQ(g->Gauge->MarksDrawCount(), marks + 2);
}

TEST_F(TPXAnalogDispTest, resetShowsZeroOnlyOnceANumberCame) {
  TPXAnalogDisp* g = addGauge("#5");
  // Sets the needle directly, bypassing the pending value.
  g->Gauge->SetValue(40);
  g->ResetValue();
  EXPECT_EQ(g->Gauge->Value, 40) << "no number yet: nothing changes";
  g->SetPendingValue(70);
  g->UpdateDisplay();
  g->ResetValue();
  EXPECT_EQ(g->Gauge->Value, 0);
}

TEST_F(TPXAnalogDispTest, captionShowsNameUnitAndFormula) {
  struct Case {
    bool name, unit, source;
    const char* unitText;
    const char* want;
  };
  // Each part is added only when its flag is on, and the unit part only when the unit text is not
  // empty; the parts are joined by leading spaces, so a caption without the name starts with a
  // space.
  const Case kCases[] = {
      {true, true, true, "bar", "Druck in bar =#5"},
      {true, false, false, "bar", "Druck"},
      {false, true, false, "bar", " in bar"},
      {false, false, true, "bar", " =#5"},
      {true, true, true, "", "Druck =#5"},
  };
  TPXAnalogDisp* g = addGauge("#5");
  g->SetDenom("Druck");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.want);
    g->SetUnit(c.unitText);
    g->SetShowName(c.name);
    g->SetShowUnit(c.unit);
    g->SetShowSource(c.source);
    EXPECT_EQ(Shown(g, "NameLabel"), c.want);
    EXPECT_FALSE(!g->NameShown());
    // The caption takes one text line of the instrument's font.
    EXPECT_EQ(g->NameHeight, TextHeightOf(g->font()));
    // The scale starts below the 6-pixel frame, the caption and a gap of 5.
    EXPECT_EQ(g->Gauge->y(), 6 + g->NameHeight + 5);
    // The caption's right edge is 12 + 182 = 194, the inside of the right frame.
    EXPECT_EQ(g->NameRect(), QRect(12, 9, 182, g->NameHeight));
  }
  g->SetShowName(false);
  g->SetShowUnit(false);
  g->SetShowSource(false);
  EXPECT_TRUE(!g->NameShown());
  EXPECT_EQ(g->Gauge->geometry(), QRect(6, 6, 188, 28)) << "the scale starts at the frame again";
}

TEST_F(TPXAnalogDispTest, scaleLabelsReadTheirValuesCutNotRounded) {
  struct Case {
    double min, max;
    int spacing, decimal;
    std::vector<QString> want;
  };
  // Labels use a decimal comma, are cut to Decimal places and drop the trailing zeros: 2/3 shows
  // "0,66", not "0,67", and with 0 places 0.33 and 0.66 both show "0".
  const Case kCases[] = {
      {0, 100, 4, 2, {"0", "25", "50", "75", "100"}},
      {0, 1, 3, 2, {"0", "0,33", "0,66", "1"}},
      {0, 1, 3, 0, {"0", "0", "0", "1"}},
      {-1, 1, 2, 2, {"-1", "0", "1"}},
  };
  TPXAnalogDisp* g = addGauge();
  g->SetWidth(400);
  g->SetScaleLabeling(true);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.want.back().toStdString());
    g->SetMinScale(c.min);
    g->SetMaxScale(c.max);
    g->SetSpacing(c.spacing);
    g->SetDecimal(c.decimal);
    EXPECT_EQ(visibleLabels(g), c.want);
    // Each label is centred under its mark, in instrument coordinates.
    const int inner = 400 - 12;
    const int left = inner / 8 + 6;
    const int span = inner * 7 / 8 + 6 - left;
    for (int i = 0; i <= c.spacing; ++i) {
      const TScaleLabel& label = g->ScaleLabels[static_cast<std::size_t>(i)];
      const int w = TextWidthOf(label.Text, g->font());
      EXPECT_EQ(label.Geometry.x(), i * span / c.spacing + left - w / 2) << i;
      EXPECT_EQ(label.Geometry.y(), g->LabelTop);
    }
  }
}

TEST_F(TPXAnalogDispTest, narrowGaugeHidesOverlappingLabelsButKeepsTheMaximum) {
  TPXAnalogDisp* g = addGauge();
  g->SetScaleLabeling(true);
  // Eleven labels, 0 to 100 in steps of 10, in a scale far too narrow for all of them.
  g->SetSpacing(10);
  g->SetWidth(120);
  const std::vector<QString> shown = visibleLabels(g);
  ASSERT_GE(shown.size(), 2u);
  EXPECT_LT(shown.size(), 11u);
  EXPECT_EQ(shown.front(), "0");
  EXPECT_EQ(shown.back(), "100");
  EXPECT_TRUE(g->ScaleLabels.back().Shown);
  const TScaleLabel* previous = nullptr;
  for (const TScaleLabel& label : g->ScaleLabels) {
    if (!label.Shown) continue;
    if (previous) {
      // Shown labels never touch: each ends before the next begins.
      EXPECT_LT(previous->Geometry.right(), label.Geometry.x());
    }
    previous = &label;
  }

  // At 24 wide the minimum alone remains, without the maximum.
  g->SetWidth(24);
  EXPECT_EQ(visibleLabels(g), std::vector<QString>{"0"}) << "only the minimum fits";
}

TEST_F(TPXAnalogDispTest, labelRowComesAndGoesWithTheScaleLabeling) {
  TPXAnalogDisp* g = addGauge();
  g->SetHeight(60);
  // The height inside the 6-pixel frame.
  const int full = 60 - 12;
  EXPECT_EQ(g->Gauge->height(), full);
  g->SetScaleLabeling(true);
  const int labelHeight = TextHeightOf(g->font());
  EXPECT_EQ(g->ScaleLabelHeight, labelHeight);
  EXPECT_EQ(g->Gauge->height(), full - labelHeight);
  // The label row takes one text line from the bottom of the scale: LabelTop = 6 + 48 − label
  // height.
  EXPECT_EQ(g->LabelTop, 6 + full - labelHeight) << "labels sit right under the scale";
  g->SetScaleLabeling(false);
  EXPECT_EQ(g->Gauge->height(), full) << "the scale grows down again";
  EXPECT_TRUE(visibleLabels(g).empty());
}

TEST_F(TPXAnalogDispTest, settersKeepTheirValuesWithinBounds) {
  TPXAnalogDisp* g = addGauge();
  // Spacing above kMaxSpacing is cut to it, and the label list follows with kMaxSpacing + 1
  // entries; a negative Spacing becomes 0, which leaves one label.
  g->SetSpacing(2000000000);
  EXPECT_EQ(g->GetSpacing(), TPXAnalogDisp::kMaxSpacing);
  EXPECT_EQ(g->ScaleLabels.size(), static_cast<std::size_t>(TPXAnalogDisp::kMaxSpacing + 1));
  g->SetSpacing(-3);
  EXPECT_EQ(g->GetSpacing(), 0);
  EXPECT_EQ(g->ScaleLabelCount, 1);
  g->SetSubspacing(2000000000);
  EXPECT_EQ(g->GetSubspacing(), TPXAnalogDisp::kMaxSubspacing);
  // Thickness is clamped to ±kMaxThickness, so negative thicknesses are kept down to
  // −kMaxThickness.
  g->SetThickness(1e12);
  EXPECT_EQ(g->GetThickness(), TPXAnalogDisp::kMaxThickness);
  g->SetSubThickness(-1e12);
  EXPECT_EQ(g->GetSubThickness(), -TPXAnalogDisp::kMaxThickness);
  // A NaN minimum and an infinite maximum are refused, keeping 0 and 100.
  g->SetMinScale(std::numeric_limits<double>::quiet_NaN());
  g->SetMaxScale(std::numeric_limits<double>::infinity());
  EXPECT_EQ(g->GetMinScale(), 0);
  EXPECT_EQ(g->GetMaxScale(), 100);
  g->SetDecimal(-1);
  EXPECT_EQ(g->GetDecimal(), 0);
  g->SetDecimal(1000000);
  EXPECT_EQ(g->GetDecimal(), 1000000) << "labels are cut, never padded: any count is kept";
  // The unit is cut to its first 10 characters.
  g->SetUnit("Kilowattstunden");
  EXPECT_EQ(g->Unit, "Kilowattst");
}

TEST_F(TPXAnalogDispTest, newGaugeSavesItsDefaults) {
  addGauge();
  // Every key is written, even with default values, in a fixed order with CRLF line ends, and
  // colours as $ followed by eight hex digits.
  EXPECT_EQ(save(),
            "PXANALOGDISP\r\n"
            "denom \"\"\r\n"
            "source \"\"\r\n"
            "unit \"\"\r\n"
            "showName false\r\n"
            "showSource false\r\n"
            "showUnit false\r\n"
            "position x=0 y=0\r\n"
            "size x=200 y=40\r\n"
            "scaleLabeling false\r\n"
            "decimal 2\r\n"
            "minScale 0\r\n"
            "maxScale 100\r\n"
            "spacing 4\r\n"
            "subspacing 5\r\n"
            "thickness 3\r\n"
            "subThickness 2\r\n"
            "bckGndColor $00FFFFFF\r\n"
            "scaleBckGndColor $00FFFFFF\r\n"
            "needleColor $000000FF\r\n"
            "scaleColor $00000000\r\n"
            "frameColor $00C0C0C0\r\n"
            "framewidth 6\r\n");
}

TEST_F(TPXAnalogDispTest, sectionRoundTripsEveryValue) {
  // Loading this section and saving it again must give exactly the same text, the values written
  // with "~" included.
  expectRoundTrip(
      "PXANALOGDISP\r\n"
      "denom \"Druck\"\r\n"
      "source \"#5*2\"\r\n"
      "unit \"bar\"\r\n"
      "showName true\r\n"
      "showSource true\r\n"
      "showUnit true\r\n"
      "position x=30 y=40\r\n"
      "size x=300 y=80\r\n"
      "scaleLabeling true\r\n"
      "decimal 1\r\n"
      "minScale -1~5\r\n"
      "maxScale 2~25\r\n"
      "spacing 5\r\n"
      "subspacing 2\r\n"
      "thickness 2~5\r\n"
      "subThickness 1\r\n"
      "bckGndColor $00102030\r\n"
      "scaleBckGndColor $00E0E0E0\r\n"
      "needleColor $00FF0000\r\n"
      "scaleColor $00404040\r\n"
      "frameColor $80405060\r\n"
      "framewidth 3\r\n");
}

TEST_F(TPXAnalogDispTest, loadedGaugeShowsItsSettings) {
  // Lines end in LF only, keys come in a different order and most are missing; "1,5" with a comma
  // and "3.5" with a point both load.
  const auto made = load(
      "PXANALOGDISP\nshowName true\ndenom \"Druck\"\nscaleLabeling true\nminScale 1,5\nmaxScale 3.5\nspacing 2\n");
  ASSERT_EQ(made.size(), 1u);
  auto* g = dynamic_cast<TPXAnalogDisp*>(made[0]);
  ASSERT_NE(g, nullptr);
  // The gauge remembers the key set it was loaded with.
  EXPECT_EQ(g->PXFileLoadSet, loader.FindSet("PXANALOGDISP"));
  EXPECT_EQ(Shown(g, "NameLabel"), "Druck");
  // Spacing 2 over 1.5 to 3.5 gives labels at 1.5, 2.5 and 3.5.
  EXPECT_EQ(visibleLabels(g), (std::vector<QString>{"1,5", "2,5", "3,5"}));
}

TEST_F(TPXAnalogDispTest, picturesAtDefaultAndChangedSettings) {
  TPXAnalogDisp* plain = addGauge("#5");
  plain->SetPendingValue(30);
  plain->UpdateDisplay();
  SavePicture(plain->grab().toImage(), "gauge-default");

  TPXAnalogDisp* g = addGauge("#5");
  g->SetTop(60);
  g->SetWidth(320);
  g->SetHeight(90);
  g->SetDenom("Druck");
  g->SetUnit("bar");
  g->SetShowName(true);
  g->SetShowUnit(true);
  g->SetShowSource(true);
  g->SetScaleLabeling(true);
  g->SetMinScale(-1);
  g->SetMaxScale(1);
  g->SetSpacing(8);
  g->SetSubspacing(4);
  g->SetThickness(2);
  g->SetSubThickness(1);
  g->SetNeedleColor(0x00A000);
  g->SetScaleColor(0x603020);
  g->SetScaleBckGndColor(0xE0F0FF);
  g->SetBckGndColor(0xF0F0F0);
  g->SetFrameColor(0x808080);
  g->SetFrameWidth(3);
  g->SetPendingValue(0.3);
  g->UpdateDisplay();
  const QImage img = g->grab().toImage();
  SavePicture(img, "gauge-changed");
  // The scale background 0xE0F0FF shows as (FF, F0, E0) one pixel inside the scale's top-left
  // corner, so the low byte is red.
  EXPECT_EQ(QColor(img.pixel(g->Gauge->x() + 1, g->Gauge->y() + 1)), QColor(0xFF, 0xF0, 0xE0));
}

}  // namespace
