#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

class TTabBar;

// One mode tab of the bar; it has two looks and is sized by the bar.
class TTabElement : public QWidget {
  Q_OBJECT
 public:
  explicit TTabElement(TTabBar* bar);

  // Repaints both looks for the tab's normal size (Wt x Ht).
  void PaintPictures(int Wt, int Ht);

  int32_t Index = 0;
  bool Active = false;
  QString Caption;
  QPixmap InactivePicture;
  QPixmap ActivePicture;

  std::function<void(TTabElement*)> OnClick;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool m_pressed = false;
};

// The mode tabs of the main window. The bar paints everything itself so the
// selected tab can grow over its neighbours and open towards the page below.
class TTabBar : public QWidget {
  Q_OBJECT
 public:
  TTabBar(QWidget* Owner, int Count);

  // Places the tabs from TabWidths and Captions and paints their pictures.
  void Layout();
  // Selects by program; always reports the change, even for the selected tab.
  void Select(int I);

  void SetColor(const QColor& color);
  QColor Color() const { return m_color; }

  std::vector<TTabElement*> Tabs;  // owned as child widgets
  std::vector<int32_t> TabWidths;
  std::vector<QString> Captions;
  std::function<void(TTabBar*)> OnChange;
  int32_t Selected = 0;
  const int32_t TabCount;
  std::vector<int32_t> TabLefts;
  QPixmap BarPicture;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void PaintBarPicture();
  void TabClick(TTabElement* tab);
  void SelectionSteps(int newIndex);
  void SetNormalBounds(int i);
  void SetActiveBounds(int i);

  QColor m_color;
};
