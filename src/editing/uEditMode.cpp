#include "uEditMode.h"

#include "instruments/uPXControls.h"
#include "project/uProjectState.h"
#include "uInstrumentKinds.h"
#include "uRunSheet.h"

#include <QCoreApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QScrollArea>
#include <QUndoStack>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <unordered_set>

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
    : m_panel(panel), m_element(element), m_bounds(element->geometry()) {
  panel->Register(this);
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
  m_panel->placePicture(this, m_element->geometry());
}

QImage TEditComp::Picture() const {
  QImage picture(m_bounds.size(), QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::transparent);
  if (m_element && !picture.isNull())
    m_element->render(&picture, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
  return picture;
}

// Rendered into an image of its own: rendering straight into the layer's
// painter would nest one render in another when the sheet itself is grabbed.
QImage TEditComp::renderPart(const QRect& part) const {
  QImage image(part.size(), QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return image;
  // Instruments are opaque rectangles (their frame fills them), and so are
  // their pictures: pictures covered by others are then not painted at all.
  image.fill(Qt::white);
  if (m_element)
    m_element->render(&image, QPoint(), QRegion(part), QWidget::DrawWindowBackground | QWidget::DrawChildren);
  return image;
}

// ---------------------------------------------------------------------------

TEditPanel::TEditPanel(TRunSheet* sheet) : QWidget(sheet->SheetArea()), m_sheet(sheet) {
  setObjectName("EditPanel");
  m_undoStack->setObjectName(QStringLiteral("UndoStack"));
  // Bounded: the oldest steps go once there are more.
  m_undoStack->setUndoLimit(kUndoLimit);
  const auto showSteps = [this] {
    const bool canUndo = m_undoStack->canUndo();
    const bool canRedo = m_undoStack->canRedo();
    m_sheet->MenuItem_Undo->setEnabled(canUndo);
    m_sheet->MenuItem_Undo->setText(canUndo ? tr("Rückgängig: %1").arg(m_undoStack->undoText()) : tr("Rückgängig"));
    m_sheet->MenuItem_Redo->setEnabled(canRedo);
    m_sheet->MenuItem_Redo->setText(canRedo ? tr("Wiederholen: %1").arg(m_undoStack->redoText()) : tr("Wiederholen"));
  };
  connect(m_undoStack, &QUndoStack::indexChanged, this, showSteps);
  connect(m_undoStack, &QUndoStack::cleanChanged, this, showSteps);
  // It paints every pixel it covers: the live instruments behind it need
  // not be painted at all while it shows.
  setAttribute(Qt::WA_OpaquePaintEvent);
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
  // Commands name instruments by serial only; none may run from here on,
  // and nobody is told: the window around may be half gone.
  m_undoStack->blockSignals(true);
  m_undoStack->clear();
  m_sheet->SetEditPanel(nullptr);
  SetEditingHooks({});
  if (g_editPanel == this) g_editPanel = nullptr;
  // The pictures report back to this panel as they go, so they go first.
  ClearMarks();
  while (!m_comps.empty()) delete m_comps.back();
}

void TEditPanel::Register(TEditComp* comp) {
  m_comps.push_back(comp);
  // A new instrument is stacked over the layer; the layer must stay on top.
  // Off screen that waits for the showing: raising is a search through all
  // the sheet's widgets, which a project of thousands would pay per picture.
  if (isVisible()) {
    raise();
    update(comp->geometry());
  } else {
    m_raiseWhenShown = true;
  }
}

void TEditPanel::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!m_raiseWhenShown) return;
  m_raiseWhenShown = false;
  raise();
}

void TEditPanel::Unregister(TEditComp* comp) {
  update(pictureArea(comp));
  // The whole sheet goes from the top down: the last picture is the usual one.
  if (!m_comps.empty() && m_comps.back() == comp)
    m_comps.pop_back();
  else
    m_comps.erase(std::remove(m_comps.begin(), m_comps.end(), comp), m_comps.end());
  const auto it = std::find(m_marked.begin(), m_marked.end(), comp);
  if (it != m_marked.end()) {
    m_ringShown.erase(m_ringShown.begin() + (it - m_marked.begin()));
    m_marked.erase(it);
  }
  if (m_popupTarget == comp) m_popupTarget = nullptr;
  if (m_pressed == comp) m_pressed = nullptr;
}

bool TEditPanel::ringShown(const TEditComp* comp) const {
  for (std::size_t i = 0; i < m_marked.size(); ++i)
    if (m_marked[i] == comp) return m_ringShown[i] != 0;
  return false;
}

QRegion TEditPanel::pictureArea(const TEditComp* comp) const {
  const QRect& b = comp->geometry();
  if (!ringShown(comp)) return QRegion(b);
  return QRegion(b.adjusted(-TMarkFrame::kRing, -TMarkFrame::kRing, TMarkFrame::kRing, TMarkFrame::kRing));
}

// Only what the picture covered before and covers now is painted again.
void TEditPanel::placePicture(TEditComp* comp, const QRect& bounds) {
  // Off screen nothing is repainted (showing paints it all), and an opened
  // project places each picture once per key line of its instrument.
  if (!isVisible()) {
    comp->m_bounds = bounds;
    return;
  }
  QRegion dirty = pictureArea(comp);
  comp->m_bounds = bounds;
  dirty += pictureArea(comp);
  update(dirty);
}

TEditComp* TEditPanel::PictureAt(const QPoint& Pos) const {
  for (auto it = m_comps.rbegin(); it != m_comps.rend(); ++it)
    if ((*it)->geometry().contains(Pos)) return *it;
  return nullptr;
}

std::vector<QRect> TEditPanel::MarkRings() const {
  std::vector<QRect> rings;
  rings.reserve(m_marked.size());
  for (std::size_t i = 0; i < m_marked.size(); ++i)
    rings.push_back(m_ringShown[i] ? pictureArea(m_marked[i]).boundingRect() : QRect());
  return rings;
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
  m_ringShown.push_back(1);
  update(pictureArea(Comp));
}

void TEditPanel::ClearMarks() {
  QRegion dirty;
  for (TEditComp* c : m_marked) dirty += pictureArea(c);
  m_marked.clear();
  m_ringShown.clear();
  update(dirty);
}

// The rings follow their pictures as those move; only rings hidden while
// dragging need showing again.
void TEditPanel::RedrawMarks() {
  for (std::size_t i = 0; i < m_marked.size(); ++i) {
    if (m_ringShown[i]) continue;
    m_ringShown[i] = 1;
    update(pictureArea(m_marked[i]));
  }
}

std::vector<TPXElement*> TEditPanel::MarkedInstruments() const {
  std::vector<TPXElement*> marked;
  marked.reserve(m_marked.size());
  for (TEditComp* c : m_marked)
    if (TPXElement* e = c->Element(); e && !e->IsChild) marked.push_back(e);
  return marked;
}

void TEditPanel::DeleteMarked() {
  if (m_marked.empty()) return;
  // A value typed for a marked instrument reaches it first, as a step of its own.
  HideListing();
  std::vector<uint32_t> serials;
  for (TPXElement* e : MarkedInstruments()) serials.push_back(e->SerialNumber);
  ClearMarks();
  m_undoStack->push(new TRemoveCommand(*this, tr("Entfernen"), std::move(serials)));
}

void TEditPanel::CopyElements(const std::vector<TPXElement*>& elements) {
  if (!m_copy) return;
  // In stacking order, so a paste stacks the copies as the originals were.
  std::unordered_set<const TPXElement*> wanted(elements.begin(), elements.end());
  std::vector<TPXElement*> ordered;
  for (TPXElement* e : ElementList())
    if (!e->IsChild && wanted.contains(e)) ordered.push_back(e);
  if (!ordered.empty()) m_copy(ordered);
}

void TEditPanel::CopyMarked() { CopyElements(MarkedInstruments()); }

void TEditPanel::CopyPopupTarget() {
  if (!m_popupTarget || !m_popupTarget->Element()) return;
  if (std::find(m_marked.begin(), m_marked.end(), m_popupTarget) != m_marked.end())
    CopyMarked();
  else
    CopyElements({m_popupTarget->Element()});
}

void TEditPanel::PlaceAtOrigin(const std::vector<TPXElement*>& made) {
  int left = INT_MAX;
  int top = INT_MAX;
  for (const TPXElement* e : made) {
    left = std::min(left, e->GetLeft());
    top = std::min(top, e->GetTop());
  }
  for (TPXElement* e : made) {
    e->SetUpdating(true);
    e->SetLeft(e->GetLeft() - left);
    e->SetTop(e->GetTop() - top);
    e->SetUpdating(false);
  }
}

std::vector<TPXElement*> TEditPanel::CreateFromText(const std::string& text) {
  // Only instrument sections: ports or anything else in the text are passed
  // over whole, by the loader's own rules and bounds.
  const TFileLoad::TFindSet instrumentSet = [](std::string_view line) -> const TFLSet* {
    for (const TInstrumentKind& kind : InstrumentKinds())
      if (const TFLSet* set = ClassFileLoadSet(kind.KindNumber); set && line.starts_with(set->Name)) return set;
    return nullptr;
  };
  const std::size_t before = ElementList().size();
  (void)m_sections.LoadFromBytes(text, instrumentSet);
  std::vector<uint32_t> serials;
  for (std::size_t i = before; i < ElementList().size(); ++i)
    if (!ElementList()[i]->IsChild) serials.push_back(ElementList()[i]->SerialNumber);
  // Made again the way a redo makes them, from their own sections: text in
  // any order or with keys twice then gives the same instruments now as
  // after an undo and a redo.
  const std::vector<TInstrumentState> states = CaptureInstruments(serials);
  RemoveInstruments(serials);
  std::vector<TPXElement*> made;
  for (const TInstrumentState& s : states)
    if (TPXElement* e = RestoreInstrument(s)) made.push_back(e);
  return made;
}

void TEditPanel::Paste() {
  if (!m_paste) return;
  TPasteContent content = m_paste();
  if (!content.Instruments.empty()) {
    std::vector<uint32_t> serials;
    for (TPXElement* e : content.Instruments)
      if (inElementList(e) && !e->IsChild) serials.push_back(e->SerialNumber);
    if (serials.empty()) return;
    m_undoStack->push(new TInsertCommand(*this, tr("Einfügen"), [serials] {
      std::vector<TPXElement*> made;
      for (uint32_t serial : serials) {
        TPXElement* source = FindElementBySerial(serial);
        TPXElement* copy = source ? source->Duplicate() : nullptr;
        if (!copy) continue;
        // The copy starts at the origin; together the copies keep the
        // originals' arrangement.
        copy->SetUpdating(true);
        copy->SetLeft(source->GetLeft());
        copy->SetTop(source->GetTop());
        copy->SetUpdating(false);
        made.push_back(copy);
      }
      PlaceAtOrigin(made);
      if (!made.empty()) MarkProjectChanged();
      return made;
    }));
  } else if (!content.Text.empty()) {
    m_undoStack->push(new TInsertCommand(*this, tr("Einfügen"), [this, text = std::move(content.Text)] {
      std::vector<TPXElement*> made = CreateFromText(text);
      PlaceAtOrigin(made);
      if (!made.empty()) MarkProjectChanged();
      return made;
    }));
  }
}

void TEditPanel::DuplicateMarked() {
  std::vector<TPXElement*> marked = MarkedInstruments();
  if (marked.empty()) return;
  HideListing();
  std::unordered_set<const TPXElement*> wanted(marked.begin(), marked.end());
  std::vector<uint32_t> serials;
  for (TPXElement* e : ElementList())
    if (wanted.contains(e)) serials.push_back(e->SerialNumber);
  m_undoStack->push(new TInsertCommand(*this, tr("Duplizieren"), [this, serials] {
    std::vector<TPXElement*> made;
    for (uint32_t serial : serials) {
      TPXElement* source = FindElementBySerial(serial);
      TPXElement* copy = source ? source->Duplicate() : nullptr;
      if (!copy) continue;
      copy->SetUpdating(true);
      copy->SetLeft(source->GetLeft() + kGrid);
      copy->SetTop(source->GetTop() + kGrid);
      copy->SetUpdating(false);
      made.push_back(copy);
    }
    MarkInstruments(made);
    if (!made.empty()) MarkProjectChanged();
    return made;
  }));
}

TPXElement* TEditPanel::AddInstrumentOfKind(int KindNumber) {
  const TInstrumentKind* kind = FindInstrumentKind(KindNumber);
  if (!kind) return nullptr;
  TPXElement* added = nullptr;
  const QString step = tr("%1 hinzufügen").arg(QCoreApplication::translate("TInstrumentKind", kind->Name));
  QWidget* area = m_sheet->SheetArea();
  m_undoStack->push(new TInsertCommand(*this, step, [KindNumber, area, &added] {
    added = AddInstrument(KindNumber, area);
    return std::vector<TPXElement*>{added};
  }));
  return added;
}

void TEditPanel::ToFront() {
  TEditComp* target = m_popupTarget;
  if (!target || !target->Element()) return;
  m_undoStack->push(new TOrderCommand(*this, tr("Nach Vorne"), target->Element()->SerialNumber, true));
}

void TEditPanel::ToBack() {
  TEditComp* target = m_popupTarget;
  if (!target || !target->Element()) return;
  m_undoStack->push(new TOrderCommand(*this, tr("Nach Hinten"), target->Element()->SerialNumber, false));
}

void TEditPanel::RefreshAll() {
  // One repaint of the layer covers every picture on it.
  for (TEditComp* c : m_comps)
    if (TPXElement* e = c->Element()) c->m_bounds = e->geometry();
  update();
}

void TEditPanel::MoveMarkedInstruments(const QString& stepName) {
  ChangeInstruments(stepName, MarkedInstruments(), [this] {
    for (TEditComp* c : m_marked) {
      TPXElement* e = c->Element();
      if (!e) continue;
      e->SetUpdating(true);
      e->SetLeft(c->x());
      e->SetTop(c->y());
      e->SetUpdating(false);
    }
  });
  // An instrument keeps to the sheet: one dragged past its left or top edge
  // stops at 0, and its picture and ring follow it there.
  RedrawMarks();
  MarkProjectChanged();
}

// ---------------------------------------------------------------------------

void TEditPanel::Undo() {
  if (m_inCommand) return;
  HideListing();
  if (!m_undoStack->canUndo()) return;
  m_inCommand = true;
  m_undoStack->undo();
  m_inCommand = false;
}

void TEditPanel::Redo() {
  if (m_inCommand) return;
  HideListing();
  if (!m_undoStack->canRedo()) return;
  m_inCommand = true;
  m_undoStack->redo();
  m_inCommand = false;
}

void TEditPanel::ChangeInstruments(const QString& stepName, const std::vector<TPXElement*>& elements,
                                   const std::function<void()>& change) {
  BeginChange(stepName, elements);
  if (change) change();
  EndChange();
}

void TEditPanel::BeginChange(const QString& stepName, const std::vector<TPXElement*>& elements) {
  if (m_changeDepth++ == 0) {
    m_changeStep = stepName;
    m_changeBefore.clear();
  }
  if (m_inCommand) return;
  // An instrument met first in a nested call is taken as it is then, before
  // that call changes it.
  for (TPXElement* e : elements)
    if (e && !e->IsChild && e->PXFileLoadSet && !m_changeBefore.contains(e->SerialNumber))
      m_changeBefore.emplace(e->SerialNumber, TFileLoad::SectionText(*e->PXFileLoadSet, *e, true));
}

void TEditPanel::EndChange() {
  if (m_changeDepth == 0 || --m_changeDepth > 0) return;
  std::map<uint32_t, std::string> before = std::exchange(m_changeBefore, {});
  if (m_inCommand) return;
  std::map<uint32_t, TChangeCommand::TChange> changes;
  for (auto& [serial, text] : before) {
    const TPXElement* e = FindElementBySerial(serial);
    if (!e || !e->PXFileLoadSet) continue;
    std::string after = TFileLoad::SectionText(*e->PXFileLoadSet, *e, true);
    if (after != text) changes.emplace(serial, TChangeCommand::TChange{std::move(text), std::move(after)});
  }
  if (changes.empty()) return;
  const int id = m_arrowKeysStep ? TChangeCommand::kArrowKeysId : -1;
  m_undoStack->push(new TChangeCommand(*this, m_changeStep, std::move(changes), id));
}

void TEditPanel::PushTextChange(const QString& stepName, std::string before, std::string after,
                                std::function<void(const std::string&)> restore) {
  if (m_inCommand || before == after) return;
  m_undoStack->push(new TTextCommand(*this, stepName, std::move(before), std::move(after), std::move(restore)));
}

std::string TEditPanel::InstrumentsText(const std::vector<TPXElement*>& elements) const {
  std::string text;
  for (const TPXElement* e : elements)
    if (e && !e->IsChild && e->PXFileLoadSet) text += TFileLoad::SectionText(*e->PXFileLoadSet, *e);
  return text;
}

std::vector<TInstrumentState> TEditPanel::CaptureInstruments(const std::vector<uint32_t>& serials) const {
  std::unordered_set<uint32_t> wanted(serials.begin(), serials.end());
  std::vector<TInstrumentState> states;
  int stack = 0;
  for (const TPXElement* e : ElementList()) {
    if (e->IsChild) continue;
    if (wanted.contains(e->SerialNumber) && e->PXFileLoadSet)
      states.push_back({e->SerialNumber, e->KindNumber, stack, TFileLoad::SectionText(*e->PXFileLoadSet, *e, true)});
    ++stack;
  }
  return states;
}

TPXElement* TEditPanel::RestoreInstrument(const TInstrumentState& state) {
  TFLSet* set = ClassFileLoadSet(state.Kind);
  if (!set || !set->Creator) return nullptr;
  TPXElement* e = nullptr;
  {
    const TSerialReuse reuse(state.Serial);
    e = dynamic_cast<TPXElement*>(set->Creator());
  }
  if (!e) return nullptr;
  e->SetUpdating(true);
  m_sections.ReadSection(state.Text, *set, *e);
  e->SetUpdating(false);
  PlaceInStack(e, state.Stack);
  return e;
}

std::size_t TEditPanel::RemoveInstruments(const std::vector<uint32_t>& serials) {
  HideListing();
  std::unordered_set<uint32_t> doomedSerials(serials.begin(), serials.end());
  std::vector<QPointer<TPXElement>> doomed;
  for (TPXElement* e : ElementList())
    if (!e->IsChild && doomedSerials.contains(e->SerialNumber)) doomed.emplace_back(e);
  // From the front: the list is searched from its end as each one leaves.
  for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) delete it->data();
  MarkProjectChanged();
  return doomed.size();
}

void TEditPanel::ApplyText(uint32_t serial, const std::string& text) {
  TPXElement* e = FindElementBySerial(serial);
  if (!e || !e->PXFileLoadSet) return;
  e->SetUpdating(true);
  m_sections.ReadSection(text, *e->PXFileLoadSet, *e);
  e->SetUpdating(false);
}

int TEditPanel::StackIndexOf(const TPXElement* element) const {
  int index = 0;
  for (const TPXElement* e : ElementList()) {
    if (e == element) return index;
    if (!e->IsChild) ++index;
  }
  return -1;
}

int TEditPanel::StackCount() const {
  return static_cast<int>(
      std::count_if(ElementList().begin(), ElementList().end(), [](const TPXElement* e) { return !e->IsChild; }));
}

void TEditPanel::PlaceInStack(TPXElement* element, int index) {
  if (!element || element->IsChild) return;
  auto& list = ElementList();
  // The instrument with the curves it owns, which follow it in the list.
  std::vector<TPXElement*> moving{element};
  for (TPXElement* e : list)
    if (e->IsChild && e->parentWidget() == element) moving.push_back(e);
  std::unordered_set<const TPXElement*> movingSet(moving.begin(), moving.end());
  list.erase(std::remove_if(list.begin(), list.end(), [&](const TPXElement* e) { return movingSet.contains(e); }),
             list.end());
  auto at = list.begin();
  for (int seen = 0; at != list.end(); ++at) {
    if ((*at)->IsChild) continue;
    if (seen++ == index) break;
  }
  TPXElement* above = at == list.end() ? nullptr : *at;
  list.insert(at, moving.begin(), moving.end());
  if (above)
    element->stackUnder(above);
  else
    element->raise();
  if (TEditComp* comp = element->EditComp) {
    m_comps.erase(std::remove(m_comps.begin(), m_comps.end(), comp), m_comps.end());
    const auto next = above && above->EditComp ? std::find(m_comps.begin(), m_comps.end(), above->EditComp)
                                               : m_comps.end();
    m_comps.insert(next, comp);
    update(pictureArea(comp));
  }
  // The layer stays over every instrument.
  raise();
}

void TEditPanel::MarkInstruments(const std::vector<TPXElement*>& elements) {
  ClearMarks();
  for (TPXElement* e : elements)
    if (e && e->EditComp) MarkComp(e->EditComp);
}

void TEditPanel::CommandDone() {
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
      placePicture(c, QRect(QPoint(left, top), c->size()));
    }
    RedrawMarks();
    // Key after key on the same instruments is one step.
    m_arrowKeysStep = true;
    MoveMarkedInstruments(tr("Verschieben"));
    m_arrowKeysStep = false;
  } else if (Key == Qt::Key_D && ctrl) {
    DuplicateMarked();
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
  m_lastPos = Pos;
  m_moved = false;
}

void TEditPanel::EditMouseMove(const QPoint& Pos) {
  if (m_marked.empty() || !(m_leftDown || m_rightDown)) return;
  const int dx = Pos.x() - m_lastPos.x();
  const int dy = Pos.y() - m_lastPos.y();
  if (std::abs(dx) >= kDragThreshold || std::abs(dy) >= kDragThreshold) {
    m_moved = true;
    HideListing();
  }
  if (!(m_leftDown && m_moved)) return;
  m_lastPos = Pos;
  for (std::size_t i = 0; i < m_marked.size(); ++i) {
    TEditComp* c = m_marked[i];
    placePicture(c, c->geometry().translated(dx, dy));
    if (m_ringShown[i]) {
      update(pictureArea(c));
      m_ringShown[i] = 0;
    }
  }
}

void TEditPanel::EditMouseUp(TEditComp* Sender, Qt::MouseButton, const QPoint& Pos) {
  RedrawMarks();
  if (m_leftDown) {
    if (m_moved)
      MoveMarkedInstruments(tr("Verschieben"));
    else if (QtyMarked() == 1)
      ShowListing(Sender->Element());
    else
      HideListing();
  } else if (m_rightDown && !m_moved) {
    HideListing();
    m_popupTarget = Sender;
    m_sheet->PopupMenu1->popup(mapToGlobal(Pos));
  }
  m_leftDown = false;
  m_rightDown = false;
}

void TEditPanel::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  const QColor sheetColour = parentWidget()->palette().color(QPalette::Window);
  // Top down: each picture takes what is still uncovered of the exposed
  // region, so a picture hidden under others is not rendered at all.
  QRegion uncovered = event->region();
  std::vector<std::pair<const TEditComp*, QRegion>> parts;
  for (auto it = m_comps.rbegin(); it != m_comps.rend() && !uncovered.isEmpty(); ++it) {
    const QRect& b = (*it)->geometry();
    if (b.isEmpty() || !uncovered.intersects(b)) continue;
    parts.emplace_back(*it, uncovered.intersected(b));
    uncovered -= b;
  }
  // Opaque in the sheet's colour: the live instruments stay hidden behind.
  for (const QRect& r : uncovered) p.fillRect(r, sheetColour);
  for (const auto& [comp, part] : parts) {
    const QRect shown = part.boundingRect();
    const QImage image = comp->renderPart(shown.translated(-comp->pos()));
    if (image.isNull()) continue;
    p.setClipRegion(part);
    p.drawImage(shown.topLeft(), image);
  }
  // The marks lie over every picture.
  p.setClipRegion(event->region());
  const QColor ring = ToQColor(TMarkFrame::kColour);
  constexpr int k = TMarkFrame::kRing;
  for (std::size_t i = 0; i < m_marked.size(); ++i) {
    if (!m_ringShown[i]) continue;
    const QRect b = m_marked[i]->geometry();
    const QRect outer = b.adjusted(-k, -k, k, k);
    if (!event->region().intersects(outer)) continue;
    p.fillRect(QRect(outer.left(), outer.top(), outer.width(), k), ring);
    p.fillRect(QRect(outer.left(), b.bottom() + 1, outer.width(), k), ring);
    p.fillRect(QRect(outer.left(), b.top(), k, b.height()), ring);
    p.fillRect(QRect(b.right() + 1, b.top(), k, b.height()), ring);
  }
}

void TEditPanel::mousePressEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  // A further button pressed while one is held goes where the first went.
  if (!m_pressing || event->buttons() == event->button()) {
    m_pressing = true;
    m_pressed = PictureAt(pos);
    m_pressedPicture = m_pressed != nullptr;
  }
  if (m_pressedPicture) {
    if (m_pressed) EditMouseDown(m_pressed, event->button(), event->modifiers(), pos);
  } else {
    BkgroundMouseDown(event->button());
  }
}

void TEditPanel::mouseMoveEvent(QMouseEvent* event) { EditMouseMove(event->position().toPoint()); }

void TEditPanel::mouseReleaseEvent(QMouseEvent* event) {
  TEditComp* target = m_pressed;
  const bool onPicture = m_pressing && m_pressedPicture;
  if (event->buttons() == Qt::NoButton) {
    m_pressing = false;
    m_pressed = nullptr;
  }
  if (onPicture) {
    // A picture gone while pressed takes its release along.
    if (target) EditMouseUp(target, event->button(), event->position().toPoint());
  } else {
    BkgroundMouseUp(event->button(), event->globalPosition().toPoint());
  }
}
