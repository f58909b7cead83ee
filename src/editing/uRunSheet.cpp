#include "uRunSheet.h"

#include "instruments/uPXControls.h"
#include "uEditMode.h"

#include <QApplication>
#include <QChildEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

TSheetArea::TSheetArea(QWidget* parent) : QWidget(parent) {
  setObjectName("SheetArea");
  setAutoFillBackground(true);
}

bool TSheetArea::event(QEvent* event) {
  if (event->type() == QEvent::ChildAdded) {
    QObject* child = static_cast<QChildEvent*>(event)->child();
    if (child->isWidgetType()) child->installEventFilter(this);
  } else if (event->type() == QEvent::ChildRemoved) {
    // The leaving child may be half destroyed; measure once it is gone.
    scheduleExtent();
  }
  return QWidget::event(event);
}

bool TSheetArea::eventFilter(QObject* watched, QEvent* event) {
  if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) &&
      qobject_cast<TPXElement*>(watched)) {
    // Growing shows at once; shrinking needs a look at every instrument,
    // which the moves of a whole project being opened share.
    const QRect g = static_cast<QWidget*>(watched)->geometry();
    const QSize grown(std::max(minimumWidth(), g.right() + 1), std::max(minimumHeight(), g.bottom() + 1));
    if (grown != minimumSize()) setMinimumSize(grown);
    scheduleExtent();
  }
  return QWidget::eventFilter(watched, event);
}

void TSheetArea::scheduleExtent() {
  if (m_extentPending) return;
  m_extentPending = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        m_extentPending = false;
        updateExtent();
      },
      Qt::QueuedConnection);
}

// The area is as large as the instruments need, at least the viewport.
void TSheetArea::updateExtent() {
  QRect bounds;
  for (QObject* child : children())
    if (auto* element = qobject_cast<TPXElement*>(child)) bounds |= element->geometry();
  const QSize wanted(std::max(0, bounds.right() + 1), std::max(0, bounds.bottom() + 1));
  if (minimumSize() != wanted) setMinimumSize(wanted);
}

void TSheetArea::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  for (QObject* child : children())
    if (auto* panel = qobject_cast<TEditPanel*>(child)) panel->setGeometry(rect());
}

// ---------------------------------------------------------------------------

void TRunSheet::SetInstrumentsVisible(bool visible) {
  if (!visible) {
    ScrollBox1->setVisible(false);
    return;
  }
  if (!ScrollBox1->isHidden()) return;
  // Each instrument shown with the box tells the area its place; measured
  // beforehand, none of them makes the area grow (and the scroll box lay out)
  // again.
  m_sheetArea->updateExtent();
  ScrollBox1->setVisible(true);
  // Each widget shown with the box has queued a repaint of its own, and the
  // toolkit weighs each against all its siblings: thousands of instruments
  // cost seconds. Those requests are dropped, and one repaint of each window
  // covers them and whatever else had asked for one.
  QCoreApplication::removePostedEvents(nullptr, QEvent::UpdateLater);
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->isVisible()) top->update();
}

TRunSheet::TRunSheet(QWidget* parent) : QWidget(parent) {
  setObjectName("RunSheet");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  ScrollBox1 = new QScrollArea(this);
  ScrollBox1->setObjectName("ScrollBox1");
  ScrollBox1->setFrameShape(QFrame::NoFrame);
  ScrollBox1->setWidgetResizable(true);
  ScrollBox1->setFocusPolicy(Qt::StrongFocus);
  m_sheetArea = new TSheetArea(ScrollBox1);
  ScrollBox1->setWidget(m_sheetArea);
  layout->addWidget(ScrollBox1);

  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  MenuItem_ToFront = PopupMenu1->addAction(tr("Nach Vorne"));
  MenuItem_ToFront->setObjectName("MenuItem_ToFront");
  MenuItem_ToBack = PopupMenu1->addAction(tr("Nach Hinten"));
  MenuItem_ToBack->setObjectName("MenuItem_ToBack");
  MenuItem_Line1 = PopupMenu1->addSeparator();
  MenuItem_Line1->setObjectName("MenuItem_Line1");
  MenuItem_Copy = PopupMenu1->addAction(tr("Kopieren"));
  MenuItem_Copy->setObjectName("MenuItem_Copy");
  MenuItem_Paste = PopupMenu1->addAction(tr("Einfügen"));
  MenuItem_Paste->setObjectName("MenuItem_Paste");
  PopupMenu1->addSeparator();
  MenuAlign = PopupMenu1->addMenu(tr("Ausrichten"));
  MenuAlign->setObjectName("MenuAlign");
  MenuDistribute = PopupMenu1->addMenu(tr("Gleichmäßig verteilen"));
  MenuDistribute->setObjectName("MenuDistribute");
  const auto item = [this](QMenu* menu, const QString& text, const char* name, auto handler) {
    QAction* action = menu->addAction(text);
    action->setObjectName(QString::fromLatin1(name));
    connect(action, &QAction::triggered, this, [this, handler] {
      if (m_editPanel) handler(*m_editPanel);
    });
    return action;
  };
  MenuItem_AlignLeft = item(MenuAlign, tr("Links"), "MenuItem_AlignLeft",
                            [](TEditPanel& p) { p.AlignMarked(TAlign::Left); });
  MenuItem_AlignRight = item(MenuAlign, tr("Rechts"), "MenuItem_AlignRight",
                             [](TEditPanel& p) { p.AlignMarked(TAlign::Right); });
  MenuItem_AlignTop = item(MenuAlign, tr("Oben"), "MenuItem_AlignTop",
                           [](TEditPanel& p) { p.AlignMarked(TAlign::Top); });
  MenuItem_AlignBottom = item(MenuAlign, tr("Unten"), "MenuItem_AlignBottom",
                              [](TEditPanel& p) { p.AlignMarked(TAlign::Bottom); });
  MenuItem_AlignHCentre = item(MenuAlign, tr("Horizontal zentriert"), "MenuItem_AlignHCentre",
                               [](TEditPanel& p) { p.AlignMarked(TAlign::HCentre); });
  MenuItem_AlignVCentre = item(MenuAlign, tr("Vertikal zentriert"), "MenuItem_AlignVCentre",
                               [](TEditPanel& p) { p.AlignMarked(TAlign::VCentre); });
  MenuItem_DistributeH = item(MenuDistribute, tr("Horizontal"), "MenuItem_DistributeH",
                              [](TEditPanel& p) { p.DistributeMarked(Qt::Horizontal); });
  MenuItem_DistributeV = item(MenuDistribute, tr("Vertikal"), "MenuItem_DistributeV",
                              [](TEditPanel& p) { p.DistributeMarked(Qt::Vertical); });
  MenuItem_SameWidth = item(PopupMenu1, tr("Gleiche Breite"), "MenuItem_SameWidth",
                            [](TEditPanel& p) { p.SameSizeMarked(true, false); });
  MenuItem_SameHeight = item(PopupMenu1, tr("Gleiche Höhe"), "MenuItem_SameHeight",
                             [](TEditPanel& p) { p.SameSizeMarked(false, true); });
  MenuItem_SameSize = item(PopupMenu1, tr("Gleiche Größe"), "MenuItem_SameSize",
                           [](TEditPanel& p) { p.SameSizeMarked(true, true); });
  PrepareArrangeMenu(0);
  PopupMenu2 = new QMenu(this);
  PopupMenu2->setObjectName("PopupMenu2");
  MenuItem_Paste1 = PopupMenu2->addAction(tr("Einfügen"));
  MenuItem_Paste1->setObjectName("MenuItem_Paste1");
  // The editing layer names the steps as its history changes.
  MenuItem_Undo = new QAction(tr("Rückgängig"), this);
  MenuItem_Undo->setObjectName("MenuItem_Undo");
  MenuItem_Undo->setEnabled(false);
  MenuItem_Redo = new QAction(tr("Wiederholen"), this);
  MenuItem_Redo->setObjectName("MenuItem_Redo");
  MenuItem_Redo->setEnabled(false);
  for (QMenu* menu : {PopupMenu1, PopupMenu2}) {
    menu->addSeparator();
    menu->addAction(MenuItem_Undo);
    menu->addAction(MenuItem_Redo);
  }

  connect(MenuItem_ToFront, &QAction::triggered, this, &TRunSheet::MenuItem_ToFrontClick);
  connect(MenuItem_ToBack, &QAction::triggered, this, &TRunSheet::MenuItem_ToBackClick);
  connect(MenuItem_Copy, &QAction::triggered, this, &TRunSheet::MenuItem_CopyClick);
  connect(MenuItem_Paste, &QAction::triggered, this, &TRunSheet::MenuItem_PasteClick);
  connect(MenuItem_Paste1, &QAction::triggered, this, &TRunSheet::MenuItem_PasteClick);
  connect(MenuItem_Undo, &QAction::triggered, this, &TRunSheet::MenuItem_UndoClick);
  connect(MenuItem_Redo, &QAction::triggered, this, &TRunSheet::MenuItem_RedoClick);

  SetSheetColour(kEditColour);
}

TRunSheet::~TRunSheet() {
  // The layer reports to the sheet as it goes, so it goes while the sheet is whole.
  delete m_editPanel;
}

void TRunSheet::SetSheetColour(uint32_t colour) {
  m_colour = colour;
  QPalette pal = m_sheetArea->palette();
  pal.setColor(QPalette::Window, ToQColor(colour));
  // Every instrument inherits the new colour and, shown, asks for a repaint
  // of its own, which the toolkit weighs against all its siblings: thousands
  // of instruments cost a second at each change of mode. Hidden meanwhile,
  // they ask for none, and showing them again repaints the sheet once.
  // The focus and the scrolled place come back as they were.
  const bool shown = ScrollBox1->isVisible();
  const QPointer<QWidget> focus = shown ? QApplication::focusWidget() : nullptr;
  const int scrolledX = ScrollBox1->horizontalScrollBar()->value();
  const int scrolledY = ScrollBox1->verticalScrollBar()->value();
  if (shown) SetInstrumentsVisible(false);
  m_sheetArea->setPalette(pal);
  if (shown) {
    SetInstrumentsVisible(true);
    if (focus && QApplication::focusWidget() != focus) focus->setFocus();
    ScrollBox1->horizontalScrollBar()->setValue(scrolledX);
    ScrollBox1->verticalScrollBar()->setValue(scrolledY);
  }
  if (m_editPanel) m_editPanel->update();
}

void TRunSheet::PrepareArrangeMenu(int marked) {
  MenuAlign->setEnabled(marked >= 2);
  MenuDistribute->setEnabled(marked >= 3);
  for (QAction* a : {MenuItem_SameWidth, MenuItem_SameHeight, MenuItem_SameSize}) a->setEnabled(marked >= 2);
}

void TRunSheet::SetEditPanel(TEditPanel* panel) {
  m_editPanel = panel;
  // The key preview: presses anywhere inside the sheet pass here first.
  if (panel)
    qApp->installEventFilter(this);
  else
    qApp->removeEventFilter(this);
}

bool TRunSheet::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
    auto* widget = static_cast<QWidget*>(watched);
    if (widget == this || isAncestorOf(widget)) {
      auto* key = static_cast<QKeyEvent*>(event);
      int code = key->key();
      FormKeyDown(code, key->modifiers());
      if (code == 0) return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TRunSheet::FormKeyDown(int& Key, Qt::KeyboardModifiers Shift) {
  if (m_editPanel) m_editPanel->HandleKey(Key, Shift);
}

void TRunSheet::MenuItem_ToFrontClick() {
  if (m_editPanel) m_editPanel->ToFront();
}

void TRunSheet::MenuItem_ToBackClick() {
  if (m_editPanel) m_editPanel->ToBack();
}

void TRunSheet::MenuItem_CopyClick() {
  if (m_editPanel) m_editPanel->CopyPopupTarget();
}

void TRunSheet::MenuItem_PasteClick() {
  if (m_editPanel) m_editPanel->Paste();
}

void TRunSheet::MenuItem_UndoClick() {
  if (m_editPanel) m_editPanel->Undo();
}

void TRunSheet::MenuItem_RedoClick() {
  if (m_editPanel) m_editPanel->Redo();
}
