#include "uPXled.h"

#include "uPXNumericDisp.h"

#include <QMetaObject>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>

uint32_t DimColor(uint32_t C) { return ScaleColor(C, 0.1); }

TPXled::TPXled(QWidget* parent) : TPXElement(parent, true) {
  KindNumber = kKindNumber;
  ClassTag = "PXLed";
  InputKind = kInputFormula;
  PXFileLoadSet = ClassFileLoadSet(kKindNumber);
  resize(50, 50);
  LedColor = kDefaultLedColor;
  DarkColor = DimColor(LedColor);
  SetFrameBrushColor(DarkColor);
  m_font.Name = QStringLiteral("default");
  m_font.Size = 0;
  m_font.Color = kCaptionColor;
  m_qfont = m_font.ToQFont();
  m_textColour = LabelTextColour(m_font);
  ElementResize();
  Displays = false;
  FinishCreate();
}

// Out of the receive path first: once it returns no decode can queue a
// repaint any more, and the queued ones die with the object.
TPXled::~TPXled() { LeaveReceivePath(); }

void TPXled::SetPendingValue(double V) {
  TPXElement::SetPendingValue(V);
  // NaN compares false: a value that is not a number leaves the lamp dark.
  const bool lit = V >= kThreshold;
  // Only a change of state needs the GUI thread: a flood of values on one
  // side of the threshold hands nothing over and allocates nothing.
  if (m_lit.exchange(lit) == lit) return;
  if (!m_repaintQueued.exchange(true)) {
    QMetaObject::invokeMethod(
        this,
        [this] {
          // Cleared before the state is read: a value stored meanwhile queues
          // its own repaint instead of being lost.
          m_repaintQueued.store(false);
          ShowLamp();
        },
        Qt::QueuedConnection);
  }
}

void TPXled::ShowLamp() {
  ++m_lampShows;
  m_shownLit = m_lit.load();
  SetFrameBrushColor(m_shownLit ? LedColor : DarkColor);
  RefreshEditComp();
}

void TPXled::UpdateCaption() {
  std::string c;
  if (ShowDenom && ShowSource) {
    c = Denom + "=" + Source;
  } else if (ShowDenom) {
    c = Denom;
  } else if (ShowSource) {
    c = "=" + Source;
  }
  const QString caption = QString::fromStdString(c);
  if (caption == m_caption) return;
  m_caption = caption;
  setAccessibleName(caption);
  update(m_nameRect);
}

void TPXled::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  PaintFrame(p);
  if (m_nameRect.intersects(event->rect()))
    PaintLabelText(p, m_nameRect, Qt::AlignCenter, m_caption, m_qfont, m_textColour);
}

void TPXled::SourceChanged() { UpdateCaption(); }

void TPXled::ElementResize() {
  const int fw = FrameWidth;
  const QRect area(fw, fw, std::max(0, width() - 2 * fw), std::max(0, height() - 2 * fw));
  if (area == m_nameRect) return;
  m_nameRect = area;
  update();
}

TPXElement* TPXled::Duplicate() { return DuplicateThroughSection(); }

void TPXled::SetLedColor(uint32_t value) {
  LedColor = value;
  DarkColor = DimColor(LedColor);
  SetPendingValue(PendingValue);
  // The setter runs on the GUI thread: the new colour shows at once.
  ShowLamp();
  RefreshEditComp();
}

void TPXled::SetShowDenom(bool value) {
  ShowDenom = value;
  UpdateCaption();
  RefreshEditComp();
}

void TPXled::SetShowSource(bool value) {
  ShowSource = value;
  UpdateCaption();
  RefreshEditComp();
}

void TPXled::SetFont(TPXFont value) {
  m_font = BoundedFont(std::move(value));
  m_qfont = m_font.ToQFont();
  m_textColour = LabelTextColour(m_font);
  update(m_nameRect);
  RefreshEditComp();
}

TPXElement* CreateLed(QWidget* sheet) { return new TPXled(sheet); }

TFLSet& BuildLedSection(TFileLoad& loader, QWidget* sheet) {
  using T = TPXled;
  QPointer<QWidget> guard(sheet);
  TFLSet& set = loader.NewSet("PXLED", [guard]() -> TFLObject* { return guard ? CreateLed(guard) : nullptr; });
  set.Add<TFLEString>("denom", &T::GetDenom, &T::SetDenom);
  set.Add<TFLEString>("source", &T::GetSource, &T::SetSource);
  set.Add<TFLEBool>("showDenom", &T::GetShowDenom, &T::SetShowDenom);
  set.Add<TFLEBool>("showSource", &T::GetShowSource, &T::SetShowSource);
  AddPlaceEntries<T>(set);
  set.Add<TFLEColor>("ledColor", &T::GetLedColor, &T::SetLedColor);
  AddFontEntry<T>(set);
  AddFrameEntries<T>(set);
  SetClassFileLoadSet(T::kKindNumber, &set);
  return set;
}
