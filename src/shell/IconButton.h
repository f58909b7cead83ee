#pragma once

#include <QColor>
#include <QPixmap>
#include <QWidget>

// The flat picture buttons of the tool bar: they light up under the mouse
// and darken while pressed, with no frame otherwise.
class TIconButton : public QWidget {
  Q_OBJECT
 public:
  explicit TIconButton(QWidget* parent = nullptr);

  // The picture colour drawn transparent.
  void SetAlpha(const QColor& alpha);
  QColor Alpha() const { return m_alpha; }
  void SetPicture(const QPixmap& picture);
  const QPixmap& Picture() const { return m_picture; }
  const QPixmap& WorkPicture() const { return m_workPicture; }

  void SetColor(const QColor& color);
  QColor Color() const { return m_color; }
  bool Lowered() const { return m_lowered; }

  QColor HoverSaveColor;
  QColor PressSaveColor;

 signals:
  void clicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void RebuildWorkPicture();

  QColor m_alpha;
  QPixmap m_picture;
  QPixmap m_workPicture;
  QColor m_color;
  bool m_lowered = false;
  bool m_pressed = false;
};
