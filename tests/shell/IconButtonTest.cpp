/*
 * Checks TIconButton's colour states and its picture. Entering switches to the hover colour and
 * saves the previous one in HoverSaveColor; pressing switches to the press colour, lowers the
 * button and saves the hover colour in PressSaveColor; release restores and emits clicked only
 * inside the button. SetAlpha names the colour that SetPicture's scaled work picture turns
 * transparent.
 */
#include "shell/IconButton.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

namespace {

const QColor kSilver(0xC0, 0xC0, 0xC0);
const QColor kHover(0xD2, 0xED, 0xFB);  // $FBEDD2
const QColor kPress(0xC2, 0xE7, 0xFA);  // $FAE7C2

void Enter(QWidget& w) {
  // Synthetic enter and leave events go straight to the widget, so no real pointer is needed.
  QEnterEvent e(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QApplication::sendEvent(&w, &e);
}

void Leave(QWidget& w) {
  QEvent e(QEvent::Leave);
  QApplication::sendEvent(&w, &e);
}

TEST(TIconButton, hoverAndPressColoursComeAndGo) {
  TIconButton button;
  button.resize(29, 29);
  button.show();
  QSignalSpy clicks(&button, &TIconButton::clicked);

  Enter(button);
  EXPECT_EQ(button.Color(), kHover);
  EXPECT_EQ(button.HoverSaveColor, kSilver);

  QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(button.Color(), kPress);
  EXPECT_TRUE(button.Lowered());
  EXPECT_EQ(button.PressSaveColor, kHover);

  QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(button.Color(), kHover);
  EXPECT_FALSE(button.Lowered());
  EXPECT_EQ(clicks.count(), 1);

  Leave(button);
  EXPECT_EQ(button.Color(), kSilver);
  EXPECT_EQ(button.PressSaveColor, kSilver);
}

TEST(TIconButton, releaseOutsideIsNoClick) {
  TIconButton button;
  button.resize(29, 29);
  button.show();
  QSignalSpy clicks(&button, &TIconButton::clicked);
  QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(10, 10));
  // x = 60 lies outside the 29-pixel width.
  QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(60, 10));
  EXPECT_EQ(clicks.count(), 0);
  // The button was never entered, so release leaves silver rather than the hover colour.
  EXPECT_EQ(button.Color(), kSilver);
}

TEST(TIconButton, workPictureIsScaledAndKeyedOnAlpha) {
  QPixmap picture(10, 10);
  picture.fill(kSilver);
  {
    QPainter p(&picture);
    p.fillRect(0, 0, 5, 10, Qt::blue);
  }
  TIconButton button;
  button.SetAlpha(kSilver);
  button.SetPicture(picture);
  button.resize(29, 29);
  button.show();
  const QImage work = button.WorkPicture().toImage();
  // A 29 × 29 button leaves a 27 × 27 picture; x = 2 lies in the blue half, x = 24 in the keyed
  // silver half.
  ASSERT_EQ(work.size(), QSize(27, 27));
  EXPECT_EQ(qAlpha(work.pixel(2, 13)), 255);
  EXPECT_EQ(QColor(work.pixel(2, 13)), QColor(Qt::blue));
  EXPECT_EQ(qAlpha(work.pixel(24, 13)), 0);

  // Drawn at (1,1) over the background: the keyed part shows the button colour.
  const QImage shot = button.grab().toImage();
  // Offset by (1,1): shot (25,14) is work (24,13), and shot (3,14) is work (2,13).
  EXPECT_EQ(QColor(shot.pixel(25, 14)), kSilver);
  EXPECT_EQ(QColor(shot.pixel(3, 14)), QColor(Qt::blue));
}

}  // namespace
