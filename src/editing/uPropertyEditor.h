#pragma once

#include "instruments/uPXControls.h"

#include <QColor>
#include <QFont>
#include <QFrame>
#include <QLineEdit>
#include <QPointer>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

class QScrollArea;
class TEEListing;
class TPropertyEditorRegistry;

// The dialogs the property panel opens. Each is a function object so that a
// test can answer in the user's place; QtPropertyDialogs() gives the real ones.
struct TPropertyDialogs {
  // The colour the dialog holds when it closes with either button; a
  // cancelled dialog still holds the colour it was opened with.
  std::function<QColor(QWidget* parent, const QColor& initial)> PickColor;
  // The font the dialog holds when it closes with either button.
  std::function<QFont(QWidget* parent, const QFont& initial)> PickFont;
  // A save-file dialog; false when cancelled, else fileName is the choice.
  std::function<bool(QWidget* parent, const QString& title, const QString& initialDir, QString& fileName)>
      PickSaveFile;
  std::function<void(QWidget* parent, const QString& text)> ShowMessage;
};
TPropertyDialogs QtPropertyDialogs();

// A getter/setter pair of one instrument class, applied to whichever
// instrument is at hand. Get is false and Set does nothing for an instrument
// of another class, so a row can never write through the wrong class.
template <class V>
struct TEEBinding {
  std::function<bool(const TPXElement&, V&)> Get;
  std::function<void(TPXElement&, const V&)> Set;
};

template <class TG, class TS, class R, class A>
TEEBinding<std::decay_t<A>> Bind(R (TG::*get)() const, void (TS::*set)(A)) {
  using V = std::decay_t<A>;
  return {[get](const TPXElement& e, V& out) {
            const auto* t = dynamic_cast<const TG*>(&e);
            if (!t) return false;
            out = static_cast<V>((t->*get)());
            return true;
          },
          [set](TPXElement& e, const V& v) {
            if (auto* t = dynamic_cast<TS*>(&e)) (t->*set)(v);
          }};
}

// A row's one-line edit field. It reports that editing is done when Enter is
// pressed and when the focus moves to another control while its window is
// active; the panel reports for it where a click or a hide moves no focus.
class TRowEdit : public QLineEdit {
  Q_OBJECT
 public:
  TRowEdit(QWidget* parent, const QString& text);

  void ReportEditingDone();
  // How often editing done was reported, so a caller can tell whether a focus
  // change it made already did.
  int Reports() const { return m_reports; }
  // With several instruments bound, only a field the user typed in commits:
  // leaving a field untouched must not write its shown (or empty, where the
  // instruments differ) text to all of them.
  bool OnlyWhenTyped = false;

 signals:
  void EditingDone();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  int m_reports = 0;
};

// Base of every property row: a 380-pixel panel in the listing's box that
// shows one or two settings of the bound instrument.
class TEEEintrag : public QFrame {
  Q_OBJECT
 public:
  // Joins the listing under construction at NextY and moves NextY on by
  // `advance` pixels.
  TEEEintrag(TPropertyEditorRegistry& registry, int height, int advance);

  // Shows the instrument's values; rows without values show nothing.
  virtual void Load(TPXElement& Element);

  // The row's caption, which also names its change.
  QString Caption() const;
  // Writes to every bound instrument as one change; `write` gets the row of
  // the instrument's own listing that matches this one (this row itself
  // when all are of one kind).
  void CommitAll(const std::function<void(TEEEintrag& counterpart, TPXElement& element)>& write);
  // Shown for several instruments of different kinds (place, size, colours,
  // fonts) when each of their listings has a row of this kind and caption.
  bool Shared = false;

 protected:
  // The instrument a commit goes to; nullptr when it is gone.
  TPXElement* Bound() const;
  // True while several instruments are bound.
  bool SeveralBound() const;
  // Every commit ends here: the row shows what the instrument holds now, so
  // a refused text, a cut name or a bounded number snaps back to the value
  // in effect.
  void Reload();
  TPropertyEditorRegistry& Registry() const { return m_registry; }
  // The listing's box: owner of the row's dialogs.
  QWidget* DialogParent() const { return m_box; }

 private:
  TPropertyEditorRegistry& m_registry;
  QWidget* m_box;
};

// Root of the listing classes: carries the hiding of the panel.
class TPropertyEditor {
 public:
  virtual ~TPropertyEditor() = default;
  static void HideListing(TPropertyEditorRegistry& registry);
};

// The property listing of one instrument class: its rows in their own box.
class TEEListing : public TPropertyEditor {
 public:
  // Makes the box in the property form and becomes the listing under
  // construction, with NextY at 0.
  explicit TEEListing(TPropertyEditorRegistry& registry);

  static void ShowListing(TPropertyEditorRegistry& registry, TPXElement* Element);

  std::vector<TEEEintrag*> Rows;
  QScrollArea* Box = nullptr;
};

// The listings of all instrument classes and the state of the panel that
// shows them. Made by the property form, which owns it; GUI thread only.
class TPropertyEditorRegistry {
 public:
  static constexpr int kKinds = 11;  // KindNumber 0..10

  // `form` is the property form: the listings' boxes become its children and
  // its parent widget is the panel whose visibility is the panel's.
  explicit TPropertyEditorRegistry(QWidget* form);
  ~TPropertyEditorRegistry();
  TPropertyEditorRegistry(const TPropertyEditorRegistry&) = delete;
  TPropertyEditorRegistry& operator=(const TPropertyEditorRegistry&) = delete;

  // Constructs a listing kept until the registry goes.
  TEEListing* CreateListing();
  void Register(TEEListing* Listing, int Kind);
  // nullptr for a kind without a listing or out of range.
  TEEListing* ListingAt(int Kind) const;

  void ShowListing(TPXElement* Element);
  // Several instruments: every row when they are of one kind, else the
  // shared rows; fields whose values differ stay empty.
  void ShowListing(const std::vector<TPXElement*>& Elements);
  void HideListing();
  bool PanelVisible() const;

  // The row of the kind's listing that matches `row` (same row class and
  // caption); `row` itself in its own listing; nullptr for none.
  TEEEintrag* Counterpart(const TEEEintrag* row, int Kind) const;
  // Shows the row's values for every bound instrument.
  void LoadRow(TEEEintrag* row);
  // Every bound instrument still there, the first one first.
  std::vector<TPXElement*> BoundAll() const;

  // Moves NextY on and lets the box of the listing under construction grow.
  void Advance(int dy);

  QWidget* Form() const { return m_form; }

  std::array<TEEListing*, kKinds> Listings{};
  int CurrentIndex = 0;
  QScrollArea* CurrentBox = nullptr;
  TEEListing* BuildingListing = nullptr;
  int NextY = 0;
  // Guarded: an instrument deleted while bound is never written to.
  QPointer<TPXElement> BoundElement;
  // All bound instruments, BoundElement first.
  std::vector<QPointer<TPXElement>> BoundElements;
  // Where committed values go as one change; by default through the
  // editing layer's one door for changes.
  std::function<void(const QString&, const std::vector<TPXElement*>&, const std::function<void()>&)>
      ChangeInstruments;

  TPropertyDialogs Dialogs = QtPropertyDialogs();
  // The current project directory, ending with its separator, or empty.
  std::function<std::string()> ProjectDir = [] { return std::string(); };
  // Shows or hides the panel; by default the form's parent widget. The main
  // window replaces it when it must lay out its areas anew.
  std::function<void(bool)> SetPanelVisible;

 private:
  // Writes a value typed into the shown listing's focused edit field to
  // BoundElement, by moving the focus to the listing's box.
  void CommitPendingEdit();
  QWidget* Panel() const;
  // Binds and shows the listing of the first instrument for all of them.
  void bind(const std::vector<TPXElement*>& Elements);
  // Every row at its own place, or only the shared ones closed up.
  void arrangeRows(TEEListing* listing, bool sharedOnly);

  QWidget* m_form;
  std::vector<std::unique_ptr<TEEListing>> m_owned;
  bool m_closing = false;

  friend class TEEEintrag;
};
