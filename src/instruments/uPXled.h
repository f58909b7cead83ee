#pragma once

#include "uPXControls.h"

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

#include <atomic>
#include <cstdint>

// A single lamp: lit in its light colour while the value of its formula is at
// least 0.5, dark otherwise. It does not wait for the refresh pass.
//
// Threads: SetPendingValue runs on a receive thread under DecodeLock. It only
// stores the new state and, unless one is pending already, queues one repaint
// to the GUI thread, which then shows the newest state: a flood of values
// costs one queued call at a time and never touches a widget off the GUI
// thread. Everything else runs on the GUI thread.
//
// One widget paints lamp, frame and caption; the caption shown is its
// property NameLabel and its accessible name.
class TPXled : public TPXElement {
  Q_OBJECT
  Q_PROPERTY(QString NameLabel READ NameLabelText)
 public:
  static constexpr int kKindNumber = 9;
  static constexpr uint32_t kDefaultLedColor = 0x07F113;
  static constexpr uint32_t kCaptionColor = 0x808080;
  static constexpr double kThreshold = 0.5;

  explicit TPXled(QWidget* parent);
  ~TPXled() override;

  void SetPendingValue(double V) override;
  void UpdateCaption() override;
  void SourceChanged() override;
  void ElementResize() override;
  TPXElement* Duplicate() override;

  uint32_t GetLedColor() const { return LedColor; }
  void SetLedColor(uint32_t value);
  bool GetShowDenom() const { return ShowDenom; }
  void SetShowDenom(bool value);
  bool GetShowSource() const { return ShowSource; }
  void SetShowSource(bool value);
  TPXFont GetFont() const { return m_font; }
  void SetFont(TPXFont value);

  // Whether the lamp is lit now, as shown.
  bool Lit() const { return m_shownLit; }
  // A repaint queued by a value and not yet shown.
  bool RepaintPending() const { return m_repaintQueued.load(); }
  // How often the lamp was filled anew.
  int LampShows() const { return m_lampShows; }

  const QString& NameLabelText() const { return m_caption; }
  QRect NameRect() const { return m_nameRect; }
  // The caption's font and colour as drawn.
  const QFont& TextFont() const { return m_qfont; }
  const QColor& TextColour() const { return m_textColour; }

  uint32_t LedColor = kDefaultLedColor;
  uint32_t DarkColor = 0;
  bool ShowSource = false;
  bool ShowDenom = false;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // Fills the lamp for the newest state (GUI thread).
  void ShowLamp();

  TPXFont m_font;
  QFont m_qfont;
  QColor m_textColour;
  QString m_caption;
  QRect m_nameRect;
  std::atomic<bool> m_lit{false};
  std::atomic<bool> m_repaintQueued{false};
  bool m_shownLit = false;
  int m_lampShows = 0;
};

// The lamp's colour while off: each colour byte times 0.1, truncated.
uint32_t DimColor(uint32_t C);

// The creator the palette, the loader and the clipboard use.
TPXElement* CreateLed(QWidget* sheet);

// Builds the class's project-file section "PXLED" in `loader`; its creator
// makes LEDs on `sheet` (none once the sheet is gone).
TFLSet& BuildLedSection(TFileLoad& loader, QWidget* sheet);
