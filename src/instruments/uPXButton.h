#pragma once

#include "uPXControls.h"

#include <QPushButton>

#include <string_view>

// The push buttons of the senders. The style paints a button's face through
// an image of the whole button, which for a button of the largest size a
// project allows would take gigabytes; above kMaxStylePixels the face is
// painted here, plainly and only where exposed, so one button never costs
// more than a few MB whatever its size.
class TBoundedButton : public QPushButton {
  Q_OBJECT
 public:
  static constexpr qint64 kMaxStylePixels = 1024 * 1024;
  using QPushButton::QPushButton;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A push button that sends the number 1 on its output channel when clicked;
// in on/off mode it sends 1 when pressed down and 0 when released, so a
// device can follow how long it is held. The instrument paints its frame
// itself; only the button B1 is a widget of its own. GUI thread only.
class TPXButton : public TPXElement {
  Q_OBJECT
 public:
  static constexpr int kKindNumber = 8;
  static constexpr uint32_t kFaceGrey = 0x707070;

  explicit TPXButton(QWidget* parent);
  ~TPXButton() override;

  void UpdateCaption() override;
  void SourceChanged() override;
  void ElementResize() override;
  TPXElement* Duplicate() override;

  bool GetShowDenom() const { return ShowDenom; }
  void SetShowDenom(bool value);
  bool GetShowSource() const { return ShowSource; }
  void SetShowSource(bool value);
  bool GetDoubleNotify() const { return DoubleNotify; }
  void SetDoubleNotify(bool value);
  TPXFont GetFont() const { return m_font; }
  void SetFont(TPXFont value);

  void B1MouseClick();
  void B1MouseDown();
  void B1MouseUp();

  QPushButton* B1 = nullptr;
  bool ShowSource = false;
  bool ShowDenom = false;
  bool DoubleNotify = false;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  TPXFont m_font;
};

// What a sender did with one message.
enum class TSendResult { NotConnected, NoChannel, TooLong, NotSent, Sent };

// The send step the push button and the string sender share: not connected
// (yellow flash, nothing sent), no valid output channel (red flash, nothing
// sent), a message longer than one may be (TTerminal::FitsMessage: red
// flash, nothing sent, never a cut message), or the message "#", the first
// output channel and `payload` handed to the connection control: green when
// it took the message, yellow when a port refused it (its send queue full).
// The flash runs along the top of `sender`.
TSendResult SendOnOutputChannel(TPXElement& sender, std::string_view payload);

// The creator the palette, the loader and the clipboard use.
TPXElement* CreateButton(QWidget* sheet);

// Builds the class's project-file section "PXBUTTON" in `loader`; its creator
// makes buttons on `sheet` (none once the sheet is gone).
TFLSet& BuildButtonSection(TFileLoad& loader, QWidget* sheet);
