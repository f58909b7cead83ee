#include "shell/uSaveName.h"

#include "../ports/PortTestUtil.h"
#include "instruments/uPXControls.h"
#include "instruments/uPXTimeChart.h"
#include "ports/uPorts.h"
#include "project/uFileHandling.h"
#include "shell/uAppContext.h"
#include "shell/uInit.h"
#include "shell/uMain.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>

namespace {

// Answers the program's modal dialogs as a user would: a save dialog gets
// the next typed name and Enter (or is cancelled once none is left), the
// question about an existing file gets the chosen button. A dialog that
// stays up after its answer is answered again; one that outlasts
// kStuckAfter is closed and named in Stuck, so a missed step fails the test
// instead of holding it in the dialog's event loop for good.
class TDialogUser : public QObject {
 public:
  TDialogUser() {
    m_timer.setInterval(10);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] { Step(); });
    m_timer.start();
  }

  std::deque<QString> Names;
  QString Answer = QStringLiteral("Nein");
  QStringList Questions;
  QStringList Stuck;
  int Dialogs = 0;
  int Cancelled = 0;

 private:
  static constexpr int kStuckAfter = 4000;

  void Step() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    if (modal != m_current) {
      m_current = modal;
      m_since.start();
      m_typed.clear();
      if (qobject_cast<QFileDialog*>(modal)) {
        ++Dialogs;
        if (Names.empty()) {
          ++Cancelled;
        } else {
          m_typed = Names.front();
          Names.pop_front();
        }
      } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        Questions << box->text();
      }
    } else if (m_since.elapsed() > kStuckAfter) {
      Stuck << modal->metaObject()->className() + QStringLiteral(" ") + modal->windowTitle();
      if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
      return;
    }
    if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
      if (m_typed.isEmpty()) {
        dialog->reject();
        return;
      }
      // Typed into the name field: the dialog's own selectFile() leaves a
      // focused field alone, and an empty field makes Enter open the folder.
      if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) edit->setText(m_typed);
      else dialog->selectFile(m_typed);
      QMetaObject::invokeMethod(dialog, "accept");
    } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      for (QAbstractButton* button : box->buttons())
        if (button->text() == Answer) button->click();
    }
  }

  QTimer m_timer;
  QPointer<QWidget> m_current;
  QElapsedTimer m_since;
  QString m_typed;
};

class TSaveNameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    ctx = std::make_unique<TAppContext>();
    ctx->MainForm = std::make_unique<TMainForm>(*ctx);
    Init(*ctx, 0);
    ctx->FileHandling->ShowMessage = [this](QWidget*, const QString& text) { messages << text; };
    form = ctx->MainForm.get();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    TPXPort::DeleteAllPorts();
    // Every dialog opens in the project's folder, where the user types a name.
    ctx->FileHandling->ProjectDir = dir.path().toStdString() + "/";
  }
  void TearDown() override { ctx.reset(); }

  TPXTimeChart* addChart() {
    QTest::mouseClick(form->ButtonAddTimeChart, Qt::LeftButton);
    for (TPXElement* e : ElementList())
      if (auto* chart = dynamic_cast<TPXTimeChart*>(e)) return chart;
    return nullptr;
  }

  QTemporaryDir dir;
  std::unique_ptr<TAppContext> ctx;
  TMainForm* form = nullptr;
  QStringList messages;
};

QByteArray readAll(const QString& name) {
  QFile f(name);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeAll(const QString& name, const QByteArray& bytes) {
  QFile f(name);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Every save dialog asks before it replaces a file, whether the name was typed
// with its suffix or without: the question names the file that would really
// be written, "Nein" leaves it byte for byte and shows the dialog again, "Ja"
// replaces it and writes no second file under the bare name.
TEST_F(TSaveNameTest, everySaveDialogAsksBeforeReplacingUnderTheNameReallyWritten) {
  TPXTimeChart* chart = addChart();
  ASSERT_NE(chart, nullptr);
  auto chartEntry = [&](const char* action) {
    return [this, chart, action] {
      QMenu* menu = chart->MakeContextMenu(chart);
      menu->findChild<QAction*>(QString::fromLatin1(action))->trigger();
    };
  };
  struct Kind {
    const char* what;
    const char* suffix;
    std::function<void()> start;
  };
  const Kind kinds[] = {
      {"Bild speichern", ".png", chartEntry("SaveImageAction")},
      {"Daten speichern", ".csv", chartEntry("SaveDataAction")},
      {"Speichern unter", ".pult", [this] { (void)ctx->FileHandling->SaveAs(); }},
  };
  struct Typed {
    bool withSuffix;
    const char* answer;
  };
  const Typed typings[] = {{false, "Nein"}, {true, "Nein"}, {false, "Ja"}};
  const QByteArray old("die alte Datei\n");
  for (const Kind& kind : kinds) {
    for (const Typed& typed : typings) {
      SCOPED_TRACE(testing::Message() << kind.what << (typed.withSuffix ? " with suffix, " : " without suffix, ")
                                      << typed.answer);
      const QString existing = dir.filePath(QStringLiteral("Sinus") + QLatin1String(kind.suffix));
      const QString bare = dir.filePath(QStringLiteral("Sinus"));
      QFile::remove(bare);
      ASSERT_TRUE(writeAll(existing, old));
      TDialogUser user;
      user.Names.push_back(typed.withSuffix ? QFileInfo(existing).fileName() : QStringLiteral("Sinus"));
      user.Answer = QString::fromLatin1(typed.answer);
      // Run from the event loop, as a menu or a button does.
      QTimer::singleShot(0, form, kind.start);
      const bool replacing = user.Answer == QLatin1String("Ja");
      ASSERT_TRUE(WaitFor([&] { return user.Dialogs == (replacing ? 1 : 2) && QApplication::activeModalWidget() == nullptr; },
                          15000))
          << user.Stuck.join(QLatin1Char('\n')).toStdString();
      ASSERT_TRUE(WaitFor([&] { return !chart->SavingData(); }, 5000));
      EXPECT_EQ(user.Questions, QStringList{QString::fromUtf8("„%1“ existiert bereits.\nSoll die Datei ersetzt werden?")
                                                .arg(QStringLiteral("Sinus") + QLatin1String(kind.suffix))});
      if (replacing) {
        EXPECT_NE(readAll(existing), old) << "replaced";
        EXPECT_EQ(user.Cancelled, 0);
      } else {
        EXPECT_EQ(readAll(existing), old) << "the file is untouched";
        EXPECT_EQ(user.Cancelled, 1) << "the dialog came back and was cancelled";
      }
      EXPECT_FALSE(QFile::exists(bare)) << "nothing under the name without suffix";
      EXPECT_TRUE(user.Stuck.isEmpty()) << user.Stuck.join(QLatin1Char('\n')).toStdString();
      EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
    }
  }
}

// The helper's own rules, without dialogs: the suffix is given only to a
// name without one, a folder opens in the dialog instead of being replaced.
TEST(TSaveName, suffixIsGivenOnlyToANameWithoutOneAndAFolderIsNoAnswer) {
  struct Case {
    const char* typed;
    const char* want;
  };
  const Case cases[] = {{"Sinus", "Sinus.png"},          {"Sinus.", "Sinus.png"},   {"Sinus.png", "Sinus.png"},
                        {"Sinus.PNG", "Sinus.PNG"},      {"a.b/Sinus", "a.b/Sinus.png"}, {"", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(WithSaveSuffix(QString::fromLatin1(c.typed), QStringLiteral(".png")), QString::fromLatin1(c.want));
    EXPECT_EQ(WithSaveSuffix(QString::fromLatin1(c.typed), QStringLiteral("png")), QString::fromLatin1(c.want));
  }

  // A folder is handed back untouched and unasked: writing to it fails and
  // is reported; nothing is replaced.
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Ordner")));
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Bilder.png")));
  const QString folders[] = {dir.filePath(QStringLiteral("Ordner")), dir.filePath(QStringLiteral("Bilder"))};
  const QString want[] = {dir.filePath(QStringLiteral("Ordner")), dir.filePath(QStringLiteral("Bilder.png"))};
  for (int i = 0; i < 2; ++i) {
    int asked = 0;
    const QString chosen = ChooseSaveName(
        nullptr, {QStringLiteral("Bild speichern"), QString(), dir.path(), QStringLiteral(".png")},
        [&](QWidget*, const TSaveNameRequest&) { return folders[i]; },
        [&](QWidget*, const QString&, const QString&) { return ++asked, true; });
    EXPECT_EQ(chosen, want[i]);
    EXPECT_EQ(asked, 0);
  }
}

}  // namespace
