// Mouse input goes through the window like a real pointer, so a press lands on
// whatever control is topmost there and Qt moves the focus as it would.
#define QTEST_QPA_MOUSE_HANDLING

#include "editing/uInstrumentKinds.h"
#include "editing/uListings.h"
#include "editing/uPropertyEditor.h"
#include "editing/uPropertyForm.h"
#include "editing/uPropertyRows.h"
#include "instruments/uPXAnalogDisp.h"
#include "instruments/uPXFileRec.h"
#include "instruments/uPXNumericDisp.h"
#include "instruments/uPXled.h"
#include "project/uProjectDir.h"
#include "protocol/uConvert.h"
#include "../common/ShownText.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

// An instrument class of the tests' own, with one setting per value type
// the row kinds bind, and a count of every setter call.
class TTestElement : public TPXElement {
 public:
  // Kind 7 gets no listing in the base fixture; TAllRowsTest registers one for it.
  static constexpr int kKind = 7;
  explicit TTestElement(QWidget* parent) : TPXElement(parent) {
    // KindNumber decides which listing ShowListing opens for this instrument.
    KindNumber = kKind;
    resize(50, 20);
  }

  // The stored text is cut to five characters: a row that reloaded after
  // its commit would show the cut.
  std::string GetText() const { return Text; }
  // Cutting to five characters makes the stored value differ from the typed one, so a test can
  // tell whether a row reloaded after its commit. Each setter counts its calls in Sets.
  void SetText(std::string v) {
    Text = CutText(v, 5);
    ++Sets;
  }
  bool GetFlag() const { return Flag; }
  void SetFlag(bool v) {
    Flag = v;
    ++Sets;
  }
  int GetI() const { return I; }
  void SetI(int v) {
    I = v;
    ++Sets;
  }
  int GetJ() const { return J; }
  void SetJ(int v) {
    J = v;
    ++Sets;
  }
  double GetA() const { return A; }
  void SetA(double v) {
    A = v;
    ++Sets;
  }
  double GetB() const { return B; }
  void SetB(double v) {
    B = v;
    ++Sets;
  }
  std::string GetFile() const { return File; }
  void SetFile(std::string v) {
    File = std::move(v);
    ++Sets;
  }

  // The starting values the rows must show on load: "start", "0,25", "1" and "2".
  std::string Text = "start";
  bool Flag = false;
  int I = 1;
  int J = 2;
  double A = 0.25;
  double B = 4;
  std::string File;
  // TAllRowsTest resets Sets to 0 after loading, so it counts only the commits a test causes.
  int Sets = 0;
};

// A stand-in main window: the sheet at the left with one picture that takes
// no focus, PanelProperties at the right with the property form in it.
class TPropertyPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDecimalSeparator(',');
    window = std::make_unique<QWidget>();
    window->resize(1000, 700);
    sheet = new QWidget(window.get());
    sheet->setGeometry(0, 0, 600, 700);
    // The picture takes no focus: a press on it leaves the focus in the edit field, which
    // pressOnAControlWithoutFocusCommits relies on.
    picture = new QLabel(QStringLiteral("Bild"), window.get());
    picture->setGeometry(10, 600, 80, 40);
    picture->setFocusPolicy(Qt::NoFocus);
    panel = new QWidget(window.get());
    panel->setObjectName(QStringLiteral("PanelProperties"));
    panel->setGeometry(600, 0, 400, 700);
    form = new TPropertyForm(panel);
    registry = &form->Registry();
    // Each colour request is recorded. An unset colorAnswer returns the initial colour, which is
    // how a cancelled dialog looks to the row.
    registry->Dialogs.PickColor = [this](QWidget*, const QColor& initial) {
      colorRequests.push_back(initial);
      return colorAnswer.value_or(initial);
    };
    // Font requests are recorded and answered the same way; an unset fontAnswer keeps the initial
    // font.
    registry->Dialogs.PickFont = [this](QWidget*, const QFont& initial) {
      fontRequests.push_back(initial);
      return fontAnswer.value_or(initial);
    };
    // Records the title and start folder. With no fileAnswer the dialog counts as cancelled and
    // returns false; otherwise name receives the answer.
    registry->Dialogs.PickSaveFile = [this](QWidget*, const QString& title, const QString& dir, QString& name) {
      fileTitle = title;
      fileDirs.push_back(dir);
      if (!fileAnswer) return false;
      name = *fileAnswer;
      return true;
    };
    registry->Dialogs.ShowMessage = [this](QWidget*, const QString& text) { messages.push_back(text); };
    // Returns the test's projectDir, which is empty unless a test sets it.
    registry->ProjectDir = [this] { return projectDir; };
    BuildAllListings(*registry);
    form->HideListing();
    window->show();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  }

  void TearDown() override {
    window.reset();
    DisplayList().clear();
  }

  TPXNumericDisp* addDisplay() {
    auto* d = static_cast<TPXNumericDisp*>(CreateNumericDisp(sheet));
    // Shown, so the instrument can be clicked and its rows reach a visible control.
    d->show();
    return d;
  }

  template <class Row>
  Row* row(int kind, int index) const {
    TEEListing* listing = registry->ListingAt(kind);
    // Null for a kind without listing, for an index past the end, or for a row of another class.
    if (!listing || index >= static_cast<int>(listing->Rows.size())) return nullptr;
    return dynamic_cast<Row*>(listing->Rows[static_cast<std::size_t>(index)]);
  }

  // Clicks into the field, as the user does, and replaces its text by typing.
  static void typeInto(TRowEdit* edit, const QString& text) {
    // The click must leave the field with focus; the commit-on-focus-loss tests depend on it.
    QTest::mouseClick(edit, Qt::LeftButton);
    ASSERT_TRUE(edit->hasFocus());
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
  }
  // Return commits only this field's row.
  static void enter(TRowEdit* edit) { QTest::keyClick(edit, Qt::Key_Return); }

  std::unique_ptr<QWidget> window;
  QWidget* sheet = nullptr;
  QLabel* picture = nullptr;
  QWidget* panel = nullptr;
  TPropertyForm* form = nullptr;
  TPropertyEditorRegistry* registry = nullptr;

  // Unset answers act as cancel. The vectors record each dialog call, in order, for the tests to
  // check.
  std::optional<QColor> colorAnswer;
  std::vector<QColor> colorRequests;
  std::optional<QFont> fontAnswer;
  std::vector<QFont> fontRequests;
  std::optional<QString> fileAnswer;
  QString fileTitle;
  std::vector<QString> fileDirs;
  std::string projectDir;
  std::vector<QString> messages;
};

// The numeric display's listing rows, by position.
enum : int {
  // Indices into the numeric display's rows; the numbers they skip (1, 5, 8, 11, 16) are separator
  // rows.
  kTitle = 0,
  kName = 2,
  kInput = 3,
  kUnit = 4,
  kPosition = 6,
  kSize = 7,
  kDecimal = 9,
  kFixed = 10,
  kFont = 12,
  kBack = 13,
  kFrameColor = 14,
  kFrameWidth = 15,
  kDescription = 17,
};
// Kind number of the numeric display's listing.
constexpr int kDisp = 2;

// A listing for the tests' own class with every row kind the numeric
// display does not use.
class TAllRowsTest : public TPropertyPanelTest {
 protected:
  void SetUp() override {
    TPropertyPanelTest::SetUp();
    using T = TTestElement;
    // Rows added after Register join this new listing, in the order they are added.
    TEEListing* listing = registry->CreateListing();
    registry->Register(listing, T::kKind);
    zeichen = TEEEZeichenfeld::AddRow(*registry, "Text", Bind(&T::GetText, &T::SetText));
    eingang = TEEEEingang::AddRow(*registry, Bind(&T::GetText, &T::SetText));
    // One row with two bindings: the output text and the show flag.
    ausgang = TEEEAusgangUAuswahl::AddRow(*registry, Bind(&T::GetText, &T::SetText), Bind(&T::GetFlag, &T::SetFlag));
    realPaar = TEEERealPaar::AddRow(*registry, "Paar", "A =", "B =", Bind(&T::GetA, &T::SetA), Bind(&T::GetB, &T::SetB));
    realFeld = TEEERealFeld::AddRow(*registry, "A", Bind(&T::GetA, &T::SetA));
    intDoppel = TEEEIntDoppel::AddRow(*registry, "I", "J", Bind(&T::GetI, &T::SetI), Bind(&T::GetJ, &T::SetJ));
    realDoppel = TEEERealDoppel::AddRow(*registry, "A", "B", Bind(&T::GetA, &T::SetA), Bind(&T::GetB, &T::SetB));
    datei = TEEEDateiauswahl::AddRow(*registry, "Datei", Bind(&T::GetFile, &T::SetFile));
    // The listing's box is hidden again until ShowListing shows it for the element.
    listing->Box->hide();
    element = new TTestElement(sheet);
    element->show();
    registry->ShowListing(element);
    // Loading may have called setters, so the count restarts here.
    element->Sets = 0;
  }

  TTestElement* element = nullptr;
  TEEEZeichenfeld* zeichen = nullptr;
  TEEEEingang* eingang = nullptr;
  TEEEAusgangUAuswahl* ausgang = nullptr;
  TEEERealPaar* realPaar = nullptr;
  TEEERealFeld* realFeld = nullptr;
  TEEEIntDoppel* intDoppel = nullptr;
  TEEERealDoppel* realDoppel = nullptr;
  TEEEDateiauswahl* datei = nullptr;
};

}  // namespace

// ---------------------------------------------------------------------------

TEST(ExtractProjectDir, isTheFolderThatHoldsTheFileWhateverDotsThePathHolds) {
  struct Case {
    const char* name;
    const char* want;
  };
  // The folder is the path up to and including its last separator, either / or \. Dots in folder
  // names or in the file name do not move the cut, and a bare name or an empty path gives "".
  constexpr Case kCases[] = {
      {"/home/anna/Anlagen/pult.pult", "/home/anna/Anlagen/"},
      {"C:\\Daten\\Anlagen\\pult.pult", "C:\\Daten\\Anlagen\\"},
      {"C:/Daten\\mixed.pult", "C:/Daten\\"},
      {"/home/anna/Version 1.2/pult.pult", "/home/anna/Version 1.2/"},
      {"/home/anna/a.b/c/pult.pult", "/home/anna/a.b/c/"},
      {"/home/anna/.config/x/anlage.alt.pult", "/home/anna/.config/x/"},
      {"/home/anna/ohnepunkt", "/home/anna/"},
      {"/home/anna/pult.", "/home/anna/"},
      {"pult.pult", ""},
      {"", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ExtractProjectDir(c.name), c.want);
  }
}

// ---------------------------------------------------------------------------

TEST_F(TPropertyPanelTest, startUpRegistersEveryKindHiddenWithTheLastCurrent) {
  // CurrentIndex is the kind registered last, which is the last entry of InstrumentKinds.
  EXPECT_EQ(registry->CurrentIndex, InstrumentKinds().back().KindNumber);
  for (int kind = 0; kind < TPropertyEditorRegistry::kKinds; ++kind) {
    // A kind has a listing exactly when it is a known instrument kind, and every listing starts
    // hidden.
    EXPECT_EQ(registry->ListingAt(kind) != nullptr, FindInstrumentKind(kind) != nullptr) << kind;
    if (TEEListing* listing = registry->ListingAt(kind)) {
      EXPECT_TRUE(listing->Box->isHidden()) << kind;
    }
  }
  EXPECT_NE(registry->ListingAt(kDisp), nullptr);
  // Kinds outside the registry's range give null instead of a listing.
  EXPECT_EQ(registry->ListingAt(-1), nullptr);
  EXPECT_EQ(registry->ListingAt(11), nullptr);
  TEEListing* listing = registry->ListingAt(kDisp);
  EXPECT_TRUE(panel->isHidden());
  EXPECT_TRUE(form->ScrollBox1->isHidden());
  // Listing boxes never scroll sideways.
  EXPECT_EQ(listing->Box->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

TEST_F(TPropertyPanelTest, numericDisplayListingHasItsRowsInOrderAndPlace) {
  // The tops add up: each row starts where the one before ends, for example the Linie at 40+1 = 41
  // after the title. The description ends at 485+140 = 625, the last Linie at 626, which is the
  // box content's height.
  struct Expect {
    const char* kind;
    int top;
    int height;
  };
  // Rows are 40 high, separators 1, the description 140.
  const Expect kRows[] = {
      {"TEEETitel", 0, 40},        {"TEEELinie", 40, 1},          {"TEEEZeichenUAuswahl", 41, 40},
      {"TEEEEingangUAuswahl", 81, 40}, {"TEEEZeichenUAuswahl", 121, 40}, {"TEEELinie", 161, 1},
      {"TEEEIntPaar", 162, 40},    {"TEEEIntPaar", 202, 40},      {"TEEELinie", 242, 1},
      {"TEEEIntFeld", 243, 40},    {"TEEEAuswahlFeld", 283, 40},  {"TEEELinie", 323, 1},
      {"TEEEFont", 324, 40},       {"TEEEFarbe", 364, 40},        {"TEEEFarbe", 404, 40},
      {"TEEEIntFeld", 444, 40},    {"TEEELinie", 484, 1},         {"TEEEBeschreibung", 485, 140},
      {"TEEELinie", 625, 1},
  };
  const auto& rows = registry->ListingAt(kDisp)->Rows;
  ASSERT_EQ(rows.size(), std::size(kRows));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(rows[i]->metaObject()->className(), kRows[i].kind);
    // Every row spans the listing's full width of 380.
    EXPECT_EQ(rows[i]->geometry(), QRect(0, kRows[i].top, 380, kRows[i].height));
  }
  EXPECT_EQ(registry->ListingAt(kDisp)->Box->widget()->height(), 626);

  EXPECT_EQ(row<TEEETitel>(kDisp, kTitle)->Label->text(), "Numerische Digitalanzeige");
  EXPECT_TRUE(row<TEEETitel>(kDisp, kTitle)->Label->font().bold());
  auto* name = row<TEEEZeichenUAuswahl>(kDisp, kName);
  EXPECT_EQ(name->Label->text(), "Name");
  EXPECT_EQ(name->CheckBox->text(), "Zeigen");
  EXPECT_EQ(name->Edit->geometry(), QRect(140, 7, 150, 20));
  EXPECT_EQ(name->CheckBox->geometry(), QRect(300, 9, 60, 20));
  auto* input = row<TEEEEingangUAuswahl>(kDisp, kInput);
  EXPECT_EQ(input->Label->text(), "Eingang");
  EXPECT_EQ(input->EqualsLabel->geometry(), QRect(128, 10, 8, 20));
  EXPECT_EQ(input->palette().color(QPalette::Window), QColor(0xDC, 0xED, 0xFE));
  EXPECT_TRUE(input->autoFillBackground());
  auto* position = row<TEEEIntPaar>(kDisp, kPosition);
  EXPECT_EQ(position->Label0->text(), "Position");
  EXPECT_EQ(position->Label1->text(), "X =");
  EXPECT_EQ(position->Label2->text(), "Y =");
  EXPECT_EQ(position->Edit1->geometry(), QRect(195, 7, 50, 20));
  EXPECT_EQ(position->Edit2->geometry(), QRect(310, 7, 50, 20));
  EXPECT_EQ(row<TEEEIntPaar>(kDisp, kSize)->Label0->text(), QString::fromUtf8("Abmaße"));
  EXPECT_EQ(row<TEEEIntPaar>(kDisp, kSize)->Label2->text(), QString::fromUtf8("Höhe"));
  auto* font = row<TEEEFont>(kDisp, kFont);
  EXPECT_EQ(font->NameEdit->geometry(), QRect(140, 7, 90, 20));
  EXPECT_EQ(font->SizeEdit->geometry(), QRect(235, 7, 35, 20));
  EXPECT_EQ(font->Swatch->geometry(), QRect(275, 8, 52, 26));
  EXPECT_EQ(font->ArrowButton->geometry(), QRect(332, 7, 28, 28));
  auto* back = row<TEEEFarbe>(kDisp, kBack);
  EXPECT_EQ(back->Label->text(), "Hintergrundfarbe");
  EXPECT_EQ(back->Swatch->geometry(), QRect(235, 8, 92, 26));
  EXPECT_EQ(row<TEEEFarbe>(kDisp, kFrameColor)->Label->text(), "Rahmenfarbe");
  EXPECT_EQ(row<TEEEIntFeld>(kDisp, kFrameWidth)->Label->text(), "Rahmenbreite");
  auto* description = row<TEEEBeschreibung>(kDisp, kDescription);
  // The description row is disabled, so its text cannot be edited.
  EXPECT_FALSE(description->isEnabled());
  EXPECT_EQ(description->Memo->geometry(), QRect(6, 10, 360, 130));
  EXPECT_TRUE(description->Memo->toPlainText().startsWith("Zeigt Zahlenwert numerisch an"));
  EXPECT_TRUE(description->Memo->toPlainText().endsWith(QString::fromUtf8("zur Anzeige \"13,3\"")));
}

TEST_F(TPropertyPanelTest, recorderListingHasItsRowsAndCommitsToTheRecorder) {
  constexpr int kRec = TPXFileRec::kKindNumber;
  struct Expect {
    const char* kind;
    int top;
    int height;
  };
  // The same sums hold here: the description is 220 high from 366, so the last Linie stands at
  // 586.
  const Expect kRows[] = {
      {"TEEETitel", 0, 40},           {"TEEELinie", 40, 1},        {"TEEEZeichenUAuswahl", 41, 40},
      {"TEEEEingangUAuswahl", 81, 40}, {"TEEELinie", 121, 1},       {"TEEEIntPaar", 122, 40},
      {"TEEEIntPaar", 162, 40},       {"TEEELinie", 202, 1},       {"TEEEDateiauswahl", 203, 40},
      {"TEEELinie", 243, 1},          {"TEEEAuswahlFeld", 244, 40}, {"TEEEAuswahlFeld", 284, 40},
      {"TEEELinie", 324, 1},          {"TEEEAuswahlFeld", 325, 40}, {"TEEELinie", 365, 1},
      {"TEEEBeschreibung", 366, 220}, {"TEEELinie", 586, 1},
  };
  ASSERT_NE(registry->ListingAt(kRec), nullptr);
  const auto& rows = registry->ListingAt(kRec)->Rows;
  ASSERT_EQ(rows.size(), std::size(kRows));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(rows[i]->metaObject()->className(), kRows[i].kind);
    EXPECT_EQ(rows[i]->geometry(), QRect(0, kRows[i].top, 380, kRows[i].height));
  }
  EXPECT_EQ(row<TEEETitel>(kRec, 0)->Label->text(), "Dateirekorder");
  EXPECT_EQ(row<TEEEZeichenUAuswahl>(kRec, 2)->Label->text(), "Name");
  EXPECT_EQ(row<TEEEZeichenUAuswahl>(kRec, 2)->CheckBox->text(), "Zeigen");
  EXPECT_EQ(row<TEEEEingangUAuswahl>(kRec, 3)->Label->text(), "Eingang");
  EXPECT_EQ(row<TEEEEingangUAuswahl>(kRec, 3)->CheckBox->text(), "Zeigen");
  EXPECT_EQ(row<TEEEDateiauswahl>(kRec, 8)->Label->text(), "Dateiname");
  // The recorder's three flag rows at 10, 11 and 13, each a label and a check box caption.
  const char* const kFlags[][2] = {{"Nummerierung", "Aufzeichnen"},
                                   {"Zeitstempel", "Aufzeichnen"},
                                   {"Dateiformat", "csv-kompatibel"}};
  const int kFlagRows[] = {10, 11, 13};
  for (int i = 0; i < 3; ++i) {
    auto* flag = row<TEEEAuswahlFeld>(kRec, kFlagRows[i]);
    EXPECT_EQ(flag->Label->text(), kFlags[i][0]);
    EXPECT_EQ(flag->CheckBox->text(), kFlags[i][1]);
    // The check box is at least as wide as its size hint, so the caption is never cut.
    EXPECT_GE(flag->CheckBox->width(), flag->CheckBox->sizeHint().width()) << "the caption is read whole";
    EXPECT_EQ(flag->CheckBox->pos(), QPoint(145, 9));
  }
  auto* description = row<TEEEBeschreibung>(kRec, 15);
  // 210 is the row height 220 less the 10 pixels the memo starts below the row's top.
  EXPECT_EQ(description->Memo->height(), 210);
  const QString text = description->Memo->toPlainText();
  EXPECT_TRUE(text.startsWith("Schreibt eingehende numerische Werte in Datei. Optional"));
  EXPECT_TRUE(text.contains(QString::fromUtf8("nach \"Werte zurücksetzen\" wird die Datei überschrieben.")));
  EXPECT_TRUE(text.endsWith("beim Öffnen der Datei mit Tabellenkalkulationen."));
  // The description source separates these two sentences by a lone CR.
  EXPECT_TRUE(FileRecDescription().contains(QString::fromUtf8("angehängt.\rDie Option \"csv-kompatibel\"")));

  auto* rec = new TPXFileRec(sheet);
  rec->show();
  registry->ShowListing(rec);
  // A new recorder shows its defaults: name "Rekorder", shown; 100 in the size row; file
  // "record.dat".
  EXPECT_EQ(row<TEEEZeichenUAuswahl>(kRec, 2)->Edit->text(), "Rekorder");
  EXPECT_TRUE(row<TEEEZeichenUAuswahl>(kRec, 2)->CheckBox->isChecked());
  EXPECT_EQ(row<TEEEIntPaar>(kRec, 6)->Edit1->text(), "100");
  EXPECT_EQ(row<TEEEDateiauswahl>(kRec, 8)->Edit->text(), "record.dat");
  EXPECT_TRUE(row<TEEEAuswahlFeld>(kRec, 10)->CheckBox->isChecked());
  EXPECT_FALSE(row<TEEEAuswahlFeld>(kRec, 13)->CheckBox->isChecked());

  // Check boxes commit on the click, without Enter.
  QTest::mouseClick(row<TEEEAuswahlFeld>(kRec, 13)->CheckBox, Qt::LeftButton);
  EXPECT_TRUE(rec->CsvFile);
  QTest::mouseClick(row<TEEEAuswahlFeld>(kRec, 10)->CheckBox, Qt::LeftButton);
  EXPECT_FALSE(rec->Ordinal);
  QTest::mouseClick(row<TEEEZeichenUAuswahl>(kRec, 2)->CheckBox, Qt::LeftButton);
  // Unchecking "Zeigen" also empties the name label at once.
  EXPECT_FALSE(rec->ShowDenom);
  EXPECT_EQ(rec->NameLabel->text(), "");
  // The file name commits on Enter and also reaches the recorder's file label.
  typeInto(row<TEEEDateiauswahl>(kRec, 8)->Edit, "messung.csv");
  enter(row<TEEEDateiauswahl>(kRec, 8)->Edit);
  EXPECT_EQ(rec->FileName, "messung.csv");
  EXPECT_EQ(rec->FileLabel->text(), "messung.csv");

  panel->resize(400, 700);
  QApplication::processEvents();
  // The image is saved for viewing; only whether saving succeeded is checked.
  EXPECT_TRUE(form->grab().toImage().save(QStringLiteral("/tmp/pultora-filerec-props.png")));
}

// The listings of the gauge, remote label, string sender, push button and
// LED: row kinds in order, their captions and where they stand.
TEST_F(TPropertyPanelTest, everyInstrumentListingHasItsRowsInOrder) {
  struct Row {
    const char* kind;
    const char* caption;  // the first label, check box caption after "|"
  };
  struct Listing {
    int kind;
    std::vector<Row> rows;
    int descriptionHeight;
    const char* description;
  };
  const Row line{"TEEELinie", ""};
  const Row position{"TEEEIntPaar", "Position"};
  const Row size{"TEEEIntPaar", "Abmaße"};
  const Row frameColour{"TEEEFarbe", "Rahmenfarbe"};
  const Row frameWidth{"TEEEIntFeld", "Rahmenbreite"};
  const Row description{"TEEEBeschreibung", ""};
  // Kinds 1, 5, 6, 8 and 9 with their rows, description heights and description texts.
  const Listing kListings[] = {
      {1,
       {{"TEEETitel", "Analoganzeige horizontal"}, line, {"TEEEZeichenUAuswahl", "Name|Zeigen"},
        {"TEEEEingangUAuswahl", "Eingang|Zeigen"}, {"TEEEZeichenUAuswahl", "Einheit|Zeigen"}, line,
        {"TEEEAuswahlFeld", "Skalenbeschriftung|Zeigen"}, {"TEEEIntFeld", "Nachkommastellen"}, line, position, size,
        line, {"TEEERealPaar", "Skalenbereich"}, line, {"TEEEIntDoppel", "Teilung"},
        {"TEEERealDoppel", "Skalenstärke"}, line, {"TEEEFarbe", "Zeigerfarbe"}, {"TEEEFarbe", "Skalenfarbe"},
        {"TEEEFarbe", "Hintergrundfarbe"}, {"TEEEFarbe", "Skalenhintergrund"}, frameColour, frameWidth, line,
        description, line},
       140,
       "Zeigt Zahlenwert, der sich aus der in Eingang definierten Berechnungsvorschrift bestimmt, auf einer "
       "Analogskala an. Eingangswerte müssen als Zahlenwert (\"F\") formatiert sein \r\nBsp: Eingang \"#5\" "
       "führt mit Befehl \"#5F12;\" zur Darstellung des Wertes \"12\" auf der Skala."},
      {5,
       {{"TEEETitel", "Fernanzeige"}, line, {"TEEEZeichenfeld", "Name"}, {"TEEEEingang", "Signaleingang"}, line,
        position, size, line, line, {"TEEEFont", "Schriftart"}, {"TEEEFarbe", "Hintergrundfarbe"}, frameColour,
        frameWidth, line, description, line},
       100,
       "Zeigt Zeichenfolge (\"S\") an, die über den in Signaleingang definierten Kanal eingeht.\r\nBsp: Mit "
       "Eingang \"#5\" erscheint die Anzeige \"Eins\" beim Befehl \"#5SEins;\""},
      {6,
       {{"TEEETitel", "Zeichenausgabe"}, line, {"TEEEZeichenUAuswahl", "Name|Zeigen"},
        {"TEEEAusgangUAuswahl", "Signalausgang|Zeigen"}, line, position, size, line, {"TEEEFont", "Schriftart"},
        {"TEEEFarbe", "Hintergrundfarbe"}, {"TEEEFarbe", "Farbe Schriftfeld"}, frameColour, frameWidth, line,
        description, line},
       120,
       "Sendet beliebige im Textfeld eingegebene Zeichenfolge an den in Signalausgang angegebenen Kanal.\r\nBsp: "
       "Zeichenfolge \"Test12\" und Ausgang \"#5\" resultiert in Ausgabe \"#5STest12;\""},
      {8,
       {{"TEEETitel", "Taster"}, line, {"TEEEZeichenUAuswahl", "Name|Zeigen"},
        {"TEEEAusgangUAuswahl", "Signalausgang|Zeigen"}, line, position, size, line,
        {"TEEEAuswahlFeld", "Ein-Aus-Signal|Aktiv"}, line, {"TEEEFont", "Schriftart"}, frameColour, frameWidth,
        line, description, line},
       140,
       "Sendet beim Drücken des Tasters den Wert 1 als Zahlenwert (\"F\"). Im Modus \"Ein-Aus-Signal\" wird beim "
       "Durchdrücken des Tasters der Wert 1 und beim Loslassen der Wert 0 gesendet.\r\nBsp: Mit Ausgang \"#5\" "
       "erzeugt ein Drücken den Befehl \"#5F1;\""},
      {9,
       {{"TEEETitel", "LED-Anzeige"}, line, {"TEEEZeichenUAuswahl", "Name|Zeigen"},
        {"TEEEEingangUAuswahl", "Eingang|Zeigen"}, line, position, size, line, {"TEEEFarbe", "Leuchtfarbe"}, line,
        {"TEEEFont", "Schriftart"}, frameColour, frameWidth, line, description, line},
       120,
       "Einzelne LED. Leuchtet bei Eingangswerten größer 0,5 und ist sonst dunkel. Beispiel bei Eingang #5: #5F1; "
       "bringt LED zum Leuchten, #5F0; schaltet LED aus. Anzeige wird direkt übernommen und sollte daher nicht "
       "übertrieben oft aktualisiert werden."},
  };
  for (const Listing& l : kListings) {
    SCOPED_TRACE(l.kind);
    TEEListing* listing = registry->ListingAt(l.kind);
    ASSERT_NE(listing, nullptr);
    ASSERT_EQ(listing->Rows.size(), l.rows.size());
    // top adds up as the rows go: 1 for a Linie, the listing's own height for the description and
    // 40 for any other row.
    int top = 0;
    for (std::size_t i = 0; i < l.rows.size(); ++i) {
      SCOPED_TRACE(i);
      TEEEintrag* r = listing->Rows[i];
      EXPECT_STREQ(r->metaObject()->className(), l.rows[i].kind);
      const int height = std::string_view(l.rows[i].kind) == "TEEELinie"          ? 1
                         : std::string_view(l.rows[i].kind) == "TEEEBeschreibung" ? l.descriptionHeight
                                                                                  : 40;
      EXPECT_EQ(r->geometry(), QRect(0, top, 380, height));
      top += height;
      const QString caption = QString::fromUtf8(l.rows[i].caption);
      if (caption.isEmpty()) continue;
      // "Name|Zeigen" splits into "Name" and "Zeigen"; with no "|" the second part is empty, and
      // no check box is checked.
      const QString first = caption.section('|', 0, 0);
      const QString check = caption.section('|', 1, 1);
      QStringList labels;
      // Any label in the row may carry the caption, so all of them are collected.
      for (QLabel* label : r->findChildren<QLabel*>()) labels << label->text();
      EXPECT_TRUE(labels.contains(first)) << labels.join(',').toStdString();
      if (!check.isEmpty()) {
        auto* box = r->findChild<QCheckBox*>();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), check);
      }
    }
    // Every listing here ends with its description and a closing Linie, so the description is the
    // row before last.
    auto* memo = listing->Rows[listing->Rows.size() - 2]->findChild<QPlainTextEdit*>();
    ASSERT_NE(memo, nullptr);
    // Compared as the same control shows the literal, line break included.
    QPlainTextEdit expected;
    expected.setPlainText(QString::fromUtf8(l.description));
    EXPECT_EQ(memo->toPlainText(), expected.toPlainText());
  }
  // The input and output rows stand on their blue-grey ground.
  for (const auto& [kind, index] : {std::pair{1, 3}, std::pair{5, 3}, std::pair{6, 3}, std::pair{8, 3}, std::pair{9, 3}}) {
    TEEEintrag* r = registry->ListingAt(kind)->Rows[static_cast<std::size_t>(index)];
    EXPECT_TRUE(r->autoFillBackground()) << kind;
    EXPECT_EQ(r->palette().color(QPalette::Window), QColor(0xDC, 0xED, 0xFE)) << kind;
  }
}

TEST_F(TPropertyPanelTest, gaugeRowsReachTheGauge) {
  auto* g = static_cast<TPXAnalogDisp*>(CreateAnalogDisp(sheet));
  g->show();
  registry->ShowListing(g);
  // Row 12 is the gauge's scale range, a real pair.
  auto* range = row<TEEERealPaar>(1, 12);
  ASSERT_NE(range, nullptr);
  EXPECT_EQ(range->Edit2->text(), "100");
  typeInto(range->Edit1, "-1,5");
  enter(range->Edit1);
  EXPECT_EQ(g->GetMinScale(), -1.5);
  auto* divisions = row<TEEEIntDoppel>(1, 14);
  ASSERT_NE(divisions, nullptr);
  typeInto(divisions->Edit1, "10");
  enter(divisions->Edit1);
  EXPECT_EQ(g->GetSpacing(), 10);
  // 10 divisions give 11 scale labels, one at each end and at each division.
  EXPECT_EQ(g->ScaleLabels.size(), 11u);
  typeInto(divisions->Edit1, "5000");
  enter(divisions->Edit1);
  // 5000 is more than kMaxSpacing; the gauge stores the bound, and the field reloads it as "1000".
  EXPECT_EQ(g->GetSpacing(), TPXAnalogDisp::kMaxSpacing);
  EXPECT_EQ(divisions->Edit1->text(), "1000") << "a bounded entry shows the bound it got";
  auto* thickness = row<TEEERealDoppel>(1, 15);
  ASSERT_NE(thickness, nullptr);
  typeInto(thickness->Edit2, "0.5");
  enter(thickness->Edit2);
  EXPECT_EQ(g->GetSubThickness(), 0.5);
  auto* labels = row<TEEEAuswahlFeld>(1, 6);
  ASSERT_NE(labels, nullptr);
  // The press lands 5 pixels from the box's left edge, at the check mark, not on the caption.
  QTest::mouseClick(labels->CheckBox, Qt::LeftButton, {}, QPoint(5, labels->CheckBox->height() / 2));
  EXPECT_TRUE(g->ScaleLabeling);
}

// The platform's font size is 0 in the row as in the file.
TEST_F(TPropertyPanelTest, fontSizeZeroStaysZero) {
  auto* led = static_cast<TPXled*>(CreateLed(sheet));
  led->show();
  registry->ShowListing(led);
  // Row 10 of the LED's listing is the font row.
  auto* font = row<TEEEFont>(9, 10);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->SizeEdit->text(), "0");
  EXPECT_EQ(font->NameEdit->text(), "default");
  typeInto(font->NameEdit, "Serif");
  enter(font->NameEdit);
  // Changing the name leaves size 0 and the colour as they were loaded.
  EXPECT_EQ(led->GetFont().Size, 0);
  EXPECT_EQ(led->GetFont().Name, "Serif");
  EXPECT_EQ(led->GetFont().Color, 0x808080u);
}

TEST_F(TPropertyPanelTest, showListingFillsTheRowsFromTheInstrument) {
  TPXNumericDisp* d = addDisplay();
  d->SetDenom("Temp");
  d->SetSource("#5+1");
  d->SetUnit("V");
  d->SetShowSource(true);
  d->SetLeft(30);
  d->SetTop(40);
  d->SetDecimal(3);
  d->SetFixedDecimal(true);
  // The colour shows as "$" and eight hexadecimal digits, in the same order as the stored number.
  d->SetBckGndColor(0x0007F113);
  registry->ShowListing(d);

  EXPECT_FALSE(panel->isHidden());
  EXPECT_FALSE(registry->ListingAt(kDisp)->Box->isHidden());
  EXPECT_EQ(registry->BoundElement, d);
  EXPECT_EQ(row<TEEEZeichenUAuswahl>(kDisp, kName)->Edit->text(), "Temp");
  EXPECT_FALSE(row<TEEEZeichenUAuswahl>(kDisp, kName)->CheckBox->isChecked());
  EXPECT_EQ(row<TEEEEingangUAuswahl>(kDisp, kInput)->Edit->text(), "#5+1");
  EXPECT_TRUE(row<TEEEEingangUAuswahl>(kDisp, kInput)->CheckBox->isChecked());
  EXPECT_EQ(row<TEEEZeichenUAuswahl>(kDisp, kUnit)->Edit->text(), "V");
  EXPECT_EQ(row<TEEEIntPaar>(kDisp, kPosition)->Edit1->text(), "30");
  EXPECT_EQ(row<TEEEIntPaar>(kDisp, kPosition)->Edit2->text(), "40");
  // 200 by 50 is a new display's size; the frame colour, frame width 6 and font size 16 below are
  // its other defaults.
  EXPECT_EQ(row<TEEEIntPaar>(kDisp, kSize)->Edit1->text(), "200");
  EXPECT_EQ(row<TEEEIntPaar>(kDisp, kSize)->Edit2->text(), "50");
  EXPECT_EQ(row<TEEEIntFeld>(kDisp, kDecimal)->Edit->text(), "3");
  EXPECT_TRUE(row<TEEEAuswahlFeld>(kDisp, kFixed)->CheckBox->isChecked());
  EXPECT_EQ(row<TEEEFarbe>(kDisp, kBack)->Edit->text(), "$0007F113");
  EXPECT_EQ(row<TEEEFarbe>(kDisp, kBack)->Swatch->Color(), 0x0007F113u);
  EXPECT_EQ(row<TEEEFarbe>(kDisp, kFrameColor)->Edit->text(), "$00C0C0C0");
  EXPECT_EQ(row<TEEEIntFeld>(kDisp, kFrameWidth)->Edit->text(), "6");
  EXPECT_EQ(row<TEEEFont>(kDisp, kFont)->SizeEdit->text(), "16");
}

TEST_F(TPropertyPanelTest, secondDisplayOfTheClassGetsTheChangeAlone) {
  TPXNumericDisp* first = addDisplay();
  TPXNumericDisp* second = addDisplay();
  first->SetDenom("Eins");
  second->SetDenom("Zwei");
  registry->ShowListing(first);
  registry->ShowListing(second);
  auto* name = row<TEEEZeichenUAuswahl>(kDisp, kName);
  // The rows show the instrument shown last.
  EXPECT_EQ(name->Edit->text(), "Zwei");
  typeInto(name->Edit, "Drei");
  enter(name->Edit);
  // The commit goes only to the bound instrument, not to the first display of the same class.
  EXPECT_EQ(second->Denom, "Drei");
  EXPECT_EQ(first->Denom, "Eins");
}

TEST_F(TPropertyPanelTest, kindWithoutListingShowsTheMessageAndAnEmptyPanel) {
  TPXNumericDisp* d = addDisplay();
  registry->ShowListing(d);
  auto* other = new TTestElement(sheet);
  registry->ShowListing(other);
  ASSERT_EQ(messages.size(), 1u);
  // The message appears once for the kind without listing. The panel stays shown but empty, with
  // the other listing's box hidden.
  EXPECT_EQ(messages[0], "EEInit in Unit uInit nicht aufgerufen!");
  EXPECT_FALSE(panel->isHidden());
  EXPECT_TRUE(registry->ListingAt(kDisp)->Box->isHidden());
  // CurrentIndex follows the requested kind even when it has no listing.
  EXPECT_EQ(registry->CurrentIndex, TTestElement::kKind);
  registry->HideListing();
  EXPECT_TRUE(panel->isHidden());
}

TEST_F(TPropertyPanelTest, typedNameIsCommittedByHideListing) {
  TPXNumericDisp* d = addDisplay();
  registry->ShowListing(d);
  auto* name = row<TEEEZeichenUAuswahl>(kDisp, kName);
  typeInto(name->Edit, "Neu");
  // Typing alone does not commit; the setter has not run yet.
  EXPECT_EQ(d->Denom, "");
  registry->HideListing();
  EXPECT_EQ(d->Denom, "Neu");
  EXPECT_TRUE(panel->isHidden());
  // Hiding the listing keeps the binding.
  EXPECT_EQ(registry->BoundElement, d);
}

TEST_F(TPropertyPanelTest, typedNameIsCommittedByHideListingInAnInactiveWindow) {
  TPXNumericDisp* d = addDisplay();
  registry->ShowListing(d);
  auto* name = row<TEEEZeichenUAuswahl>(kDisp, kName);
  typeInto(name->Edit, "Still");
  QWidget other;
  other.show();
  QApplication::setActiveWindow(&other);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  // Switching to another window does not commit the typed name.
  EXPECT_EQ(d->Denom, "");  // leaving the window is not the end of editing
  registry->HideListing();
  EXPECT_EQ(d->Denom, "Still");
}

TEST_F(TPropertyPanelTest, typedNameStaysWithItsInstrumentWhenAnotherIsShown) {
  TPXNumericDisp* first = addDisplay();
  TPXNumericDisp* second = addDisplay();
  registry->ShowListing(first);
  typeInto(row<TEEEZeichenUAuswahl>(kDisp, kName)->Edit, "Erst");
  registry->ShowListing(second);
  // Showing another instrument first commits the pending text to the one it was typed for, then
  // loads the new one.
  EXPECT_EQ(first->Denom, "Erst");
  EXPECT_EQ(second->Denom, "");
  EXPECT_EQ(row<TEEEZeichenUAuswahl>(kDisp, kName)->Edit->text(), "");
}

TEST_F(TPropertyPanelTest, deletedBoundInstrumentIsNeverWrittenTo) {
  TPXNumericDisp* gone = addDisplay();
  TPXNumericDisp* stays = addDisplay();
  stays->SetDenom("Bleibt");
  registry->ShowListing(gone);
  typeInto(row<TEEEZeichenUAuswahl>(kDisp, kName)->Edit, "Weg");
  delete gone;
  // Deleting the bound instrument clears the binding, so the pending text has nowhere to go and is
  // not written anywhere.
  EXPECT_EQ(registry->BoundElement, nullptr);
  registry->HideListing();
  EXPECT_TRUE(panel->isHidden());
  EXPECT_EQ(stays->Denom, "Bleibt");
  registry->ShowListing(stays);
  EXPECT_EQ(row<TEEEZeichenUAuswahl>(kDisp, kName)->Edit->text(), "Bleibt");
}

TEST_F(TPropertyPanelTest, focusMovingToAnotherRowCommits) {
  TPXNumericDisp* d = addDisplay();
  registry->ShowListing(d);
  typeInto(row<TEEEZeichenUAuswahl>(kDisp, kUnit)->Edit, "mV");
  EXPECT_EQ(d->Unit, "");
  // Moving focus into another row's field commits the field being left.
  QTest::mouseClick(row<TEEEIntFeld>(kDisp, kDecimal)->Edit, Qt::LeftButton);
  EXPECT_EQ(d->Unit, "mV");
}

TEST_F(TPropertyPanelTest, pressOnAControlWithoutFocusCommits) {
  TPXNumericDisp* d = addDisplay();
  registry->ShowListing(d);
  auto* unit = row<TEEEZeichenUAuswahl>(kDisp, kUnit);
  typeInto(unit->Edit, "A");
  QTest::mouseClick(picture, Qt::LeftButton);
  // Pressing the picture leaves focus in the field, yet the typed unit is still committed.
  EXPECT_TRUE(unit->Edit->hasFocus());
  EXPECT_EQ(d->Unit, "A");
}

TEST_F(TPropertyPanelTest, showCheckBoxChangesTheCaptionAtOnce) {
  TPXNumericDisp* d = addDisplay();
  d->SetDenom("Temp");
  registry->ShowListing(d);
  auto* name = row<TEEEZeichenUAuswahl>(kDisp, kName);
  QTest::mouseClick(name->CheckBox, Qt::LeftButton);
  EXPECT_TRUE(d->ShowName);
  // The name label follows the check box immediately, with "=" after the name.
  EXPECT_EQ(Shown(d, "NameLabel"), "Temp=");
  QTest::mouseClick(row<TEEEEingangUAuswahl>(kDisp, kInput)->CheckBox, Qt::LeftButton);
  EXPECT_TRUE(d->ShowSource);
}

TEST_F(TPropertyPanelTest, loadingAFlagCallsNoSetter) {
  TPXNumericDisp* first = addDisplay();
  TPXNumericDisp* second = addDisplay();
  second->SetFixedDecimal(true);
  second->SetShowUnit(true);
  registry->ShowListing(second);
  registry->ShowListing(first);
  // Showing the first display's unchecked boxes must not switch its flags
  // on or off through the handlers.
  EXPECT_FALSE(first->FixedDecimal);
  EXPECT_TRUE(second->FixedDecimal);
  EXPECT_TRUE(second->ShowUnit);
  QTest::mouseClick(row<TEEEAuswahlFeld>(kDisp, kFixed)->CheckBox, Qt::LeftButton);
  EXPECT_TRUE(first->FixedDecimal);
}

TEST_F(TPropertyPanelTest, intPaarWritesOnlyValidDigitsOfTheReportingField) {
  TPXNumericDisp* d = addDisplay();
  d->SetLeft(20);
  d->SetTop(30);
  registry->ShowListing(d);
  auto* position = row<TEEEIntPaar>(kDisp, kPosition);

  typeInto(position->Edit1, "-5");
  enter(position->Edit1);
  EXPECT_EQ(d->GetLeft(), 20);
  // A negative position is refused: nothing is stored, and the field reloads the stored 20.
  EXPECT_EQ(position->Edit1->text(), "20") << "a refused entry snaps back";

  // Only the field that commits is read; the "x" left in Edit2 is replaced by the reload with 30.
  typeInto(position->Edit2, "x");  // the other field's text is not read
  typeInto(position->Edit1, "35");
  enter(position->Edit1);
  EXPECT_EQ(d->GetLeft(), 35);
  EXPECT_EQ(d->GetTop(), 30);
  EXPECT_EQ(position->Edit2->text(), "30");

  // Leading zeros are accepted, and the reload shows the stored number without them.
  typeInto(position->Edit2, "007");
  enter(position->Edit2);
  EXPECT_EQ(d->GetTop(), 7);
  EXPECT_EQ(position->Edit2->text(), "7");
}

TEST_F(TPropertyPanelTest, intFeldRejectsATrailingBlankAndReloadsAValidValue) {
  TPXNumericDisp* d = addDisplay();
  registry->ShowListing(d);
  auto* decimal = row<TEEEIntFeld>(kDisp, kDecimal);
  typeInto(decimal->Edit, "12 ");
  enter(decimal->Edit);
  // The trailing blank makes "12 " invalid, so the display keeps its Decimal of 2.
  EXPECT_EQ(d->Decimal, 2);
  EXPECT_EQ(decimal->Edit->text(), "2");
  typeInto(decimal->Edit, "004");
  enter(decimal->Edit);
  EXPECT_EQ(d->Decimal, 4);
  EXPECT_EQ(decimal->Edit->text(), "4");
}

TEST_F(TPropertyPanelTest, farbeTakesDecimalAndHexTextAndShowsTheColourText) {
  TPXNumericDisp* d = addDisplay();
  registry->ShowListing(d);
  auto* back = row<TEEEFarbe>(kDisp, kBack);
  // Decimal text is taken as a number, so 255 becomes 0x000000FF; the field, swatch and dialog
  // colour all show it.
  typeInto(back->Edit, "255");
  enter(back->Edit);
  EXPECT_EQ(d->GetBckGndColor(), 0x000000FFu);
  EXPECT_EQ(back->Edit->text(), "$000000FF");
  EXPECT_EQ(back->Swatch->Color(), 0x000000FFu);
  EXPECT_EQ(back->DialogColor(), 0x000000FFu);
  // A second load shows the same text, so the stored colour is what the field shows.
  registry->ShowListing(d);
  EXPECT_EQ(back->Edit->text(), "$000000FF");

  typeInto(back->Edit, "$00FF00");
  enter(back->Edit);
  EXPECT_EQ(d->GetBckGndColor(), 0x0000FF00u);
  // "rot" is not a number: the colour stays, and the field reloads the stored value.
  typeInto(back->Edit, "rot");
  enter(back->Edit);
  EXPECT_EQ(d->GetBckGndColor(), 0x0000FF00u);
  EXPECT_EQ(back->Swatch->Color(), 0x0000FF00u);
  EXPECT_EQ(back->Edit->text(), "$0000FF00");
}

TEST_F(TPropertyPanelTest, farbeDialogFromArrowOrSwatchCommitsItsColour) {
  TPXNumericDisp* d = addDisplay();
  d->SetFrameColor(0x00123456);
  registry->ShowListing(d);
  auto* frame = row<TEEEFarbe>(kDisp, kFrameColor);

  colorAnswer = QColor(0, 255, 0);
  // The arrow opens the dialog with the stored colour; the answer is committed and reloaded.
  QTest::mouseClick(frame->ArrowButton, Qt::LeftButton);
  ASSERT_EQ(colorRequests.size(), 1u);
  EXPECT_EQ(colorRequests[0], ToQColor(0x00123456));
  EXPECT_EQ(d->FrameColor, 0x0000FF00u);
  EXPECT_EQ(frame->Edit->text(), "$0000FF00");
  EXPECT_EQ(frame->Swatch->Color(), 0x0000FF00u);

  // With no answer the dialog returns the colour it opened with, so the stored colour stays.
  colorAnswer.reset();  // cancelled: the dialog keeps what it opened with
  QTest::mouseClick(frame->Swatch, Qt::LeftButton);
  ASSERT_EQ(colorRequests.size(), 2u);
  EXPECT_EQ(colorRequests[1], QColor(0, 255, 0));
  EXPECT_EQ(d->FrameColor, 0x0000FF00u);
}

TEST_F(TPropertyPanelTest, fontSizeLetterRestoresTheSizeAndStillAppliesTheName) {
  TPXNumericDisp* d = addDisplay();
  registry->ShowListing(d);
  auto* font = row<TEEEFont>(kDisp, kFont);
  // The size field holds a letter when Enter goes to the name field. The size reloads to 16 while
  // the name is still applied.
  typeInto(font->SizeEdit, "g");
  typeInto(font->NameEdit, "Courier");
  enter(font->NameEdit);
  EXPECT_EQ(font->SizeEdit->text(), "16");
  EXPECT_EQ(d->GetFont().Name, "Courier");
  EXPECT_EQ(d->GetFont().Size, 16);

  typeInto(font->SizeEdit, "20");
  enter(font->SizeEdit);
  EXPECT_EQ(d->GetFont().Size, 20);
  EXPECT_EQ(d->GetFont().Name, "Courier");
}

TEST_F(TPropertyPanelTest, fontDialogsApplyNameSizeStyleAndColour) {
  TPXNumericDisp* d = addDisplay();
  TPXFont start = d->GetFont();
  start.Color = 0x00112233;
  d->SetFont(start);
  registry->ShowListing(d);
  auto* font = row<TEEEFont>(kDisp, kFont);
  EXPECT_EQ(font->Swatch->Color(), 0x00112233u);

  QFont chosen(QStringLiteral("Serif"), 22);
  chosen.setBold(true);
  fontAnswer = chosen;
  QTest::mouseClick(font->ArrowButton, Qt::LeftButton);
  ASSERT_EQ(fontRequests.size(), 1u);
  // The dialog opens with the instrument's font, at point size 16.
  EXPECT_EQ(fontRequests[0].pointSize(), 16);
  TPXFont now = d->GetFont();
  EXPECT_EQ(now.Name, "Serif");
  EXPECT_EQ(now.Size, 22);
  EXPECT_TRUE(now.Bold);
  // The font dialog changes name, size and style but keeps the stored colour.
  EXPECT_EQ(now.Color, 0x00112233u);
  EXPECT_EQ(font->NameEdit->text(), "Serif");
  EXPECT_EQ(font->SizeEdit->text(), "22");

  colorAnswer = QColor(255, 0, 0);
  // The swatch opens the colour dialog and changes only the font colour. Red in the dialog is
  // stored with red in the low byte, 0x000000FF.
  QTest::mouseClick(font->Swatch, Qt::LeftButton);
  EXPECT_EQ(d->GetFont().Color, 0x000000FFu);
  EXPECT_EQ(d->GetFont().Size, 22);
  EXPECT_EQ(font->Swatch->Color(), 0x000000FFu);

  // A font with no family is stored and shown as "default".
  fontAnswer = QFont(QString(), 12);  // no family: becomes "default"
  QTest::mouseClick(font->ArrowButton, Qt::LeftButton);
  EXPECT_EQ(font->NameEdit->text(), "default");
  EXPECT_EQ(d->GetFont().Size, 12);
}

TEST_F(TPropertyPanelTest, fontSwatchShowsBlackForTheDefaultColour) {
  auto* d = addDisplay();
  TEEListing* listing = registry->CreateListing();
  // A listing under kind 0 for this test alone, holding one font row with a fixed binding.
  registry->Register(listing, 0);
  TEEBinding<TPXFont> binding;
  binding.Get = [](const TPXElement&, TPXFont& f) {
    f.Name = "Sans";
    f.Size = 9;
    f.Color = TEEEFont::kDefaultFontColor;
    return true;
  };
  auto* font = TEEEFont::AddRow(*registry, "Schriftart", binding);
  font->Load(*d);
  // The default font colour shows as a black swatch, while the dialog still receives
  // kDefaultFontColor.
  EXPECT_EQ(font->Swatch->Color(), 0u);
  EXPECT_EQ(font->DialogFont().Color, TEEEFont::kDefaultFontColor);
}

TEST_F(TPropertyPanelTest, frameWidthRowSetsAndReloads) {
  TPXNumericDisp* d = addDisplay();
  registry->ShowListing(d);
  auto* width = row<TEEEIntFeld>(kDisp, kFrameWidth);
  typeInto(width->Edit, "3");
  // Pressing the picture commits the typed width without Enter.
  QTest::mouseClick(picture, Qt::LeftButton);
  EXPECT_EQ(d->FrameWidth, 3);
  EXPECT_EQ(d->FramePenWidth(), 3);
}

// ---------------------------------------------------------------------------

TEST_F(TAllRowsTest, textRowsCommitOnEnterAndFocusLossAndShowWhatWasKept) {
  EXPECT_EQ(zeichen->Edit->text(), "start");
  EXPECT_EQ(eingang->Edit->text(), "start");
  EXPECT_EQ(eingang->Label->text(), "Signaleingang");
  typeInto(zeichen->Edit, "abcdefgh");
  enter(zeichen->Edit);
  // The row reloads after its commit, so it shows the cut "abcde", not what was typed.
  EXPECT_EQ(element->Text, "abcde");
  EXPECT_EQ(zeichen->Edit->text(), "abcde");
  typeInto(eingang->Edit, "#7");
  // The click into the other row's field is a focus loss, which commits "#7".
  QTest::mouseClick(zeichen->Edit, Qt::LeftButton);
  EXPECT_EQ(element->Text, "#7");
}

TEST_F(TAllRowsTest, ausgangRowHasItsCaptionsAndCommitsBoth) {
  EXPECT_EQ(ausgang->Label->text(), "Signalausgang");
  EXPECT_EQ(ausgang->ArrowLabel->text(), "=>");
  EXPECT_EQ(ausgang->ArrowLabel->geometry(), QRect(118, 10, 12, 20));
  EXPECT_EQ(ausgang->CheckBox->text(), "Zeigen");
  typeInto(ausgang->Edit, "#13");
  enter(ausgang->Edit);
  EXPECT_EQ(element->Text, "#13");
  QTest::mouseClick(ausgang->CheckBox, Qt::LeftButton);
  EXPECT_TRUE(element->Flag);
  // The check box commits only the flag; the text stays as committed before.
  EXPECT_EQ(element->Text, "#13");
}

TEST_F(TAllRowsTest, realPaarAcceptsBothPointsAndRestoresOnLetters) {
  EXPECT_EQ(realPaar->Edit1->text(), "0,25");
  struct Case {
    const char* typed;
    double stored;
    const char* shown;
  };
  // The cases run in order on the same field: a point or comma is accepted, as is exponent
  // notation, and "abc" keeps the 2000 stored by the case before.
  constexpr Case kCases[] = {{"1,5", 1.5, "1,5"}, {"1.5", 1.5, "1,5"}, {"2e3", 2000, "2000"}, {"abc", 2000, "2000"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.typed);
    typeInto(realPaar->Edit1, c.typed);
    enter(realPaar->Edit1);
    EXPECT_DOUBLE_EQ(element->A, c.stored);
    EXPECT_EQ(realPaar->Edit1->text(), c.shown);
  }
  // Committing Edit1 leaves B as it was.
  EXPECT_DOUBLE_EQ(element->B, 4);
}

TEST_F(TAllRowsTest, realFeldRestoresInvalidTextAndNormalisesValidText) {
  typeInto(realFeld->Edit, "x1");
  enter(realFeld->Edit);
  EXPECT_EQ(realFeld->Edit->text(), "0,25");
  // Invalid text calls no setter at all.
  EXPECT_EQ(element->Sets, 0);
  typeInto(realFeld->Edit, "2.50");
  enter(realFeld->Edit);
  EXPECT_DOUBLE_EQ(element->A, 2.5);
  EXPECT_EQ(realFeld->Edit->text(), "2,5");
}

TEST_F(TAllRowsTest, doppelRowsWriteBothValidFieldsFromEither) {
  EXPECT_EQ(intDoppel->Edit1->text(), "1");
  EXPECT_EQ(intDoppel->Edit2->text(), "2");
  // Both fields are typed, and Enter in the second writes both valid values.
  typeInto(intDoppel->Edit1, "10");
  typeInto(intDoppel->Edit2, "20");
  enter(intDoppel->Edit2);
  EXPECT_EQ(element->I, 10);
  EXPECT_EQ(element->J, 20);

  // -1 is refused and reloads to the stored 10, while the valid "030" is stored as 30.
  typeInto(intDoppel->Edit1, "-1");
  typeInto(intDoppel->Edit2, "030");
  enter(intDoppel->Edit2);
  EXPECT_EQ(element->I, 10);
  EXPECT_EQ(element->J, 30);
  EXPECT_EQ(intDoppel->Edit1->text(), "10");
  EXPECT_EQ(intDoppel->Edit2->text(), "30");

  // Enter in the first field writes A. The invalid "zwei" is not written, and the field reloads
  // B's 4.
  typeInto(realDoppel->Edit1, "0,5");
  typeInto(realDoppel->Edit2, "zwei");
  enter(realDoppel->Edit1);
  EXPECT_DOUBLE_EQ(element->A, 0.5);
  EXPECT_DOUBLE_EQ(element->B, 4);
  EXPECT_EQ(realDoppel->Edit2->text(), "4");
}

TEST_F(TAllRowsTest, dateiauswahlStoresBareNameInsideTheProjectDirectory) {
  projectDir = "/tmp/Anlagen/";
  struct Case {
    const char* chosen;
    const char* stored;
  };
  // Only a file directly inside the project folder, matched with case, is stored as a bare name; a
  // subfolder or another folder keeps the full path.
  constexpr Case kCases[] = {
      {"/tmp/Anlagen/werte.txt", "werte.txt"},
      {"/tmp/anlagen/werte.txt", "/tmp/anlagen/werte.txt"},  // case matters
      {"/tmp/Anlagen/sub/werte.txt", "/tmp/Anlagen/sub/werte.txt"},
      {"/var/log/werte.txt", "/var/log/werte.txt"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.chosen);
    fileAnswer = QString::fromUtf8(c.chosen);
    QTest::mouseClick(datei->ArrowButton, Qt::LeftButton);
    EXPECT_EQ(element->File, c.stored);
    EXPECT_EQ(datei->Edit->text(), c.stored);
  }
  EXPECT_EQ(fileTitle, "Dateiname");
  // The dialog is titled with the row's caption and opens in the project folder.
  EXPECT_EQ(fileDirs.back(), "/tmp/Anlagen/");

  const int sets = element->Sets;
  // A cancelled dialog calls no setter and keeps the file.
  fileAnswer.reset();
  QTest::mouseClick(datei->ArrowButton, Qt::LeftButton);
  EXPECT_EQ(element->Sets, sets);
  EXPECT_EQ(element->File, "/var/log/werte.txt");

  typeInto(datei->Edit, "hand.txt");
  // Typed text is stored as it is, without the path rule.
  enter(datei->Edit);
  EXPECT_EQ(element->File, "hand.txt");
}

TEST_F(TAllRowsTest, dateiauswahlWithoutProjectOpensInTheStartDirectory) {
  fileAnswer = QStringLiteral("/srv/daten.csv");
  QTest::mouseClick(datei->ArrowButton, Qt::LeftButton);
  // With an empty project folder the dialog opens in the current directory.
  EXPECT_EQ(fileDirs.back(), QDir::currentPath());
  EXPECT_EQ(element->File, "/srv/daten.csv");
}

TEST_F(TAllRowsTest, rowsOfOneClassNeverWriteToAnotherClass) {
  TPXNumericDisp* d = addDisplay();
  // The rows of kind 7 are bound to a display of another class. The commit writes nothing to it
  // and nothing to the test element.
  registry->BoundElement = d;  // as if bound by mistake
  typeInto(zeichen->Edit, "fremd");
  enter(zeichen->Edit);
  EXPECT_EQ(d->Denom, "");
  EXPECT_EQ(element->Text, "start");
}

TEST_F(TPropertyPanelTest, beschreibungMovesTheNextRowByItsHeight) {
  TEEListing* listing = registry->CreateListing();
  registry->Register(listing, 0);
  TEEETitel::AddRow(*registry, "Oben");
  // Rows added here go to this listing: title, description and title.
  auto* text = TEEEBeschreibung::AddRow(*registry, 120, "Zeile eins\r\nZeile zwei");
  auto* below = TEEETitel::AddRow(*registry, "Unten");
  EXPECT_EQ(text->geometry(), QRect(0, 40, 380, 120));
  EXPECT_EQ(text->Memo->height(), 110) << "the text starts 10 pixels down and ends with its row";
  // The next row starts at 40+120 = 160, and NextY stands 40 below it at 200.
  EXPECT_EQ(below->y(), 160);
  EXPECT_EQ(registry->NextY, 200);
  EXPECT_FALSE(text->isEnabled());
  // CurrentIndex and CurrentBox are those of the listing being built.
  EXPECT_EQ(registry->CurrentIndex, 0);
  EXPECT_EQ(registry->CurrentBox, listing->Box);
}

TEST_F(TPropertyPanelTest, panelWithTheNumericDisplayListingLooksRight) {
  TPXNumericDisp* d = addDisplay();
  d->SetDenom("Temperatur");
  d->SetSource("#5+1");
  d->SetUnit("V");
  d->SetShowName(true);
  d->SetBckGndColor(0x00E0FFFF);
  registry->ShowListing(d);
  panel->resize(400, 700);
  QApplication::processEvents();
  const QImage image = form->grab().toImage();
  ASSERT_FALSE(image.isNull());
  EXPECT_TRUE(image.save(QStringLiteral("/tmp/pultora-props.png")));
  // The input row's colour and the swatch of the background colour show.
  auto* input = row<TEEEEingangUAuswahl>(kDisp, kInput);
  const QPoint inRow = input->mapTo(form, QPoint(5, 5));
  // A pixel inside the input row shows its ground colour.
  EXPECT_EQ(image.pixelColor(inRow), QColor(0xDC, 0xED, 0xFE));
  auto* back = row<TEEEFarbe>(kDisp, kBack);
  const QPoint inSwatch = back->Swatch->mapTo(form, QPoint(40, 12));
  // The stored 0x00E0FFFF shows with its low byte as red: red FF, green FF, blue E0.
  EXPECT_EQ(image.pixelColor(inSwatch), QColor(0xFF, 0xFF, 0xE0));
}

int main(int argc, char** argv) {
  // Without a platform already chosen, tests run offscreen, so no display is needed.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The application exists before any test, because every fixture builds widgets.
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

// ---------------------------------------------------------------------------
// Several instruments bound at once.

TEST_F(TPropertyPanelTest, mixedKindsShowTheSharedRowsAndACommitReachesAll) {
  TPXNumericDisp* d = addDisplay();
  auto* led = static_cast<TPXled*>(CreateLed(sheet));
  led->show();
  d->SetLeft(30);
  d->SetTop(40);
  led->SetLeft(30);
  led->SetTop(90);
  d->SetFrameColor(0x00123456);
  led->SetFrameColor(0x00654321);
  // Two kinds bound at once: the numeric display's listing is shown, limited to the rows both
  // kinds share.
  registry->ShowListing(std::vector<TPXElement*>{d, led});

  EXPECT_FALSE(registry->ListingAt(kDisp)->Box->isHidden());
  auto* position = row<TEEEIntPaar>(kDisp, kPosition);
  auto* frame = row<TEEEFarbe>(kDisp, kFrameColor);
  struct Shown {
    TEEEintrag* row;
    bool visible;
  };
  const Shown kRows[] = {{row<TEEEintrag>(kDisp, kTitle), true},    {position, true},
                         {row<TEEEintrag>(kDisp, kSize), true},     {row<TEEEintrag>(kDisp, kFont), true},
                         {frame, true},                             {row<TEEEintrag>(kDisp, kName), false},
                         {row<TEEEintrag>(kDisp, kDecimal), false}, {row<TEEEintrag>(kDisp, kBack), false},
                         {row<TEEEintrag>(kDisp, kDescription), false}};
  for (const Shown& s : kRows) {
    SCOPED_TRACE(s.row->Caption().toStdString());
    EXPECT_EQ(!s.row->isHidden(), s.visible);
  }
  // The title counts the marked instruments instead of naming a kind.
  EXPECT_EQ(row<TEEETitel>(kDisp, kTitle)->Label->text(), "2 Instrumente markiert");
  // Hidden rows leave no gap, so the frame colour row moves up.
  EXPECT_LT(frame->y(), 300) << "the shown rows close up";

  EXPECT_EQ(position->Edit1->text(), "30") << "equal values show";
  // Equal values show; differing ones leave the field empty, and the swatch shows mixed.
  EXPECT_EQ(position->Edit2->text(), "") << "differing values show empty";
  EXPECT_EQ(frame->Edit->text(), "");
  EXPECT_TRUE(frame->Swatch->Mixed());

  // Leaving an empty field untouched writes nothing.
  QTest::mouseClick(position->Edit2, Qt::LeftButton);
  enter(position->Edit2);
  EXPECT_EQ(d->y(), 40);
  EXPECT_EQ(led->y(), 90);

  typeInto(frame->Edit, "$0000FF00");
  // One commit writes the colour to both instruments; now equal, it shows again.
  enter(frame->Edit);
  EXPECT_EQ(d->GetFrameColor(), 0x0000FF00u);
  EXPECT_EQ(led->GetFrameColor(), 0x0000FF00u);
  EXPECT_EQ(frame->Edit->text(), "$0000FF00") << "now equal: the value shows";
  EXPECT_FALSE(frame->Swatch->Mixed());

  typeInto(position->Edit2, "200");
  enter(position->Edit2);
  // Only Y was committed, and both get 200, while X keeps the shared 30.
  EXPECT_EQ(d->pos(), QPoint(30, 200));
  EXPECT_EQ(led->pos(), QPoint(30, 200));

  // One instrument again: every row at its own place, the title its own.
  registry->ShowListing(d);
  EXPECT_FALSE(row<TEEEintrag>(kDisp, kName)->isHidden());
  EXPECT_EQ(row<TEEETitel>(kDisp, kTitle)->Label->text(), "Numerische Digitalanzeige");
  // Back to one instrument, every row is back at its own place: title 40, Linie 1, three rows of
  // 40 and a Linie put Position at 162.
  EXPECT_EQ(row<TEEEintrag>(kDisp, kPosition)->y(), 40 + 1 + 3 * 40 + 1);
}

TEST_F(TPropertyPanelTest, oneKindShowsEveryRowAndTypedFieldsAloneReachAll) {
  TPXNumericDisp* a = addDisplay();
  TPXNumericDisp* b = addDisplay();
  a->SetDenom("Eins");
  b->SetDenom("Zwei");
  a->SetUnit("V");
  b->SetUnit("V");
  TPXFont fa = a->GetFont();
  fa.Size = 12;
  fa.Color = 0x000000FF;
  a->SetFont(fa);
  TPXFont fb = b->GetFont();
  fb.Size = 14;
  fb.Color = 0x0000FF00;
  b->SetFont(fb);
  registry->ShowListing(std::vector<TPXElement*>{a, b});

  // Instruments of one kind show every row of their listing.
  for (TEEEintrag* r : registry->ListingAt(kDisp)->Rows) EXPECT_FALSE(r->isHidden());
  auto* name = row<TEEEZeichenUAuswahl>(kDisp, kName);
  auto* unit = row<TEEEZeichenUAuswahl>(kDisp, kUnit);
  auto* font = row<TEEEFont>(kDisp, kFont);
  EXPECT_EQ(name->Edit->text(), "");
  EXPECT_EQ(unit->Edit->text(), "V");
  // Differing sizes leave the size field empty; the name field is still filled.
  EXPECT_EQ(font->SizeEdit->text(), "");
  EXPECT_FALSE(font->NameEdit->text().isEmpty());

  // Focus passing through the differing name writes nothing.
  QTest::mouseClick(name->Edit, Qt::LeftButton);
  // Focus passing through the empty name field commits nothing, so both names stay their own.
  QTest::mouseClick(unit->Edit, Qt::LeftButton);
  EXPECT_EQ(a->Denom, "Eins");
  EXPECT_EQ(b->Denom, "Zwei");

  typeInto(font->SizeEdit, "20");
  enter(font->SizeEdit);
  EXPECT_EQ(a->GetFont().Size, 20);
  EXPECT_EQ(b->GetFont().Size, 20);
  // Committing the size writes only the size; each font keeps its own colour.
  EXPECT_EQ(a->GetFont().Color, 0x000000FFu) << "each keeps its own colour";
  EXPECT_EQ(b->GetFont().Color, 0x0000FF00u);

  typeInto(name->Edit, "Gleich");
  enter(name->Edit);
  // A typed name reaches both instruments and then shows, since it is now equal.
  EXPECT_EQ(a->Denom, "Gleich");
  EXPECT_EQ(b->Denom, "Gleich");
  EXPECT_EQ(name->Edit->text(), "Gleich");
}
