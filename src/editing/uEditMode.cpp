#include "uEditMode.h"

#include "instruments/uPXControls.h"
#include "project/uProjectState.h"
#include "uRunSheet.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QScrollArea>

#include <algorithm>
#include <cstdlib>

namespace {

TEditPanel* g_editPanel = nullptr;

bool inElementList(const TPXElement* element) {
  const auto& list = ElementList();
  return element && std::find(list.begin(), list.end(), element) != list.end();
}

}  // namespace

TEditPanel* EditPanel() { return g_editPanel; }

// ---------------------------------------------------------------------------

TEditComp::TEditComp(TEditPanel* panel, TPXElement* element)
    : QWidget(panel), m_panel(panel), m_element(element) {
  setObjectName("EditComp");
  // Instruments are opaque rectangles (their frame fills them), and so are
  // their pictures: pictures covered by others are then not painted at all.
  setAttribute(Qt::WA_OpaquePaintEvent);
  panel->Register(this);
  setGeometry(element->geometry());
  panel->raise();
  Refresh();
  show();
}

TEditComp::~TEditComp() {
  m_panel->Unregister(this);
  if (m_element && m_element->EditComp == this) m_element->EditComp = nullptr;
}

// The picture is painted from the instrument whenever the layer shows it,
// and only where it is exposed, instead of being kept as an image: a
// dashboard of many large instruments would otherwise hold width x height x 4
// bytes for every one of them.
void TEditComp::Refresh() {
  if (!m_element) return;
  setGeometry(m_element->geometry());
  update();
}

QImage TEditComp::Picture() const {
  QImage picture(size(), QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::transparent);
  if (m_element && !picture.isNull())
    m_element->render(&picture, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
  return picture;
}

void TEditComp::paintEvent(QPaintEvent* event) {
  if (!m_element) return;
  // Rendered through an image of the exposed part only: rendering straight
  // into this widget's painter would nest one render in another when the
  // sheet itself is grabbed.
  const QRect exposed = event->rect() & rect();
  if (exposed.isEmpty()) return;
  QImage part(exposed.size(), QImage::Format_ARGB32_Premultiplied);
  if (part.isNull()) return;
  part.fill(Qt::white);
  m_element->render(&part, QPoint(), QRegion(exposed), QWidget::DrawWindowBackground | QWidget::DrawChildren);
  QPainter p(this);
  p.drawImage(exposed.topLeft(), part);
}

void TEditComp::mousePressEvent(QMouseEvent* event) {
  m_panel->EditMouseDown(this, event->button(), event->modifiers(), event->position().toPoint());
}

void TEditComp::mouseMoveEvent(QMouseEvent* event) { m_panel->EditMouseMove(this, event->position().toPoint()); }

void TEditComp::mouseReleaseEvent(QMouseEvent* event) {
  m_panel->EditMouseUp(this, event->button(), event->position().toPoint());
}

// ---------------------------------------------------------------------------

TMarkFrame::TMarkFrame(QWidget* parent) : QWidget(parent) {
  setObjectName("MarkFrame");
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TMarkFrame::Surround(const QRect& pictureBounds) {
  setGeometry(pictureBounds.adjusted(-kRing, -kRing, kRing, kRing));
  // Only a ring along the border is visible; the picture inside stays seen.
  const QRect all(QPoint(0, 0), size());
  setMask(QRegion(all).subtracted(QRegion(all.adjusted(kRing, kRing, -kRing, -kRing))));
}

void TMarkFrame::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), ToQColor(kColour));
}

// ---------------------------------------------------------------------------

TEditPanel::TEditPanel(TRunSheet* sheet) : QWidget(sheet->SheetArea()), m_sheet(sheet) {
  setObjectName("EditPanel");
  setGeometry(QRect(QPoint(0, 0), sheet->SheetArea()->size()));
  hide();
  g_editPanel = this;
  TEditingHooks hooks;
  hooks.CreateEditComp = [this](TPXElement* e) { return new TEditComp(this, e); };
  hooks.RefreshEditComp = [](TEditComp* c) { c->Refresh(); };
  hooks.DestroyEditComp = [](TEditComp* c) { delete c; };
  hooks.RedrawMarks = [this] { RedrawMarks(); };
  hooks.EditModeActive = [this] { return m_editModeActive; };
  SetEditingHooks(std::move(hooks));
  // Instruments made before the layer get their pictures now.
  for (TPXElement* e : ElementList())
    if (!e->EditComp && !e->IsChild) e->EditComp = new TEditComp(this, e);
  sheet->SetEditPanel(this);
}

TEditPanel::~TEditPanel() {
  m_sheet->SetEditPanel(nullptr);
  SetEditingHooks({});
  if (g_editPanel == this) g_editPanel = nullptr;
  // The pictures report back to this panel as they go, so they go first.
  ClearMarks();
  while (!m_comps.empty()) delete m_comps.back();
}

void TEditPanel::Register(TEditComp* comp) {
  m_comps.push_back(comp);
  // A new picture is stacked on top; the marks must stay above every picture.
  for (TMarkFrame* frame : m_frames) frame->raise();
}

void TEditPanel::Unregister(TEditComp* comp) {
  m_comps.erase(std::remove(m_comps.begin(), m_comps.end(), comp), m_comps.end());
  const auto it = std::find(m_marked.begin(), m_marked.end(), comp);
  if (it != m_marked.end()) {
    const auto i = it - m_marked.begin();
    delete m_frames[static_cast<std::size_t>(i)];
    m_frames.erase(m_frames.begin() + i);
    m_marked.erase(it);
  }
}

void TEditPanel::SetListingHooks(std::function<void(TPXElement*)> show, std::function<void()> hide) {
  m_showListing = std::move(show);
  m_hideListing = std::move(hide);
}

void TEditPanel::ShowListing(TPXElement* element) {
  if (m_showListing && element) m_showListing(element);
}

void TEditPanel::HideListing() {
  if (m_hideListing) m_hideListing();
}

void TEditPanel::SetEditMode(bool Active) {
  if (Active == m_editModeActive) return;
  m_editModeActive = Active;
  if (Active) {
    setGeometry(QRect(QPoint(0, 0), parentWidget()->size()));
    show();
    raise();
  } else {
    hide();
    ClearMarks();
  }
}

void TEditPanel::MarkComp(TEditComp* Comp) {
  if (!Comp || QtyMarked() >= kMaxMarks) return;
  if (std::find(m_marked.begin(), m_marked.end(), Comp) != m_marked.end()) return;
  m_marked.push_back(Comp);
  auto* frame = new TMarkFrame(this);
  frame->setObjectName(QStringLiteral("MarkFrame%1").arg(QtyMarked()));
  frame->Surround(Comp->geometry());
  frame->show();
  frame->raise();
  m_frames.push_back(frame);
}

void TEditPanel::ClearMarks() {
  for (TMarkFrame* f : m_frames) delete f;
  m_frames.clear();
  m_marked.clear();
}

void TEditPanel::RedrawMarks() {
  for (std::size_t i = 0; i < m_marked.size(); ++i) {
    m_frames[i]->Surround(m_marked[i]->geometry());
    m_frames[i]->show();
    m_frames[i]->raise();
  }
}

void TEditPanel::DeleteMarked() {
  if (m_marked.empty()) return;
  HideListing();
  std::vector<QPointer<TPXElement>> doomed;
  for (TEditComp* c : m_marked)
    if (c->Element() && !c->Element()->IsChild) doomed.emplace_back(c->Element());
  ClearMarks();
  // An instrument may take others with it; the guarded pointers skip those.
  for (auto& e : doomed) delete e.data();
  MarkProjectChanged();
}

void TEditPanel::CopyElement(TPXElement* element) {
  if (m_copy && inElementList(element)) m_copy(element);
}

void TEditPanel::CopyMarked() {
  if (!m_marked.empty()) CopyElement(m_marked.front()->Element());
}

void TEditPanel::CopyPopupTarget() {
  if (m_popupTarget) CopyElement(m_popupTarget->Element());
}

void TEditPanel::Paste() {
  if (!m_paste) return;
  TPXElement* source = m_paste();
  if (inElementList(source) && source->Duplicate()) MarkProjectChanged();
}

void TEditPanel::ToFront() {
  TEditComp* target = m_popupTarget;
  if (!target || !target->Element()) return;
  TPXElement* element = target->Element();
  element->raise();
  target->raise();
  auto& list = ElementList();
  list.erase(std::remove(list.begin(), list.end(), element), list.end());
  list.push_back(element);
  raise();
  for (TMarkFrame* f : m_frames) f->raise();
  MarkProjectChanged();
}

void TEditPanel::ToBack() {
  TEditComp* target = m_popupTarget;
  if (!target || !target->Element()) return;
  TPXElement* element = target->Element();
  element->lower();
  target->lower();
  auto& list = ElementList();
  list.erase(std::remove(list.begin(), list.end(), element), list.end());
  list.insert(list.begin(), element);
  raise();
  MarkProjectChanged();
}

void TEditPanel::RefreshAll() {
  // One repaint of the layer covers every picture on it; a repaint asked of
  // each picture would cost the toolkit a walk over all the others for each.
  for (TEditComp* c : m_comps)
    if (TPXElement* e = c->Element()) c->setGeometry(e->geometry());
  update();
}

void TEditPanel::MoveMarkedInstruments() {
  for (TEditComp* c : m_marked) {
    TPXElement* e = c->Element();
    if (!e) continue;
    e->SetUpdating(true);
    e->SetLeft(c->x());
    e->SetTop(c->y());
    e->SetUpdating(false);
  }
  // An instrument keeps to the sheet: one dragged past its left or top edge
  // stops at 0, and its picture and frame follow it there.
  RedrawMarks();
  MarkProjectChanged();
}

void TEditPanel::HandleKey(int& Key, Qt::KeyboardModifiers Shift) {
  if (!m_editModeActive) return;
  const bool ctrl = Shift.testFlag(Qt::ControlModifier);
  if (Key == Qt::Key_V && ctrl) {
    Paste();
    // Used up even with nothing marked, so that no enclosing widget of the
    // sheet sees it again and pastes a second time.
    Key = 0;
    return;
  }
  if (m_marked.empty()) return;
  if (Key == Qt::Key_C && ctrl) {
    CopyMarked();
  } else if (Key == Qt::Key_Left || Key == Qt::Key_Right || Key == Qt::Key_Up || Key == Qt::Key_Down) {
    // Next multiple of the grid in the arrow's direction; the division
    // truncates toward zero, so a picture at 0 stays at 0 on the left key.
    for (TEditComp* c : m_marked) {
      int left = c->x(), top = c->y();
      switch (Key) {
        case Qt::Key_Left: left = ((left - 1) / kGrid) * kGrid; break;
        case Qt::Key_Right: left = (left / kGrid) * kGrid + kGrid; break;
        case Qt::Key_Up: top = ((top - 1) / kGrid) * kGrid; break;
        default: top = (top / kGrid) * kGrid + kGrid; break;
      }
      c->move(left, top);
    }
    RedrawMarks();
    MoveMarkedInstruments();
  } else if (Key == Qt::Key_Delete) {
    DeleteMarked();
  }
  Key = 0;
}

void TEditPanel::BkgroundMouseDown(Qt::MouseButton) {
  if (!m_editModeActive) return;
  ClearMarks();
  HideListing();
}

void TEditPanel::BkgroundMouseUp(Qt::MouseButton Button, const QPoint& globalPos) {
  if (Button == Qt::RightButton) m_sheet->PopupMenu2->popup(globalPos);
}

void TEditPanel::EditMouseDown(TEditComp* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift,
                               const QPoint& Pos) {
  if (!m_editModeActive) return;
  m_sheet->ScrollBox1->setFocus();
  if (!Shift.testFlag(Qt::ControlModifier)) ClearMarks();
  MarkComp(Sender);
  if (Button == Qt::LeftButton) m_leftDown = true;
  if (Button == Qt::RightButton) m_rightDown = true;
  m_lastPos = Sender->mapTo(m_sheet->SheetArea(), Pos);
  m_moved = false;
}

void TEditPanel::EditMouseMove(QWidget* Sender, const QPoint& Pos) {
  if (m_marked.empty() || !(m_leftDown || m_rightDown)) return;
  const QPoint p = Sender->mapTo(m_sheet->SheetArea(), Pos);
  const int dx = p.x() - m_lastPos.x();
  const int dy = p.y() - m_lastPos.y();
  if (std::abs(dx) >= kDragThreshold || std::abs(dy) >= kDragThreshold) {
    m_moved = true;
    HideListing();
  }
  if (!(m_leftDown && m_moved)) return;
  m_lastPos = p;
  for (TEditComp* c : m_marked) c->move(c->pos() + QPoint(dx, dy));
  for (TMarkFrame* f : m_frames) f->hide();
}

void TEditPanel::EditMouseUp(TEditComp* Sender, Qt::MouseButton, const QPoint& Pos) {
  RedrawMarks();
  if (m_leftDown) {
    if (m_moved)
      MoveMarkedInstruments();
    else if (QtyMarked() == 1)
      ShowListing(Sender->Element());
    else
      HideListing();
  } else if (m_rightDown && !m_moved) {
    HideListing();
    m_popupTarget = Sender;
    m_sheet->PopupMenu1->popup(Sender->mapToGlobal(Pos));
  }
  m_leftDown = false;
  m_rightDown = false;
}

void TEditPanel::paintEvent(QPaintEvent*) {
  // Opaque in the sheet's colour: the live instruments stay hidden behind.
  QPainter p(this);
  p.fillRect(rect(), parentWidget()->palette().color(QPalette::Window));
}

void TEditPanel::mousePressEvent(QMouseEvent* event) { BkgroundMouseDown(event->button()); }

void TEditPanel::mouseMoveEvent(QMouseEvent* event) { EditMouseMove(this, event->position().toPoint()); }

void TEditPanel::mouseReleaseEvent(QMouseEvent* event) {
  BkgroundMouseUp(event->button(), event->globalPosition().toPoint());
}
