#include "shell/uAbout.h"
#include "shell/uAppContext.h"
#include "shell/uInit.h"
#include "shell/uLanguage.h"
#include "shell/uMain.h"
#include "project/uFileHandling.h"
#include "editing/uPropertyEditor.h"
#include "editing/uPropertyForm.h"
#include "shell/uTabBar.h"
#include "ports/uInterfaceSheet.h"
#include "ports/uPorts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QRadioButton>
#include <QScrollArea>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <memory>

namespace {

// Undoes a language a test put in place, so the next test starts German
// and with no choice stored.
class TLanguageTest : public ::testing::Test {
 protected:
  void TearDown() override {
    ctx.reset();
    RemoveTranslations();
    QSettings(QStringLiteral("Pultora"), QStringLiteral("Pultora")).remove(QStringLiteral("ui/language"));
  }

  TMainForm* OpenMainWindow() {
    ctx = std::make_unique<TAppContext>();
    ctx->MainForm = std::make_unique<TMainForm>(*ctx);
    Init(*ctx, 0);
    ctx->FormAbout = std::make_unique<TFormAbout>();
    ctx->FileHandling->RunDialog = [](QWidget*, const TFileDialogSettings&, QString&) { return false; };
    ctx->FileHandling->ShowMessage = [](QWidget*, const QString&) {};
    ctx->FileHandling->AskSaveChanges = [](QWidget*, const QString&) { return TSaveChangesAnswer::Discard; };
    ctx->MainForm->resize(1000, 700);
    ctx->MainForm->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(ctx->MainForm.get()));
    return ctx->MainForm.get();
  }

  std::unique_ptr<TAppContext> ctx;
};

struct TCatalogueCheck {
  int Messages = 0;
  QStringList Unfinished;
  QString Error;
};

// Reads every message of a catalogue and names those without a finished,
// non-empty translation.
TCatalogueCheck ReadCatalogue(const QString& path) {
  TCatalogueCheck check;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    check.Error = file.errorString();
    return check;
  }
  QXmlStreamReader xml(&file);
  QString context, source;
  while (!xml.atEnd()) {
    xml.readNext();
    if (!xml.isStartElement()) continue;
    if (xml.name() == QLatin1String("name")) {
      context = xml.readElementText();
    } else if (xml.name() == QLatin1String("source")) {
      source = xml.readElementText(QXmlStreamReader::IncludeChildElements);
    } else if (xml.name() == QLatin1String("translation")) {
      ++check.Messages;
      const QString type = xml.attributes().value(QLatin1String("type")).toString();
      const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
      if (!type.isEmpty() || text.isEmpty()) check.Unfinished << context + QStringLiteral(": ") + source;
    }
  }
  if (xml.hasError()) check.Error = xml.errorString();
  return check;
}

// The sources are read afresh, so a text added without its English (or
// wrapped so that the tools cannot see it) fails here and not in front of
// a user.
TEST(TTranslationCatalogue, everyShownTextHasAFinishedEnglishTranslation) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString copy = dir.filePath(QStringLiteral("pultora_en.ts"));
  ASSERT_TRUE(QFile::copy(QStringLiteral(PULTORA_SOURCE_DIR "/translations/pultora_en.ts"), copy));
  QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);

  QProcess lupdate;
  lupdate.setProcessChannelMode(QProcess::MergedChannels);
  lupdate.start(QStringLiteral(PULTORA_LUPDATE),
                {QStringLiteral("-no-obsolete"), QStringLiteral("-locations"), QStringLiteral("none"),
                 QStringLiteral("-source-language"), QStringLiteral("de_DE"), QStringLiteral("-target-language"),
                 QStringLiteral("en_US"), QStringLiteral(PULTORA_SOURCE_DIR "/src"), QStringLiteral("-ts"), copy});
  ASSERT_TRUE(lupdate.waitForFinished(120000)) << "lupdate did not finish";
  const QString output = QString::fromLocal8Bit(lupdate.readAll());
  ASSERT_EQ(lupdate.exitCode(), 0) << output.toStdString();
  // A text the tools cannot attribute (tr() in a class they cannot place)
  // would be looked up under another name at run time and never found.
  for (const QString& line : output.split(QLatin1Char('\n')))
    EXPECT_FALSE(line.contains(QLatin1String("arning")) || line.contains(QLatin1String("Q_OBJECT")) ||
                 line.contains(QLatin1String("annot")))
        << line.toStdString();

  const TCatalogueCheck check = ReadCatalogue(copy);
  ASSERT_TRUE(check.Error.isEmpty()) << check.Error.toStdString();
  EXPECT_TRUE(check.Unfinished.isEmpty())
      << check.Unfinished.size() << " without English, e.g.:\n"
      << check.Unfinished.mid(0, 20).join(QLatin1Char('\n')).toStdString();
}

TEST_F(TLanguageTest, germanIsTheDefaultAndTheChoiceIsKeptInTheUserSettings) {
  EXPECT_EQ(ChosenLanguage(), TLanguage::German);
  TLanguageDialog dialog;
  EXPECT_TRUE(dialog.German->isChecked());
  auto* note = dialog.findChild<QLabel*>(QStringLiteral("Note"));
  ASSERT_NE(note, nullptr);
  EXPECT_TRUE(note->text().isEmpty());

  dialog.English->click();
  EXPECT_EQ(ChosenLanguage(), TLanguage::English);
  EXPECT_EQ(QSettings(QStringLiteral("Pultora"), QStringLiteral("Pultora")).value(QStringLiteral("ui/language")),
            QStringLiteral("en"));
  EXPECT_EQ(note->text(), TLanguageDialog::RestartNote());

  // Back to the running language: nothing to restart for.
  dialog.German->click();
  EXPECT_EQ(ChosenLanguage(), TLanguage::German);
  EXPECT_TRUE(note->text().isEmpty());
}

TEST_F(TLanguageTest, bothLanguagesFindTheirTranslations) {
  EXPECT_TRUE(InstallTranslations(TLanguage::English));
  // Qt's own texts follow the choice, German included.
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
  EXPECT_TRUE(InstallTranslations(TLanguage::German));
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Abbrechen"));
  RemoveTranslations();
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
}

// The German program is what it was before there were translations.
TEST_F(TLanguageTest, theGermanWindowIsPixelIdenticalToTheUntranslatedOne) {
  const QImage before = OpenMainWindow()->grab().toImage();
  ctx.reset();
  ASSERT_TRUE(InstallTranslations(TLanguage::German));
  const QImage after = OpenMainWindow()->grab().toImage();
  ASSERT_EQ(before.size(), after.size());
  EXPECT_TRUE(before == after);
}

// What a user who chose English sees first: the window, the rows of an
// instrument's properties and why a connect failed.
TEST_F(TLanguageTest, theWindowThePropertyRowsAndAFailureReasonReadInEnglish) {
  ASSERT_TRUE(InstallTranslations(TLanguage::English));
  TMainForm* form = OpenMainWindow();
  EXPECT_EQ(form->ButtonConnect->text(), QStringLiteral("Connect"));
  EXPECT_EQ(form->ButtonDisconnect->text(), QStringLiteral("Disconnect"));
  EXPECT_EQ(form->ButtonAddGraph->text(), QStringLiteral("+ Analog gauge"));
  EXPECT_EQ(form->StatusLabel->text(), QStringLiteral("Disconnected"));
  EXPECT_EQ(ctx->FormAbout->windowTitle(), QStringLiteral("About Pultora"));

  TPropertyEditorRegistry& registry = form->PropertyForm->Registry();
  TEEListing* listing = registry.ListingAt(2);  // the numeric display
  ASSERT_NE(listing, nullptr);
  QStringList captions;
  for (const QLabel* label : listing->Box->findChildren<QLabel*>()) captions << label->text();
  for (const char* english : {"Numeric digital display", "Decimal places", "Background color", "Input"})
    EXPECT_TRUE(captions.contains(QLatin1String(english))) << english;
  for (const char* german : {"Nachkommastellen", "Hintergrundfarbe", "Eingang"})
    EXPECT_FALSE(captions.contains(QLatin1String(german))) << german;

  // The start dashboard's serial port names a device this machine lacks.
  QTest::mouseClick(form->ButtonConnect, Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(form->StatusLabel->text() != QStringLiteral("Connecting..."), 5000);
  EXPECT_EQ(form->StatusLabel->text(), QStringLiteral("Disconnected"));
  EXPECT_TRUE(form->StatusLabel->toolTip().endsWith(QStringLiteral(": Device not found")))
      << form->StatusLabel->toolTip().toStdString();
  form->grab().save(QStringLiteral("/tmp/pultora-english.png"));
}

// The same edits made through the window in either language give the same
// file: defaults, kinds and choices are stored as the program's own words,
// never as the words shown.
TEST_F(TLanguageTest, aProjectSavedInEnglishIsByteIdenticalToTheSameProjectSavedInGerman) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const auto build = [&](TLanguage language, const QString& name) {
    ctx.reset();
    RemoveTranslations();
    EXPECT_TRUE(InstallTranslations(language));
    TMainForm* form = OpenMainWindow();
    for (QPushButton* add : {form->ButtonAddGraph, form->ButtonAddDigital, form->ButtonAddTimeChart,
                             form->ButtonAddMultiTimeChart, form->ButtonAddRemoteLabel, form->ButtonAddStringSend,
                             form->ButtonAddButton, form->ButtonAddLed, form->ButtonAddFileRec})
      QTest::mouseClick(add, Qt::LeftButton);
    form->BitBtnUDPClick();
    form->BitBtnTCPClick();
    form->BitBtnComClick();
    // A choice from a list whose entries are words: the file keeps the letter.
    TInterfaceSheet* sheet = form->InterfaceSheet;
    EXPECT_FALSE(sheet->PortBoxList.empty());
    if (!sheet->PortBoxList.empty()) {
      sheet->SelectBox(sheet->PortBoxList.back());
      sheet->ComboBoxParity->setCurrentIndex(2);
      sheet->ComboBoxEditingDone();
    }
    const QString file = dir.filePath(name);
    ctx->FileHandling->RunDialog = [file](QWidget*, const TFileDialogSettings&, QString& chosen) {
      chosen = file;
      return true;
    };
    EXPECT_TRUE(ctx->FileHandling->SaveAs());
    QFile saved(file);
    EXPECT_TRUE(saved.open(QIODevice::ReadOnly));
    return saved.readAll();
  };
  const QByteArray german = build(TLanguage::German, QStringLiteral("de.pult"));
  const QByteArray english = build(TLanguage::English, QStringLiteral("en.pult"));
  EXPECT_GT(german.size(), 1000);
  EXPECT_EQ(german.toStdString(), english.toStdString());
}

}  // namespace
