#pragma once

#include "instruments/uPXControls.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

class TEditPanel;
class TRunSheet;

// An instrument's picture on the editing layer: all mouse input of edit mode
// lands here, never on the instrument itself.
class TEditComp : public QWidget {
  Q_OBJECT
 public:
  TEditComp(TEditPanel* panel, TPXElement* element);
  ~TEditComp() override;

  // Takes the instrument's bounds and paints it anew.
  void Refresh();

  TPXElement* Element() const { return m_element; }
  // The picture as it is painted now (for checks; painting does not keep one).
  QImage Picture() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  TEditPanel* m_panel;
  QPointer<TPXElement> m_element;
};

// The 2-pixel outline just outside a marked picture.
class TMarkFrame : public QWidget {
  Q_OBJECT
 public:
  static constexpr uint32_t kColour = 0xCFC45A;
  static constexpr int kRing = 2;
  explicit TMarkFrame(QWidget* parent);
  // Places the frame around the given picture bounds and cuts out its inside.
  void Surround(const QRect& pictureBounds);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The editing layer: covers the sheet in edit mode and shows the pictures.
class TEditPanel : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMaxMarks = 100;
  static constexpr int kDragThreshold = 5;
  static constexpr int kGrid = 10;

  // Lies over the sheet's area; installs the instruments' hooks and the
  // sheet's key preview.
  explicit TEditPanel(TRunSheet* sheet);
  ~TEditPanel() override;

  bool EditModeActive() const { return m_editModeActive; }
  void SetEditMode(bool Active);

  void MarkComp(TEditComp* Comp);
  void ClearMarks();
  void RedrawMarks();
  void DeleteMarked();
  void CopyMarked();
  // Copy of the picture the context menu was opened on.
  void CopyPopupTarget();
  // Paste: the clipboard yields an instrument, which makes its own copy.
  void Paste();
  void ToFront();
  void ToBack();
  void RefreshAll();
  // Key is set to 0 when the key was used.
  void HandleKey(int& Key, Qt::KeyboardModifiers Shift);

  void BkgroundMouseDown(Qt::MouseButton Button);
  void BkgroundMouseUp(Qt::MouseButton Button, const QPoint& globalPos);
  void EditMouseDown(TEditComp* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, const QPoint& Pos);
  void EditMouseMove(QWidget* Sender, const QPoint& Pos);
  void EditMouseUp(TEditComp* Sender, Qt::MouseButton Button, const QPoint& Pos);

  int QtyMarked() const { return static_cast<int>(m_marked.size()); }
  // Marked pictures in marking order.
  const std::vector<TEditComp*>& MarkedComps() const { return m_marked; }
  const std::vector<TMarkFrame*>& MarkFrames() const { return m_frames; }
  TEditComp* PopupTarget() const { return m_popupTarget; }
  const std::vector<TEditComp*>& EditComponentsList() const { return m_comps; }
  TRunSheet* Sheet() const { return m_sheet; }

  // Filled by the clipboard and the property panel when they exist.
  void SetCopyHook(std::function<void(TPXElement*)> copy) { m_copy = std::move(copy); }
  void SetPasteHook(std::function<TPXElement*()> paste) { m_paste = std::move(paste); }
  void SetListingHooks(std::function<void(TPXElement*)> show, std::function<void()> hide);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  friend class TEditComp;
  void Register(TEditComp* comp);
  void Unregister(TEditComp* comp);
  void ShowListing(TPXElement* element);
  void HideListing();
  void CopyElement(TPXElement* element);
  void MoveMarkedInstruments();

  TRunSheet* m_sheet;
  bool m_editModeActive = false;
  std::vector<TEditComp*> m_comps;
  std::vector<TEditComp*> m_marked;
  std::vector<TMarkFrame*> m_frames;
  QPointer<TEditComp> m_popupTarget;
  bool m_leftDown = false;
  bool m_rightDown = false;
  bool m_moved = false;
  QPoint m_lastPos;
  std::function<void(TPXElement*)> m_copy;
  std::function<TPXElement*()> m_paste;
  std::function<void(TPXElement*)> m_showListing;
  std::function<void()> m_hideListing;
};

// The one editing layer, or nullptr before it is made.
TEditPanel* EditPanel();
