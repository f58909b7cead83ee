#pragma once

#include "uPXControls.h"

#include <QImage>
#include <QStringList>
#include <QRect>
#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

class QPainter;

// The scale and the needle of the analog gauge: a horizontal linear scale over
// the middle three quarters of the control, main and sub-division marks, and
// a vertical needle under the marks.
//
// It paints through an off-screen picture that only a new value or a setting
// invalidates, so exposing or copying the control costs no drawing; a control
// too large for a picture paints the exposed part directly. GUI thread only.
class TAnalogDisp : public QWidget {
  Q_OBJECT
 public:
  // Pictures above this many pixels are not kept.
  static constexpr qint64 kMaxPicturePixels = 4 * 1024 * 1024;
  // Widest pen a mark or the needle is drawn with, pixels.
  static constexpr int kMaxPenWidth = 10000;

  explicit TAnalogDisp(QWidget* parent);

  // Stores the value; the control is painted later, once however many
  // values come before that.
  void SetValue(double value);
  // Paints the whole control into `painter` as Paint does (for tests and
  // pictures); NaN in Value becomes MinScale first.
  void PaintTo(QPainter& painter);
  // Drops the picture and paints again at the next chance (settings).
  void Repaint();

  double MinScale = 0;
  double MaxScale = 100.0;
  double Value = 0;
  int Spacing = 4;
  int Subspacing = 5;
  double Thickness = 3.0;
  double SubThickness = 2.0;
  uint32_t ScaleBckGndColor = 0xFFFFFF;
  uint32_t ScaleColor = 0x000000;
  uint32_t NeedleColor = 0x0000FF;

  // How often the scale was drawn (a picture made or an exposed part painted).
  int PaintCount() const { return m_paintCount; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Draws what lies in `clip` (control coordinates) of the scale and needle.
  void Paint(QPainter& p, const QRect& clip);

  QImage m_picture;
  bool m_pictureValid = false;
  int m_paintCount = 0;
};

// One value label under a main mark of the gauge.
struct TScaleLabel {
  QString Text;
  QRect Geometry;  // instrument coordinates
  bool Shown = false;
};

// Shows one number as a needle on a horizontal scale, with an optional
// caption (name, unit, formula) above it and value labels under its main
// marks.
//
// The instrument paints frame, caption and value labels itself; only the
// scale (Gauge), which repaints with every value, is a widget of its own. The
// caption shown is the property NameLabel (empty while hidden), the labels
// shown the property ScaleLabels.
class TPXAnalogDisp : public TPXElement {
  Q_OBJECT
  Q_PROPERTY(QString NameLabel READ NameLabelText)
  Q_PROPERTY(QStringList ScaleLabels READ ShownScaleLabels)
 public:
  static constexpr int kKindNumber = 1;
  static constexpr std::size_t kMaxUnit = 10;
  // Beyond any readable scale; bounds the labels and marks a setting can ask for.
  static constexpr int kMaxSpacing = 1000;
  static constexpr int kMaxSubspacing = 1000;
  static constexpr double kMaxThickness = 1000.0;

  explicit TPXAnalogDisp(QWidget* parent);
  ~TPXAnalogDisp() override;

  void UpdateDisplay() override;
  void ResetValue() override;
  void UpdateCaption() override;
  void SourceChanged() override;
  void ElementResize() override;
  TPXElement* Duplicate() override;

  std::string GetUnit() const { return Unit; }
  void SetUnit(std::string value);
  bool GetShowName() const { return ShowName; }
  void SetShowName(bool value);
  bool GetShowUnit() const { return ShowUnit; }
  void SetShowUnit(bool value);
  bool GetShowSource() const { return ShowSource; }
  void SetShowSource(bool value);
  bool GetScaleLabeling() const { return ScaleLabeling; }
  void SetScaleLabeling(bool value);
  int GetDecimal() const { return Decimal; }
  void SetDecimal(int value);
  double GetMinScale() const { return Gauge->MinScale; }
  void SetMinScale(double value);
  double GetMaxScale() const { return Gauge->MaxScale; }
  void SetMaxScale(double value);
  int GetSpacing() const { return Gauge->Spacing; }
  void SetSpacing(int value);
  int GetSubspacing() const { return Gauge->Subspacing; }
  void SetSubspacing(int value);
  double GetThickness() const { return Gauge->Thickness; }
  void SetThickness(double value);
  double GetSubThickness() const { return Gauge->SubThickness; }
  void SetSubThickness(double value);
  uint32_t GetScaleBckGndColor() const { return Gauge->ScaleBckGndColor; }
  void SetScaleBckGndColor(uint32_t value);
  uint32_t GetScaleColor() const { return Gauge->ScaleColor; }
  void SetScaleColor(uint32_t value);
  uint32_t GetNeedleColor() const { return Gauge->NeedleColor; }
  void SetNeedleColor(uint32_t value);

  void RebuildScaleLabels();
  void PlaceScaleLabels();

  QString NameLabelText() const { return m_nameShown ? m_nameText : QString(); }
  bool NameShown() const { return m_nameShown; }
  QRect NameRect() const { return m_nameRect; }
  QStringList ShownScaleLabels() const;

  TAnalogDisp* Gauge = nullptr;
  int NameHeight = 0;
  std::string Unit;
  bool ShowName = false;
  bool ShowUnit = false;
  bool ShowSource = false;
  bool ScaleLabeling = false;
  int LabelTop = 0;
  int ScaleLabelHeight = 0;
  std::vector<TScaleLabel> ScaleLabels;
  int ScaleLabelCount = 0;
  int Decimal = 2;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString m_nameText = QStringLiteral("name");
  QRect m_nameRect;
  bool m_nameShown = false;
};

// The creator the palette, the loader and the clipboard use.
TPXElement* CreateAnalogDisp(QWidget* sheet);

// Builds the class's project-file section "PXANALOGDISP" in `loader`; its
// creator makes gauges on `sheet` (none once the sheet is gone).
TFLSet& BuildAnalogDispSection(TFileLoad& loader, QWidget* sheet);
