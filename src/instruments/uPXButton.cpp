#include "uPXButton.h"

#include "protocol/uTerminal.h"
#include "shell/uSendAnim.h"

#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <string>

namespace {

// All senders flash a 6-pixel block along their whole width.
constexpr int kFlashHeight = 6;

}  // namespace

TSendResult SendOnOutputChannel(TPXElement& sender, std::string_view payload) {
  if (!IsConnected()) {
    TAnim::Create(&sender, TAnim::kYellow, kFlashHeight, sender.width());
    return TSendResult::NotConnected;
  }
  if (!sender.SourceValid || sender.SourceChannels.Count() == 0) {
    TAnim::Create(&sender, TAnim::kRed, kFlashHeight, sender.width());
    return TSendResult::NoChannel;
  }
  std::string message = "#";
  message += std::to_string(sender.SourceChannels[0]);
  message += payload;
  if (!TTerminal::FitsMessage(message)) {
    TAnim::Create(&sender, TAnim::kRed, kFlashHeight, sender.width());
    return TSendResult::TooLong;
  }
  const bool accepted = SendText(message);
  TAnim::Create(&sender, accepted ? TAnim::kGreen : TAnim::kYellow, kFlashHeight, sender.width());
  return accepted ? TSendResult::Sent : TSendResult::NotSent;
}

void TBoundedButton::paintEvent(QPaintEvent* event) {
  if (static_cast<qint64>(width()) * height() <= kMaxStylePixels) {
    QPushButton::paintEvent(event);
    return;
  }
  QPainter p(this);
  const QPalette& pal = palette();
  const QRect all = rect();
  p.fillRect(event->rect(), pal.color(isDown() ? QPalette::Mid : QPalette::Button));
  p.setPen(pal.color(QPalette::Shadow));
  p.drawRect(all.adjusted(0, 0, -1, -1));
  if (!icon().isNull()) {
    const QSize side = iconSize();
    const QRect place(all.center() - QPoint(side.width() / 2, side.height() / 2), side);
    if (place.intersects(event->rect())) icon().paint(&p, place);
  }
  if (!text().isEmpty()) {
    p.setPen(pal.color(QPalette::ButtonText));
    p.setFont(font());
    // The caption's own extent around the centre, so a huge button lays out
    // a line of text, not a rectangle the size of the button.
    const QFontMetrics metrics(font());
    QRect caption = metrics.boundingRect(text());
    caption.moveCenter(all.center());
    if (caption.intersects(event->rect())) p.drawText(caption, Qt::AlignCenter | Qt::TextShowMnemonic, text());
  }
}

TPXButton::TPXButton(QWidget* parent) : TPXElement(parent, true) {
  KindNumber = kKindNumber;
  ClassTag = "PXButton";
  InputKind = kInputOutputChannel;
  PXFileLoadSet = ClassFileLoadSet(kKindNumber);
  resize(100, 50);
  B1 = new TBoundedButton(tr("Start"), this);
  B1->setObjectName(QStringLiteral("B1"));
  B1->setGeometry(6, 6, width() - 12, height() - 12);
  connect(B1, &QPushButton::clicked, this, &TPXButton::B1MouseClick);
  // Press and release are the mouse's own: a key that works the button is
  // a click, never a press of the on/off mode.
  B1->installEventFilter(this);
  m_font.Name = QStringLiteral("default");
  m_font.Size = 0;
  m_font.Color = kDefaultFontColor;
  ApplyFont(B1, m_font);
  SetFrameBrushColor(kFaceGrey);
  ElementResize();
  Displays = false;
  FinishCreate();
}

TPXButton::~TPXButton() { LeaveReceivePath(); }

// The frame is the instrument's own picture; B1 lies on top of it.
void TPXButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  PaintFrame(p);
}

bool TPXButton::eventFilter(QObject* watched, QEvent* event) {
  if (watched == B1) {
    const QEvent::Type type = event->type();
    // Any mouse button works the on/off mode. With several held, the first
    // press sends 1 and the last release 0, so the device sees one press.
    // A quick second press arrives as a double click; it is a press all the same.
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->buttons() == mouse->button()) B1MouseDown();
    } else if (type == QEvent::MouseButtonRelease) {
      if (static_cast<QMouseEvent*>(event)->buttons() == Qt::NoButton) B1MouseUp();
    }
  }
  return TPXElement::eventFilter(watched, event);
}

void TPXButton::B1MouseClick() {
  if (!DoubleNotify) SendOnOutputChannel(*this, "F1;");
}

void TPXButton::B1MouseDown() {
  if (DoubleNotify) SendOnOutputChannel(*this, "F1;");
}

void TPXButton::B1MouseUp() {
  if (DoubleNotify) SendOnOutputChannel(*this, "F0;");
}

void TPXButton::UpdateCaption() {
  std::string c;
  if (ShowDenom && ShowSource) {
    c = Denom + " =" + Source;
  } else if (ShowDenom) {
    c = Denom;
  } else if (ShowSource) {
    c = "=" + Source;
  }
  B1->setText(QString::fromStdString(c));
}

void TPXButton::SourceChanged() { UpdateCaption(); }

void TPXButton::ElementResize() {
  if (!B1) return;
  const int f = FrameWidth;
  B1->setGeometry(f - 1, f - 1, std::max(0, width() - 2 * f + 2), std::max(0, height() - 2 * f + 2));
}

TPXElement* TPXButton::Duplicate() { return DuplicateThroughSection(); }

void TPXButton::SetShowDenom(bool value) {
  ShowDenom = value;
  UpdateCaption();
  RefreshEditComp();
}

void TPXButton::SetShowSource(bool value) {
  ShowSource = value;
  UpdateCaption();
  RefreshEditComp();
}

void TPXButton::SetDoubleNotify(bool value) {
  DoubleNotify = value;
  RefreshEditComp();
}

void TPXButton::SetFont(TPXFont value) {
  m_font = BoundedFont(std::move(value));
  ApplyFont(B1, m_font);
  RefreshEditComp();
}

TPXElement* CreateButton(QWidget* sheet) { return new TPXButton(sheet); }

TFLSet& BuildButtonSection(TFileLoad& loader, QWidget* sheet) {
  using T = TPXButton;
  QPointer<QWidget> guard(sheet);
  TFLSet& set = loader.NewSet("PXBUTTON", [guard]() -> TFLObject* { return guard ? CreateButton(guard) : nullptr; });
  set.Add<TFLEString>("denom", &T::GetDenom, &T::SetDenom);
  set.Add<TFLEString>("source", &T::GetSource, &T::SetSource);
  set.Add<TFLEBool>("showDenom", &T::GetShowDenom, &T::SetShowDenom);
  set.Add<TFLEBool>("showSource", &T::GetShowSource, &T::SetShowSource);
  AddPlaceEntries<T>(set);
  set.Add<TFLEBool>("doubleNotify", &T::GetDoubleNotify, &T::SetDoubleNotify);
  AddFontEntry<T>(set);
  AddFrameEntries<T>(set);
  SetClassFileLoadSet(T::kKindNumber, &set);
  return set;
}
