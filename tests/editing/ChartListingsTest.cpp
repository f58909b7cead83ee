// The property listings of the two time charts, driven through real rows.
#define QTEST_QPA_MOUSE_HANDLING

#include "editing/uInstrumentKinds.h"
#include "editing/uPropertyEditor.h"
#include "editing/uPropertyForm.h"
#include "editing/uPropertyRows.h"
#include "instruments/uPXMultiTimeChart.h"
#include "instruments/uPXTimeChart.h"
#include "protocol/uConvert.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Fixture: a 1000 by 800 window with the sheet at the left and PanelProperties, holding the
// property form, at the right. Every listing is built anew for each test.
class TChartListingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Expected texts such as "0,2" and "12,3" rely on the comma as decimal separator.
    SetDecimalSeparator(',');
    window = std::make_unique<QWidget>();
    window->resize(1000, 800);
    sheet = new QWidget(window.get());
    sheet->setGeometry(0, 0, 600, 800);
    panel = new QWidget(window.get());
    panel->setObjectName(QStringLiteral("PanelProperties"));
    panel->setGeometry(600, 0, 400, 800);
    form = new TPropertyForm(panel);
    registry = &form->Registry();
    // ShowMessage does nothing, so no message box can open during a test.
    registry->Dialogs.ShowMessage = [](QWidget*, const QString&) {};
    BuildAllListings(*registry);
    form->HideListing();
    window->show();
    // The window must be active for the typed keys and clicks to reach the rows.
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  }
  void TearDown() override {
    window.reset();
    // The display list is emptied after the window and its instruments are destroyed, so every
    // test starts with an empty list.
    DisplayList().clear();
  }

  template <class Row>
  Row* row(int kind, int index) const {
    const auto& rows = registry->ListingAt(kind)->Rows;
    // Gives null for an index past the last row or for a row of another class.
    return index < static_cast<int>(rows.size()) ? dynamic_cast<Row*>(rows[static_cast<std::size_t>(index)]) : nullptr;
  }

  static void typeAndEnter(TRowEdit* edit, const QString& text) {
    // The click gives the field focus; Ctrl+A with Delete empties it, and Return commits the typed
    // text.
    QTest::mouseClick(edit, Qt::LeftButton);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
  }

  // The description as the memo holds it; the memo keeps the line break
  // but may not report its carriage return.
  static std::string withoutCR(std::string text) {
    std::erase(text, '\r');
    return text;
  }
  std::string memoText(int kind, int index) const {
    // The row at index must be the listing's description row.
    return withoutCR(row<TEEEBeschreibung>(kind, index)->Memo->toPlainText().toStdString());
  }

  // Every row's class and first caption (the label, or the title).
  std::vector<std::string> describe(int kind) const {
    // Each row becomes its class name plus a caption, for example "TEEEIntPaar Position|X =|Y =".
    // A description row adds its height instead, and a row without caption, such as TEEELinie,
    // stays the bare class name.
    std::vector<std::string> out;
    for (TEEEintrag* r : registry->ListingAt(kind)->Rows) {
      std::string d = r->metaObject()->className();
      QString caption;
      if (auto* t = dynamic_cast<TEEETitel*>(r)) caption = t->Label->text();
      if (auto* z = dynamic_cast<TEEEZeichenUAuswahl*>(r)) caption = z->Label->text() + "|" + z->CheckBox->text();
      if (auto* p = dynamic_cast<TEEEPaarFeld*>(r))
        caption = p->Label0->text() + "|" + p->Label1->text() + "|" + p->Label2->text();
      if (auto* e = dynamic_cast<TEEEEinfachFeld*>(r)) caption = e->Label->text();
      if (auto* f = dynamic_cast<TEEEFarbe*>(r)) caption = f->Label->text();
      if (auto* b = dynamic_cast<TEEEBeschreibung*>(r)) caption = QString::number(b->height());
      if (!caption.isEmpty()) d += " " + caption.toStdString();
      out.push_back(d);
    }
    return out;
  }

  std::unique_ptr<QWidget> window;
  QWidget* sheet = nullptr;
  QWidget* panel = nullptr;
  TPropertyForm* form = nullptr;
  TPropertyEditorRegistry* registry = nullptr;
};

TEST_F(TChartListingsTest, timeChartListingHasItsRowsInOrder) {
  const std::vector<std::string> want = {
      "TEEETitel Zeitdiagramm",
      "TEEELinie",
      "TEEEZeichenUAuswahl Name|Zeigen",
      "TEEEEingangUAuswahl Eingang|Zeigen",
      "TEEEZeichenUAuswahl Einheit|Zeigen",
      "TEEELinie",
      "TEEEIntPaar Position|X =|Y =",
      "TEEEIntPaar Abmaße|Breite|Höhe",
      "TEEELinie",
      "TEEERealFeld Abtastperiode/Sek",
      "TEEELinie",
      "TEEERealPaar Zeitskala X|Min|Max",
      "TEEERealPaar Werteskala Y|Min|Max",
      "TEEELinie",
      "TEEEIntPaar Skalenteilung|Zeit X|Wert Y",
      "TEEELinie",
      "TEEEFarbe Hintergrundfarbe",
      "TEEEFarbe Kurvenhintergrund",
      "TEEEFarbe Farbe Messkurve",
      "TEEEFarbe Rahmenfarbe",
      "TEEEIntFeld Rahmenbreite",
      "TEEELinie",
      "TEEEBeschreibung 180",
      "TEEELinie",
  };
  // Kind 3 is the time chart's listing, checked as 24 rows in order.
  EXPECT_EQ(describe(3), want);
  // The input row, at index 3, has its own ground colour.
  EXPECT_EQ(row<TEEEEingangUAuswahl>(3, 3)->palette().color(QPalette::Window), QColor(0xDC, 0xED, 0xFE));
  // Both sides lose their CR, so the literal's CR LF compares equal to the memo's single line
  // break.
  EXPECT_EQ(memoText(3, 22),
            withoutCR("Zeichnet Zahlenwerte (\"F\") auf, die sich aus der in Eingang definierten "
                              "Berechnungsvorschrift bestimmen. Die Aufzeichnung erfolgt in Intervallen definiert "
                              "in \"Abtastperiode\" (in Sekunden) aus dem internen Speicher, es ist keine "
                              "Aktualisierung über den Eingang in gleichem Maße erforderlich.\r\nBsp: Eingang "
                              "\"#5\" führt mit Befehl \"#5F12,3;\" zur Aufzeichnung von \"12,3\""));
}

TEST_F(TChartListingsTest, multiTimeChartListingHasItsRowsInOrder) {
  const std::vector<std::string> want = {
      "TEEETitel Mehrfach-Zeitdiagramm",
      "TEEELinie",
      "TEEEZeichenUAuswahl Name|Zeigen",
      "TEEEEingangUAuswahl Eingang Kanal 1|Aktiv",
      "TEEEEingangUAuswahl Eingang Kanal 2|Aktiv",
      "TEEEEingangUAuswahl Eingang Kanal 3|Aktiv",
      "TEEEEingangUAuswahl Eingang Kanal 4|Aktiv",
      "TEEEZeichenUAuswahl Einheit|Zeigen",
      "TEEELinie",
      "TEEEIntPaar Position|X =|Y =",
      "TEEEIntPaar Abmaße|Breite|Höhe",
      "TEEELinie",
      "TEEERealFeld Abtastperiode/Sek",
      "TEEELinie",
      "TEEERealPaar Zeitskala X|Min|Max",
      "TEEERealPaar Werteskala Y|Min|Max",
      "TEEELinie",
      "TEEEIntPaar Skalenteilung|Zeit X|Wert Y",
      "TEEELinie",
      "TEEEFarbe Hintergrundfarbe",
      "TEEEFarbe Kurvenhintergrund",
      "TEEEFarbe Farbe Messkurve 1",
      "TEEEFarbe Farbe Messkurve 2",
      "TEEEFarbe Farbe Messkurve 3",
      "TEEEFarbe Farbe Messkurve 4",
      "TEEEFarbe Rahmenfarbe",
      "TEEEIntFeld Rahmenbreite",
      "TEEELinie",
      "TEEEBeschreibung 160",
      "TEEELinie",
  };
  EXPECT_EQ(describe(4), want);
  EXPECT_EQ(memoText(4, 28),
            withoutCR("Aufzeichnung in gleicher Weise wie Zeitdiagramm, jedoch mit vier Kurven, die sich "
                              "aus der jeweiligen Formel bestimmen. Die Aufzeichnung erfolgt in Intervallen "
                              "definiert in \"Abtastperiode\" (in Sekunden).\r\nBsp: Eingang \"#5\" führt mit "
                              "Befehl \"#5F12,3;\" zur Aufzeichnung von \"12,3\""));
}

TEST_F(TChartListingsTest, timeChartRowsShowAndCommitThroughTheSetters) {
  // The instrument is made through the factory with an input text set, so its rows load values
  // other than blank.
  auto* c = static_cast<TPXTimeChart*>(CreateTimeChart(sheet));
  c->SetSource("#5+1");
  registry->ShowListing(c);
  EXPECT_EQ(row<TEEEEingangUAuswahl>(3, 3)->Edit->text(), "#5+1");
  // 0,2 is the chart's sampling period before any change, shown with the comma.
  EXPECT_EQ(row<TEEERealFeld>(3, 9)->Edit->text(), "0,2");
  auto* time = row<TEEERealPaar>(3, 11);
  EXPECT_EQ(time->Edit2->text(), "20");

  typeAndEnter(time->Edit1, "30");
  // After Left is set to 30, the chart stores Right 50, and the row reloads what was stored.
  EXPECT_EQ(c->Chart->Extent().Left, 30);
  EXPECT_EQ(c->Chart->Extent().Right, 50);
  EXPECT_EQ(time->Edit2->text(), "50") << "the row shows what the chart stored";

  auto* period = row<TEEERealFeld>(3, 9);
  typeAndEnter(period->Edit, "0.001");
  // The typed 0.001 is stored as 0.01, and the row shows the stored value with a comma.
  EXPECT_EQ(c->DutyCycle, 0.01);
  EXPECT_EQ(period->Edit->text(), "0,01");

  // Row 14 is the scale division; its second field sets the value axis's intervals.
  typeAndEnter(row<TEEEIntPaar>(3, 14)->Edit2, "8");
  EXPECT_EQ(c->Chart->IntervalsY(), 8);
  QTest::mouseClick(row<TEEEEingangUAuswahl>(3, 3)->CheckBox, Qt::LeftButton);
  EXPECT_TRUE(c->ShowSource);
  // Checking "Zeigen" on the input row puts " =" and the input text into the name label.
  EXPECT_EQ(c->NameLabel->text(), " =#5+1");
}

TEST_F(TChartListingsTest, multiChartRowsReachTheCurveInstruments) {
  auto* c = static_cast<TPXMultiTimeChart*>(CreateMultiTimeChart(sheet));
  registry->ShowListing(c);
  // Rows 3 to 6 are the inputs of channels 1 to 4; each shows its own curve instrument's Source.
  for (int k = 1; k <= 4; ++k)
    EXPECT_EQ(row<TEEEEingangUAuswahl>(4, 2 + k)->Edit->text().toStdString(), c->CurveInstrument(k)->Source);
  typeAndEnter(row<TEEEEingangUAuswahl>(4, 4)->Edit, "#7*2");
  // Only curve 2's input changes; the chart's own Source keeps "#5".
  EXPECT_EQ(c->Child2->Source, "#7*2");
  EXPECT_EQ(c->Source, "#5");
  auto* third = row<TEEEEingangUAuswahl>(4, 5);
  EXPECT_TRUE(third->CheckBox->isChecked());
  // Unchecking channel 3's "Aktiv" clears the flag and hides the series without a further commit.
  QTest::mouseClick(third->CheckBox, Qt::LeftButton);
  EXPECT_FALSE(c->Source3Active);
  EXPECT_FALSE(c->Series3->Visible) << "hidden at once";
  // Row 23 is "Farbe Messkurve 3"; decimal 255 is stored as 0x0000FF.
  typeAndEnter(row<TEEEFarbe>(4, 23)->Edit, "255");
  EXPECT_EQ(c->Series3->Color, 0x0000FFu);
  // The grabbed panel is saved for viewing only; no check depends on the file.
  panel->grab().save(QStringLiteral("/tmp/pultora-multichart-listing.png"));
}

}  // namespace
