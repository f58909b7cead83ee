#pragma once

#include <QWidget>

#include <cstdint>

class QAction;
class QMenu;
class QScrollArea;
class TEditPanel;

// The scroll box's content: parent of every instrument and of the editing
// layer. It grows with its instruments so that the scroll bars reach them,
// and keeps the editing layer over its whole area.
class TSheetArea : public QWidget {
  Q_OBJECT
 public:
  explicit TSheetArea(QWidget* parent);

  // The area is as large as the instruments need, at least the viewport.
  void updateExtent();

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // One full measure for all the moves of one turn of the event loop.
  void scheduleExtent();

  bool m_extentPending = false;
};

// The sheet on which all instruments live, in run mode and in edit mode.
class TRunSheet : public QWidget {
  Q_OBJECT
 public:
  static constexpr uint32_t kRunColour = 0xE9DCD1;
  static constexpr uint32_t kEditColour = 0xD2EAEC;

  explicit TRunSheet(QWidget* parent = nullptr);
  ~TRunSheet() override;

  QWidget* SheetArea() const { return m_sheetArea; }
  // Hides or shows the scroll box with every instrument in it, as while a
  // dashboard is taken down or opened.
  void SetInstrumentsVisible(bool visible);
  TEditPanel* EditPanel() const { return m_editPanel; }

  void SetRunColour() { SetSheetColour(kRunColour); }
  void SetEditColour() { SetSheetColour(kEditColour); }
  void SetSheetColour(uint32_t colour);
  uint32_t SheetColour() const { return m_colour; }

  // Key presses anywhere inside the sheet reach this first while the editing
  // layer exists.
  void FormKeyDown(int& Key, Qt::KeyboardModifiers Shift);

  QScrollArea* ScrollBox1 = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QAction* MenuItem_ToFront = nullptr;
  QAction* MenuItem_ToBack = nullptr;
  QAction* MenuItem_Line1 = nullptr;
  QAction* MenuItem_Copy = nullptr;
  QAction* MenuItem_Paste = nullptr;
  // Arranging several marked instruments.
  QMenu* MenuAlign = nullptr;
  QAction* MenuItem_AlignLeft = nullptr;
  QAction* MenuItem_AlignRight = nullptr;
  QAction* MenuItem_AlignTop = nullptr;
  QAction* MenuItem_AlignBottom = nullptr;
  QAction* MenuItem_AlignHCentre = nullptr;
  QAction* MenuItem_AlignVCentre = nullptr;
  QMenu* MenuDistribute = nullptr;
  QAction* MenuItem_DistributeH = nullptr;
  QAction* MenuItem_DistributeV = nullptr;
  QAction* MenuItem_SameWidth = nullptr;
  QAction* MenuItem_SameHeight = nullptr;
  QAction* MenuItem_SameSize = nullptr;
  QMenu* PopupMenu2 = nullptr;
  QAction* MenuItem_Paste1 = nullptr;
  // In both menus: "Rückgängig: <Schritt>" and "Wiederholen: <Schritt>".
  QAction* MenuItem_Undo = nullptr;
  QAction* MenuItem_Redo = nullptr;

  // Lets the menu offer only what the number of marked instruments allows.
  void PrepareArrangeMenu(int marked);

 public slots:
  void MenuItem_ToFrontClick();
  void MenuItem_ToBackClick();
  void MenuItem_CopyClick();
  void MenuItem_PasteClick();
  void MenuItem_UndoClick();
  void MenuItem_RedoClick();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class TEditPanel;
  void SetEditPanel(TEditPanel* panel);

  TSheetArea* m_sheetArea = nullptr;
  TEditPanel* m_editPanel = nullptr;
  uint32_t m_colour = kEditColour;
};
