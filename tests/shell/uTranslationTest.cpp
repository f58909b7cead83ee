// The texts of the main window, its file commands and the About box reach
// the user through the translation system, each under the context the
// translation file knows it by.
#include "project/uFileHandling.h"
#include "shell/IconButton.h"
#include "shell/uAbout.h"
#include "shell/uAppContext.h"
#include "shell/uInit.h"
#include "shell/uMain.h"
#include "shell/uTabBar.h"
#include "shell/uTermSheet.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTranslator>

#include <memory>
#include <vector>

namespace {

// Answers every text with "[context]source": a text shown without the mark
// never asked for a translation, and one marked with another context would
// never find the translation made for it.
class TMarkingTranslator : public QTranslator {
 public:
  QString translate(const char* context, const char* sourceText, const char* /*disambiguation*/,
                    int /*n*/) const override {
    return QStringLiteral("[%1]%2").arg(QString::fromUtf8(context), QString::fromUtf8(sourceText));
  }
  bool isEmpty() const override { return false; }
};

class TTranslationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Before anything is built: the texts are translated as they are made.
    ASSERT_TRUE(QCoreApplication::installTranslator(&translator));
    ctx = std::make_unique<TAppContext>();
    ctx->MainForm = std::make_unique<TMainForm>(*ctx);
    Init(*ctx, 0);
    ctx->FormAbout = std::make_unique<TFormAbout>();
    ctx->FileHandling->RunDialog = [](QWidget*, const TFileDialogSettings&, QString&) { return false; };
    ctx->FileHandling->ShowMessage = [this](QWidget*, const QString& text) { messages.push_back(text); };
    ctx->FileHandling->AskSaveChanges = [this](QWidget*, const QString& text) {
      questions.push_back(text);
      return TSaveChangesAnswer::Cancel;
    };
    form = ctx->MainForm.get();
  }

  void TearDown() override {
    ctx.reset();
    QCoreApplication::removeTranslator(&translator);
  }

  TMarkingTranslator translator;
  std::unique_ptr<TAppContext> ctx;
  TMainForm* form = nullptr;
  std::vector<QString> messages;
  std::vector<QString> questions;
};

// Every text a control of the tool pages shows: captions, tooltips, help
// memos and list entries. Input fields hold protocol messages, not words.
std::vector<std::pair<QString, QString>> PageTexts(QWidget* pages) {
  std::vector<std::pair<QString, QString>> texts;
  for (QWidget* w : pages->findChildren<QWidget*>()) {
    const QString where = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                                    : w->objectName();
    if (auto* label = qobject_cast<QLabel*>(w)) texts.emplace_back(where, label->text());
    if (auto* button = qobject_cast<QAbstractButton*>(w)) texts.emplace_back(where, button->text());
    if (auto* memo = qobject_cast<QPlainTextEdit*>(w)) texts.emplace_back(where, memo->toPlainText());
    if (auto* combo = qobject_cast<QComboBox*>(w))
      for (int i = 0; i < combo->count(); ++i) texts.emplace_back(where, combo->itemText(i));
    texts.emplace_back(where, w->toolTip());
  }
  return texts;
}

TEST_F(TTranslationTest, everyTextOfTheToolPagesIsTranslatedAsTheMainWindows) {
  int checked = 0;
  for (const auto& [where, text] : PageTexts(form->Notebook1)) {
    if (text.isEmpty()) continue;
    ++checked;
    EXPECT_TRUE(text.startsWith(QStringLiteral("[TMainForm]")))
        << where.toStdString() << ": " << text.toStdString();
  }
  // Headings, buttons, check boxes, help memos, rates: far more than a handful.
  EXPECT_GT(checked, 40);
}

TEST_F(TTranslationTest, toolBarStatusBoxTabsAndTerminalHeadingsAreTranslated) {
  const QString mainForm = QStringLiteral("[TMainForm]");
  for (TIconButton* b :
       {form->IconButton1, form->IconButton2, form->IconButton3, form->IconButton4, form->IconButton5})
    EXPECT_TRUE(b->toolTip().startsWith(mainForm)) << b->objectName().toStdString();
  EXPECT_EQ(form->StatusLabel->text(), QStringLiteral("[TMainForm]Getrennt"));
  struct Case {
    TConnectionState state;
    bool waiting;
    const char* shown;
  };
  const Case cases[] = {
      {TConnectionState::Connecting, false, "[TMainForm]Verbinden..."},
      {TConnectionState::Connected, false, "[TMainForm]Verbunden"},
      {TConnectionState::Disconnected, true, "[TMainForm]Getrennt – warte auf Gerät"},
      {TConnectionState::Disconnected, false, "[TMainForm]Getrennt"},
  };
  for (const Case& c : cases) {
    form->ShowConnectionState(c.state, QString(), c.waiting);
    EXPECT_EQ(form->StatusLabel->text(), QString::fromUtf8(c.shown));
  }
  ASSERT_EQ(form->TabBar->Captions.size(), 5u);
  for (const QString& caption : form->TabBar->Captions)
    EXPECT_TRUE(caption.startsWith(QStringLiteral("[uInit]"))) << caption.toStdString();
  auto* terminal = qobject_cast<TTerminalSheet*>(form->TerminalSheet);
  ASSERT_NE(terminal, nullptr);
  EXPECT_EQ(terminal->Label1->text(), QStringLiteral("[TTerminalSheet]Gefilterte Befehle"));
  EXPECT_EQ(terminal->Label2->text(), QStringLiteral("[TTerminalSheet]verarbeitet"));
  // The count goes into the translated text, not beside it.
  EXPECT_EQ(QString::fromStdString(SkippedEntriesText(7)), QString::fromUtf8("[uTermSheet]… 7 Einträge ausgelassen …"));
}

TEST_F(TTranslationTest, aboutBoxIsTranslated) {
  TFormAbout& about = *ctx->FormAbout;
  const QString texts[] = {about.windowTitle(), about.Label1->text(), about.Memo1->toPlainText(),
                           about.Button1->text()};
  for (const QString& text : texts)
    EXPECT_TRUE(text.startsWith(QStringLiteral("[TFormAbout]"))) << text.toStdString();
}

TEST_F(TTranslationTest, fileQuestionsMessagesAndDialogsAreTranslated) {
  TFileHandling& files = *ctx->FileHandling;
  EXPECT_EQ(files.OpenDialog.Title, QString::fromUtf8("[TFileHandling]Öffnen"));
  EXPECT_EQ(files.SaveDialog.Title, QStringLiteral("[TFileHandling]Speichern unter"));
  EXPECT_EQ(files.SaveDialog.Filter, QStringLiteral("[TFileHandling]Pultora Projekt (*.pult)"));

  files.OpenFile(QStringLiteral("/nonexistent/project.pult"));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], QString::fromUtf8("[TFileHandling]Fehler beim Öffnen der Datei.\n"
                                           "/nonexistent/project.pult: [uFileHandling]Die Datei existiert nicht."));

  form->BitBtnUDPClick();  // a change of the project
  files.New();
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0], QString::fromUtf8("[TFileHandling]Änderungen am Projekt speichern?"));
}

}  // namespace
