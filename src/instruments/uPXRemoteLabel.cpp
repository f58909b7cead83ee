/*
 * Shows the text a device sends on its text channel, wrapped and centred inside the frame. The
 * constructor seeds the shown text and PendingText with the translated placeholder, and both
 * UpdateDisplay and ResetValue go through ShowText, which repaints only the value rectangle and
 * only when the text differs. ElementResize keeps that rectangle equal to the area inside the
 * frame. BuildRemoteLabelSection registers the entries a project file saves for each label.
 */
#include "uPXRemoteLabel.h"

#include <QPainter>
#include <QPointer>

#include <algorithm>

TPXRemoteLabel::TPXRemoteLabel(QWidget* parent) : TPXElement(parent, true) {
  KindNumber = kKindNumber;
  ClassTag = "PXRemoteLabel";
  InputKind = kInputTextChannel;
  PXFileLoadSet = ClassFileLoadSet(kKindNumber);
  resize(200, 50);
  m_text = tr(kEmptyText);
  m_font.Name = QStringLiteral("default");
  m_font.Size = kFontSize;
  m_font.Color = kDefaultFontColor;
  m_qfont = m_font.ToQFont();
  m_textColour = LabelTextColour(m_font);
  ElementResize();
  // PendingText gets the very text m_text already holds, so the first UpdateDisplay finds nothing
  // new and paints nothing extra.
  PendingText = m_text.toStdString();
  Displays = true;
  UpdateDisplay();
  FinishCreate();
}

// Out of the receive path before this class's part goes.
TPXRemoteLabel::~TPXRemoteLabel() { LeaveReceivePath(); }

void TPXRemoteLabel::ShowText(const std::string& text) {
  const QString shown = QString::fromStdString(text);
  // UpdateDisplay runs on every refresh pass; returning on an equal text keeps those passes from
  // repainting.
  if (m_text == shown) return;
  m_text = shown;
  setAccessibleDescription(shown);
  update(m_valueRect);
}

// A device's text is shown as it came, never read as markup, wrapped at
// word boundaries.
void TPXRemoteLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  PaintFrame(p);
  PaintLabelText(p, m_valueRect, Qt::AlignCenter | Qt::TextWordWrap, m_text, m_qfont, m_textColour);
}

// Changed stays set: the text is put on the label again at every pass, as a
// text that arrives between two passes does not clear it either.
void TPXRemoteLabel::UpdateDisplay() {
  if (!PendingIsNumber) ShowText(PendingText);
}

void TPXRemoteLabel::ResetValue() {
  std::string text;
  bool isNumber = false;
  // The translated placeholder is built before the lock is taken, so the lock covers only the
  // write and the two reads.
  const std::string empty = tr(kEmptyText).toStdString();
  {
    // The write to PendingText and the reads of it and PendingIsNumber happen under one lock;
    // ShowText then works on the copies after the lock is gone.
    const auto lock = LockReceivePath();
    PendingText.assign(empty);
    text = PendingText;
    isNumber = PendingIsNumber;
  }
  if (!isNumber) ShowText(text);
}

// No caption: Denom and Source are kept in the file, but paintEvent draws only frame and text.
void TPXRemoteLabel::UpdateCaption() {}

void TPXRemoteLabel::ElementResize() {
  const int fw = FrameWidth;
  const QRect area(fw, fw, std::max(0, width() - 2 * fw), std::max(0, height() - 2 * fw));
  // An unchanged area returns early, so a move or a resize to the same size causes no repaint.
  if (area == m_valueRect) return;
  m_valueRect = area;
  update();
}

TPXElement* TPXRemoteLabel::Duplicate() { return DuplicateThroughSection(); }

void TPXRemoteLabel::SetFont(TPXFont value) {
  m_font = BoundedFont(std::move(value));
  m_qfont = m_font.ToQFont();
  m_textColour = LabelTextColour(m_font);
  update(m_valueRect);
  RefreshEditComp();
}

TPXElement* CreateRemoteLabel(QWidget* sheet) { return new TPXRemoteLabel(sheet); }

TFLSet& BuildRemoteLabelSection(TFileLoad& loader, QWidget* sheet) {
  using T = TPXRemoteLabel;
  // The QPointer turns null once the sheet is destroyed, and the creator then returns nullptr
  // instead of a label with a dangling parent.
  QPointer<QWidget> guard(sheet);
  TFLSet& set = loader.NewSet("PXREMOTELABEL", [guard]() -> TFLObject* {
    return guard ? CreateRemoteLabel(guard) : nullptr;
  });
  set.Add<TFLEString>("denom", &T::GetDenom, &T::SetDenom);
  set.Add<TFLEString>("source", &T::GetSource, &T::SetSource);
  AddPlaceEntries<T>(set);
  AddFontEntry<T>(set);
  set.Add<TFLEColor>("bckGndColor", &T::GetBckGndColor, &T::SetBckGndColor);
  AddFrameEntries<T>(set);
  SetClassFileLoadSet(T::kKindNumber, &set);
  return set;
}
