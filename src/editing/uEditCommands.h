#pragma once

#include <QString>
#include <QUndoCommand>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class TEditPanel;
class TPXElement;

// An instrument as a command keeps it: by value, never by pointer. It is
// found again by its serial number, and brought back from its section text
// at its place in the stacking order (counted over the instruments that
// have a section of their own, so a chart's curves do not count).
struct TInstrumentState {
  uint32_t Serial = 0;
  int Kind = 0;
  int Stack = 0;
  std::string Text;
};

// New instruments (added, pasted, duplicated): the first redo makes them
// with `create`; undo takes them away, a later redo brings them back as
// they were made. Nothing made: the command is dropped.
class TInsertCommand : public QUndoCommand {
 public:
  TInsertCommand(TEditPanel& panel, const QString& step, std::function<std::vector<TPXElement*>()> create);
  void redo() override;
  void undo() override;

 private:
  TEditPanel& m_panel;
  std::function<std::vector<TPXElement*>()> m_create;
  std::vector<TInstrumentState> m_states;
};

// Instruments taken away (deleted): undo brings each back whole, in its
// place in the stacking order and under its serial number.
class TRemoveCommand : public QUndoCommand {
 public:
  TRemoveCommand(TEditPanel& panel, const QString& step, std::vector<uint32_t> serials);
  void redo() override;
  void undo() override;

 private:
  TEditPanel& m_panel;
  std::vector<uint32_t> m_serials;
  // Kept in rising stacking order, so bringing them back in this order puts
  // each at its own place.
  std::vector<TInstrumentState> m_states;
};

// Settings of instruments changed in place (moved, resized, a property): the
// section text of each before and after. The change itself has been made
// when the command is pushed; undo and redo read the texts back.
class TChangeCommand : public QUndoCommand {
 public:
  // Consecutive steps of the arrow keys on the same instruments are one.
  static constexpr int kArrowKeysId = 1;

  struct TChange {
    std::string Before;
    std::string After;
  };

  TChangeCommand(TEditPanel& panel, const QString& step, std::map<uint32_t, TChange> changes, int id);
  void redo() override;
  void undo() override;
  int id() const override { return m_id; }
  bool mergeWith(const QUndoCommand* other) override;

 private:
  void apply(bool after);

  TEditPanel& m_panel;
  std::map<uint32_t, TChange> m_changes;
  int m_id;
  bool m_done = true;
};

// One instrument moved in the stacking order ("Nach Vorne", "Nach Hinten").
class TOrderCommand : public QUndoCommand {
 public:
  TOrderCommand(TEditPanel& panel, const QString& step, uint32_t serial, bool toFront);
  void redo() override;
  void undo() override;

 private:
  TEditPanel& m_panel;
  uint32_t m_serial;
  bool m_toFront;
  int m_from = -1;
};

// Something kept as one text before and after the change (the port list):
// the change has been made when it is pushed; undo and redo hand the text
// to `restore`.
class TTextCommand : public QUndoCommand {
 public:
  TTextCommand(TEditPanel& panel, const QString& step, std::string before, std::string after,
               std::function<void(const std::string&)> restore);
  void redo() override;
  void undo() override;

 private:
  TEditPanel& m_panel;
  std::string m_before;
  std::string m_after;
  std::function<void(const std::string&)> m_restore;
  bool m_done = true;
};
