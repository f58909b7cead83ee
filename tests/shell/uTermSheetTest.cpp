#include "ViewsFixture.h"

#include "AllocationCounter.h"
#include "editing/uEditMode.h"
#include "instruments/uPXControls.h"

#include <QCheckBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

constexpr uint32_t kGrey = 0x828282;
constexpr uint32_t kYellow = 0x00FFFF;
constexpr uint32_t kGreen = 0x00FF00;

// Line l of the test stream holds only the letter 'A' + l % 26, so any shown
// line can be checked on its own.
char PatternChar(long index) { return static_cast<char>('A' + (index / TTerm::kLineLength) % 26); }

// Reads the count out of a gap marker "… 1234 Einträge ausgelassen …".
bool SkippedCount(const std::string& line, long& count) {
  const std::string head = "\u2026 ";
  const std::string tail = " Eintr\u00e4ge ausgelassen \u2026";
  if (line.size() <= head.size() + tail.size() || line.compare(0, head.size(), head) != 0 ||
      line.compare(line.size() - tail.size(), tail.size(), tail) != 0)
    return false;
  count = std::stol(line.substr(head.size(), line.size() - head.size() - tail.size()));
  return count > 0;
}

}  // namespace

TEST_F(TViewsTest, startUpLeavesBothViewsEmptyInactiveAndGrey) {
  EXPECT_EQ(TermLines(), std::vector<std::string>{""});
  EXPECT_EQ(termSheet->CommandList->rowCount(), 0);
  EXPECT_EQ(term->CommandCount(), 0);
  EXPECT_EQ(ConsoleLines(), std::vector<std::string>{""});
  EXPECT_FALSE(term->Active());
  EXPECT_FALSE(cons->Active());
  for (TShapeBox* box : {form->StatusFrame, form->StatusFrame1}) {
    EXPECT_EQ(box->PenColor(), kGrey);
    EXPECT_EQ(box->BrushColor(), 0xE4E4E4u);
    EXPECT_EQ(box->size(), QSize(128, 26));
  }
  EXPECT_EQ(form->CheckBox1->parentWidget(), form->StatusFrame->parentWidget());
  EXPECT_TRUE(form->StatusFrame->geometry().contains(form->CheckBox1->geometry()));
  EXPECT_TRUE(form->StatusFrame1->geometry().contains(form->CheckBox2->geometry()));
  EXPECT_TRUE(termSheet->Memo1->isReadOnly());
  EXPECT_EQ(termSheet->CommandList->columnCount(), 2);
  EXPECT_EQ(termSheet->CommandList->editTriggers(), QAbstractItemView::NoEditTriggers);
  EXPECT_EQ(termSheet->Label1->text(), QStringLiteral("Gefilterte Befehle"));
  EXPECT_EQ(termSheet->Label2->text(), QStringLiteral("verarbeitet"));
}

TEST_F(TViewsTest, terminalSheetIsLaidOutAroundTheCommandList) {
  ClickTab(3);
  form->resize(1200, 600);
  QCoreApplication::processEvents();
  const QRect list = termSheet->CommandList->geometry();
  const QWidget* area = termSheet->CommandList->parentWidget();
  EXPECT_EQ(list.width(), 350);
  EXPECT_EQ(list.top(), 40);
  EXPECT_EQ(list.right(), area->width() - 16 - 1);
  EXPECT_EQ(termSheet->Shape1->geometry(), QRect(list.left(), 16, 350, 30));
  EXPECT_EQ(termSheet->Memo1->pos(), QPoint(16, 16));
  EXPECT_EQ(termSheet->Memo1->geometry().right() + 1 + 10, list.left());
  EXPECT_EQ(termSheet->CommandList->horizontalHeader()->defaultSectionSize(), 300);
  // At the window's size, the sheets need no scrolling of their own.
  for (QWidget* sheet : {static_cast<QWidget*>(termSheet), static_cast<QWidget*>(consoleSheet)}) {
    ClickTab(sheet == termSheet ? 3 : 2);
    QCoreApplication::processEvents();
    auto* box = sheet->findChild<QScrollArea*>(QStringLiteral("ScrollBox1"));
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(box->verticalScrollBar()->isVisible());
  }
}

// The terminal memo needs a font whose every character has the same width,
// whatever font family the system offers for the name it asks for.
TEST_F(TViewsTest, viewsUseAFixedPitchFontUnderTheirOwnName) {
  const QFont font = termSheet->Memo1->font();
  EXPECT_EQ(font.family(), QStringLiteral("Lucida Console"));
  EXPECT_EQ(font.pixelSize(), 17);
  EXPECT_TRUE(QFontInfo(font).fixedPitch());
  const QFontMetrics metrics(font);
  EXPECT_EQ(metrics.horizontalAdvance(QString(80, QLatin1Char('i'))),
            metrics.horizontalAdvance(QString(80, QLatin1Char('W'))));
  EXPECT_EQ(consoleSheet->Memo1->font(), font);
  EXPECT_EQ(form->font().family(), QStringLiteral("Segoe UI"));
  // The names alone, without a style hint, reach the installed equivalents.
  auto drawnAs = [](const char* family) {
    return QFontInfo(QFont(QString::fromLatin1(family))).family().toLower();
  };
  EXPECT_TRUE(QFont::substitutes(QStringLiteral("Lucida Console")).contains(drawnAs("Lucida Console")))
      << drawnAs("Lucida Console").toStdString();
  EXPECT_TRUE(QFontInfo(QFont(QStringLiteral("Lucida Console"))).fixedPitch());
  for (const char* family : {"Arial", "Segoe UI"}) {
    EXPECT_TRUE(QFont::substitutes(QString::fromLatin1(family)).contains(drawnAs(family)))
        << family << " drawn as " << drawnAs(family).toStdString();
  }
}

TEST_F(TViewsTest, charactersFillLinesOf80AndWrapAfter8000) {
  term->SetActive(true);
  struct Case {
    int chars;
    std::size_t lines;
    std::size_t lastLength;
  };
  const Case cases[] = {{1, 1, 1}, {80, 1, 80}, {81, 2, 1}, {7999, 100, 79}, {8000, 100, 80}, {8001, 1, 1},
                        {8081, 2, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chars);
    term->Clear();
    for (long i = 0; i < c.chars; ++i) term->AddChar(PatternChar(i % 8000));
    ctx->ShowReceived();
    const std::vector<std::string> lines = TermLines();
    ASSERT_EQ(lines.size(), c.lines);
    for (std::size_t l = 0; l + 1 < lines.size(); ++l) EXPECT_EQ(lines[l], std::string(80, PatternChar(l * 80)));
    EXPECT_EQ(lines.back(), std::string(c.lastLength, PatternChar((lines.size() - 1) * 80)));
  }
}

TEST_F(TViewsTest, theTerminalMemoChangesOnlyWhileActiveAndWhenSomethingArrived) {
  term->AddChar('a');
  ctx->ShowReceived();
  EXPECT_EQ(TermLines(), std::vector<std::string>{""});  // inactive: nothing shown
  term->SetActive(true);
  ctx->ShowReceived();
  EXPECT_EQ(TermLines(), std::vector<std::string>{"a"});
  // Nothing new: the memo is left alone (a selection there would survive).
  termSheet->Memo1->setPlainText(QStringLiteral("untouched"));
  ctx->ShowReceived();
  EXPECT_EQ(TermLines(), std::vector<std::string>{"untouched"});
}

TEST_F(TViewsTest, commandListKeeps51EntriesNumberedFromOneAfterAClear) {
  term->AddCommand("'#1F1;'", false);
  term->AddCommand("'#2F1;'", true);
  term->Clear();
  EXPECT_EQ(termSheet->CommandList->rowCount(), 0);
  for (int i = 1; i <= 52; ++i) term->AddCommand("'#" + std::to_string(i) + "F1;'", i % 2 == 0);
  const auto rows = Commands();
  ASSERT_EQ(rows.size(), 51u);
  EXPECT_EQ(rows.front(), std::make_pair(std::string("2 | '#2F1;'"), std::string("x")));
  EXPECT_EQ(rows.back(), std::make_pair(std::string("52 | '#52F1;'"), std::string("x")));
  EXPECT_EQ(rows[1], std::make_pair(std::string("3 | '#3F1;'"), std::string()));
  term->AddCommand("", true);
  EXPECT_EQ(term->CommandCount(), 52);
  EXPECT_EQ(Commands().back().first, "52 | '#52F1;'");
}

TEST_F(TViewsTest, clearButtonEmptiesBufferMemoAndList) {
  term->SetActive(true);
  for (char c : std::string_view("#5F1;")) term->AddChar(c);
  term->AddCommand("'#5F1;'", false);
  ctx->ShowReceived();
  ASSERT_EQ(TermLines(), std::vector<std::string>{"#5F1;"});
  form->ButtonClear->click();
  EXPECT_EQ(TermLines(), std::vector<std::string>{""});
  EXPECT_EQ(termSheet->CommandList->rowCount(), 0);
  ctx->ShowReceived();
  EXPECT_EQ(TermLines(), std::vector<std::string>{""});
  term->AddChar('x');
  term->AddCommand("'#6F1;'", false);
  ctx->ShowReceived();
  EXPECT_EQ(TermLines(), std::vector<std::string>{"x"});
  EXPECT_EQ(Commands().front().first, "1 | '#6F1;'");
}

// The road of a datagram "#5F1;" on the terminal port: the characters, the
// backslash after the datagram, and the quoted message marked "x" because the
// default display reads channel 5.
TEST_F(TViewsTest, aMessageFromAReceiveThreadReachesBothPartsOfTheTerminal) {
  ClickTab(3);  // builds the trigger lists
  form->CheckBox1->setChecked(true);
  std::thread receiver([this] {
    for (char c : std::string_view("#5F1;\\")) term->AddChar(c);
    ReceiveFramed("#5F1;");
    ReceiveFramed("#1F1;");
  });
  receiver.join();
  // Nothing reaches a control before the GUI thread takes it.
  EXPECT_EQ(termSheet->CommandList->rowCount(), 0);
  ctx->ShowReceived();
  EXPECT_EQ(TermLines(), std::vector<std::string>{"#5F1;\\"});
  using Row = std::pair<std::string, std::string>;
  EXPECT_EQ(Commands(), (std::vector<Row>{{"1 | '#5F1;'", "x"}, {"2 | '#1F1;'", ""}}));
}

// More entries in one pass than the list holds: the list ends as if each had
// been added on its own.
TEST_F(TViewsTest, aLongPassShowsTheLast51EntriesWithTheirNumbers) {
  std::thread receiver([this] {
    for (int i = 1; i <= 300; ++i) term->AddCommand("'#" + std::to_string(i) + "F1;'", i == 300);
  });
  receiver.join();
  ctx->ShowReceived();
  const auto rows = Commands();
  ASSERT_EQ(rows.size(), 51u);
  EXPECT_EQ(rows.front().first, "250 | '#250F1;'");
  EXPECT_EQ(rows.back(), std::make_pair(std::string("300 | '#300F1;'"), std::string("x")));
  EXPECT_EQ(term->CommandCount(), 300);
}

// The receive side outruns the view queue's bound: each view shows one
// marker line where entries of its kind went missing, never a silent gap.
TEST_F(TViewsTest, droppedEntriesLeaveOneMarkerLineInEachView) {
  using Row = std::pair<std::string, std::string>;
  const std::size_t bound = ctx->ViewQueue.Bound();
  form->CheckBox2->setChecked(true);

  // Commands lost: the oldest seven of a pass that holds 2055 entries.
  term->AddCommand("'#1F1;'", false);
  std::thread commandsFirst([&] {
    for (int i = 2; i <= 11; ++i) term->AddCommand("'#" + std::to_string(i) + "F1;'", i == 11);
    for (std::size_t i = 0; i < bound - 3; ++i) cons->Write("S" + std::to_string(i) + "\\n");
  });
  commandsFirst.join();
  ctx->ShowReceived();
  EXPECT_EQ(Commands(), (std::vector<Row>{{"1 | '#1F1;'", ""},
                                          {"\u2026 7 Eintr\u00e4ge ausgelassen \u2026", ""},
                                          {"9 | '#9F1;'", ""},
                                          {"10 | '#10F1;'", ""},
                                          {"11 | '#11F1;'", "x"}}));
  EXPECT_EQ(term->CommandCount(), 11);
  EXPECT_EQ(ConsoleLines()[199], std::to_string(bound - 4));

  // Console texts lost: the marker gets a line of its own, also after an
  // open one.
  cons->Clear();
  term->Clear();
  cons->Write("Salt");
  std::thread consoleFirst([&] {
    for (int i = 1; i <= 5; ++i) cons->Write("S" + std::to_string(i) + "\\n");
    for (std::size_t i = 1; i <= bound; ++i) term->AddCommand("'#" + std::to_string(i) + "F1;'", false);
  });
  consoleFirst.join();
  ctx->ShowReceived();
  EXPECT_EQ(ConsoleLines(), (std::vector<std::string>{"alt", "\u2026 5 Eintr\u00e4ge ausgelassen \u2026", ""}));
  const auto rows = Commands();
  ASSERT_EQ(rows.size(), 51u);
  EXPECT_EQ(rows.front().first, std::to_string(bound - 50) + " | '#" + std::to_string(bound - 50) + "F1;'");
  EXPECT_EQ(term->CommandCount(), static_cast<int64_t>(bound));
}

TEST_F(TViewsTest, statusBoxesFollowTheCheckBoxesAndTheConnection) {
  form->CheckBox1->setChecked(true);
  EXPECT_TRUE(term->Active());
  EXPECT_EQ(form->StatusFrame->PenColor(), kYellow);  // not connected
  EXPECT_EQ(form->StatusFrame->BrushColor(), 0xE4E4E4u);
  term->ShowStatus(true);
  EXPECT_EQ(form->StatusFrame->PenColor(), kGreen);
  form->CheckBox1->setChecked(false);
  EXPECT_FALSE(term->Active());
  EXPECT_EQ(form->StatusFrame->PenColor(), kGrey);

  form->CheckBox2->setChecked(true);
  EXPECT_TRUE(cons->Active());
  EXPECT_EQ(form->StatusFrame1->PenColor(), kYellow);
  cons->ShowStatus(true);
  EXPECT_EQ(form->StatusFrame1->PenColor(), kGreen);
  ctx->ShowViewStatus();  // the connection state of the program: not connected
  EXPECT_EQ(form->StatusFrame1->PenColor(), kYellow);
  form->CheckBox2->setChecked(false);
  EXPECT_EQ(form->StatusFrame1->PenColor(), kGrey);
  cons->ShowStatus(true);
  EXPECT_EQ(form->StatusFrame1->PenColor(), kGrey);

  struct Case {
    bool active;
    bool connected;
    uint32_t colour;
  };
  for (const Case& c : {Case{true, true, kGreen}, Case{true, false, kYellow}, Case{false, true, kGrey},
                        Case{false, false, kGrey}})
    EXPECT_EQ(ViewStatusColour(c.active, c.connected), c.colour);
}

// A port's receive thread floods the terminal and the console while the GUI
// thread shows what arrives: the characters keep their lines, the entries
// their order, and the queue never holds more than its bound.
TEST_F(TViewsTest, aFloodingReceiveThreadAndTheGuiThreadShareTheViews) {
  form->CheckBox1->setChecked(true);
  form->CheckBox2->setChecked(true);
  ClickTab(3);
  constexpr int kMessages = 40000;
  constexpr long kChars = 2L * kMessages + 37;
  std::atomic<bool> done{false};
  std::thread receiver([&] {
    char text[48];
    long c = 0;
    for (int m = 1; m <= kMessages; ++m) {
      for (int k = 0; k < 2 && c < kChars; ++k, ++c) term->AddChar(PatternChar(c % 8000));
      const int n = std::snprintf(text, sizeof text, "S%d\\n", m);
      cons->Write(std::string_view(text, static_cast<std::size_t>(n)));
      const int q = std::snprintf(text, sizeof text, "'#%dF1;'", m);
      term->AddCommand(std::string_view(text, static_cast<std::size_t>(q)), false);
      // Now and then a pause, so that some passes keep up and some do not.
      if (m % 400 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (; c < kChars; ++c) term->AddChar(PatternChar(c % 8000));
    done = true;
  });

  std::size_t mostPending = 0;
  int passes = 0;
  bool linesWhole = true;
  while (!done.load()) {
    mostPending = std::max(mostPending, ctx->ViewQueue.Pending());
    ctx->ShowReceived();
    QCoreApplication::processEvents();
    ++passes;
    // Every line shown before the last is whole and holds its own letter.
    const std::vector<std::string> lines = TermLines();
    linesWhole = linesWhole && lines.size() <= 100u;
    for (std::size_t l = 0; l + 1 < lines.size(); ++l)
      linesWhole = linesWhole && lines[l] == std::string(80, PatternChar(l * 80));
  }
  receiver.join();
  ctx->ShowReceived();

  EXPECT_TRUE(linesWhole);
  EXPECT_LE(mostPending, ctx->ViewQueue.Bound());
  const std::vector<std::string> lines = TermLines();
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(((kChars - 1) / 80) % 100 + 1));
  EXPECT_EQ(lines.back(), std::string((kChars - 1) % 80 + 1, PatternChar((kChars - 1) % 8000)));

  // What was not dropped was applied, in order; the newest entry of each
  // kind is never the one dropped, and every gap carries a marker that
  // counts exactly what is missing there.
  const long dropped = static_cast<long>(ctx->ViewQueue.Dropped());
  EXPECT_EQ(term->CommandCount(), kMessages);
  const auto rows = Commands();
  ASSERT_EQ(rows.size(), 51u);
  EXPECT_EQ(rows.back().first, std::to_string(kMessages) + " | '#" + std::to_string(kMessages) + "F1;'");
  long lastRow = -1;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.first);
    long skipped = 0;
    if (SkippedCount(row.first, skipped)) {
      EXPECT_EQ(row.second, "");
      if (lastRow >= 0) lastRow += skipped;
      continue;
    }
    const long number = std::stol(row.first);
    // A row's number is the count of entries that arrived up to it.
    EXPECT_EQ(row.first, std::to_string(number) + " | '#" + std::to_string(number) + "F1;'");
    if (lastRow >= 0) {
      EXPECT_EQ(number, lastRow + 1);
    }
    lastRow = number;
  }
  const std::vector<std::string> console = ConsoleLines();
  ASSERT_EQ(console.size(), 201u);
  EXPECT_EQ(console.back(), "");
  EXPECT_EQ(console[199], std::to_string(kMessages));
  long lastLine = -1;
  for (std::size_t i = 0; i + 1 < console.size(); ++i) {
    SCOPED_TRACE(console[i]);
    long skipped = 0;
    if (SkippedCount(console[i], skipped)) {
      if (lastLine >= 0) lastLine += skipped;
      continue;
    }
    const long number = std::stol(console[i]);
    if (lastLine >= 0) {
      EXPECT_EQ(number, lastLine + 1);
    }
    lastLine = number;
  }
  std::printf("[          ] %d passes, %ld of %d entries dropped\n", passes, dropped, 2 * kMessages);
}

// What a receive thread calls per byte and per message allocates nothing.
TEST_F(TViewsTest, echoAndQueuedConsoleTextAllocateNothingOnAReceiveThread) {
  form->CheckBox2->setChecked(true);
  long allocations = -1;
  std::thread receiver([&] {
    const std::string command = "'#" + std::string(250, '7') + "'";
    const std::string text = "S" + std::string(200, 'x') + "\\n";
    const long before = AllocationCount();
    for (int i = 0; i < 10000; ++i) term->AddChar(static_cast<char>('0' + i % 10));
    for (int i = 0; i < 1000; ++i) {
      term->AddCommand(command, (i & 1) != 0);
      cons->Write(text);
    }
    allocations = AllocationCount() - before;
  });
  receiver.join();
  EXPECT_EQ(allocations, 0);
  ctx->ShowReceived();
  EXPECT_EQ(term->CommandCount(), 1000);
  EXPECT_EQ(ConsoleLines().size(), 201u);
}

