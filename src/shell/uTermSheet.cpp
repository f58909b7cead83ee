/*
 * Builds the terminal sheet's controls and feeds them from the terminal buffer. Receive threads
 * write characters into TTerm's ring of lines under TermLock and hand command entries to the view
 * queue. On the GUI thread, ShowReceivedViews first lets Flush copy the changed lines and rebuild
 * Memo1's text, then takes the queued batch and adds command rows, with one marker row for entries
 * the queue dropped. The command list keeps at most kMaxEntries rows and removes the oldest, while
 * m_commandCount numbers every entry, whether shown or not. BuildViewScrollBox gives both view
 * sheets their coloured, scrolling area.
 */
#include "uTermSheet.h"

#include "protocol/uViewQueue.h"
#include "uConsoleSheet.h"
#include "uFontMap.h"
#include "uMain.h"
#include "uShellColor.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

namespace {

// Fill and outline of Shape1, the heading box drawn over the command list's top.
constexpr uint32_t kHeadingFill = 0xF4F4F4;
constexpr uint32_t kHeadingOutline = 0xADADAD;
// The heading runs from kMargin (16) to 46, so it reaches 6 pixels past kListTop (40) and covers
// the list's upper edge.
constexpr int kHeadingHeight = 30;
// Default section sizes of CommandList: every column kColumnWidth wide, every row kRowHeight high.
constexpr int kColumnWidth = 300;
constexpr int kRowHeight = 22;

// Keeps the reader's place in a memo whose text is replaced; a reader at the
// last line stays at the last line.
class TScrollKeeper {
 public:
  // Reads both positions before the text is replaced. m_atEnd is also true when the text fits and
  // the maximum is 0, so a memo that starts short follows its growth.
  explicit TScrollKeeper(QPlainTextEdit* memo)
      : m_memo(memo),
        m_vertical(memo->verticalScrollBar()->value()),
        m_horizontal(memo->horizontalScrollBar()->value()),
        m_atEnd(m_vertical >= memo->verticalScrollBar()->maximum()) {}
  // Runs after setPlainText, once the maximum has been recomputed for the new text. A reader who
  // was at the end jumps to the new end; any other reader keeps the old offset.
  ~TScrollKeeper() {
    QScrollBar* v = m_memo->verticalScrollBar();
    v->setValue(m_atEnd ? v->maximum() : m_vertical);
    m_memo->horizontalScrollBar()->setValue(m_horizontal);
  }
  TScrollKeeper(const TScrollKeeper&) = delete;
  TScrollKeeper& operator=(const TScrollKeeper&) = delete;

 private:
  QPlainTextEdit* m_memo;
  int m_vertical;
  int m_horizontal;
  bool m_atEnd;
};

}  // namespace

// --- TTerminalSheet -------------------------------------------------------------

TTerminalSheet::TTerminalSheet(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("TerminalSheet"));
  QFont sheetFont(QStringLiteral("Segoe UI"));
  sheetFont.setPixelSize(15);
  setFont(sheetFont);
  // The minimum area works out to 16+150+10+350+16 = 542 wide by 40+100+16 = 156 high. Below that
  // size the scroll box scrolls instead of squeezing the controls.
  m_area = BuildViewScrollBox(*this, kColour, QSize(kMargin + 150 + kGap + kListWidth + kMargin, kListTop + 100 + kMargin),
                              ScrollBox1);

  Memo1 = new QPlainTextEdit(m_area);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setReadOnly(true);
  Memo1->setFont(ViewFont());
  // Lines of 80 characters stay in columns; a narrow sheet scrolls sideways.
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  // The vertical bar always stands, so the memo's usable width does not change as lines arrive.
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Placeholder text until the first Flush sets the real text or Clear empties it.
  Memo1->setPlainText(QStringLiteral("Memo1"));

  Shape1 = new TShapeBox(m_area);
  Shape1->setObjectName(QStringLiteral("Shape1"));
  Shape1->SetBrushColor(kHeadingFill);
  Shape1->SetPenColor(kHeadingOutline);
  Label1 = new QLabel(tr("Gefilterte Befehle"), m_area);
  Label1->setObjectName(QStringLiteral("Label1"));
  // Sized to their text now, because Arrange places them by their height and, for Label2, by their
  // width.
  Label1->adjustSize();
  Label2 = new QLabel(tr("verarbeitet"), m_area);
  Label2->setObjectName(QStringLiteral("Label2"));
  Label2->adjustSize();

  // Two columns: appendRow puts the numbered text in the first and the forwarded mark in the
  // second.
  CommandList = new QTableWidget(1, 2, m_area);
  CommandList->setObjectName(QStringLiteral("CommandList"));
  CommandList->horizontalHeader()->hide();
  CommandList->verticalHeader()->hide();
  CommandList->horizontalHeader()->setDefaultSectionSize(kColumnWidth);
  CommandList->verticalHeader()->setDefaultSectionSize(kRowHeight);
  // The list is display only: no editing, no selection and no focus.
  CommandList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  CommandList->setSelectionMode(QAbstractItemView::NoSelection);
  CommandList->setFocusPolicy(Qt::NoFocus);
  CommandList->setWordWrap(false);
  CommandList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  CommandList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Lines between the rows only.
  CommandList->setShowGrid(false);
  CommandList->setStyleSheet(QStringLiteral("QTableView::item { border-bottom: 1px solid #d4d4d4; }"));
  // Raising puts the labels above every sibling made after them, CommandList included, where the
  // heading and the list overlap.
  Label1->raise();
  Label2->raise();

  // The controls live in m_area, whose size the scroll box sets, so its resize events drive the
  // layout.
  m_area->installEventFilter(this);
  Arrange();
}

bool TTerminalSheet::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_area && event->type() == QEvent::Resize) Arrange();
  // The base filter returns false, so the resize still reaches the area.
  return QWidget::eventFilter(watched, event);
}

void TTerminalSheet::Arrange() {
  const int w = m_area->width();
  const int h = m_area->height();
  // Example: with w = 800 and h = 600, listLeft is 800-16-350 = 434. Memo1 then gets 434-10-16 =
  // 408 by 568 and CommandList 350 by 600-40-16 = 544.
  const int listLeft = w - kMargin - kListWidth;
  // std::max keeps a width or height at 0 rather than negative when the area is too small.
  Memo1->setGeometry(kMargin, kMargin, std::max(0, listLeft - kGap - kMargin), std::max(0, h - 2 * kMargin));
  Shape1->setGeometry(listLeft, kMargin, kListWidth, kHeadingHeight);
  // The labels sit in the heading's upper part, above the list's first row.
  const int labelTop = kMargin + (kListTop - kMargin - Label1->height()) / 2;
  Label1->move(listLeft + 6, labelTop);
  // Label2 is right-aligned 6 pixels inside the heading's right edge; Label1 sits 6 pixels inside
  // its left edge.
  Label2->move(listLeft + kListWidth - 6 - Label2->width(), labelTop);
  CommandList->setGeometry(listLeft, kListTop, kListWidth, std::max(0, h - kListTop - kMargin));
}

// --- TTerm ----------------------------------------------------------------------

TTerm::TTerm(TTerminalSheet& sheet, TShapeBox* statusFrame, TViewQueue& queue)
    : m_sheet(&sheet), m_statusFrame(statusFrame), m_queue(queue), m_guiThread(std::this_thread::get_id()) {}

void TTerm::AddChar(char C) {
  std::scoped_lock lock(TermLock);
  int c = m_curCol + 1;
  int l = m_curLine;
  if (c > kLineLength) {
    c = 1;
    ++l;
    if (l >= kLineCount) l = 0;
  }
  TLine& line = m_lineBuffer[l];
  line.Text[c - 1] = C;
  line.Length = c;
  m_curCol = c;
  m_curLine = l;
  // Flush reads and clears this flag under the same lock, so a character that arrives during a
  // Flush marks the buffer again.
  m_dirty = true;
}

void TTerm::AddCommand(std::string_view Text, bool Forwarded) {
  // Controls are touched only on the GUI thread. There the entry goes straight to the list; from
  // any other thread it only enters the view queue.
  if (OnGuiThread()) {
    ShowCommand(Text, Forwarded);
    return;
  }
  // Empty texts never enter the queue; ShowCommand would drop them anyway.
  if (Text.empty()) return;
  m_queue.PushCommand(Text, Forwarded);
}

// Copies the changed lines into m_shown under TermLock and builds the memo text after releasing
// it, so the receive thread waits only for the copy.
void TTerm::Flush() {
  int lastLine = 0;
  {
    std::scoped_lock lock(TermLock);
    if (!m_dirty) return;
    m_dirty = false;
    lastLine = m_curLine;
    // Lines before the current one are copied whole, each with its own Length.
    for (int l = 0; l < lastLine; ++l) m_shown[l] = m_lineBuffer[l];
    // The current line up to the last character received; a line after a
    // wrap may still hold more from the round before.
    m_shown[lastLine].Length = m_curCol;
    std::memcpy(m_shown[lastLine].Text, m_lineBuffer[lastLine].Text, static_cast<std::size_t>(m_curCol));
  }
  if (!m_sheet) return;
  // One byte, one column: the raw stream shows every byte as one character.
  QString text;
  // Each line takes at most kLineLength characters plus a newline.
  text.reserve((lastLine + 1) * (kLineLength + 1));
  for (int l = 0; l <= lastLine; ++l) {
    if (l > 0) text += QLatin1Char('\n');
    // QLatin1String maps each byte to one character: a line of Length 3 adds exactly 3 characters.
    text += QLatin1String(m_shown[l].Text, m_shown[l].Length);
  }
  QPlainTextEdit* memo = m_sheet->Memo1;
  // The keeper's destructor runs at the end of the function, after setPlainText, and restores the
  // scroll position then.
  TScrollKeeper keep(memo);
  memo->setPlainText(text);
}

// The entry is numbered before the sheet check, so the count goes on even when the sheet is gone.
// Example: the third entry "ABC", forwarded, becomes the row "3 | ABC" marked "x".
void TTerm::ShowCommand(std::string_view Text, bool Forwarded) {
  if (Text.empty()) return;
  ++m_commandCount;
  if (!m_sheet) return;
  const QString entry = QString::number(m_commandCount) + QStringLiteral(" | ") +
                        QString::fromUtf8(Text.data(), static_cast<qsizetype>(Text.size()));
  appendRow(entry, Forwarded ? QStringLiteral("x") : QString());
}

// Example with kMaxEntries 51 and a full list: n = 51, removeRow(0) leaves 50 rows, and
// insertRow(50) adds the new last row at index 50.
void TTerm::appendRow(const QString& entry, const QString& mark) {
  QTableWidget* grid = m_sheet->CommandList;
  const int n = grid->rowCount();
  if (n < kMaxEntries) {
    grid->insertRow(n);
  } else {
    // The first entry goes; the others move up and the last row is reused.
    grid->removeRow(0);
    grid->insertRow(n - 1);
  }
  // In both branches the new row is the last one.
  const int row = grid->rowCount() - 1;
  grid->setItem(row, 0, new QTableWidgetItem(entry));
  grid->setItem(row, 1, new QTableWidgetItem(mark));
}

void TTerm::ShowSkipped(uint64_t count) {
  if (count == 0) return;
  // The numbering moves past the dropped entries before the marker row is added, even when no
  // sheet remains to show it.
  CountSkipped(count);
  if (!m_sheet) return;
  appendRow(QString::fromStdString(SkippedEntriesText(count)), QString());
}

void TTerm::ClearCommands() {
  if (m_sheet) m_sheet->CommandList->setRowCount(0);
  // The next ShowCommand numbers its entry 1.
  m_commandCount = 0;
}

void TTerm::Clear() {
  {
    std::scoped_lock lock(TermLock);
    m_curLine = 0;
    m_curCol = 0;
    for (TLine& line : m_lineBuffer) line.Length = 0;
    // The memo is emptied right here; nothing is left for Flush to show.
    m_dirty = false;
  }
  // The memo is touched outside TermLock, as the lock rule requires.
  if (m_sheet) m_sheet->Memo1->clear();
  ClearCommands();
}

void TTerm::ShowStatus(bool connected) {
  // The frame's outline colour depends on both the terminal's Active flag and the connection.
  if (m_statusFrame) m_statusFrame->SetPenColor(ViewStatusColour(Active(), connected));
}

// --- ShowReceivedViews ----------------------------------------------------------

std::string SkippedEntriesText(uint64_t count) {
  // %1 receives the count in decimal digits; the text is looked up under the context "uTermSheet".
  return QCoreApplication::translate("uTermSheet", "… %1 Einträge ausgelassen …")
      .arg(QString::number(count))
      .toStdString();
}

// scrollBox is an out parameter that receives the new scroll area; the returned area is its
// content widget.
QWidget* BuildViewScrollBox(QWidget& sheet, uint32_t colour, QSize minimumArea, QScrollArea*& scrollBox) {
  QPalette pal = sheet.palette();
  pal.setColor(QPalette::Window, BgrColor(colour));
  sheet.setPalette(pal);
  sheet.setAutoFillBackground(true);

  auto* layout = new QVBoxLayout(&sheet);
  layout->setContentsMargins(0, 0, 0, 0);
  scrollBox = new QScrollArea(&sheet);
  scrollBox->setObjectName(QStringLiteral("ScrollBox1"));
  scrollBox->setFrameShape(QFrame::NoFrame);
  // With widgetResizable the area follows the viewport but never goes below its minimum size, so
  // scroll bars appear only under minimumArea.
  scrollBox->setWidgetResizable(true);
  auto* area = new QWidget(scrollBox);
  area->setAutoFillBackground(true);
  // The area gets the sheet's palette so its ground has the same colour.
  area->setPalette(pal);
  area->setMinimumSize(minimumArea);
  scrollBox->setWidget(area);
  layout->addWidget(scrollBox);
  return area;
}

// Example: a batch of 60 non-empty commands with 5 dropped before them gives commands = 61 and
// unseen = 10. The marker and the first 9 commands are only counted, and the last 51 are shown,
// numbered 15 to 65 after earlier entries.
void ShowReceivedViews(TViewQueue& queue, TTerm* term, TCons* cons) {
  // An inactive terminal keeps its dirty flag, so everything it received shows at the first Flush
  // after it becomes active.
  if (term && term->Active()) term->Flush();
  const TViewQueue::TBatch batch = queue.Take();
  if (batch.empty()) return;

  // What the queue dropped lies before everything in the batch, so each
  // view's marker comes first. Only the last rows of a long pass can stay in
  // the command list; the ones before them are numbered but never shown.
  const uint64_t skippedCommands = batch.Skipped(TViewQueue::EKind::Command);
  // The marker for dropped commands takes one row, like an entry.
  std::size_t commands = skippedCommands > 0 ? 1 : 0;
  for (std::size_t i = 0; i < batch.size(); ++i)
    if (batch[i].Kind == TViewQueue::EKind::Command && batch[i].Length > 0) ++commands;
  std::size_t unseen = commands > TTerm::kMaxEntries ? commands - TTerm::kMaxEntries : 0;

  // All console output of the pass is bracketed by BeginUpdate and EndUpdate.
  if (cons) cons->BeginUpdate();
  if (cons) cons->ShowSkipped(batch.Skipped(TViewQueue::EKind::Console));
  if (term && skippedCommands > 0) {
    // The marker is the oldest row of the pass, so it is the first to fall out: only its count is
    // kept.
    if (unseen > 0) {
      --unseen;
      term->CountSkipped(skippedCommands);
    } else {
      term->ShowSkipped(skippedCommands);
    }
  }
  for (std::size_t i = 0; i < batch.size(); ++i) {
    const TViewQueue::TEntry& e = batch[i];
    if (e.Kind == TViewQueue::EKind::Console) {
      if (cons) cons->Show(e.View());
    } else if (term && e.Length > 0) {
      // unseen counts down over the oldest entries; once it reaches 0, every remaining entry fits
      // in the list.
      if (unseen > 0) {
        --unseen;
        term->CountCommand();
      } else {
        term->ShowCommand(e.View(), e.Forwarded);
      }
    }
  }
  if (cons) cons->EndUpdate();
}
