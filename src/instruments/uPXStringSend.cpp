/*
 * Gives a line edit and a square send button that put typed text on the instrument's output
 * channel. A button click and Return or Enter in the edit, caught by the event filter, both call
 * SendButtonClick, which frames the edit's UTF-8 text between "S" and ";". UpdateCaption sets the
 * caption and NameHeight and then calls ElementResize, which places the caption line, the grey
 * area below it, the edit and the button. ElementResize also picks the button's arrow glyph,
 * resampled from one shared drawing and kept in a static map by glyph side, so senders of equal
 * size reuse one pixmap.
 */
#include "uPXStringSend.h"

#include "uPXButton.h"
#include "uPXNumericDisp.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <map>

namespace {

// The arrow is drawn once at this size and resampled down to each glyph side.
constexpr int kPictureSize = 120;
// The picture the last shared glyph was made from.
qint64 s_lastPicture = 0;

}  // namespace

// The ground is filled with kArrowGround so that KeyedGlyph can make exactly that colour
// transparent; the two chevrons lie well inside the square.
QImage OutputArrowPicture() {
  QImage img(kPictureSize, kPictureSize, QImage::Format_RGB32);
  img.fill(ToQColor(TPXStringSend::kArrowGround));
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(QPen(QColor(0x50, 0x50, 0x50), 16, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
  p.drawPolyline(QPolygonF({QPointF(22, 22), QPointF(58, 60), QPointF(22, 98)}));
  p.drawPolyline(QPolygonF({QPointF(60, 22), QPointF(96, 60), QPointF(60, 98)}));
  return img;
}

TPXStringSend::TPXStringSend(QWidget* parent) : TPXElement(parent, true) {
  KindNumber = kKindNumber;
  ClassTag = "PXStringSend";
  InputKind = kInputOutputChannel;
  PXFileLoadSet = ClassFileLoadSet(kKindNumber);
  resize(200, 50);
  // One drawing shared by every sender.
  static const QImage s_picture = OutputArrowPicture();
  // Every sender copies the same static image, so all of them share one cache key and the glyph
  // map in ElementResize stays valid from one sender to the next.
  ArrowPicture = s_picture;
  SendButton = new TBoundedButton(this);
  SendButton->setObjectName(QStringLiteral("SendButton"));
  // These first geometries are replaced by ElementResize at the end of the constructor.
  SendButton->setGeometry(8, 8, width() - 16, height() - 16);
  connect(SendButton, &QPushButton::clicked, this, &TPXStringSend::SendButtonClick);
  SendEdit = new QLineEdit(this);
  SendEdit->setObjectName(QStringLiteral("SendEdit"));
  SendEdit->setGeometry(8, 8, width() - 16, height() - 16);
  // SetEditText cuts to the same kMaxEditText, so loaded and typed text have one bound.
  SendEdit->setMaxLength(kMaxEditText);
  SendEdit->installEventFilter(this);
  EditBackColor = FromQColor(QApplication::palette(SendEdit).color(QPalette::Base));
  m_font.Name = QStringLiteral("default");
  m_font.Size = 0;
  m_font.Color = kDefaultFontColor;
  ApplyFont(SendEdit, m_font);
  ElementResize();
  Displays = false;
  FinishCreate();
}

TPXStringSend::~TPXStringSend() { LeaveReceivePath(); }

bool TPXStringSend::eventFilter(QObject* watched, QEvent* event) {
  if (watched == SendEdit && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Return and Enter send and are consumed, so the edit itself never receives them; all other
    // keys go to the base filter.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      SendButtonClick();
      return true;
    }
  }
  return TPXElement::eventFilter(watched, event);
}

void TPXStringSend::SendButtonClick() {
  // The text goes out as typed: neither checked nor escaped, ";" included.
  const QByteArray text = SendEdit->text().toUtf8();
  // Typing ab sends "Sab;".
  std::string payload = "S";
  payload.append(text.constData(), static_cast<std::size_t>(text.size()));
  payload += ';';
  SendOnOutputChannel(*this, payload);
}

void TPXStringSend::UpdateCaption() {
  std::string c;
  if (ShowName && !Denom.empty()) c = Denom + " ";
  if (ShowSource && !Source.empty()) c += "=> " + Source;
  m_caption = QString::fromStdString(c);
  // Either flag alone reserves the caption line, even when Denom and Source are both empty.
  m_nameShown = ShowName || ShowSource;
  // The height comes from the widget's font(), the font the caption is painted in, not from
  // m_font.
  NameHeight = m_nameShown ? TextHeightOf(font()) : 0;
  setAccessibleName(NameLabelText());
  ElementResize();
  update();
}

// Frame, the area behind edit and button, and the caption in the sender's
// own font and text colour; edit and button paint themselves on top.
void TPXStringSend::paintEvent(QPaintEvent*) {
  QPainter p(this);
  PaintFrame(p);
  if (m_areaRect.width() > 0 && m_areaRect.height() > 0) TFrameShape::Paint(p, m_areaRect, kAreaGrey, kAreaGrey, 1);
  if (m_nameShown)
    PaintLabelText(p, m_nameRect, Qt::AlignLeft | Qt::AlignVCenter, m_caption, font(),
                   palette().color(QPalette::WindowText));
}

void TPXStringSend::SourceChanged() { UpdateCaption(); }

void TPXStringSend::ElementResize() {
  // Returns until both the edit and the button exist.
  if (!SendEdit || !SendButton) return;
  const int F = FrameWidth;
  const int W = width();
  const int H = height();
  const int N = NameHeight;
  m_nameRect = QRect(F + 6, F + 3, std::max(0, W - 2 * F - 6), std::max(0, N));
  // With a caption the area starts below it: F=2, N=16, H=50 gives top 23 and height 50-23-2=25.
  const int areaTop = N > 0 ? F + N + 5 : F;
  const int areaHeight = N > 0 ? H - (F + N + 5) - F : H - 2 * F;
  m_areaRect = QRect(F, areaTop, std::max(0, W - 2 * F), std::max(0, areaHeight));
  update();
  const QRect A = m_areaRect;
  // The edit leaves room on the right for the square button: W=200, H=50, F=2 and no caption give
  // area 196x46, an edit 149 wide, and a button of side 48 at x=151.
  SendEdit->setGeometry(F + 1, A.top() + 1, std::max(0, A.width() - A.height() - 1), std::max(0, A.height() - 2));
  const int side = A.height() + 2;
  SendButton->setGeometry(SendEdit->width() + F, A.top() - 1, side, side);
  // A huge instrument keeps a picture of bounded size in the middle of its button.
  const int glyph = std::clamp(side - 4, 0, kMaxGlyph);
  // An unchanged glyph side keeps the current icon.
  if (glyph == m_glyphSide) return;
  m_glyphSide = glyph;
  // Senders of one size share the glyph: a project of many of them would
  // otherwise resample the same picture for each. A few sizes are kept, as
  // every loaded sender passes through the new sender's size before its own.
  static std::map<int, QPixmap> s_glyphs;
  // A different picture makes every kept glyph stale, so the map is emptied and the new key
  // recorded.
  if (ArrowPicture.cacheKey() != s_lastPicture) {
    s_glyphs.clear();
    s_lastPicture = ArrowPicture.cacheKey();
  }
  auto found = s_glyphs.find(glyph);
  if (found == s_glyphs.end()) {
    constexpr std::size_t kKeptSizes = 8;
    // Once eight sizes are kept, the whole map is dropped before the new size is added.
    if (s_glyphs.size() >= kKeptSizes) s_glyphs.clear();
    found = s_glyphs.emplace(glyph, KeyedGlyph(ArrowPicture, glyph, kArrowGround)).first;
  }
  ArrowGlyph = found->second;
  SendButton->setIcon(QIcon(ArrowGlyph));
  SendButton->setIconSize(QSize(glyph, glyph));
}

TPXElement* TPXStringSend::Duplicate() { return DuplicateThroughSection(); }

void TPXStringSend::SetShowName(bool value) {
  ShowName = value;
  UpdateCaption();
  RefreshEditComp();
}

void TPXStringSend::SetShowSource(bool value) {
  ShowSource = value;
  UpdateCaption();
  RefreshEditComp();
}

void TPXStringSend::SetEditBackColor(uint32_t value) {
  EditBackColor = value;
  QPalette pal = SendEdit->palette();
  // kDefaultFontColor stands for the platform's own base colour rather than a colour of its own.
  pal.setColor(QPalette::Base, value == kDefaultFontColor ? QApplication::palette(SendEdit).color(QPalette::Base)
                                                          : ToQColor(value));
  SendEdit->setPalette(pal);
  RefreshEditComp();
}

void TPXStringSend::SetFont(TPXFont value) {
  m_font = BoundedFont(std::move(value));
  ApplyFont(SendEdit, m_font);
  RefreshEditComp();
}

std::string TPXStringSend::GetEditText() const { return SendEdit->text().toStdString(); }

void TPXStringSend::SetEditText(std::string value) {
  SendEdit->setText(QString::fromStdString(CutText(value, kMaxEditText)));
  RefreshEditComp();
}

TPXElement* CreateStringSend(QWidget* sheet) { return new TPXStringSend(sheet); }

TFLSet& BuildStringSendSection(TFileLoad& loader, QWidget* sheet) {
  using T = TPXStringSend;
  QPointer<QWidget> guard(sheet);
  // A null guard means the sheet is gone, and the creator then makes no sender.
  TFLSet& set = loader.NewSet("PXSTRINGSEND", [guard]() -> TFLObject* {
    return guard ? CreateStringSend(guard) : nullptr;
  });
  set.Add<TFLEString>("denom", &T::GetDenom, &T::SetDenom);
  set.Add<TFLEString>("source", &T::GetSource, &T::SetSource);
  set.Add<TFLEBool>("showName", &T::GetShowName, &T::SetShowName);
  set.Add<TFLEBool>("showSource", &T::GetShowSource, &T::SetShowSource);
  AddPlaceEntries<T>(set);
  AddFontEntry<T>(set);
  set.Add<TFLEColor>("bckGndColor", &T::GetBckGndColor, &T::SetBckGndColor);
  set.Add<TFLEColor>("editBackColor", &T::GetEditBackColor, &T::SetEditBackColor);
  AddFrameEntries<T>(set);
  set.Add<TFLEString>("edittext", &T::GetEditText, &T::SetEditText);
  SetClassFileLoadSet(T::kKindNumber, &set);
  return set;
}
