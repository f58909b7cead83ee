#include "instruments/uChartView.h"

#include "InstrumentTestUtil.h"
#include "instruments/uPXControls.h"

#include <QApplication>
#include <QDateTime>
#include <QHelpEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QScreen>
#include <QTest>
#include <QToolTip>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr uint32_t kCurve = 0x1C46F0;

class TChartViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = std::make_unique<QWidget>();
    window->resize(620, 420);
    chart = new TChartView(window.get());
    chart->setGeometry(10, 10, 600, 400);
    series = chart->AddSeries();
    series->Color = kCurve;
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }

  QImage picture(TChartView::TDrawing drawing) {
    chart->SetDrawing(drawing);
    return chart->grab().toImage().convertToFormat(QImage::Format_RGB32);
  }

  // Rows of curve-coloured pixels in column x of the plot area: lowest and
  // highest, or -1 when there is none.
  static std::pair<int, int> curveRows(const QImage& img, int x, const QRect& plot) {
    int lo = -1, hi = -1;
    const QRgb want = ToQColor(kCurve).rgb();
    for (int y = plot.top(); y < plot.top() + plot.height(); ++y) {
      if (img.pixel(x, y) != want) continue;
      if (lo < 0) lo = y;
      hi = y;
    }
    return {lo, hi};
  }

  // Noise around a slow wave, with gaps: a dense curve that is hard to draw.
  void fillDense(std::size_t n, double span) {
    std::mt19937 rng(3);
    std::normal_distribution<double> noise(0, 0.4);
    for (std::size_t i = 0; i < n; ++i) {
      const double x = span * i / n;
      double y = 5 + 3 * std::sin(x * 0.7) + noise(rng);
      if (i % 5003 == 0) y = kNaN;
      if (x > 8 && x < 9) y = kNaN;
      if (x > 12 && x < 12.01) y = kInf;
      chart->Points().Append(x, y);
    }
    chart->PointsChanged();
  }

  std::unique_ptr<QWidget> window;
  TChartView* chart = nullptr;
  TChartSeries* series = nullptr;
};

// Only a chart that lies in the window's visible area asks for a repaint;
// one moved out of sight and back shows the points that came meanwhile, as
// the window's own picture (not a fresh rendering) has it.
TEST_F(TChartViewTest, chartsOutOfSightAskForNoRepaintYetShowTheirPointsWhenBack) {
  auto* sheet = new QWidget(window.get());
  sheet->setGeometry(0, 0, 620, 420);
  auto* far = new TChartView(sheet);
  far->AddSeries()->Color = kCurve;
  sheet->show();
  far->show();
  struct TCase {
    QRect Geometry;  // on the sheet
    QPoint SheetAt;
    bool Hidden;
    bool OnScreen;
  };
  const TCase cases[] = {
      {{10, 10, 200, 120}, {0, 0}, false, true},
      {{600, 10, 200, 120}, {0, 0}, false, true},     // partly inside
      {{700, 10, 200, 120}, {0, 0}, false, false},    // right of the window
      {{10, 10, 200, 120}, {0, -200}, false, false},  // the sheet scrolled past it
      {{10, 300, 200, 120}, {0, -200}, false, true},
      {{10, 10, 200, 120}, {0, 0}, true, false},
  };
  for (const TCase& k : cases) {
    far->setGeometry(k.Geometry);
    sheet->move(k.SheetAt);
    far->setVisible(!k.Hidden);
    EXPECT_EQ(far->OnScreen(), k.OnScreen) << k.Geometry.x() << "," << k.Geometry.y() << " sheet at " << k.SheetAt.y();
  }

  far->setGeometry(10, 10, 300, 200);
  far->show();
  sheet->move(0, 0);
  for (int i = 0; i <= 5; ++i) far->Points().Append(i, 5);
  far->PointsChanged();
  QApplication::processEvents();
  const QImage before = far->grab().toImage().convertToFormat(QImage::Format_RGB32);
  sheet->move(0, -300);
  QApplication::processEvents();
  ASSERT_FALSE(far->OnScreen());
  for (int i = 6; i <= 20; ++i) far->Points().Append(i, i % 2 ? 2 : 8);
  far->PointsChanged();
  QApplication::processEvents();
  sheet->move(0, 0);
  QApplication::processEvents();
  QImage shown = window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
  shown = shown.copy(far->geometry().translated(sheet->pos()));
  const QImage fresh = far->grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(shown.size(), fresh.size());
  EXPECT_NE(fresh, before);
  EXPECT_EQ(shown, fresh);
  delete sheet;
}

TEST_F(TChartViewTest, pyramidDrawsExactlyWhatALookAtEveryPointDraws) {
  fillDense(400'000, 20);
  const TChartExtent views[] = {
      {0, 20, 0, 10},        // everything
      {7.5, 9.5, 2, 8},      // around the long gap
      {-30, 50, -100, 100},  // far out: points in a few columns only
      {11.9, 12.2, 0, 10},   // the infinite stretch, still dense
  };
  for (const TChartExtent& v : views) {
    SCOPED_TRACE(testing::Message() << v.Left << ".." << v.Right);
    ASSERT_TRUE(chart->SetExtent(v));
    const QImage pyramid = picture(TChartView::TDrawing::Pyramid);
    const QImage scan = picture(TChartView::TDrawing::ScanAll);
    EXPECT_TRUE(pyramid == scan);
  }
  chart->SetExtent({0, 20, 0, 10});
  SavePicture(picture(TChartView::TDrawing::Pyramid), "chart-dense");
}

// Drawing every point of a dense curve fills, in each pixel column, the rows
// between its lowest and highest point (and the lines towards the next
// column). The envelope must cover the same rows; a point that lies on the
// edge of a column may be rasterised into the neighbour by one way and not
// by the other, so a few columns may differ by more than a row.
TEST_F(TChartViewTest, envelopeCoversTheRowsEveryPointCovers) {
  fillDense(60'000, 20);
  const QImage envelope = picture(TChartView::TDrawing::Pyramid);
  const QImage every = picture(TChartView::TDrawing::EveryPoint);
  const QRect plot = chart->PlotRect();
  int columnsWithCurve = 0, columnsOff = 0;
  for (int x = plot.left() + 1; x < plot.left() + plot.width() - 1; ++x) {
    const auto [lo1, hi1] = curveRows(envelope, x, plot);
    const auto [lo2, hi2] = curveRows(every, x, plot);
    ASSERT_EQ(lo1 < 0, lo2 < 0) << x;
    if (lo1 < 0) continue;
    ++columnsWithCurve;
    if (std::abs(lo1 - lo2) > 1 || std::abs(hi1 - hi2) > 1) ++columnsOff;
  }
  EXPECT_GT(columnsWithCurve, plot.width() * 9 / 10);
  EXPECT_LE(columnsOff * 100, columnsWithCurve) << columnsOff << " columns differ";
}

TEST_F(TChartViewTest, nonFiniteValuesAreGapsAndHugeOnesStayOnTheAxis) {
  fillDense(100'000, 20);
  chart->Points().Append(20.5, 1e300);
  chart->Points().Append(20.6, -1e300);
  chart->Points().Append(20.7, 5);
  chart->SetExtent({0, 21, 0, 10});
  const QImage img = picture(TChartView::TDrawing::Pyramid);
  const QRect plot = chart->PlotRect();
  auto column = [&](double x) { return plot.left() + static_cast<int>(plot.width() * x / 21); };
  for (double x = 8.1; x < 8.9; x += 0.05) EXPECT_EQ(curveRows(img, column(x), plot).first, -1) << x;
  EXPECT_NE(curveRows(img, column(7), plot).first, -1);
  EXPECT_EQ(chart->View(), (TChartExtent{0, 21, 0, 10}));
  SavePicture(img, "chart-gaps");

  // Sparse: every point drawn, gaps kept, a lone point between gaps a dot.
  chart->Points().Clear();
  for (double y : {1.0, 2.0, kNaN, 3.0, kNaN, 4.0, 5.0}) chart->Points().Append(series->Points.Count(), y);
  chart->SetExtent({0, 6, 0, 10});
  const QImage sparse = picture(TChartView::TDrawing::Pyramid);
  const QRect p = chart->PlotRect();
  auto at = [&](double x, double y) {
    return QPoint(p.left() + static_cast<int>(std::lround((p.width() - 1) * x / 6)),
                  p.top() + p.height() - 1 - static_cast<int>(std::lround((p.height() - 1) * y / 10)));
  };
  // Curve pixels within one pixel of a place.
  auto curveNear = [&](QPoint c) {
    int n = 0;
    for (int dx = -1; dx <= 1; ++dx)
      for (int dy = -1; dy <= 1; ++dy) n += sparse.pixel(c + QPoint(dx, dy)) == ToQColor(kCurve).rgb();
    return n;
  };
  EXPECT_GT(curveNear(at(3, 3)), 0) << "the lone point";
  EXPECT_EQ(curveNear(at(1.5, 2.5)), 0) << "no line into the gap";
  EXPECT_EQ(curveNear(at(3.5, 3.5)), 0) << "nor out of it";
  EXPECT_GT(curveNear(at(5.5, 4.5)), 0);
}

TEST_F(TChartViewTest, sparsePointsGetTheirMarks) {
  for (int i = 0; i <= 10; ++i) chart->Points().Append(i * 2, 5);
  chart->PointsChanged();
  const QImage img = picture(TChartView::TDrawing::Pyramid);
  const QRect p = chart->PlotRect();
  const int x = p.left() + static_cast<int>(std::lround((p.width() - 1) * 0.5));
  const int y = p.top() + p.height() - 1 - static_cast<int>(std::lround((p.height() - 1) * 0.5));
  const QRgb curve = ToQColor(kCurve).rgb();
  int marked = 0;
  for (int dx = -1; dx <= 1; ++dx)
    for (int dy = -1; dy <= 1; ++dy) marked += img.pixel(x + dx, y + dy) == curve;
  EXPECT_GE(marked, 4) << "a 2 x 2 mark on the line";
  SavePicture(img, "chart-sparse");
}

TEST_F(TChartViewTest, anySizePaintsWithoutTrouble) {
  fillDense(100'000, 20);
  for (const QSize size : {QSize(1, 1), QSize(0, 0), QSize(30, 10), QSize(4096, 4096)}) {
    SCOPED_TRACE(size.width());
    chart->resize(size);
    const QImage img = chart->grab().toImage();
    if (!size.isEmpty()) {
      EXPECT_EQ(img.size(), size);
    }
  }
}

TEST_F(TChartViewTest, unusableExtentsAreRefused) {
  const TChartExtent before = chart->Extent();
  const TChartExtent bad[] = {{5, 5, 0, 1}, {6, 5, 0, 1}, {0, 1, 2, 2}, {kNaN, 1, 0, 1}, {0, kInf, 0, 1},
                              {-1e308, 1e308, 0, 1}};
  for (const TChartExtent& e : bad) {
    EXPECT_FALSE(chart->SetExtent(e));
    EXPECT_FALSE(chart->ZoomTo(e));
  }
  EXPECT_EQ(chart->Extent(), before);
  EXPECT_FALSE(chart->IsZoomed());
  chart->SetIntervals(0, 100000);
  EXPECT_EQ(chart->IntervalsX(), 1);
  EXPECT_EQ(chart->IntervalsY(), TChartView::kMaxIntervals);
  chart->grab();
}

TEST_F(TChartViewTest, dragDownRightZoomsAndTheOtherWayOrADoubleClickUndoes) {
  QSignalSpy undone(chart, &TChartView::ZoomUndone);
  const QRect plot = chart->PlotRect();
  const QPoint from = plot.topLeft() + QPoint(plot.width() / 4, plot.height() / 5);
  const QPoint to = from + QPoint(plot.width() / 2, plot.height() / 2);
  const QPointF wantTopLeft = chart->ToChart(from);
  const QPointF wantBottomRight = chart->ToChart(to);
  auto drag = [&](QPoint a, QPoint b) {
    QTest::mousePress(chart, Qt::LeftButton, {}, a);
    QTest::mouseMove(chart, (a + b) / 2);
    QTest::mouseMove(chart, b);
    QTest::mouseRelease(chart, Qt::LeftButton, {}, b);
  };

  drag(from, to);
  ASSERT_TRUE(chart->IsZoomed());
  EXPECT_NEAR(chart->View().Left, wantTopLeft.x(), 1e-9);
  EXPECT_NEAR(chart->View().Top, wantTopLeft.y(), 1e-9);
  EXPECT_NEAR(chart->View().Right, wantBottomRight.x(), 1e-9);
  EXPECT_NEAR(chart->View().Bottom, wantBottomRight.y(), 1e-9);
  EXPECT_EQ(chart->Extent(), (TChartExtent{0, 20, 0, 10})) << "the extent stays";

  drag(to, to + QPoint(2, 2));
  EXPECT_TRUE(chart->IsZoomed()) << "a click is no drag";
  drag(to, QPoint(to.x() + 10, from.y()));
  EXPECT_TRUE(chart->IsZoomed()) << "upwards without going left does nothing";

  drag(to, from);
  EXPECT_FALSE(chart->IsZoomed());
  EXPECT_EQ(undone.count(), 1);

  drag(from, to);
  ASSERT_TRUE(chart->IsZoomed());
  QTest::mouseDClick(chart, Qt::LeftButton, {}, to);
  EXPECT_FALSE(chart->IsZoomed());
  EXPECT_EQ(undone.count(), 2);
  QTest::mouseDClick(chart, Qt::LeftButton, {}, to);
  EXPECT_EQ(undone.count(), 2) << "nothing to undo";
}

TEST_F(TChartViewTest, ctrlWheelZoomsTheTimeAxisAroundThePointer) {
  QSignalSpy undone(chart, &TChartView::ZoomUndone);
  const QRect plot = chart->PlotRect();
  const QPointF at(plot.left() + plot.width() / 2.0, plot.top() + 20);
  auto wheel = [&](int delta) {
    QWheelEvent event(at, chart->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::ControlModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(chart, &event);
  };
  const double x = chart->ToChart(at).x();
  wheel(120);
  ASSERT_TRUE(chart->IsZoomed());
  EXPECT_NEAR(chart->View().Left, x - x * 0.8, 1e-9);
  EXPECT_NEAR(chart->View().Right, x + (20 - x) * 0.8, 1e-9);
  EXPECT_EQ(chart->View().Bottom, 0);
  EXPECT_EQ(chart->View().Top, 10);
  wheel(-120);
  EXPECT_FALSE(chart->IsZoomed()) << "out to the whole extent again";
  EXPECT_EQ(undone.count(), 1);
}

// The wheel over a chart on a long sheet scrolls the sheet, as it does over
// anything else there; with Ctrl it zooms the chart and the sheet stays.
TEST_F(TChartViewTest, wheelScrollsTheSheetAndCtrlWheelZooms) {
  QScrollArea area;
  area.resize(640, 300);
  auto* sheet = new QWidget;
  sheet->resize(620, 2000);
  auto* onSheet = new TChartView(sheet);
  onSheet->setGeometry(10, 10, 600, 250);
  area.setWidget(sheet);
  area.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
  QScrollBar* bar = area.verticalScrollBar();
  // As the window system delivers it (only such events travel to the
  // parents; sendEvent would take that mark away again).
  auto wheel = [&](Qt::KeyboardModifiers modifiers) {
    const QPointF at = onSheet->PlotRect().center();
    QWheelEvent event(at, onSheet->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&event);
    qApp->notify(onSheet, &event);
  };
  bar->setValue(bar->maximum());
  wheel(Qt::NoModifier);
  EXPECT_LT(bar->value(), bar->maximum()) << "the sheet scrolled";
  EXPECT_FALSE(onSheet->IsZoomed());
  const int scrolled = bar->value();
  wheel(Qt::ControlModifier);
  EXPECT_TRUE(onSheet->IsZoomed());
  EXPECT_EQ(bar->value(), scrolled) << "the sheet stayed";
}

TEST_F(TChartViewTest, hintShowsWhileZoomedOrHeldButNotInThePicture) {
  for (int i = 0; i <= 40; ++i) chart->Points().Append(i * 0.5, 5 + 3 * std::sin(i * 0.3));
  EXPECT_TRUE(chart->HintText().isEmpty());
  const QImage live = chart->grab().toImage();
  chart->ZoomTo({2, 12, 1, 9});
  EXPECT_EQ(chart->HintText(), QString::fromUtf8("Zoom – 2 … 12 s"));
  const QImage zoomed = chart->grab().toImage();
  SavePicture(zoomed, "chart-zoom-hint");
  chart->SetHeld(true);
  EXPECT_EQ(chart->HintText(), QString::fromUtf8("Zoom – 2 … 12 s")) << "the zoom is undone first";
  chart->UndoZoom();
  EXPECT_EQ(chart->HintText(), QString::fromUtf8("Angehalten – 0 … 20 s"));
  EXPECT_TRUE(chart->IsFrozen());
  SavePicture(chart->grab().toImage(), "chart-hold-hint");
  EXPECT_TRUE(chart->Picture() == live) << "the picture is the chart without the hint";

  // The pale box in the top right corner of the plot area.
  auto hinted = [&](const QImage& img) {
    const QRect plot = chart->PlotRect();
    int pale = 0;
    for (int x = plot.right() - 60; x < plot.right(); ++x)
      for (int y = plot.top() + 1; y < plot.top() + 12; ++y) {
        const QColor c = img.pixelColor(x, y);
        pale += c.red() > 250 && c.green() > 250 && c.blue() < 240;
      }
    return pale > 100;
  };
  EXPECT_FALSE(hinted(live));
  EXPECT_TRUE(hinted(zoomed));

  QSignalSpy released(chart, &TChartView::HoldReleased);
  QTest::mouseDClick(chart, Qt::LeftButton, {}, chart->PlotRect().center());
  EXPECT_FALSE(chart->IsFrozen()) << "a double click ends the hold too";
  EXPECT_EQ(released.count(), 1);
  EXPECT_TRUE(chart->HintText().isEmpty());
}

// The read-out shows the sample nearest in time to the pointer, with the
// value of each shown curve under its name.
TEST_F(TChartViewTest, readOutNamesTheNearestSampleOfEachCurve) {
  series->Name = "#5";
  TChartSeries* second = chart->AddSeries();
  TChartSeries* third = chart->AddSeries();
  series->Name = "#5";
  second->Name = "#5*2";
  third->Visible = false;
  ASSERT_TRUE(chart->Points().Empty());
  for (int i = 0; i <= 10; ++i) {
    const double row[3] = {i * 0.5, i * 1.0, 7};
    chart->Points().Append(i * 2, row);
  }
  SetDecimalSeparator(',');
  const QRect plot = chart->PlotRect();
  // The widget column whose time is t.
  auto at = [&](double t) {
    return QPointF(plot.left() + t / 20 * (plot.width() - 1), plot.center().y());
  };
  struct Case {
    double t;
    int want;  // sample index, -1 for none
  };
  const Case kCases[] = {{0, 0}, {2.9, 1}, {3.1, 2}, {13.2, 7}, {20, 10}};
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.t);
    EXPECT_EQ(chart->NearestSample(at(k.t)), k.want);
  }
  EXPECT_EQ(chart->ReadOut(at(13.2)), QString("t = 14 s\n#5: 3,5\n#5*2: 7"));
  EXPECT_TRUE(chart->ReadOut(QPointF(plot.left() - 3, plot.center().y())).isEmpty()) << "off the plot area";

  chart->ZoomTo({5, 9, 0, 10});
  EXPECT_EQ(chart->NearestSample(chart->mapFromGlobal(chart->mapToGlobal(plot.topLeft()))), 3)
      << "the nearest within the view";

  QHelpEvent help(QEvent::ToolTip, plot.center(), chart->mapToGlobal(plot.center()));
  QApplication::sendEvent(chart, &help);
  EXPECT_EQ(QToolTip::text(), chart->ReadOut(plot.center()));
  QToolTip::hideText();
}

// Where the points know their time of day, the hint gives the view's edges
// so, each from the run it lies in; tenths where whole seconds would not
// tell the edges apart.
TEST_F(TChartViewTest, hintTellsTheViewsEdgesAsTimesOfDay) {
  SetDecimalSeparator(',');
  const QDateTime noon(QDate::currentDate(), QTime(12, 0, 0));
  const double origin = static_cast<double>(noon.toMSecsSinceEpoch()) / 1000.0;
  chart->Points().BeginRun(origin);
  for (int i = 1; i <= 40; ++i) chart->Points().Append(i, 5);
  // An outage of an hour after 40 s.
  chart->Points().BeginRun(origin + 3600, 40);
  for (int i = 41; i <= 80; ++i) chart->Points().Append(i, 5);
  chart->SetExtent({60, 80, 0, 10});
  struct Case {
    TChartExtent view;
    bool zoom;
    const char* want;
  };
  const Case kCases[] = {
      {{60, 80, 0, 10}, false, "Angehalten – 13:01:00 … 13:01:20"},
      {{10, 30, 0, 10}, false, "Angehalten – 12:00:10 … 12:00:30"},
      {{30, 50, 0, 10}, false, "Angehalten – 12:00:30 … 13:00:50"},
      {{62.5, 64, 0, 10}, true, "Zoom – 13:01:02,5 … 13:01:04,0"},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.want);
    chart->Resume();
    if (k.zoom) {
      chart->ZoomTo(k.view);
    } else {
      chart->SetHeld(true);
      chart->PageBy((k.view.Left - chart->View().Left) / 20);
    }
    EXPECT_EQ(chart->View(), k.view);
    EXPECT_EQ(chart->HintText(), QString::fromUtf8(k.want));
  }
}

std::vector<double> markValues(const TChartView& chart, Qt::Orientation axis) {
  std::vector<double> values;
  for (const TChartView::TAxisMark& mark : chart.AxisMarks(axis)) values.push_back(mark.Value);
  return values;
}

QStringList markTexts(const TChartView& chart, Qt::Orientation axis) {
  QStringList texts;
  for (const TChartView::TAxisMark& mark : chart.AxisMarks(axis)) texts << mark.Text;
  return texts;
}

// The configured range is marked at its ends and intervals; a page turned
// to an odd place (the oldest point at 0,1 s), a drag or a zoom gets round
// numbers in steps of 1, 2, 2,5 or 5 times a power of ten, on both axes.
TEST_F(TChartViewTest, axesOffTheConfiguredRangeAreMarkedAtRoundNumbers) {
  SetDecimalSeparator(',');
  // The second page of a live chart sampling every 0,1 s.
  for (int i = 1; i <= 600; ++i) chart->Points().Append(i / 10.0, 5);
  chart->SetExtent({20, 40, 0, 10});
  chart->PointsChanged();
  using V = std::vector<double>;
  EXPECT_EQ(markValues(*chart, Qt::Horizontal), (V{20, 24, 28, 32, 36, 40}));
  EXPECT_EQ(markValues(*chart, Qt::Vertical), (V{0, 2, 4, 6, 8, 10}));

  QTest::keyClick(chart, Qt::Key_PageUp);
  ASSERT_NEAR(chart->View().Left, 0.1, 1e-9) << "back as far as the oldest point";
  ASSERT_NEAR(chart->View().Right, 20.1, 1e-9);
  EXPECT_EQ(markValues(*chart, Qt::Horizontal), (V{5, 10, 15, 20}));
  EXPECT_EQ(markTexts(*chart, Qt::Horizontal), (QStringList{"5", "10", "15", "20"}));
  EXPECT_EQ(markValues(*chart, Qt::Vertical), (V{0, 2, 4, 6, 8, 10})) << "the value axis was not paged";
  QTest::keyClick(chart, Qt::Key_PageDown);
  ASSERT_NEAR(chart->View().Left, 20.1, 1e-9);
  EXPECT_EQ(markValues(*chart, Qt::Horizontal), (V{25, 30, 35, 40}));

  // The curve follows a drag with the middle button wherever it stops.
  const QRect plot = chart->PlotRect();
  const QPoint from = plot.center();
  QTest::mousePress(chart, Qt::MiddleButton, {}, from);
  QTest::mouseMove(chart, from - QPoint(173, 0));
  QTest::mouseRelease(chart, Qt::MiddleButton, {}, from - QPoint(173, 0));
  const TChartExtent dragged = chart->View();
  ASSERT_GT(dragged.Left, 25.1);
  ASSERT_NE(std::fmod(dragged.Left, 1.0), 0.0);
  V want;
  for (double t = 5 * std::ceil(dragged.Left / 5); t <= dragged.Right; t += 5) want.push_back(t);
  EXPECT_EQ(markValues(*chart, Qt::Horizontal), want);

  struct Case {
    TChartExtent view;
    int intervals;
    V wantX;
    QStringList wantTextsX;
    V wantY;
  };
  const Case kCases[] = {
      {{1.23, 1.87, 3.3, 7.9}, 5, {1.4, 1.6, 1.8}, {"1,4", "1,6", "1,8"}, {4, 5, 6, 7}},
      {{-0.3, 0.7, -55, 55}, 5, {-0.2, 0, 0.2, 0.4, 0.6}, {"-0,2", "0", "0,2", "0,4", "0,6"}, {-50, -25, 0, 25, 50}},
      {{21, 39, 1, 9}, 1, {25, 30, 35}, {"25", "30", "35"}, {2.5, 5, 7.5}},  // at least two marks
      {{1000.5, 1001.5, 0, 10}, 10, {1000.5, 1000.6, 1000.7, 1000.8, 1000.9, 1001, 1001.1, 1001.2, 1001.3, 1001.4, 1001.5},
       {"1000,5", "1000,6", "1000,7", "1000,8", "1000,9", "1001", "1001,1", "1001,2", "1001,3", "1001,4", "1001,5"},
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.view.Left);
    chart->SetIntervals(c.intervals, c.intervals);
    ASSERT_TRUE(chart->ZoomTo(c.view));
    EXPECT_EQ(markValues(*chart, Qt::Horizontal), c.wantX);
    EXPECT_EQ(markTexts(*chart, Qt::Horizontal), c.wantTextsX);
    EXPECT_EQ(markValues(*chart, Qt::Vertical), c.wantY);
  }
  chart->grab();
  SetDecimalSeparator('.');
}

// Drawn through the pyramid or by a look at every point, a curve is not
// joined across the place where a new run began, whatever the density.
TEST_F(TChartViewTest, runsAreNotJoinedInEitherDrawing) {
  for (int i = 0; i < 200'000; ++i) {
    if (i % 50'000 == 0) chart->Points().BeginRun(kNaN, -1);
    chart->Points().Append(i * 0.0001, 5 + 3 * std::sin(i * 0.001));
  }
  ASSERT_EQ(chart->Points().Breaks(), (std::vector<std::size_t>{50'000, 100'000, 150'000}));
  const TChartExtent views[] = {{0, 20, 0, 10}, {4.9, 5.1, 0, 10}, {4.99, 5.01, 0, 10}};
  for (const TChartExtent& v : views) {
    SCOPED_TRACE(testing::Message() << v.Left << ".." << v.Right);
    ASSERT_TRUE(chart->SetExtent(v));
    EXPECT_TRUE(picture(TChartView::TDrawing::Pyramid) == picture(TChartView::TDrawing::ScanAll));
  }
  // Few points: every point drawn, no line from 4,9999 to 5.
  chart->Points().Clear();
  chart->Points().Append(1, 2);
  chart->Points().Append(2, 2);
  chart->Points().BeginRun(kNaN, 2);
  chart->Points().Append(3, 8);
  chart->Points().Append(4, 8);
  chart->SetExtent({0, 5, 0, 10});
  const QImage img = picture(TChartView::TDrawing::Pyramid);
  const QRect p = chart->PlotRect();
  int between = 0;
  for (int x = p.left() + (p.width() - 1) * 22 / 50; x <= p.left() + (p.width() - 1) * 28 / 50; ++x)
    between += curveRows(img, x, p).first >= 0;
  EXPECT_EQ(between, 0);
  EXPECT_GE(curveRows(img, p.left() + (p.width() - 1) * 35 / 50, p).first, 0);
}

// The legend names the shown curves, each in its colour; hidden ones are
// left out, and it is part of the saved picture.
TEST_F(TChartViewTest, legendNamesTheShownCurvesInTheirColours) {
  series->Name = "#5";
  TChartSeries* second = chart->AddSeries();
  second->Color = 0x0F8815;
  TChartSeries* third = chart->AddSeries();
  third->Color = 0x4E34A7;
  third->Visible = false;
  EXPECT_EQ(chart->CurveName(1), "Kurve 2");
  auto colourInCorner = [&](const QImage& img, uint32_t color) {
    const QRect p = chart->PlotRect();
    int n = 0;
    for (int y = p.top(); y < p.top() + 60; ++y)
      for (int x = p.left(); x < p.left() + 30; ++x) n += img.pixel(x, y) == ToQColor(color).rgb();
    return n;
  };
  EXPECT_EQ(colourInCorner(chart->Picture(), kCurve), 0);
  chart->SetLegend(true);
  const QImage img = chart->Picture().convertToFormat(QImage::Format_RGB32);
  SavePicture(img, "chart-legend");
  EXPECT_GT(colourInCorner(img, kCurve), 10);
  EXPECT_GT(colourInCorner(img, 0x0F8815), 10);
  EXPECT_EQ(colourInCorner(img, 0x4E34A7), 0);
}

}  // namespace
