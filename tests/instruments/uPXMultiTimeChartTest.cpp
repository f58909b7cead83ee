/*
 * Google Test cases for TPXMultiTimeChart, a chart whose first curve follows its own formula and
 * whose curves 2 to 4 follow hidden child curve instruments. The fixture shows a sheet widget,
 * prepares the loader, and offers helpers to add a chart, load and save sections, and sample at a
 * given time. Most tests keep one order: set formulas, call BuildDependencies, feed messages
 * through path.Receive, tick the chart, then call RefreshInstruments before reading points.
 * TearDown empties the element and display lists, so each test starts from an empty ElementList.
 */
#include "instruments/uPXMultiTimeChart.h"

#include "InstrumentTestUtil.h"
#include "ManualTickClock.h"
#include "protocol/uConvert.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

class TPXMultiTimeChartTest : public ::testing::Test {
 protected:
  // The comma separator is why saved sections, the read-out and the CSV show numbers like "0,05"
  // and "0,4".
  void SetUp() override {
    SetDecimalSeparator(',');
    sheet = std::make_unique<QWidget>();
    sheet->resize(700, 500);
    sheet->show();
    // The sheet must be exposed before charts are created on it and grabbed as pictures.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
    BuildMultiTimeChartSection(loader, sheet.get());
  }
  // The sheet goes first, deleting the widgets made on it. The display list and load sets are then
  // cleared so element counts in the next test begin at zero.
  void TearDown() override {
    sheet.reset();
    DisplayList().clear();
    ForgetClassFileLoadSets();
  }

  // The cast is unchecked; CreateMultiTimeChart hands back a base pointer.
  TPXMultiTimeChart* addChart() { return static_cast<TPXMultiTimeChart*>(CreateMultiTimeChart(sheet.get())); }

  // Only elements appended by this load are scanned, and only charts are kept. One
  // PXMULTITIMECHART section appends four elements, the chart and its three curve instruments, but
  // yields one entry here.
  std::vector<TPXMultiTimeChart*> load(std::string_view text) {
    const std::size_t before = ElementList().size();
    loader.LoadFromBytes(text);
    std::vector<TPXMultiTimeChart*> made;
    for (std::size_t i = before; i < ElementList().size(); ++i)
      if (auto* c = dynamic_cast<TPXMultiTimeChart*>(ElementList()[i])) made.push_back(c);
    return made;
  }

  std::string save() {
    std::vector<TFLSaveItem> items;
    // Every element is offered with its load set and IsChild flag, the children included. The
    // round-trip tests show the children's sections are not written.
    for (TPXElement* e : ElementList()) items.push_back({e, e->PXFileLoadSet, e->IsChild});
    std::ostringstream out;
    EXPECT_TRUE(loader.SaveToStream(out, {}, items));
    return out.str();
  }

  // Seconds become whole milliseconds, so 0.2 samples at 200 and 0.4 at 400. Rounding keeps
  // products like 0.2*1000 from landing one below.
  static void tick(TPXMultiTimeChart* c, double seconds) { c->Sample(std::llround(seconds * 1000)); }

  // The y values of curve k, in order.
  static std::vector<double> ys(const TPXMultiTimeChart* c, int k) {
    const TChartCurve& pts = c->CurveSeries(k)->Points;
    std::vector<double> v;
    for (std::size_t i = 0; i < pts.Count(); ++i) v.push_back(pts.Y(i));
    return v;
  }

  // Messages such as "#5F1;" enter through this path and set the terminal's channel values.
  TTestReceivePath path;
  std::unique_ptr<QWidget> sheet;
  TFileLoad loader;
};

TEST_F(TPXMultiTimeChartTest, newChartHasFourCurvesAndThreeHiddenCurveInstruments) {
  TPXMultiTimeChart* c = addChart();
  EXPECT_EQ(c->KindNumber, 4);
  EXPECT_EQ(c->ClassTag, "PXMultiTimeChart");
  EXPECT_TRUE(c->Displays && c->Streams);
  EXPECT_EQ(c->size(), QSize(300, 200));
  EXPECT_EQ(c->Source, "#5");
  EXPECT_EQ(c->Chart->SeriesCount(), 4);
  const uint32_t colors[] = {0x1C46F0, 0x926221, 0x0F8815, 0x4E34A7};
  for (int k = 1; k <= 4; ++k) {
    EXPECT_EQ(c->CurveSeries(k)->Color, colors[k - 1]);
    EXPECT_TRUE(c->CurveSeries(k)->Visible);
  }
  EXPECT_TRUE(c->Source1Active && c->Source2Active && c->Source3Active && c->Source4Active);
  ASSERT_EQ(ElementList().size(), 4u);
  EXPECT_EQ(ElementList()[0], c);
  // The children's formulas are offsets of the chart's own source, "#5" plus 2, 4 and 6.
  const char* tags[] = {"PXMulTimeChrtCH2", "PXMulTimeChrtCH3", "PXMulTimeChrtCH4"};
  const char* sources[] = {"#5+2", "#5+4", "#5+6"};
  for (int k = 2; k <= 4; ++k) {
    TPXElement* child = c->CurveInstrument(k);
    SCOPED_TRACE(k);
    EXPECT_EQ(ElementList()[static_cast<std::size_t>(k - 1)], child);
    EXPECT_TRUE(child->IsChild);
    EXPECT_FALSE(child->Displays);
    EXPECT_EQ(child->InputKind, kInputFormula);
    EXPECT_EQ(child->ClassTag, tags[k - 2]);
    EXPECT_EQ(child->Source, sources[k - 2]);
    EXPECT_EQ(child->parentWidget(), c);
    EXPECT_TRUE(child->isHidden());
    EXPECT_EQ(child->size(), QSize(0, 0));
  }
  BuildDependencies();
  // After BuildDependencies only the chart is refreshed; it samples its curve instruments itself.
  EXPECT_EQ(DisplayList(), std::vector<TPXElement*>{c}) << "the curve instruments are not visited by the refresh";
}

TEST_F(TPXMultiTimeChartTest, oneMessageDrivesFourCurves) {
  TPXMultiTimeChart* c = addChart();
  BuildDependencies();
  path.Receive("#5F1;");
  tick(c, 0.2);
  tick(c, 0.4);
  RefreshInstruments();
  // With channel 5 at 1 the curves read 1, 3, 5 and 7, which is 2k-1, each holding two points from
  // the two ticks.
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(ys(c, k), (std::vector<double>(2, 2.0 * k - 1))) << k;
  // X is in seconds: the 400 ms tick becomes 0.4.
  EXPECT_EQ(c->PointSource2->X(1), 0.4);
}

// Curve 1 reads channel 5, curve 2 channel 6, and only channel 6 changes:
// the curves still advance on every refresh, and nothing is lost.
TEST_F(TPXMultiTimeChartTest, samplesDoNotWaitForTheFirstCurvesInput) {
  TPXMultiTimeChart* c = addChart();
  c->SetSource2("#6");
  BuildDependencies();
  // 290 ticks 0.2 s apart span 58 s. Channel 6 changes on every tenth tick and the display
  // refreshes on every second one.
  for (int i = 1; i <= 290; ++i) {
    if (i % 10 == 0) {
      std::string msg = "#6F" + std::to_string(i) + ";";
      path.Receive(msg);
    }
    tick(c, i * 0.2);
    if (i % 2 == 0) {
      RefreshInstruments();
      EXPECT_EQ(c->PointSource1->Count(), static_cast<std::size_t>(i)) << "on screen at once";
    }
  }
  EXPECT_EQ(c->PointSource2->Count(), 290u);
  // The last message, at i = 290, carries 290, so the final point reads 290.
  EXPECT_EQ(c->PointSource2->Y(289), 290);
  EXPECT_EQ(c->HandOver.Lost, 0u);
  // 58 s lies on the page from 40, so the time axis has moved on twice.
  EXPECT_EQ(c->Chart->Extent().Left, 40) << "and pages as the time goes";
}

TEST_F(TPXMultiTimeChartTest, inactiveCurveIsHiddenButKeepsRecording) {
  TPXMultiTimeChart* c = addChart();
  BuildDependencies();
  path.Receive("#5F1;");
  c->SetSource3Active(false);
  EXPECT_FALSE(c->Series3->Visible);
  EXPECT_TRUE(c->Series2->Visible);
  tick(c, 0.2);
  RefreshInstruments();
  // Curve 3 reads #5+4, so it records 5 while hidden.
  EXPECT_EQ(ys(c, 3), std::vector<double>{5});
  c->SetSource3Active(true);
  EXPECT_TRUE(c->Series3->Visible);
}

TEST_F(TPXMultiTimeChartTest, compileStateLooksAtAllFourFormulas) {
  struct Case {
    const char* s1;
    const char* s2;
    const char* s3;
    const char* s4;
    uint32_t want;
  };
  // All four empty gives the empty state, blanks beside good formulas still compile, and one bad
  // formula gives an error, even when it is only the fourth.
  const Case kCases[] = {
      {"", "", "", "", TPXElement::kCompileEmpty},
      {"#5", "", "#6", "", TPXElement::kCompileOk},
      {"#5", "#5+", "#6", "#7", TPXElement::kCompileError},
      {"", "", "", "#7+", TPXElement::kCompileError},
  };
  TPXMultiTimeChart* c = addChart();
  SetCompileStateWanted(true);
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.want);
    c->SetSource(k.s1);
    c->SetSource2(k.s2);
    c->SetSource3(k.s3);
    c->SetSource4(k.s4);
    BuildDependencies();
    ShowCompileStateAll();
    EXPECT_EQ(c->Frame->PenColor(), k.want);
    // Only the chart's frame shows the compile state; the curve instruments keep the default frame
    // color.
    for (int i = 2; i <= 4; ++i) EXPECT_EQ(c->CurveInstrument(i)->Frame->PenColor(), TPXElement::kDefaultFrameColor);
    ClearCompileStateAll();
    // Clearing restores the chart's own FrameColor, not the default.
    EXPECT_EQ(c->Frame->PenColor(), c->FrameColor);
  }
  SetCompileStateWanted(false);
}

TEST_F(TPXMultiTimeChartTest, captionShowsNameAndUnitButNeverTheFormula) {
  TPXMultiTimeChart* c = addChart();
  c->SetDenom("Ströme");
  c->SetUnit("A");
  c->SetShowName(true);
  EXPECT_EQ(c->NameLabel->text(), QString::fromUtf8("Ströme"));
  c->SetShowUnit(true);
  EXPECT_EQ(c->NameLabel->text(), QString::fromUtf8("Ströme in A"));
  EXPECT_GT(c->NameHeight, 0);
  // Changing a formula leaves the caption as it was.
  c->SetSource2("#9");
  EXPECT_EQ(c->NameLabel->text(), QString::fromUtf8("Ströme in A"));
  c->SetShowName(false);
  c->SetShowUnit(false);
  EXPECT_EQ(c->NameHeight, 0);
  EXPECT_TRUE(c->NameLabel->isHidden());
  // A 300-character formula is cut to 255.
  c->SetSource4(std::string(300, '1'));
  EXPECT_EQ(c->GetSource4().size(), 255u);
}

// Each setting gets a value that differs from the new-chart default, so kChangedSection contains
// every key.
void changeEverything(TPXMultiTimeChart* c) {
  c->SetDenom("Phasen");
  c->SetSource("#1");
  c->SetSource2("#2*2");
  c->SetSource3("#3");
  c->SetSource4("#4-1");
  c->SetUnit("A");
  c->SetLeft(12);
  c->SetTop(34);
  c->SetWidth(400);
  c->SetHeight(250);
  c->SetShowName(true);
  c->SetShowUnit(true);
  c->SetSource1Active(false);
  c->SetSource4Active(false);
  c->SetDutyCycle(0.05);
  c->SetScaleTMin(-10);
  c->SetScaleTMax(50);
  c->SetScaleYMin(-1);
  c->SetScaleYMax(1);
  c->SetSpacingX(10);
  c->SetSpacingY(2);
  c->SetBckGndColor(0x123456);
  c->SetCurveBackColor(0x000000);
  c->SetCurve1Color(0x0000FF);
  c->SetCurve2Color(0x00FF00);
  c->SetCurve3Color(0xFF0000);
  c->SetCurve4Color(0x808080);
  c->SetFrameColor(0x010203);
  c->SetFrameWidth(1);
}

// Key order is fixed and compared byte for byte; colors are written as $ with eight hex digits,
// and dutycycle uses the comma separator.
constexpr std::string_view kChangedSection =
    "PXMULTITIMECHART\r\n"
    "denom \"Phasen\"\r\n"
    "source1 \"#1\"\r\n"
    "source2 \"#2*2\"\r\n"
    "source3 \"#3\"\r\n"
    "source4 \"#4-1\"\r\n"
    "unit \"A\"\r\n"
    "position x=12 y=34\r\n"
    "size x=400 y=250\r\n"
    "showName true\r\n"
    "showUnit true\r\n"
    "source1Active false\r\n"
    "source2Active true\r\n"
    "source3Active true\r\n"
    "source4Active false\r\n"
    "dutycycle 0,05\r\n"
    "scaleTMin -10\r\n"
    "scaleTMax 50\r\n"
    "scaleYMin -1\r\n"
    "scaleYMax 1\r\n"
    "spacing x=10 y=2\r\n"
    "bckGndColor $00123456\r\n"
    "curveBackColor $00000000\r\n"
    "curve1Color $000000FF\r\n"
    "curve2Color $0000FF00\r\n"
    "curve3Color $00FF0000\r\n"
    "curve4Color $00808080\r\n"
    "frameColor $00010203\r\n"
    "framewidth 1\r\n";

TEST_F(TPXMultiTimeChartTest, sectionRoundTripsEverySettingAndLeavesTheCurveInstrumentsOut) {
  TPXMultiTimeChart* c = addChart();
  changeEverything(c);
  EXPECT_EQ(save(), kChangedSection);
  delete c;
  // Deleting the chart also removes its three curve instruments from ElementList.
  EXPECT_TRUE(ElementList().empty()) << "the curve instruments went with their chart";

  const auto made = load(kChangedSection);
  ASSERT_EQ(made.size(), 1u);
  TPXMultiTimeChart* d = made[0];
  EXPECT_EQ(ElementList().size(), 4u);
  EXPECT_EQ(d->Child2->Source, "#2*2");
  EXPECT_EQ(d->Child4->Source, "#4-1");
  EXPECT_FALSE(d->Series1->Visible);
  EXPECT_TRUE(d->Series2->Visible);
  // The scale keys become the chart's extent: left, right, bottom, top.
  EXPECT_EQ(d->Chart->Extent(), (TChartExtent{-10, 50, -1, 1}));
  EXPECT_EQ(save(), kChangedSection);
}

// The legend is written last, and only while it is on.
TEST_F(TPXMultiTimeChartTest, legendKeyRoundTripsOnlyWhenOn) {
  TPXMultiTimeChart* c = addChart();
  changeEverything(c);
  c->SetLegend(true);
  // The legend key follows framewidth.
  const std::string withLegend = std::string(kChangedSection) + "legend true\r\n";
  EXPECT_EQ(save(), withLegend);
  delete c;
  const auto made = load(withLegend);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_TRUE(made[0]->Chart->Legend());
  EXPECT_EQ(save(), withLegend);
  made[0]->SetLegend(false);
  // With the legend off, the key is dropped again.
  EXPECT_EQ(save(), kChangedSection);
}

TEST_F(TPXMultiTimeChartTest, activeKeyIsNotTakenForTheSourceKeyItBeginsWith) {
  const auto made = load("PXMULTITIMECHART\nsource1Active false\nsource2 \"#8\"\n");
  ASSERT_EQ(made.size(), 1u);
  // The source keys were not matched by "source1Active", so Source keeps its default "#5".
  EXPECT_EQ(made[0]->Source, "#5");
  EXPECT_FALSE(made[0]->Source1Active);
  EXPECT_EQ(made[0]->Child2->Source, "#8");
}

TEST_F(TPXMultiTimeChartTest, duplicateGetsTheSameFourFormulas) {
  TPXMultiTimeChart* c = addChart();
  changeEverything(c);
  auto* copy = dynamic_cast<TPXMultiTimeChart*>(c->Duplicate());
  ASSERT_NE(copy, nullptr);
  // The copy is placed at 0,0 and gets its own curve instruments, so two charts make eight
  // elements.
  EXPECT_EQ(copy->pos(), QPoint(0, 0));
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(copy->CurveInstrument(k)->Source, c->CurveInstrument(k)->Source);
  EXPECT_NE(copy->Child2, c->Child2);
  EXPECT_FALSE(copy->Source1Active);
  EXPECT_EQ(ElementList().size(), 8u);
}

// The curve instruments stay registered on their channels until the chart
// goes, then leave every trigger list with it.
TEST_F(TPXMultiTimeChartTest, deletedChartLeavesNoCurveInstrumentOnAChannel) {
  TPXMultiTimeChart* c = addChart();
  c->SetSource2("#6");
  auto clock = std::make_shared<TManualTickClock>();
  c->UseTickClock(clock);
  BuildDependencies();
  EXPECT_TRUE(path.terminal->Channels[6].Triggers.Contains(c->Child2));
  c->StreamStart();
  clock->Advance(TCompareTimer::kPollDisabled, TCompareTimer::kPollDisabled);
  clock->Advance(500, 5);
  // The chart is deleted while its stream is started and the manual clock has run.
  delete c;
  EXPECT_EQ(path.terminal->Channels[6].Triggers.Count(), 0);
  EXPECT_EQ(path.terminal->Channels[5].Triggers.Count(), 0);
  // Receive reports false when nothing is left listening on channel 6.
  EXPECT_FALSE(path.Receive("#6F1;"));
}

TEST_F(TPXMultiTimeChartTest, pictureWithFourCurvesAndZoomed) {
  TPXMultiTimeChart* c = addChart();
  c->SetDenom("Phasen");
  c->SetShowName(true);
  c->resize(400, 250);
  BuildDependencies();
  // Three sines about 2.1 rad apart share a range of 2 to 8; curve 4 rises from 1.05 to 5.5.
  for (int i = 1; i <= 90; ++i) {
    c->SetPendingValue(5 + 3 * std::sin(i * 0.1));
    c->Child2->SetPendingValue(5 + 3 * std::sin(i * 0.1 + 2.1));
    c->Child3->SetPendingValue(5 + 3 * std::sin(i * 0.1 + 4.2));
    c->Child4->SetPendingValue(1 + i * 0.05);
    tick(c, i * 0.2);
  }
  c->UpdateDisplay();
  SavePicture(c->grab().toImage(), "multitimechart");
  // The zoomed picture shows t 6 to 12 and y 2 to 8.
  c->Chart->ZoomTo({6, 12, 2, 8});
  SavePicture(c->grab().toImage(), "multitimechart-zoomed");
}

// The four curves are sampled at the same moments: they keep one time
// column between them, so a point costs well under the two doubles per curve
// that four separate curves would take.
TEST_F(TPXMultiTimeChartTest, fourCurvesShareOneTimeColumn) {
  TPXMultiTimeChart* c = addChart();
  for (const TChartCurve* curve : {c->PointSource1, c->PointSource2, c->PointSource3, c->PointSource4})
    EXPECT_EQ(&curve->Table(), c->Points);
  EXPECT_EQ(c->Points->Columns(), 4);
  const std::size_t empty = c->Points->MemoryBytes();
  constexpr std::size_t kSamples = 200'000;
  for (std::size_t i = 1; i <= kSamples; ++i) {
    c->SetPendingValue(static_cast<double>(i));
    tick(c, i * 0.01);
    if (i % 100 == 0) c->UpdateDisplay();
  }
  ASSERT_EQ(c->PointSource4->Count(), kSamples);
  // If each column stores doubles, one time and four values come to 40 bytes per point, 10 per
  // curve. That is under the 12 allowed, and four separate curves would take 16.
  const double perPointPerCurve = double(c->Points->MemoryBytes() - empty) / kSamples / 4;
  EXPECT_LT(perPointPerCurve, 12.0);
  // The last sample's time is 200000 x 0.01 = 2000 s.
  EXPECT_EQ(c->PointSource3->X(kSamples - 1), kSamples * 0.01);
}

// The read-out tells the four curves apart by their formulas; the data file
// has a column for each, named the same way.
TEST_F(TPXMultiTimeChartTest, readOutAndDataNameTheCurvesByTheirFormulas) {
  TPXMultiTimeChart* c = addChart();
  c->SetSource3("#7");
  c->SetSource4Active(false);
  BuildDependencies();
  path.Receive("#5F1;");
  path.Receive("#7F-4,5;");
  tick(c, 0.2);
  tick(c, 0.4);
  RefreshInstruments();
  const QRect plot = c->Chart->PlotRect();
  // The point sits 0.45/20 of the way across the plot at mid-height; the read-out reports the 0,4
  // s sample.
  const QPointF at(plot.left() + 0.45 / 20 * (plot.width() - 1), plot.center().y());
  // Curve 4 is inactive, so #5+6 is missing here but kept in the data file.
  EXPECT_EQ(c->Chart->ReadOut(at), QString("t = 0,4 s\n#5: 1\n#5+2: 3\n#7: -4,5")) << "the hidden curve is left out";

  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QString asked;
  // The stub answers with a name without extension; ".csv" is added when the file is written.
  SetChartFileQuestion([&](QWidget*, const QString& caption, const QString&, const QString&) {
    asked = caption;
    return dir.filePath(QStringLiteral("phasen"));
  });
  // QPointer shows whether the menu has been deleted once the action runs.
  QPointer<QMenu> menu = c->MakeContextMenu(c);
  menu->findChild<QAction*>(QStringLiteral("SaveDataAction"))->trigger();
  // Asked once the menu has gone; the data are written in the background.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !asked.isEmpty(); }, 2000));
  SetChartFileQuestion(nullptr);
  EXPECT_TRUE(menu.isNull());
  // The data are written in the background, so the file is read only after SavingData turns false.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !c->SavingData(); }, 5000));
  EXPECT_EQ(asked, "Daten speichern");
  QFile file(dir.filePath(QStringLiteral("phasen.csv")));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // "sep=;" comes first, then the time column and one column per formula, the inactive #5+6
  // included with its value 7.
  EXPECT_EQ(file.readAll().toStdString(),
            "sep=;\r\n"
            "Zeit in s;#5;#5+2;#7;#5+6;\r\n"
            "0,2;1;3;-4,5;7;\r\n"
            "0,4;1;3;-4,5;7;\r\n");
}

}  // namespace
