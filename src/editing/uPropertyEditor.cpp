/*
 * Runs the property panel: a registry keeps one listing per instrument kind, each a scroll box of
 * stacked rows, and binds one or several instruments to the listing of the first one's kind. Rows
 * are built in order while a listing is under construction, each placed at the registry's NextY,
 * which Advance moves on while the box's content grows with it. Binding first commits any value
 * still being typed, then arranges and loads the rows; with several instruments, fields whose
 * values differ are shown empty. A commit from a row goes through CommitAll to every bound
 * instrument, via the matching row of each instrument's own listing, as one named change.
 */
#include "uPropertyEditor.h"

#include "project/uProjectState.h"
#include "uEditMode.h"
#include "uPropertyRows.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFocusEvent>
#include <QFontDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <typeinfo>

namespace {

// Width of every row and of each listing's content widget; all row layouts are drawn for this
// width.
constexpr int kRowWidth = 380;

// A press on a control that takes no focus (a picture, the sheet) moves no
// focus, so the edit field being typed in would never hear that the user has
// moved on. This filter tells it, for every press in its window.
class TEditingDoneFilter : public QObject {
 public:
  // Parented to the form, so it is deleted with it; installed on the whole application, so it also
  // sees presses on widgets that never take the focus.
  explicit TEditingDoneFilter(QWidget* form) : QObject(form), m_form(form) {
    if (qApp) qApp->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The filter never consumes an event: every path returns false, so the press still reaches its
    // target.
    if (event->type() != QEvent::MouseButtonPress || !watched->isWidgetType()) return false;
    // Qt hands the focus on before the press reaches any filter: when a
    // control takes the focus, the edit has already reported.
    auto* edit = qobject_cast<TRowEdit*>(QApplication::focusWidget());
    // Only an edit field inside this form is reported; a focused field anywhere else is ignored.
    if (!edit || !m_form->isAncestorOf(edit)) return false;
    auto* target = static_cast<QWidget*>(watched);
    // A press inside the field or its children, or in another window such as a dialog opened from
    // the panel, does not end the editing.
    if (target == edit || edit->isAncestorOf(target) || target->window() != edit->window()) return false;
    // An unaccepted press travels up to the parents as copies of the event;
    // one press is one report.
    const auto* press = static_cast<QMouseEvent*>(event);
    // The propagated copies of one press share time stamp, position and button, so these three
    // identify it.
    const Key key{press->timestamp(), press->globalPosition().toPoint(), press->button()};
    // A zero time stamp cannot tell two presses apart, so such presses are reported each time.
    // Example: a press on a row's label that travels up to the row and then the box reports once;
    // the two copies match m_last and return here.
    if (key.stamp != 0 && key == m_last) return false;
    m_last = key;
    edit->ReportEditingDone();
    return false;
  }

 private:
  struct Key {
    quint64 stamp = 0;
    QPoint pos;
    Qt::MouseButton button = Qt::NoButton;
    bool operator==(const Key&) const = default;
  };
  QWidget* m_form;
  Key m_last;
};

}  // namespace

// Each lambda runs a modal dialog on the caller's stack and returns once it closes.
TPropertyDialogs QtPropertyDialogs() {
  TPropertyDialogs d;
  // A cancelled colour dialog returns the colour it was opened with, so callers can compare the
  // result with what they passed in.
  d.PickColor = [](QWidget* parent, const QColor& initial) {
    QColorDialog dialog(initial, parent);
    return dialog.exec() == QDialog::Accepted ? dialog.selectedColor() : initial;
  };
  // Like the colour picker, a cancelled font dialog returns the initial font unchanged.
  d.PickFont = [](QWidget* parent, const QFont& initial) {
    QFontDialog dialog(initial, parent);
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFont() : initial;
  };
  d.PickSaveFile = [](QWidget* parent, const QString& title, const QString& initialDir, QString& fileName) {
    QFileDialog dialog(parent, title, initialDir);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // No overwrite prompt is shown; the chosen name is handed back as it is.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    // Both a cancel and an accepted dialog without a selection return false and leave fileName as
    // it was.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    fileName = dialog.selectedFiles().constFirst();
    return true;
  };
  d.ShowMessage = [](QWidget* parent, const QString& text) {
    // Titled with the application name, without an icon and with a single Ok button.
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(), text, QMessageBox::Ok, parent);
    box.exec();
  };
  return d;
}

// ---------------------------------------------------------------------------

TRowEdit::TRowEdit(QWidget* parent, const QString& text) : QLineEdit(text, parent) {}

// The counter rises on every call, even when nothing is emitted, so CommitPendingEdit can tell
// that a focus change already reached the field.
void TRowEdit::ReportEditingDone() {
  ++m_reports;
  // With OnlyWhenTyped, only a field modified since its last report emits; QLineEdit::setText
  // clears the modified flag, so text shown by a Load never counts as typed, and resetting the
  // flag here keeps a second report without new typing silent.
  if (OnlyWhenTyped) {
    if (!isModified()) return;
    setModified(false);
  }
  emit EditingDone();
}

void TRowEdit::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // The key is handled first so that the text is final when the report goes out.
  QLineEdit::keyPressEvent(event);
  if (enter) ReportEditingDone();
}

void TRowEdit::focusOutEvent(QFocusEvent* event) {
  // The base class runs first, so the field has finished its own focus handling before the report.
  QLineEdit::focusOutEvent(event);
  // Leaving for another application or for the edit's own context menu is
  // not the end of editing.
  const Qt::FocusReason reason = event->reason();
  if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) ReportEditingDone();
}

// ---------------------------------------------------------------------------

TEEEintrag::TEEEintrag(TPropertyEditorRegistry& registry, int height, int advance)
    : QFrame(registry.CurrentBox ? registry.CurrentBox->widget() : registry.Form()),
      m_registry(registry),
      m_box(registry.CurrentBox ? static_cast<QWidget*>(registry.CurrentBox) : registry.Form()) {
  setFrameShape(QFrame::NoFrame);
  // The row sits at the registry's NextY inside the current box's content widget, or directly in
  // the form when no box has been registered yet.
  setGeometry(0, registry.NextY, kRowWidth, height);
  // Only rows built while a listing is under construction enter its Rows, which binding later
  // arranges and loads.
  if (registry.BuildingListing) registry.BuildingListing->Rows.push_back(this);
  // advance may differ from height: a row built with 0 moves NextY on itself once its real height
  // is known.
  registry.Advance(advance);
  show();
}

// Rows that hold no values keep this empty Load.
void TEEEintrag::Load(TPXElement&) {}

TPXElement* TEEEintrag::Bound() const {
  // Null while the registry is closing and once the lead instrument has been deleted, because the
  // QPointer then reads null.
  return m_registry.m_closing ? nullptr : m_registry.BoundElement.data();
}

// Counts only instruments still alive and bound together with the lead, as BoundAll gives them.
bool TEEEintrag::SeveralBound() const { return m_registry.BoundAll().size() > 1; }

void TEEEintrag::Reload() {
  if (m_registry.m_closing) return;
  // With several bound, LoadRow reloads the row and blanks the differing fields; with one, the row
  // loads from it; with none, the row keeps what it shows.
  if (SeveralBound())
    m_registry.LoadRow(this);
  else if (TPXElement* element = Bound())
    Load(*element);
}

// Counterpart matching and the change's name rest on this text, so two rows of one class in a
// listing need different captions to be told apart.
QString TEEEintrag::Caption() const {
  for (const char* name : {"Label", "Label0", "Label1"})
    if (const auto* label = findChild<QLabel*>(QLatin1String(name), Qt::FindDirectChildrenOnly))
      if (!label->text().isEmpty()) return label->text();
  return QString();
}

void TEEEintrag::CommitAll(const std::function<void(TEEEintrag&, TPXElement&)>& write) {
  if (m_registry.m_closing) return;
  const std::vector<TPXElement*> targets = m_registry.BoundAll();
  // Nothing bound means no write, no change recorded and no project marked as changed.
  if (targets.empty()) return;
  const auto change = [&] {
    // The lead instrument is the shown listing's own: its row writes to it
    // (and its bindings refuse an instrument of another class).
    write(*this, *targets.front());
    // Every further instrument is written through the matching row of its own listing; an
    // instrument whose listing has no such row is skipped.
    for (std::size_t i = 1; i < targets.size(); ++i)
      if (TEEEintrag* counterpart = m_registry.Counterpart(this, targets[i]->KindNumber))
        write(*counterpart, *targets[i]);
  };
  // One undo step per commit, named after the row.
  const QString caption = Caption();
  // Example: a row captioned "Farbe" names its change „Farbe“ ändern; a row without caption gets
  // the general name.
  const QString step = caption.isEmpty() ? tr("Eigenschaft ändern") : tr("„%1“ ändern").arg(caption);
  // Without a ChangeInstruments handler the writes run directly, with no undo step.
  if (m_registry.ChangeInstruments)
    m_registry.ChangeInstruments(step, targets, change);
  else
    change();
  // Marked even when the handler ran the writes itself, once per commit.
  MarkProjectChanged();
}

// ---------------------------------------------------------------------------

void TPropertyEditor::HideListing(TPropertyEditorRegistry& registry) { registry.HideListing(); }

TEEListing::TEEListing(TPropertyEditorRegistry& registry) {
  QWidget* form = registry.Form();
  Box = new QScrollArea(form);
  Box->setObjectName(QStringLiteral("Box"));
  // The box fills the form; the form's resize handler keeps it doing so.
  Box->setGeometry(form->rect());
  // Rows have a fixed width, so only vertical scrolling is offered.
  Box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Not resizable: the content keeps the height Advance gives it, so the scroll bar spans exactly
  // the rows built.
  Box->setWidgetResizable(false);
  auto* content = new QWidget(Box);
  content->setObjectName(QStringLiteral("BoxContent"));
  // The content starts with no height and grows row by row through Advance.
  content->resize(kRowWidth, 0);
  Box->setWidget(content);
  Box->verticalScrollBar()->setSingleStep(20);
  // From here on every new row joins this listing, starting at the top.
  registry.BuildingListing = this;
  registry.NextY = 0;
}

void TEEListing::ShowListing(TPropertyEditorRegistry& registry, TPXElement* Element) {
  registry.ShowListing(Element);
}

// ---------------------------------------------------------------------------

TPropertyEditorRegistry::TPropertyEditorRegistry(QWidget* form) : m_form(form) {
  // The filter is a child of the form and goes with it.
  new TEditingDoneFilter(form);
  // By default the panel is the form's parent widget, or the form itself when it has none.
  SetPanelVisible = [this](bool visible) { Panel()->setVisible(visible); };
  ChangeInstruments = [](const QString& step, const std::vector<TPXElement*>& elements,
                         const std::function<void()>& change) {
    // When EditPanel() gives a panel, the change runs through it as one step; otherwise the writes
    // simply run.
    if (TEditPanel* panel = EditPanel())
      panel->ChangeInstruments(step, elements, change);
    else
      change();
  };
}

TPropertyEditorRegistry::~TPropertyEditorRegistry() {
  // The boxes go before the rows' registry does: a focused edit field that
  // reports on its way out must find no instrument to write to.
  m_closing = true;
  // Deleting a box deletes its rows with it as Qt children; the listing objects themselves go
  // afterwards with m_owned.
  for (const auto& listing : m_owned) delete listing->Box;
}

TEEListing* TPropertyEditorRegistry::CreateListing() {
  // The listing's constructor already made it the listing under construction, with NextY back at
  // 0.
  m_owned.push_back(std::make_unique<TEEListing>(*this));
  return m_owned.back().get();
}

void TPropertyEditorRegistry::Register(TEEListing* Listing, int Kind) {
  // Null listings and kinds outside 0..kKinds-1 are ignored; registering a kind again replaces the
  // earlier listing.
  if (!Listing || Kind < 0 || Kind >= kKinds) return;
  Listings[static_cast<std::size_t>(Kind)] = Listing;
  // Rows built after this go into this listing's box through CurrentBox.
  CurrentBox = Listing->Box;
  CurrentIndex = Kind;
}

TEEListing* TPropertyEditorRegistry::ListingAt(int Kind) const {
  if (Kind < 0 || Kind >= kKinds) return nullptr;
  return Listings[static_cast<std::size_t>(Kind)];
}

QWidget* TPropertyEditorRegistry::Panel() const {
  return m_form->parentWidget() ? m_form->parentWidget() : m_form;
}

// isHidden reads only the panel's own flag, so the panel counts as visible even while its window
// is not shown.
bool TPropertyEditorRegistry::PanelVisible() const { return !Panel()->isHidden(); }

void TPropertyEditorRegistry::Advance(int dy) {
  NextY += dy;
  // Example: a title row advancing 40 and then a line advancing 1 leave NextY at 41 and the
  // content 380 by 41.
  if (BuildingListing && BuildingListing->Box->widget())
    BuildingListing->Box->widget()->resize(kRowWidth, NextY);
}

void TPropertyEditorRegistry::CommitPendingEdit() {
  TEEListing* listing = ListingAt(CurrentIndex);
  // Nothing is pending when no listing is shown for the current kind or the panel is hidden.
  if (!listing || !PanelVisible()) return;
  // The window's focus widget, not the application's: the window need not be
  // the active one when the panel is hidden by a program step.
  QPointer<TRowEdit> edit = qobject_cast<TRowEdit*>(listing->Box->window()->focusWidget());
  // Only a field inside the shown listing's box holds a value for the bound instrument.
  if (!edit || !listing->Box->isAncestorOf(edit)) return;
  // Moving the focus to the box normally makes the field report through focusOutEvent; the count
  // taken before shows whether it did, and the QPointer drops a field deleted meanwhile.
  const int before = edit->Reports();
  listing->Box->setFocus(Qt::OtherFocusReason);
  // In an inactive window moving the focus sends no focus events.
  if (edit && edit->Reports() == before) edit->ReportEditingDone();
}

void TPropertyEditorRegistry::ShowListing(TPXElement* Element) {
  // A null instrument is ignored and leaves the current binding in place.
  if (!Element) return;
  bind({Element});
}

void TPropertyEditorRegistry::ShowListing(const std::vector<TPXElement*>& Elements) {
  std::vector<TPXElement*> alive;
  // Null entries are dropped; a list holding only nulls changes nothing.
  for (TPXElement* e : Elements)
    if (e) alive.push_back(e);
  if (!alive.empty()) bind(alive);
}

std::vector<TPXElement*> TPropertyEditorRegistry::BoundAll() const {
  std::vector<TPXElement*> all;
  if (m_closing || !BoundElement) return all;
  // BoundElement leads; the others count only while they were bound with it.
  all.push_back(BoundElement.data());
  // When the list no longer starts with BoundElement, only the lead counts.
  if (BoundElements.empty() || BoundElements.front() != BoundElement) return all;
  for (std::size_t i = 1; i < BoundElements.size(); ++i)
    if (BoundElements[i]) all.push_back(BoundElements[i].data());
  return all;
}

TEEEintrag* TPropertyEditorRegistry::Counterpart(const TEEEintrag* row, int Kind) const {
  const TEEListing* listing = ListingAt(Kind);
  if (!row || !listing) return nullptr;
  const auto& rows = listing->Rows;
  // A row of the kind's own listing is its own counterpart, so with instruments of one kind every
  // write goes through the same row.
  if (std::find(rows.begin(), rows.end(), row) != rows.end()) return const_cast<TEEEintrag*>(row);
  const QString caption = row->Caption();
  for (TEEEintrag* other : rows)
    if (typeid(*other) == typeid(*row) && other->Caption() == caption) return other;
  return nullptr;
}

namespace {

// What a row shows, field by field, to tell where bound instruments differ.
struct TRowShown {
  std::vector<QString> Texts;
  std::vector<uint32_t> Colours;
};

// Gathers edit texts and swatch colours in findChildren order, so for two rows of one class the
// k-th entries belong to the same field.
TRowShown shownBy(const TEEEintrag* row) {
  TRowShown shown;
  for (const TRowEdit* edit : row->findChildren<TRowEdit*>()) shown.Texts.push_back(edit->text());
  for (const TSwatch* swatch : row->findChildren<TSwatch*>()) shown.Colours.push_back(swatch->Color());
  return shown;
}

}  // namespace

void TPropertyEditorRegistry::LoadRow(TEEEintrag* row) {
  const std::vector<TPXElement*> all = BoundAll();
  if (!row || all.empty()) return;
  // The lead's values are loaded first and serve as the reference for every comparison.
  row->Load(*all.front());
  if (all.size() == 1) return;
  const TRowShown first = shownBy(row);
  std::vector<char> textDiffers(first.Texts.size(), 0);
  std::vector<char> colourDiffers(first.Colours.size(), 0);
  bool reload = false;
  for (std::size_t i = 1; i < all.size(); ++i) {
    TEEEintrag* counterpart = Counterpart(row, all[i]->KindNumber);
    // An instrument whose listing has no matching row adds nothing to the comparison.
    if (!counterpart) continue;
    counterpart->Load(*all[i]);
    // A counterpart that is the row itself has just been overwritten with another instrument's
    // values, so the row is loaded from the lead again at the end.
    reload = reload || counterpart == row;
    const TRowShown other = shownBy(counterpart);
    // Fields are compared index by index up to the shorter count. Example: X 10 and 20, Y 5 and 5
    // marks only the X field, which is emptied while Y shows 5.
    for (std::size_t k = 0; k < textDiffers.size() && k < other.Texts.size(); ++k)
      if (other.Texts[k] != first.Texts[k]) textDiffers[k] = 1;
    for (std::size_t k = 0; k < colourDiffers.size() && k < other.Colours.size(); ++k)
      if (other.Colours[k] != first.Colours[k]) colourDiffers[k] = 1;
  }
  if (reload) row->Load(*all.front());
  const auto edits = row->findChildren<TRowEdit*>();
  for (std::size_t k = 0; k < textDiffers.size() && k < static_cast<std::size_t>(edits.size()); ++k)
    // Not clear(): that counts as typing.
    if (textDiffers[k]) edits[static_cast<qsizetype>(k)]->setText(QString());
  const auto swatches = row->findChildren<TSwatch*>();
  for (std::size_t k = 0; k < colourDiffers.size() && k < static_cast<std::size_t>(swatches.size()); ++k)
    if (colourDiffers[k]) swatches[static_cast<qsizetype>(k)]->SetMixed();
}

void TPropertyEditorRegistry::arrangeRows(TEEListing* listing, bool sharedOnly) {
  constexpr const char* kHome = "homeY";
  constexpr const char* kTitle = "homeTitle";
  int y = 0;
  const TEEEintrag* lastShown = nullptr;
  for (TEEEintrag* row : listing->Rows) {
    // Each row's first position is kept as a dynamic property, so a full layout can restore it
    // after a shared-only layout has closed the rows up.
    if (!row->property(kHome).isValid()) row->setProperty(kHome, row->y());
    auto* title = qobject_cast<TEEETitel*>(row);
    // The title's own text is saved once, before any count replaces it.
    if (title && !title->property(kTitle).isValid()) title->setProperty(kTitle, title->Label->text());
    if (title) {
      // BoundElements is assigned before this runs, so the count is that of the new binding.
      // Example: three instruments show "3 Instrumente markiert".
      const int several = static_cast<int>(BoundElements.size());
      title->Label->setText(several > 1 ? QCoreApplication::translate("TPropertyEditorRegistry",
                                                                      "%1 Instrumente markiert")
                                              .arg(several)
                                        : title->property(kTitle).toString());
    }
    // The full layout puts every row back at its first position and shows it.
    if (!sharedOnly) {
      row->move(row->x(), row->property(kHome).toInt());
      row->show();
      continue;
    }
    const bool line = qobject_cast<TEEELinie*>(row) != nullptr;
    // Titles always show; a separator line only right after a shown row that is not itself a line,
    // so lines neither pile up nor follow a hidden row.
    bool shown = title != nullptr || (line && lastShown && !qobject_cast<const TEEELinie*>(lastShown));
    // A shared row shows only when every bound instrument's listing has a counterpart for it;
    // every other row stays hidden in this layout.
    if (row->Shared) {
      shown = true;
      for (const auto& e : BoundElements)
        if (e && !Counterpart(row, e->KindNumber)) shown = false;
    }
    row->setVisible(shown);
    if (!shown) continue;
    // Shown rows are stacked from the top without gaps.
    row->move(row->x(), y);
    y += row->height();
    lastShown = row;
  }
  QWidget* content = listing->Box->widget();
  if (!content) return;
  // The content's full height is kept as well, so the full layout can give it back.
  if (!content->property(kHome).isValid()) content->setProperty(kHome, content->height());
  content->resize(content->width(), sharedOnly ? y : content->property(kHome).toInt());
}

void TPropertyEditorRegistry::bind(const std::vector<TPXElement*>& Elements) {
  // Callers pass a non-empty list, so front() is safe here.
  TPXElement* Element = Elements.front();
  // A value typed for the instrument shown so far belongs to that one, not
  // to the one about to be bound.
  CommitPendingEdit();
  // The panel is made visible before the new binding takes effect.
  SetPanelVisible(true);
  BoundElement = Element;
  BoundElements.assign(Elements.begin(), Elements.end());
  // The box of the kind shown so far is hidden before the new kind's box is chosen.
  if (TEEListing* previous = ListingAt(CurrentIndex)) previous->Box->hide();
  CurrentIndex = Element->KindNumber;
  TEEListing* listing = ListingAt(CurrentIndex);
  // A kind without a listing shows a message; the instruments stay bound but nothing is loaded or
  // shown.
  if (!listing) {
    if (Dialogs.ShowMessage)
      Dialogs.ShowMessage(
          m_form, QCoreApplication::translate("TPropertyEditorRegistry", "EEInit in Unit uInit nicht aufgerufen!"));
    return;
  }
  bool mixed = false;
  // Mixed when any instrument's kind differs from the lead's.
  for (const TPXElement* e : Elements) mixed = mixed || e->KindNumber != Element->KindNumber;
  arrangeRows(listing, mixed);
  const bool several = Elements.size() > 1;
  // With several bound, untouched fields stay silent, so blank fields cannot overwrite the
  // instruments.
  for (TRowEdit* edit : listing->Box->findChildren<TRowEdit*>()) edit->OnlyWhenTyped = several;
  for (TEEEintrag* row : listing->Rows) {
    if (!BoundElement) return;  // a row's load may not take the instrument away
    if (several)
      LoadRow(row);
    else
      row->Load(*BoundElement);
  }
  // The box is shown only once every row holds the new values.
  listing->Box->show();
}

void TPropertyEditorRegistry::HideListing() {
  // A hidden panel has no pending edit and nothing to hide.
  if (!PanelVisible()) return;
  CommitPendingEdit();
  SetPanelVisible(false);
}
