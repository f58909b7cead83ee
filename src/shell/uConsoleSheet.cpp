#include "uConsoleSheet.h"

#include "protocol/uViewQueue.h"
#include "uFontMap.h"
#include "uMain.h"
#include "uShellColor.h"
#include "uTermSheet.h"

#include <QEvent>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace {

constexpr uint32_t kStatusGreen = 0x00FF00;
constexpr uint32_t kStatusYellow = 0x00FFFF;
constexpr uint32_t kStatusGrey = 0x828282;

constexpr std::string_view kBackslashN = "\\n";

}  // namespace

uint32_t ViewStatusColour(bool active, bool connected) {
  if (!active) return kStatusGrey;
  return connected ? kStatusGreen : kStatusYellow;
}

// --- TConsoleSheet --------------------------------------------------------------

TConsoleSheet::TConsoleSheet(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ConsoleSheet"));
  m_area = BuildViewScrollBox(*this, kColour, QSize(2 * (kMargin + kInset) + 100, 2 * (kMargin + kInset) + 60),
                              ScrollBox1);

  Shape1 = new TShapeBox(m_area);
  Shape1->setObjectName(QStringLiteral("Shape1"));
  Shape1->SetBrushColor(kFrameColour);
  Shape1->SetPenColor(kFrameColour);

  Memo1 = new QPlainTextEdit(m_area);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setReadOnly(true);
  Memo1->setFrameShape(QFrame::NoFrame);
  Memo1->setFont(ViewFont());
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  // The document drops its first line once a new line makes it longer.
  Memo1->setMaximumBlockCount(TCons::kMaxLines);
  QPalette memoPal = Memo1->palette();
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    memoPal.setColor(group, QPalette::Base, BgrColor(kMemoColour));
    memoPal.setColor(group, QPalette::Text, BgrColor(kTextColour));
  }
  Memo1->setPalette(memoPal);
  Memo1->setPlainText(tr("Konsole"));

  m_area->installEventFilter(this);
  Arrange();
}

bool TConsoleSheet::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_area && event->type() == QEvent::Resize) Arrange();
  return QWidget::eventFilter(watched, event);
}

void TConsoleSheet::Arrange() {
  const int w = std::max(0, m_area->width() - 2 * kMargin);
  const int h = std::max(0, m_area->height() - 2 * kMargin);
  Shape1->setGeometry(kMargin, kMargin, w, h);
  Memo1->setGeometry(kMargin + kInset, kMargin + kInset, std::max(0, w - 2 * kInset), std::max(0, h - 2 * kInset));
}

// --- TCons ----------------------------------------------------------------------

TCons::TCons(TConsoleSheet& sheet, TShapeBox* statusFrame, TViewQueue& queue)
    : m_sheet(&sheet), m_statusFrame(statusFrame), m_queue(queue), m_guiThread(std::this_thread::get_id()) {}

void TCons::Write(std::string_view Text) {
  if (OnGuiThread()) {
    Show(Text);
    return;
  }
  if (!Active()) return;
  m_queue.PushConsole(Text);
}

void TCons::Show(std::string_view Text) {
  if (!Active()) return;
  if (Text.empty()) return;
  const char type = Text[0];
  if (type != 'F' && type != 'S' && type != 'f' && type != 's') return;

  BeginUpdate();
  const std::size_t n = Text.size();
  std::size_t p = 1;
  while (p < n) {
    const std::size_t e = Text.find(kBackslashN, p);
    if (e != std::string_view::npos) {
      AppendText(Text.substr(p, e - p));
      NewLine();
      p = e + 2;
      continue;
    }
    const std::size_t r = Text.find('\r', p);
    if (r != std::string_view::npos) {
      // r >= p >= 1, so there is a character before the carriage return; it
      // may be a line feed that the last step already passed.
      if (Text[r - 1] == '\n') {
        AppendText(r - 1 > p ? Text.substr(p, r - 1 - p) : std::string_view());
        p = r + 1;
      } else if (r + 1 < n && Text[r + 1] == '\n') {
        AppendText(Text.substr(p, r - p));
        p = r + 2;
      } else {
        AppendText(Text.substr(p, r - p));
        p = r + 1;
      }
      NewLine();
      continue;
    }
    const std::size_t l = Text.find('\n', p);
    if (l != std::string_view::npos) {
      AppendText(Text.substr(p, l - p));
      NewLine();
      p = l + 1;
      continue;
    }
    AppendText(Text.substr(p));
    break;
  }
  EndUpdate();
}

void TCons::AppendText(std::string_view Piece) {
  if (Piece.empty()) return;
  BeginUpdate();
  m_pending.append(Piece);
  // A real line feed kept in a piece ends a line of the memo as well.
  m_pendingLines += static_cast<std::size_t>(std::count(Piece.begin(), Piece.end(), '\n'));
  EndUpdate();
}

void TCons::NewLine() {
  BeginUpdate();
  m_pending.push_back('\n');
  ++m_pendingLines;
  EndUpdate();
}

void TCons::ShowSkipped(uint64_t count) {
  if (count == 0 || !Active()) return;
  // Texts continue the last line; the marker must not run into it.
  bool lineOpen = false;
  if (!m_pending.empty()) {
    lineOpen = m_pending.back() != '\n';
  } else if (m_sheet) {
    lineOpen = m_sheet->Memo1->document()->lastBlock().length() > 1;
  }
  BeginUpdate();
  if (lineOpen) NewLine();
  AppendText(SkippedEntriesText(count));
  NewLine();
  EndUpdate();
}

void TCons::Clear() {
  // Text gathered before the clear goes with it.
  m_pending.clear();
  m_pendingLines = 0;
  if (m_sheet) m_sheet->Memo1->clear();
}

void TCons::ShowStatus(bool connected) {
  if (m_statusFrame) m_statusFrame->SetPenColor(ViewStatusColour(Active(), connected));
}

void TCons::ScrollToEnd() {
  if (!m_sheet) return;
  QScrollBar* bar = m_sheet->Memo1->verticalScrollBar();
  bar->setValue(bar->maximum());
}

void TCons::BeginUpdate() { ++m_updates; }

void TCons::EndUpdate() {
  if (m_updates == 0 || --m_updates > 0) return;
  if (m_pending.empty()) return;
  if (m_sheet) ShowPending();
  m_pending.clear();
  m_pendingLines = 0;
}

// What a pass added only ever goes to the end: the pieces continue the last
// line and each line end begins a new one. So it is shown with one insertion,
// and when it alone ends more lines than the memo keeps, only its tail is.
void TCons::ShowPending() {
  QPlainTextEdit* memo = m_sheet->Memo1;
  QScrollBar* bar = memo->verticalScrollBar();
  // A reader who scrolled up keeps the place; one at the end stays there.
  const bool followEnd = bar->value() >= bar->maximum();
  std::string_view text = m_pending;
  const bool replace = m_pendingLines >= kMaxLines;
  if (replace) {
    std::size_t skip = m_pendingLines - (kMaxLines - 1);
    std::size_t start = 0;
    while (skip-- > 0) start = text.find('\n', start) + 1;
    text.remove_prefix(start);
  }
  const QString piece = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  if (replace) {
    memo->setPlainText(piece);
  } else {
    QTextCursor cursor(memo->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(piece);
  }
  if (followEnd) ScrollToEnd();
}
