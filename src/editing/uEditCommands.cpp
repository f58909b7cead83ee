/*
 * Undo steps for the edit layer. Each step keeps instruments by serial number and section text,
 * never by pointer, and calls TEditPanel to capture, restore, remove, rewrite or restack them.
 * Each step that changes something ends with CommandDone, which redraws the marks and marks the
 * project as changed. Change and text steps are pushed after their change is already made, so
 * their first redo does nothing. A step that turns out to do nothing sets itself obsolete, and
 * QUndoStack then drops it.
 */
#include "uEditCommands.h"

#include "instruments/uPXControls.h"
#include "uEditMode.h"

#include <algorithm>
#include <utility>

TInsertCommand::TInsertCommand(TEditPanel& panel, const QString& step,
                               std::function<std::vector<TPXElement*>()> create)
    : QUndoCommand(step), m_panel(panel), m_create(std::move(create)) {}

void TInsertCommand::redo() {
  if (m_create) {
    // std::exchange empties m_create, so the factory runs only on the first redo; later redos take
    // the else branch and restore the captured states. Null entries the factory returns are
    // skipped.
    const std::vector<TPXElement*> made = std::exchange(m_create, {})();
    std::vector<uint32_t> serials;
    serials.reserve(made.size());
    for (const TPXElement* e : made)
      if (e) serials.push_back(e->SerialNumber);
    m_states = m_panel.CaptureInstruments(serials);
    // If nothing made could be captured, the step is obsolete and leaves the stack after this
    // redo.
    if (m_states.empty()) setObsolete(true);
  } else {
    for (const TInstrumentState& s : m_states) m_panel.RestoreInstrument(s);
  }
  m_panel.CommandDone();
}

void TInsertCommand::undo() {
  std::vector<uint32_t> serials;
  serials.reserve(m_states.size());
  for (const TInstrumentState& s : m_states) serials.push_back(s.Serial);
  m_panel.RemoveInstruments(serials);
  m_panel.CommandDone();
}

// ---------------------------------------------------------------------------

TRemoveCommand::TRemoveCommand(TEditPanel& panel, const QString& step, std::vector<uint32_t> serials)
    : QUndoCommand(step), m_panel(panel), m_serials(std::move(serials)) {}

void TRemoveCommand::redo() {
  // The states are captured before removal, because removal deletes the instruments.
  m_states = m_panel.CaptureInstruments(m_serials);
  // When no instrument was removed, the step is dropped without calling CommandDone.
  if (m_panel.RemoveInstruments(m_serials) == 0) {
    setObsolete(true);
    return;
  }
  m_panel.CommandDone();
}

void TRemoveCommand::undo() {
  std::vector<TPXElement*> back;
  back.reserve(m_states.size());
  for (const TInstrumentState& s : m_states) back.push_back(m_panel.RestoreInstrument(s));
  // What comes back is what the user had marked when deleting it.
  m_panel.MarkInstruments(back);
  m_panel.CommandDone();
}

// ---------------------------------------------------------------------------

TChangeCommand::TChangeCommand(TEditPanel& panel, const QString& step, std::map<uint32_t, TChange> changes, int id)
    : QUndoCommand(step), m_panel(panel), m_changes(std::move(changes)), m_id(id) {}

void TChangeCommand::apply(bool after) {
  for (const auto& [serial, change] : m_changes) m_panel.ApplyText(serial, after ? change.After : change.Before);
  m_panel.CommandDone();
}

void TChangeCommand::redo() {
  // Pushed once the change is made: the first redo has nothing to do.
  if (std::exchange(m_done, false)) return;
  apply(true);
}

void TChangeCommand::undo() { apply(false); }

bool TChangeCommand::mergeWith(const QUndoCommand* other) {
  const auto* next = static_cast<const TChangeCommand*>(other);
  // Steps merge only over the same set of serials: the sizes must match and every serial of the
  // next step must already be present. Before stays from the first step and After comes from the
  // latest. For example, left 10 to 20 to 30 becomes one step from 10 to 30.
  if (next->m_changes.size() != m_changes.size()) return false;
  for (const auto& [serial, change] : next->m_changes)
    if (!m_changes.contains(serial)) return false;
  for (const auto& [serial, change] : next->m_changes) m_changes[serial].After = change.After;
  // Back where it started: the step leaves the stack.
  setObsolete(std::all_of(m_changes.begin(), m_changes.end(),
                          [](const auto& c) { return c.second.Before == c.second.After; }));
  return true;
}

// ---------------------------------------------------------------------------

TOrderCommand::TOrderCommand(TEditPanel& panel, const QString& step, uint32_t serial, bool toFront)
    : QUndoCommand(step), m_panel(panel), m_serial(serial), m_toFront(toFront) {}

void TOrderCommand::redo() {
  TPXElement* e = FindElementBySerial(m_serial);
  // An instrument that no longer exists makes the step obsolete.
  if (!e) {
    setObsolete(true);
    return;
  }
  // m_from is taken on every redo, so undo returns the instrument to the place it held just
  // before.
  m_from = m_panel.StackIndexOf(e);
  // To the front means the last stack index, StackCount() - 1; to the back means 0. An instrument
  // already there makes the step obsolete.
  const int to = m_toFront ? m_panel.StackCount() - 1 : 0;
  if (to == m_from) {
    setObsolete(true);
    return;
  }
  m_panel.PlaceInStack(e, to);
  m_panel.CommandDone();
}

void TOrderCommand::undo() {
  // An instrument that has gone since the redo is passed over, but the marks are still redrawn.
  if (TPXElement* e = FindElementBySerial(m_serial)) m_panel.PlaceInStack(e, m_from);
  m_panel.CommandDone();
}

// ---------------------------------------------------------------------------

TTextCommand::TTextCommand(TEditPanel& panel, const QString& step, std::string before, std::string after,
                           std::function<void(const std::string&)> restore)
    : QUndoCommand(step),
      m_panel(panel),
      m_before(std::move(before)),
      m_after(std::move(after)),
      m_restore(std::move(restore)) {}

void TTextCommand::redo() {
  if (std::exchange(m_done, false)) return;
  // Without a restore callback, undo and redo only call CommandDone.
  if (m_restore) m_restore(m_after);
  m_panel.CommandDone();
}

void TTextCommand::undo() {
  if (m_restore) m_restore(m_before);
  m_panel.CommandDone();
}
