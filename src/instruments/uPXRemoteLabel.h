#pragma once

#include "uPXControls.h"

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

#include <string>

// Shows the text a device sends on one channel as a string message.
//
// Threads: the receive thread leaves the text in PendingText under
// DecodeLock (SetPendingText); the refresh pass shows it under the same lock.
// ResetValue takes the lock itself, since it writes the pending text.
//
// One widget paints frame and text; the text shown is its property
// ValueLabel and its accessible description.
class TPXRemoteLabel : public TPXElement {
  Q_OBJECT
  Q_PROPERTY(QString ValueLabel READ ValueLabelText)
 public:
  static constexpr int kKindNumber = 5;
  static constexpr int kFontSize = 12;
  static constexpr const char* kEmptyText = QT_TRANSLATE_NOOP("TPXRemoteLabel", "leer");

  explicit TPXRemoteLabel(QWidget* parent);
  ~TPXRemoteLabel() override;

  void UpdateDisplay() override;
  void ResetValue() override;
  void UpdateCaption() override;
  void ElementResize() override;
  TPXElement* Duplicate() override;

  TPXFont GetFont() const { return m_font; }
  void SetFont(TPXFont value);

  const QString& ValueLabelText() const { return m_text; }
  QRect ValueRect() const { return m_valueRect; }
  const QFont& TextFont() const { return m_qfont; }
  const QColor& TextColour() const { return m_textColour; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void ShowText(const std::string& text);
  TPXFont m_font;
  QFont m_qfont;
  QColor m_textColour;
  QString m_text;
  QRect m_valueRect;
};

// The creator the palette, the loader and the clipboard use.
TPXElement* CreateRemoteLabel(QWidget* sheet);

// Builds the class's project-file section "PXREMOTELABEL" in `loader`; its
// creator makes labels on `sheet` (none once the sheet is gone).
TFLSet& BuildRemoteLabelSection(TFileLoad& loader, QWidget* sheet);
