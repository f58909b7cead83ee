#include "uPropertyEditor.h"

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

namespace {

constexpr int kRowWidth = 380;

// A press on a control that takes no focus (a picture, the sheet) moves no
// focus, so the edit field being typed in would never hear that the user has
// moved on. This filter tells it, for every press in its window.
class TEditingDoneFilter : public QObject {
 public:
  explicit TEditingDoneFilter(QWidget* form) : QObject(form), m_form(form) {
    if (qApp) qApp->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::MouseButtonPress || !watched->isWidgetType()) return false;
    // Qt hands the focus on before the press reaches any filter: when a
    // control takes the focus, the edit has already reported.
    auto* edit = qobject_cast<TRowEdit*>(QApplication::focusWidget());
    if (!edit || !m_form->isAncestorOf(edit)) return false;
    auto* target = static_cast<QWidget*>(watched);
    if (target == edit || edit->isAncestorOf(target) || target->window() != edit->window()) return false;
    // An unaccepted press travels up to the parents as copies of the event;
    // one press is one report.
    const auto* press = static_cast<QMouseEvent*>(event);
    const Key key{press->timestamp(), press->globalPosition().toPoint(), press->button()};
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

TPropertyDialogs QtPropertyDialogs() {
  TPropertyDialogs d;
  d.PickColor = [](QWidget* parent, const QColor& initial) {
    QColorDialog dialog(initial, parent);
    return dialog.exec() == QDialog::Accepted ? dialog.selectedColor() : initial;
  };
  d.PickFont = [](QWidget* parent, const QFont& initial) {
    QFontDialog dialog(initial, parent);
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFont() : initial;
  };
  d.PickSaveFile = [](QWidget* parent, const QString& title, const QString& initialDir, QString& fileName) {
    QFileDialog dialog(parent, title, initialDir);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    fileName = dialog.selectedFiles().constFirst();
    return true;
  };
  d.ShowMessage = [](QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(), text, QMessageBox::Ok, parent);
    box.exec();
  };
  return d;
}

// ---------------------------------------------------------------------------

TRowEdit::TRowEdit(QWidget* parent, const QString& text) : QLineEdit(text, parent) {}

void TRowEdit::ReportEditingDone() {
  ++m_reports;
  emit EditingDone();
}

void TRowEdit::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  QLineEdit::keyPressEvent(event);
  if (enter) ReportEditingDone();
}

void TRowEdit::focusOutEvent(QFocusEvent* event) {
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
  setGeometry(0, registry.NextY, kRowWidth, height);
  if (registry.BuildingListing) registry.BuildingListing->Rows.push_back(this);
  registry.Advance(advance);
  show();
}

void TEEEintrag::Load(TPXElement&) {}

TPXElement* TEEEintrag::Bound() const {
  return m_registry.m_closing ? nullptr : m_registry.BoundElement.data();
}

void TEEEintrag::Reload() {
  if (TPXElement* element = Bound()) Load(*element);
}

// ---------------------------------------------------------------------------

TCommitStep::TCommitStep(TEEEintrag& row) : m_registry(row.Registry()) {
  TPXElement* element = row.Bound();
  if (!element || !m_registry.BeginCommit) return;
  // Named after the row's caption, as the user reads it in the panel.
  const QLabel* label = row.findChild<QLabel*>(QStringLiteral("Label"), Qt::FindDirectChildrenOnly);
  if (!label) label = row.findChild<QLabel*>(QStringLiteral("Label0"), Qt::FindDirectChildrenOnly);
  const QString caption = label ? label->text().trimmed() : QString();
  const QString step = caption.isEmpty()
                           ? QCoreApplication::translate("TCommitStep", "Eigenschaft ändern")
                           : QCoreApplication::translate("TCommitStep", "„%1“ ändern").arg(caption);
  m_registry.BeginCommit(step, element);
  m_open = true;
}

TCommitStep::~TCommitStep() {
  if (m_open && m_registry.EndCommit) m_registry.EndCommit();
}

// ---------------------------------------------------------------------------

void TPropertyEditor::HideListing(TPropertyEditorRegistry& registry) { registry.HideListing(); }

TEEListing::TEEListing(TPropertyEditorRegistry& registry) {
  QWidget* form = registry.Form();
  Box = new QScrollArea(form);
  Box->setObjectName(QStringLiteral("Box"));
  Box->setGeometry(form->rect());
  Box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Box->setWidgetResizable(false);
  auto* content = new QWidget(Box);
  content->setObjectName(QStringLiteral("BoxContent"));
  content->resize(kRowWidth, 0);
  Box->setWidget(content);
  Box->verticalScrollBar()->setSingleStep(20);
  registry.BuildingListing = this;
  registry.NextY = 0;
}

void TEEListing::ShowListing(TPropertyEditorRegistry& registry, TPXElement* Element) {
  registry.ShowListing(Element);
}

// ---------------------------------------------------------------------------

TPropertyEditorRegistry::TPropertyEditorRegistry(QWidget* form) : m_form(form) {
  new TEditingDoneFilter(form);
  SetPanelVisible = [this](bool visible) { Panel()->setVisible(visible); };
}

TPropertyEditorRegistry::~TPropertyEditorRegistry() {
  // The boxes go before the rows' registry does: a focused edit field that
  // reports on its way out must find no instrument to write to.
  m_closing = true;
  for (const auto& listing : m_owned) delete listing->Box;
}

TEEListing* TPropertyEditorRegistry::CreateListing() {
  m_owned.push_back(std::make_unique<TEEListing>(*this));
  return m_owned.back().get();
}

void TPropertyEditorRegistry::Register(TEEListing* Listing, int Kind) {
  if (!Listing || Kind < 0 || Kind >= kKinds) return;
  Listings[static_cast<std::size_t>(Kind)] = Listing;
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

bool TPropertyEditorRegistry::PanelVisible() const { return !Panel()->isHidden(); }

void TPropertyEditorRegistry::Advance(int dy) {
  NextY += dy;
  if (BuildingListing && BuildingListing->Box->widget())
    BuildingListing->Box->widget()->resize(kRowWidth, NextY);
}

void TPropertyEditorRegistry::CommitPendingEdit() {
  TEEListing* listing = ListingAt(CurrentIndex);
  if (!listing || !PanelVisible()) return;
  // The window's focus widget, not the application's: the window need not be
  // the active one when the panel is hidden by a program step.
  QPointer<TRowEdit> edit = qobject_cast<TRowEdit*>(listing->Box->window()->focusWidget());
  if (!edit || !listing->Box->isAncestorOf(edit)) return;
  const int before = edit->Reports();
  listing->Box->setFocus(Qt::OtherFocusReason);
  // In an inactive window moving the focus sends no focus events.
  if (edit && edit->Reports() == before) edit->ReportEditingDone();
}

void TPropertyEditorRegistry::ShowListing(TPXElement* Element) {
  if (!Element) return;
  // A value typed for the instrument shown so far belongs to that one, not
  // to the one about to be bound.
  CommitPendingEdit();
  SetPanelVisible(true);
  BoundElement = Element;
  if (TEEListing* previous = ListingAt(CurrentIndex)) previous->Box->hide();
  CurrentIndex = Element->KindNumber;
  TEEListing* listing = ListingAt(CurrentIndex);
  if (!listing) {
    if (Dialogs.ShowMessage)
      Dialogs.ShowMessage(
          m_form, QCoreApplication::translate("TPropertyEditorRegistry", "EEInit in Unit uInit nicht aufgerufen!"));
    return;
  }
  for (TEEEintrag* row : listing->Rows) {
    if (!BoundElement) return;  // a row's load may not take the instrument away
    row->Load(*BoundElement);
  }
  listing->Box->show();
}

void TPropertyEditorRegistry::HideListing() {
  if (!PanelVisible()) return;
  CommitPendingEdit();
  SetPanelVisible(false);
}
