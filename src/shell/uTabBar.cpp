/*
 * Draws and switches the mode tabs. The bar paints its background into BarPicture on each resize
 * or colour change. Each tab keeps two pictures, a framed gradient for its normal look and a
 * larger white one without a bottom line for its selected look, and Layout repaints them at the
 * widths in TabWidths. Selecting moves the old tab back to its normal bounds, then grows the new
 * one by two pixels on each side and four upward, raises it, and reports the change through
 * OnChange.
 */
#include "uTabBar.h"

#include "uShellColor.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

constexpr uint32_t kEdgeColor = 0x8F8F8F;

void DrawCaption(QPainter& p, const QPixmap& picture, const QString& caption, const QFont& font) {
  p.setFont(font);
  p.setPen(Qt::black);
  const QFontMetrics fm(font);
  // Centres the caption: x comes from its advance, y from the line height, and the text is drawn
  // at the baseline.
  const int x = (picture.width() - fm.horizontalAdvance(caption)) / 2;
  const int y = (picture.height() - fm.height()) / 2;
  p.drawText(x, y + fm.ascent(), caption);
}

}  // namespace

TTabElement::TTabElement(TTabBar* bar) : QWidget(bar) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TTabElement::PaintPictures(int Wt, int Ht) {
  if (Wt <= 0 || Ht <= 0) {
    InactivePicture = QPixmap();
    ActivePicture = QPixmap();
    return;
  }
  InactivePicture = QPixmap(Wt, Ht);
  {
    QPainter p(&InactivePicture);
    p.fillRect(0, 0, Wt, Ht, Qt::white);
    p.setPen(BgrColor(kEdgeColor));
    p.drawRect(0, 0, Wt - 1, Ht - 1);
    // A soft vertical gradient: quick fall over the top rows, slow below.
    // The lower divisor is kept at least 1 so that very low tabs still paint.
    const int lowerSpan = std::max(1, Ht - 13);
    for (int y = 2; y <= Ht - 2; ++y) {
      int g;
      // With Ht 25 the rows run from 245 at y=2 to 221 at y=10, then from 220 down to 205 at y=23.
      if (y <= 10) {
        g = 245 + ((y - 2) * (-24)) / 8;
      } else {
        g = 220 + ((y - 11) * (-15)) / lowerSpan;
      }
      g = std::clamp(g, 0, 255);
      p.setPen(QColor(g, g, g));
      if (Wt - 2 >= 1) p.drawLine(1, y, Wt - 2, y);
    }
    DrawCaption(p, InactivePicture, Caption, font());
  }
  // Four pixels larger each way, to match SetActiveBounds; the bottom edge is left open so the tab
  // opens towards the page below.
  ActivePicture = QPixmap(Wt + 4, Ht + 4);
  {
    QPainter p(&ActivePicture);
    const int aw = Wt + 4;
    const int ah = Ht + 4;
    p.fillRect(0, 0, aw, ah, Qt::white);
    p.setPen(BgrColor(kEdgeColor));
    p.drawLine(0, 0, 0, ah - 1);
    p.drawLine(0, 0, aw - 1, 0);
    p.drawLine(aw - 1, 0, aw - 1, ah - 1);
    DrawCaption(p, ActivePicture, Caption, font());
  }
  update();
}

void TTabElement::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QPixmap& picture = Active ? ActivePicture : InactivePicture;
  // A tab of zero size has null pictures and paints plain white.
  if (picture.isNull()) {
    p.fillRect(rect(), Qt::white);
  } else {
    p.drawPixmap(0, 0, picture);
  }
}

void TTabElement::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) m_pressed = true;
  event->accept();
}

void TTabElement::mouseReleaseEvent(QMouseEvent* event) {
  // A click needs a left press and a left release inside the tab; releasing after dragging out of
  // the tab cancels it.
  const bool click = m_pressed && event->button() == Qt::LeftButton &&
                     rect().contains(event->position().toPoint());
  m_pressed = false;
  event->accept();
  if (click && OnClick) OnClick(this);
}

TTabBar::TTabBar(QWidget* Owner, int Count)
    : QWidget(Owner), TabCount(std::max(0, Count)), m_color(BgrColor(0xC0C0C0)) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  TabWidths.assign(TabCount, 0);
  Captions.assign(TabCount, QString());
  TabLefts.assign(TabCount, 0);
  Tabs.reserve(TabCount);
  for (int i = 0; i < TabCount; ++i) {
    auto* tab = new TTabElement(this);
    tab->Index = i;
    // The pictures are painted at the tab's initial size; Layout repaints them once widths and
    // captions are set.
    tab->PaintPictures(tab->width(), tab->height());
    tab->show();
    Tabs.push_back(tab);
  }
}

void TTabBar::SetColor(const QColor& color) {
  m_color = color;
  PaintBarPicture();
}

void TTabBar::PaintBarPicture() {
  const int W = width();
  const int H = height();
  if (W <= 0 || H <= 0) {
    BarPicture = QPixmap();
    return;
  }
  BarPicture = QPixmap(W, H);
  QPainter p(&BarPicture);
  p.fillRect(0, 0, W, H, m_color);
  p.setPen(BgrColor(kEdgeColor));
  p.drawLine(0, H - 1, W - 1, H - 1);
  update();
}

void TTabBar::resizeEvent(QResizeEvent*) { PaintBarPicture(); }

void TTabBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (BarPicture.isNull()) {
    p.fillRect(rect(), m_color);
  } else {
    p.drawPixmap(0, 0, BarPicture);
  }
}

void TTabBar::SetNormalBounds(int i) {
  Tabs[i]->setGeometry(TabLefts[i], 4, TabWidths[i], height() - 4);
}

void TTabBar::SetActiveBounds(int i) {
  Tabs[i]->setGeometry(TabLefts[i] - 2, 0, TabWidths[i] + 4, height());
  // The grown tab covers its neighbours' edges.
  Tabs[i]->raise();
}

void TTabBar::Layout() {
  const int H = height();
  for (int i = 0; i < TabCount; ++i) {
    // Tabs sit one pixel apart, starting at x=2: widths 80 and 90 give lefts of 2 and 83.
    TabLefts[i] = (i == 0) ? 2 : TabLefts[i - 1] + TabWidths[i - 1] + 1;
  }
  for (int i = 0; i < TabCount; ++i) {
    TTabElement* tab = Tabs[i];
    tab->Index = i;
    tab->Caption = Captions[i];
    tab->OnClick = [this](TTabElement* t) { TabClick(t); };
    tab->Active = false;
    SetNormalBounds(i);
    tab->PaintPictures(TabWidths[i], H - 4);
  }
  // An out-of-range Selected leaves every tab in its normal look.
  if (Selected >= 0 && Selected < TabCount) {
    Tabs[Selected]->Active = true;
    SetActiveBounds(Selected);
  }
}

void TTabBar::SelectionSteps(int newIndex) {
  // Only a valid old index is restored; the caller must already have checked newIndex.
  if (Selected >= 0 && Selected < TabCount) {
    TTabElement* old = Tabs[Selected];
    old->hide();
    old->Active = false;
    SetNormalBounds(Selected);
    old->show();
  }
  Selected = newIndex;
  TTabElement* now = Tabs[Selected];
  now->hide();
  now->Active = true;
  SetActiveBounds(Selected);
  now->show();
}

void TTabBar::Select(int I) {
  if (I < 0 || I >= TabCount) return;
  SelectionSteps(I);
  if (OnChange) OnChange(this);
}

void TTabBar::TabClick(TTabElement* tab) {
  // Clicking the tab that is already selected does nothing, unlike Select, which always reports.
  if (tab->Index == Selected) return;
  SelectionSteps(tab->Index);
  if (OnChange) OnChange(this);
}
