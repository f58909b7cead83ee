#pragma once

#include "uChartPoints.h"

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

class QPainter;

// A stretch of chart coordinates: time from Left to Right, values from
// Bottom to Top.
struct TChartExtent {
  double Left = 0;
  double Right = 20;
  double Bottom = 0;
  double Top = 10;
  // Finite, and neither range empty nor reversed.
  bool Usable() const;
  bool operator==(const TChartExtent&) const = default;
};

// One curve of a chart: its points and its look (line colour, which is
// also the fill of its 2 x 2 point marks; marks have no outline).
struct TChartSeries {
  static constexpr int kMarkSize = 2;
  TChartPoints Points;
  uint32_t Color = 0x1C46F0;  // $00BBGGRR
  bool Visible = true;
};

// The chart the time charts draw in: a plot area with a time axis below and
// a value axis at the left, a fixed extent, grid lines at a given number of
// intervals, and curves.
//
// Curves are drawn in time proportional to the pixels shown, not to the
// points stored: where the points of a view lie denser than pixel columns,
// each column shows the envelope of its points (minimum to maximum, joined
// to its neighbours at its first and last point), taken from the points'
// summary pyramid; otherwise every point is drawn, with its mark where the
// points lie far enough apart to be told apart. NaN and infinite values are
// gaps.
//
// Zooming: dragging a rectangle from top left to bottom right with the left
// mouse button shows that part; dragging from right to left or a double
// click goes back to the extent (ZoomUndone is then emitted); the mouse
// wheel zooms the time axis around the pointer.
//
// GUI thread only.
class TChartView : public QWidget {
  Q_OBJECT
 public:
  static constexpr uint32_t kDefaultChartColor = 0xF0F0F0;
  static constexpr uint32_t kDefaultPlotColor = 0xFFFFFF;
  static constexpr uint32_t kGridColor = 0x808080;
  static constexpr int kDefaultIntervals = 5;
  static constexpr int kMaxIntervals = 100;
  // A drag shorter than this (in both directions) is a click.
  static constexpr int kMinDrag = 4;

  explicit TChartView(QWidget* parent);
  ~TChartView() override;

  // A new curve, drawn above those before it; owned by the chart.
  TChartSeries* AddSeries();
  int SeriesCount() const { return static_cast<int>(m_series.size()); }
  TChartSeries* Series(int i) const { return m_series[static_cast<std::size_t>(i)].get(); }

  // False (and no change) for an extent that is not usable.
  bool SetExtent(const TChartExtent& extent);
  const TChartExtent& Extent() const { return m_extent; }
  // What is shown: the zoomed part while zoomed, else the extent.
  const TChartExtent& View() const { return m_zoomed ? m_zoom : m_extent; }
  bool IsZoomed() const { return m_zoomed; }
  bool ZoomTo(const TChartExtent& part);
  void UndoZoom();

  // Number of intervals of the time axis (x) and of the value axis (y),
  // kept within 1 .. kMaxIntervals.
  void SetIntervals(int x, int y);
  int IntervalsX() const { return m_intervalsX; }
  int IntervalsY() const { return m_intervalsY; }
  void SetChartColor(uint32_t color);
  uint32_t ChartColor() const { return m_chartColor; }
  void SetPlotColor(uint32_t color);
  uint32_t PlotColor() const { return m_plotColor; }
  const QFont& LabelFont() const { return m_labelFont; }

  // How dense curves are drawn: through the summary pyramid (the program's
  // way), by a loop over every point of the view computing the same picture,
  // or as every point joined by lines. The latter two are the measures the
  // first is tested and timed against.
  enum class TDrawing { Pyramid, ScanAll, EveryPoint };
  void SetDrawing(TDrawing drawing) {
    m_drawing = drawing;
    update();
  }

  // The end of a batch of changes to points or curve looks: one repaint.
  void PointsChanged() { update(); }

  // The plot area in widget coordinates for the present size and view.
  QRect PlotRect() const;
  // Chart coordinates of a widget point, on the present view.
  QPointF ToChart(QPointF widgetPoint) const;
  void Paint(QPainter& painter) const;

 signals:
  // The user went back from a zoomed part to the extent.
  void ZoomUndone();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  std::vector<std::unique_ptr<TChartSeries>> m_series;
  TChartExtent m_extent;
  TChartExtent m_zoom;
  bool m_zoomed = false;
  int m_intervalsX = kDefaultIntervals;
  int m_intervalsY = kDefaultIntervals;
  uint32_t m_chartColor = kDefaultChartColor;
  uint32_t m_plotColor = kDefaultPlotColor;
  QFont m_labelFont;
  TDrawing m_drawing = TDrawing::Pyramid;
  bool m_dragging = false;
  QPoint m_dragStart;
  QPoint m_dragNow;
};
