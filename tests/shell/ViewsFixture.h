#pragma once

#include "shell/uAbout.h"
#include "shell/uAppContext.h"
#include "shell/uConsoleSheet.h"
#include "shell/uInit.h"
#include "shell/uMain.h"
#include "shell/uTabBar.h"
#include "shell/uTermSheet.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTest>
#include <QTextBlock>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// The whole program as start-up makes it, shown on the offscreen platform,
// with helpers that read the views the way a user sees them.
class TViewsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx = std::make_unique<TAppContext>();
    ctx->MainForm = std::make_unique<TMainForm>(*ctx);
    Init(*ctx, 0);
    ctx->FormAbout = std::make_unique<TFormAbout>();
    form = ctx->MainForm.get();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    term = ctx->Term.get();
    cons = ctx->Cons.get();
    ASSERT_NE(term, nullptr);
    ASSERT_NE(cons, nullptr);
    termSheet = qobject_cast<TTerminalSheet*>(form->TerminalSheet.data());
    consoleSheet = qobject_cast<TConsoleSheet*>(form->ConsoleSheet.data());
    ASSERT_NE(termSheet, nullptr);
    ASSERT_NE(consoleSheet, nullptr);
  }

  void TearDown() override { ctx.reset(); }

  void ClickTab(int i) { QTest::mouseClick(form->TabBar->Tabs[i], Qt::LeftButton, {}, QPoint(30, 12)); }

  static std::vector<std::string> Lines(const QPlainTextEdit* memo) {
    std::vector<std::string> out;
    for (QTextBlock b = memo->document()->firstBlock(); b.isValid(); b = b.next())
      out.push_back(b.text().toStdString());
    return out;
  }
  std::vector<std::string> TermLines() const { return Lines(termSheet->Memo1); }
  std::vector<std::string> ConsoleLines() const { return Lines(consoleSheet->Memo1); }

  // Each row of the command list as "first column" and "second column".
  std::vector<std::pair<std::string, std::string>> Commands() const {
    std::vector<std::pair<std::string, std::string>> out;
    const QTableWidget* grid = termSheet->CommandList;
    for (int r = 0; r < grid->rowCount(); ++r) {
      auto cell = [&](int c) {
        const QTableWidgetItem* item = grid->item(r, c);
        return item ? item->text().toStdString() : std::string();
      };
      out.emplace_back(cell(0), cell(1));
    }
    return out;
  }

  // What a port's receive thread does with one framed message (call it on a
  // thread of its own): decode under the lock, then hand the quoted message
  // to the terminal view.
  void ReceiveFramed(std::string_view message) {
    bool forwarded = false;
    {
      std::scoped_lock lock(ctx->Terminal.DecodeLock);
      ctx->Terminal.Decoder(message, forwarded);
    }
    std::string quoted = "'" + std::string(message) + "'";
    if (quoted.size() > 255) quoted.resize(255);
    term->AddCommand(quoted, forwarded);
  }

  std::unique_ptr<TAppContext> ctx;
  TMainForm* form = nullptr;
  TTerm* term = nullptr;
  TCons* cons = nullptr;
  TTerminalSheet* termSheet = nullptr;
  TConsoleSheet* consoleSheet = nullptr;
};
