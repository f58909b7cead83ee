#include "uPXNumericDisp.h"

#include "protocol/uConvert.h"

#include <QFontMetrics>
#include <QHash>
#include <QHelpEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr const char* kDashboardFont = "Segoe UI";

std::unique_ptr<QImage>& measuringImage() {
  static std::unique_ptr<QImage> image;
  return image;
}

// Measuring a text shapes it afresh each time, and opening a project of
// thousands of instruments measured the same few texts in the same few
// fonts over and over (every display's digits, every gauge's scale labels):
// a third of the time to the painted window. What was measured is kept per
// font and pixel density (0 for the measuring image), within bounds. GUI
// thread only, as all widget code.
struct TMeasures {
  QFont Font;
  int Dpi = 0;
  QHash<QString, int> Widths;
  int Height = -1;
  int DigitsUniform = -1;
};

constexpr std::size_t kMaxMeasuredFonts = 32;
constexpr qsizetype kMaxMeasuredTexts = 4096;

TMeasures& measuresOf(const QFont& font, int dpi) {
  static std::vector<std::unique_ptr<TMeasures>> all;
  for (const auto& m : all)
    if (m->Dpi == dpi && m->Font == font) return *m;
  if (all.size() >= kMaxMeasuredFonts) all.clear();
  all.push_back(std::make_unique<TMeasures>());
  all.back()->Font = font;
  all.back()->Dpi = dpi;
  return *all.back();
}

// Cuts the fraction digits of a number text. An exponent form keeps its
// exponent whole: only the mantissa is cut.
std::string cutNumberText(const std::string& text, int decimals, bool pad) {
  const auto e = text.find_first_of("Ee");
  if (e == std::string::npos) return CutDecimals(text, decimals, pad);
  return CutDecimals(std::string_view(text).substr(0, e), decimals, pad) + text.substr(e);
}

bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// Same length, and every character that is not a digit in the same place.
bool sameShape(const QString& a, const QString& b) {
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i)
    if (a[i] != b[i] && !(isDigit(a[i]) && isDigit(b[i]))) return false;
  return true;
}

constexpr int kNameAlign = Qt::AlignLeft | Qt::AlignVCenter;
constexpr int kValueAlign = Qt::AlignRight | Qt::AlignVCenter;

}  // namespace

TPXNumericDisp::TPXNumericDisp(QWidget* parent) : TPXElement(parent, true) {
  KindNumber = kKindNumber;
  ClassTag = "PXNumericDisp";
  InputKind = kInputFormula;
  PXFileLoadSet = ClassFileLoadSet(kKindNumber);
  resize(200, 50);
  Decimal = 2;
  m_font.Name = QString::fromLatin1(kDashboardFont);
  m_font.Size = kFontSize;
  m_font.Color = 0;
  FontChanged();
  ElementResize();
  PendingValue = 0;
  PendingIsNumber = true;
  Displays = true;
  // Shown before the picture is taken, so that the picture shows 0 as well.
  UpdateDisplay();
  FinishCreate();
}

// Out of the receive path before this class's part goes, so no decode can
// reach a half-destroyed display.
TPXNumericDisp::~TPXNumericDisp() { LeaveReceivePath(); }

bool TPXNumericDisp::ValueText(double value, QString& text) const {
  std::string t = NumberText(value, std::min(Decimal, kMaxShownDecimal), FixedDecimal);
  if (t.empty()) return false;
  if (ShowUnit) t += Unit;
  text = QString::fromStdString(t);
  return true;
}

void TPXNumericDisp::UpdateDisplay() {
  // Cleared before the value is read: a value stored meanwhile is shown on
  // the next pass instead of being lost.
  TPXElement::UpdateDisplay();
  if (!PendingIsNumber) return;
  QString text;
  if (!ValueText(PendingValue, text)) return;
  m_valueText = text;
  if (m_wholeLayout && ValueWidth(text) <= m_valueRect.width()) {
    ShowValue(text, QString());
    return;
  }
  ElementResize();
}

int TPXNumericDisp::ValueWidth(const QString& text) {
  if (m_digitsUniform && sameShape(text, m_measuredText)) return m_measuredWidth;
  ++m_valueMeasures;
  m_measuredWidth = QFontMetrics(m_qfont, this).horizontalAdvance(text);
  m_measuredText = text;
  return m_measuredWidth;
}

void TPXNumericDisp::FontChanged() {
  m_qfont = m_font.ToQFont();
  m_textColour = LabelTextColour(m_font);
  m_measuredText.clear();
  TMeasures& known = measuresOf(m_qfont, logicalDpiY());
  if (known.DigitsUniform >= 0) {
    m_digitsUniform = known.DigitsUniform != 0;
    return;
  }
  // The shortcut holds only where every digit, alone and after another,
  // advances the same: tabular digits without kerning between them.
  const QFontMetrics metrics(m_qfont, this);
  const int one = metrics.horizontalAdvance(QStringLiteral("0"));
  const int two = metrics.horizontalAdvance(QStringLiteral("00"));
  m_digitsUniform = true;
  for (char d = '0'; d <= '9' && m_digitsUniform; ++d) {
    const QString digit(QLatin1Char{d});
    m_digitsUniform = metrics.horizontalAdvance(digit) == one &&
                      metrics.horizontalAdvance(digit + QLatin1Char('1')) == two &&
                      metrics.horizontalAdvance(QLatin1Char('1') + digit) == two &&
                      metrics.horizontalAdvance(digit + digit) == two;
  }
  known.DigitsUniform = m_digitsUniform ? 1 : 0;
}

void TPXNumericDisp::ShowValue(const QString& text, const QString& tip) {
  if (text == m_valueShown && tip == m_valueTip) return;
  m_valueShown = text;
  m_valueTip = tip;
  setAccessibleDescription(text);
  // Only the value's own rectangle: caption and frame stay as they are.
  update(m_valueRect);
}

// A new value repaints only its own rectangle: the caption is not laid out
// again for pixels that are clipped away anyway.
void TPXNumericDisp::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  const QRect exposed = event->rect();
  PaintFrame(p);
  if (m_nameRect.intersects(exposed)) PaintLabelText(p, m_nameRect, kNameAlign, m_nameShown, m_qfont, m_textColour);
  if (m_valueRect.intersects(exposed))
    PaintLabelText(p, m_valueRect, kValueAlign, m_valueShown, m_qfont, m_textColour);
}

bool TPXNumericDisp::event(QEvent* e) {
  if (e->type() == QEvent::ToolTip) {
    const auto* help = static_cast<QHelpEvent*>(e);
    const QString& tip = m_valueRect.contains(help->pos()) ? m_valueTip
                         : m_nameRect.contains(help->pos()) ? m_nameTip
                                                            : QString();
    if (tip.isEmpty()) {
      QToolTip::hideText();
      e->ignore();
    } else {
      QToolTip::showText(help->globalPos(), tip, this, m_valueRect.contains(help->pos()) ? m_valueRect : m_nameRect);
    }
    return true;
  }
  return TPXElement::event(e);
}

void TPXNumericDisp::ResetValue() {
  PendingValue = 0;
  PendingIsNumber = true;
  UpdateDisplay();
}

void TPXNumericDisp::UpdateCaption() {
  std::string c;
  if (ShowName && !Denom.empty()) c = Denom + "=";
  if (ShowSource && !Source.empty()) c += Source + "=";
  m_caption = QString::fromStdString(c);
  ElementResize();
}

void TPXNumericDisp::SourceChanged() { UpdateCaption(); }

void TPXNumericDisp::ElementResize() {
  const int fw = FrameWidth;
  const int h = std::max(0, height() - 2 * fw);
  const int room = std::max(0, width() - 2 * fw);
  const QFont& captionFont = m_qfont;
  QString caption = m_caption;
  QString value = m_valueText;
  QString valueTip;
  int tw = TextWidthOf(caption, captionFont);
  const int vw = ValueWidth(value);
  // A display never shows part of a number: the caption gives way first,
  // and a value that does not fit on its own is replaced by the mark.
  if (tw + vw > room) {
    int valueWidth = vw;
    if (vw > room) {
      value = QString::fromLatin1(kOverflowMark);
      valueTip = m_valueText;
      valueWidth = QFontMetrics(m_qfont, this).horizontalAdvance(value);
    }
    caption = ElidedText(caption, captionFont, std::max(0, room - valueWidth));
    tw = TextWidthOf(caption, captionFont);
  }
  m_wholeLayout = caption == m_caption && valueTip.isEmpty();
  const QRect nameRect(fw, fw, std::max(0, tw), h);
  const QRect valueRect(fw + tw, fw, std::max(0, width() - 2 * fw - tw), h);
  const QString nameTip = caption == m_caption ? QString() : m_caption;
  if (caption != m_nameShown || nameTip != m_nameTip || nameRect != m_nameRect || valueRect != m_valueRect) {
    m_nameShown = caption;
    m_nameTip = nameTip;
    setAccessibleName(caption);
    m_nameRect = nameRect;
    m_valueRect = valueRect;
    m_valueShown = value;
    m_valueTip = valueTip;
    setAccessibleDescription(value);
    update();
    return;
  }
  ShowValue(value, valueTip);
}

TPXElement* TPXNumericDisp::Duplicate() { return DuplicateThroughSection(); }

void TPXNumericDisp::SetDecimal(int value) {
  // Digits only reach here from the file and the property row; a negative
  // count from elsewhere would make the cut meaningless. A large count is
  // kept; ValueText bounds the padding it asks for.
  Decimal = std::max(value, 0);
  SetPendingValue(PendingValue);
  UpdateDisplay();
  RefreshEditComp();
}

void TPXNumericDisp::SetFixedDecimal(bool value) {
  FixedDecimal = value;
  UpdateDisplay();
  RefreshEditComp();
}

void TPXNumericDisp::SetUnit(std::string value) {
  Unit = CutText(value, kMaxUnit);
  UpdateDisplay();
  RefreshEditComp();
}

void TPXNumericDisp::SetShowUnit(bool value) {
  ShowUnit = value;
  UpdateDisplay();
  RefreshEditComp();
}

void TPXNumericDisp::SetShowName(bool value) {
  ShowName = value;
  UpdateCaption();
  RefreshEditComp();
}

void TPXNumericDisp::SetShowSource(bool value) {
  ShowSource = value;
  UpdateCaption();
  RefreshEditComp();
}

TPXFont TPXNumericDisp::GetFont() const { return m_font; }

void TPXNumericDisp::SetFont(TPXFont value) {
  // Kept as given, so that what the file and the row hold comes back whole
  // (the platform's size 0, colours above 24 bits).
  m_font = BoundedFont(std::move(value));
  FontChanged();
  ElementResize();
  update();
  RefreshEditComp();
}

TPXElement* CreateNumericDisp(QWidget* sheet) { return new TPXNumericDisp(sheet); }

TFLSet& BuildNumericDispSection(TFileLoad& loader, QWidget* sheet) {
  using T = TPXNumericDisp;
  QPointer<QWidget> guard(sheet);
  TFLSet& set = loader.NewSet("PXNUMERICDISP", [guard]() -> TFLObject* {
    return guard ? CreateNumericDisp(guard) : nullptr;
  });
  set.Add<TFLEString>("denom", &T::GetDenom, &T::SetDenom);
  set.Add<TFLEString>("source", &T::GetSource, &T::SetSource);
  set.Add<TFLEString>("unit", &T::GetUnit, &T::SetUnit);
  AddPlaceEntries<T>(set);
  set.Add<TFLEBool>("showName", &T::GetShowName, &T::SetShowName);
  set.Add<TFLEBool>("showSource", &T::GetShowSource, &T::SetShowSource);
  set.Add<TFLEBool>("showUnit", &T::GetShowUnit, &T::SetShowUnit);
  set.Add<TFLEInteger>("decimal", &T::GetDecimal, &T::SetDecimal);
  set.Add<TFLEBool>("fixedDecimal", &T::GetFixedDecimal, &T::SetFixedDecimal);
  AddFontEntry<T>(set);
  set.Add<TFLEColor>("bckGndColor", &T::GetBckGndColor, &T::SetBckGndColor);
  AddFrameEntries<T>(set);
  SetClassFileLoadSet(T::kKindNumber, &set);
  return set;
}

// ---------------------------------------------------------------------------

void PrepareTextMeasuring() {
  auto& image = measuringImage();
  if (!image) image = std::make_unique<QImage>(1, 1, QImage::Format_RGB32);
}

int TextWidthOf(const QString& Text, const QFont& Font) {
  PrepareTextMeasuring();
  TMeasures& known = measuresOf(Font, 0);
  const auto it = known.Widths.constFind(Text);
  if (it != known.Widths.cend()) return it.value();
  const int width = QFontMetrics(Font, measuringImage().get()).horizontalAdvance(Text);
  if (known.Widths.size() >= kMaxMeasuredTexts) known.Widths.clear();
  known.Widths.insert(Text, width);
  return width;
}

QString ElidedText(const QString& Text, const QFont& Font, int Width) {
  if (TextWidthOf(Text, Font) <= Width) return Text;
  const QString elided = QFontMetrics(Font, measuringImage().get()).elidedText(Text, Qt::ElideRight, Width);
  // Not even the ellipsis fits: nothing rather than a clipped glyph.
  return TextWidthOf(elided, Font) <= Width ? elided : QString();
}

int TextHeightOf(const QFont& Font) {
  PrepareTextMeasuring();
  TMeasures& known = measuresOf(Font, 0);
  if (known.Height < 0) known.Height = QFontMetrics(Font, measuringImage().get()).boundingRect(QStringLiteral("Qg")).height();
  return known.Height;
}

uint32_t ScaleColor(uint32_t C, double F) {
  uint32_t result = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const auto byte = static_cast<double>((C >> shift) & 0xFF);
    result |= static_cast<uint32_t>(std::trunc(byte * F)) << shift;
  }
  return result;
}

namespace {

struct TWeight {
  int Index;
  double Weight;
};

// For every destination pixel the source pixels its span covers, each with
// the share of the span it fills, so that the weights of one span add to 1.
std::vector<std::vector<TWeight>> spanWeights(int srcSize, int dstSize) {
  constexpr double kSnap = 0.000001;
  const double scale = static_cast<double>(srcSize) / dstSize;
  auto snap = [](double v) {
    const double r = std::round(v);
    return std::abs(v - r) < kSnap ? r : v;
  };
  std::vector<std::vector<TWeight>> all(static_cast<std::size_t>(dstSize));
  for (int d = 0; d < dstSize; ++d) {
    const double start = snap(d * scale);
    const double end = std::min(snap((d + 1) * scale), static_cast<double>(srcSize));
    auto& w = all[static_cast<std::size_t>(d)];
    for (int s = static_cast<int>(std::floor(start)); s < srcSize && s < end; ++s) {
      const double cover = std::min(end, s + 1.0) - std::max(start, static_cast<double>(s));
      if (cover > 0) w.push_back({s, cover / scale});
    }
  }
  return all;
}

int channelSum(double v) { return std::clamp(static_cast<int>(std::lround(v)), 0, 255); }

}  // namespace

std::string NumberText(double value, int Decimal, bool Pad) {
  bool ok = false;
  std::string t = RealToText(value, ok);
  // NaN and the infinities have no digits to cut; they are shown as spelt.
  if (ok) t = cutNumberText(t, Decimal, Pad);
  return t;
}

QPixmap KeyedGlyph(const QImage& Picture, int side, uint32_t Transparent) {
  if (side <= 0 || Picture.isNull()) return QPixmap();
  QImage small(side, side, QImage::Format_RGB32);
  ResampleBitmap(Picture, small);
  QImage keyed = small.convertToFormat(QImage::Format_ARGB32);
  const QRgb ground = ToQColor(Transparent).rgb() & 0xFFFFFFu;
  for (int y = 0; y < keyed.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(keyed.scanLine(y));
    for (int x = 0; x < keyed.width(); ++x)
      if ((line[x] & 0xFFFFFFu) == ground) line[x] = 0;
  }
  return QPixmap::fromImage(keyed);
}

void ResampleBitmap(const QImage& Src, QImage& Dst) {
  const int sw = Src.width(), sh = Src.height();
  const int dw = Dst.width(), dh = Dst.height();
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
  const QImage src = Src.convertToFormat(QImage::Format_RGB32);
  const auto cols = spanWeights(sw, dw);
  const auto rows = spanWeights(sh, dh);

  QImage mid(dw, sh, QImage::Format_RGB32);
  for (int y = 0; y < sh; ++y) {
    const auto* in = reinterpret_cast<const QRgb*>(src.constScanLine(y));
    auto* out = reinterpret_cast<QRgb*>(mid.scanLine(y));
    for (int x = 0; x < dw; ++x) {
      double r = 0, g = 0, b = 0;
      for (const TWeight& w : cols[static_cast<std::size_t>(x)]) {
        const QRgb p = in[w.Index];
        r += qRed(p) * w.Weight;
        g += qGreen(p) * w.Weight;
        b += qBlue(p) * w.Weight;
      }
      out[x] = qRgb(channelSum(r), channelSum(g), channelSum(b));
    }
  }

  QImage dst(dw, dh, QImage::Format_RGB32);
  for (int y = 0; y < dh; ++y) {
    auto* out = reinterpret_cast<QRgb*>(dst.scanLine(y));
    for (int x = 0; x < dw; ++x) {
      double r = 0, g = 0, b = 0;
      for (const TWeight& w : rows[static_cast<std::size_t>(y)]) {
        const QRgb p = reinterpret_cast<const QRgb*>(mid.constScanLine(w.Index))[x];
        r += qRed(p) * w.Weight;
        g += qGreen(p) * w.Weight;
        b += qBlue(p) * w.Weight;
      }
      out[x] = qRgb(channelSum(r), channelSum(g), channelSum(b));
    }
  }
  Dst = dst;
}
