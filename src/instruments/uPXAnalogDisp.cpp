#include "uPXAnalogDisp.h"

#include "uPXNumericDisp.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPen>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {

// Rounds to the nearest integer, halves to the even neighbour, and keeps the
// result within +-limit (the value is finite).
int64_t roundEven(double x, int64_t limit) {
  if (!(x > -static_cast<double>(limit))) return -limit;
  if (!(x < static_cast<double>(limit))) return limit;
  const double floor = std::floor(x);
  const double rest = x - floor;
  double r = floor;
  if (rest > 0.5 || (rest == 0.5 && std::fmod(floor, 2.0) != 0.0)) r = floor + 1;
  return static_cast<int64_t>(r);
}

// A pen width from a thickness setting; below 1 draws as 1 pixel.
int penWidth(double thickness, int extra) {
  const int64_t w = roundEven(thickness, TAnalogDisp::kMaxPenWidth) + extra;
  return static_cast<int>(std::clamp<int64_t>(w, 1, TAnalogDisp::kMaxPenWidth));
}

int64_t ceilDiv(int64_t a, int64_t b) { return a <= 0 ? 0 : (a + b - 1) / b; }

QPen markPen(uint32_t color, int width) {
  QPen pen(ToQColor(color));
  pen.setWidth(width);
  pen.setCapStyle(Qt::SquareCap);
  return pen;
}

}  // namespace

TAnalogDisp::TAnalogDisp(QWidget* owner) : m_owner(owner) {}

QRect TAnalogDisp::NeedleRect(double value) const {
  const int W = width();
  const int left = W / 8;
  const int right = static_cast<int>(static_cast<int64_t>(W) * 7 / 8);
  const int64_t span = right - left;
  if (std::isnan(value)) value = MinScale;
  double f = MaxScale != MinScale ? (value - MinScale) / (MaxScale - MinScale) : 0;
  if (!(f >= 0)) f = 0;
  if (f > 1) f = 1;
  const int64_t x = left + roundEven(static_cast<double>(span) * f, span);
  // A square cap reaches half the pen width on either side; one more pixel
  // covers the rounding of odd widths.
  const int64_t half = penWidth(Thickness, 2) / 2 + 1;
  const int64_t from = std::max<int64_t>(x - half, 0);
  const int64_t to = std::min<int64_t>(x + half, W - 1);
  if (to < from) return {};
  return QRect(static_cast<int>(from), 0, static_cast<int>(to - from + 1), height());
}

void TAnalogDisp::SetValue(double value) {
  if (value == Value) return;
  const QRect before = NeedleRect(Value);
  Value = value;
  if (!m_owner) return;
  const QRect after = NeedleRect(Value);
  m_owner->update(before.translated(m_geometry.topLeft()));
  m_owner->update(after.translated(m_geometry.topLeft()));
}

void TAnalogDisp::Repaint() {
  if (m_owner) m_owner->update(m_geometry);
}

void TAnalogDisp::setGeometry(const QRect& geometry) {
  if (geometry == m_geometry) return;
  if (m_owner) {
    m_owner->update(m_geometry);
    m_owner->update(geometry);
  }
  m_geometry = geometry;
}

void TAnalogDisp::PaintTo(QPainter& painter) { PaintTo(painter, rect()); }

void TAnalogDisp::PaintOn(QPainter& painter, const QRect& exposed) {
  const QRect clip = exposed.translated(-m_geometry.topLeft()) & rect();
  if (clip.isEmpty()) return;
  painter.save();
  painter.translate(m_geometry.topLeft());
  // Nothing of the scale, not even a wide pen's cap, reaches beyond its area.
  painter.setClipRect(clip, Qt::IntersectClip);
  PaintTo(painter, clip);
  painter.restore();
}

bool TAnalogDisp::EnsureMarks(qreal dpr) {
  const TMarksKey key{size(), dpr, Spacing, Subspacing, Thickness, SubThickness, ScaleColor};
  if (m_marksValid && key == m_marksKey) return true;
  m_marksValid = false;
  m_marksKey = key;
  const QSize pixels = (QSizeF(size()) * dpr).toSize();
  m_marks = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
  if (m_marks.isNull()) return false;
  m_marks.setDevicePixelRatio(dpr);
  m_marks.fill(Qt::transparent);
  QPainter p(&m_marks);
  PaintMarks(p, rect(), width(), height());
  ++m_marksDrawCount;
  m_marksValid = true;
  return true;
}

void TAnalogDisp::PaintTo(QPainter& p, const QRect& area) {
  const QRect clip = area & rect();
  if (clip.isEmpty()) return;
  ++m_paintCount;
  const int W = width();
  const int H = height();
  // Marks lie over the needle: the background and the needle first, then
  // the marks, from their picture when the area is small enough to keep one.
  p.fillRect(clip, ToQColor(ScaleBckGndColor));
  PaintNeedle(p, H);
  const qreal dpr = p.device() ? p.device()->devicePixelRatio() : 1.0;
  if (static_cast<qint64>(W) * H <= kMaxPicturePixels && EnsureMarks(dpr)) {
    const QRectF source(QPointF(clip.topLeft()) * dpr, QSizeF(clip.size()) * dpr);
    p.drawImage(QRectF(clip), m_marks, source);
    return;
  }
  // Too large for a picture: only the exposed part is drawn, so a gauge
  // wider than any screen costs what the screen shows.
  m_marks = QImage();
  m_marksValid = false;
  PaintMarks(p, clip, W, H);
}

void TAnalogDisp::PaintNeedle(QPainter& p, int H) {
  const int W = width();
  const int left = W / 8;
  const int right = static_cast<int>(static_cast<int64_t>(W) * 7 / 8);
  const int64_t span = right - left;

  if (std::isnan(Value)) Value = MinScale;
  // An empty range has no position on it: the needle stays at the left end.
  double f = MaxScale != MinScale ? (Value - MinScale) / (MaxScale - MinScale) : 0;
  if (!(f >= 0)) f = 0;
  if (f > 1) f = 1;

  const int needleWidth = penWidth(Thickness, 2);
  const int64_t x = left + roundEven(static_cast<double>(span) * f, span);
  p.setPen(markPen(NeedleColor, needleWidth));
  p.drawLine(static_cast<int>(x), 0, static_cast<int>(x), H);
}

void TAnalogDisp::PaintMarks(QPainter& p, const QRect& clip, int W, int H) {
  const int left = W / 8;
  const int right = static_cast<int>(static_cast<int64_t>(W) * 7 / 8);
  const int64_t span = right - left;
  const int mainWidth = penWidth(Thickness, 0);
  const int subWidth = penWidth(SubThickness, 0);

  if (Spacing <= 0) return;
  // Marks are visited only where they can touch the clip, and each distinct
  // position once: a division finer than a pixel repeats the one before, so
  // the cost follows the pixels drawn, not the division counts.
  const int64_t reach = std::max({mainWidth, subWidth}) / 2 + 2;
  const int64_t from = clip.left() - reach;
  const int64_t to = clip.right() + reach;
  const int64_t S = Spacing;
  const int64_t sub = Subspacing;
  const QPen mainPen = markPen(ScaleColor, mainWidth);
  const QPen subPen = markPen(ScaleColor, subWidth);

  // The walk starts at the last main mark at or left of the clip: the
  // sub-marks that follow it may lie inside the clip although it does not.
  int64_t i = span > 0 && from > left ? std::min(S - 1, (from - left) * S / span) : 0;
  while (i < S) {
    const int64_t xi = left + i * span / S;
    if (xi > to) break;
    if (xi >= from) {
      p.setPen(mainPen);
      p.drawLine(static_cast<int>(xi), 4, static_cast<int>(xi), H - 4);
    }
    if (sub > 1) {
      // ((j * span) div S) div sub, in one step.
      const int64_t den = S * sub;
      p.setPen(subPen);
      // Only a clip starting right of the mark skips sub-marks; the product
      // then stays below (span + S) * sub, inside 64 bits.
      int64_t j = span > 0 && from > xi ? std::max<int64_t>(1, ceilDiv((from - xi) * den, span)) : 1;
      while (j < sub) {
        const int64_t offset = j * span / den;
        const int64_t xj = xi + offset;
        if (xj > to) break;
        if (xj >= from) p.drawLine(static_cast<int>(xj), 6, static_cast<int>(xj), H - 6);
        if (span <= 0) break;
        j = std::max(j + 1, ceilDiv((offset + 1) * den, span));
      }
    }
    if (span <= 0) break;
    i = std::max(i + 1, ceilDiv((xi - left + 1) * S, span));
  }
  if (right >= from && right <= to) {
    p.setPen(mainPen);
    p.drawLine(right, 4, right, H - 4);
  }
}

// ---------------------------------------------------------------------------

TPXAnalogDisp::TPXAnalogDisp(QWidget* parent) : TPXElement(parent, true) {
  KindNumber = kKindNumber;
  ClassTag = "PXAnalogDisp";
  InputKind = kInputFormula;
  PXFileLoadSet = ClassFileLoadSet(kKindNumber);
  Gauge = std::make_unique<TAnalogDisp>(this);
  Gauge->Value = 0;
  resize(200, 40);
  Decimal = 2;
  ScaleLabels.emplace_back();
  ScaleLabelCount = 1;
  ElementResize();
  Displays = true;
  RebuildScaleLabels();
  UpdateCaption();
  FinishCreate();
}

// Out of the receive path before the gauge's own part goes.
TPXAnalogDisp::~TPXAnalogDisp() { LeaveReceivePath(); }

QStringList TPXAnalogDisp::ShownScaleLabels() const {
  QStringList shown;
  for (const TScaleLabel& label : ScaleLabels)
    if (label.Shown) shown.push_back(label.Text);
  return shown;
}

// Caption and labels in the instrument's own font and text colour, as plain
// labels on it would show them; the scale on top of all. A paint that lies
// within the scale (a new value) leaves frame and texts alone.
void TPXAnalogDisp::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  const QRect exposed = event->rect();
  if (!Gauge->geometry().contains(exposed)) {
    PaintFrame(p);
    const QFont& f = font();
    const QColor ink = palette().color(QPalette::WindowText);
    if (m_nameShown && m_nameRect.intersects(exposed))
      PaintLabelText(p, m_nameRect, Qt::AlignLeft | Qt::AlignVCenter, m_nameText, f, ink);
    for (const TScaleLabel& label : ScaleLabels)
      if (label.Shown && label.Geometry.intersects(exposed))
        PaintLabelText(p, label.Geometry, Qt::AlignLeft | Qt::AlignTop, label.Text, f, ink);
  }
  Gauge->PaintOn(p, exposed);
}

void TPXAnalogDisp::UpdateDisplay() {
  TPXElement::UpdateDisplay();
  if (PendingIsNumber) Gauge->SetValue(PendingValue);
}

void TPXAnalogDisp::ResetValue() {
  PendingValue = 0.0;
  UpdateDisplay();
}

void TPXAnalogDisp::UpdateCaption() {
  if (!ShowName && !ShowUnit && !ShowSource) {
    NameHeight = 0;
    m_nameShown = false;
  } else {
    std::string c;
    if (ShowName) c += Denom;
    if (ShowUnit && !Unit.empty()) c += " in " + Unit;
    if (ShowSource) c += " =" + Source;
    m_nameText = QString::fromStdString(c);
    NameHeight = TextHeightOf(font());
    m_nameShown = true;
  }
  setAccessibleName(NameLabelText());
  ScaleLabelHeight = ScaleLabeling ? TextHeightOf(font()) : 0;
  ElementResize();
  update();
}

void TPXAnalogDisp::SourceChanged() { UpdateCaption(); }

void TPXAnalogDisp::ElementResize() {
  if (!Gauge) return;
  const int fw = FrameWidth;
  const int W = width();
  const int H = height();
  m_nameRect = QRect(fw + 6, fw + 3, std::max(0, W - 2 * fw - 6), NameHeight);
  int top = fw;
  int h = H - 2 * fw;
  if (NameHeight != 0) {
    top = fw + NameHeight + 5;
    h -= NameHeight + 5;
  }
  if (ScaleLabelHeight > 0) {
    h -= ScaleLabelHeight;
    LabelTop = top + h;
  }
  Gauge->setGeometry(fw, top, std::max(0, W - 2 * fw), std::max(0, h));
  PlaceScaleLabels();
  for (TScaleLabel& label : ScaleLabels) label.Geometry.moveTop(LabelTop);
  update();
}

void TPXAnalogDisp::RebuildScaleLabels() {
  ScaleLabelCount = std::max(0, Gauge->Spacing) + 1;
  ScaleLabels.assign(static_cast<std::size_t>(ScaleLabelCount), TScaleLabel{});
  for (TScaleLabel& label : ScaleLabels) label.Geometry.moveTop(LabelTop);
  update();
}

void TPXAnalogDisp::PlaceScaleLabels() {
  if (ScaleLabelCount == 0 || ScaleLabels.empty()) return;
  update();
  for (TScaleLabel& label : ScaleLabels) label.Shown = false;
  // Without divisions there is no mark to label.
  const int64_t S = Gauge->Spacing;
  if (S <= 0) return;
  const int fw = FrameWidth;
  const int64_t inner = width() - 2 * fw;
  const int64_t left = inner / 8 + fw;
  const int64_t span = inner * 7 / 8 + fw - left;
  const QFont font = this->font();
  const int textHeight = TextHeightOf(font);

  auto put = [&](TScaleLabel& label, const QString& text, int64_t x, int w) {
    label.Text = text;
    label.Geometry = QRect(static_cast<int>(x - w / 2), LabelTop, w, textHeight);
    label.Shown = ScaleLabeling;
  };
  auto textOf = [&](double v) { return QString::fromStdString(NumberText(v, Decimal, false)); };

  const QString first = textOf(Gauge->MinScale);
  const int firstW = TextWidthOf(first, font);
  put(ScaleLabels[0], first, left, firstW);

  const double step = (Gauge->MaxScale - Gauge->MinScale) / static_cast<double>(S);
  double v = Gauge->MinScale;
  int64_t prevX = left;
  int64_t prevW = firstW;
  int last = 0;
  QString text;
  int64_t x = left;
  int w = 0;
  const int count = std::min(ScaleLabelCount, static_cast<int>(ScaleLabels.size()));
  for (int i = 1; i < count; ++i) {
    v += step;  // added up, as the marks are counted
    x = i * span / S + left;
    text = textOf(v);
    w = TextWidthOf(text, font);
    if ((prevW + w + 10) / 2 < x - prevX) {
      put(ScaleLabels[static_cast<std::size_t>(i)], text, x, w);
      prevX = x;
      prevW = w;
      last = i;
    }
  }
  // The maximum is always labelled, in place of the last label that fitted,
  // unless only the minimum did.
  if (last != count - 1 && last != 0) {
    ScaleLabels[static_cast<std::size_t>(last)].Shown = false;
    put(ScaleLabels[static_cast<std::size_t>(count - 1)], text, x, w);
  }
}

TPXElement* TPXAnalogDisp::Duplicate() { return DuplicateThroughSection(); }

void TPXAnalogDisp::SetUnit(std::string value) {
  Unit = CutText(value, kMaxUnit);
  UpdateCaption();
  RefreshEditComp();
}

void TPXAnalogDisp::SetShowName(bool value) {
  ShowName = value;
  UpdateCaption();
  RefreshEditComp();
}

void TPXAnalogDisp::SetShowUnit(bool value) {
  ShowUnit = value;
  UpdateCaption();
  RefreshEditComp();
}

void TPXAnalogDisp::SetShowSource(bool value) {
  ShowSource = value;
  UpdateCaption();
  RefreshEditComp();
}

void TPXAnalogDisp::SetScaleLabeling(bool value) {
  ScaleLabeling = value;
  RebuildScaleLabels();
  UpdateCaption();
  RefreshEditComp();
}

void TPXAnalogDisp::SetDecimal(int value) {
  // Labels are cut, never padded, so any count costs the same.
  Decimal = std::max(value, 0);
  UpdateCaption();
  RefreshEditComp();
}

void TPXAnalogDisp::SetMinScale(double value) {
  // The file and the rows give finite numbers only; a range end that is not
  // one would leave no scale to draw.
  if (!std::isfinite(value)) return;
  Gauge->MinScale = value;
  PlaceScaleLabels();
  Gauge->Repaint();
  RefreshEditComp();
}

void TPXAnalogDisp::SetMaxScale(double value) {
  if (!std::isfinite(value)) return;
  Gauge->MaxScale = value;
  PlaceScaleLabels();
  Gauge->Repaint();
  RefreshEditComp();
}

void TPXAnalogDisp::SetSpacing(int value) {
  Gauge->Spacing = std::clamp(value, 0, kMaxSpacing);
  RebuildScaleLabels();
  PlaceScaleLabels();
  Gauge->Repaint();
  RefreshEditComp();
}

void TPXAnalogDisp::SetSubspacing(int value) {
  Gauge->Subspacing = std::clamp(value, 0, kMaxSubspacing);
  Gauge->Repaint();
  RefreshEditComp();
}

void TPXAnalogDisp::SetThickness(double value) {
  if (std::isnan(value)) return;
  Gauge->Thickness = std::clamp(value, -kMaxThickness, kMaxThickness);
  Gauge->Repaint();
  RefreshEditComp();
}

void TPXAnalogDisp::SetSubThickness(double value) {
  if (std::isnan(value)) return;
  Gauge->SubThickness = std::clamp(value, -kMaxThickness, kMaxThickness);
  Gauge->Repaint();
  RefreshEditComp();
}

void TPXAnalogDisp::SetScaleBckGndColor(uint32_t value) {
  Gauge->ScaleBckGndColor = value;
  Gauge->Repaint();
  RefreshEditComp();
}

void TPXAnalogDisp::SetScaleColor(uint32_t value) {
  Gauge->ScaleColor = value;
  Gauge->Repaint();
  RefreshEditComp();
}

void TPXAnalogDisp::SetNeedleColor(uint32_t value) {
  Gauge->NeedleColor = value;
  Gauge->Repaint();
  RefreshEditComp();
}

TPXElement* CreateAnalogDisp(QWidget* sheet) { return new TPXAnalogDisp(sheet); }

TFLSet& BuildAnalogDispSection(TFileLoad& loader, QWidget* sheet) {
  using T = TPXAnalogDisp;
  QPointer<QWidget> guard(sheet);
  TFLSet& set = loader.NewSet("PXANALOGDISP", [guard]() -> TFLObject* {
    return guard ? CreateAnalogDisp(guard) : nullptr;
  });
  set.Add<TFLEString>("denom", &T::GetDenom, &T::SetDenom);
  set.Add<TFLEString>("source", &T::GetSource, &T::SetSource);
  set.Add<TFLEString>("unit", &T::GetUnit, &T::SetUnit);
  set.Add<TFLEBool>("showName", &T::GetShowName, &T::SetShowName);
  set.Add<TFLEBool>("showSource", &T::GetShowSource, &T::SetShowSource);
  set.Add<TFLEBool>("showUnit", &T::GetShowUnit, &T::SetShowUnit);
  AddPlaceEntries<T>(set);
  set.Add<TFLEBool>("scaleLabeling", &T::GetScaleLabeling, &T::SetScaleLabeling);
  set.Add<TFLEInteger>("decimal", &T::GetDecimal, &T::SetDecimal);
  set.Add<TFLEReal>("minScale", &T::GetMinScale, &T::SetMinScale);
  set.Add<TFLEReal>("maxScale", &T::GetMaxScale, &T::SetMaxScale);
  set.Add<TFLEInteger>("spacing", &T::GetSpacing, &T::SetSpacing);
  set.Add<TFLEInteger>("subspacing", &T::GetSubspacing, &T::SetSubspacing);
  set.Add<TFLEReal>("thickness", &T::GetThickness, &T::SetThickness);
  set.Add<TFLEReal>("subThickness", &T::GetSubThickness, &T::SetSubThickness);
  set.Add<TFLEColor>("bckGndColor", &T::GetBckGndColor, &T::SetBckGndColor);
  set.Add<TFLEColor>("scaleBckGndColor", &T::GetScaleBckGndColor, &T::SetScaleBckGndColor);
  set.Add<TFLEColor>("needleColor", &T::GetNeedleColor, &T::SetNeedleColor);
  set.Add<TFLEColor>("scaleColor", &T::GetScaleColor, &T::SetScaleColor);
  AddFrameEntries<T>(set);
  SetClassFileLoadSet(T::kKindNumber, &set);
  return set;
}
