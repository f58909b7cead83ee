/*
 * A flat tool-bar button drawn by hand. Its picture is scaled to the widget less a one-pixel
 * border, with every pixel of the Alpha colour made transparent. The fill colour changes on hover
 * and press, and the saved colours bring back the one before. A click is emitted only when a left
 * press is released inside the button.
 */
#include "IconButton.h"

#include "uShellColor.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr uint32_t kHoverColor = 0xFBEDD2;
constexpr uint32_t kPressColor = 0xFAE7C2;
}  // namespace

TIconButton::TIconButton(QWidget* parent)
    : QWidget(parent), m_alpha(BgrColor(0xC0C0C0)), m_color(BgrColor(0xC0C0C0)) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_Hover);
  HoverSaveColor = m_color;
  PressSaveColor = m_color;
}

void TIconButton::SetAlpha(const QColor& alpha) {
  m_alpha = alpha;
  RebuildWorkPicture();
}

void TIconButton::SetPicture(const QPixmap& picture) {
  m_picture = picture;
  RebuildWorkPicture();
}

void TIconButton::SetColor(const QColor& color) {
  m_color = color;
  update();
}

void TIconButton::RebuildWorkPicture() {
  // The work picture is 2 pixels smaller in each direction, leaving the one-pixel border the
  // lowered bevel is drawn on: a 40 by 30 widget gives a 38 by 28 picture.
  const int w = width() - 2;
  const int h = height() - 2;
  if (m_picture.isNull() || w <= 0 || h <= 0) {
    m_workPicture = QPixmap();
    update();
    return;
  }
  // Nearest-pixel scaling keeps the Alpha colour exact, so it can be keyed out.
  QImage image = m_picture.toImage()
                     .scaled(w, h, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                     .convertToFormat(QImage::Format_ARGB32);
  // Only the RGB bits are compared, so neither colour's alpha channel keeps a pixel from being
  // keyed out. A matched pixel becomes 0, fully transparent.
  const QRgb key = m_alpha.rgb() & 0xFFFFFFu;
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      if ((line[x] & 0xFFFFFFu) == key) line[x] = 0;
    }
  }
  m_workPicture = QPixmap::fromImage(image);
  update();
}

void TIconButton::resizeEvent(QResizeEvent*) { RebuildWorkPicture(); }

void TIconButton::paintEvent(QPaintEvent*) {
  // Rebuilt here as well when the work picture's size differs from the widget less the border, so
  // painting never shows a picture of a stale size.
  if (!m_picture.isNull() && m_workPicture.size() != size() - QSize(2, 2)) RebuildWorkPicture();
  QPainter p(this);
  p.fillRect(rect(), m_color);
  if (m_lowered) {
    // Sunken outer bevel: shadow top-left, light bottom-right.
    p.setPen(QColor(0x80, 0x80, 0x80));
    p.drawLine(0, 0, width() - 1, 0);
    p.drawLine(0, 0, 0, height() - 1);
    p.setPen(Qt::white);
    p.drawLine(0, height() - 1, width() - 1, height() - 1);
    p.drawLine(width() - 1, 0, width() - 1, height() - 1);
  }
  if (!m_workPicture.isNull()) p.drawPixmap(1, 1, m_workPicture);
}

void TIconButton::enterEvent(QEnterEvent*) {
  HoverSaveColor = m_color;
  SetColor(BgrColor(kHoverColor));
}

void TIconButton::leaveEvent(QEvent*) {
  SetColor(HoverSaveColor);
  PressSaveColor = HoverSaveColor;
}

void TIconButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  m_pressed = true;
  m_lowered = true;
  PressSaveColor = m_color;
  SetColor(BgrColor(kPressColor));
  event->accept();
}

void TIconButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  // A press released outside the button only restores the colour and emits nothing.
  const bool click = m_pressed && rect().contains(event->position().toPoint());
  m_pressed = false;
  m_lowered = false;
  SetColor(PressSaveColor);
  event->accept();
  if (click) emit clicked();
}
