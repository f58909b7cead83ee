#pragma once

#include "uPXControls.h"

#include <QFont>
#include <QImage>
#include <QLabel>
#include <QString>

#include <cstdint>
#include <string>


// Shows the value of its input formula as text, with an optional caption
// (name and formula) before it and a unit after it.
class TPXNumericDisp : public TPXElement {
  Q_OBJECT
 public:
  static constexpr int kKindNumber = 2;
  static constexpr std::size_t kMaxUnit = 10;
  static constexpr int kFontSize = 16;
  // RealToText never writes more fraction digits than this (15 significant
  // digits from 0.0001 on); more could only append zeros without end.
  static constexpr int kMaxDecimal = 20;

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

  QLabel* ValueLabel = nullptr;
  QLabel* NameLabel = nullptr;
  int Decimal = 2;
  bool FixedDecimal = false;
  std::string Unit;
  bool ShowName = false;
  bool ShowUnit = false;
  bool ShowSource = false;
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
// Height of "Qg" in Font.
int TextHeightOf(const QFont& Font);
// Each of red, green and blue times F (0 <= F < 1), truncated.
uint32_t ScaleColor(uint32_t C, double F);
// Area-averaging resize of Src into Dst, whose size is already set.
void ResampleBitmap(const QImage& Src, QImage& Dst);
