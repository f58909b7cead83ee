#pragma once

#include "editing/uEditMode.h"
#include "editing/uRunSheet.h"
#include "instruments/uPXNumericDisp.h"
#include "project/uFileHandling.h"
#include "protocol/uConvert.h"
#include "shell/uAbout.h"
#include "shell/uAppContext.h"
#include "shell/uInit.h"
#include "shell/uMain.h"
#include "shell/uTabBar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The whole program as start-up builds it, with the file dialogs and message
// boxes answered by the test.
class TAppFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx = std::make_unique<TAppContext>();
    ctx->MainForm = std::make_unique<TMainForm>(*ctx);
    Init(*ctx, 0);
    SetDecimalSeparator(',');
    form = ctx->MainForm.get();
    files = ctx->FileHandling.get();
    ASSERT_NE(files, nullptr);
    files->RunDialog = [this](QWidget*, const TFileDialogSettings& settings, QString& name) {
      dialogs.push_back(settings);
      if (!answer) return false;
      name = *answer;
      return true;
    };
    files->ShowMessage = [this](QWidget*, const QString& text) { messages.push_back(text); };
    files->AskSaveChanges = [this](QWidget*, const QString& text) {
      questions.push_back(text);
      return saveAnswer;
    };
    files->AskReplace = [this](QWidget*, const QString& text) {
      replaceQuestions.push_back(text);
      return replace;
    };
    files->WaitForDisk = [this](QWidget*, const QString& text, const std::function<bool()>& finished) {
      diskWaits.push_back(text);
      return onDiskWait(finished);
    };
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
  }

  void TearDown() override {
    ctx.reset();
    SetDecimalSeparator('.');
  }

  // Leaves the start-up dashboard's numeric display alone on the sheet, for
  // tests that count and follow displays.
  static void keepOnlyTheNumericDisplay() {
    const std::vector<TPXElement*> all = ElementList();
    for (TPXElement* e : all)
      if (!dynamic_cast<TPXNumericDisp*>(e)) delete e;
  }

  TRunSheet* sheet() const { return form->RunSheet; }
  TEditPanel* editPanel() const { return form->RunSheet->EditPanel(); }
  static TPXNumericDisp* display(std::size_t i) {
    return i < ElementList().size() ? dynamic_cast<TPXNumericDisp*>(ElementList()[i]) : nullptr;
  }

  void clickTab(int i) { QTest::mouseClick(form->TabBar->Tabs[i], Qt::LeftButton, {}, QPoint(30, 12)); }
  static void clickIcon(QWidget* button) { QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(14, 14)); }
  // A click on the instrument's picture on the editing layer, as the user
  // marks it in edit mode.
  void clickPicture(const TPXElement* e, Qt::MouseButton button = Qt::LeftButton) {
    ASSERT_NE(e->EditComp, nullptr);
    QTest::mouseClick(editPanel(), button, {}, e->EditComp->geometry().center());
  }
  void key(Qt::Key k, Qt::KeyboardModifiers mods = {}) {
    sheet()->ScrollBox1->setFocus();
    QTest::keyClick(sheet()->ScrollBox1, k, mods);
  }

  std::unique_ptr<TAppContext> ctx;
  TMainForm* form = nullptr;
  TFileHandling* files = nullptr;
  std::optional<QString> answer;
  std::vector<TFileDialogSettings> dialogs;
  std::vector<QString> messages;
  // "Änderungen … speichern?" and "… existiert bereits": asked and answered.
  std::vector<QString> questions;
  TSaveChangesAnswer saveAnswer = TSaveChangesAnswer::Discard;
  std::vector<QString> replaceQuestions;
  bool replace = true;
  // A file that kept the window waiting: what was shown, and the user's
  // answer. By default the test waits until the file is done, as a loaded
  // machine can be that slow.
  std::vector<QString> diskWaits;
  std::function<bool(const std::function<bool()>& finished)> onDiskWait = [](const std::function<bool()>& finished) {
    for (int i = 0; i < 6000 && !finished(); ++i) QTest::qWait(10);
    return finished();
  };
};
