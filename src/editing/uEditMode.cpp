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
#include <QTimer>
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
  // The handles change the pointer's shape as it passes over them.
  setMouseTracking(true);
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
    forgetPictures(comp->geometry());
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
  forgetPictures(pictureArea(comp));
  update(pictureArea(comp));
  // The whole sheet goes from the top down: the last picture is the usual one.
  if (!m_comps.empty() && m_comps.back() == comp)
    m_comps.pop_back();
  else
    m_comps.erase(std::remove(m_comps.begin(), m_comps.end(), comp), m_comps.end());
  if (comp->m_marked) m_marked.erase(std::remove(m_marked.begin(), m_marked.end(), comp), m_marked.end());
  comp->m_marked = false;
  if (m_popupTarget == comp) m_popupTarget = nullptr;
  if (m_pressed == comp) m_pressed = nullptr;
  if (m_resizing == comp) {
    m_resizing = nullptr;
    m_drag = TDrag::None;
  }
  // A drag in progress keeps one start place per mark: it ends, and the
  // pictures that ran ahead go back to their instruments.
  comp->m_dragImage = QImage();
  m_heldUnder.erase(std::remove(m_heldUnder.begin(), m_heldUnder.end(), comp), m_heldUnder.end());
  if (m_drag == TDrag::Move) {
    dropDragImages();
    m_drag = TDrag::None;
    for (TEditComp* c : m_marked) {
      if (c->Element()) placePicture(c, c->Element()->geometry());
      setRingShown(c, true);
    }
    setGuides({});
  }
}

bool TEditPanel::ringShown(const TEditComp* comp) const { return comp->m_marked && comp->m_ringShown; }

void TEditPanel::setRingShown(TEditComp* comp, bool shown) {
  if (comp->m_ringShown == shown) return;
  if (!shown) update(pictureArea(comp));
  comp->m_ringShown = shown;
  if (shown) update(pictureArea(comp));
}

QRegion TEditPanel::pictureArea(const TEditComp* comp) const {
  const QRect& b = comp->geometry();
  if (!ringShown(comp)) return QRegion(b);
  constexpr int k = TMarkFrame::kReach;
  return QRegion(b.adjusted(-k, -k, k, k));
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
  if (!comp->m_marked) {
    comp->m_dragImage = QImage();
    forgetPictures(dirty);
  }
  update(dirty);
}

void TEditPanel::forgetPictures(const QRegion& region) {
  ++m_generation;
  if (!m_shown.isNull()) m_shownValid -= region;
  if (!m_backdrop.isNull()) m_backdropValid -= region;
}

bool TEditPanel::keepShown() {
  const QRect r = visibleRegion().boundingRect();
  constexpr qint64 kMaxShownPixels = 3840LL * 2160;
  if (r.isEmpty() || static_cast<qint64>(r.width()) * r.height() > kMaxShownPixels) {
    m_shown = QImage();
    m_shownRect = QRect();
    m_shownValid = QRegion();
    return false;
  }
  if (r == m_shownRect) return true;
  // Scrolled or resized: what was kept and still shows stays.
  QImage next(r.size(), QImage::Format_RGB32);
  if (next.isNull()) return false;
  const QRegion kept = m_shownValid.intersected(r);
  if (!kept.isEmpty()) {
    QPainter p(&next);
    p.setClipRegion(kept.translated(-r.topLeft()));
    p.drawImage(m_shownRect.topLeft() - r.topLeft(), m_shown);
  }
  m_shown = std::move(next);
  m_shownRect = r;
  m_shownValid = kept;
  return true;
}

TEditComp* TEditPanel::PictureAt(const QPoint& Pos) const {
  for (auto it = m_comps.rbegin(); it != m_comps.rend(); ++it)
    if ((*it)->geometry().contains(Pos)) return *it;
  return nullptr;
}

std::vector<QRect> TEditPanel::MarkRings() const {
  std::vector<QRect> rings;
  rings.reserve(m_marked.size());
  constexpr int k = TMarkFrame::kRing;
  for (const TEditComp* c : m_marked)
    rings.push_back(ringShown(c) ? c->geometry().adjusted(-k, -k, k, k) : QRect());
  return rings;
}

QRect TEditPanel::handleRect(const QRect& b, int handle) {
  // The ring's middle line: one pixel outside the picture.
  const int left = b.left() - 1, right = b.right() + 1, top = b.top() - 1, bottom = b.bottom() + 1;
  const int midX = (left + right) / 2, midY = (top + bottom) / 2;
  static constexpr int kXs[] = {0, 1, 2, 2, 2, 1, 0, 0};
  static constexpr int kYs[] = {0, 0, 0, 1, 2, 2, 2, 1};
  const int xs[] = {left, midX, right};
  const int ys[] = {top, midY, bottom};
  constexpr int h = TMarkFrame::kHandle;
  return QRect(xs[kXs[handle]] - h / 2, ys[kYs[handle]] - h / 2, h, h);
}

int TEditPanel::handleAt(const QPoint& pos, TEditComp*& comp) const {
  // The topmost marked picture wins, as its handles are painted last.
  for (auto it = m_marked.rbegin(); it != m_marked.rend(); ++it) {
    if (!ringShown(*it)) continue;
    const QRect& b = (*it)->geometry();
    constexpr int k = TMarkFrame::kReach + 1;
    if (!b.adjusted(-k, -k, k, k).contains(pos)) continue;
    for (int h = 0; h < 8; ++h) {
      // One pixel of slack around each handle for the hand.
      if (handleRect(b, h).adjusted(-1, -1, 1, 1).contains(pos)) {
        comp = *it;
        return h;
      }
    }
  }
  comp = nullptr;
  return -1;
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
    // Run mode changed the instruments without telling the pictures.
    forgetPictures(rect());
    show();
    raise();
  } else {
    hide();
    dropDragImages();
    ClearMarks();
    m_drag = TDrag::None;
    m_banding = false;
    m_guides.clear();
  }
}

void TEditPanel::MarkComp(TEditComp* Comp) {
  if (!Comp || Comp->m_marked) return;
  m_marked.push_back(Comp);
  Comp->m_marked = true;
  Comp->m_ringShown = true;
  // The backdrop holds only pictures that do not move.
  m_backdropValid = QRegion();
  ++m_generation;
  update(pictureArea(Comp));
}

void TEditPanel::UnmarkComp(TEditComp* Comp) {
  if (!Comp || !Comp->m_marked) return;
  m_backdropValid = QRegion();
  ++m_generation;
  update(pictureArea(Comp));
  Comp->m_marked = false;
  m_marked.erase(std::remove(m_marked.begin(), m_marked.end(), Comp), m_marked.end());
}

void TEditPanel::MarkAll() {
  m_marked.reserve(m_comps.size());
  for (TEditComp* c : m_comps) {
    c->m_ringShown = true;
    if (c->m_marked) continue;
    c->m_marked = true;
    m_marked.push_back(c);
  }
  // One repaint of the layer instead of one region per picture.
  m_backdropValid = QRegion();
  ++m_generation;
  update();
}

void TEditPanel::ClearMarks() {
  m_backdropValid = QRegion();
  ++m_generation;
  QRegion dirty;
  if (m_marked.size() * 4 > m_comps.size() + 16) {
    update();
  } else {
    for (TEditComp* c : m_marked) dirty += pictureArea(c);
    update(dirty);
  }
  for (TEditComp* c : m_marked) c->m_marked = false;
  m_marked.clear();
}

// The rings follow their pictures as those move; only rings hidden while
// dragging need showing again.
void TEditPanel::RedrawMarks() {
  for (TEditComp* c : m_marked) setRingShown(c, true);
}

std::vector<TPXElement*> TEditPanel::markedElements() const {
  std::vector<TPXElement*> elements;
  elements.reserve(m_marked.size());
  for (const TEditComp* c : m_marked)
    if (TPXElement* e = c->Element()) elements.push_back(e);
  return elements;
}

void TEditPanel::ShowMarkedListing() {
  if (m_marked.size() == 1) {
    ShowListing(m_marked.front()->Element());
  } else if (m_marked.size() > 1 && m_showMultiListing) {
    const std::vector<TPXElement*> elements = markedElements();
    if (!elements.empty()) m_showMultiListing(elements);
  } else {
    HideListing();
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

namespace {
// Copies of the instruments that still exist under these serial numbers,
// each moved by `offset` down and right from its original.
std::vector<TPXElement*> copiesOf(const std::vector<uint32_t>& serials, int offset) {
  std::vector<TPXElement*> made;
  for (uint32_t serial : serials) {
    TPXElement* source = FindElementBySerial(serial);
    TPXElement* copy = source ? source->Duplicate() : nullptr;
    if (!copy) continue;
    copy->SetUpdating(true);
    copy->SetLeft(source->GetLeft() + offset);
    copy->SetTop(source->GetTop() + offset);
    copy->SetUpdating(false);
    made.push_back(copy);
  }
  return made;
}
}  // namespace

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
      // A copy starts at the origin; together the copies keep the
      // originals' arrangement.
      std::vector<TPXElement*> made = copiesOf(serials, 0);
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
    std::vector<TPXElement*> made = copiesOf(serials, kGrid);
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
  forgetPictures(rect());
  update();
}

void TEditPanel::placeInstruments(const QString& stepName,
                                  const std::vector<std::pair<TEditComp*, QRect>>& places) {
  std::vector<TPXElement*> elements;
  elements.reserve(places.size());
  for (const auto& [comp, bounds] : places)
    if (comp->Element()) elements.push_back(comp->Element());
  if (elements.empty()) return;
  ChangeInstruments(stepName, elements, [&places] {
    for (const auto& [comp, bounds] : places) {
      TPXElement* e = comp->Element();
      if (!e) continue;
      // One picture refresh per instrument instead of one per value.
      e->SetUpdating(true);
      e->SetLeft(bounds.left());
      e->SetTop(bounds.top());
      if (bounds.width() != e->width()) e->SetWidth(bounds.width());
      if (bounds.height() != e->height()) e->SetHeight(bounds.height());
      e->SetUpdating(false);
    }
  });
  // An instrument keeps to the sheet: one placed past its left or top edge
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
    const THiddenCreation hidden;
    e = dynamic_cast<TPXElement*>(set->Creator());
  }
  if (!e) return nullptr;
  e->SetUpdating(true);
  m_sections.ReadSection(state.Text, *set, *e);
  e->SetUpdating(false);
  PlaceInStack(e, state.Stack);
  e->show();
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
    forgetPictures(pictureArea(comp));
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

// The pictures have run ahead during the drag; the instruments follow them.
void TEditPanel::MoveMarkedInstruments() {
  std::vector<std::pair<TEditComp*, QRect>> places;
  places.reserve(m_marked.size());
  QRegion dirty;
  for (TEditComp* c : m_marked) {
    if (!c->Element()) continue;
    places.emplace_back(c, QRect(c->pos(), c->Element()->size()));
    // Back to where the instruments stand until the change moves them.
    if (isVisible()) dirty += pictureArea(c);
    c->m_bounds = c->Element()->geometry();
  }
  forgetPictures(dirty);
  update(dirty);
  placeInstruments(tr("Verschieben"), places);
}

void TEditPanel::AlignMarked(TAlign how) {
  if (m_marked.size() < 2) return;
  const QRect ref = m_marked.front()->geometry();
  std::vector<std::pair<TEditComp*, QRect>> places;
  for (TEditComp* c : m_marked) {
    QRect b = c->geometry();
    switch (how) {
      case TAlign::Left: b.moveLeft(ref.left()); break;
      case TAlign::Right: b.moveLeft(ref.left() + ref.width() - b.width()); break;
      case TAlign::Top: b.moveTop(ref.top()); break;
      case TAlign::Bottom: b.moveTop(ref.top() + ref.height() - b.height()); break;
      case TAlign::HCentre: b.moveLeft(ref.left() + (ref.width() - b.width()) / 2); break;
      case TAlign::VCentre: b.moveTop(ref.top() + (ref.height() - b.height()) / 2); break;
    }
    places.emplace_back(c, b);
  }
  placeInstruments(tr("Ausrichten"), places);
}

void TEditPanel::DistributeMarked(Qt::Orientation orientation) {
  if (m_marked.size() < 3) return;
  const bool h = orientation == Qt::Horizontal;
  std::vector<TEditComp*> order(m_marked.begin(), m_marked.end());
  // Stable: instruments at the same place keep their marking order.
  std::stable_sort(order.begin(), order.end(), [h](const TEditComp* a, const TEditComp* b) {
    return h ? a->x() < b->x() : a->y() < b->y();
  });
  const auto start = [h](const QRect& r) { return h ? r.left() : r.top(); };
  const auto length = [h](const QRect& r) { return h ? r.width() : r.height(); };
  const QRect first = order.front()->geometry();
  const QRect last = order.back()->geometry();
  long long lengths = 0;
  for (const TEditComp* c : order) lengths += length(c->geometry());
  // What is left between the outermost two, shared out evenly; the
  // division's remainder falls before the last one, which stays put.
  const long long gaps = static_cast<long long>(start(last)) + length(last) - start(first) - lengths;
  const long long n = static_cast<long long>(order.size()) - 1;
  std::vector<std::pair<TEditComp*, QRect>> places;
  long long before = 0;
  for (std::size_t i = 0; i < order.size(); ++i) {
    QRect b = order[i]->geometry();
    const auto at = static_cast<int>(start(first) + before + gaps * static_cast<long long>(i) / n);
    if (h)
      b.moveLeft(at);
    else
      b.moveTop(at);
    before += length(b);
    places.emplace_back(order[i], b);
  }
  placeInstruments(tr("Gleichmäßig verteilen"), places);
}

void TEditPanel::SameSizeMarked(bool width, bool height) {
  if (m_marked.size() < 2 || (!width && !height)) return;
  const QSize ref = m_marked.front()->size();
  std::vector<std::pair<TEditComp*, QRect>> places;
  for (TEditComp* c : m_marked) {
    QRect b = c->geometry();
    if (width) b.setWidth(ref.width());
    if (height) b.setHeight(ref.height());
    places.emplace_back(c, b);
  }
  placeInstruments(width && height ? tr("Gleiche Größe") : width ? tr("Gleiche Breite") : tr("Gleiche Höhe"),
                   places);
}

QSize TEditPanel::MinimumSize(const TPXElement* element) {
  if (!element) return {};
  QSize least(2 * kGrid, 2 * kGrid);
  if (const TInstrumentKind* kind = FindInstrumentKind(element->KindNumber))
    least = least.expandedTo(QSize(kind->MinWidth, kind->MinHeight));
  // The frame on both sides and a little room inside it.
  const int framed = 2 * element->FrameWidth + 4;
  return least.expandedTo(QSize(framed, framed));
}

void TEditPanel::SetGrid(bool on) {
  if (m_grid == on) return;
  m_grid = on;
  forgetPictures(rect());
  update();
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
  if (Key == Qt::Key_A && ctrl && !m_comps.empty()) {
    MarkAll();
    ShowMarkedListing();
    Key = 0;
    return;
  }
  if (m_marked.empty()) return;
  if (Key == Qt::Key_C && ctrl) {
    CopyMarked();
  } else if (Key == Qt::Key_Escape) {
    ClearMarks();
    HideListing();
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
    // Key after key on the same instruments is one step.
    m_arrowKeysStep = true;
    MoveMarkedInstruments();
    m_arrowKeysStep = false;
  } else if (Key == Qt::Key_D && ctrl) {
    DuplicateMarked();
  } else if (Key == Qt::Key_Delete) {
    DeleteMarked();
  }
  Key = 0;
}

void TEditPanel::BkgroundMouseDown(Qt::MouseButton Button) {
  if (!m_editModeActive) return;
  m_sheet->ScrollBox1->setFocus();
  const bool ctrl = m_pressMods.testFlag(Qt::ControlModifier);
  if (!ctrl) {
    ClearMarks();
    HideListing();
  }
  if (Button == Qt::LeftButton && m_drag == TDrag::None) {
    m_drag = TDrag::Band;
    m_bandFrom = m_lastPos;
    m_band = QRect(m_lastPos, m_lastPos);
    m_banding = false;
  }
}

void TEditPanel::BkgroundMouseUp(Qt::MouseButton Button, const QPoint& globalPos) {
  if (Button == Qt::LeftButton && m_drag == TDrag::Band) finishBand();
  if (Button == Qt::RightButton && m_drag == TDrag::None) m_sheet->PopupMenu2->popup(globalPos);
}

// The band is drawn as an outline only: its inside is not repainted as it
// grows over a sheet of many instruments.
void TEditPanel::bandTo(const QPoint& pos) {
  const QRect before = m_band;
  m_band = QRect::span(m_bandFrom, pos);
  const QPoint span = pos - m_bandFrom;
  if (!m_banding && std::max(std::abs(span.x()), std::abs(span.y())) < kDragThreshold) return;
  const QRect now = m_band;
  QRegion dirty;
  for (const QRect& r : {before, now}) {
    if (!m_banding && r == before) continue;
    dirty += QRect(r.left(), r.top(), r.width(), 1);
    dirty += QRect(r.left(), r.bottom(), r.width(), 1);
    dirty += QRect(r.left(), r.top(), 1, r.height());
    dirty += QRect(r.right(), r.top(), 1, r.height());
  }
  m_banding = true;
  update(dirty);
}

void TEditPanel::finishBand() {
  m_drag = TDrag::None;
  if (!m_banding) return;
  m_banding = false;
  const QRect band = m_band;
  update(band.adjusted(-1, -1, 1, 1));
  for (TEditComp* c : m_comps)
    if (c->geometry().intersects(band)) MarkComp(c);
  ShowMarkedListing();
}

void TEditPanel::EditMouseDown(TEditComp* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift,
                               const QPoint& Pos) {
  if (!m_editModeActive) return;
  m_sheet->ScrollBox1->setFocus();
  const bool ctrl = Shift.testFlag(Qt::ControlModifier);
  m_unmarkOnClick = false;
  m_onlyOnClick = false;
  if (Sender->m_marked) {
    // A marked picture keeps all marks, so that they can be dragged or
    // arranged together; a click without a drag decides on the release.
    if (Button == Qt::LeftButton) {
      m_unmarkOnClick = ctrl;
      m_onlyOnClick = !ctrl && m_marked.size() > 1;
    }
  } else {
    if (!ctrl) ClearMarks();
    MarkComp(Sender);
  }
  if (Button == Qt::LeftButton) m_leftDown = true;
  if (Button == Qt::RightButton) m_rightDown = true;
  m_lastPos = Pos;
  m_moved = false;
  if (Button == Qt::LeftButton && m_drag == TDrag::None) {
    m_drag = TDrag::Move;
    m_dragStart = {};
    QTimer::singleShot(0, this, [this] {
      if (m_leftDown && !m_moved && m_drag == TDrag::Move && !m_marked.empty()) prepareDrag();
    });
  }
}

void TEditPanel::collectSnapLines(const TEditComp* resizing) {
  m_snapX.clear();
  m_snapY.clear();
  m_snapX.reserve(m_comps.size() * 3);
  m_snapY.reserve(m_comps.size() * 3);
  for (const TEditComp* c : m_comps) {
    if (resizing ? c == resizing : c->m_marked) continue;
    const QRect& b = c->geometry();
    if (b.isEmpty()) continue;
    const int r = b.left() + b.width(), bottom = b.top() + b.height();
    for (int x : {b.left(), b.left() + b.width() / 2, r}) m_snapX.push_back({x, b.top(), bottom});
    for (int y : {b.top(), b.top() + b.height() / 2, bottom}) m_snapY.push_back({y, b.left(), r});
  }
  std::sort(m_snapX.begin(), m_snapX.end());
  std::sort(m_snapY.begin(), m_snapY.end());
}

TEditPanel::TSnap TEditPanel::snapAxis(const std::vector<TSnapLine>& lines, std::initializer_list<int> refs) const {
  TSnap best;
  int bestDistance = kSnapDistance + 1;
  for (int ref : refs) {
    auto it = std::lower_bound(lines.begin(), lines.end(), TSnapLine{ref - kSnapDistance, 0, 0});
    for (; it != lines.end() && it->At <= ref + kSnapDistance; ++it) {
      const int distance = std::abs(it->At - ref);
      if (distance >= bestDistance) continue;
      bestDistance = distance;
      best.Shift = it->At - ref;
      best.Held = true;
      best.Line = *it;
    }
  }
  if (!best.Held && m_grid && refs.size() > 0) {
    const int ref = *refs.begin();
    // Nearest grid line; the sheet has no negative places to round toward.
    const int onGrid = ((std::max(ref, 0) + kGrid / 2) / kGrid) * kGrid;
    best.Shift = onGrid - ref;
  }
  return best;
}

void TEditPanel::setGuides(std::vector<QLine> guides) {
  if (guides == m_guides) return;
  QRegion dirty;
  for (const std::vector<QLine>* set : {&m_guides, &guides})
    for (const QLine& l : *set) dirty += QRect(l.p1(), l.p2()).normalized().adjusted(0, 0, 1, 1);
  m_guides = std::move(guides);
  update(dirty);
}

void TEditPanel::dropDragImages() {
  for (TEditComp* c : m_marked) c->m_dragImage = QImage();
  for (TEditComp* c : m_heldUnder) c->m_dragImage = QImage();
  m_heldUnder.clear();
  m_heldPixels = 0;
  m_backdrop = QImage();
  m_backdropRect = QRect();
  m_backdropValid = QRegion();
}

void TEditPanel::dragMoveTo(const QPoint& pos) {
  QPoint delta = pos - m_lastPos;
  std::vector<QLine> guides;
  if (!m_freePlace) {
    const QRect box = m_startBox.translated(delta);
    const int right = box.left() + box.width(), bottom = box.top() + box.height();
    const TSnap sx = snapAxis(m_snapX, {box.left(), box.left() + box.width() / 2, right});
    const TSnap sy = snapAxis(m_snapY, {box.top(), box.top() + box.height() / 2, bottom});
    delta += QPoint(sx.Shift, sy.Shift);
    const QRect held = m_startBox.translated(delta);
    if (sx.Held)
      guides.emplace_back(sx.Line.At, std::min(sx.Line.From, held.top()), sx.Line.At,
                          std::max(sx.Line.To, held.top() + held.height()));
    if (sy.Held)
      guides.emplace_back(std::min(sy.Line.From, held.left()), sy.Line.At,
                          std::max(sy.Line.To, held.left() + held.width()), sy.Line.At);
  }
  setGuides(std::move(guides));
  for (std::size_t i = 0; i < m_marked.size() && i < m_startBounds.size(); ++i) {
    TEditComp* c = m_marked[i];
    const QRect to = m_startBounds[i].translated(delta);
    if (to == c->geometry()) continue;
    setRingShown(c, false);
    placePicture(c, to);
  }
}

void TEditPanel::resizeTo(const QPoint& pos) {
  TEditComp* c = m_resizing;
  if (!c || !c->Element()) return;
  const QPoint d = pos - m_lastPos;
  // Which edges this handle moves.
  static constexpr bool kLeft[] = {true, false, false, false, false, false, true, true};
  static constexpr bool kRight[] = {false, false, true, true, true, false, false, false};
  static constexpr bool kTop[] = {true, true, true, false, false, false, false, false};
  static constexpr bool kBottom[] = {false, false, false, false, true, true, true, false};
  const auto h = static_cast<std::size_t>(m_handle);
  int left = m_startBox.left(), top = m_startBox.top();
  int right = left + m_startBox.width(), bottom = top + m_startBox.height();
  if (kLeft[h]) left += d.x();
  if (kRight[h]) right += d.x();
  if (kTop[h]) top += d.y();
  if (kBottom[h]) bottom += d.y();
  std::vector<QLine> guides;
  if (!m_freePlace) {
    if (kLeft[h] || kRight[h]) {
      int& edge = kLeft[h] ? left : right;
      const TSnap s = snapAxis(m_snapX, {edge});
      edge += s.Shift;
      if (s.Held) guides.emplace_back(edge, std::min(s.Line.From, top), edge, std::max(s.Line.To, bottom));
    }
    if (kTop[h] || kBottom[h]) {
      int& edge = kTop[h] ? top : bottom;
      const TSnap s = snapAxis(m_snapY, {edge});
      edge += s.Shift;
      if (s.Held) guides.emplace_back(std::min(s.Line.From, left), edge, std::max(s.Line.To, right), edge);
    }
  }
  // The moving edge stops where the instrument would get too small or leave
  // the sheet; the opposite edge never moves.
  const int minW = std::min(m_minSize.width(), m_startBox.width());
  const int minH = std::min(m_minSize.height(), m_startBox.height());
  if (kLeft[h]) left = std::clamp(left, 0, right - minW);
  if (kRight[h]) right = std::max(right, left + minW);
  if (kTop[h]) top = std::clamp(top, 0, bottom - minH);
  if (kBottom[h]) bottom = std::max(bottom, top + minH);
  right = std::min(right, left + kMaxExtent);
  bottom = std::min(bottom, top + kMaxExtent);
  setGuides(std::move(guides));
  const QRect to(left, top, right - left, bottom - top);
  if (to == c->geometry()) return;
  m_moved = true;
  // The instrument itself follows, so that its picture shows the new size;
  // the change that keeps it is made on the release.
  setBounds(c->Element(), to);
}

// Through the setters, so that the frame and the inner layout follow even
// while the instrument is not shown.
void TEditPanel::setBounds(TPXElement* e, const QRect& to) {
  e->SetUpdating(true);
  e->SetLeft(to.left());
  e->SetTop(to.top());
  e->SetWidth(to.width());
  e->SetHeight(to.height());
  e->SetUpdating(false);
}

void TEditPanel::finishResize() {
  TEditComp* c = m_resizing;
  m_resizing = nullptr;
  m_drag = TDrag::None;
  setGuides({});
  if (!c || !c->Element() || !m_moved) return;
  TPXElement* e = c->Element();
  const QRect to = e->geometry();
  // Back to the start, so that the change is made, and can be taken back,
  // as one step.
  setBounds(e, m_startBox);
  placeInstruments(tr("Größe ändern"), {{c, to}});
}

// Where each picture starts, what it shows while it moves, the sheet it
// leaves and what it may snap to: made once per drag, right after the press
// when the window is idle, so that the first step does not wait for it.
void TEditPanel::prepareDrag() {
  TDragStart d;
  d.Generation = m_generation;
  d.Bounds.reserve(m_marked.size());
  // What shows on the layer now gives both the pictures that move and the
  // sheet they leave, but for what lies under the moving ones: rendering
  // alone is what costs.
  const bool seeded = keepShown();
  QRegion marked;
  for (TEditComp* c : m_marked) {
    d.Bounds.push_back(c->geometry());
    d.Box |= c->geometry();
    marked += c->geometry();
  }
  // Top down over what the moving pictures touch: where a moving picture
  // shows, and which pictures that stay lie over one (that one shows its own
  // pixels only when rendered alone) or under one (uncovered as it moves).
  std::unordered_set<const TEditComp*> underOthers;
  std::vector<TEditComp*> uncovered;
  QRegion still;
  QRegion above;
  QRegion movingShows;
  for (auto it = m_comps.rbegin(); it != m_comps.rend(); ++it) {
    const QRect& b = (*it)->geometry();
    if (b.isEmpty() || !d.Box.intersects(b) || !marked.intersects(b)) continue;
    if ((*it)->m_marked) {
      if (still.intersects(b)) underOthers.insert(*it);
      movingShows += QRegion(b).subtracted(above);
    } else {
      still += b;
      if (movingShows.intersects(b)) uncovered.push_back(*it);
    }
    above += b;
  }
  // Bounded: beyond this many pixels the pictures render as they show.
  long long cached = 0;
  d.Images.resize(m_marked.size());
  for (std::size_t i = 0; i < m_marked.size(); ++i) {
    const TEditComp* c = m_marked[i];
    cached += static_cast<long long>(c->size().width()) * c->size().height();
    if (cached > kMaxHeldPixels) continue;
    const QRect& b = c->geometry();
    if (seeded && !underOthers.contains(c) && m_shownRect.contains(b) && m_shownValid.intersected(b) == QRegion(b))
      d.Images[i] = m_shown.copy(b.translated(-m_shownRect.topLeft())).convertToFormat(
          QImage::Format_ARGB32_Premultiplied);
    else
      d.Images[i] = c->Picture();
  }
  // The visible part only: a screen's worth at most, whatever the sheet's size.
  if (seeded) {
    d.BackdropRect = m_shownRect;
    d.Backdrop = m_shown.copy();
    d.BackdropValid = m_shownValid.subtracted(movingShows);
  } else {
    d.BackdropRect = visibleRegion().boundingRect();
    if (!d.BackdropRect.isEmpty()) d.Backdrop = QImage(d.BackdropRect.size(), QImage::Format_RGB32);
  }
  // What the moving pictures will uncover, rendered whole now rather than a
  // strip per step.
  for (TEditComp* c : uncovered) {
    cached += static_cast<long long>(c->size().width()) * c->size().height();
    if (cached > kMaxHeldPixels) break;
    d.Under.emplace_back(c, c->Picture());
  }
  collectSnapLines(nullptr);
  d.Ready = true;
  m_dragStart = std::move(d);
}

void TEditPanel::beginDrag() {
  // Made for other marks or other pictures than there are now: made again.
  if (!m_dragStart.Ready || m_dragStart.Generation != m_generation || m_dragStart.Images.size() != m_marked.size())
    prepareDrag();
  TDragStart d = std::exchange(m_dragStart, {});
  m_startBounds = std::move(d.Bounds);
  m_startBox = d.Box;
  for (std::size_t i = 0; i < m_marked.size(); ++i) m_marked[i]->m_dragImage = std::move(d.Images[i]);
  for (auto& [comp, image] : d.Under) {
    m_heldPixels += static_cast<long long>(comp->size().width()) * comp->size().height();
    comp->m_dragImage = std::move(image);
    m_heldUnder.push_back(comp);
  }
  m_backdrop = std::move(d.Backdrop);
  m_backdropRect = d.BackdropRect;
  m_backdropValid = std::move(d.BackdropValid);
}

void TEditPanel::EditMouseMove(const QPoint& Pos) {
  if (m_drag == TDrag::Band) {
    bandTo(Pos);
    return;
  }
  if (m_drag == TDrag::Resize) {
    resizeTo(Pos);
    return;
  }
  if (m_marked.empty() || !(m_leftDown || m_rightDown)) return;
  const int dx = Pos.x() - m_lastPos.x();
  const int dy = Pos.y() - m_lastPos.y();
  if (!m_moved && (std::abs(dx) >= kDragThreshold || std::abs(dy) >= kDragThreshold)) {
    m_moved = true;
    HideListing();
    if (m_leftDown && m_drag == TDrag::Move) beginDrag();
  }
  if (!(m_leftDown && m_moved && m_drag == TDrag::Move)) return;
  dragMoveTo(Pos);
}

void TEditPanel::EditMouseUp(TEditComp* Sender, Qt::MouseButton Button, const QPoint& Pos) {
  // A drag made ready that never began holds its pictures no longer.
  m_dragStart = {};
  if (Button == Qt::LeftButton && m_drag == TDrag::Resize) {
    finishResize();
    m_leftDown = false;
    m_rightDown = false;
    return;
  }
  setGuides({});
  dropDragImages();
  const bool dragged = m_drag == TDrag::Move && m_moved;
  if (Button == Qt::LeftButton) m_drag = TDrag::None;
  if (m_leftDown) {
    if (dragged) {
      MoveMarkedInstruments();
    } else if (!m_moved) {
      if (m_unmarkOnClick) {
        UnmarkComp(Sender);
      } else if (m_onlyOnClick) {
        ClearMarks();
        MarkComp(Sender);
      }
      ShowMarkedListing();
    }
    RedrawMarks();
  } else if (m_rightDown && !m_moved) {
    RedrawMarks();
    HideListing();
    m_popupTarget = Sender;
    m_sheet->PrepareArrangeMenu(QtyMarked());
    m_sheet->PopupMenu1->popup(mapToGlobal(Pos));
  } else {
    RedrawMarks();
  }
  m_unmarkOnClick = false;
  m_onlyOnClick = false;
  m_leftDown = false;
  m_rightDown = false;
}

const QPixmap& TEditPanel::gridTile(const QColor& sheet) {
  // Ten by ten grid steps in one tile, drawn once per sheet colour.
  if (m_gridTile.isNull() || m_gridTileColour != sheet.rgb()) {
    m_gridTileColour = sheet.rgb();
    m_gridTile = QPixmap(kGrid * 10, kGrid * 10);
    m_gridTile.fill(sheet);
    QPainter p(&m_gridTile);
    p.setPen(sheet.darker(135));
    for (int y = 0; y < m_gridTile.height(); y += kGrid)
      for (int x = 0; x < m_gridTile.width(); x += kGrid) p.drawPoint(x, y);
  }
  return m_gridTile;
}

void TEditPanel::paintPictures(QPainter& p, const QRegion& region, bool withoutMarked) {
  const QColor sheetColour = parentWidget()->palette().color(QPalette::Window);
  // Top down: each picture takes what is still uncovered of the exposed
  // region, so a picture hidden under others is not rendered at all.
  QRegion uncovered = region;
  std::vector<std::pair<TEditComp*, QRegion>> parts;
  for (auto it = m_comps.rbegin(); it != m_comps.rend() && !uncovered.isEmpty(); ++it) {
    if (withoutMarked && (*it)->m_marked) continue;
    const QRect& b = (*it)->geometry();
    if (b.isEmpty() || !uncovered.intersects(b)) continue;
    parts.emplace_back(*it, uncovered.intersected(b));
    uncovered -= b;
  }
  // Opaque in the sheet's colour: the live instruments stay hidden behind.
  // The grid's dots come from one tile laid from the sheet's origin, only
  // where the sheet shows.
  p.setClipping(false);
  if (m_grid) {
    const QBrush dots(gridTile(sheetColour));
    for (const QRect& r : uncovered) p.fillRect(r, dots);
  } else {
    for (const QRect& r : uncovered) p.fillRect(r, sheetColour);
  }
  // Rendering an instrument alone costs a walk over every widget of the
  // window: what shows of instruments whose pictures are where they are
  // comes from one render of the sheet instead, the rest picture by picture.
  // Instruments left out keep covering their places on the sheet.
  QRegion fromSheet;
  if (parts.size() > 1) {
    for (const auto& [comp, part] : parts) {
      const TPXElement* e = comp->Element();
      if (e && comp->m_dragImage.isNull() && comp->geometry() == e->geometry()) fromSheet += part;
    }
    if (withoutMarked)
      for (const TEditComp* c : m_marked)
        if (const TPXElement* e = c->Element()) fromSheet -= e->geometry();
  }
  if (!fromSheet.isEmpty()) {
    const QImage image = renderSheet(fromSheet);
    if (image.isNull()) {
      fromSheet = QRegion();
    } else {
      p.setClipRegion(fromSheet);
      p.drawImage(fromSheet.boundingRect().topLeft(), image);
    }
  }
  for (const auto& [comp, whole] : parts) {
    const QRegion part = fromSheet.isEmpty() ? whole : whole.subtracted(fromSheet);
    if (part.isEmpty()) continue;
    const QRect shown = part.boundingRect();
    const QRect inPicture = shown.translated(-comp->pos());
    p.setClipRegion(part);
    // A picture under the moving ones is uncovered a strip per step: it is
    // rendered whole once per drag, as rendering costs the same for any part.
    if (withoutMarked && !m_backdrop.isNull() && comp->m_dragImage.isNull() && m_heldPixels < kMaxHeldPixels) {
      comp->m_dragImage = comp->Picture();
      m_heldPixels += static_cast<long long>(comp->size().width()) * comp->size().height();
      m_heldUnder.push_back(comp);
    }
    if (!comp->m_dragImage.isNull() && comp->m_dragImage.size() == comp->size()) {
      p.drawImage(shown.topLeft(), comp->m_dragImage, inPicture);
      continue;
    }
    const QImage image = comp->renderPart(inPicture);
    if (image.isNull()) continue;
    p.drawImage(shown.topLeft(), image);
  }
  p.setClipping(false);
}

QImage TEditPanel::renderSheet(const QRegion& area) {
  QWidget* sheet = parentWidget();
  const QRect box = area.boundingRect();
  QImage image(box.size(), QImage::Format_ARGB32_Premultiplied);
  if (!sheet || image.isNull()) return QImage();
  image.fill(Qt::white);
  // Not opaque for the moment, or the sheet would leave out everything under
  // it; and not in a paint event, which it is while painting itself: the
  // layer is painted again inside this render and adds nothing.
  m_renderingSheet = true;
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  const bool inPaint = testAttribute(Qt::WA_WState_InPaintEvent);
  setAttribute(Qt::WA_WState_InPaintEvent, false);
  {
    // A painter of its own: while the window is grabbed, a render without
    // one would paint into the grab's.
    QPainter painter(&image);
    sheet->render(&painter, QPoint(), area.translated(pos()), QWidget::DrawWindowBackground | QWidget::DrawChildren);
  }
  setAttribute(Qt::WA_WState_InPaintEvent, inPaint);
  setAttribute(Qt::WA_OpaquePaintEvent, true);
  m_renderingSheet = false;
  return image;
}

void TEditPanel::paintDragging(QPainter& p, const QRegion& region) {
  const QRegion held = region.intersected(m_backdropRect);
  const QRegion missing = held.subtracted(m_backdropValid);
  if (!missing.isEmpty()) {
    QPainter b(&m_backdrop);
    b.translate(-m_backdropRect.topLeft());
    paintPictures(b, missing, true);
    m_backdropValid += missing;
  }
  for (const QRect& r : held) p.drawImage(r.topLeft(), m_backdrop, r.translated(-m_backdropRect.topLeft()));
  const QRegion outside = region.subtracted(m_backdropRect);
  if (!outside.isEmpty()) paintPictures(p, outside, true);
  // The moving pictures lie over the others until they land, in their own
  // stacking order among themselves.
  p.setClipRegion(region);
  const QRect exposed = region.boundingRect();
  for (const TEditComp* c : m_comps) {
    if (!c->m_marked) continue;
    const QRect& b = c->geometry();
    if (b.isEmpty() || !exposed.intersects(b) || !region.intersects(b)) continue;
    if (!c->m_dragImage.isNull() && c->m_dragImage.size() == b.size()) {
      p.drawImage(b.topLeft(), c->m_dragImage);
      continue;
    }
    const QRect part = region.intersected(b).boundingRect();
    const QImage image = c->renderPart(part.translated(-b.topLeft()));
    if (!image.isNull()) p.drawImage(part.topLeft(), image);
  }
}

void TEditPanel::paintEvent(QPaintEvent* event) {
  if (m_renderingSheet) return;
  QPainter p(this);
  if (!m_backdrop.isNull()) {
    paintDragging(p, event->region());
  } else if (keepShown()) {
    // Painted into the kept image, which a drag then starts from.
    const QRegion inside = event->region().intersected(m_shownRect);
    {
      QPainter shown(&m_shown);
      shown.translate(-m_shownRect.topLeft());
      paintPictures(shown, inside, false);
    }
    m_shownValid += inside;
    for (const QRect& r : inside) p.drawImage(r.topLeft(), m_shown, r.translated(-m_shownRect.topLeft()));
    const QRegion outside = event->region().subtracted(m_shownRect);
    if (!outside.isEmpty()) paintPictures(p, outside, false);
  } else {
    paintPictures(p, event->region(), false);
  }
  // The marks lie over every picture.
  p.setClipRegion(event->region());
  const QColor ring = ToQColor(TMarkFrame::kColour);
  constexpr int k = TMarkFrame::kRing;
  constexpr int reach = TMarkFrame::kReach;
  const QRect exposed = event->rect();
  for (const TEditComp* c : m_marked) {
    if (!c->m_ringShown) continue;
    const QRect b = c->geometry();
    if (!exposed.intersects(b.adjusted(-reach, -reach, reach, reach))) continue;
    const QRect outer = b.adjusted(-k, -k, k, k);
    p.fillRect(QRect(outer.left(), outer.top(), outer.width(), k), ring);
    p.fillRect(QRect(outer.left(), b.bottom() + 1, outer.width(), k), ring);
    p.fillRect(QRect(outer.left(), b.top(), k, b.height()), ring);
    p.fillRect(QRect(b.right() + 1, b.top(), k, b.height()), ring);
    for (int h = 0; h < 8; ++h) p.fillRect(handleRect(b, h), ring);
  }
  if (!m_guides.empty()) {
    p.setPen(QPen(QColor(0xE0, 0x30, 0x90), 1));
    for (const QLine& l : m_guides) p.drawLine(l);
  }
  if (m_banding) {
    QPen band(palette().color(QPalette::Highlight), 1, Qt::DashLine);
    p.setPen(band);
    p.setBrush(Qt::NoBrush);
    p.drawRect(m_band.adjusted(0, 0, -1, -1));
  }
}

void TEditPanel::mousePressEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  m_pressMods = event->modifiers();
  m_freePlace = event->modifiers().testFlag(Qt::AltModifier);
  // A press on a handle resizes that picture alone.
  if (!m_pressing && event->button() == Qt::LeftButton && m_editModeActive) {
    TEditComp* comp = nullptr;
    const int handle = handleAt(pos, comp);
    if (handle >= 0 && comp->Element()) {
      m_pressing = true;
      m_pressed = comp;
      m_pressedPicture = true;
      m_drag = TDrag::Resize;
      m_resizing = comp;
      m_handle = handle;
      m_startBox = comp->Element()->geometry();
      m_minSize = MinimumSize(comp->Element());
      m_lastPos = pos;
      m_moved = false;
      m_leftDown = true;
      HideListing();
      collectSnapLines(comp);
      return;
    }
  }
  // A further button pressed while one is held goes where the first went.
  if (!m_pressing || event->buttons() == event->button()) {
    m_pressing = true;
    m_pressed = PictureAt(pos);
    m_pressedPicture = m_pressed != nullptr;
  }
  if (m_pressedPicture) {
    if (m_pressed) EditMouseDown(m_pressed, event->button(), event->modifiers(), pos);
  } else {
    m_lastPos = pos;
    BkgroundMouseDown(event->button());
  }
}

void TEditPanel::mouseMoveEvent(QMouseEvent* event) {
  m_freePlace = event->modifiers().testFlag(Qt::AltModifier);
  const QPoint pos = event->position().toPoint();
  if (!m_pressing) {
    // Hovering over a handle shows which way it resizes.
    TEditComp* comp = nullptr;
    static const Qt::CursorShape kShapes[] = {Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor,
                                              Qt::SizeHorCursor,   Qt::SizeFDiagCursor, Qt::SizeVerCursor,
                                              Qt::SizeBDiagCursor, Qt::SizeHorCursor};
    const int handle = m_marked.empty() ? -1 : handleAt(pos, comp);
    if (handle >= 0)
      setCursor(kShapes[handle]);
    else
      unsetCursor();
    return;
  }
  EditMouseMove(pos);
}

void TEditPanel::mouseReleaseEvent(QMouseEvent* event) {
  TEditComp* target = m_pressed;
  const bool onPicture = m_pressing && m_pressedPicture;
  if (event->buttons() == Qt::NoButton) {
    m_pressing = false;
    m_pressed = nullptr;
  }
  if (onPicture) {
    // A picture gone while pressed takes its release along.
    if (target) {
      EditMouseUp(target, event->button(), event->position().toPoint());
    } else {
      m_drag = TDrag::None;
      m_resizing = nullptr;
      setGuides({});
      m_leftDown = m_rightDown = false;
    }
  } else {
    BkgroundMouseUp(event->button(), event->globalPosition().toPoint());
  }
}
