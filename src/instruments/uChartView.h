#pragma once

#include "uChartPoints.h"

#include <QFont>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>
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

// One curve of a chart: its column of the chart's points and its look (line
// colour, which is also the fill of its 2 x 2 point marks; marks have no
// outline). The name tells the curve apart in the read-out.
struct TChartSeries {
  static constexpr int kMarkSize = 2;
  TChartSeries(const TChartPoints& table, int column) : Points(table, column) {}
  TChartCurve Points;
  uint32_t Color = 0x1C46F0;  // $00BBGGRR
  bool Visible = true;
  std::string Name;
};

// The chart the time charts draw in: a plot area with a time axis below and
// a value axis at the left, a fixed extent, grid lines at a given number of
// intervals, and curves.
//
// Curves are drawn in time proportional to the pixels shown, not to the
// points stored: where the points of a view lie denser than pixel columns,
// each column shows the envelope of its points (minimum to maximum, joined
// to its neighbours at its first and last point), taken from the points'
// summary pyramid; otherwise every point is drawn one by one, each with its
// mark. NaN and infinite values are gaps. The curves share one time column
// (Points), one value column each.
//
// Zooming: dragging a rectangle from top left to bottom right with the left
// mouse button shows that part; dragging from right to left goes back to the
// extent (ZoomUndone is then emitted); Ctrl and the mouse wheel zoom the time
// axis around the pointer. The wheel alone is left to the sheet around the
// chart, so the sheet scrolls over charts as over anything else. Holding
// stops the extent from being moved by its owner and freezes the picture:
// points that arrive meanwhile are kept but not drawn until the hold ends. A
// double click ends both zoom and hold.
//
// Paging: while held or zoomed (a live chart is held by the first step), the
// view moves through every kept point: the arrow keys left and right by one
// interval of the time axis, Page Up and Page Down by the view's width, and a
// drag with the middle button or with Shift and the left button moves the
// curve along with the pointer. While the view is held or zoomed a hint in
// the corner says so and gives the times of the view's edges (times of day
// where the points know them).
//
// Runs: a curve is not joined across an outage between two runs of its
// points; a thin vertical line marks the place.
//
// Hovering over the plot area shows, as a tool tip, the time and the value
// of each shown curve at the nearest drawn sample; the read-out follows the
// picture when it changes under a resting pointer.
//
// The legend, when asked for, names each shown curve in its colour inside
// the plot area.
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

  // The hint's first word; the times of the view's edges follow.
  static constexpr const char* kZoomHint = QT_TRANSLATE_NOOP("TChartView", "Zoom");
  static constexpr const char* kHoldHint = QT_TRANSLATE_NOOP("TChartView", "Angehalten");
  static constexpr uint32_t kBreakColor = 0xA0A0A0;

  // A new curve, drawn above those before it; owned by the chart. Adding a
  // curve empties the points: every curve has a value at every time.
  TChartSeries* AddSeries();
  int SeriesCount() const { return static_cast<int>(m_series.size()); }
  TChartSeries* Series(int i) const { return m_series[static_cast<std::size_t>(i)].get(); }

  // False (and no change) for an extent that is not usable.
  bool SetExtent(const TChartExtent& extent);
  const TChartExtent& Extent() const { return m_extent; }
  // What is shown: the zoomed or paged part, else the extent.
  const TChartExtent& View() const { return (m_zoomed || m_paged) ? m_zoom : m_extent; }
  bool IsZoomed() const { return m_zoomed; }
  bool ZoomTo(const TChartExtent& part);
  void UndoZoom();
  // Held, the owner leaves the extent where it is while points arrive, and
  // points that arrive are not drawn until the hold ends.
  void SetHeld(bool held);
  bool IsHeld() const { return m_held; }
  // Zoomed or held: the view does not follow the points.
  bool IsFrozen() const { return m_zoomed || m_held; }
  // Ends zoom and hold.
  void Resume();
  // The hint in the corner, or empty while the view follows the points.
  QString HintText() const;
  // Moves the view by `fraction` of its width (negative: back in time),
  // within the kept points; a live view is held first.
  void PageBy(double fraction);
  // The number of points drawn: all but those that came during a hold.
  std::size_t DrawnCount() const;
  // To be called when the points were emptied: nothing of the old points
  // stays in a held picture.
  void PointsCleared();

  void SetLegend(bool shown);
  bool Legend() const { return m_legend; }
  // The text under which a curve is named: its name, or "Kurve k".
  QString CurveName(int i) const;

  // The points of every curve: one time column, one value column per curve.
  TChartPoints& Points() { return *m_points; }
  const TChartPoints& Points() const { return *m_points; }

  // One mark of an axis: its grid line and label. At is where it lies along
  // the axis, 0 at the shown range's low end and 1 at its high end.
  struct TAxisMark {
    double Value;
    double At;
    QString Text;
  };
  // The marks of the time axis (Horizontal) or the value axis (Vertical).
  // The configured extent is marked at its ends and its intervals between;
  // any other shown range (zoomed, paged, dragged) at round numbers (1, 2,
  // 2.5 or 5 times a power of ten), at most the intervals' count of steps.
  std::vector<TAxisMark> AxisMarks(Qt::Orientation axis) const;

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

  // The end of a batch of changes to points or curve looks: one repaint,
  // if any of the chart lies in its window's visible area.
  void PointsChanged() {
    UpdateShown();
    refreshReadOut();
  }
  // Whether any part of the chart lies within the visible area of its
  // window: inside every ancestor's rectangle, and shown.
  bool OnScreen() const;
  // A repaint of the whole chart, asked for only while it is on screen.
  // Charts scrolled out of sight (a sheet of thousands) cost nothing this
  // way: Qt repaints what a scroll or a move uncovers by itself, from the
  // state of that moment. Every dirty widget costs the window's repaint a
  // walk over all siblings of its ancestors, so updates of widgets no one
  // sees would make a repaint quadratic in the number of charts.
  void UpdateShown() {
    if (OnScreen()) update();
  }

  // The plot area in widget coordinates for the present size and view.
  QRect PlotRect() const;
  // Chart coordinates of a widget point, on the present view.
  QPointF ToChart(QPointF widgetPoint) const;
  void Paint(QPainter& painter) const { Paint(painter, true); }
  // The chart as shown, without the hint.
  QImage Picture();

  // The index of the sample nearest in time to a widget point on the plot
  // area, within the view; -1 when there is none.
  int64_t NearestSample(QPointF widgetPoint) const;
  // The read-out there: the time, then "name: value" for each shown curve;
  // empty where NearestSample finds none.
  QString ReadOut(QPointF widgetPoint) const;

 signals:
  // The user went back from a zoomed part to the extent.
  void ZoomUndone();
  // The hold has ended.
  void HoldReleased();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void leaveEvent(QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void Paint(QPainter& painter, bool hint) const;
  void paintHint(QPainter& painter, const QRect& plot) const;
  void paintLegend(QPainter& painter, const QRect& plot) const;
  // The time of an edge of the view, as the hint tells it.
  QString edgeText(double x, double span) const;
  // Shows the view `part` as the user's own, keeping its size.
  void showPart(const TChartExtent& part);
  // The read-out shown under a resting pointer, made again for the present
  // picture (or hidden when no sample lies there now).
  void refreshReadOut();

  std::unique_ptr<TChartPoints> m_points;
  std::vector<std::unique_ptr<TChartSeries>> m_series;
  TChartExtent m_extent;
  TChartExtent m_zoom;
  bool m_zoomed = false;
  // The view was moved by paging: m_zoom holds it.
  bool m_paged = false;
  bool m_held = false;
  // While held: the newest time drawn.
  double m_heldUntil = 0;
  bool m_legend = false;
  bool m_hintHidden = false;
  int m_intervalsX = kDefaultIntervals;
  int m_intervalsY = kDefaultIntervals;
  uint32_t m_chartColor = kDefaultChartColor;
  uint32_t m_plotColor = kDefaultPlotColor;
  QFont m_labelFont;
  TDrawing m_drawing = TDrawing::Pyramid;
  bool m_dragging = false;
  QPoint m_dragStart;
  QPoint m_dragNow;
  // A drag that moves the view (middle button, or Shift and left), and the
  // view when it began.
  bool m_panning = false;
  TChartExtent m_panFrom;
  // Where the pointer rests while the read-out shows.
  bool m_readOutShown = false;
  QPointF m_readOutAt;
};
