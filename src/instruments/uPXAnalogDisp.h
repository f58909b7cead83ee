#pragma once

#include "uPXControls.h"

#include <QImage>
#include <QStringList>
#include <QRect>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QPainter;

// The scale and the needle of the analog gauge: a horizontal linear scale over
// the middle three quarters of its area, main and sub-division marks, and a
// vertical needle under the marks.
//
// Not a widget: the instrument that owns it paints it into its own area
// (geometry, in the owner's coordinates). The marks are kept in a picture
// that only a new size, mark setting, mark colour or pixel density redraws; the
// background and the needle are drawn under it on every paint, so a new value
// repaints only the needle's old and new strip. An area too large for a
// picture paints the exposed part directly. GUI thread only.
class TAnalogDisp {
 public:
  // Pictures above this many pixels are not kept.
  static constexpr qint64 kMaxPicturePixels = 4 * 1024 * 1024;
  // Widest pen a mark or the needle is drawn with, pixels.
  static constexpr int kMaxPenWidth = 10000;

  // `owner` (may be null) is the widget the scale lies on and asks to repaint.
  explicit TAnalogDisp(QWidget* owner);

  // Stores the value and asks the owner to repaint the needle's old and new
  // strip, once however many values come before the paint.
  void SetValue(double value);
  // Paints the whole scale with its top left corner at the painter's origin
  // (for tests and pictures); NaN in Value becomes MinScale first.
  void PaintTo(QPainter& painter);
  // Paints the part `clip` (scale coordinates) with the scale's top left
  // corner at the painter's origin.
  void PaintTo(QPainter& painter, const QRect& clip);
  // Paints what of `exposed` (owner coordinates) falls on the scale.
  void PaintOn(QPainter& painter, const QRect& exposed);
  // Repaints the whole scale (settings).
  void Repaint();

  QRect geometry() const { return m_geometry; }
  void setGeometry(const QRect& geometry);
  void setGeometry(int x, int y, int w, int h) { setGeometry(QRect(x, y, w, h)); }
  void resize(int w, int h) { setGeometry(QRect(m_geometry.topLeft(), QSize(w, h))); }
  int x() const { return m_geometry.x(); }
  int y() const { return m_geometry.y(); }
  int width() const { return m_geometry.width(); }
  int height() const { return m_geometry.height(); }
  QSize size() const { return m_geometry.size(); }
  QRect rect() const { return QRect(QPoint(0, 0), m_geometry.size()); }

  // The columns the needle at `value` can touch, full height, in scale
  // coordinates.
  QRect NeedleRect(double value) const;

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

  // How often the scale was painted (any part of it).
  int PaintCount() const { return m_paintCount; }
  // How often the picture of the marks was drawn.
  int MarksDrawCount() const { return m_marksDrawCount; }

 private:
  void PaintNeedle(QPainter& p, int H);
  void PaintMarks(QPainter& p, const QRect& clip, int W, int H);
  bool EnsureMarks(qreal dpr);

  // What the picture of the marks was drawn from.
  struct TMarksKey {
    QSize Size;
    qreal Dpr = 0;
    int Spacing = 0;
    int Subspacing = 0;
    double Thickness = 0;
    double SubThickness = 0;
    uint32_t ScaleColor = 0;
    bool operator==(const TMarksKey&) const = default;
  };

  QWidget* m_owner = nullptr;
  QRect m_geometry;
  QImage m_marks;
  TMarksKey m_marksKey;
  bool m_marksValid = false;
  int m_paintCount = 0;
  int m_marksDrawCount = 0;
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
// One widget: the instrument paints frame, caption, value labels and the
// scale (Gauge) itself. The caption shown is the property NameLabel (empty
// while hidden), the labels shown the property ScaleLabels, the value the
// needle shows the property Gauge.
class TPXAnalogDisp : public TPXElement {
  Q_OBJECT
  Q_PROPERTY(QString NameLabel READ NameLabelText)
  Q_PROPERTY(QStringList ScaleLabels READ ShownScaleLabels)
  Q_PROPERTY(double Gauge READ GaugeValue)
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
  double GaugeValue() const { return Gauge->Value; }

  std::unique_ptr<TAnalogDisp> Gauge;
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
