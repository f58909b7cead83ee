#include "instruments/uPXTimeChart.h"

#include "InstrumentTestUtil.h"
#include "ManualTickClock.h"
#include "instruments/uPXNumericDisp.h"
#include "project/uFileReplace.h"
#include "protocol/uConvert.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QPointer>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QTimer>
#include <QToolTip>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

class TPXTimeChartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDecimalSeparator(',');
    sheet = std::make_unique<QWidget>();
    sheet->resize(700, 500);
    sheet->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
    BuildTimeChartSection(loader, sheet.get());
  }
  void TearDown() override {
    sheet.reset();
    DisplayList().clear();
    ForgetClassFileLoadSets();
  }

  TPXTimeChart* addChart(const char* source = "#5") {
    auto* c = static_cast<TPXTimeChart*>(CreateTimeChart(sheet.get()));
    c->SetSource(source);
    return c;
  }

  std::vector<TPXTimeChart*> load(std::string_view text) {
    const std::size_t before = ElementList().size();
    loader.LoadFromBytes(text);
    std::vector<TPXTimeChart*> made;
    for (std::size_t i = before; i < ElementList().size(); ++i)
      made.push_back(dynamic_cast<TPXTimeChart*>(ElementList()[i]));
    return made;
  }

  std::string save() {
    std::vector<TFLSaveItem> items;
    for (TPXElement* e : ElementList()) items.push_back({e, e->PXFileLoadSet, e->IsChild});
    std::ostringstream out;
    EXPECT_TRUE(loader.SaveToStream(out, {}, items));
    return out.str();
  }

  // One tick of the sampler at `seconds` of elapsed time, as the timer
  // thread makes it.
  static void tick(TPXTimeChart* c, double seconds) { c->Sample(std::llround(seconds * 1000)); }

  static std::vector<double> xs(const TChartPoints& pts) {
    std::vector<double> v;
    for (std::size_t i = 0; i < pts.Count(); ++i) v.push_back(pts.X(i));
    return v;
  }

  TTestReceivePath path;
  std::unique_ptr<QWidget> sheet;
  TFileLoad loader;
};

TEST_F(TPXTimeChartTest, newChartHasItsClassDefaults) {
  TPXTimeChart* c = addChart("");
  EXPECT_EQ(c->KindNumber, 3);
  EXPECT_EQ(c->ClassTag, "PXTimeChart");
  EXPECT_EQ(c->InputKind, kInputFormula);
  EXPECT_TRUE(c->Displays);
  EXPECT_TRUE(c->Streams);
  EXPECT_EQ(c->size(), QSize(300, 200));
  EXPECT_EQ(c->GetBckGndColor(), 0xF0F0F0u);
  EXPECT_EQ(c->Chart->ChartColor(), 0xF0F0F0u);
  EXPECT_EQ(c->GetCurveBackColor(), 0xFFFFFFu);
  EXPECT_EQ(c->GetCurveColor(), 0x1C46F0u);
  EXPECT_EQ(c->Chart->Extent(), (TChartExtent{0, 20, 0, 10}));
  EXPECT_EQ(c->TimeSpan, 20);
  EXPECT_EQ(c->ValueSpan, 10);
  EXPECT_EQ(c->DutyCycle, 0.2);
  EXPECT_EQ(c->TimerInterval(), 200);
  EXPECT_EQ(c->GetSpacingX(), 5);
  EXPECT_EQ(c->GetSpacingY(), 5);
  EXPECT_EQ(c->Chart->LabelFont().family(), "Arial");
  EXPECT_EQ(c->Chart->LabelFont().pointSize(), 10);
  EXPECT_FALSE(c->Timer->Enabled);
  EXPECT_EQ(c->Chart->objectName(), "Chart");
  EXPECT_EQ(c->NameLabel->objectName(), "NameLabel");
  EXPECT_EQ(c->NameLabel->text(), "name");
  EXPECT_TRUE(c->NameLabel->isHidden());
  EXPECT_EQ(c->Chart->geometry(), QRect(6, 6, 288, 188));
  EXPECT_TRUE(c->PointSource->Empty());
}

TEST_F(TPXTimeChartTest, samplesTakeTheLastNumberAndReachTheCurveOnRefresh) {
  TPXTimeChart* c = addChart("#5+1");
  BuildDependencies();
  path.Receive("#5F2;");
  tick(c, 0.2);
  path.Receive("#5SEins;");  // a text leaves the curve on the last number
  tick(c, 0.4);
  path.Receive("#5F9;");
  tick(c, 0.6);
  EXPECT_TRUE(c->PointSource->Empty()) << "nothing reaches the curve before the refresh pass";
  RefreshInstruments();
  ASSERT_EQ(c->PointSource->Count(), 3u);
  EXPECT_EQ(xs(*c->PointSource), (std::vector<double>{0.2, 0.4, 0.6}));
  EXPECT_EQ(c->PointSource->Y(0), 3);
  EXPECT_EQ(c->PointSource->Y(1), 3);
  EXPECT_EQ(c->PointSource->Y(2), 10);
  EXPECT_TRUE(c->Changed) << "the time chart never clears Changed";
}

// No message arrives at all: the samples of the pending value (0) still
// reach the curve on every refresh instead of waiting for a first value and
// being lost after the hundredth.
TEST_F(TPXTimeChartTest, quietInputStillDrainsOnEveryRefresh) {
  TPXTimeChart* c = addChart("#5");
  BuildDependencies();
  for (int i = 1; i <= 250; ++i) {
    tick(c, i * 0.2);
    if (i % 50 == 0) RefreshInstruments();
  }
  EXPECT_EQ(c->PointSource->Count(), 250u);
  EXPECT_EQ(c->HandOver.Lost, 0u);
}

// Charts that begin their first chunk in the same refresh are paced: on an
// allowance of a microsecond per slot most wait for later turns of the event
// loop while sampling goes on, and on none at all they drain once their
// hand-over is half full. Either way every chart gets every sample, once and
// in order.
TEST_F(TPXTimeChartTest, chartsHeldBackForTheirChunksGetEverySampleInOrder) {
  const int64_t allowance = TPXTimeChartBase::ChunkBudgetUs;
  struct TRestore {
    int64_t Value;
    ~TRestore() { TPXTimeChartBase::ChunkBudgetUs = Value; }
  } restore{allowance};
  struct TCase {
    int64_t BudgetUs;
    int Samples;  // per chart, in steps of 10 ms
  };
  for (const TCase& k : {TCase{1, 30}, TCase{0, 60}}) {
    SCOPED_TRACE(k.BudgetUs);
    TPXTimeChartBase::ChunkBudgetUs = k.BudgetUs;
    std::vector<TPXTimeChart*> charts;
    for (int i = 0; i < 40; ++i) charts.push_back(addChart());
    BuildDependencies();
    int n = 0;
    auto tickAll = [&](int upTo) {
      for (; n < upTo; ++n)
        for (TPXTimeChart* c : charts) tick(c, (n + 1) * 0.01);
    };
    auto drained = [&] {
      return std::count_if(charts.begin(), charts.end(),
                           [&](TPXTimeChart* c) { return c->PointSource->Count() == static_cast<std::size_t>(n); });
    };
    tickAll(k.Samples / 3);
    RefreshInstruments();
    EXPECT_LT(drained(), 40) << "one pass cannot begin forty chunks on this allowance";
    // Sampling goes on while the held-back charts wait.
    tickAll(k.Samples);
    QElapsedTimer clock;
    clock.start();
    while (drained() < 40 && clock.elapsed() < 10000) {
      RefreshInstruments();
      QTest::qWait(5);
    }
    std::vector<double> expected;
    for (int i = 1; i <= k.Samples; ++i) expected.push_back(i * 10 / 1000.0);
    for (TPXTimeChart* c : charts) {
      EXPECT_EQ(xs(*c->PointSource), expected);
      EXPECT_EQ(c->HandOver.Lost, 0u);
    }
    for (TPXTimeChart* c : charts) delete c;
    BuildDependencies();
  }
}

TEST_F(TPXTimeChartTest, windowJumpsOnePageWhenTheNewestSamplePassesItsEnd) {
  TPXTimeChart* c = addChart();
  for (int i = 1; i <= 99; ++i) {
    tick(c, i * 0.2);
    c->UpdateDisplay();
  }
  EXPECT_EQ(c->Chart->Extent().Left, 0);
  for (int i = 100; i <= 101; ++i) {
    tick(c, i * 0.2);
    c->UpdateDisplay();
  }
  EXPECT_EQ(c->Chart->Extent(), (TChartExtent{20, 40, 0, 10}));
  EXPECT_EQ(c->ScaleTMin, 0) << "the configured range stays";

  // Many pages behind at once: straight to the page of the newest sample.
  for (int i = 21; i <= 70; ++i) tick(c, i);
  tick(c, 70.2);
  c->UpdateDisplay();
  EXPECT_EQ(c->Chart->Extent(), (TChartExtent{60, 80, 0, 10}));
  c->UpdateDisplay();
  EXPECT_EQ(c->Chart->Extent().Left, 60) << "no samples, no scrolling";
  tick(c, 80);
  c->UpdateDisplay();
  EXPECT_EQ(c->Chart->Extent().Left, 60) << "a sample right on the end stays on the page";
  tick(c, 80.2);
  c->UpdateDisplay();
  EXPECT_EQ(c->Chart->Extent().Left, 80);
}

TEST_F(TPXTimeChartTest, zoomHoldsThePagesBackUntilItIsUndone) {
  TPXTimeChart* c = addChart();
  c->SetDutyCycle(1);
  const TChartExtent zoom{2, 5, 1, 4};
  ASSERT_TRUE(c->Chart->ZoomTo(zoom));
  for (int i = 1; i <= 45; ++i) {
    tick(c, i);
    c->UpdateDisplay();
  }
  EXPECT_EQ(c->Chart->View(), zoom) << "the view stays still while samples arrive";
  EXPECT_EQ(c->Chart->Extent().Left, 0);
  EXPECT_EQ(c->PendingShift, 40);
  EXPECT_EQ(c->PointSource->Count(), 45u) << "the curve keeps growing";

  QTest::mouseDClick(c->Chart, Qt::LeftButton, {}, c->Chart->rect().center());
  EXPECT_FALSE(c->Chart->IsZoomed());
  EXPECT_EQ(c->Chart->Extent(), (TChartExtent{40, 60, 0, 10})) << "all pages that passed, at once";
  EXPECT_EQ(c->PendingShift, 0);
  tick(c, 46);
  c->UpdateDisplay();
  EXPECT_EQ(c->Chart->Extent().Left, 40);
}

// Undone by the chart alone (ZoomUndone not heard) the pages still come at
// the next drain, and the window ends where the newest sample is, not a page
// beyond it.
TEST_F(TPXTimeChartTest, heldBackPagesAreAppliedAtTheNextDrain) {
  TPXTimeChart* c = addChart();
  c->SetDutyCycle(1);
  c->Chart->ZoomTo({2, 5, 1, 4});
  for (int i = 1; i <= 25; ++i) {
    tick(c, i);
    c->UpdateDisplay();
  }
  EXPECT_EQ(c->PendingShift, 20);
  c->Chart->blockSignals(true);
  c->Chart->UndoZoom();
  c->Chart->blockSignals(false);
  tick(c, 26);
  c->UpdateDisplay();
  EXPECT_EQ(c->Chart->Extent(), (TChartExtent{20, 40, 0, 10}));
  EXPECT_EQ(c->PendingShift, 0);
}

TEST_F(TPXTimeChartTest, resetEmptiesTheCurveAndPutsTheWindowBack) {
  TPXTimeChart* c = addChart();
  c->SetDutyCycle(1);
  for (int i = 1; i <= 25; ++i) tick(c, i);
  c->UpdateDisplay();
  ASSERT_EQ(c->Chart->Extent().Left, 20);
  c->Chart->ZoomTo({2, 5, 1, 4});
  for (int i = 26; i <= 41; ++i) tick(c, i);
  c->UpdateDisplay();
  ASSERT_EQ(c->PendingShift, 20);
  tick(c, 42);  // still waiting in a buffer when the reset comes
  c->SetPendingValue(7);

  c->ResetValue();
  EXPECT_TRUE(c->PointSource->Empty());
  EXPECT_EQ(c->HandOver.CountA + c->HandOver.CountB, 0) << "waiting samples were drained, then cleared";
  EXPECT_EQ(c->SampleTime, 0);
  EXPECT_EQ(c->Chart->Extent(), (TChartExtent{0, 20, 0, 10}));
  EXPECT_EQ(c->PendingShift, 0) << "pages of the cleared curve are not applied to the new one";
  EXPECT_EQ(c->PendingValue, 7);
  EXPECT_TRUE(c->Chart->IsZoomed()) << "the user's zoom stays";
}

TEST_F(TPXTimeChartTest, rangeSettingsNeverLeaveAnEmptyOrReversedRange) {
  struct Case {
    const char* name;
    double lo, hi;  // starting range
    bool setMin;
    double value;
    double wantLo, wantHi;
  };
  const Case kCases[] = {
      {"min above max pushes max out", 0, 20, true, 30, 30, 50},
      {"max below min pushes min out", 10, 20, false, 5, -5, 5},
      {"min equal to max", 0, 20, true, 20, 20, 40},
      {"plain min", 0, 20, true, -4, -4, 20},
      {"plain max", 0, 20, false, 7.5, 0, 7.5},
      {"NaN ignored", 0, 20, true, kNaN, 0, 20},
      {"infinity ignored", 0, 20, false, std::numeric_limits<double>::infinity(), 0, 20},
      {"span lost in rounding ignored", 0, 20, true, 1e300, 0, 20},
      {"range beyond doubles ignored", -1e308, 0, false, 1e308, -1e308, 0},
  };
  TPXTimeChart* c = addChart();
  for (bool time : {true, false}) {
    for (const Case& k : kCases) {
      SCOPED_TRACE(testing::Message() << k.name << (time ? " (time)" : " (value)"));
      if (time) {
        c->SetScaleTMin(-1e9);
        c->SetScaleTMax(k.hi);
        c->SetScaleTMin(k.lo);
        k.setMin ? c->SetScaleTMin(k.value) : c->SetScaleTMax(k.value);
        EXPECT_EQ(c->ScaleTMin, k.wantLo);
        EXPECT_EQ(c->ScaleTMax, k.wantHi);
        EXPECT_EQ(c->TimeSpan, k.wantHi - k.wantLo);
        EXPECT_EQ(c->Chart->Extent().Left, k.wantLo);
        EXPECT_EQ(c->Chart->Extent().Right, k.wantHi);
      } else {
        c->SetScaleYMin(-1e9);
        c->SetScaleYMax(k.hi);
        c->SetScaleYMin(k.lo);
        k.setMin ? c->SetScaleYMin(k.value) : c->SetScaleYMax(k.value);
        EXPECT_EQ(c->ScaleYMin, k.wantLo);
        EXPECT_EQ(c->ScaleYMax, k.wantHi);
        EXPECT_EQ(c->ValueSpan, k.wantHi - k.wantLo);
        EXPECT_EQ(c->Chart->Extent().Bottom, k.wantLo);
        EXPECT_EQ(c->Chart->Extent().Top, k.wantHi);
      }
    }
  }
}

TEST_F(TPXTimeChartTest, dutyCycleStaysWithinItsBoundsAndTakesEffectAtTheNextStart) {
  struct Case {
    double value;
    double want;
    int interval;
  };
  const Case kCases[] = {{0.001, 0.01, 10},  {120, 60, 60000},  {0.0625, 0.0625, 62},
                         {0.5, 0.5, 500},     {kNaN, 0.5, 500},  {-3, 0.01, 10},
                         {std::numeric_limits<double>::infinity(), 60, 60000}};
  TPXTimeChart* c = addChart();
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.value);
    c->SetDutyCycle(k.value);
    EXPECT_EQ(c->DutyCycle, k.want);
    EXPECT_EQ(c->TimerInterval(), k.interval);
  }
  c->SetDutyCycle(0.05);
  EXPECT_EQ(c->Timer->Interval, 200) << "the running timer keeps its period";
  c->StreamStart();
  EXPECT_EQ(c->Timer->Interval, 50);
  EXPECT_TRUE(c->Timer->Enabled);
  c->StreamStop();
  EXPECT_FALSE(c->Timer->Enabled);
}

TEST_F(TPXTimeChartTest, spacingIsTheNumberOfIntervalsWithinBounds) {
  TPXTimeChart* c = addChart();
  c->SetSpacingX(4);
  c->SetSpacingY(8);
  EXPECT_EQ(c->Chart->IntervalsX(), 4);
  EXPECT_EQ(c->Chart->IntervalsY(), 8);
  c->SetSpacingX(0);
  c->SetSpacingY(2'000'000'000);
  EXPECT_EQ(c->GetSpacingX(), 1);
  EXPECT_EQ(c->GetSpacingY(), TChartView::kMaxIntervals);
}

TEST_F(TPXTimeChartTest, captionAndLayout) {
  struct Case {
    bool name, unit, source;
    const char* denom;
    const char* unitText;
    const char* want;  // nullptr: no caption line
  };
  const Case kCases[] = {
      {false, false, false, "Temp", "V", nullptr},
      {true, false, false, "Temp", "V", "Temp"},
      {true, true, false, "Temp", "V", "Temp in V"},
      {true, true, true, "Temp", "V", "Temp in V =#5+1"},
      {false, true, false, "Temp", "", ""},
      {false, false, true, "", "", " =#5+1"},
  };
  TPXTimeChart* c = addChart("#5+1");
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.want ? k.want : "(none)");
    c->SetDenom(k.denom);
    c->SetUnit(k.unitText);
    c->SetShowName(k.name);
    c->SetShowUnit(k.unit);
    c->SetShowSource(k.source);
    const int fw = c->FrameWidth;
    if (!k.want) {
      EXPECT_TRUE(c->NameLabel->isHidden());
      EXPECT_EQ(c->NameHeight, 0);
      EXPECT_EQ(c->Chart->geometry(), QRect(fw, fw, 300 - 2 * fw, 200 - 2 * fw));
    } else {
      EXPECT_FALSE(c->NameLabel->isHidden());
      EXPECT_EQ(c->NameLabel->text(), k.want);
      const int nh = TextHeightOf(c->NameLabel->font());
      EXPECT_EQ(c->NameHeight, nh);
      EXPECT_EQ(c->NameLabel->geometry(), QRect(fw + 6, fw + 3, 300 - 2 * fw - 6, nh));
      EXPECT_EQ(c->Chart->geometry(), QRect(fw, fw + nh + 5, 300 - 2 * fw, 200 - 2 * fw - nh - 6));
    }
  }
  c->SetUnit("Kilowattstunden");
  EXPECT_EQ(c->Unit, "Kilowattst");
  c->SetFrameWidth(2);
  c->SetShowName(false);
  c->SetShowUnit(false);
  c->SetShowSource(false);
  EXPECT_EQ(c->Chart->geometry(), QRect(2, 2, 296, 196));
  c->SetWidth(3);
  c->SetHeight(2);
  EXPECT_EQ(c->Chart->geometry(), QRect(2, 2, 0, 0));
  c->grab();
}

TEST_F(TPXTimeChartTest, backgroundColourGoesToTheChartToo) {
  TPXTimeChart* c = addChart();
  c->SetBckGndColor(0x102030);
  EXPECT_EQ(c->GetBckGndColor(), 0x102030u);
  EXPECT_EQ(c->Chart->ChartColor(), 0x102030u);
  c->SetCurveBackColor(0x405060);
  EXPECT_EQ(c->Chart->PlotColor(), 0x405060u);
  c->SetCurveColor(0x708090);
  EXPECT_EQ(c->Series->Color, 0x708090u);
}

void changeEverything(TPXTimeChart* c) {
  c->SetDenom("Druck");
  c->SetSource("#5*2");
  c->SetUnit("bar");
  c->SetLeft(40);
  c->SetTop(30);
  c->SetWidth(350);
  c->SetHeight(220);
  c->SetShowName(true);
  c->SetShowSource(true);
  c->SetShowUnit(true);
  c->SetDutyCycle(0.5);
  c->SetScaleTMin(30);  // pushes the maximum to 50
  c->SetScaleTMax(90);
  c->SetScaleYMin(-2.5);
  c->SetScaleYMax(7.5);
  c->SetSpacingX(6);
  c->SetSpacingY(4);
  c->SetBckGndColor(0x102030);
  c->SetCurveBackColor(0xEEEEEE);
  c->SetCurveColor(0x0000FF);
  c->SetFrameColor(0x405060);
  c->SetFrameWidth(3);
}

constexpr std::string_view kChangedSection =
    "PXTIMECHART\r\n"
    "denom \"Druck\"\r\n"
    "source \"#5*2\"\r\n"
    "unit \"bar\"\r\n"
    "position x=40 y=30\r\n"
    "size x=350 y=220\r\n"
    "showName true\r\n"
    "showSource true\r\n"
    "showUnit true\r\n"
    "dutycycle 0,5\r\n"
    "scaleTMin 30\r\n"
    "scaleTMax 90\r\n"
    "scaleYMin -2,5\r\n"
    "scaleYMax 7,5\r\n"
    "spacing x=6 y=4\r\n"
    "bckGndColor $00102030\r\n"
    "curveBackColor $00EEEEEE\r\n"
    "curveColor $000000FF\r\n"
    "frameColor $00405060\r\n"
    "framewidth 3\r\n";

TEST_F(TPXTimeChartTest, newChartSavesItsDefaults) {
  addChart("");
  EXPECT_EQ(save(),
            "PXTIMECHART\r\n"
            "denom \"\"\r\n"
            "source \"\"\r\n"
            "unit \"\"\r\n"
            "position x=0 y=0\r\n"
            "size x=300 y=200\r\n"
            "showName false\r\n"
            "showSource false\r\n"
            "showUnit false\r\n"
            "dutycycle 0,2\r\n"
            "scaleTMin 0\r\n"
            "scaleTMax 20\r\n"
            "scaleYMin 0\r\n"
            "scaleYMax 10\r\n"
            "spacing x=5 y=5\r\n"
            "bckGndColor $00F0F0F0\r\n"
            "curveBackColor $00FFFFFF\r\n"
            "curveColor $001C46F0\r\n"
            "frameColor $00C0C0C0\r\n"
            "framewidth 6\r\n");
}

TEST_F(TPXTimeChartTest, sectionRoundTripsEverySetting) {
  TPXTimeChart* c = addChart();
  changeEverything(c);
  EXPECT_EQ(save(), kChangedSection);
  delete c;

  const auto made = load(kChangedSection);
  ASSERT_EQ(made.size(), 1u);
  TPXTimeChart* d = made[0];
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->geometry(), QRect(40, 30, 350, 220));
  EXPECT_EQ(d->Chart->Extent(), (TChartExtent{30, 90, -2.5, 7.5}));
  EXPECT_EQ(d->TimeSpan, 60);
  EXPECT_EQ(d->NameLabel->text(), "Druck in bar =#5*2");
  EXPECT_EQ(d->Chart->IntervalsX(), 6);
  EXPECT_EQ(save(), kChangedSection) << "saving the loaded chart again gives the same file";
}

// The minimum is read before the maximum: a stored range wholly above the
// default one still loads, the first key pushing the maximum out of the way.
TEST_F(TPXTimeChartTest, rangeAboveTheDefaultLoads) {
  const auto made = load("PXTIMECHART\nscaleTMin 100\nscaleTMax 130\nscaleYMax -5\nscaleYMin -8\n");
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0]->ScaleTMin, 100);
  EXPECT_EQ(made[0]->ScaleTMax, 130);
  EXPECT_EQ(made[0]->ScaleYMin, -8);
  EXPECT_EQ(made[0]->ScaleYMax, -5);
  const auto bad = load("PXTIMECHART\ndutycycle abc\nspacing x=0 y=3\nscaleTMax 1e999\n");
  ASSERT_EQ(bad.size(), 1u);
  EXPECT_EQ(bad[0]->DutyCycle, 0.2);
  EXPECT_EQ(bad[0]->GetSpacingX(), 1);
  EXPECT_EQ(bad[0]->ScaleTMax, 20);
}

TEST_F(TPXTimeChartTest, duplicateCopiesEverySettingButNoPoints) {
  TPXTimeChart* c = addChart();
  changeEverything(c);
  tick(c, 1);
  c->UpdateDisplay();
  auto* copy = dynamic_cast<TPXTimeChart*>(c->Duplicate());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(ElementList().back(), copy);
  EXPECT_EQ(copy->pos(), QPoint(0, 0));
  EXPECT_EQ(copy->size(), QSize(350, 220));
  EXPECT_EQ(copy->Source, "#5*2");
  EXPECT_EQ(copy->Chart->Extent(), c->Chart->Extent());
  EXPECT_EQ(copy->GetCurveColor(), 0x0000FFu);
  EXPECT_EQ(copy->DutyCycle, 0.5);
  EXPECT_TRUE(copy->PointSource->Empty());
  EXPECT_NE(copy->Timer.get(), c->Timer.get());
}

// The whole road: a real timer thread samples while messages are decoded and
// the refresh pass drains, the clock moved by hand.
TEST_F(TPXTimeChartTest, connectedChartRecordsAtItsPeriodAndContinuesAfterAReconnect) {
  TPXTimeChart* c = addChart("#5");
  auto clock = std::make_shared<TManualTickClock>();
  c->UseTickClock(clock);
  BuildDependencies();
  c->StreamStart();
  clock->Advance(TCompareTimer::kPollDisabled, TCompareTimer::kPollDisabled);
  path.Receive("#5F4;");
  clock->Advance(1000, 5);
  RefreshInstruments();
  ASSERT_EQ(c->PointSource->Count(), 5u);
  EXPECT_EQ(xs(*c->PointSource), (std::vector<double>{0.2, 0.4, 0.6, 0.8, 1.0}));
  EXPECT_EQ(c->PointSource->Y(4), 4);

  c->StreamStop();
  clock->Advance(10'000, 100);
  RefreshInstruments();
  c->StreamStart();
  clock->Advance(TCompareTimer::kPollDisabled, TCompareTimer::kPollDisabled);
  clock->Advance(200, 5);
  RefreshInstruments();
  ASSERT_EQ(c->PointSource->Count(), 6u);
  EXPECT_NEAR(c->PointSource->X(5), 1.2, 0.006) << "one period after the disconnect, not ten seconds later";

  c->ResetValue();
  clock->Advance(200, 5);
  RefreshInstruments();
  ASSERT_EQ(c->PointSource->Count(), 1u);
  EXPECT_NEAR(c->PointSource->X(0), 0.2, 0.006) << "after a reset x starts near one period";
}

TEST_F(TPXTimeChartTest, divisionByZeroMakesAGapNotABrokenAxis) {
  TPXTimeChart* c = addChart("#1/#2");
  BuildDependencies();
  path.Receive("#1F1;");
  for (int i = 1; i <= 5; ++i) tick(c, i * 0.2);
  path.Receive("#2F4;");
  for (int i = 6; i <= 10; ++i) tick(c, i * 0.2);
  c->SetPendingValue(std::numeric_limits<double>::infinity());
  tick(c, 2.2);
  RefreshInstruments();
  ASSERT_EQ(c->PointSource->Count(), 11u);
  EXPECT_TRUE(std::isnan(c->PointSource->Y(0)));
  EXPECT_EQ(c->PointSource->Y(9), 0.25);
  EXPECT_EQ(c->Chart->Extent(), (TChartExtent{0, 20, 0, 10}));
  c->grab();
}

// Deleting a connected chart ends its thread before anything goes: run under
// the address sanitizer a sampler call on a freed chart would be reported.
TEST_F(TPXTimeChartTest, deletingASamplingChartEndsItsThreadFirst) {
  for (int round = 0; round < 5; ++round) {
    TPXTimeChart* c = addChart("#5");
    c->SetDutyCycle(0.01);
    BuildDependencies();
    c->StreamStart();
    // Until the thread has noticed and samples (a bounded wait, no timing).
    for (int i = 0; i < 3000 && c->SampleTime == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GT(c->SampleTime, 0);
    std::atomic<bool> stop{false};
    std::thread receiver([&] {
      while (!stop) path.Receive("#5F1;");
    });
    RefreshInstruments();
    delete c;
    stop = true;
    receiver.join();
    EXPECT_TRUE(DisplayList().empty());
  }
}

// Hours at the shortest period stay usable: a chart holding a million points
// per curve draws its present page and its whole history.
TEST_F(TPXTimeChartTest, longRecordingStaysDrawable) {
  TPXTimeChart* c = addChart();
  c->resize(600, 400);
  for (int i = 0; i < 1'000'000; ++i) c->PointSource->Append(i * 0.01, 5 + 4 * std::sin(i * 0.0005));
  c->Chart->SetExtent({9980, 10000, 0, 10});
  const QImage page = c->grab().toImage();
  c->Chart->ZoomTo({0, 10000, 0, 10});
  const QImage all = c->grab().toImage();
  SavePicture(all, "timechart-history");
  EXPECT_FALSE(page.isNull());
}

TEST_F(TPXTimeChartTest, pictureWithACurveAndZoomed) {
  TPXTimeChart* c = addChart("#5");
  c->SetDenom("Temperatur");
  c->SetUnit("°C");
  c->SetShowName(true);
  c->SetShowUnit(true);
  c->SetShowSource(true);
  for (int i = 1; i <= 90; ++i) {
    c->SetPendingValue(5 + 3 * std::sin(i * 0.15) + (i > 60 && i < 66 ? kNaN : 0));
    tick(c, i * 0.2);
  }
  c->UpdateDisplay();
  c->move(10, 10);
  SavePicture(c->grab().toImage(), "timechart");
  c->Chart->ZoomTo({4, 10, 4, 9});
  SavePicture(c->grab().toImage(), "timechart-zoomed");
}

// The timer's period is whole milliseconds (62 for 0,0625 s) and every
// reconnection starts a new period, so the count of samples times the period
// runs ahead of the clock; the window follows the clock's time of the newest
// sample. An hour of connected time in 30 connections, the clock moved by
// hand, the refresh pass every 400 ms.
TEST_F(TPXTimeChartTest, newestSampleStaysInViewOverAnHourOfReconnections) {
  TPXTimeChart* c = addChart("#5");
  c->SetDutyCycle(0.0625);
  auto clock = std::make_shared<TManualTickClock>();
  c->UseTickClock(clock);
  int refreshes = 0, outOfView = 0;
  auto refresh = [&] {
    c->UpdateDisplay();
    ++refreshes;
    const TChartPoints& p = *c->PointSource;
    if (p.Empty()) return;
    const double newest = p.X(p.Count() - 1);
    if (newest < c->Chart->Extent().Left || newest > c->Chart->Extent().Right) ++outOfView;
  };
  for (int connection = 0; connection < 30; ++connection) {
    c->StreamStart();
    clock->Advance(TCompareTimer::kPollDisabled, TCompareTimer::kPollDisabled);
    for (int i = 0; i < 300; ++i) {  // two minutes
      clock->Advance(400, 62);
      refresh();
    }
    c->StreamStop();
    clock->Advance(TCompareTimer::kPollEnabled, TCompareTimer::kPollEnabled);
    clock->Advance(2000, TCompareTimer::kPollDisabled);
    refresh();
  }
  const TChartPoints& p = *c->PointSource;
  ASSERT_GT(p.Count(), 55'000u);
  const double newest = p.X(p.Count() - 1);
  EXPECT_NEAR(newest, 3600, 3);
  EXPECT_GT(c->SampleTime - newest, 20) << "the count of samples ran ahead of the clock";
  EXPECT_EQ(outOfView, 0) << "of " << refreshes << " refreshes";
  EXPECT_EQ(c->HandOver.Lost, 0u);
}

// However far the newest sample lies ahead, one refresh (or one change of
// the range) brings its page: a window shorter than the refresh period keeps
// up, and a new range after a long run does not flip through old pages.
TEST_F(TPXTimeChartTest, windowGoesStraightToThePageOfTheNewestSample) {
  struct Case {
    const char* name;
    double period;  // seconds between samples
    double scaleMax;
    int perRefresh;  // samples drained at once
    int samples;
  };
  const Case kCases[] = {
      {"window shorter than a refresh", 0.01, 0.1, 40, 4000},
      {"default window", 0.2, 20, 2, 1000},
      {"an hour", 0.2, 20, 2, 18'000},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    TPXTimeChart* c = addChart();
    c->SetScaleTMax(k.scaleMax);
    int outOfView = 0;
    auto inView = [&] {
      const double newest = c->PointSource->X(c->PointSource->Count() - 1);
      return newest >= c->Chart->Extent().Left && newest <= c->Chart->Extent().Right;
    };
    for (int i = 1; i <= k.samples; ++i) {
      tick(c, i * k.period);
      if (i % k.perRefresh == 0) {
        c->UpdateDisplay();
        outOfView += !inView();
      }
    }
    EXPECT_EQ(outOfView, 0);
    delete c;
  }

  TPXTimeChart* c = addChart();
  for (int i = 1; i <= 18'000; ++i) {
    tick(c, i * 0.2);
    if (i % 2 == 0) c->UpdateDisplay();
  }
  ASSERT_EQ(c->Chart->Extent(), (TChartExtent{3580, 3600, 0, 10}));
  c->SetScaleTMax(30);
  EXPECT_EQ(c->Chart->Extent(), (TChartExtent{3570, 3600, 0, 10})) << "at once, on the new grid";
  c->SetScaleTMin(5);
  EXPECT_EQ(c->Chart->Extent(), (TChartExtent{3580, 3605, 0, 10}));
  tick(c, 3600.2);
  c->UpdateDisplay();
  EXPECT_EQ(c->Chart->Extent(), (TChartExtent{3580, 3605, 0, 10})) << "and stays there";
}

// Every point drawn one by one has its 2 x 2 mark, also at the density of a
// default chart (100 samples on a 20-second page, about 2,5 pixels apart).
TEST_F(TPXTimeChartTest, everySampleHasItsMarkAtTheDefaultDensity) {
  TPXTimeChart* c = addChart();
  c->SetPendingValue(5);
  for (int i = 1; i <= 100; ++i) tick(c, i * 0.2);
  c->UpdateDisplay();
  const QImage img = c->Chart->grab().toImage().convertToFormat(QImage::Format_RGB32);
  SavePicture(img, "timechart-marks");
  const QRect p = c->Chart->PlotRect();
  const QRgb curve = ToQColor(TPXTimeChart::kCurveColor).rgb();
  const int y = p.top() + p.height() - 1 - static_cast<int>(std::lround((p.height() - 1) * 0.5));
  int unmarked = 0;
  for (int i = 1; i < 100; ++i) {
    const int x = p.left() + static_cast<int>(std::lround((p.width() - 1) * i / 100.0));
    int n = 0;
    for (int dx = -1; dx <= 1; ++dx)
      for (int dy = -1; dy <= 1; ++dy) n += img.pixel(x + dx, y + dy) == curve;
    // The flat line alone gives three.
    unmarked += n < 4;
  }
  EXPECT_EQ(unmarked, 0);
}

TEST_F(TPXTimeChartTest, holdKeepsTheViewAndWeiterGoesToTheNewestPage) {
  TPXTimeChart* c = addChart();
  // A right click on the plot opens the chart's menu.
  const QPoint on = c->Chart->PlotRect().center();
  QContextMenuEvent click(QContextMenuEvent::Mouse, on, c->Chart->mapToGlobal(on));
  QApplication::sendEvent(c->Chart, &click);
  auto* opened = c->findChild<QMenu*>(QStringLiteral("ChartMenu"));
  ASSERT_NE(opened, nullptr);
  EXPECT_TRUE(opened->isVisible());
  opened->close();
  auto action = [&](const char* name) {
    auto* menu = c->MakeContextMenu(nullptr);
    QAction* a = menu->findChild<QAction*>(name);
    return std::pair{std::unique_ptr<QMenu>(menu), a};
  };
  {
    auto [menu, hold] = action("HoldAction");
    ASSERT_NE(hold, nullptr);
    QStringList texts;
    for (QAction* a : menu->actions())
      if (!a->isSeparator()) texts << a->text();
    EXPECT_EQ(texts, (QStringList{QString::fromUtf8("Bild speichern…"), QString::fromUtf8("Daten speichern…"),
                                  "Anhalten", "Legende"}));
    hold->trigger();
  }
  EXPECT_TRUE(c->Chart->IsHeld());
  for (int i = 1; i <= 65; ++i) {
    tick(c, i);
    c->UpdateDisplay();
  }
  EXPECT_EQ(c->Chart->Extent(), (TChartExtent{0, 20, 0, 10})) << "the view stays while sampling goes on";
  EXPECT_EQ(c->PointSource->Count(), 65u);
  EXPECT_EQ(c->PendingShift, 60);
  EXPECT_EQ(c->Chart->HintText(), QString::fromUtf8("Angehalten – 0 … 20 s"));
  {
    auto [menu, resume] = action("HoldAction");
    EXPECT_EQ(resume->text(), "Weiter");
    resume->trigger();
  }
  EXPECT_FALSE(c->Chart->IsFrozen());
  EXPECT_EQ(c->Chart->Extent(), (TChartExtent{60, 80, 0, 10}));
  EXPECT_EQ(c->PendingShift, 0);
}

// The data file in the recorder's csv layout, byte for byte, with either
// decimal separator; the picture as the chart is shown.
TEST_F(TPXTimeChartTest, savesDataAndPicture) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  TPXTimeChart* c = addChart("#5*2");
  const std::pair<double, double> samples[] = {{0.2, 1.5}, {0.4, kNaN}, {1.062, -2.25}, {1.3, 1e-5}, {2, 1234567}};
  for (const auto& [t, v] : samples) {
    c->SetPendingValue(v);
    tick(c, t);
  }
  c->UpdateDisplay();
  for (const char separator : {',', '.'}) {
    SCOPED_TRACE(separator);
    SetDecimalSeparator(separator);
    std::string want =
        "sep=;\r\n"
        "Zeit in s;#5*2;\r\n"
        "0~2;1~5;\r\n"
        "0~4;NaN;\r\n"
        "1~062;-2~25;\r\n"
        "1~3;1E-5;\r\n"
        "2;1234567;\r\n";
    for (char& ch : want)
      if (ch == '~') ch = separator;
    const QString name = dir.filePath(QStringLiteral("daten.csv"));
    ASSERT_TRUE(c->SaveData(name));
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(), want);
  }
  SetDecimalSeparator(',');

  c->Chart->ZoomTo({0, 3, -3, 3});
  const QString picture = dir.filePath(QStringLiteral("bild.png"));
  ASSERT_TRUE(c->SaveImage(picture));
  const QImage img(picture);
  EXPECT_EQ(img.size(), c->Chart->size());
  EXPECT_TRUE(img == c->Chart->Picture().convertToFormat(img.format()));
  bool curve = false;
  for (int y = 0; y < img.height() && !curve; ++y)
    for (int x = 0; x < img.width() && !curve; ++x) curve = img.pixel(x, y) == ToQColor(TPXTimeChart::kCurveColor).rgb();
  EXPECT_TRUE(curve);

  EXPECT_FALSE(c->SaveData(dir.filePath(QStringLiteral("fehlt/daten.csv"))));
  EXPECT_FALSE(c->SaveImage(dir.filePath(QStringLiteral("fehlt/bild.png"))));
}

// Curve-coloured pixels in a column of the plot area, between two values.
int curvePixels(const QImage& img, const TChartView& chart, double t, double yLow, double yHigh,
                uint32_t color = TPXTimeChart::kCurveColor, int spread = 0) {
  const QRect p = chart.PlotRect();
  const TChartExtent v = chart.View();
  const int x = p.left() + static_cast<int>(std::lround((p.width() - 1) * (t - v.Left) / (v.Right - v.Left)));
  auto row = [&](double y) {
    return p.top() + p.height() - 1 - static_cast<int>(std::lround((p.height() - 1) * (y - v.Bottom) / (v.Top - v.Bottom)));
  };
  int n = 0;
  for (int y = std::max(p.top(), row(yHigh)); y <= std::min(p.bottom(), row(yLow)); ++y)
    for (int dx = -spread; dx <= spread; ++dx) n += img.pixel(x + dx, y) == ToQColor(color).rgb();
  return n;
}

QImage chartPicture(TPXTimeChartBase* c) {
  return c->Chart->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// "Anhalten" freezes the picture: samples go on into the history but are
// drawn only after "Weiter".
TEST_F(TPXTimeChartTest, holdFreezesThePictureWhileSamplingGoesOn) {
  TPXTimeChart* c = addChart();
  c->resize(600, 300);
  c->SetDutyCycle(1);
  for (int i = 1; i <= 5; ++i) {
    c->SetPendingValue(3);
    tick(c, i);
    c->UpdateDisplay();
  }
  c->Hold();
  const QImage held = chartPicture(c);
  for (int i = 6; i <= 12; ++i) {
    c->SetPendingValue(7);
    tick(c, i);
    c->UpdateDisplay();
    ASSERT_TRUE(chartPicture(c) == held) << "at " << i << " s";
  }
  EXPECT_EQ(c->PointSource->Count(), 12u) << "the samples went into the history";
  EXPECT_EQ(c->Chart->NearestSample(c->Chart->PlotRect().center()), 4) << "the read-out sees the picture only";
  c->Resume();
  const QImage live = chartPicture(c);
  EXPECT_FALSE(live == held);
  EXPECT_GT(curvePixels(live, *c->Chart, 10, 6, 8), 0);
  EXPECT_EQ(curvePixels(held, *c->Chart, 10, 0, 10), 0);
}

// Held, the view pages through everything kept: the keys by an interval and
// by a page, a drag with Shift or the middle button along with the pointer,
// never beyond the oldest sample or the page of the newest.
TEST_F(TPXTimeChartTest, pagingShowsOlderSamples) {
  TPXTimeChart* c = addChart();
  c->resize(600, 300);
  c->SetDutyCycle(1);
  for (int i = 1; i <= 65; ++i) {
    c->SetPendingValue(i < 40 ? 2 : 8);
    tick(c, i);
    c->UpdateDisplay();
  }
  ASSERT_EQ(c->Chart->Extent(), (TChartExtent{60, 80, 0, 10}));
  TChartView* chart = c->Chart;
  chart->setFocus();
  struct Step {
    const char* name;
    std::function<void()> act;
    double left;
    double within;  // a drag moves by pixels of a plot area whose labels change
  };
  const QPoint mid = chart->PlotRect().center();
  const int quarter = (chart->PlotRect().width() - 1) / 4;
  auto drag = [&](Qt::MouseButton button, Qt::KeyboardModifiers mods, int dx) {
    QTest::mousePress(chart, button, mods, mid);
    QTest::mouseMove(chart, mid + QPoint(dx / 2, 0));
    QTest::mouseMove(chart, mid + QPoint(dx, 0));
    QTest::mouseRelease(chart, button, mods, mid + QPoint(dx, 0));
  };
  auto key = [&](Qt::Key k, int times = 1) {
    return [=] {
      for (int i = 0; i < times; ++i) QTest::keyClick(chart, k);
    };
  };
  const Step kSteps[] = {
      {"Bild auf holds and goes a page back", key(Qt::Key_PageUp), 40, 1e-9},
      {"again", key(Qt::Key_PageUp), 20, 1e-9},
      {"right arrow: one interval", key(Qt::Key_Right), 24, 1e-9},
      {"left arrow", key(Qt::Key_Left, 2), 16, 1e-9},
      {"not before the oldest sample", key(Qt::Key_PageUp, 5), 1, 1e-9},
      {"not beyond the newest page", key(Qt::Key_PageDown, 9), 60, 1e-9},
      {"Shift drag to the right goes back", [&] { drag(Qt::LeftButton, Qt::ShiftModifier, quarter); }, 55, 0.4},
      {"middle drag to the left goes on", [&] { drag(Qt::MiddleButton, {}, -quarter / 2); }, 57.5, 0.6},
      {"middle drag back", [&] { drag(Qt::MiddleButton, {}, quarter); }, 52.5, 0.8},
      {"Bild ab to the newest page", key(Qt::Key_PageDown, 3), 60, 1e-9},
  };
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.name);
    step.act();
    EXPECT_TRUE(chart->IsHeld());
    EXPECT_NEAR(chart->View().Left, step.left, step.within);
    EXPECT_NEAR(chart->View().Right - chart->View().Left, 20, 1e-9);
    EXPECT_EQ(chart->Extent(), (TChartExtent{60, 80, 0, 10})) << "the chart's own page stays";
  }
  QTest::keyClick(chart, Qt::Key_PageUp);
  QTest::keyClick(chart, Qt::Key_PageUp);
  ASSERT_NEAR(chart->View().Left, 20, 1e-9);
  const QImage older = chartPicture(c);
  SavePicture(older, "timechart-paged");
  EXPECT_GT(curvePixels(older, *chart, 25, 1, 3), 0) << "the older samples are shown";
  EXPECT_EQ(curvePixels(older, *chart, 25, 7, 9), 0);
  EXPECT_EQ(chart->HintText(), QString::fromUtf8("Angehalten – 20 … 40 s"));

  tick(c, 66);
  c->UpdateDisplay();
  EXPECT_NEAR(chart->View().Left, 20, 1e-9) << "samples do not move a paged view";
  QTest::mouseDClick(chart, Qt::LeftButton, {}, mid);
  EXPECT_FALSE(chart->IsFrozen());
  EXPECT_EQ(chart->View(), (TChartExtent{60, 80, 0, 10})) << "back to the live page";
}

// When the page turns under a pointer resting on the chart, the read-out
// shows the sample now under it, and goes when none is drawn there.
TEST_F(TPXTimeChartTest, readOutFollowsThePageThatTurnsUnderARestingPointer) {
  TPXTimeChart* c = addChart();
  c->resize(600, 300);
  c->SetDutyCycle(1);
  for (int i = 1; i <= 19; ++i) {
    tick(c, i);
    c->UpdateDisplay();
  }
  const QRect plot = c->Chart->PlotRect();
  const QPoint at(plot.left() + (plot.width() - 1) * 14 / 20, plot.center().y());
  QHelpEvent help(QEvent::ToolTip, at, c->Chart->mapToGlobal(at));
  QApplication::sendEvent(c->Chart, &help);
  ASSERT_TRUE(QToolTip::isVisible());
  EXPECT_TRUE(QToolTip::text().startsWith("t = 14 s")) << QToolTip::text().toStdString();
  for (int i = 20; i <= 35; ++i) tick(c, i);
  c->UpdateDisplay();
  ASSERT_EQ(c->Chart->Extent().Left, 20);
  EXPECT_TRUE(QToolTip::text().startsWith("t = 34 s")) << QToolTip::text().toStdString();
  c->Chart->PageBy(-1);  // to the oldest sample: 1 .. 21
  EXPECT_TRUE(QToolTip::text().startsWith("t = 15 s")) << QToolTip::text().toStdString();
  c->ResetValue();
  EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000)) << "no sample is drawn there now";
}

// A lost connection and a new one: the curve is not joined across the
// outage, a thin line marks it, and the time axis goes on without a jump.
TEST_F(TPXTimeChartTest, anOutageLeavesAGapWithAMark) {
  TPXTimeChart* c = addChart("#5");
  c->resize(600, 300);
  c->SetDutyCycle(1);
  auto clock = std::make_shared<TManualTickClock>();
  c->UseTickClock(clock);
  BuildDependencies();
  path.Receive("#5F5;");
  auto connectFor = [&](int ms) {
    c->StreamStart();
    clock->Advance(TCompareTimer::kPollDisabled, TCompareTimer::kPollDisabled);
    clock->Advance(ms, 5);
    c->StreamStop();
    clock->Advance(TCompareTimer::kPollEnabled, TCompareTimer::kPollEnabled);
    RefreshInstruments();
  };
  connectFor(6000);
  clock->Advance(30'000, 100);
  connectFor(4000);
  const TChartPoints& pts = *c->PointSource;
  ASSERT_EQ(pts.Count(), 10u);
  EXPECT_EQ(pts.X(6), 7) << "the time axis keeps its rule";
  EXPECT_EQ(pts.Breaks(), (std::vector<std::size_t>{6}));
  const QImage img = chartPicture(c);
  SavePicture(img, "timechart-outage");
  EXPECT_GT(curvePixels(img, *c->Chart, 5.5, 4, 6), 0) << "joined within a run";
  for (double t = 6.2; t <= 6.8; t += 0.1) EXPECT_EQ(curvePixels(img, *c->Chart, t, 0, 10), 0) << t;
  EXPECT_GT(curvePixels(img, *c->Chart, 6.5, 0, 10, TChartView::kBreakColor, 1), 20) << "the mark";
  EXPECT_GT(curvePixels(img, *c->Chart, 7.5, 4, 6), 0);

  // Held, the hint gives the view's edges as times of day.
  c->Hold();
  static const QRegularExpression kTimes(QString::fromUtf8("^Angehalten – (\\d\\d\\.\\d\\d\\. )?\\d\\d:\\d\\d:\\d\\d … "
                                                           "(\\d\\d\\.\\d\\d\\. )?\\d\\d:\\d\\d:\\d\\d$"));
  EXPECT_TRUE(kTimes.match(c->Chart->HintText()).hasMatch()) << c->Chart->HintText().toStdString();
}

// The legend is off by default and stays out of the file then; switched on
// in the chart's menu it is drawn and saved as "legend".
TEST_F(TPXTimeChartTest, legendIsDrawnAndKeptInTheProjectOnlyWhenOn) {
  TPXTimeChart* c = addChart("#5*2");
  c->resize(600, 300);
  EXPECT_FALSE(c->Legend);
  const std::string plain = save();
  EXPECT_EQ(plain.find("legend"), std::string::npos);
  const QImage without = chartPicture(c);
  {
    std::unique_ptr<QMenu> menu(c->MakeContextMenu(nullptr));
    QAction* legend = menu->findChild<QAction*>(QStringLiteral("LegendAction"));
    ASSERT_NE(legend, nullptr);
    EXPECT_TRUE(legend->isCheckable());
    EXPECT_FALSE(legend->isChecked());
    legend->trigger();
  }
  EXPECT_TRUE(c->Legend);
  const QImage with = chartPicture(c);
  SavePicture(with, "timechart-legend");
  const QRect plot = c->Chart->PlotRect();
  auto colourIn = [&](const QImage& img) {
    int n = 0;
    for (int y = plot.top(); y < plot.top() + 30; ++y)
      for (int x = plot.left(); x < plot.left() + 40; ++x) n += img.pixel(x, y) == ToQColor(TPXTimeChart::kCurveColor).rgb();
    return n;
  };
  EXPECT_GT(colourIn(with), 10);
  EXPECT_EQ(colourIn(without), 0);

  const std::string on = save();
  EXPECT_EQ(on, plain.substr(0, plain.size()) + "legend true\r\n");
  delete c;
  const auto made = load(on);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_TRUE(made[0]->Legend);
  EXPECT_TRUE(made[0]->Chart->Legend());
  EXPECT_EQ(save(), on);
  auto* copy = dynamic_cast<TPXTimeChart*>(made[0]->Duplicate());
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->Legend);
  delete copy;
  made[0]->SetLegend(false);
  EXPECT_EQ(save(), plain);
}

// Menu entries that open a dialog do so once the menu has gone; a chart that
// goes first takes the queued work with it.
TEST_F(TPXTimeChartTest, menuEntriesOpenTheirDialogsOnceTheMenuIsGone) {
  TPXTimeChart* c = addChart();
  QPointer<QMenu> menu = c->MakeContextMenu(c);
  int asked = 0;
  bool menuGone = false;
  SetChartFileQuestion([&](QWidget*, const QString&, const QString&, const QString&) {
    ++asked;
    menuGone = menu.isNull();
    return QString();
  });
  for (const char* entry : {"SaveImageAction", "SaveDataAction"}) {
    SCOPED_TRACE(entry);
    asked = 0;
    menu = c->MakeContextMenu(c);
    menu->findChild<QAction*>(entry)->trigger();
    EXPECT_EQ(asked, 0) << "not inside the menu's handler";
    EXPECT_TRUE(QTest::qWaitFor([&] { return asked == 1; }, 2000));
    EXPECT_TRUE(menuGone);
  }
  asked = 0;
  menu = c->MakeContextMenu(c);
  menu->findChild<QAction*>("SaveImageAction")->trigger();
  delete c;
  EXPECT_TRUE(menu.isNull());
  QTest::qWait(20);
  EXPECT_EQ(asked, 0);
  SetChartFileQuestion(nullptr);
}

// The save dialogs start in the project's folder until the user picks
// another; a project opened later starts them in its own again.
TEST_F(TPXTimeChartTest, saveDialogsStartInTheProjectFolder) {
  QTemporaryDir first, second, other;
  ASSERT_TRUE(first.isValid() && second.isValid() && other.isValid());
  std::string project = first.path().toStdString() + "/";
  SetChartProjectDir([&] { return project; });
  QStringList proposals;
  QString answer;
  SetChartFileQuestion([&](QWidget*, const QString&, const QString& name, const QString&) {
    proposals << name;
    return answer;
  });
  TPXTimeChart* c = addChart();
  c->SetDenom("Druck");
  auto choose = [&](const char* entry) {
    QPointer<QMenu> menu = c->MakeContextMenu(c);
    menu->findChild<QAction*>(entry)->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return menu.isNull(); }, 2000));
    QCoreApplication::processEvents();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !c->SavingData(); }, 5000));
  };
  choose("SaveImageAction");
  answer = other.filePath(QStringLiteral("bild"));
  choose("SaveDataAction");
  answer.clear();
  choose("SaveImageAction");
  project = second.path().toStdString() + "/";
  choose("SaveDataAction");
  EXPECT_EQ(proposals, (QStringList{first.filePath("Druck.png"), first.filePath("Druck.csv"),
                                    other.filePath("Druck.png"), second.filePath("Druck.csv")}));
  EXPECT_TRUE(QFile::exists(other.filePath(QStringLiteral("bild.csv"))));
  SetChartFileQuestion(nullptr);
  SetChartProjectDir(nullptr);
}

// Saving the data of a long recording runs beside the GUI thread: a 20 ms
// timer there keeps ticking (the whole write at once would stall it for
// seconds) while the chart goes on sampling, and the file is byte for byte
// the one a direct write of the same samples makes.
TEST_F(TPXTimeChartTest, savingALongRecordingLeavesTheWindowResponsive) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  TPXTimeChart* c = addChart();
  for (int i = 0; i < 2'000'000; ++i) c->PointSource->Append(i * 0.01, 5 + 4 * std::sin(i * 0.0005));
  const QString direct = dir.filePath(QStringLiteral("direkt.csv"));
  QElapsedTimer directTime;
  directTime.start();
  ASSERT_TRUE(c->SaveData(direct));
  const int64_t directMs = directTime.elapsed();
  RecordProperty("directWriteMs", static_cast<int>(directMs));

  const QString background = dir.filePath(QStringLiteral("hintergrund.csv"));
  QElapsedTimer clock;
  clock.start();
  int64_t last = 0, longest = 0;
  int ticks = 0;
  QTimer timer;
  timer.setInterval(20);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    const int64_t now = clock.elapsed();
    longest = std::max(longest, now - last);
    last = now;
    ++ticks;
  });
  timer.start();
  ASSERT_TRUE(c->StartSaveData(background));
  last = clock.elapsed();
  EXPECT_FALSE(c->StartSaveData(background)) << "one saving at a time";
  double t = 30'000;
  while (c->SavingData() && clock.elapsed() < 60'000) {
    QTest::qWait(5);
    tick(c, t += 0.01);
    c->UpdateDisplay();
  }
  timer.stop();
  ASSERT_FALSE(c->SavingData());
  EXPECT_GT(ticks, 5);
  // Writing the whole file on the GUI thread stalls it as long as the direct
  // write took; the sanitizers slow everything down a few times over, and a
  // loaded machine slows the direct write as much as it lengthens a pause,
  // so a third of it is allowed where that is more.
#ifdef __SANITIZE_ADDRESS__
  constexpr int64_t kLongestStall = 400;
#else
  constexpr int64_t kLongestStall = 150;
#endif
  EXPECT_LE(longest, std::max(kLongestStall, directMs / 3)) << "ms without a tick; the direct write took " << directMs;
  RecordProperty("longestPauseMs", static_cast<int>(longest));
  RecordProperty("ticks", ticks);
  EXPECT_GT(c->PointSource->Count(), 2'000'000u) << "sampling went on";
  QFile a(direct), b(background);
  ASSERT_TRUE(a.open(QIODevice::ReadOnly));
  ASSERT_TRUE(b.open(QIODevice::ReadOnly));
  EXPECT_TRUE(a.readAll() == b.readAll());
}

// Cancelled, a saving leaves no file that looks like an export: a new one
// goes, an old one stays as it was. A failure names its reason.
TEST_F(TPXTimeChartTest, cancelledOrFailedSavingLeavesNoFileAndSaysWhy) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QStringList told;
  SetChartMessage([&](QWidget*, const QString& text) { told << text; });
  TPXTimeChart* c = addChart();
  for (int i = 0; i < 2'000'000; ++i) c->PointSource->Append(i * 0.01, i % 7);
  const QString fresh = dir.filePath(QStringLiteral("neu.csv"));
  const QString old = dir.filePath(QStringLiteral("alt.csv"));
  {
    QFile f(old);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("alt\r\n");
  }
  for (const QString& name : {fresh, old}) {
    SCOPED_TRACE(name.toStdString());
    ASSERT_TRUE(c->StartSaveData(name));
    ASSERT_NE(c->SavingProgress(), nullptr);
    c->SavingProgress()->cancel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !c->SavingData(); }, 30'000));
  }
  EXPECT_FALSE(QFile::exists(fresh));
  QFile f(old);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("alt\r\n"));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"alt.csv"}) << "nothing half-written beside it";
  EXPECT_TRUE(told.isEmpty()) << "a cancel is no failure";

  ASSERT_TRUE(c->StartSaveData(dir.filePath(QStringLiteral("fehlt/daten.csv"))));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !c->SavingData(); }, 30'000));
  EXPECT_EQ(told, QStringList{QString::fromUtf8("Fehler beim Speichern: Datei oder Verzeichnis fehlt.")});
  if (QFileInfo(QStringLiteral("/dev/full")).isWritable()) {
    told.clear();
    ASSERT_TRUE(c->StartSaveData(QStringLiteral("/dev/full")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !c->SavingData(); }, 30'000));
    EXPECT_EQ(told, QStringList{QString::fromUtf8("Fehler beim Speichern: Datenträger voll.")});
  }
  SetChartMessage(nullptr);
}

// A pipe whose reader goes away while the data are written: the saving ends
// with its reason instead of the signal ending the program.
TEST_F(TPXTimeChartTest, savingIntoAPipeWhoseReaderGoesSaysSo) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QByteArray fifo = QFile::encodeName(dir.filePath(QStringLiteral("rohr")));
  ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
  const int reader = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  QStringList told;
  SetChartMessage([&](QWidget*, const QString& text) { told << text; });
  TPXTimeChart* c = addChart();
  for (int i = 0; i < 500'000; ++i) c->PointSource->Append(i * 0.01, i % 7);
  ASSERT_TRUE(c->StartSaveData(QFile::decodeName(fifo)));
  // Until the writer is under way: the first bytes arrive.
  char buf[256];
  bool got = false;
  for (int i = 0; i < 5000 && !got; ++i) {
    got = ::read(reader, buf, sizeof buf) > 0;
    if (!got) QTest::qWait(1);
  }
  ASSERT_TRUE(got);
  ::close(reader);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !c->SavingData(); }, 30'000));
  EXPECT_EQ(told, QStringList{QString::fromUtf8("Fehler beim Speichern: Empfänger hat die Verbindung beendet.")});
  SetChartMessage(nullptr);
}

// Where no temporary file can be made beside it (a full disk without a free
// inode, a read-only medium: the writer's hook stands in), an existing data
// file or picture is not written over: the saving is refused with its
// reason, and the old file stays byte for byte with nothing beside it.
TEST_F(TPXTimeChartTest, savingThatCannotMakeItsTemporaryFileKeepsTheOldFile) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QStringList told;
  SetChartMessage([&](QWidget*, const QString& text) { told << text; });
  TPXTimeChart* c = addChart();
  for (int i = 0; i < 1000; ++i) c->PointSource->Append(i * 0.01, i % 7);
  const QString csv = dir.filePath(QStringLiteral("alt.csv"));
  const QString png = dir.filePath(QStringLiteral("alt.png"));
  const QByteArray old = "sep=;\r\nZeit in s;alt;\r\n1;2;\r\n";
  for (const QString& name : {csv, png}) {
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(old);
  }
  struct Case {
    int err;
    const char* reason;
  };
  constexpr Case kCases[] = {{ENOSPC, "Datenträger voll"}, {EROFS, "Datenträger schreibgeschützt"}};
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.reason);
    const QString want = QString::fromUtf8("Fehler beim Speichern: %1.").arg(QString::fromUtf8(k.reason));
    TFileReplace::SetTemporaryFileFailure(k.err);
    told.clear();
    ASSERT_TRUE(c->StartSaveData(csv));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !c->SavingData(); }, 30'000));
    EXPECT_EQ(told, QStringList{want});
    EXPECT_FALSE(c->SaveData(csv));
    EXPECT_FALSE(c->SaveImage(png));
    TFileReplace::SetTemporaryFileFailure(0);
    for (const QString& name : {csv, png}) {
      QFile f(name);
      ASSERT_TRUE(f.open(QIODevice::ReadOnly));
      EXPECT_EQ(f.readAll(), old) << name.toStdString();
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              (QStringList{"alt.csv", "alt.png"}));
  }
  told.clear();
  ASSERT_TRUE(c->SaveImage(png));
  EXPECT_EQ(QImage(png).size(), c->Chart->size()) << "the picture replaces the old file once it can";
  EXPECT_TRUE(told.isEmpty());
  SetChartMessage(nullptr);
}

// A pipe that a program holds open but never reads: the writer hangs in
// the system once the pipe is full.
class TStuckPipe {
 public:
  explicit TStuckPipe(const QString& name) : Name(name) {
    EXPECT_EQ(::mkfifo(QFile::encodeName(name).constData(), 0600), 0);
    Reader = ::open(QFile::encodeName(name).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_GE(Reader, 0);
  }
  ~TStuckPipe() {
    if (Reader >= 0) ::close(Reader);
  }
  // Reads whatever comes until done() or the time is up.
  template <class Done>
  bool DrainUntil(Done done) {
    char buf[65536];
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
      if (clock.elapsed() > 20'000) return false;
      while (::read(Reader, buf, sizeof buf) > 0) {
      }
      QTest::qWait(5);
    }
    return true;
  }
  QString Name;
  int Reader = -1;
};

// Until the saving hangs in the system: nothing more goes into the pipe.
void waitUntilStuck(TPXTimeChart* c) {
  QTest::qWait(300);
  ASSERT_TRUE(c->SavingData());
  ASSERT_LT(c->SavingProgress()->value(), 1000);
}

// A target that stops taking data holds up neither "Abbrechen" nor the
// chart's end (deleting it; "Neu", "Öffnen" and closing the window delete
// it too) for more than about a second. The saving left behind is listed
// while it hangs, and goes from the list when the target takes data again.
TEST_F(TPXTimeChartTest, aSavingIntoAPipeNobodyReadsHoldsNothingUp) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ASSERT_TRUE(ChartSavingsLeftBehind().isEmpty());
  int changes = 0;
  SetChartSavingHook([&] { ++changes; });
  QStringList told;
  SetChartMessage([&](QWidget*, const QString& text) { told << text; });
  for (const bool cancel : {true, false}) {
    SCOPED_TRACE(cancel ? "Abbrechen" : "deleted");
    TStuckPipe pipe(dir.filePath(cancel ? QStringLiteral("rohr-a") : QStringLiteral("rohr-b")));
    QPointer<TPXTimeChart> c = addChart();
    c->SetDenom("Netz");
    for (int i = 0; i < 500'000; ++i) c->PointSource->Append(i * 0.01, i % 7);
    ASSERT_TRUE(c->StartSaveData(pipe.Name));
    waitUntilStuck(c);
    ASSERT_FALSE(HasFailure());
    const int before = changes;
    QElapsedTimer clock;
    clock.start();
    if (cancel) {
      c->SavingProgress()->cancel();
      ASSERT_TRUE(QTest::qWaitFor([&] { return !c->SavingData(); }, 3000));
      EXPECT_GE(clock.elapsed(), 900) << "it did wait for the disk";
      QMenu* menu = c->MakeContextMenu(c);
      EXPECT_TRUE(menu->findChild<QAction*>("SaveDataAction")->isEnabled()) << "the chart may save again";
      delete menu;
    } else {
      delete c.data();
    }
    EXPECT_LE(clock.elapsed(), 1500);
    const QStringList left = ChartSavingsLeftBehind();
    ASSERT_EQ(left.size(), 1);
    EXPECT_TRUE(left[0].startsWith(QString::fromUtf8("Datenexport „Netz“ (%1): abgebrochen, schreibt noch").arg(pipe.Name)))
        << left[0].toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return changes > before; }, 2000)) << "the status box hears of it";
    const int listed = changes;
    ASSERT_TRUE(pipe.DrainUntil([] { return ChartSavingsLeftBehind().isEmpty(); }))
        << "the saving ends by itself once the target takes data";
    EXPECT_TRUE(QTest::qWaitFor([&] { return changes > listed; }, 2000));
    delete c.data();
  }
  EXPECT_TRUE(told.isEmpty()) << "a cancel is no failure";
  SetChartMessage(nullptr);
  SetChartSavingHook({});
}

// A saving left hanging does not keep the process alive: the program ends
// (exit handlers included) while the saving still sits in the system.
TEST_F(TPXTimeChartTest, aHangingSavingDoesNotKeepTheProcessAlive) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        QTemporaryDir dir;
        TStuckPipe pipe(dir.filePath(QStringLiteral("rohr")));
        TPXTimeChart* c = addChart();
        for (int i = 0; i < 500'000; ++i) c->PointSource->Append(i * 0.01, i % 7);
        if (!c->StartSaveData(pipe.Name)) std::exit(2);
        QTest::qWait(300);
        delete c;
        if (ChartSavingsLeftBehind().size() != 1) std::exit(3);
        std::exit(7);
      },
      ::testing::ExitedWithCode(7), "");
}

}  // namespace
