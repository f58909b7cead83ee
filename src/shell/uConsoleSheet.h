#pragma once

#include "formula/UDependencies.h"

#include <QPointer>
#include <QWidget>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>

class QPlainTextEdit;
class QScrollArea;
class TShapeBox;
class TViewQueue;

// The sheet of the mode "Konsole": the channel-0 text in a dark frame.
class TConsoleSheet : public QWidget {
  Q_OBJECT
 public:
  static constexpr uint32_t kColour = 0xE9DCD1;
  static constexpr uint32_t kFrameColour = 0x6C6C6C;
  static constexpr uint32_t kMemoColour = 0x474747;
  static constexpr uint32_t kTextColour = 0xECFFFF;
  static constexpr int kMargin = 16;
  static constexpr int kInset = 8;

  explicit TConsoleSheet(QWidget* parent);

  QScrollArea* ScrollBox1 = nullptr;
  TShapeBox* Shape1 = nullptr;
  QPlainTextEdit* Memo1 = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Arrange();

  QWidget* m_area = nullptr;
};

// The console writer: appends the text of channel-0 messages to the console
// memo, where backslash-n (and, from the manual receive, a real line break)
// ends a line.
//
// Threads: Write may run on any thread, under DecodeLock when the decoder
// calls it. On a receive thread it only queues the text in the view queue
// (nothing allocated); on the GUI thread (the thread that made the object) it
// shows the text at once. Everything else runs on the GUI thread. Active is
// written by the GUI thread only and read anywhere; a queued text is checked
// against it again when it is shown.
class TCons : public TConsoleWriter {
 public:
  // The memo keeps one line more than the 200 it checks for.
  static constexpr int kMaxLines = 201;

  TCons(TConsoleSheet& sheet, TShapeBox* statusFrame, TViewQueue& queue);
  TCons(const TCons&) = delete;
  TCons& operator=(const TCons&) = delete;

  bool Active() const override { return m_active.load(std::memory_order_relaxed); }
  void SetActive(bool active) { m_active.store(active, std::memory_order_relaxed); }
  // The type letter followed by the payload.
  void Write(std::string_view Text) override;

  // GUI thread from here on.
  // What Write does on the GUI thread: splits the text into lines and shows it.
  void Show(std::string_view Text);
  void AppendText(std::string_view Piece);
  void NewLine();
  // One line of its own in place of console texts the view queue dropped.
  void ShowSkipped(uint64_t count);
  void Clear();
  void ShowStatus(bool connected);
  // Scrolls the memo to its last line.
  void ScrollToEnd();
  // Gathers the changes of several texts and shows them at once at the
  // outermost EndUpdate; nests.
  void BeginUpdate();
  void EndUpdate();

 private:
  bool OnGuiThread() const { return std::this_thread::get_id() == m_guiThread; }
  void ShowPending();

  QPointer<TConsoleSheet> m_sheet;
  QPointer<TShapeBox> m_statusFrame;
  TViewQueue& m_queue;
  const std::thread::id m_guiThread;
  std::atomic<bool> m_active{false};
  int m_updates = 0;
  // What the current update appends to the memo, with its line ends.
  std::string m_pending;
  std::size_t m_pendingLines = 0;
};

// The outline of a view's status box: green while active and connected,
// yellow while active and not connected, grey while not active.
uint32_t ViewStatusColour(bool active, bool connected);
