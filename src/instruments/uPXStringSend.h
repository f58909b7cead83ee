#pragma once

#include "uPXControls.h"

#include <QImage>
#include <QRect>
#include <QString>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>

#include <string>

// A text field with a send button: sends the typed text as a string message
// on its output channel ("#5STest12;"). GUI thread only.
//
// The sender paints its frame, the grey area and the caption itself (the
// caption shown is its property NameLabel); only the line edit and the
// button are widgets of their own.
class TPXStringSend : public TPXElement {
  Q_OBJECT
  Q_PROPERTY(QString NameLabel READ NameLabelText)
 public:
  static constexpr int kKindNumber = 6;
  static constexpr uint32_t kAreaGrey = 0x707070;
  // The picture's background, left out of the button face.
  static constexpr uint32_t kArrowGround = 0xDDDDDD;
  // A message holds at most 255 characters; so does the text to send.
  static constexpr int kMaxEditText = 255;
  // Largest side of the button's picture, pixels.
  static constexpr int kMaxGlyph = 1024;

  explicit TPXStringSend(QWidget* parent);
  ~TPXStringSend() override;

  void UpdateCaption() override;
  void SourceChanged() override;
  void ElementResize() override;
  TPXElement* Duplicate() override;

  bool GetShowName() const { return ShowName; }
  void SetShowName(bool value);
  bool GetShowSource() const { return ShowSource; }
  void SetShowSource(bool value);
  uint32_t GetEditBackColor() const { return EditBackColor; }
  void SetEditBackColor(uint32_t value);
  TPXFont GetFont() const { return m_font; }
  void SetFont(TPXFont value);
  std::string GetEditText() const;
  void SetEditText(std::string value);

  void SendButtonClick();

  QString NameLabelText() const { return m_nameShown ? m_caption : QString(); }
  bool NameShown() const { return m_nameShown; }
  QRect NameRect() const { return m_nameRect; }
  // The grey area behind the line edit and the button, drawn by the sender.
  QRect SendAreaRect() const { return m_areaRect; }

  QLineEdit* SendEdit = nullptr;
  QPushButton* SendButton = nullptr;
  bool ShowSource = false;
  bool ShowName = false;
  uint32_t EditBackColor = 0xFFFFFF;
  QImage ArrowPicture;
  QPixmap ArrowGlyph;
  int NameHeight = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  TPXFont m_font;
  QString m_caption;
  QRect m_nameRect;
  QRect m_areaRect;
  bool m_nameShown = false;
  int m_glyphSide = -1;
};

// The built-in picture "ausgang4": two dark grey chevrons pointing right on
// light grey (kArrowGround), 120 x 120 pixels. The main window's manual send
// button shows it too.
QImage OutputArrowPicture();

// The creator the palette, the loader and the clipboard use.
TPXElement* CreateStringSend(QWidget* sheet);

// Builds the class's project-file section "PXSTRINGSEND" in `loader`; its
// creator makes string senders on `sheet` (none once the sheet is gone).
TFLSet& BuildStringSendSection(TFileLoad& loader, QWidget* sheet);
