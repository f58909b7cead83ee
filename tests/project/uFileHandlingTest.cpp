/*
 * Tests saving, opening, clearing and listing dashboard projects by driving the main window as a
 * user would. Each test clicks the fixture's icon buttons: the first clears the project, the
 * second shows the open dialog, the third shows the save-as dialog and the fourth saves. The
 * fixture's `answer` is the name the file dialog hands back, or a cancel once reset, and
 * `saveAnswer` replies to the unsaved-changes question. The tests then compare what the program
 * recorded in `dialogs`, `messages`, `questions` and `diskWaits`, the element and port lists, the
 * title and the bytes on disk. `THungDisk` holds back the disk jobs so that a save or open can be
 * given up on while it waits.
 */
#include "project/uFileHandling.h"

#include "../common/ShownText.h"
#include "AppFixture.h"
#include "instruments/uPXMultiTimeChart.h"
#include "instruments/uPXTimeChart.h"
#include "editing/uPropertyEditor.h"
#include "editing/uPropertyForm.h"
#include "editing/uPropertyRows.h"
#include "instruments/uPXFileRec.h"
#include "ports/uPorts.h"
#include "ports/uUDPPort.h"
#include "project/uDiskJob.h"
#include "project/uFileReplace.h"
#include "project/uProjectDir.h"
#include "project/uProjectState.h"
#include "shell/IconButton.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QTimer>
#include <QFile>
#include <QMenu>
#include <QSettings>
#include <QStackedWidget>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace {

// Every setting a display stores in a project file.
struct TDisplaySettings {
  // The first three fields are texts as the getters return them. Comparing them alongside the
  // geometry catches a text field that a project file round trip drops or alters.
  std::string Denom, Source, Unit;
  // The widget geometry: position and size together, as `d.geometry()` returns it.
  QRect Bounds;
  bool ShowName, ShowSource, ShowUnit, FixedDecimal;
  int Decimal;
  TPXFont Font;
  uint32_t Back, FrameColor;
  int FrameWidth;
  // The defaulted comparison compares every field, so one `==` proves the whole display survived.
  bool operator==(const TDisplaySettings&) const = default;
};

// Brace initialisation fills the fields in declaration order, so this list must keep the order of
// the fields in `TDisplaySettings`.
TDisplaySettings settingsOf(const TPXNumericDisp& d) {
  // `geometry()` supplies `Bounds` in one go; `configure` sets the same values one by one through
  // `SetLeft`, `SetTop`, `SetWidth` and `SetHeight`.
  return {d.GetDenom(),       d.GetSource(),       d.GetUnit(),         d.geometry(),
          d.GetShowName(),    d.GetShowSource(),   d.GetShowUnit(),     d.GetFixedDecimal(),
          d.GetDecimal(),     d.GetFont(),         d.GetBckGndColor(),  d.GetFrameColor(),
          d.GetFrameWidth()};
}

// Changes every setting of the i-th display away from the defaults and from
// the other displays.
void configure(TPXNumericDisp& d, int i) {
  // The degree sign makes the file writer carry non-ASCII text. For i = 1 this gives "Anzeige 1
  // Grad °C", source "#2*2,5" and unit "mV".
  d.SetDenom("Anzeige " + std::to_string(i) + " Grad °C");
  // The comma inside the source text is data, not a decimal separator. It must come back unchanged
  // whatever separator the system uses.
  d.SetSource("#" + std::to_string(i + 1) + "*2,5");
  d.SetUnit(i % 2 ? "mV" : "bar");
  // For i = 1 the display goes to left 130 and top 90 with size 151 × 41, so no two of the three
  // displays share a rectangle.
  d.SetLeft(10 + 120 * i);
  d.SetTop(20 + 70 * i);
  d.SetWidth(150 + i);
  d.SetHeight(40 + i);
  d.SetShowName(i % 2 == 0);
  d.SetShowSource(i % 2 == 1);
  d.SetShowUnit(true);
  // For i = 0, 1, 2 this gives 3, 4 and 5 decimals. `FixedDecimal` is false only for i = 1.
  d.SetDecimal(i + 3);
  d.SetFixedDecimal(i != 1);
  // Starts from the display's current font and keeps its name except for i = 2. The name, size and
  // every style flag therefore differ between the displays and from the default.
  TPXFont f = d.GetFont();
  f.Name = i == 2 ? QStringLiteral("DejaVu Sans") : f.Name;
  f.Size = 10 + i;
  f.Bold = i % 2 == 1;
  f.Italic = i != 1;
  f.Underline = i == 0;
  f.StrikeOut = i == 2;
  // For i = 1 the colour is 0x010203 × 2 = 0x020406. Each step multiplies every byte, and with i ≤
  // 2 no byte carries into its neighbour.
  f.Color = 0x010203u * static_cast<uint32_t>(i + 1);
  d.SetFont(f);
  // For i = 1 the background is 0xE0F0FE, the frame colour 0x808001 and the frame width 2.
  d.SetBckGndColor(0xE0F0FFu - static_cast<uint32_t>(i));
  d.SetFrameColor(0x808000u + static_cast<uint32_t>(i));
  d.SetFrameWidth(i + 1);
}

// Returns an empty string when the file cannot be opened. A missing file and an empty file
// therefore compare the same.
std::string readAll(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  // The bytes come back unconverted, so comparisons are byte for byte, including "\r\n" line ends
  // and UTF-8 text.
  return f.readAll().toStdString();
}

// Succeeds only when the file opens for writing and every byte is written. `WriteOnly` truncates
// an existing file first.
bool writeAll(const QString& path, const std::string& text) {
  QFile f(path);
  // The sizes are cast to `qint64` so that the comparison with `QFile::write`'s result has
  // matching types.
  return f.open(QIODevice::WriteOnly) && f.write(text.data(), static_cast<qint64>(text.size())) ==
                                             static_cast<qint64>(text.size());
}

// Each test gets its own temporary directory with an "Anlagen" subfolder, and `folder` names that
// subfolder with a trailing slash.
class TFileHandlingTest : public TAppFixture {
 protected:
  // Runs the base fixture first, so the window and its start-up dashboard exist before this setup
  // trims them.
  void SetUp() override {
    TAppFixture::SetUp();
    // An invalid temporary directory would make every path below meaningless, so setup stops here.
    ASSERT_TRUE(tmp.isValid());
    ASSERT_TRUE(QDir(tmp.path()).mkpath(QStringLiteral("Anlagen")));
    folder = tmp.path() + QStringLiteral("/Anlagen/");
    // By default the start-up dashboard is cut down to its numeric display, which many tests reach
    // as `display(0)`. Subclasses that override `KeepWholeDashboard` keep all of it.
    if (!KeepWholeDashboard()) keepOnlyTheNumericDisplay();
  }
  // Virtual so that a derived fixture can choose the full start-up dashboard. It is read once,
  // during `SetUp`.
  virtual bool KeepWholeDashboard() const { return false; }

  // `QTemporaryDir` removes the directory and its contents when the fixture is destroyed, so files
  // written by one test never reach the next.
  QTemporaryDir tmp;
  QString folder;
};

// Keeps the whole start-up dashboard, for tests about that dashboard's own instruments and its
// unchanged state.
class TStartDashboardFileTest : public TFileHandlingTest {
 protected:
  bool KeepWholeDashboard() const override { return true; }
};

// An instrument class that start-up knows no section for.
class TNoSectionElement : public TPXElement {
 public:
  // Given a fixed 20 × 20 size. It has no project-file section of its own, which the save test
  // relies on.
  explicit TNoSectionElement(QWidget* parent) : TPXElement(parent) { resize(20, 20); }
};

}  // namespace

// Pairs separated by bars become "text (pattern)" entries joined by ";;". Semicolons inside a
// pattern become spaces, and a trailing bar is optional. An empty filter gives a null `QString`.
TEST(QtFileFilter, turnsBarPairsIntoQtFilters) {
  EXPECT_EQ(QtFileFilter("Pultora Projekt|*.pult|"), QStringLiteral("Pultora Projekt (*.pult)"));
  EXPECT_EQ(QtFileFilter("Pultora Projekt|*.pult"), QStringLiteral("Pultora Projekt (*.pult)"));
  EXPECT_EQ(QtFileFilter("A|*.a|B|*.b;*.c|"), QStringLiteral("A (*.a);;B (*.b *.c)"));
  EXPECT_EQ(QtFileFilter(""), QString());
}

// Reads the dialog settings before any click, then checks that the second and third icon buttons
// show exactly those settings, in that order.
TEST_F(TFileHandlingTest, dialogsAreTheProgramsOwn) {
  // Before any project exists, both dialogs start in the process's current directory.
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
  // Only two dialogs were shown, because `answer` is unset here and both come back cancelled.
  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_EQ(dialogs[0].Title, files->OpenDialog.Title);
  EXPECT_EQ(dialogs[1].Title, files->SaveDialog.Title);
}

TEST_F(TFileHandlingTest, dashboardOfDisplaysSurvivesSaveNewAndOpen) {
  // The whole round trip runs once per system decimal separator. The file text must not depend on
  // the system setting.
  for (const char separator : {',', '.'}) {
    SCOPED_TRACE(separator);
    SetDecimalSeparator(separator);
    // Clears the dashboard first; the fixture's numeric display would otherwise be a fourth
    // instrument.
    clickIcon(form->IconButton1);
    ASSERT_TRUE(ElementList().empty());
    for (int i = 0; i < 3; ++i) QTest::mouseClick(form->ButtonAddDigital, Qt::LeftButton);
    ASSERT_EQ(ElementList().size(), 3u);
    std::vector<TDisplaySettings> before;
    for (std::size_t i = 0; i < 3; ++i) {
      // Each display gets its own values from `configure`, and a snapshot of every setting is kept
      // before saving.
      configure(*display(i), static_cast<int>(i));
      before.push_back(settingsOf(*display(i)));
    }

    // "Kessel 1.pult" for the comma pass and "Kessel 2.pult" for the point pass. The second pass
    // therefore never opens the first pass's file.
    const QString name = folder + QStringLiteral("Kessel %1.pult").arg(separator == ',' ? 1 : 2);
    answer = name;
    clickIcon(form->IconButton3);
    EXPECT_EQ(files->ProjectFileName(), name.toStdString());
    EXPECT_EQ(files->ProjectDir, folder.toStdString());
    // The property rows resolve relative file names against their registry's project folder, so it
    // must follow the save.
    EXPECT_EQ(form->PropertyForm->Registry().ProjectDir(), folder.toStdString()) << "the file rows see it";
    const std::string saved = readAll(name);
    // `rfind` starting at position 0 can only match at the start, so this checks that the file
    // begins with the first display's section, its name and its source, lines ended by "\r\n".
    EXPECT_EQ(saved.rfind("PXNUMERICDISP\r\ndenom \"Anzeige 0 Grad °C\"\r\nsource \"#1*2,5\"\r\n", 0), 0u);

    // Switching to tab 0 first shows that clearing the project returns the window to tab 1 in edit
    // mode.
    clickTab(0);
    clickIcon(form->IconButton1);
    EXPECT_TRUE(ElementList().empty());
    EXPECT_TRUE(files->ProjectFileName().empty());
    EXPECT_EQ(files->ProjectDir, folder.toStdString()) << "New keeps the folder";
    EXPECT_EQ(form->TabBar->Selected, 1);
    EXPECT_TRUE(editPanel()->EditModeActive());
    EXPECT_TRUE(sheet()->ScrollBox1->isVisible());

    // Opens from tab 0 as well; the open must end in tab 1 with the file's name set again.
    clickTab(0);
    clickIcon(form->IconButton2);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(form->TabBar->Selected, 1);
    EXPECT_EQ(files->ProjectFileName(), name.toStdString());
    ASSERT_EQ(ElementList().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      ASSERT_NE(display(i), nullptr);
      // Compares every field at once. The two checks after it repeat the name and font so that a
      // failure names the field.
      EXPECT_TRUE(settingsOf(*display(i)) == before[i]);
      EXPECT_EQ(display(i)->GetDenom(), before[i].Denom);
      EXPECT_EQ(display(i)->GetFont(), before[i].Font);
      // Each opened display must have its editing picture, placed at the display's own geometry.
      ASSERT_NE(display(i)->EditComp, nullptr);
      EXPECT_EQ(display(i)->EditComp->geometry(), before[i].Bounds) << "the picture stands at its place";
    }

    // Saving straight after opening must reproduce the first save exactly. Any value that reads or
    // writes differently would change the bytes.
    clickIcon(form->IconButton4);
    EXPECT_EQ(readAll(name), saved) << "saving the opened project writes the same file";
  }
}

// The shipped demo, opened and saved unchanged on a computer whose decimal
// separator is a comma and on one where it is a point, stays the same file
// byte for byte; written with commas, it keeps them on either. The project
// counts as unchanged all along.
TEST_F(TFileHandlingTest, unchangedProjectSavesByteForByteWhateverTheSystemSeparator) {
  // The demo is expected to contain a time-chart duty cycle written with a point, followed by
  // "\r\n".
  const std::string demo = readAll(QStringLiteral(PULTORA_EXAMPLES_DIR "/demo.pult"));
  ASSERT_NE(demo.find("dutycycle 0.1\r\n"), std::string::npos);
  // Builds a second version of the demo with the duty cycle written with a comma.
  std::string withCommas = demo;
  // "dutycycle " is ten characters and "0" is at index 10, so index 11 is the point: "dutycycle
  // 0.1" becomes "dutycycle 0,1" at every occurrence. The `++at` moves past each match so the
  // search goes on to the next.
  for (std::size_t at = 0; (at = withCommas.find("dutycycle 0.1", at)) != std::string::npos; ++at)
    withCommas[at + 11] = ',';
  const QString name = folder + QStringLiteral("demo.pult");
  // The cast gives both list elements the type `const std::string*`; `&demo` is already a pointer
  // to const, `&withCommas` is not. Each text is tried under both system separators, four runs in
  // all.
  for (const std::string* text : {&demo, static_cast<const std::string*>(&withCommas)}) {
    for (const char system : {',', '.'}) {
      SCOPED_TRACE(std::string(text == &demo ? "points" : "commas") + " / system " + system);
      SetDecimalSeparator(system);
      ASSERT_TRUE(writeAll(name, *text));
      // Calls `OpenFile` directly, bypassing the dialog, so no `answer` is needed.
      files->OpenFile(name);
      ASSERT_TRUE(messages.empty());
      // A project just opened must not count as changed, or saving it would be asked for at once.
      EXPECT_FALSE(ProjectChanged());
      ASSERT_TRUE(files->Save());
      // The file rewritten by `Save` must equal the text just written. The separator used in the
      // file is kept, whatever the system uses.
      EXPECT_EQ(readAll(name), *text);
      EXPECT_FALSE(ProjectChanged());
    }
  }
  // A new project writes the system's separator again.
  SetDecimalSeparator(',');
  // A fresh project has no file separator of its own to keep. With the system set to comma, the
  // new chart's duty cycle is written as "0,2".
  files->New();
  QTest::mouseClick(form->ButtonAddTimeChart, Qt::LeftButton);
  answer = folder + QStringLiteral("neu.pult");
  ASSERT_TRUE(files->Save());
  EXPECT_NE(readAll(*answer).find("dutycycle 0,2\r\n"), std::string::npos);
}

// Every kind of the start-up dashboard, in both decimal separators: saved,
// replaced by New, opened and saved again, the file stays the same.
TEST_F(TStartDashboardFileTest, startDashboardSurvivesSaveNewAndOpen) {
  for (const char separator : {',', '.'}) {
    SCOPED_TRACE(separator);
    SetDecimalSeparator(separator);
    std::vector<int> kinds;
    for (TPXElement* e : ElementList()) kinds.push_back(e->KindNumber);
    // The start-up dashboard holds five instruments, and the saved file must bring them back in
    // the same order.
    EXPECT_EQ(kinds, (std::vector<int>{8, 1, 2, 5, 6}));
    const QString name = folder + QStringLiteral("start.pult");
    answer = name;
    clickIcon(form->IconButton3);
    const std::string saved = readAll(name);
    // With a comma system the thickness line comes directly before "subThickness 2"; with a point
    // system only the latter line is required.
    EXPECT_NE(saved.find(separator == ',' ? "thickness 3\r\nsubThickness 2\r\n" : "subThickness 2\r\n"),
              std::string::npos);
    // One section header per kind of start-up instrument must appear in the saved file.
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
    // Every reopened instrument must again have an editing picture.
    for (TPXElement* e : ElementList()) EXPECT_NE(e->EditComp, nullptr);
    clickIcon(form->IconButton4);
    EXPECT_EQ(readAll(name), saved);
  }
}

// A file that cannot be read is reported, and the project in the window
// stays as it was: instruments, ports, file name, folder and mode.
TEST_F(TFileHandlingTest, unreadableFileReportsWhyAndLeavesTheProjectAsItWas) {
  // A directory that ends in ".pult", to be chosen as if it were a project file.
  ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("Ordner.pult")));
  const QString fifo = folder + QStringLiteral("Rohr.pult");
  // `mkfifo` makes a named pipe, which exists but is not a regular file. Opening it to read could
  // block, so the program must reject it before reading.
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const QString own = folder + QStringLiteral("eigen.pult");
  answer = own;
  clickIcon(form->IconButton3);
  // Snapshots the element pointers and ports. Equality later shows the same objects stayed, not
  // merely equal copies.
  const std::vector<TPXElement*> instruments = ElementList();
  const std::vector<TPXPort*> ports = TPXPort::PortList();
  ASSERT_EQ(instruments.size(), 1u);
  struct Case {
    QString name;
    const char* reason;
  };
  // Three unreadable names: a missing file, a directory and the pipe. Each one has its own German
  // reason, appended after the path.
  const Case cases[] = {{folder + QStringLiteral("fehlt.pult"), "Die Datei existiert nicht."},
                        {folder + QStringLiteral("Ordner.pult"), "Das ist ein Ordner."},
                        {fifo, "Das ist keine gewöhnliche Datei."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    messages.clear();
    // Starts each case from tab 0, so that a failed open visibly leaves the mode alone.
    clickTab(0);
    answer = c.name;
    clickIcon(form->IconButton2);
    ASSERT_EQ(messages.size(), 1u);
    // The message is the fixed heading, a line break, then "path: reason".
    EXPECT_EQ(messages[0], QString::fromUtf8("Fehler beim Öffnen der Datei.\n%1: %2").arg(c.name, QString::fromUtf8(c.reason)));
    EXPECT_EQ(ElementList(), instruments);
    EXPECT_EQ(TPXPort::PortList(), ports);
    EXPECT_EQ(files->ProjectFileName(), own.toStdString());
    EXPECT_EQ(files->ProjectDir, folder.toStdString());
    EXPECT_EQ(form->windowTitle(), QString::fromUtf8("eigen.pult – Pultora"));
    EXPECT_EQ(form->TabBar->Selected, 0) << "the mode stays too";
  }
}

// A text file opened by mistake gave an empty dashboard under its name, and
// the next "Speichern" wrote that dashboard over the text.
TEST_F(TFileHandlingTest, fileWithoutAProjectSectionIsReportedAndNeverOverwritten) {
  // Saves a real project first, so that there is a name, folder and title that the failed opens
  // must not replace.
  answer = folder + QStringLiteral("echt.pult");
  clickIcon(form->IconButton3);
  const std::string projectDir = files->ProjectDir;
  struct Case {
    const char* name;
    std::string text;
  };
  // Three non-projects: a system-style text file, a text with an unknown section name, and binary
  // bytes. The third is built with an explicit length of 16 so that its embedded zero bytes are
  // kept.
  const Case cases[] = {
      {"hosts", "127.0.0.1\tlocalhost\n::1\tlocalhost ip6-localhost\n"},
      {"notiz.pult", "Projekt Pumpe\r\nPXNICHTDA\r\ndenom \"x\"\r\n"},
      {"bild.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
  };
  const std::vector<TPXElement*> instruments = ElementList();
  const std::vector<TPXPort*> ports = TPXPort::PortList();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // These files are written to the temporary root, not the project folder. A changed
    // `ProjectDir` would therefore show.
    const QString name = tmp.path() + QLatin1Char('/') + QString::fromLatin1(c.name);
    ASSERT_TRUE(writeAll(name, c.text));
    messages.clear();
    dialogs.clear();
    answer = name;
    clickIcon(form->IconButton2);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], QString::fromUtf8("Fehler beim Öffnen der Datei.\n%1: Die Datei enthält kein Pultora-Projekt.")
                               .arg(name));
    EXPECT_EQ(ElementList(), instruments) << "the dashboard in the window stays";
    EXPECT_EQ(TPXPort::PortList(), ports);
    EXPECT_EQ(files->ProjectFileName(), (folder + QStringLiteral("echt.pult")).toStdString());
    EXPECT_EQ(files->ProjectDir, projectDir) << "the folder of the project in the window stays";
    EXPECT_EQ(form->windowTitle(), QString::fromUtf8("echt.pult – Pultora"));
    // A file that failed to open must not enter the recent list.
    EXPECT_FALSE(files->Recent.Files().contains(name));

    // Saving after the failed open must write "echt.pult", not the chosen file.
    clickIcon(form->IconButton4);
    ASSERT_EQ(dialogs.size(), 1u) << "Save writes the project's own file";
    EXPECT_EQ(readAll(name), c.text) << "the file is untouched";
  }

  // An empty file is an empty project, as before, and says so: otherwise it
  // looks like a file that was not read at all. So does one of blank lines.
  for (const std::string& text : {std::string(), std::string(" \r\n\r\n\t")}) {
    SCOPED_TRACE(text.size());
    const QString empty = folder + QStringLiteral("leer.pult");
    ASSERT_TRUE(writeAll(empty, text));
    messages.clear();
    answer = empty;
    clickIcon(form->IconButton2);
    // The message quotes the file name in German quotation marks, not the full path.
    EXPECT_EQ(messages, std::vector<QString>{QString::fromUtf8("„leer.pult“ ist leer – ein leeres Projekt wurde geöffnet.")});
    EXPECT_TRUE(ElementList().empty());
    // An empty file also leaves no ports. This differs from the failed opens above, which kept
    // them.
    EXPECT_TRUE(TPXPort::PortList().empty());
    EXPECT_EQ(files->ProjectFileName(), empty.toStdString());
    EXPECT_EQ(form->windowTitle(), QString::fromUtf8("leer.pult – Pultora"));
  }
}

// With no name yet, saving with the fourth button asks for one and then titles the window after
// the file. Clearing drops the name, and opening the same file restores it.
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
  // The same organisation and application names as the program. The next assertion makes sure that
  // this store lies under the temporary path before its key is removed.
  QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Pultora"),
                     QStringLiteral("Pultora"));
  ASSERT_TRUE(settings.fileName().startsWith(QDir::tempPath())) << "never the user's own settings";
  settings.remove(QLatin1String(TRecentProjects::kKey));
  settings.sync();

  // An empty list gives a menu with a single disabled entry saying so.
  QMenu* menu = form->ShowRecentMenu(QPoint(0, 0));
  ASSERT_EQ(menu->actions().size(), 1);
  EXPECT_FALSE(menu->actions()[0]->isEnabled()) << "an empty list says so";
  QPointer<QMenu> first(menu);
  menu->close();
  // Closing schedules the menu's deletion; sending the posted deferred deletes runs it, so the
  // `QPointer` can show whether the menu went.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(first.isNull()) << "a closed menu goes";

  QStringList names;
  // Saves nine projects as p1 to p9, each through the save-as dialog.
  for (int i = 1; i <= 9; ++i) {
    names << folder + QStringLiteral("p%1.pult").arg(i);
    answer = names.back();
    clickIcon(form->IconButton3);
  }
  // The list keeps eight: dropping p1 and reversing gives p9 down to p2, newest first.
  QStringList newestFirst = names.mid(1);
  std::reverse(newestFirst.begin(), newestFirst.end());
  EXPECT_EQ(files->Recent.Files(), newestFirst) << "the last eight, newest first";
  EXPECT_EQ(readAll(names[0]).find("p1.pult"), std::string::npos) << "not in the project file";

  // `names[2]` is p3. Opening it moves it to the top, and p9 follows it.
  answer = names[2];
  clickIcon(form->IconButton2);
  EXPECT_EQ(files->Recent.Files().front(), names[2]) << "opening puts it at the top";

  // A right click on the open button shows the list; an entry opens its file.
  // (The event is sent as the window makes it from a right press: a press
  // through the offscreen platform activates the popup's own window, and
  // the application's moment of inactivity closes every popup.)
  QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(14, 14), form->IconButton2->mapToGlobal(QPoint(14, 14)));
  // Sends the context menu event straight to the button instead of simulating a right press, for
  // the reason given in the comment above.
  QApplication::sendEvent(form->IconButton2, &rightClick);
  menu = form->findChild<QMenu*>(QStringLiteral("RecentMenu"));
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(menu->isVisible());
  // Writes a picture of the open menu to a file. No assertion reads it.
  menu->grab().save(QStringLiteral("/tmp/pultora-recent-menu.png"));
  ASSERT_EQ(menu->actions().size(), 8);
  EXPECT_EQ(menu->actions()[0]->text(), names[2]);
  messages.clear();
  // Clears the dashboard first, so that the entry's open must bring the instrument back.
  clickIcon(form->IconButton1);
  QPointer<QMenu> chosen(menu);
  menu->actions()[1]->trigger();
  menu->close();
  QCoreApplication::processEvents();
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
  // Finds the entry by the path stored as its data, not by its position.
  for (QAction* a : menu->actions())
    if (a->data().toString() == names[5]) gone = a;
  ASSERT_NE(gone, nullptr);
  gone->trigger();
  menu->close();
  QCoreApplication::processEvents();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0],
            QString::fromUtf8("Fehler beim Öffnen der Datei.\n%1: Die Datei existiert nicht.").arg(names[5]));
  EXPECT_FALSE(files->Recent.Files().contains(names[5]));
  // Eight entries less the vanished one leaves seven.
  EXPECT_EQ(files->Recent.Files().size(), 7);
  EXPECT_EQ(ElementList(), before);
  EXPECT_EQ(files->ProjectFileName(), names[8].toStdString());
}

// A disk that stops answering, as a network share whose server went away:
// every file job of the program waits here until released. Its state is
// shared with the jobs, which may outlive the test's wait.
class THungDisk {
 public:
  // Installs two process-wide hooks. Each copies the shared state pointer, so a job still inside a
  // hook after this object is gone never touches freed memory.
  THungDisk() {
    TDiskJob::SetTestHooks(
        [s = m_state] {
          // The first hook blocks its calling thread until `Release` sets `Open`. The predicate
          // form also handles wake-ups that arrive before the flag is set.
          std::unique_lock lock(s->Mutex);
          s->Changed.wait(lock, [&] { return s->Open; });
        },
        [s = m_state] {
          // The second hook counts one finished job under the mutex and wakes `WaitDone`.
          std::scoped_lock lock(s->Mutex);
          ++s->Done;
          s->Changed.notify_all();
        });
  }
  // Releases before removing the hooks, so that no job stays blocked forever once the test is
  // over.
  ~THungDisk() {
    Release();
    TDiskJob::SetTestHooks({}, {});
  }
  // Opening is one-way; every later call to the first hook returns at once.
  void Release() {
    std::scoped_lock lock(m_state->Mutex);
    m_state->Open = true;
    m_state->Changed.notify_all();
  }
  // Whether `jobs` jobs have come back from their work.
  bool WaitDone(int jobs) {
    std::unique_lock lock(m_state->Mutex);
    // Waits at most 20 seconds and returns the predicate's result, so a job that never comes back
    // fails the test instead of hanging it. With `jobs` = 1, the first finished job ends the wait.
    return m_state->Changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_state->Done >= jobs; });
  }

 private:
  struct TState {
    std::mutex Mutex;
    std::condition_variable Changed;
    bool Open = false;
    int Done = 0;
  };
  // Shared with the hook lambdas. It lives until both this object and every captured copy are
  // gone.
  std::shared_ptr<TState> m_state = std::make_shared<TState>();
};

// A save whose disk does not answer holds the window for a moment only,
// then offers to give up. Given up on, the project stays unsaved, the old
// file stays as it was even when the disk answers later, and a New that
// asked for the save leaves the dashboard alone. Waited for, it saves.
TEST_F(TFileHandlingTest, saveOnAHungDiskCanBeGivenUpAndNeverLandsLater) {
  // Saves once normally, before any hooks exist; `saved` is the content that a given-up save must
  // leave behind.
  const QString name = folder + QStringLiteral("Kessel.pult");
  answer = name;
  clickIcon(form->IconButton3);
  const std::string saved = readAll(name);
  ASSERT_FALSE(saved.empty());
  const QString waitText = QString::fromUtf8(
      "„Kessel.pult“ wird gespeichert, der Datenträger antwortet nicht.\n"
      "„Nicht mehr warten“ lässt das Projekt ungespeichert; die alte Datei bleibt.");
  // Stands in for the user choosing to stop waiting: it checks that the job is indeed still
  // blocked, then answers false.
  const auto giveUp = [](const std::function<bool()>& finished) {
    EXPECT_FALSE(finished());
    return false;
  };
  // Includes hidden and system files, so that a leftover temporary file written beside the project
  // would show.
  const auto leftInFolder = [&] { return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System); };

  // A real change, so that the save below has something new to write and the file would differ if
  // it landed.
  display(0)->SetLeft(77);
  ASSERT_TRUE(CheckProjectChanged());
  {
    THungDisk disk;
    onDiskWait = giveUp;
    QElapsedTimer held;
    held.start();
    clickIcon(form->IconButton4);
    // The hook blocks indefinitely until released, so returning in under ten seconds proves that
    // the window stopped waiting on the user's answer.
    EXPECT_LT(held.elapsed(), 10000) << "the window waits for a hung disk only until the user gives up";
    EXPECT_EQ(diskWaits, std::vector<QString>{waitText});
    EXPECT_TRUE(messages.empty()) << "the user knows already";
    EXPECT_TRUE(CheckProjectChanged()) << "still unsaved";
    disk.Release();
    // Lets the blocked job run to its end while the test still holds `disk`. The checks after the
    // block then see whatever that late job did.
    ASSERT_TRUE(disk.WaitDone(1));
  }
  EXPECT_EQ(readAll(name), saved) << "a save given up on never lands later";
  EXPECT_EQ(leftInFolder(), QStringList{QStringLiteral("Kessel.pult")}) << "no temporary file is left";

  // "Neu" asks to save the changes; the save is given up on: nothing goes.
  {
    THungDisk disk;
    onDiskWait = giveUp;
    // Answers the unsaved-changes question with "save"; the save hits the hung disk and is given
    // up on.
    saveAnswer = TSaveChangesAnswer::Save;
    const std::vector<TPXElement*> before = ElementList();
    clickIcon(form->IconButton1);
    EXPECT_EQ(questions.size(), 1u);
    // The clearing asked for a save first; because that save never finished, the dashboard must
    // still be there.
    EXPECT_EQ(ElementList(), before) << "nothing is discarded while its save is unfinished";
    EXPECT_EQ(files->ProjectFileName(), name.toStdString());
    disk.Release();
    ASSERT_TRUE(disk.WaitDone(1));
  }
  EXPECT_EQ(readAll(name), saved);

  // Waited for until the disk answers, it saves as on any disk.
  {
    THungDisk disk;
    // This time the wait releases the disk itself, then polls for up to 2000 × 10 ms = 20 s until
    // the job reports finished, and answers with that result.
    onDiskWait = [&](const std::function<bool()>& finished) {
      disk.Release();
      for (int i = 0; i < 2000 && !finished(); ++i) QTest::qWait(10);
      return finished();
    };
    diskWaits.clear();
    clickIcon(form->IconButton4);
    EXPECT_EQ(diskWaits.size(), 1u);
  }
  EXPECT_TRUE(messages.empty());
  EXPECT_FALSE(CheckProjectChanged());
  // The file now holds exactly the text the project would write, and it differs from the first
  // save because of the moved display.
  EXPECT_EQ(readAll(name), files->ProjectText());
  EXPECT_NE(readAll(name), saved);
  EXPECT_EQ(leftInFolder(), QStringList{QStringLiteral("Kessel.pult")});
}

// An open whose disk does not answer can be given up on, and the project in
// the window stays as it was; waited for, it opens.
TEST_F(TFileHandlingTest, openOnAHungDiskCanBeGivenUpAndLeavesTheProject) {
  const QString own = folder + QStringLiteral("eigen.pult");
  answer = own;
  clickIcon(form->IconButton3);
  const QString other = folder + QStringLiteral("anders.pult");
  // A copy of the saved project, so that opening it later must restore the unmoved position.
  ASSERT_TRUE(QFile::copy(own, other));
  const int savedLeft = display(0)->GetLeft();
  // Moves the display after saving, so that the project counts as changed and an open would have
  // to ask about it.
  display(0)->SetLeft(savedLeft + 33);
  const std::vector<TPXElement*> before = ElementList();
  {
    THungDisk disk;
    // Gives up at once without checking the job, while the read is still blocked.
    onDiskWait = [](const std::function<bool()>&) { return false; };
    answer = other;
    clickIcon(form->IconButton2);
    EXPECT_EQ(diskWaits, std::vector<QString>{QString::fromUtf8(
                             "„anders.pult“ wird gelesen, der Datenträger antwortet nicht.\n"
                             "„Nicht mehr warten“ lässt das geöffnete Projekt, wie es ist.")});
    EXPECT_TRUE(messages.empty());
    // The unsaved-changes question is expected only after the file has been read, so an open given
    // up on asks nothing.
    EXPECT_TRUE(questions.empty()) << "nothing is asked before the file was read";
    EXPECT_EQ(ElementList(), before);
    EXPECT_EQ(files->ProjectFileName(), own.toStdString());
    EXPECT_FALSE(files->Recent.Files().contains(other));
    disk.Release();
    ASSERT_TRUE(disk.WaitDone(1));
  }
  // Checked after the disk was released and the read finished: a read given up on must not replace
  // the dashboard when it completes.
  EXPECT_EQ(ElementList(), before) << "a read given up on changes nothing when it ends";

  {
    THungDisk disk;
    onDiskWait = [&](const std::function<bool()>& finished) {
      disk.Release();
      for (int i = 0; i < 2000 && !finished(); ++i) QTest::qWait(10);
      return finished();
    };
    // `answer` still names "anders.pult" from the first block, so this opens the same file and,
    // waited for, succeeds.
    clickIcon(form->IconButton2);
  }
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(questions.size(), 1u) << "the changes were asked for once the file was read";
  EXPECT_EQ(files->ProjectFileName(), other.toStdString());
  ASSERT_EQ(ElementList().size(), 1u);
  // The file holds the position from before the move, so equality shows that the opened file's
  // instruments replaced the changed ones.
  EXPECT_EQ(display(0)->GetLeft(), savedLeft) << "the file's instruments replaced the changed ones";
  EXPECT_EQ(files->ProjectText(), readAll(other));
}

// The window's own wait: it closes itself once the disk answers, and its
// button gives up.
TEST_F(TFileHandlingTest, diskWaitDialogClosesWhenTheDiskAnswersOrTheUserGivesUp) {
  const QString text = QStringLiteral("wartet");
  QElapsedTimer clock;
  clock.start();
  QString shown;
  // After 100 ms, reads the label of the modal wait window and saves a picture of it to a file;
  // only the label text is asserted.
  QTimer::singleShot(100, [&] {
    if (auto* d = QApplication::activeModalWidget()) {
      shown = d->findChild<QLabel*>(QStringLiteral("DiskWaitText"))->text();
      d->grab().save(QStringLiteral("/tmp/pultora-disk-wait.png"));
    }
  });
  // The finished test turns true after 400 ms, so the window must close itself then and the call
  // reports success.
  EXPECT_TRUE(WaitForQtDisk(form, text, [&] { return clock.elapsed() > 400; }));
  EXPECT_EQ(shown, text);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

  // This time the finished test never turns true, so only a click on the give-up button at 100 ms
  // can end the wait, and the call returns false.
  QTimer::singleShot(100, [&] {
    QWidget* d = QApplication::activeModalWidget();
    ASSERT_NE(d, nullptr);
    QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("GiveUpButton")), Qt::LeftButton);
  });
  EXPECT_FALSE(WaitForQtDisk(form, text, [] { return false; }));
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(TFileHandlingTest, cancelledOpenKeepsDashboardAndFileName) {
  answer = folder + QStringLiteral("a.pult");
  clickIcon(form->IconButton3);
  const std::vector<TPXElement*> before = ElementList();
  ASSERT_EQ(before.size(), 1u);
  // With no answer the open dialog comes back cancelled, so the open must leave everything as it
  // was.
  answer.reset();
  clickTab(0);
  clickIcon(form->IconButton2);
  EXPECT_EQ(dialogs.size(), 2u);
  EXPECT_EQ(ElementList(), before);
  EXPECT_EQ(files->ProjectFileName(), (folder + QStringLiteral("a.pult")).toStdString());
  EXPECT_EQ(form->TabBar->Selected, 0) << "nothing happened";
  EXPECT_TRUE(messages.empty());
}

// A save that cannot be made names its reason as the recorder does, keeps
// the old file byte for byte and leaves nothing beside it; a failed
// "Speichern unter" leaves the project aimed at its own file: name, folder,
// title and recent list. Folders that take no new file are stood in for by
// the hook the writer offers (a full disk without a free inode, a
// read-only medium); the missing folder and the folder in the way are real.
TEST_F(TFileHandlingTest, failedSavesNameTheirReasonAndChangeNothing) {
  // A saved project whose bytes `old` every failed save must leave untouched.
  const QString good = folder + QStringLiteral("gut.pult");
  answer = good;
  clickIcon(form->IconButton3);
  const std::string old = readAll(good);
  ASSERT_FALSE(old.empty());
  ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("Ordner")));
  // Marks the project changed, so that each attempt really has something to write.
  display(0)->SetDenom("geändert");
  const QString title = form->windowTitle();
  const QStringList recent = files->Recent.Files();
  ASSERT_EQ(recent.value(0), good);

  struct Case {
    QString name;    // empty: "Speichern" onto the project's own file
    int hookErrno;   // 0: no stand-in, the fault is real
    std::string reason;
  };
  // The first five cases use "Speichern" on the project's own file with an injected error. The
  // next two use "Speichern unter" with one. The last two fail for real: a missing parent folder
  // and a name that is a directory. EXDEV has no German text of its own, so the expected reason is
  // the system's text for that error.
  const Case cases[] = {
      {QString(), ENOSPC, "Datenträger voll"},
      {QString(), EDQUOT, "Datenträger voll"},
      {QString(), EROFS, "Datenträger schreibgeschützt"},
      {QString(), EACCES, "keine Berechtigung"},
      {QString(), EXDEV, std::strerror(EXDEV)},
      {folder + QStringLiteral("neu.pult"), ENOSPC, "Datenträger voll"},
      {good, EROFS, "Datenträger schreibgeschützt"},
      {folder + QStringLiteral("fehlt/neu.pult"), 0, "Datei oder Verzeichnis fehlt"},
      {folder + QStringLiteral("Ordner"), 0, "Name ist ein Verzeichnis"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.name.isEmpty() ? QStringLiteral("Speichern") : c.name).toStdString() + " " +
                 std::to_string(c.hookErrno));
    messages.clear();
    dialogs.clear();
    // Sets the error that the next temporary-file creation reports; 0 means no injected error.
    TFileReplace::SetTemporaryFileFailure(c.hookErrno);
    if (c.name.isEmpty()) {
      clickIcon(form->IconButton4);
      EXPECT_TRUE(dialogs.empty());
    } else {
      answer = c.name;
      clickIcon(form->IconButton3);
      EXPECT_EQ(dialogs.size(), 1u);
    }
    // Resets the injected error before any `ASSERT` can leave the loop, so a failed case does not
    // poison later saves.
    TFileReplace::SetTemporaryFileFailure(0);
    ASSERT_EQ(messages.size(), 1u);
    // The reason is wrapped as "Fehler beim Speichern: " plus the reason plus a full stop.
    EXPECT_EQ(messages[0], QString::fromStdString("Fehler beim Speichern: " + c.reason + "."));
    EXPECT_EQ(ElementList().size(), 1u) << "the dashboard is unchanged";
    EXPECT_EQ(display(0)->Denom, "geändert");
    EXPECT_EQ(readAll(good), old) << "byte for byte";
    EXPECT_EQ(files->ProjectFileName(), good.toStdString());
    EXPECT_EQ(files->ProjectDir, folder.toStdString());
    EXPECT_EQ(form->windowTitle(), title);
    // A failed "Speichern unter" must not add its target to the recent list either.
    EXPECT_EQ(files->Recent.Files(), recent);
  }
  // The missing parent folder is not created by a failed save.
  EXPECT_FALSE(QFile::exists(folder + QStringLiteral("fehlt")));
  EXPECT_TRUE(QFileInfo(folder + QStringLiteral("Ordner")).isDir());
  // The existing "Ordner" stays an empty directory; nothing was written into it or in its place.
  EXPECT_EQ(QDir(folder + QStringLiteral("Ordner")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList());
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("gut.pult")})
      << "no temporary file is left behind";

  // Once the disk takes files again, the save goes through.
  messages.clear();
  // The injected error is 0 again, so the save goes through and the changed name reaches the file.
  clickIcon(form->IconButton4);
  EXPECT_TRUE(messages.empty());
  EXPECT_NE(readAll(good).find("geändert"), std::string::npos);
}

TEST_F(TFileHandlingTest, saveWithoutNameAsksForOneAndThenWritesWithoutAsking) {
  // The first "Speichern" runs with the dialog cancelled, so nothing is written and the project
  // stays unnamed.
  answer.reset();
  clickIcon(form->IconButton4);
  ASSERT_EQ(dialogs.size(), 1u) << "Save right after start-up asks for a name";
  EXPECT_TRUE(dialogs[0].ForSaving);
  EXPECT_TRUE(files->ProjectFileName().empty());

  const QString name = folder + QStringLiteral("pult.pult");
  answer = name;
  // The second attempt asks again, since the project still has no name, and this time writes
  // `name`.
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
  // Tab 0 is the run mode; tabs 2 and 4 are other pages. Clearing from each of them must land in
  // tab 1, the edit page.
  for (int tab : {0, 2, 4}) {
    SCOPED_TRACE(tab);
    // Adds a display before each case, so that there is always something for the clear to remove.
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
    // Adds one more display after the tab-0 case; the add at the start of the next pass then makes
    // two to clear.
    if (tab == 0) QTest::mouseClick(form->ButtonAddDigital, Qt::LeftButton);
  }
}

TEST_F(TFileHandlingTest, instrumentWithoutSectionIsReportedAndLeftOut) {
  // Parented to the sheet area, which takes ownership. The save finds it among the instruments
  // even though the file format has no section for it.
  new TNoSectionElement(sheet()->SheetArea());
  answer = folder + QStringLiteral("a.pult");
  clickIcon(form->IconButton3);
  ASSERT_EQ(messages.size(), 1u);
  // The instrument without a section is reported once with this exact text, and the save still
  // goes on.
  EXPECT_EQ(messages[0], QStringLiteral("PXFileLoadSet not assigned in Unit uInit!"));
  const std::string saved = readAll(*answer);
  // The start-up serial port comes first, then the display's section alone.
  EXPECT_EQ(saved.rfind("PXCOMPORT\r\n", 0), 0u);
  const std::size_t display = saved.find("PXNUMERICDISP\r\n");
  ASSERT_NE(display, std::string::npos);
  // Searching from one past the first match finds no second occurrence. The instrument without a
  // section therefore added no display section either.
  EXPECT_EQ(saved.find("PXNUMERICDISP", display + 1), std::string::npos) << "one section: the display's";
}

TEST_F(TFileHandlingTest, openedAbsurdValuesAreBounded) {
  const QString name = folder + QStringLiteral("wild.pult");
  // Each value is far beyond any screen or font. Opening must bound what is drawn while keeping
  // the stored number where the assertions below say so.
  ASSERT_TRUE(writeAll(name,
                       "PXNUMERICDISP\r\nsize x=2000000000 y=2000000000\r\ndecimal 2000000000\r\n"
                       "fixedDecimal true\r\nfont name=\"Segoe UI\" size=99999999 color=$00000000\r\n"
                       "framewidth 2000000000\r\n"));
  answer = name;
  clickIcon(form->IconButton2);
  ASSERT_EQ(ElementList().size(), 1u);
  TPXNumericDisp* d = display(0);
  // Both extents are clamped to `kMaxExtent`, and the editing picture follows the same bound.
  EXPECT_EQ(d->size(), QSize(kMaxExtent, kMaxExtent));
  EXPECT_EQ(d->Decimal, 2000000000) << "kept; the padding is bounded";
  // The shown value pads at most `kMaxShownDecimal` zeros after "0,", even though `Decimal` keeps
  // two billion.
  EXPECT_EQ(Shown(d, "ValueLabel"), "0," + QString(TPXNumericDisp::kMaxShownDecimal, '0'));
  EXPECT_EQ(d->GetFont().Size, 99999999) << "kept; the font is drawn bounded";
  EXPECT_EQ(d->TextFont().pointSize(), kMaxFontSize);
  // Unlike `Decimal` and the font size, the frame width itself is clamped.
  EXPECT_EQ(d->FrameWidth, kMaxFrameWidth);
  ASSERT_NE(d->EditComp, nullptr);
  EXPECT_EQ(d->EditComp->size(), QSize(kMaxExtent, kMaxExtent));
}

TEST_F(TFileHandlingTest, openHidesTheShownPanelFirst) {
  // Selects the display so that its property panel is shown before the open.
  clickPicture(display(0));
  ASSERT_TRUE(form->PanelProperties->isVisible());
  const QString name = folder + QStringLiteral("a.pult");
  answer = name;
  clickIcon(form->IconButton3);
  clickIcon(form->IconButton2);
  EXPECT_FALSE(form->PanelProperties->isVisible());
  EXPECT_EQ(ElementList().size(), 1u);
  // After opening, no instrument stays marked for editing.
  EXPECT_EQ(editPanel()->QtyMarked(), 0);
}

// A recorder writes a bare file name into the folder that holds the project
// last opened, whatever dots the path has, and the opened project overwrites
// it at the first connection.
TEST_F(TFileHandlingTest, openedRecorderWritesIntoTheProjectFolder) {
  // The folder names contain dots, including a dotted folder in the middle of the path, so any
  // code that splits the path at its last dot would pick the wrong place.
  const QString folders[] = {QStringLiteral("Anlagen"), QStringLiteral("a.b/c"), QStringLiteral("Version 1.2")};
  for (const QString& sub : folders) {
    SCOPED_TRACE(sub.toStdString());
    const QString dir = tmp.path() + QLatin1Char('/') + sub + QLatin1Char('/');
    ASSERT_TRUE(QDir().mkpath(dir));
    clickIcon(form->IconButton1);
    QTest::mouseClick(form->ButtonAddFileRec, Qt::LeftButton);
    ASSERT_EQ(ElementList().size(), 1u);
    auto* rec = dynamic_cast<TPXFileRec*>(ElementList()[0]);
    ASSERT_NE(rec, nullptr);
    rec->SetSource("#5");
    // A bare file name with no folder; it must resolve against the folder of the project last
    // opened.
    rec->SetFileName("werte.dat");
    const QString name = dir + QStringLiteral("Rekorder.pult");
    answer = name;
    clickIcon(form->IconButton3);
    // Puts an old file at the recorder's target, so that the first connection can be shown to
    // overwrite it.
    ASSERT_TRUE(writeAll(dir + QStringLiteral("werte.dat"), "alt\r\n"));

    clickIcon(form->IconButton1);
    // `answer` still names this pass's project, so the clear and open bring back the recorder from
    // that file.
    clickIcon(form->IconButton2);
    ASSERT_EQ(ElementList().size(), 1u);
    EXPECT_EQ(files->ProjectDir, dir.toStdString());
    rec = dynamic_cast<TPXFileRec*>(ElementList()[0]);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->FullFileName(), (dir + QStringLiteral("werte.dat")).toStdString());
    clickTab(0);
    // Starts the recorder directly, feeds one pending value and runs one refresh pass, which
    // should write one sample line before the stop.
    rec->StreamStart();
    rec->SetPendingValue(2.5);
    ctx->RefreshPass();
    rec->StreamStop();
    const std::string text = readAll(dir + QStringLiteral("werte.dat"));
    // The written file starts with a line beginning "--- ". It holds the sample line "1 2,5" with
    // a decimal comma, and none of the old content.
    EXPECT_EQ(text.rfind("--- ", 0), 0u) << text;
    EXPECT_NE(text.find("\r\n1 2,5\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("alt"), std::string::npos);
    EXPECT_FALSE(QFile::exists(QDir::currentPath() + QStringLiteral("/werte.dat"))) << "not beside the program";
  }
}

TEST_F(TFileHandlingTest, chartsSurviveSaveNewAndOpenWithoutTheirCurveInstrumentsInTheFile) {
  // Clears the fixture's display, so that only the two charts and what they bring are on the
  // sheet.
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
  // The curve instruments have no sections of their own in the file. The multi chart stores its
  // sources itself, as the "source3" line shows.
  EXPECT_EQ(saved.find("PXMulTimeChrt"), std::string::npos);
  EXPECT_NE(saved.find("source3 \"#9/2\""), std::string::npos);

  clickIcon(form->IconButton1);
  EXPECT_TRUE(ElementList().empty()) << "the curve instruments went with their chart";
  clickIcon(form->IconButton2);
  ASSERT_EQ(ElementList().size(), 5u);
  chart = dynamic_cast<TPXTimeChart*>(ElementList()[0]);
  multi = dynamic_cast<TPXMultiTimeChart*>(ElementList()[1]);
  ASSERT_TRUE(chart && multi);
  // The chart's minimum time comes back as the left edge of its drawing extent.
  EXPECT_EQ(chart->Chart->Extent().Left, 100);
  EXPECT_EQ(chart->DutyCycle, 0.05);
  EXPECT_EQ(multi->Child3->Source, "#9/2");
  EXPECT_FALSE(multi->Series2->Visible);
  // The multi chart lands at x 0 and y 220: only its top was set.
  EXPECT_EQ(multi->pos(), QPoint(0, 220));
  for (std::size_t i = 2; i < 5; ++i) EXPECT_TRUE(ElementList()[i]->IsChild);
  clickIcon(form->IconButton4);
  // Saving again after the round trip must give the same bytes.
  EXPECT_EQ(readAll(name), saved);
}

// The menu of recent projects is gone before opening one can show a message:
// the message box's own event loop deletes the hidden menu, which must not
// happen while the menu's key handler is still running.
TEST_F(TFileHandlingTest, recentEntryThatNoLongerOpensIsReportedOnceTheMenuHasGone) {
  const QString own = folder + QStringLiteral("eigen.pult");
  answer = own;
  clickIcon(form->IconButton3);
  const std::vector<TPXElement*> instruments = ElementList();
  ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("Ordner.pult")));
  const QString fifo = folder + QStringLiteral("Rohr.pult");
  // The same three unopenable kinds as before: a moved file, a named pipe and a directory.
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const QString moved = folder + QStringLiteral("verschoben.pult");
  // Written, added to the recent list, then deleted, so that it is listed but gone.
  ASSERT_TRUE(writeAll(moved, "PXNUMERICDISP\r\n"));
  files->Recent.Add(moved);
  ASSERT_TRUE(QFile::remove(moved));
  struct Case {
    QString name;
    const char* reason;
  };
  const Case cases[] = {{moved, "Die Datei existiert nicht."},
                        {fifo, "Das ist keine gewöhnliche Datei."},
                        {folder + QStringLiteral("Ordner.pult"), "Das ist ein Ordner."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    // Added last, so that it is the first entry; `Key_Down` below lands on it.
    files->Recent.Add(c.name);  // the newest, so the first entry
    bool keyHandled = false;
    bool handledWhenShown = false;
    messages.clear();
    // As a message box does: an event loop of its own, which also carries
    // out the deletions asked for so far.
    files->ShowMessage = [&](QWidget*, const QString& text) {
      // `keyHandled` becomes true only once `keyClick` has returned. A message shown from inside
      // the menu's key handler would therefore record false.
      handledWhenShown = keyHandled;
      messages.push_back(text);
      QEventLoop loop;
      // A zero-delay timer ends the loop at its first pass, so the loop processes what is queued
      // and returns.
      QTimer::singleShot(0, &loop, &QEventLoop::quit);
      loop.exec();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    QPointer<QMenu> menu = form->ShowRecentMenu(form->IconButton2->mapToGlobal(QPoint(14, 14)));
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().front()->data().toString(), c.name);
    // Down makes the first entry active and Return triggers it, through the menu's own key
    // handling.
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
    keyHandled = true;
    // Runs whatever the trigger queued, including the deferred open and its message.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(handledWhenShown) << "the message waits until the menu's handler has returned";
    EXPECT_EQ(messages[0],
              QString::fromUtf8("Fehler beim Öffnen der Datei.\n%1: %2").arg(c.name, QString::fromUtf8(c.reason)));
    EXPECT_TRUE(menu.isNull()) << "no menu is left behind";
    EXPECT_FALSE(files->Recent.Files().contains(c.name)) << "dropped from the list";
    EXPECT_EQ(ElementList(), instruments);
    EXPECT_EQ(files->ProjectFileName(), own.toStdString());
  }
}

// "Speichern unter" onto an existing file asks first; "Nein" goes back to
// the dialog and leaves the file as it was, byte for byte.
TEST_F(TFileHandlingTest, saveAsOntoAnExistingFileAsksFirst) {
  // A 12813-byte file of repeating lowercase letters, long and easy to tell apart from any project
  // text, so that a partial overwrite would show.
  std::string old(12813, '\0');
  for (std::size_t i = 0; i < old.size(); ++i) old[i] = static_cast<char>('a' + i % 26);
  const QString target = folder + QStringLiteral("vorhanden.pult");
  const QString fresh = folder + QStringLiteral("neu.pult");
  struct Case {
    bool replace;
    std::vector<QString> chosen;  // the dialog's answers, one per showing; then cancel
    std::size_t dialogs;
    std::size_t questions;
    bool replaced;
    std::string projectFile;
  };
  // Case one: the replace question is answered no and the second dialog is cancelled, so the
  // project stays unnamed. Case two: no, then a fresh name is chosen and saved. Case three: yes,
  // and the existing file is overwritten after one dialog.
  const Case cases[] = {
      {false, {target}, 2, 1, false, ""},
      {false, {target, fresh}, 2, 1, false, fresh.toStdString()},
      {true, {target}, 1, 1, true, target.toStdString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.replace << " " << c.chosen.size());
    clickIcon(form->IconButton1);
    QTest::mouseClick(form->ButtonAddDigital, Qt::LeftButton);
    // Removes the fresh target left by an earlier case, so that the second case's choice is not
    // itself an existing file.
    QFile::remove(fresh);
    ASSERT_TRUE(writeAll(target, old));
    replace = c.replace;
    replaceQuestions.clear();
    std::size_t shown = 0;
    std::vector<QString> dirs;
    // Replaces the dialog: each showing records its start folder and returns the next chosen name.
    // Once the names run out it counts the showing and cancels.
    files->RunDialog = [&](QWidget*, const TFileDialogSettings& settings, QString& name) {
      dirs.push_back(settings.InitialDir);
      if (shown >= c.chosen.size()) {
        ++shown;
        return false;
      }
      name = c.chosen[shown++];
      return true;
    };
    clickIcon(form->IconButton3);
    EXPECT_EQ(shown, c.dialogs);
    // Each case asks the replace question exactly once, since only "vorhanden.pult" exists.
    ASSERT_EQ(replaceQuestions.size(), c.questions);
    EXPECT_EQ(replaceQuestions[0], QString::fromUtf8("„vorhanden.pult“ existiert bereits.\nSoll die Datei ersetzt werden?"));
    EXPECT_EQ(files->ProjectFileName(), c.projectFile);
    if (c.replaced) {
      EXPECT_EQ(readAll(target).rfind("PXNUMERICDISP\r\n", 0), 0u) << "the project is in the file";
    } else {
      EXPECT_EQ(readAll(target), old) << "the file is untouched";
    }
    if (dirs.size() > 1) {
      // The dialog shown again after "no" starts in the folder of the refused file, given as an
      // absolute path without a trailing slash.
      EXPECT_EQ(dirs[1], QDir(folder).absolutePath()) << "back in the folder of the file";
    }
  }
}

// Both dialogs start in the folder of the project once it has one.
TEST_F(TFileHandlingTest, dialogsStartInTheProjectFolder) {
  const QString cwd = QDir::currentPath();
  answer.reset();
  // Both dialogs come back cancelled, so nothing is named yet and both start in the current
  // directory.
  clickIcon(form->IconButton2);
  clickIcon(form->IconButton3);
  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_EQ(dialogs[0].InitialDir, cwd);
  EXPECT_EQ(dialogs[1].InitialDir, cwd);

  ASSERT_TRUE(QDir().mkpath(tmp.path() + QStringLiteral("/a.b/c")));
  const QString name = tmp.path() + QStringLiteral("/a.b/c/x.pult");
  answer = name;
  // "Speichern" on an unnamed project asks for a name; the dotted path tests that the folder is
  // not cut at a dot.
  clickIcon(form->IconButton4);
  answer.reset();
  dialogs.clear();
  clickIcon(form->IconButton2);
  clickIcon(form->IconButton3);
  // Clearing forgets the file name but keeps the folder, so the open after it still starts there.
  clickIcon(form->IconButton1);
  clickIcon(form->IconButton2);
  ASSERT_EQ(dialogs.size(), 3u);
  // All three later dialogs, the open, the save-as and the open after clearing, start in the
  // project folder, with a trailing slash.
  for (const TFileDialogSettings& d : dialogs) EXPECT_EQ(d.InitialDir, tmp.path() + QStringLiteral("/a.b/c/"));
}

// The changed mark: set by edits, never by live data; shown in the title;
// cleared by saving and by undoing the edit by hand.
TEST_F(TStartDashboardFileTest, editsMarkTheProjectChangedAndLiveDataDoesNot) {
  // The check follows an edit from the event loop.
  auto settle = [this] {
    // Waits up to about 100 ms for the changed check that an edit queued to run.
    for (int i = 0; i < 100 && ctx->ProjectCheckTimer.isActive(); ++i) QTest::qWait(1);
  };
  EXPECT_FALSE(ProjectChanged()) << "the start-up dashboard is the unchanged state";
  EXPECT_EQ(form->windowTitle(), QStringLiteral("Pultora"));

  // Every kind of instrument, saved: from here on only edits may change it.
  for (QPushButton* add : {form->ButtonAddGraph, form->ButtonAddDigital, form->ButtonAddTimeChart,
                           form->ButtonAddMultiTimeChart, form->ButtonAddRemoteLabel, form->ButtonAddStringSend,
                           form->ButtonAddButton, form->ButtonAddLed, form->ButtonAddFileRec}) {
    // Each add must mark the project changed by itself, checked after the queued check has run.
    QTest::mouseClick(add, Qt::LeftButton);
    settle();
    EXPECT_TRUE(ProjectChanged()) << add->objectName().toStdString();
  }
  EXPECT_EQ(form->windowTitle(), QStringLiteral("*Pultora"));
  for (TPXElement* e : ElementList())
    if (auto* rec = dynamic_cast<TPXFileRec*>(e)) rec->SetFileName((folder + QStringLiteral("werte.csv")).toStdString());
  const QString name = folder + QStringLiteral("demo.pult");
  answer = name;
  clickIcon(form->IconButton3);
  EXPECT_FALSE(ProjectChanged());
  EXPECT_EQ(form->windowTitle(), QString::fromUtf8("demo.pult – Pultora"));

  // Live data: values, texts, samples, the recorder writing.
  clickTab(0);
  const std::vector<TPXElement*> elements = ElementList();
  for (TPXElement* e : elements)
    if (e->Streams) e->StreamStart();
  for (int i = 0; i < 20; ++i) {
    // Feeds 20 rounds of simulated received text, two messages per round with changing values,
    // then one refresh pass draws them.
    form->EditSimulateRecv->setText(QStringLiteral("#5F%1,5;").arg(i * 7));
    QTest::mouseClick(form->BitBtnRecvSimu, Qt::LeftButton);
    form->EditSimulateRecv->setText(QStringLiteral("#7SText %1;").arg(i));
    QTest::mouseClick(form->BitBtnRecvSimu, Qt::LeftButton);
    QTest::qWait(5);
  }
  ctx->RefreshPass();
  for (TPXElement* e : elements)
    if (e->Streams) e->StreamStop();
  settle();
  // Uses the checking call instead of the flag, so that a change left unannounced by live data
  // would also be found.
  EXPECT_FALSE(CheckProjectChanged()) << "live data is no edit";
  EXPECT_EQ(form->windowTitle(), QString::fromUtf8("demo.pult – Pultora"));

  // An edit in the property panel, and undoing it by hand.
  clickTab(1);
  TPXNumericDisp* d = nullptr;
  for (TPXElement* e : ElementList())
    if ((d = dynamic_cast<TPXNumericDisp*>(e))) break;
  ASSERT_NE(d, nullptr);
  const std::string denom = d->GetDenom();
  clickPicture(d);
  TEEListing* listing = form->PropertyForm->Registry().ListingAt(TPXNumericDisp::kKindNumber);
  ASSERT_NE(listing, nullptr);
  // Row 2 of the numeric display's property listing is the row that edits the name; the cast fails
  // the test if the row has another type.
  auto* nameRow = dynamic_cast<TEEEZeichenUAuswahl*>(listing->Rows.at(2));
  ASSERT_NE(nameRow, nullptr);
  // Types a new name and then the original one. The project is changed after the first and
  // unchanged again after the second, without saving.
  for (const QString& text : {QStringLiteral("Druck"), QString::fromStdString(denom)}) {
    nameRow->Edit->setFocus();
    nameRow->Edit->selectAll();
    // Select-all and then Backspace empties the field before the text is typed.
    QTest::keyClick(nameRow->Edit, Qt::Key_Backspace);
    QTest::keyClicks(nameRow->Edit, text);
    QTest::keyClick(nameRow->Edit, Qt::Key_Return);
    settle();
    const bool changed = text != QString::fromStdString(denom);
    EXPECT_EQ(ProjectChanged(), changed) << text.toStdString();
    EXPECT_EQ(form->windowTitle(), (changed ? QStringLiteral("*") : QString()) + QString::fromUtf8("demo.pult – Pultora"));
  }

  // A change nobody announced is still found when it matters.
  d->SetFrameWidth(d->GetFrameWidth() + 1);
  EXPECT_TRUE(CheckProjectChanged());
  EXPECT_EQ(form->windowTitle(), QString::fromUtf8("*demo.pult – Pultora"));
  clickIcon(form->IconButton4);
  EXPECT_FALSE(ProjectChanged());

  // Ports and their list count too.
  QTest::mouseClick(form->BitBtnUDP, Qt::LeftButton);
  settle();
  EXPECT_TRUE(ProjectChanged());
}

// "Neu", "Öffnen", a recent project and closing the window ask about
// unsaved changes; "Abbrechen" leaves everything as it is, "Verwerfen" goes
// on, "Speichern" saves first and goes on only when the project was saved.
TEST_F(TFileHandlingTest, unsavedChangesAreAskedForBeforeTheyAreLost) {
  const QString saved = folder + QStringLiteral("demo.pult");
  const QString other = folder + QStringLiteral("anderes.pult");
  // Saves "anderes.pult" first so that it exists; the open and recent commands below choose it.
  answer = other;
  clickIcon(form->IconButton3);
  answer = saved;
  clickIcon(form->IconButton3);
  enum class Command { New, Open, Recent, Close };
  struct Case {
    Command command;
    TSaveChangesAnswer reply;
    bool goesOn;
    bool savedFirst;
  };
  // Every command is cancelled once. Clearing and opening are also discarded, and the recent and
  // close commands are also saved. A save before going on must change the file's bytes.
  const Case cases[] = {
      {Command::New, TSaveChangesAnswer::Cancel, false, false},
      {Command::Open, TSaveChangesAnswer::Cancel, false, false},
      {Command::Recent, TSaveChangesAnswer::Cancel, false, false},
      {Command::Close, TSaveChangesAnswer::Cancel, false, false},
      {Command::New, TSaveChangesAnswer::Discard, true, false},
      {Command::Open, TSaveChangesAnswer::Discard, true, false},
      {Command::Recent, TSaveChangesAnswer::Save, true, true},
      {Command::Close, TSaveChangesAnswer::Save, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.command) << " " << static_cast<int>(c.reply));
    // A close that went on hid the window, so each case first shows it again.
    if (!form->isVisible()) form->show();
    // Reopens the saved project when an earlier case left another file or none in the window.
    if (files->ProjectFileName() != saved.toStdString()) {
      answer = saved;
      clickIcon(form->IconButton2);
    }
    ASSERT_EQ(files->ProjectFileName(), saved.toStdString());
    const std::string before = readAll(saved);
    // One added display makes the project changed for this case.
    QTest::mouseClick(form->ButtonAddDigital, Qt::LeftButton);
    const std::vector<TPXElement*> instruments = ElementList();
    ASSERT_TRUE(ProjectChanged());
    questions.clear();
    saveAnswer = c.reply;
    answer = other;
    bool closed = false;
    switch (c.command) {
      case Command::New: clickIcon(form->IconButton1); break;
      case Command::Open: clickIcon(form->IconButton2); break;
      // Called directly, without the menu, since only the question and its outcome matter here.
      case Command::Recent: files->OpenRecent(other); break;
      case Command::Close: closed = form->close(); break;
    }
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], QString::fromUtf8("Änderungen an „demo.pult“ speichern?"));
    EXPECT_EQ(readAll(saved) != before, c.savedFirst) << "saved first";
    if (c.command == Command::Close) {
      EXPECT_EQ(closed, c.goesOn);
      EXPECT_EQ(form->isVisible(), !c.goesOn);
    } else if (c.goesOn) {
      // A command that went on replaced the dashboard, so its size differs from the one with the
      // added display.
      EXPECT_NE(ElementList().size(), instruments.size());
    }
    if (!c.goesOn) {
      EXPECT_EQ(ElementList(), instruments) << "nothing happened";
      EXPECT_EQ(files->ProjectFileName(), saved.toStdString());
      EXPECT_TRUE(ProjectChanged());
      EXPECT_TRUE(form->isVisible());
    }
    // Back to the saved state for the next case.
    saveAnswer = TSaveChangesAnswer::Discard;
    if (c.command != Command::Close || !c.goesOn) clickIcon(form->IconButton1);
    ASSERT_TRUE(writeAll(saved, before));
  }

  // Without a file, "Speichern" asks for a name; cancelling it abandons the command.
  form->show();
  clickIcon(form->IconButton1);
  QTest::mouseClick(form->ButtonAddDigital, Qt::LeftButton);
  questions.clear();
  dialogs.clear();
  saveAnswer = TSaveChangesAnswer::Save;
  answer.reset();
  clickIcon(form->IconButton1);
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0], QString::fromUtf8("Änderungen am Projekt speichern?"));
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_TRUE(dialogs[0].ForSaving);
  EXPECT_EQ(ElementList().size(), 1u) << "the dashboard stays";
  EXPECT_TRUE(ProjectChanged());
}

// A connection, the ports and the instruments all stay when the chosen file
// turns out to be no project.
TEST_F(TFileHandlingTest, openingANonProjectKeepsTheConnection) {
  // Created directly and set to local addresses; the loop below deletes every other port, so that
  // the connection uses only this one.
  auto* port = new TUDPPort();
  port->Ip = "127.0.0.1";
  port->Port = "0";
  port->ClientIp = "127.0.0.1";
  port->ClientPort = "9";
  // Iterates a copy of the list, so that deleting ports cannot disturb the loop.
  for (TPXPort* p : std::vector<TPXPort*>(TPXPort::PortList()))
    if (p != port) delete p;
  clickTab(0);
  QTest::mouseClick(form->ButtonConnect, Qt::LeftButton);
  ASSERT_TRUE(ctx->Connected());
  const QString text = folder + QStringLiteral("notiz.pult");
  ASSERT_TRUE(writeAll(text, "Einkauf: Milch\n"));
  answer = text;
  clickIcon(form->IconButton2);
  // The text file is reported as no project.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_TRUE(ctx->Connected());
  EXPECT_TRUE(port->Connected.load());
  // The same port object is still the only one, and still connected.
  EXPECT_EQ(TPXPort::PortList(), std::vector<TPXPort*>{port});
  EXPECT_EQ(form->TabBar->Selected, 0);
  // Disconnects before the test ends.
  QTest::mouseClick(form->ButtonDisconnect, Qt::LeftButton);
}

namespace {

// What the sheet shows of its instruments: per instrument in the list, its
// kind and whether it is on screen, and the instruments in the sheet's
// stacking order (bottom first) as indices into the list.
struct TSheetState {
  // `Kinds` and `Shown` are parallel to the element list. `Stacking` holds indices into it, bottom
  // first.
  std::vector<int> Kinds;
  std::vector<bool> Shown;
  std::vector<int> Stacking;
  // True when the sheet's editing layer is the topmost widget child of the sheet area.
  bool LayerOnTop = false;
  bool operator==(const TSheetState&) const = default;
};

// Qt keeps a widget's children in stacking order, bottom first. Walking the sheet area's children
// therefore gives the instruments' order, and the last widget seen is the topmost.
TSheetState sheetState(TRunSheet& sheet) {
  TSheetState s;
  const auto& list = ElementList();
  for (TPXElement* e : list) {
    s.Kinds.push_back(e->KindNumber);
    s.Shown.push_back(e->isVisible());
  }
  QWidget* top = nullptr;
  for (QObject* child : sheet.SheetArea()->children()) {
    auto* w = qobject_cast<QWidget*>(child);
    // Skips non-widget children such as layouts or timers.
    if (!w) continue;
    top = w;
    const auto it = std::find(list.begin(), list.end(), w);
    // Children that are not in the element list, such as the editing layer, are left out of
    // `Stacking` but still count as `top`.
    if (it != list.end()) s.Stacking.push_back(static_cast<int>(it - list.begin()));
  }
  s.LayerOnTop = top == sheet.EditPanel();
  return s;
}

}  // namespace

// Instruments of every kind, overlapping: after saving, "Neu" and opening,
// each is on screen in both modes exactly when it was before (the recorder
// in edit mode only, a chart's curve instruments never), they stack in the
// file's order under the editing layer, the sheet looks the same and the
// project counts as unchanged.
TEST_F(TFileHandlingTest, openedDashboardShowsAndStacksAsItWasMade) {
  // One of each kind, added in this order. The digital display added last lands above the others
  // unless the file changes the order.
  for (QPushButton* add : {form->ButtonAddGraph, form->ButtonAddButton, form->ButtonAddRemoteLabel,
                           form->ButtonAddStringSend, form->ButtonAddLed, form->ButtonAddFileRec,
                           form->ButtonAddTimeChart, form->ButtonAddMultiTimeChart, form->ButtonAddDigital})
    QTest::mouseClick(add, Qt::LeftButton);
  int i = 0;
  for (TPXElement* e : ElementList()) {
    // Curve instruments follow their chart, so only top-level instruments are moved and named. For
    // i = 3 that gives left 90, top 75 and the name "Nr. 3".
    if (e->IsChild) continue;
    e->SetLeft(30 * i);
    e->SetTop(25 * i);
    // A new button shows a caption of its own until it is named.
    e->SetDenom("Nr. " + std::to_string(i));
    ++i;
  }
  std::set<int> kinds;
  for (TPXElement* e : ElementList()) kinds.insert(e->KindNumber);
  // The distinct kinds, including the curve instruments of the multi chart, must number at least
  // ten.
  ASSERT_GE(kinds.size(), 10u) << "every kind and the curve instruments of the multi chart";

  // Switches tab, lets the window settle, then records both the instrument state and a picture of
  // the sheet.
  auto look = [&](int tab) {
    clickTab(tab);
    QApplication::processEvents();
    return std::make_pair(sheetState(*sheet()), sheet()->grab().toImage());
  };
  const auto editBefore = look(1);
  const auto runBefore = look(0);
  // At least two instruments are hidden in run mode; the recorder and the curve instruments are
  // expected among them.
  EXPECT_TRUE(std::count(runBefore.first.Shown.begin(), runBefore.first.Shown.end(), false) >= 2)
      << "the recorder and the curve instruments are hidden in run mode";
  clickTab(1);
  const QString name = folder + QStringLiteral("alle.pult");
  answer = name;
  clickIcon(form->IconButton3);
  clickIcon(form->IconButton1);
  ASSERT_TRUE(ElementList().empty());

  clickIcon(form->IconButton2);
  ASSERT_TRUE(messages.empty());
  // The flag and the full check must both report unchanged, so an opened file matches the state it
  // was saved from.
  EXPECT_FALSE(ProjectChanged());
  EXPECT_FALSE(CheckProjectChanged());
  const auto editAfter = look(1);
  // Same kinds, visibility and stacking in edit mode, with the editing layer still on top.
  EXPECT_TRUE(editAfter.first == editBefore.first);
  EXPECT_TRUE(editAfter.first.LayerOnTop);
  // The pictures compare pixel for pixel, so any difference in position, size or stacking shows.
  EXPECT_EQ(editAfter.second, editBefore.second) << "the edit mode looks as before";
  const auto runAfter = look(0);
  EXPECT_TRUE(runAfter.first == runBefore.first);
  EXPECT_EQ(runAfter.second, runBefore.second) << "the run mode looks as before";
}
