#include "uChartView.h"

#include "protocol/uConvert.h"
#include "uPXControls.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineF>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPen>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// Pixel coordinates further out than this are pulled in before clipping; a
// value of 1e300 would otherwise overflow the arithmetic of the clip.
constexpr double kFarOut = 1e9;
constexpr int kLabelGap = 4;   // between a label and the plot area
constexpr int kEdgeGap = 4;    // between the labels and the chart's edge
// Columns with at most this many points are summed up point by point.
constexpr std::size_t kFewPoints = 64;

double pull(double v) { return std::clamp(v, -kFarOut, kFarOut); }

// The rectangle the view's extent maps onto: from the first to the last
// pixel row and column of the plot area, where its frame lines lie.
QRectF mappedArea(const QRect& plot) {
  return QRectF(plot.left(), plot.top(), std::max(1, plot.width() - 1), std::max(1, plot.height() - 1));
}

// Cuts the segment a-b to the rectangle r; false when nothing of it lies
// inside (Liang and Barsky).
bool clipSegment(const QRectF& r, QPointF& a, QPointF& b) {
  const double dx = b.x() - a.x(), dy = b.y() - a.y();
  double t0 = 0, t1 = 1;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.x() - r.left(), r.right() - a.x(), a.y() - r.top(), r.bottom() - a.y()};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0) {
      if (t > t1) return false;
      t0 = std::max(t0, t);
    } else {
      if (t < t0) return false;
      t1 = std::min(t1, t);
    }
  }
  const QPointF start = a;
  a = QPointF(start.x() + t0 * dx, start.y() + t0 * dy);
  b = QPointF(start.x() + t1 * dx, start.y() + t1 * dy);
  return true;
}

// The value at mark k of n across lo..hi, rounded to as many digits as the
// step between marks needs.
double markValue(double lo, double hi, int k, int n) {
  const double step = (hi - lo) / n;
  double v = k == n ? hi : lo + step * k;
  if (step > 0 && std::isfinite(step)) {
    const double unit = std::pow(10.0, std::floor(std::log10(step)) - 3);
    if (unit > 0 && std::isfinite(unit) && std::abs(v / unit) < 1e15) v = std::round(v / unit) * unit;
    if (std::abs(v) < step * 1e-9) v = 0;
  }
  return v;
}

// That value as its label writes it.
QString markText(double lo, double hi, int k, int n) {
  bool ok = false;
  return QString::fromStdString(RealToText(markValue(lo, hi, k, n), ok));
}

// 1, 2, 2.5 and 5 times a power of ten: the steps a reader counts in.
constexpr double kRoundMantissas[] = {1, 2, 2.5, 5};

// Mark `i` of a round step, computed from the step's decimal parts so that
// it is the double nearest the decimal value (3 × 0.1 would be
// 0.30000000000000004).
double roundMark(double i, double mantissa, int exponent) {
  const double power = std::pow(10.0, std::abs(exponent));
  return exponent >= 0 ? i * mantissa * power : i * mantissa / power;
}

// Marks at the multiples of the largest round step that divides lo..hi into
// at most `n` intervals, but at least two marks; empty where the range is
// too narrow for its magnitude to count in steps.
std::vector<TChartView::TAxisMark> roundMarks(double lo, double hi, int n) {
  std::vector<TChartView::TAxisMark> marks;
  const double span = hi - lo;
  const double wanted = span / n;
  if (!(wanted > 0) || !std::isfinite(wanted)) return marks;
  // Steps from the largest that keeps to n intervals downwards.
  int exponent = static_cast<int>(std::floor(std::log10(wanted))) - 1;
  int m = 0;
  while (roundMark(1, kRoundMantissas[m], exponent) < wanted * (1 - 1e-9)) {
    if (++m == static_cast<int>(std::size(kRoundMantissas))) {
      m = 0;
      ++exponent;
    }
  }
  for (int tries = 0; tries < 8; ++tries) {
    const double step = roundMark(1, kRoundMantissas[m], exponent);
    // A little slack, so that an end a rounding error away from a mark keeps it.
    const double first = std::ceil(lo / step - 1e-9);
    const double last = std::floor(hi / step + 1e-9);
    if (!std::isfinite(first) || !std::isfinite(last) || std::abs(first) > 1e15 || std::abs(last) > 1e15) return {};
    if (last - first >= 1) {
      marks.reserve(static_cast<std::size_t>(last - first) + 1);
      bool ok = true;
      for (double i = first; i <= last; ++i) {
        double v = roundMark(i, kRoundMantissas[m], exponent);
        if (v == 0) v = 0;  // no "-0" from the mark left of zero
        // Adjacent marks that a double cannot tell apart: no steps at this scale.
        if (!marks.empty() && !(v > marks.back().Value)) ok = false;
        bool textOk = false;
        marks.push_back({v, std::clamp((v - lo) / span, 0.0, 1.0), QString::fromStdString(RealToText(v, textOk))});
      }
      if (!ok) marks.clear();
      return marks;
    }
    if (m == 0) {
      m = static_cast<int>(std::size(kRoundMantissas));
      --exponent;
    }
    --m;
  }
  return marks;
}

// Maps chart coordinates to widget pixels for one view and plot area.
struct TMapping {
  TMapping(const QRectF& plot, const TChartExtent& view)
      : left(plot.left()),
        bottom(plot.bottom()),
        sx(plot.width() / (view.Right - view.Left)),
        sy(plot.height() / (view.Top - view.Bottom)),
        x0(view.Left),
        y0(view.Bottom) {}
  double X(double x) const { return pull(left + (x - x0) * sx); }
  double Y(double y) const { return pull(bottom - (y - y0) * sy); }
  double left, bottom, sx, sy, x0, y0;
};

// Collects the lines and points of one curve, cut to the plot area.
class TCurvePainter {
 public:
  TCurvePainter(const QRectF& clip, std::vector<QLineF>& lines, std::vector<QPointF>& dots)
      : m_clip(clip), m_lines(lines), m_dots(dots) {
    m_lines.clear();
    m_dots.clear();
  }
  void Line(QPointF a, QPointF b) {
    if (a == b) {
      if (m_clip.contains(a)) m_dots.push_back(a);
      return;
    }
    if (clipSegment(m_clip, a, b)) m_lines.push_back(QLineF(a, b));
  }
  void Draw(QPainter& p) const {
    if (!m_lines.empty()) p.drawLines(m_lines.data(), static_cast<int>(m_lines.size()));
    if (!m_dots.empty()) p.drawPoints(m_dots.data(), static_cast<int>(m_dots.size()));
  }

 private:
  QRectF m_clip;
  std::vector<QLineF>& m_lines;
  std::vector<QPointF>& m_dots;
};

// Every point of first .. last-1 joined to the next, gaps at non-finite
// values and before the points that begin a run (`breaks`, in order); a
// point alone between gaps is drawn as a dot.
void drawExact(TCurvePainter& out, const TChartCurve& pts, const TMapping& m, std::size_t first,
               std::size_t last, const std::vector<std::size_t>& breaks) {
  std::size_t run = 0;
  QPointF prev;
  auto nextBreak = std::upper_bound(breaks.begin(), breaks.end(), first);
  for (std::size_t i = first; i < last; ++i) {
    if (nextBreak != breaks.end() && *nextBreak == i) {
      if (run == 1) out.Line(prev, prev);
      run = 0;
      ++nextBreak;
    }
    const double y = pts.Y(i);
    if (!std::isfinite(y)) {
      if (run == 1) out.Line(prev, prev);
      run = 0;
      continue;
    }
    const QPointF p(m.X(pts.X(i)), m.Y(y));
    if (run > 0) out.Line(prev, p);
    ++run;
    prev = p;
  }
  if (run == 1) out.Line(prev, prev);
}

// The envelope of a dense curve, one pixel column after the other: each
// column from its minimum to its maximum, joined to the column before (or
// to the point before the view) at its first point and to the next at its
// last, unless a gap (a non-finite value) lies between.
class TEnvelope {
 public:
  TEnvelope(TCurvePainter& out, const TMapping& m) : m_out(out), m_m(m) {}
  void Start(QPointF point) {
    m_havePrev = true;
    m_prev = point;
  }
  // The joins run between the real points, so that they cover the pixels
  // the lines between every point would.
  void Column(int c, double min, double max, QPointF first, QPointF last, bool gapBefore) {
    const double px = std::floor(m_m.left) + c + 0.5;
    if (m_havePrev && !gapBefore) m_out.Line(m_prev, first);
    m_out.Line(QPointF(px, m_m.Y(max)), QPointF(px, m_m.Y(min)));
    m_havePrev = true;
    m_prev = last;
  }
  void End(QPointF point, bool gapBefore) {
    if (m_havePrev && !gapBefore) m_out.Line(m_prev, point);
  }

 private:
  TCurvePainter& m_out;
  const TMapping& m_m;
  bool m_havePrev = false;
  QPointF m_prev;
};


QPointF pointAt(const TChartCurve& pts, const TMapping& m, std::size_t i) { return {m.X(pts.X(i)), m.Y(pts.Y(i))}; }

// The envelope through the summary pyramid: per column a few binary searches
// and summaries, whatever the number of points in it.
void drawEnvelope(TCurvePainter& out, const TChartCurve& pts, const TMapping& m, int columns,
                  const TChartExtent& view, std::size_t first, std::size_t last, std::size_t limit) {
  // Column c holds the points that map into its pixel, [c, c + 1).
  const double perColumn = (view.Right - view.Left) / std::max(1, columns - 1);
  TEnvelope env(out, m);
  bool havePrev = false;
  std::size_t prevIndex = 0;
  auto gapSincePrev = [&](std::size_t index) {
    return !havePrev || pts.Summarize(prevIndex + 1, index).NonFinite > 0 ||
           pts.Table().BreakWithin(prevIndex, index);
  };
  if (first > 0 && std::isfinite(pts.Y(first - 1))) {
    havePrev = true;
    prevIndex = first - 1;
    env.Start(pointAt(pts, m, prevIndex));
  }
  std::size_t a = first;
  for (int c = 0; c < columns && a < last; ++c) {
    const std::size_t b = c + 1 == columns ? last : pts.LowerBoundFrom(view.Left + perColumn * (c + 1), a, last);
    if (b == a) continue;
    if (b - a <= kFewPoints) {
      // A look at each point costs less than the pyramid's bookkeeping here.
      double min = 0, max = 0;
      std::size_t f = b, l = b;
      bool gap = !havePrev;
      for (std::size_t i = a; i < b; ++i) {
        const double y = pts.Y(i);
        if (!std::isfinite(y)) {
          if (f == b) gap = true;
          continue;
        }
        if (f == b) {
          f = i;
          min = max = y;
        } else {
          min = std::min(min, y);
          max = std::max(max, y);
        }
        l = i;
      }
      if (f < b) {
        // Non-finite values between the last column's point and this
        // column's first lie here or in columns without a finite value.
        gap = gap || (a > prevIndex + 1 && pts.Summarize(prevIndex + 1, a).NonFinite > 0) ||
              pts.Table().BreakWithin(prevIndex, f);
        env.Column(c, min, max, pointAt(pts, m, f), pointAt(pts, m, l), gap);
        havePrev = true;
        prevIndex = l;
      }
    } else {
      const TChartPoints::TSummary s = pts.Summarize(a, b);
      if (s.AnyFinite()) {
        const std::size_t f = pts.FirstFinite(a, b);
        const std::size_t l = pts.LastFinite(a, b);
        env.Column(c, s.Min, s.Max, pointAt(pts, m, f), pointAt(pts, m, l), gapSincePrev(f));
        havePrev = true;
        prevIndex = l;
      }
    }
    a = b;
  }
  if (last < limit && std::isfinite(pts.Y(last))) env.End(pointAt(pts, m, last), gapSincePrev(last));
}

// The same envelope by a loop over every point of the view: the plain way,
// kept as the measure for the pyramid.
void drawEnvelopeByScan(TCurvePainter& out, const TChartCurve& pts, const TMapping& m, int columns,
                        const TChartExtent& view, std::size_t first, std::size_t last, std::size_t limit,
                        const std::vector<std::size_t>& breaks) {
  // Column c holds the points that map into its pixel, [c, c + 1).
  const double perColumn = (view.Right - view.Left) / std::max(1, columns - 1);
  TEnvelope env(out, m);
  bool gap = true;
  if (first > 0 && std::isfinite(pts.Y(first - 1))) {
    gap = false;
    env.Start(pointAt(pts, m, first - 1));
  }
  int c = 0;
  double boundary = view.Left + perColumn;
  bool any = false;
  double min = 0, max = 0;
  std::size_t f = 0, l = 0;
  bool gapBefore = false;
  auto flush = [&] {
    if (any) env.Column(c, min, max, pointAt(pts, m, f), pointAt(pts, m, l), gapBefore);
    any = false;
  };
  auto nextBreak = std::upper_bound(breaks.begin(), breaks.end(), first == 0 ? 0 : first - 1);
  for (std::size_t i = first; i < last; ++i) {
    const double x = pts.X(i);
    while (c + 1 < columns && x >= boundary) {
      flush();
      ++c;
      boundary = view.Left + perColumn * (c + 1);
    }
    if (nextBreak != breaks.end() && *nextBreak == i) {
      gap = true;
      ++nextBreak;
    }
    const double y = pts.Y(i);
    if (!std::isfinite(y)) {
      gap = true;
      continue;
    }
    if (!any) {
      any = true;
      min = max = y;
      f = i;
      gapBefore = gap;
    } else {
      min = std::min(min, y);
      max = std::max(max, y);
    }
    l = i;
    gap = false;
  }
  flush();
  if (nextBreak != breaks.end() && *nextBreak == last) gap = true;
  if (last < limit && std::isfinite(pts.Y(last))) env.End(pointAt(pts, m, last), gap);
}

}  // namespace

bool TChartExtent::Usable() const {
  return std::isfinite(Left) && std::isfinite(Right) && std::isfinite(Bottom) && std::isfinite(Top) &&
         Right > Left && Top > Bottom && std::isfinite(Right - Left) && std::isfinite(Top - Bottom);
}

TChartView::TChartView(QWidget* parent)
    : QWidget(parent), m_points(std::make_unique<TChartPoints>()), m_labelFont(QStringLiteral("Arial"), 10) {
  setObjectName(QStringLiteral("Chart"));
  // All charts of the program share one bound on their memory; when another
  // chart's new points take this one's oldest, the picture of them goes.
  m_points->SetBudget(&TChartBudget::Shared());
  m_points->SetTakenHook([this] { UpdateShown(); });
  setAttribute(Qt::WA_OpaquePaintEvent);
  // For the read-out, which follows the pointer once it is shown.
  setMouseTracking(true);
  // For the paging keys, on the chart last clicked.
  setFocusPolicy(Qt::ClickFocus);
}

TChartView::~TChartView() = default;

bool TChartView::OnScreen() const {
  if (!isVisible()) return false;
  // The widget's rectangle in the coordinates of each ancestor in turn, cut
  // to that ancestor's rectangle, up to the window.
  QRect r = rect();
  const QWidget* w = this;
  while (!r.isEmpty() && !w->isWindow()) {
    r.translate(w->pos());
    w = w->parentWidget();
    if (!w) break;
    r &= w->rect();
  }
  return !r.isEmpty();
}

TChartSeries* TChartView::AddSeries() {
  const int column = SeriesCount();
  m_points->SetColumns(column + 1);
  m_series.push_back(std::make_unique<TChartSeries>(*m_points, column));
  update();
  return m_series.back().get();
}

bool TChartView::SetExtent(const TChartExtent& extent) {
  if (!extent.Usable()) return false;
  if (extent == m_extent) return true;
  m_extent = extent;
  // The charts of a sheet page at the same moment.
  UpdateShown();
  refreshReadOut();
  return true;
}

bool TChartView::ZoomTo(const TChartExtent& part) {
  if (!part.Usable()) return false;
  m_zoom = part;
  m_zoomed = true;
  update();
  refreshReadOut();
  return true;
}

void TChartView::UndoZoom() {
  if (!m_zoomed && !m_paged) return;
  m_zoomed = false;
  m_paged = false;
  update();
  refreshReadOut();
  emit ZoomUndone();
}

void TChartView::SetHeld(bool held) {
  if (held == m_held) return;
  m_held = held;
  if (held) m_heldUntil = m_points->Empty() ? -HUGE_VAL : m_points->X(m_points->Count() - 1);
  update();
  refreshReadOut();
  if (!held) emit HoldReleased();
}

void TChartView::Resume() {
  // The hold first: the owner, told of the undone zoom, then finds the
  // view live and moves it at once.
  const bool zoomed = m_zoomed || m_paged;
  m_zoomed = false;
  m_paged = false;
  SetHeld(false);
  if (zoomed) {
    update();
    refreshReadOut();
    emit ZoomUndone();
  }
}

std::size_t TChartView::DrawnCount() const {
  return m_held ? m_points->UpperBound(m_heldUntil) : m_points->Count();
}

void TChartView::PointsCleared() {
  if (m_held) m_heldUntil = -HUGE_VAL;
  UpdateShown();
  refreshReadOut();
}

QString TChartView::edgeText(double x, double span) const {
  const double wall = m_points->WallClock(x);
  const qint64 ms = std::isfinite(wall) && std::abs(wall) < 1e14 ? std::llround(wall * 1000) : 0;
  const QDateTime at = QDateTime::fromMSecsSinceEpoch(ms);
  QString text;
  if (at.date() != QDate::currentDate()) text = at.toString(QStringLiteral("dd.MM. "));
  text += at.toString(QStringLiteral("HH:mm:ss"));
  // Tenths where the view is too short for whole seconds to tell its edges apart.
  if (span < 10) text += QLatin1Char(DecimalSeparator()) + QString::number(at.time().msec() / 100);
  return text;
}

QString TChartView::HintText() const {
  const char* word = m_zoomed ? kZoomHint : m_held ? kHoldHint : nullptr;
  if (!word) return {};
  const TChartExtent& v = View();
  const double span = v.Right - v.Left;
  QString edges;
  if (std::isfinite(m_points->WallClock(v.Left)) && std::isfinite(m_points->WallClock(v.Right))) {
    edges = edgeText(v.Left, span) + QString::fromUtf8(" … ") + edgeText(v.Right, span);
  } else {
    // Without a time of day the seconds of the time axis, as its labels
    // write them.
    edges = markText(v.Left, v.Right, 0, m_intervalsX) + QString::fromUtf8(" … ") +
            markText(v.Left, v.Right, m_intervalsX, m_intervalsX) + QStringLiteral(" s");
  }
  return tr(word) + QString::fromUtf8(" – ") + edges;
}

void TChartView::showPart(const TChartExtent& part) {
  if (!part.Usable()) return;
  m_zoom = part;
  if (!m_zoomed) m_paged = true;
  update();
  refreshReadOut();
}

void TChartView::PageBy(double fraction) {
  if (!std::isfinite(fraction) || fraction == 0) return;
  if (!IsFrozen()) SetHeld(true);
  TChartExtent v = View();
  const double width = v.Right - v.Left;
  double d = fraction * width;
  // From the oldest kept point to the end of the page of the newest drawn
  // one; a view already beyond either end may come back but not go further.
  const std::size_t n = DrawnCount();
  const double oldest = n > 0 ? std::min(m_points->X(0), m_extent.Left) : m_extent.Left;
  const double newest = n > 0 ? std::max(m_points->X(n - 1), m_extent.Right) : m_extent.Right;
  if (d < 0) {
    d = std::max(d, std::min(0.0, oldest - v.Left));
  } else {
    d = std::min(d, std::max(0.0, newest - v.Right));
  }
  if (d == 0) return;
  v.Left += d;
  v.Right += d;
  showPart(v);
}

void TChartView::SetLegend(bool shown) {
  if (shown == m_legend) return;
  m_legend = shown;
  update();
}

QString TChartView::CurveName(int i) const {
  const TChartSeries& s = *m_series[static_cast<std::size_t>(i)];
  return s.Name.empty() ? tr("Kurve %1").arg(i + 1) : QString::fromStdString(s.Name);
}

void TChartView::SetIntervals(int x, int y) {
  m_intervalsX = std::clamp(x, 1, kMaxIntervals);
  m_intervalsY = std::clamp(y, 1, kMaxIntervals);
  update();
}

void TChartView::SetChartColor(uint32_t color) {
  m_chartColor = color;
  update();
}

void TChartView::SetPlotColor(uint32_t color) {
  m_plotColor = color;
  update();
}

std::vector<TChartView::TAxisMark> TChartView::AxisMarks(Qt::Orientation axis) const {
  const TChartExtent& v = View();
  const bool time = axis == Qt::Horizontal;
  const double lo = time ? v.Left : v.Bottom;
  const double hi = time ? v.Right : v.Top;
  const int n = time ? m_intervalsX : m_intervalsY;
  // The configured range keeps its marks at its ends and the intervals
  // between, as the user set them; any other part of it that is shown gets
  // round numbers, not the accidental edges of a page or a drag.
  const bool configured = time ? (lo == m_extent.Left && hi == m_extent.Right)
                               : (lo == m_extent.Bottom && hi == m_extent.Top);
  std::vector<TAxisMark> marks;
  if (!configured) marks = roundMarks(lo, hi, n);
  if (!marks.empty()) return marks;
  marks.reserve(static_cast<std::size_t>(n) + 1);
  for (int k = 0; k <= n; ++k)
    marks.push_back({markValue(lo, hi, k, n), static_cast<double>(k) / n, markText(lo, hi, k, n)});
  return marks;
}

QRect TChartView::PlotRect() const {
  const QFontMetrics fm(m_labelFont);
  int labelWidth = 0;
  for (const TAxisMark& mark : AxisMarks(Qt::Vertical))
    labelWidth = std::max(labelWidth, fm.horizontalAdvance(mark.Text));
  const std::vector<TAxisMark> timeMarks = AxisMarks(Qt::Horizontal);
  const int lastX = timeMarks.empty() ? 0 : fm.horizontalAdvance(timeMarks.back().Text);
  const int left = kEdgeGap + labelWidth + kLabelGap;
  const int top = fm.height() / 2 + kEdgeGap;
  const int right = lastX / 2 + kEdgeGap;
  const int bottom = fm.height() + kLabelGap + kEdgeGap;
  return QRect(left, top, width() - left - right, height() - top - bottom);
}

QPointF TChartView::ToChart(QPointF widgetPoint) const {
  const QRectF area = mappedArea(PlotRect());
  const TChartExtent& v = View();
  const double x = v.Left + (widgetPoint.x() - area.left()) * (v.Right - v.Left) / area.width();
  const double y = v.Bottom + (area.bottom() - widgetPoint.y()) * (v.Top - v.Bottom) / area.height();
  return QPointF(x, y);
}

void TChartView::Paint(QPainter& p, bool hint) const {
  p.fillRect(rect(), ToQColor(m_chartColor));
  const QRect plotRect = PlotRect();
  if (plotRect.width() < 1 || plotRect.height() < 1) return;
  const QRectF plot = mappedArea(plotRect);
  const TChartExtent& v = View();
  p.fillRect(plotRect, ToQColor(m_plotColor));

  // Grid and marks: the ends of each axis and every interval between.
  const QFontMetrics fm(m_labelFont);
  p.setFont(m_labelFont);
  p.setPen(QPen(ToQColor(kGridColor), 0));
  const double right = plot.right();
  const double bottom = plot.bottom();
  double lastLabelRight = -1e9;
  for (const TAxisMark& mark : AxisMarks(Qt::Horizontal)) {
    const double x = std::round(plot.left() + plot.width() * mark.At);
    p.setPen(QPen(ToQColor(kGridColor), 0));
    p.drawLine(QPointF(x, plot.top()), QPointF(x, bottom));
    const QString& text = mark.Text;
    const int w = fm.horizontalAdvance(text);
    const double lx = x - w / 2.0;
    if (lx > lastLabelRight + 2) {
      p.setPen(Qt::black);
      p.drawText(QPointF(lx, bottom + kLabelGap + fm.ascent()), text);
      lastLabelRight = lx + w;
    }
  }
  double lastLabelTop = 1e9;
  for (const TAxisMark& mark : AxisMarks(Qt::Vertical)) {
    const double y = std::round(bottom - plot.height() * mark.At);
    p.setPen(QPen(ToQColor(kGridColor), 0));
    p.drawLine(QPointF(plot.left(), y), QPointF(right, y));
    const QString& text = mark.Text;
    const double ty = y + (fm.ascent() - fm.descent()) / 2.0;
    if (ty + fm.descent() < lastLabelTop - 1) {
      p.setPen(Qt::black);
      p.drawText(QPointF(plot.left() - kLabelGap - fm.horizontalAdvance(text), ty), text);
      lastLabelTop = ty - fm.ascent();
    }
  }

  // Curves, cut to the plot area; points that came during a hold are left
  // out.
  p.save();
  p.setClipRect(plotRect);
  const TMapping m(plot, v);
  const QRectF clip = plot.adjusted(-1, -1, 1, 1);
  const int columns = plotRect.width();
  const std::size_t limit = DrawnCount();
  const std::vector<std::size_t> breaks = m_points->Breaks();
  // Where an outage lies between two runs: a thin line across the plot.
  if (!breaks.empty()) {
    QPen pen(ToQColor(kBreakColor), 0, Qt::DashLine);
    p.setPen(pen);
    for (const std::size_t b : breaks) {
      if (b >= limit) break;
      const double t = (m_points->X(b - 1) + m_points->X(b)) / 2;
      if (t < v.Left || t > v.Right) continue;
      const double x = std::floor(m.X(t)) + 0.5;
      p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    }
  }
  static thread_local std::vector<QLineF> lines;
  static thread_local std::vector<QPointF> dots;
  for (const auto& series : m_series) {
    if (!series->Visible || limit == 0) continue;
    const TChartCurve& pts = series->Points;
    const std::size_t last = std::min(pts.UpperBound(v.Right), limit);
    const std::size_t first = std::min(pts.LowerBound(v.Left), last);
    const std::size_t shown = last - first;
    const QColor color = ToQColor(series->Color);
    TCurvePainter out(clip, lines, dots);
    const bool oneByOne = shown <= static_cast<std::size_t>(2 * columns);
    if (m_drawing == TDrawing::EveryPoint || oneByOne) {
      drawExact(out, pts, m, first > 0 ? first - 1 : 0, std::min(last + 1, limit), breaks);
    } else if (m_drawing == TDrawing::ScanAll) {
      drawEnvelopeByScan(out, pts, m, columns, v, first, last, limit, breaks);
    } else {
      drawEnvelope(out, pts, m, columns, v, first, last, limit);
    }
    p.setPen(QPen(color, 0));
    out.Draw(p);
    // A mark on every point that is drawn one by one; an envelope of dense
    // points has none, its marks would only smear it.
    if (oneByOne) {
      constexpr double half = TChartSeries::kMarkSize / 2.0;
      for (std::size_t i = first; i < last; ++i) {
        const double y = pts.Y(i);
        if (!std::isfinite(y)) continue;
        const QPointF c(m.X(pts.X(i)), m.Y(y));
        if (!clip.contains(c)) continue;
        p.fillRect(QRectF(c.x() - half, c.y() - half, TChartSeries::kMarkSize, TChartSeries::kMarkSize), color);
      }
    }
  }
  p.restore();

  p.setPen(QPen(Qt::black, 0));
  p.setBrush(Qt::NoBrush);
  p.drawRect(plotRect.adjusted(0, 0, -1, -1));

  if (m_legend) paintLegend(p, plotRect);
  if (m_dragging) {
    QPen band(Qt::black, 0, Qt::DotLine);
    p.setPen(band);
    p.drawRect(QRect(m_dragStart, m_dragNow).normalized());
  }
  if (hint) paintHint(p, plotRect);
}

// In the top left corner of the plot area: per shown curve a short line in
// its colour and its name, on a pale box over the grid.
void TChartView::paintLegend(QPainter& p, const QRect& plot) const {
  QFont font = m_labelFont;
  font.setPointSizeF(m_labelFont.pointSizeF() * 0.9);
  const QFontMetrics fm(font);
  constexpr int kLine = 14, kGap = 4, kPad = 4;
  std::vector<int> shown;
  int textWidth = 0;
  for (int i = 0; i < SeriesCount(); ++i) {
    if (!m_series[static_cast<std::size_t>(i)]->Visible) continue;
    shown.push_back(i);
    textWidth = std::max(textWidth, fm.horizontalAdvance(CurveName(i)));
  }
  if (shown.empty()) return;
  const int rowHeight = fm.height();
  const QRect box(plot.left() + 3, plot.top() + 3, 2 * kPad + kLine + kGap + textWidth,
                  2 * kPad + rowHeight * static_cast<int>(shown.size()));
  p.save();
  p.setClipRect(plot.adjusted(1, 1, -1, -1));
  p.fillRect(box, QColor(255, 255, 255, 225));
  p.setPen(QPen(ToQColor(kGridColor), 0));
  p.setBrush(Qt::NoBrush);
  p.drawRect(box.adjusted(0, 0, -1, -1));
  p.setFont(font);
  int y = box.top() + kPad;
  for (const int i : shown) {
    const double mid = y + rowHeight / 2.0;
    p.setPen(QPen(ToQColor(m_series[static_cast<std::size_t>(i)]->Color), 2));
    p.drawLine(QPointF(box.left() + kPad, mid), QPointF(box.left() + kPad + kLine, mid));
    p.setPen(Qt::black);
    p.drawText(QPointF(box.left() + kPad + kLine + kGap, y + fm.ascent()), CurveName(i));
    y += rowHeight;
  }
  p.restore();
}

// Small, in the top right corner of the plot area, on a pale box so that it
// stays legible over curves and grid.
void TChartView::paintHint(QPainter& p, const QRect& plot) const {
  const QString text = HintText();
  if (text.isEmpty()) return;
  QFont font = m_labelFont;
  font.setPointSizeF(m_labelFont.pointSizeF() * 0.8);
  const QFontMetrics fm(font);
  // One pixel to spare: the eliding measures the text a little wider than
  // its advance.
  const int w = std::min(fm.horizontalAdvance(text) + 7, std::max(0, plot.width() - 2));
  const QRect box(plot.right() - w, plot.top() + 1, w, fm.height() + 2);
  p.save();
  p.setClipRect(plot.adjusted(1, 1, -1, -1));
  p.fillRect(box, QColor(255, 255, 225, 220));
  p.setPen(QColor(0x60, 0x60, 0x60));
  p.setFont(font);
  p.drawText(box.adjusted(3, 0, -3, 0), Qt::AlignVCenter | Qt::AlignRight, fm.elidedText(text, Qt::ElideLeft, w - 6));
  p.restore();
}

QImage TChartView::Picture() {
  // Through the widget's own painting, so fonts and pixel ratio are those
  // of the screen.
  m_hintHidden = true;
  const QImage image = grab().toImage();
  m_hintHidden = false;
  return image;
}

int64_t TChartView::NearestSample(QPointF widgetPoint) const {
  const QRect plot = PlotRect();
  if (plot.width() < 1 || plot.height() < 1 || !plot.contains(widgetPoint.toPoint()) || m_points->Empty()) return -1;
  const TChartExtent& v = View();
  const double t = ToChart(widgetPoint).x();
  const std::size_t last = std::min(m_points->UpperBound(v.Right), DrawnCount());
  const std::size_t first = m_points->LowerBound(v.Left);
  if (first >= last) return -1;
  std::size_t i = std::clamp(m_points->LowerBound(t), first, last - 1);
  if (i > first && t - m_points->X(i - 1) <= m_points->X(i) - t) --i;
  return static_cast<int64_t>(i);
}

QString TChartView::ReadOut(QPointF widgetPoint) const {
  const int64_t i = NearestSample(widgetPoint);
  if (i < 0) return {};
  const auto at = static_cast<std::size_t>(i);
  bool ok = false;
  const double t = m_points->X(at);
  QString text = QStringLiteral("t = %1 s").arg(QString::fromStdString(RealToText(t, ok)));
  const double wall = m_points->WallClock(t);
  if (std::isfinite(wall)) text += QString::fromUtf8(" – ") + edgeText(t, 0);
  for (int k = 0; k < SeriesCount(); ++k) {
    const TChartSeries& s = *m_series[static_cast<std::size_t>(k)];
    if (!s.Visible) continue;
    text += QStringLiteral("\n%1: %2").arg(CurveName(k), QString::fromStdString(RealToText(s.Points.Y(at), ok)));
  }
  return text;
}

bool TChartView::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    const auto* help = static_cast<QHelpEvent*>(event);
    const QString text = (m_dragging || m_panning) ? QString() : ReadOut(help->pos());
    if (text.isEmpty()) {
      QToolTip::hideText();
      m_readOutShown = false;
      event->ignore();
    } else {
      QToolTip::showText(help->globalPos(), text, this);
      m_readOutShown = true;
      m_readOutAt = help->pos();
    }
    return true;
  }
  return QWidget::event(event);
}

void TChartView::refreshReadOut() {
  if (!m_readOutShown) return;
  if (!QToolTip::isVisible()) {
    m_readOutShown = false;
    return;
  }
  const QString text = (m_dragging || m_panning) ? QString() : ReadOut(m_readOutAt);
  if (text.isEmpty()) {
    QToolTip::hideText();
    m_readOutShown = false;
  } else if (text != QToolTip::text()) {
    QToolTip::showText(mapToGlobal(m_readOutAt.toPoint()), text, this);
  }
}

void TChartView::leaveEvent(QEvent* event) {
  m_readOutShown = false;
  QWidget::leaveEvent(event);
}

void TChartView::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Left:
      PageBy(-1.0 / m_intervalsX);
      break;
    case Qt::Key_Right:
      PageBy(1.0 / m_intervalsX);
      break;
    case Qt::Key_PageUp:
      PageBy(-1);
      break;
    case Qt::Key_PageDown:
      PageBy(1);
      break;
    default:
      QWidget::keyPressEvent(event);
      return;
  }
  event->accept();
}

void TChartView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  Paint(p, !m_hintHidden);
}

void TChartView::mousePressEvent(QMouseEvent* event) {
  const bool pan = event->button() == Qt::MiddleButton ||
                   (event->button() == Qt::LeftButton && event->modifiers().testFlag(Qt::ShiftModifier));
  if (pan) {
    m_panning = true;
    m_dragStart = event->position().toPoint();
    m_panFrom = View();
    return;
  }
  if (event->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(event);
    return;
  }
  m_dragging = true;
  m_dragStart = m_dragNow = event->position().toPoint();
}

void TChartView::mouseMoveEvent(QMouseEvent* event) {
  if (m_panning) {
    const int dx = event->position().toPoint().x() - m_dragStart.x();
    const int plotWidth = std::max(1, PlotRect().width() - 1);
    if (dx == 0) return;
    if (!IsFrozen()) {
      SetHeld(true);
      m_panFrom = View();
    }
    // The curve follows the pointer: to the right is back in time.
    const double fraction = -static_cast<double>(dx) / plotWidth;
    const TChartExtent now = View();
    const double width = m_panFrom.Right - m_panFrom.Left;
    PageBy((m_panFrom.Left + fraction * width - now.Left) / (now.Right - now.Left));
    return;
  }
  if (!m_dragging) {
    // A read-out already shown follows the pointer at once.
    if (QToolTip::isVisible()) {
      const QString text = ReadOut(event->position());
      if (text.isEmpty()) {
        QToolTip::hideText();
        m_readOutShown = false;
      } else {
        QToolTip::showText(event->globalPosition().toPoint(), text, this);
        m_readOutShown = true;
        m_readOutAt = event->position();
      }
    }
    return;
  }
  m_dragNow = event->position().toPoint();
  update();
}

void TChartView::mouseReleaseEvent(QMouseEvent* event) {
  if (m_panning && (event->button() == Qt::MiddleButton || event->button() == Qt::LeftButton)) {
    m_panning = false;
    return;
  }
  if (event->button() != Qt::LeftButton || !m_dragging) {
    QWidget::mouseReleaseEvent(event);
    return;
  }
  m_dragging = false;
  m_dragNow = event->position().toPoint();
  const QPoint d = m_dragNow - m_dragStart;
  if (d.x() <= -kMinDrag) {
    UndoZoom();
  } else if (d.x() >= kMinDrag && d.y() >= kMinDrag) {
    // The rectangle as far as it lies on the plot area.
    const QRectF band = QRectF(QPointF(m_dragStart), QPointF(m_dragNow)).normalized() & QRectF(PlotRect());
    if (band.width() > 0 && band.height() > 0) {
      const QPointF topLeft = ToChart(band.topLeft());
      const QPointF bottomRight = ToChart(band.bottomRight());
      ZoomTo({topLeft.x(), bottomRight.x(), bottomRight.y(), topLeft.y()});
    }
  }
  update();
}

void TChartView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    m_dragging = false;
    Resume();
  }
}

void TChartView::wheelEvent(QWheelEvent* event) {
  if (!event->modifiers().testFlag(Qt::ControlModifier)) {
    event->ignore();
    return;
  }
  const int delta = event->angleDelta().y();
  if (delta == 0) return;
  const TChartExtent v = View();
  const double factor = delta > 0 ? 0.8 : 1.25;
  const double at = std::clamp(ToChart(event->position()).x(), v.Left, v.Right);
  TChartExtent next = v;
  next.Left = at - (at - v.Left) * factor;
  next.Right = at + (v.Right - at) * factor;
  // Out as far as the whole extent again (give or take the rounding of the
  // steps): that is the unzoomed view.
  const double whole = m_extent.Right - m_extent.Left;
  if (next.Right - next.Left >= whole * (1 - 1e-6) && v.Bottom == m_extent.Bottom && v.Top == m_extent.Top) {
    UndoZoom();
  } else {
    ZoomTo(next);
  }
  event->accept();
}
