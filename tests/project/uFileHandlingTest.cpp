#include "project/uFileHandling.h"

#include "../common/ShownText.h"
#include "AppFixture.h"
#include "instruments/uPXMultiTimeChart.h"
#include "instruments/uPXTimeChart.h"
#include "editing/uPropertyEditor.h"
#include "editing/uPropertyForm.h"
#include "instruments/uPXFileRec.h"
#include "project/uProjectDir.h"
#include "shell/IconButton.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QSettings>
#include <QStackedWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <string>

namespace {

// Every setting a display stores in a project file.
struct TDisplaySettings {
  std::string Denom, Source, Unit;
  QRect Bounds;
  bool ShowName, ShowSource, ShowUnit, FixedDecimal;
  int Decimal;
  TPXFont Font;
  uint32_t Back, FrameColor;
  int FrameWidth;
  bool operator==(const TDisplaySettings&) const = default;
};

TDisplaySettings settingsOf(const TPXNumericDisp& d) {
  return {d.GetDenom(),       d.GetSource(),       d.GetUnit(),         d.geometry(),
          d.GetShowName(),    d.GetShowSource(),   d.GetShowUnit(),     d.GetFixedDecimal(),
          d.GetDecimal(),     d.GetFont(),         d.GetBckGndColor(),  d.GetFrameColor(),
          d.GetFrameWidth()};
}

// Changes every setting of the i-th display away from the defaults and from
// the other displays.
void configure(TPXNumericDisp& d, int i) {
  d.SetDenom("Anzeige " + std::to_string(i) + " Grad °C");
  d.SetSource("#" + std::to_string(i + 1) + "*2,5");
  d.SetUnit(i % 2 ? "mV" : "bar");
  d.SetLeft(10 + 120 * i);
  d.SetTop(20 + 70 * i);
  d.SetWidth(150 + i);
  d.SetHeight(40 + i);
  d.SetShowName(i % 2 == 0);
  d.SetShowSource(i % 2 == 1);
  d.SetShowUnit(true);
  d.SetDecimal(i + 3);
  d.SetFixedDecimal(i != 1);
  TPXFont f = d.GetFont();
  f.Name = i == 2 ? QStringLiteral("DejaVu Sans") : f.Name;
  f.Size = 10 + i;
  f.Bold = i % 2 == 1;
  f.Italic = i != 1;
  f.Underline = i == 0;
  f.StrikeOut = i == 2;
  f.Color = 0x010203u * static_cast<uint32_t>(i + 1);
  d.SetFont(f);
  d.SetBckGndColor(0xE0F0FFu - static_cast<uint32_t>(i));
  d.SetFrameColor(0x808000u + static_cast<uint32_t>(i));
  d.SetFrameWidth(i + 1);
}

std::string readAll(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll().toStdString();
}

bool writeAll(const QString& path, const std::string& text) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(text.data(), static_cast<qint64>(text.size())) ==
                                             static_cast<qint64>(text.size());
}

class TFileHandlingTest : public TAppFixture {
 protected:
  void SetUp() override {
    TAppFixture::SetUp();
    ASSERT_TRUE(tmp.isValid());
    ASSERT_TRUE(QDir(tmp.path()).mkpath(QStringLiteral("Anlagen")));
    folder = tmp.path() + QStringLiteral("/Anlagen/");
    if (!KeepWholeDashboard()) keepOnlyTheNumericDisplay();
  }
  virtual bool KeepWholeDashboard() const { return false; }

  QTemporaryDir tmp;
  QString folder;
};

class TStartDashboardFileTest : public TFileHandlingTest {
 protected:
  bool KeepWholeDashboard() const override { return true; }
};

// An instrument class that start-up knows no section for.
class TNoSectionElement : public TPXElement {
 public:
  explicit TNoSectionElement(QWidget* parent) : TPXElement(parent) { resize(20, 20); }
};

}  // namespace

TEST(QtFileFilter, turnsBarPairsIntoQtFilters) {
  EXPECT_EQ(QtFileFilter("Pultora Projekt|*.pult|"), QStringLiteral("Pultora Projekt (*.pult)"));
  EXPECT_EQ(QtFileFilter("Pultora Projekt|*.pult"), QStringLiteral("Pultora Projekt (*.pult)"));
  EXPECT_EQ(QtFileFilter("A|*.a|B|*.b;*.c|"), QStringLiteral("A (*.a);;B (*.b *.c)"));
  EXPECT_EQ(QtFileFilter(""), QString());
}

TEST_F(TFileHandlingTest, dialogsAreTheProgramsOwn) {
  const QString cwd = QDir::currentPath();
  EXPECT_EQ(files->OpenDialog.Title, QString::fromUtf8("Öffnen"));
  EXPECT_EQ(files->OpenDialog.Filter, QStringLiteral("Pultora Projekt (*.pult)"));
  EXPECT_EQ(files->OpenDialog.InitialDir, cwd);
  EXPECT_FALSE(files->OpenDialog.ForSaving);
  EXPECT_EQ(files->SaveDialog.Title, QStringLiteral("Speichern unter"));
  EXPECT_EQ(files->SaveDialog.Filter, QStringLiteral("Pultora Projekt (*.pult)"));
  EXPECT_EQ(files->SaveDialog.InitialDir, cwd);
  EXPECT_EQ(files->SaveDialog.DefaultSuffix, QStringLiteral("pult"));
  EXPECT_TRUE(files->SaveDialog.ForSaving);
  EXPECT_TRUE(files->ProjectFileName().empty()) << "nothing opened or saved at start-up";

  clickIcon(form->IconButton2);
  clickIcon(form->IconButton3);
  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_EQ(dialogs[0].Title, files->OpenDialog.Title);
  EXPECT_EQ(dialogs[1].Title, files->SaveDialog.Title);
}

TEST_F(TFileHandlingTest, dashboardOfDisplaysSurvivesSaveNewAndOpen) {
  for (const char separator : {',', '.'}) {
    SCOPED_TRACE(separator);
    SetDecimalSeparator(separator);
    clickIcon(form->IconButton1);
    ASSERT_TRUE(ElementList().empty());
    for (int i = 0; i < 3; ++i) QTest::mouseClick(form->ButtonAddDigital, Qt::LeftButton);
    ASSERT_EQ(ElementList().size(), 3u);
    std::vector<TDisplaySettings> before;
    for (std::size_t i = 0; i < 3; ++i) {
      configure(*display(i), static_cast<int>(i));
      before.push_back(settingsOf(*display(i)));
    }

    const QString name = folder + QStringLiteral("Kessel %1.pult").arg(separator == ',' ? 1 : 2);
    answer = name;
    clickIcon(form->IconButton3);
    EXPECT_EQ(files->ProjectFileName(), name.toStdString());
    EXPECT_EQ(files->ProjectDir, folder.toStdString());
    EXPECT_EQ(form->PropertyForm->Registry().ProjectDir(), folder.toStdString()) << "the file rows see it";
    const std::string saved = readAll(name);
    EXPECT_EQ(saved.rfind("PXNUMERICDISP\r\ndenom \"Anzeige 0 Grad °C\"\r\nsource \"#1*2,5\"\r\n", 0), 0u);

    clickTab(0);
    clickIcon(form->IconButton1);
    EXPECT_TRUE(ElementList().empty());
    EXPECT_TRUE(files->ProjectFileName().empty());
    EXPECT_EQ(files->ProjectDir, folder.toStdString()) << "New keeps the folder";
    EXPECT_EQ(form->TabBar->Selected, 1);
    EXPECT_TRUE(editPanel()->EditModeActive());
    EXPECT_TRUE(sheet()->ScrollBox1->isVisible());

    clickTab(0);
    clickIcon(form->IconButton2);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(form->TabBar->Selected, 1);
    EXPECT_EQ(files->ProjectFileName(), name.toStdString());
    ASSERT_EQ(ElementList().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      ASSERT_NE(display(i), nullptr);
      EXPECT_TRUE(settingsOf(*display(i)) == before[i]);
      EXPECT_EQ(display(i)->GetDenom(), before[i].Denom);
      EXPECT_EQ(display(i)->GetFont(), before[i].Font);
      ASSERT_NE(display(i)->EditComp, nullptr);
      EXPECT_EQ(display(i)->EditComp->geometry(), before[i].Bounds) << "the picture stands at its place";
    }

    clickIcon(form->IconButton4);
    EXPECT_EQ(readAll(name), saved) << "saving the opened project writes the same file";
  }
}

// Every kind of the start-up dashboard, in both decimal separators: saved,
// replaced by New, opened and saved again, the file stays the same.
TEST_F(TStartDashboardFileTest, startDashboardSurvivesSaveNewAndOpen) {
  for (const char separator : {',', '.'}) {
    SCOPED_TRACE(separator);
    SetDecimalSeparator(separator);
    std::vector<int> kinds;
    for (TPXElement* e : ElementList()) kinds.push_back(e->KindNumber);
    EXPECT_EQ(kinds, (std::vector<int>{8, 1, 2, 5, 6}));
    const QString name = folder + QStringLiteral("start.pult");
    answer = name;
    clickIcon(form->IconButton3);
    const std::string saved = readAll(name);
    EXPECT_NE(saved.find(separator == ',' ? "thickness 3\r\nsubThickness 2\r\n" : "subThickness 2\r\n"),
              std::string::npos);
    for (const char* section : {"PXBUTTON\r\n", "PXANALOGDISP\r\n", "PXNUMERICDISP\r\n", "PXREMOTELABEL\r\n",
                                "PXSTRINGSEND\r\n"})
      EXPECT_NE(saved.find(section), std::string::npos) << section;

    clickIcon(form->IconButton1);
    EXPECT_TRUE(ElementList().empty());
    clickIcon(form->IconButton2);
    ASSERT_EQ(ElementList().size(), 5u);
    kinds.clear();
    for (TPXElement* e : ElementList()) kinds.push_back(e->KindNumber);
    EXPECT_EQ(kinds, (std::vector<int>{8, 1, 2, 5, 6}));
    for (TPXElement* e : ElementList()) EXPECT_NE(e->EditComp, nullptr);
    clickIcon(form->IconButton4);
    EXPECT_EQ(readAll(name), saved);
  }
}

TEST_F(TFileHandlingTest, unreadableFileReportsWhyAndLeavesAnEmptyDashboardWithoutName) {
  ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("Ordner.pult")));
  struct Case {
    QString name;
    const char* reason;
  };
  const Case cases[] = {{folder + QStringLiteral("fehlt.pult"), "Die Datei existiert nicht."},
                        {folder + QStringLiteral("Ordner.pult"), "Das ist ein Ordner."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    messages.clear();
    clickTab(0);
    if (&c == &cases[0]) {
      ASSERT_EQ(ElementList().size(), 1u);
    }
    answer = c.name;
    clickIcon(form->IconButton2);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], QString::fromUtf8("Fehler beim Öffnen der Datei.\n%1: %2").arg(c.name, QString::fromUtf8(c.reason)));
    EXPECT_TRUE(ElementList().empty());
    EXPECT_TRUE(files->ProjectFileName().empty()) << "no name that Save would write to";
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Pultora"));
    EXPECT_EQ(form->TabBar->Selected, 1);
  }
}

// A text file opened by mistake gave an empty dashboard under its name, and
// the next "Speichern" wrote that dashboard over the text.
TEST_F(TFileHandlingTest, fileWithoutAProjectSectionIsReportedAndNeverOverwritten) {
  answer = folder + QStringLiteral("echt.pult");
  clickIcon(form->IconButton3);
  const std::string projectDir = files->ProjectDir;
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"hosts", "127.0.0.1\tlocalhost\n::1\tlocalhost ip6-localhost\n"},
      {"notiz.pult", "Projekt Pumpe\r\nPXNICHTDA\r\ndenom \"x\"\r\n"},
      {"bild.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString name = tmp.path() + QLatin1Char('/') + QString::fromLatin1(c.name);
    ASSERT_TRUE(writeAll(name, c.text));
    messages.clear();
    dialogs.clear();
    answer = name;
    clickIcon(form->IconButton2);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], QString::fromUtf8("Fehler beim Öffnen der Datei.\n%1: Die Datei enthält kein Pultora-Projekt.")
                               .arg(name));
    EXPECT_TRUE(ElementList().empty());
    EXPECT_TRUE(files->ProjectFileName().empty());
    EXPECT_EQ(files->ProjectDir, projectDir) << "the folder of the last real project stays";
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Pultora"));
    EXPECT_FALSE(files->Recent.Files().contains(name));

    answer.reset();
    clickIcon(form->IconButton4);
    ASSERT_EQ(dialogs.size(), 2u) << "Save asks for a name";
    EXPECT_TRUE(dialogs[1].ForSaving);
    EXPECT_EQ(readAll(name), c.text) << "the file is untouched";
  }

  // An empty file is an empty project, as before.
  const QString empty = folder + QStringLiteral("leer.pult");
  ASSERT_TRUE(writeAll(empty, ""));
  messages.clear();
  answer = empty;
  clickIcon(form->IconButton2);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(files->ProjectFileName(), empty.toStdString());
  EXPECT_EQ(form->windowTitle(), QString::fromUtf8("leer.pult – Pultora"));
}

TEST_F(TFileHandlingTest, titleNamesTheProjectFileOnceItHasOne) {
  EXPECT_EQ(form->windowTitle(), QStringLiteral("Pultora"));
  answer = folder + QStringLiteral("Kessel.pult");
  clickIcon(form->IconButton4);
  EXPECT_EQ(form->windowTitle(), QString::fromUtf8("Kessel.pult – Pultora"));
  clickIcon(form->IconButton1);
  EXPECT_EQ(form->windowTitle(), QStringLiteral("Pultora"));
  clickIcon(form->IconButton2);
  EXPECT_EQ(form->windowTitle(), QString::fromUtf8("Kessel.pult – Pultora"));
}

TEST_F(TFileHandlingTest, recentProjectsListTheLastEightAndDropAVanishedOne) {
  QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Pultora"),
                     QStringLiteral("Pultora"));
  ASSERT_TRUE(settings.fileName().startsWith(QDir::tempPath())) << "never the user's own settings";
  settings.remove(QLatin1String(TRecentProjects::kKey));
  settings.sync();

  QMenu* menu = form->ShowRecentMenu(QPoint(0, 0));
  ASSERT_EQ(menu->actions().size(), 1);
  EXPECT_FALSE(menu->actions()[0]->isEnabled()) << "an empty list says so";
  QPointer<QMenu> first(menu);
  menu->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(first.isNull()) << "a closed menu goes";

  QStringList names;
  for (int i = 1; i <= 9; ++i) {
    names << folder + QStringLiteral("p%1.pult").arg(i);
    answer = names.back();
    clickIcon(form->IconButton3);
  }
  QStringList newestFirst = names.mid(1);
  std::reverse(newestFirst.begin(), newestFirst.end());
  EXPECT_EQ(files->Recent.Files(), newestFirst) << "the last eight, newest first";
  EXPECT_EQ(readAll(names[0]).find("p1.pult"), std::string::npos) << "not in the project file";

  answer = names[2];
  clickIcon(form->IconButton2);
  EXPECT_EQ(files->Recent.Files().front(), names[2]) << "opening puts it at the top";

  // A right click on the open button shows the list; an entry opens its file.
  // (The event is sent as the window makes it from a right press: a press
  // through the offscreen platform activates the popup's own window, and
  // the application's moment of inactivity closes every popup.)
  QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(14, 14), form->IconButton2->mapToGlobal(QPoint(14, 14)));
  QApplication::sendEvent(form->IconButton2, &rightClick);
  menu = form->findChild<QMenu*>(QStringLiteral("RecentMenu"));
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(menu->isVisible());
  menu->grab().save(QStringLiteral("/tmp/pultora-recent-menu.png"));
  ASSERT_EQ(menu->actions().size(), 8);
  EXPECT_EQ(menu->actions()[0]->text(), names[2]);
  messages.clear();
  clickIcon(form->IconButton1);
  QPointer<QMenu> chosen(menu);
  menu->actions()[1]->trigger();
  menu->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(chosen.isNull()) << "no menu is left behind";
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(files->ProjectFileName(), names[8].toStdString());
  EXPECT_EQ(ElementList().size(), 1u);

  // A file that is gone: reported, dropped, and the dashboard stays.
  ASSERT_TRUE(QFile::remove(names[5]));
  const std::vector<TPXElement*> before = ElementList();
  menu = form->ShowRecentMenu(QPoint(0, 0));
  QAction* gone = nullptr;
  for (QAction* a : menu->actions())
    if (a->data().toString() == names[5]) gone = a;
  ASSERT_NE(gone, nullptr);
  gone->trigger();
  menu->close();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0],
            QString::fromUtf8("Fehler beim Öffnen der Datei.\n%1: Die Datei existiert nicht.").arg(names[5]));
  EXPECT_FALSE(files->Recent.Files().contains(names[5]));
  EXPECT_EQ(files->Recent.Files().size(), 7);
  EXPECT_EQ(ElementList(), before);
  EXPECT_EQ(files->ProjectFileName(), names[8].toStdString());
}

TEST_F(TFileHandlingTest, cancelledOpenKeepsDashboardAndFileName) {
  answer = folder + QStringLiteral("a.pult");
  clickIcon(form->IconButton3);
  const std::vector<TPXElement*> before = ElementList();
  ASSERT_EQ(before.size(), 1u);
  answer.reset();
  clickTab(0);
  clickIcon(form->IconButton2);
  EXPECT_EQ(dialogs.size(), 2u);
  EXPECT_EQ(ElementList(), before);
  EXPECT_EQ(files->ProjectFileName(), (folder + QStringLiteral("a.pult")).toStdString());
  EXPECT_EQ(form->TabBar->Selected, 0) << "nothing happened";
  EXPECT_TRUE(messages.empty());
}

TEST_F(TFileHandlingTest, saveIntoAnUnwritablePlaceReportsAndKeepsTheOldFile) {
  const QString good = folder + QStringLiteral("gut.pult");
  answer = good;
  clickIcon(form->IconButton3);
  const std::string old = readAll(good);
  ASSERT_FALSE(old.empty());
  ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("Ordner")));
  display(0)->SetDenom("geändert");

  const QString cases[] = {folder + QStringLiteral("fehlt/neu.pult"), folder + QStringLiteral("Ordner")};
  for (const QString& name : cases) {
    SCOPED_TRACE(name.toStdString());
    messages.clear();
    answer = name;
    clickIcon(form->IconButton3);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], QString::fromUtf8("Fehler beim Speichern: Datei kann nicht geöffnet werden."));
    EXPECT_EQ(ElementList().size(), 1u) << "the dashboard is unchanged";
    EXPECT_EQ(display(0)->Denom, "geändert");
  }
  EXPECT_FALSE(QFile::exists(folder + QStringLiteral("fehlt")));
  EXPECT_TRUE(QFileInfo(folder + QStringLiteral("Ordner")).isDir());
  EXPECT_EQ(QDir(folder + QStringLiteral("Ordner")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList());
  EXPECT_EQ(readAll(good), old);
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("gut.pult")})
      << "no temporary file is left behind";
}

TEST_F(TFileHandlingTest, saveWithoutNameAsksForOneAndThenWritesWithoutAsking) {
  answer.reset();
  clickIcon(form->IconButton4);
  ASSERT_EQ(dialogs.size(), 1u) << "Save right after start-up asks for a name";
  EXPECT_TRUE(dialogs[0].ForSaving);
  EXPECT_TRUE(files->ProjectFileName().empty());

  const QString name = folder + QStringLiteral("pult.pult");
  answer = name;
  clickIcon(form->IconButton4);
  ASSERT_EQ(dialogs.size(), 2u);
  ASSERT_TRUE(QFile::exists(name));

  display(0)->SetDenom("Druck");
  clickIcon(form->IconButton4);
  EXPECT_EQ(dialogs.size(), 2u) << "a named project is saved without asking";
  EXPECT_NE(readAll(name).find("denom \"Druck\""), std::string::npos);
  EXPECT_TRUE(messages.empty());
}

TEST_F(TFileHandlingTest, newClearsFromAnyModeAndKeepsTheFolder) {
  answer = folder + QStringLiteral("a.pult");
  clickIcon(form->IconButton3);
  for (int tab : {0, 2, 4}) {
    SCOPED_TRACE(tab);
    QTest::mouseClick(form->ButtonAddDigital, Qt::LeftButton);
    clickTab(tab);
    clickIcon(form->IconButton1);
    EXPECT_TRUE(ElementList().empty());
    EXPECT_TRUE(DisplayList().empty());
    EXPECT_EQ(form->TabBar->Selected, 1);
    EXPECT_EQ(form->Notebook1->currentWidget(), form->PageEdit);
    EXPECT_TRUE(files->ProjectFileName().empty());
    EXPECT_EQ(files->ProjectDir, folder.toStdString());
    EXPECT_EQ(editPanel()->EditComponentsList().size(), 0u);
    if (tab == 0) QTest::mouseClick(form->ButtonAddDigital, Qt::LeftButton);
  }
}

TEST_F(TFileHandlingTest, instrumentWithoutSectionIsReportedAndLeftOut) {
  new TNoSectionElement(sheet()->SheetArea());
  answer = folder + QStringLiteral("a.pult");
  clickIcon(form->IconButton3);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], QStringLiteral("PXFileLoadSet not assigned in Unit uInit!"));
  const std::string saved = readAll(*answer);
  // The start-up serial port comes first, then the display's section alone.
  EXPECT_EQ(saved.rfind("PXCOMPORT\r\n", 0), 0u);
  const std::size_t display = saved.find("PXNUMERICDISP\r\n");
  ASSERT_NE(display, std::string::npos);
  EXPECT_EQ(saved.find("PXNUMERICDISP", display + 1), std::string::npos) << "one section: the display's";
}

TEST_F(TFileHandlingTest, openedAbsurdValuesAreBounded) {
  const QString name = folder + QStringLiteral("wild.pult");
  ASSERT_TRUE(writeAll(name,
                       "PXNUMERICDISP\r\nsize x=2000000000 y=2000000000\r\ndecimal 2000000000\r\n"
                       "fixedDecimal true\r\nfont name=\"Segoe UI\" size=99999999 color=$00000000\r\n"
                       "framewidth 2000000000\r\n"));
  answer = name;
  clickIcon(form->IconButton2);
  ASSERT_EQ(ElementList().size(), 1u);
  TPXNumericDisp* d = display(0);
  EXPECT_EQ(d->size(), QSize(kMaxExtent, kMaxExtent));
  EXPECT_EQ(d->Decimal, 2000000000) << "kept; the padding is bounded";
  EXPECT_EQ(Shown(d, "ValueLabel"), "0," + QString(TPXNumericDisp::kMaxShownDecimal, '0'));
  EXPECT_EQ(d->GetFont().Size, 99999999) << "kept; the font is drawn bounded";
  EXPECT_EQ(d->TextFont().pointSize(), kMaxFontSize);
  EXPECT_EQ(d->FrameWidth, kMaxFrameWidth);
  ASSERT_NE(d->EditComp, nullptr);
  EXPECT_EQ(d->EditComp->size(), QSize(kMaxExtent, kMaxExtent));
}

TEST_F(TFileHandlingTest, openHidesTheShownPanelFirst) {
  clickPicture(display(0));
  ASSERT_TRUE(form->PanelProperties->isVisible());
  const QString name = folder + QStringLiteral("a.pult");
  answer = name;
  clickIcon(form->IconButton3);
  clickIcon(form->IconButton2);
  EXPECT_FALSE(form->PanelProperties->isVisible());
  EXPECT_EQ(ElementList().size(), 1u);
  EXPECT_EQ(editPanel()->QtyMarked(), 0);
}

// A recorder writes a bare file name into the folder of the project last
// opened, and the opened project overwrites it at the first connection.
TEST_F(TFileHandlingTest, openedRecorderWritesIntoTheProjectFolder) {
  clickIcon(form->IconButton1);
  QTest::mouseClick(form->ButtonAddFileRec, Qt::LeftButton);
  ASSERT_EQ(ElementList().size(), 1u);
  auto* rec = dynamic_cast<TPXFileRec*>(ElementList()[0]);
  ASSERT_NE(rec, nullptr);
  rec->SetSource("#5");
  rec->SetFileName("werte.dat");
  const QString name = folder + QStringLiteral("Rekorder.pult");
  answer = name;
  clickIcon(form->IconButton3);
  ASSERT_TRUE(writeAll(folder + QStringLiteral("werte.dat"), "alt\r\n"));

  clickIcon(form->IconButton2);
  ASSERT_EQ(ElementList().size(), 1u);
  rec = dynamic_cast<TPXFileRec*>(ElementList()[0]);
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->FullFileName(), (folder + QStringLiteral("werte.dat")).toStdString());
  clickTab(0);
  rec->StreamStart();
  rec->SetPendingValue(2.5);
  ctx->RefreshPass();
  rec->StreamStop();
  const std::string text = readAll(folder + QStringLiteral("werte.dat"));
  EXPECT_EQ(text.rfind("--- ", 0), 0u) << text;
  EXPECT_NE(text.find("\r\n1 2,5\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("alt"), std::string::npos);
}

TEST_F(TFileHandlingTest, chartsSurviveSaveNewAndOpenWithoutTheirCurveInstrumentsInTheFile) {
  clickIcon(form->IconButton1);
  QTest::mouseClick(form->ButtonAddTimeChart, Qt::LeftButton);
  QTest::mouseClick(form->ButtonAddMultiTimeChart, Qt::LeftButton);
  ASSERT_EQ(ElementList().size(), 5u);
  auto* chart = dynamic_cast<TPXTimeChart*>(ElementList()[0]);
  auto* multi = dynamic_cast<TPXMultiTimeChart*>(ElementList()[1]);
  ASSERT_TRUE(chart && multi);
  chart->SetScaleTMin(100);
  chart->SetDutyCycle(0.05);
  multi->SetSource3("#9/2");
  multi->SetSource2Active(false);
  multi->SetTop(220);

  const QString name = folder + QStringLiteral("Kurven.pult");
  answer = name;
  clickIcon(form->IconButton3);
  const std::string saved = readAll(name);
  EXPECT_EQ(saved.find("PXMulTimeChrt"), std::string::npos);
  EXPECT_NE(saved.find("source3 \"#9/2\""), std::string::npos);

  clickIcon(form->IconButton1);
  EXPECT_TRUE(ElementList().empty()) << "the curve instruments went with their chart";
  clickIcon(form->IconButton2);
  ASSERT_EQ(ElementList().size(), 5u);
  chart = dynamic_cast<TPXTimeChart*>(ElementList()[0]);
  multi = dynamic_cast<TPXMultiTimeChart*>(ElementList()[1]);
  ASSERT_TRUE(chart && multi);
  EXPECT_EQ(chart->Chart->Extent().Left, 100);
  EXPECT_EQ(chart->DutyCycle, 0.05);
  EXPECT_EQ(multi->Child3->Source, "#9/2");
  EXPECT_FALSE(multi->Series2->Visible);
  EXPECT_EQ(multi->pos(), QPoint(0, 220));
  for (std::size_t i = 2; i < 5; ++i) EXPECT_TRUE(ElementList()[i]->IsChild);
  clickIcon(form->IconButton4);
  EXPECT_EQ(readAll(name), saved);
}
