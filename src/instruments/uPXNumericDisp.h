#pragma once

#include "uPXControls.h"

#include <QFont>
#include <QImage>
#include <QColor>
#include <QRect>
#include <QPixmap>
#include <QString>

#include <cstdint>
#include <string>


// Shows the value of its input formula as text, with an optional caption
// (name and formula) before it and a unit after it.
//
// One widget paints frame, caption and value; the texts shown are its
// properties ValueLabel and NameLabel (with their tooltips, the whole text
// where less is shown), and its accessible name and description.
class TPXNumericDisp : public TPXElement {
  Q_OBJECT
  Q_PROPERTY(QString ValueLabel READ ValueLabelText)
  Q_PROPERTY(QString ValueLabelToolTip READ ValueLabelToolTip)
  Q_PROPERTY(QString NameLabel READ NameLabelText)
  Q_PROPERTY(QString NameLabelToolTip READ NameLabelToolTip)
 public:
  static constexpr int kKindNumber = 2;
  static constexpr std::size_t kMaxUnit = 10;
  static constexpr int kFontSize = 16;
  // Fixed decimals pad the value with at most this many zeros. RealToText
  // never writes more fraction digits than 19 (15 significant digits from
  // 0.0001 on), so cutting is the same for any larger Decimal; padding
  // further would only fill memory with zeros nobody can see.
  static constexpr int kMaxShownDecimal = 64;
  // Shown in place of a value too wide for the display, as spreadsheets do;
  // the value itself is then the label's tooltip.
  static constexpr const char* kOverflowMark = "###";

  explicit TPXNumericDisp(QWidget* parent);
  ~TPXNumericDisp() override;

  void UpdateDisplay() override;
  void ResetValue() override;
  void UpdateCaption() override;
  void SourceChanged() override;
  void ElementResize() override;
  TPXElement* Duplicate() override;

  int GetDecimal() const { return Decimal; }
  void SetDecimal(int value);
  bool GetFixedDecimal() const { return FixedDecimal; }
  void SetFixedDecimal(bool value);
  std::string GetUnit() const { return Unit; }
  void SetUnit(std::string value);
  bool GetShowName() const { return ShowName; }
  void SetShowName(bool value);
  bool GetShowUnit() const { return ShowUnit; }
  void SetShowUnit(bool value);
  bool GetShowSource() const { return ShowSource; }
  void SetShowSource(bool value);
  TPXFont GetFont() const;
  void SetFont(TPXFont value);

  // The text UpdateDisplay shows for a value; false when there is none.
  [[nodiscard]] bool ValueText(double value, QString& text) const;
  // The whole texts, whatever room the labels leave them.
  const QString& ShownValue() const { return m_valueText; }
  const QString& Caption() const { return m_caption; }
  // What is shown now, and where (instrument coordinates).
  const QString& ValueLabelText() const { return m_valueShown; }
  const QString& ValueLabelToolTip() const { return m_valueTip; }
  const QString& NameLabelText() const { return m_nameShown; }
  const QString& NameLabelToolTip() const { return m_nameTip; }
  QRect ValueRect() const { return m_valueRect; }
  QRect NameRect() const { return m_nameRect; }
  // The font both texts are drawn in, and their colour.
  const QFont& TextFont() const { return m_qfont; }
  const QColor& TextColour() const { return m_textColour; }
  // How often a value's width was measured, for checks of the fit cache.
  int ValueMeasures() const { return m_valueMeasures; }

  int Decimal = 2;
  bool FixedDecimal = false;
  std::string Unit;
  bool ShowName = false;
  bool ShowUnit = false;
  bool ShowSource = false;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  // Width of a value text in the display's font. Digits share one advance
  // in the usual faces, so a text of the same length with its other
  // characters in the same places is just as wide: that is kept, and only
  // other texts are measured.
  int ValueWidth(const QString& text);
  void FontChanged();
  void ShowValue(const QString& text, const QString& tip);

  TPXFont m_font;
  QFont m_qfont;
  QColor m_textColour;
  QString m_valueText = QStringLiteral("0,00");
  QString m_caption;
  QString m_valueShown;
  QString m_valueTip;
  QString m_nameShown;
  QString m_nameTip;
  QRect m_valueRect;
  QRect m_nameRect;
  // Fit cache: the text last measured and its width, valid for m_qfont.
  QString m_measuredText;
  int m_measuredWidth = 0;
  bool m_digitsUniform = false;
  int m_valueMeasures = 0;
  // Caption and value are both shown whole; only then may a new value that
  // fits go into the value label without a new layout.
  bool m_wholeLayout = true;
};

// The creator the palette, the loader and the clipboard use.
TPXElement* CreateNumericDisp(QWidget* sheet);

// Builds the class's project-file section "PXNUMERICDISP" in `loader`; its
// creator makes displays on `sheet` (none once the sheet is gone). Every
// display made afterwards refers to the section.
TFLSet& BuildNumericDispSection(TFileLoad& loader, QWidget* sheet);

// Shared drawing helpers of the instruments.

// Creates the off-screen image all text measuring is done on; the first
// measurement makes it too if start-up has not.
void PrepareTextMeasuring();
int TextWidthOf(const QString& Text, const QFont& Font);
// Text cut at its end with "…" to at most Width pixels (measured as
// TextWidthOf does); empty when not even the ellipsis fits.
QString ElidedText(const QString& Text, const QFont& Font, int Width);
// Height of "Qg" in Font.
int TextHeightOf(const QFont& Font);
// Each of red, green and blue times F (0 <= F < 1), truncated.
uint32_t ScaleColor(uint32_t C, double F);
// Area-averaging resize of Src into Dst, whose size is already set.
void ResampleBitmap(const QImage& Src, QImage& Dst);
// A button picture: Picture resampled to a side x side square with the
// colour Transparent left out.
QPixmap KeyedGlyph(const QImage& Picture, int side, uint32_t Transparent);
// The text of a shown number: RealToText cut to at most Decimal fraction
// digits (padded with Pad); an exponent stays whole. NaN and the infinities
// are spelt out. Empty when there is nothing to show.
std::string NumberText(double value, int Decimal, bool Pad);
