/*
 * Checks how console writes become shown lines, through the view fixture's console, context and
 * form. The first letter of each text gives its type (S or F, in either case), and a text with any
 * other first letter adds nothing. A literal backslash-n, CR, LF, CR LF or LF CR each end a line.
 * Writes from a receive thread are queued and appear only when ShowReceived runs, and only while
 * the console check box is on. The view keeps the last 201 lines.
 */
#include "ViewsFixture.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>

#include <thread>

using TextLines = std::vector<std::string>;

TEST_F(TViewsTest, consoleWritesFollowTheLineRules) {
  struct Case {
    const char* name;
    std::vector<std::string> texts;
    TextLines want;
  };
  // Inside these literals "\\n" is a backslash and an n, the console's own line end, while "\r"
  // and "\n" are the real control characters. A text without a line end leaves its line open, so
  // "F12,3" then "F4" shows "12,34".
  const Case cases[] = {
      {"number texts continue the line", {"F12,3", "F4"}, {"12,34"}},
      {"backslash-n ends the line", {"SEins\\n"}, {"Eins", ""}},
      {"three line ends", {"SA\\nB\\n\\n"}, {"A", "B", "", ""}},
      {"lower-case type letters", {"sab", "fc"}, {"abc"}},
      {"other first letters are not console text", {"Xabc", "1\\n"}, {""}},
      {"empty payload", {"S", "F"}, {""}},
      {"CR LF", {"Sa\r\nb"}, {"a", "b"}},
      {"LF CR", {"Sa\n\rb"}, {"a", "b"}},
      {"CR alone", {"Sa\rb"}, {"a", "b"}},
      {"LF alone", {"Sa\nb"}, {"a", "b"}},
      {"CR at the end", {"Sa\r", "Sb"}, {"a", "b"}},
      {"backslash-n before CR", {"Sa\\nb\rc"}, {"a", "b", "c"}},
      {"a lone backslash stays", {"Sa\\b\\"}, {"a\\b\\"}},
      {"LF kept before a later CR", {"Sa\nb\rc"}, {"a", "b", "c"}},
      {"CR kept before a later backslash-n", {"Sa\rb\\nc"}, {"a", "b", "c"}},
  };
  // Switched on first, because an inactive console shows nothing, as a later test checks.
  cons->SetActive(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each case so that one case's open line cannot carry into the next. A cleared
    // console reads as one empty line.
    cons->Clear();
    for (const std::string& t : c.texts) cons->Write(t);
    EXPECT_EQ(ConsoleLines(), c.want);
  }
}

TEST_F(TViewsTest, consoleKeeps201Lines) {
  cons->SetActive(true);
  for (int i = 1; i <= 250; ++i) cons->Write("S" + std::to_string(i) + "\\n");
  const TextLines lines = ConsoleLines();
  // 250 writes that each end their line make 251 lines, counting the empty one after "250".
  // Keeping 201 drops "1" to "50", so the front is "51", index 199 is "250" and the last line is
  // empty.
  ASSERT_EQ(lines.size(), 201u);
  EXPECT_EQ(lines.front(), "51");
  EXPECT_EQ(lines[199], "250");
  EXPECT_EQ(lines.back(), "");
}

// Texts queued by a receive thread are shown in one go; the result is the
// same as if each had been written on its own.
TEST_F(TViewsTest, aPassOfQueuedTextsKeepsTheLast201Lines) {
  form->CheckBox2->setChecked(true);
  for (int lines : {199, 200, 201, 202, 450}) {
    SCOPED_TRACE(lines);
    cons->Clear();
    // Left open, so the thread's first write "S1\\n" completes it as "alt1". That is why want
    // starts with "alt1".
    cons->Write("Salt");
    std::thread receiver([&] {
      for (int i = 1; i <= lines; ++i) cons->Write("S" + std::to_string(i) + "\\n");
      cons->Write("Sletzte");
    });
    receiver.join();
    // Runs after the join, so the whole queue is shown in this one pass.
    ctx->ShowReceived();
    TextLines want{"alt1"};
    for (int i = 2; i <= lines; ++i) want.push_back(std::to_string(i));
    want.push_back("letzte");
    // For 450 the list has 451 entries and the first 250 are erased, so the expected lines run
    // from "251" to "450" and then "letzte".
    if (want.size() > 201) want.erase(want.begin(), want.end() - 201);
    EXPECT_EQ(ConsoleLines(), want);
  }
}

TEST_F(TViewsTest, inactiveConsoleShowsNothingAndDropsWhatWasQueued) {
  cons->Write("SEins\\n");
  EXPECT_EQ(ConsoleLines(), TextLines{""});
  form->CheckBox2->setChecked(true);
  std::thread receiver([this] { cons->Write("SZwei"); });
  receiver.join();
  // Switched off before the pass, so the queued "SZwei" is not shown.
  form->CheckBox2->setChecked(false);
  ctx->ShowReceived();
  EXPECT_EQ(ConsoleLines(), TextLines{""});
  // Switched on again, the text queued before is gone for good.
  form->CheckBox2->setChecked(true);
  ctx->ShowReceived();
  EXPECT_EQ(ConsoleLines(), TextLines{""});
}

// Channel 0 through the decoder as a port's receive thread drives it.
TEST_F(TViewsTest, channelZeroFromAReceiveThreadReachesTheConsoleInOrder) {
  struct Case {
    bool active;
    const char* message;
    TextLines console;
    const char* mark;
  };
  const Case cases[] = {
      {true, "#0F12,3;", {"12,3"}, "x"},
      {true, "#0SEins\\n;", {"Eins", ""}, "x"},
      {true, "#0S;", {""}, "x"},
      {false, "#0SEins\\n;", {""}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    form->CheckBox2->setChecked(c.active);
    cons->Clear();
    term->Clear();
    std::thread receiver([&] { ReceiveFramed(c.message); });
    receiver.join();
    ctx->ShowReceived();
    EXPECT_EQ(ConsoleLines(), c.console);
    const auto rows = Commands();
    ASSERT_EQ(rows.size(), 1u);
    // Each frame is listed once, with a count and the frame in quotes. The mark is "x" when the
    // frame was forwarded, and it stays empty while the console is off.
    EXPECT_EQ(rows[0].first, std::string("1 | '") + c.message + "'");
    EXPECT_EQ(rows[0].second, c.mark);
  }
  // Channel 0 feeds only the console: after all the cases its terminal value and text are still 0
  // and empty.
  EXPECT_EQ(ctx->Terminal.Channels[0].Value, 0.0);
  EXPECT_EQ(ctx->Terminal.Channels[0].Text, "");
}

// The manual receive decodes on the GUI thread: the console shows the text at
// once, also while disconnected.
TEST_F(TViewsTest, manualReceiveWritesToTheConsoleAtOnce) {
  form->CheckBox2->setChecked(true);
  form->EditSimulateRecv->setText(QStringLiteral("#0SEins\\n;"));
  form->BitBtnRecvSimuClick();
  EXPECT_EQ(ConsoleLines(), (TextLines{"Eins", ""}));
  form->EditSimulateRecv->setText(QStringLiteral("#0F12,3;"));
  form->BitBtnRecvSimuClick();
  // An F text leaves its line open, so "12,3" and "4" join on the line after "Eins".
  form->EditSimulateRecv->setText(QStringLiteral("#0F4;"));
  form->BitBtnRecvSimuClick();
  EXPECT_EQ(ConsoleLines(), (TextLines{"Eins", "12,34"}));
  form->ButtonClear1->click();
  EXPECT_EQ(ConsoleLines(), TextLines{""});
}

TEST_F(TViewsTest, enteringTheConsoleModeScrollsToTheEnd) {
  cons->SetActive(true);
  for (int i = 1; i <= 150; ++i) cons->Write("SZeile " + std::to_string(i) + "\\n");
  // Tab 2 is the console tab. 150 lines are enough to give the memo a scroll range.
  ClickTab(2);
  QScrollBar* bar = consoleSheet->Memo1->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  bar->setValue(0);
  ClickTab(0);
  ClickTab(2);
  EXPECT_EQ(bar->value(), bar->maximum());
  // A reader scrolled up keeps the place while text arrives; at the end, the
  // view follows.
  bar->setValue(3);
  cons->Write("Smehr\\n");
  EXPECT_EQ(bar->value(), 3);
  bar->setValue(bar->maximum());
  cons->Write("Snoch mehr\\n");
  EXPECT_EQ(bar->value(), bar->maximum());
}
