#pragma once

#include "protocol/uTermEcho.h"

#include <QPointer>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

class QLabel;
class QPlainTextEdit;
class QScrollArea;
class QTableWidget;
class TCons;
class TShapeBox;
class TViewQueue;

// The sheet of the mode "Terminal": the raw characters of the terminal port on
// the left, the list of its framed messages on the right.
class TTerminalSheet : public QWidget {
  Q_OBJECT
 public:
  static constexpr uint32_t kColour = 0xE9DCD1;
  static constexpr int kMargin = 16;
  static constexpr int kListWidth = 350;
  static constexpr int kListTop = 40;
  static constexpr int kGap = 10;

  explicit TTerminalSheet(QWidget* parent);

  QScrollArea* ScrollBox1 = nullptr;
  QPlainTextEdit* Memo1 = nullptr;
  TShapeBox* Shape1 = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QTableWidget* CommandList = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Arrange();

  QWidget* m_area = nullptr;
};

// The terminal buffer: the raw characters of the terminal port in lines of
// 80, and the entries of the command list.
//
// Threads: AddChar runs on the terminal port's receive thread and only writes
// the line buffer under TermLock, one character at a time. AddCommand may run
// on any thread: on a receive thread it only queues the entry in the view
// queue, on the GUI thread (the thread that made the object) it shows the
// entry at once. Everything else runs on the GUI thread. TermLock guards the
// line buffer, CurLine, CurCol and Dirty, and is never held while a control
// is touched. Active is written by the GUI thread and may be read anywhere.
class TTerm : public TTermEcho {
 public:
  static constexpr int kLineLength = 80;
  static constexpr int kLineCount = 100;
  // The command list holds one entry more than the 50 it checks for.
  static constexpr int kMaxEntries = 51;

  TTerm(TTerminalSheet& sheet, TShapeBox* statusFrame, TViewQueue& queue);
  TTerm(const TTerm&) = delete;
  TTerm& operator=(const TTerm&) = delete;

  void AddChar(char C) override;
  void AddCommand(std::string_view Text, bool Forwarded) override;

  // GUI thread from here on.
  // Shows the line buffer in Memo1 if it changed since the last time.
  void Flush();
  // Adds one entry to CommandList now.
  void ShowCommand(std::string_view Text, bool Forwarded);
  // Numbers an entry without showing it: for entries of a pass that later
  // entries of the same pass push out of the list anyway.
  void CountCommand() { ++m_commandCount; }
  // Stands for entries the view queue dropped: one marker row in their place,
  // and the numbering goes on past them, so a row's number stays the count
  // of entries that arrived up to it.
  void ShowSkipped(uint64_t count);
  void CountSkipped(uint64_t count) { m_commandCount += static_cast<int64_t>(count); }
  void ClearCommands();
  void Clear();
  void ShowStatus(bool connected);

  bool Active() const { return m_active.load(std::memory_order_relaxed); }
  void SetActive(bool active) { m_active.store(active, std::memory_order_relaxed); }
  int64_t CommandCount() const { return m_commandCount; }

  std::mutex TermLock;

 private:
  // Adds one row at the end of the command list, dropping the first when
  // the list is full. Needs the sheet.
  void appendRow(const QString& entry, const QString& mark);
  bool OnGuiThread() const { return std::this_thread::get_id() == m_guiThread; }

  struct TLine {
    char Text[kLineLength] = {};
    int Length = 0;
  };

  QPointer<TTerminalSheet> m_sheet;
  QPointer<TShapeBox> m_statusFrame;
  TViewQueue& m_queue;
  const std::thread::id m_guiThread;
  std::atomic<bool> m_active{false};
  int64_t m_commandCount = 0;

  // Under TermLock.
  TLine m_lineBuffer[kLineCount];
  int m_curLine = 0;
  int m_curCol = 0;
  bool m_dirty = false;

  // The GUI thread's copy of what Flush shows.
  TLine m_shown[kLineCount];
};

// Brings both views up to date with what the receive threads handed over: the
// terminal's characters when it is active, then every queued console text and
// command entry in arrival order. GUI thread.
void ShowReceivedViews(TViewQueue& queue, TTerm* term, TCons* cons);

// The line both views show in place of entries the view queue dropped.
std::string SkippedEntriesText(uint64_t count);

// What both view sheets are built on: the sheet in its colour, a borderless
// ScrollBox1 filling it, and the area inside (returned) that holds the
// controls and scrolls once the sheet is smaller than minimumArea.
QWidget* BuildViewScrollBox(QWidget& sheet, uint32_t colour, QSize minimumArea, QScrollArea*& scrollBox);
