#include "uListings.h"

#include "instruments/uPXFileRec.h"
#include "instruments/uPXMultiTimeChart.h"
#include "instruments/uPXTimeChart.h"
#include "instruments/uPXNumericDisp.h"
#include "uPropertyEditor.h"
#include "uPropertyRows.h"

#include <QCheckBox>
#include <QLabel>
#include <QScrollArea>

void EEInitNumericDisp(TPropertyEditorRegistry& registry) {
  using T = TPXNumericDisp;
  TEEListing* listing = registry.CreateListing();
  registry.Register(listing, 2);
  TEEETitel::AddRow(registry, QStringLiteral("Numerische Digitalanzeige"));
  TEEELinie::AddRow(registry);
  TEEEZeichenUAuswahl::AddRow(registry, QStringLiteral("Name"), QStringLiteral("Zeigen"),
                              Bind(&T::GetDenom, &T::SetDenom), Bind(&T::GetShowName, &T::SetShowName));
  TEEEEingangUAuswahl::AddRow(registry, Bind(&T::GetSource, &T::SetSource),
                              Bind(&T::GetShowSource, &T::SetShowSource));
  TEEEZeichenUAuswahl::AddRow(registry, QStringLiteral("Einheit"), QStringLiteral("Zeigen"),
                              Bind(&T::GetUnit, &T::SetUnit), Bind(&T::GetShowUnit, &T::SetShowUnit));
  TEEELinie::AddRow(registry);
  TEEEIntPaar::AddRow(registry, QStringLiteral("Position"), QStringLiteral("X ="), QStringLiteral("Y ="),
                      Bind(&T::GetLeft, &T::SetLeft), Bind(&T::GetTop, &T::SetTop));
  TEEEIntPaar::AddRow(registry, QString::fromUtf8("Abmaße"), QStringLiteral("Breite"), QString::fromUtf8("Höhe"),
                      Bind(&T::GetWidth, &T::SetWidth), Bind(&T::GetHeight, &T::SetHeight));
  TEEELinie::AddRow(registry);
  TEEEIntFeld::AddRow(registry, QStringLiteral("Nachkommastellen"), Bind(&T::GetDecimal, &T::SetDecimal));
  TEEEAuswahlFeld::AddRow(registry, QStringLiteral("Feste Kommastellen"), QStringLiteral("Aktiv"),
                          Bind(&T::GetFixedDecimal, &T::SetFixedDecimal));
  TEEELinie::AddRow(registry);
  TEEEFont::AddRow(registry, QStringLiteral("Schriftart"), Bind(&T::GetFont, &T::SetFont));
  TEEEFarbe::AddRow(registry, QStringLiteral("Hintergrundfarbe"), Bind(&T::GetBckGndColor, &T::SetBckGndColor));
  TEEEFarbe::AddRow(registry, QStringLiteral("Rahmenfarbe"), Bind(&T::GetFrameColor, &T::SetFrameColor));
  TEEEIntFeld::AddRow(registry, QStringLiteral("Rahmenbreite"), Bind(&T::GetFrameWidth, &T::SetFrameWidth));
  TEEELinie::AddRow(registry);
  TEEEBeschreibung::AddRow(
      registry, 140,
      QString::fromUtf8("Zeigt Zahlenwert numerisch an, der sich aus der in Eingang definierten "
                        "Berechnungsvorschrift bestimmt. Eingangswerte müssen als Zahlenwert (\"F\") "
                        "formatiert sein \r\nBsp: Eingang \"#5+1\" führt mit Befehl \"#5F12,3;\" zur "
                        "Anzeige \"13,3\""));
  TEEELinie::AddRow(registry);
  listing->Box->hide();
}

void EEInitFileRec(TPropertyEditorRegistry& registry) {
  using T = TPXFileRec;
  TEEListing* listing = registry.CreateListing();
  registry.Register(listing, T::kKindNumber);
  TEEETitel::AddRow(registry, QStringLiteral("Dateirekorder"));
  TEEELinie::AddRow(registry);
  TEEEZeichenUAuswahl::AddRow(registry, QStringLiteral("Name"), QStringLiteral("Zeigen"),
                              Bind(&T::GetDenom, &T::SetDenom), Bind(&T::GetShowDenom, &T::SetShowDenom));
  TEEEEingangUAuswahl::AddRow(registry, Bind(&T::GetSource, &T::SetSource),
                              Bind(&T::GetShowSource, &T::SetShowSource));
  TEEELinie::AddRow(registry);
  TEEEIntPaar::AddRow(registry, QStringLiteral("Position"), QStringLiteral("X ="), QStringLiteral("Y ="),
                      Bind(&T::GetLeft, &T::SetLeft), Bind(&T::GetTop, &T::SetTop));
  TEEEIntPaar::AddRow(registry, QString::fromUtf8("Abmaße"), QStringLiteral("Breite"), QString::fromUtf8("Höhe"),
                      Bind(&T::GetWidth, &T::SetWidth), Bind(&T::GetHeight, &T::SetHeight));
  TEEELinie::AddRow(registry);
  TEEEDateiauswahl::AddRow(registry, QStringLiteral("Dateiname"), Bind(&T::GetFileName, &T::SetFileName));
  TEEELinie::AddRow(registry);
  TEEEAuswahlFeld::AddRow(registry, QStringLiteral("Nummerierung"), QStringLiteral("Aufzeichnen"),
                          Bind(&T::GetOrdinal, &T::SetOrdinal));
  TEEEAuswahlFeld::AddRow(registry, QStringLiteral("Zeitstempel"), QStringLiteral("Aufzeichnen"),
                          Bind(&T::GetTimestamp, &T::SetTimestamp));
  TEEELinie::AddRow(registry);
  TEEEAuswahlFeld::AddRow(registry, QStringLiteral("Dateiformat"), QStringLiteral("csv-kompatibel"),
                          Bind(&T::GetCsvFile, &T::SetCsvFile));
  TEEELinie::AddRow(registry);
  TEEEBeschreibung::AddRow(registry, 220, FileRecDescription());
  TEEELinie::AddRow(registry);
  listing->Box->hide();
}

namespace {

// Rows both time charts have from "Position" to "Skalenteilung".
template <class T>
void addChartGeometryRows(TPropertyEditorRegistry& registry) {
  TEEELinie::AddRow(registry);
  TEEEIntPaar::AddRow(registry, QStringLiteral("Position"), QStringLiteral("X ="), QStringLiteral("Y ="),
                      Bind(&T::GetLeft, &T::SetLeft), Bind(&T::GetTop, &T::SetTop));
  TEEEIntPaar::AddRow(registry, QString::fromUtf8("Abmaße"), QStringLiteral("Breite"), QString::fromUtf8("Höhe"),
                      Bind(&T::GetWidth, &T::SetWidth), Bind(&T::GetHeight, &T::SetHeight));
  TEEELinie::AddRow(registry);
  TEEERealFeld::AddRow(registry, QStringLiteral("Abtastperiode/Sek"), Bind(&T::GetDutyCycle, &T::SetDutyCycle));
  TEEELinie::AddRow(registry);
  TEEERealPaar::AddRow(registry, QStringLiteral("Zeitskala X"), QStringLiteral("Min"), QStringLiteral("Max"),
                       Bind(&T::GetScaleTMin, &T::SetScaleTMin), Bind(&T::GetScaleTMax, &T::SetScaleTMax));
  TEEERealPaar::AddRow(registry, QStringLiteral("Werteskala Y"), QStringLiteral("Min"), QStringLiteral("Max"),
                       Bind(&T::GetScaleYMin, &T::SetScaleYMin), Bind(&T::GetScaleYMax, &T::SetScaleYMax));
  TEEELinie::AddRow(registry);
  TEEEIntPaar::AddRow(registry, QStringLiteral("Skalenteilung"), QStringLiteral("Zeit X"), QStringLiteral("Wert Y"),
                      Bind(&T::GetSpacingX, &T::SetSpacingX), Bind(&T::GetSpacingY, &T::SetSpacingY));
  TEEELinie::AddRow(registry);
  TEEEFarbe::AddRow(registry, QStringLiteral("Hintergrundfarbe"), Bind(&T::GetBckGndColor, &T::SetBckGndColor));
  TEEEFarbe::AddRow(registry, QStringLiteral("Kurvenhintergrund"),
                    Bind(&T::GetCurveBackColor, &T::SetCurveBackColor));
}

}  // namespace

void EEInitTimeChart(TPropertyEditorRegistry& registry) {
  using T = TPXTimeChart;
  TEEListing* listing = registry.CreateListing();
  registry.Register(listing, T::kKindNumber);
  TEEETitel::AddRow(registry, QStringLiteral("Zeitdiagramm"));
  TEEELinie::AddRow(registry);
  TEEEZeichenUAuswahl::AddRow(registry, QStringLiteral("Name"), QStringLiteral("Zeigen"),
                              Bind(&T::GetDenom, &T::SetDenom), Bind(&T::GetShowName, &T::SetShowName));
  TEEEEingangUAuswahl::AddRow(registry, Bind(&T::GetSource, &T::SetSource),
                              Bind(&T::GetShowSource, &T::SetShowSource));
  TEEEZeichenUAuswahl::AddRow(registry, QStringLiteral("Einheit"), QStringLiteral("Zeigen"),
                              Bind(&T::GetUnit, &T::SetUnit), Bind(&T::GetShowUnit, &T::SetShowUnit));
  addChartGeometryRows<T>(registry);
  TEEEFarbe::AddRow(registry, QStringLiteral("Farbe Messkurve"), Bind(&T::GetCurveColor, &T::SetCurveColor));
  TEEEFarbe::AddRow(registry, QStringLiteral("Rahmenfarbe"), Bind(&T::GetFrameColor, &T::SetFrameColor));
  TEEEIntFeld::AddRow(registry, QStringLiteral("Rahmenbreite"), Bind(&T::GetFrameWidth, &T::SetFrameWidth));
  TEEELinie::AddRow(registry);
  TEEEBeschreibung::AddRow(
      registry, 180,
      QString::fromUtf8("Zeichnet Zahlenwerte (\"F\") auf, die sich aus der in Eingang definierten "
                        "Berechnungsvorschrift bestimmen. Die Aufzeichnung erfolgt in Intervallen definiert in "
                        "\"Abtastperiode\" (in Sekunden) aus dem internen Speicher, es ist keine Aktualisierung "
                        "über den Eingang in gleichem Maße erforderlich.\r\nBsp: Eingang \"#5\" führt mit "
                        "Befehl \"#5F12,3;\" zur Aufzeichnung von \"12,3\""));
  TEEELinie::AddRow(registry);
  listing->Box->hide();
}

void EEInitMultiTimeChart(TPropertyEditorRegistry& registry) {
  using T = TPXMultiTimeChart;
  TEEListing* listing = registry.CreateListing();
  registry.Register(listing, T::kKindNumber);
  TEEETitel::AddRow(registry, QStringLiteral("Mehrfach-Zeitdiagramm"));
  TEEELinie::AddRow(registry);
  TEEEZeichenUAuswahl::AddRow(registry, QStringLiteral("Name"), QStringLiteral("Zeigen"),
                              Bind(&T::GetDenom, &T::SetDenom), Bind(&T::GetShowName, &T::SetShowName));
  const TEEBinding<std::string> sources[] = {Bind(&T::GetSource, &T::SetSource), Bind(&T::GetSource2, &T::SetSource2),
                                             Bind(&T::GetSource3, &T::SetSource3),
                                             Bind(&T::GetSource4, &T::SetSource4)};
  const TEEBinding<bool> active[] = {
      Bind(&T::GetSource1Active, &T::SetSource1Active), Bind(&T::GetSource2Active, &T::SetSource2Active),
      Bind(&T::GetSource3Active, &T::SetSource3Active), Bind(&T::GetSource4Active, &T::SetSource4Active)};
  for (int k = 0; k < T::kCurves; ++k) {
    TEEEEingangUAuswahl* row = TEEEEingangUAuswahl::AddRow(registry, sources[k], active[k]);
    row->Label->setText(QStringLiteral("Eingang Kanal %1").arg(k + 1));
    row->CheckBox->setText(QStringLiteral("Aktiv"));
  }
  TEEEZeichenUAuswahl::AddRow(registry, QStringLiteral("Einheit"), QStringLiteral("Zeigen"),
                              Bind(&T::GetUnit, &T::SetUnit), Bind(&T::GetShowUnit, &T::SetShowUnit));
  addChartGeometryRows<T>(registry);
  const TEEBinding<uint32_t> colors[] = {
      Bind(&T::GetCurve1Color, &T::SetCurve1Color), Bind(&T::GetCurve2Color, &T::SetCurve2Color),
      Bind(&T::GetCurve3Color, &T::SetCurve3Color), Bind(&T::GetCurve4Color, &T::SetCurve4Color)};
  for (int k = 0; k < T::kCurves; ++k)
    TEEEFarbe::AddRow(registry, QStringLiteral("Farbe Messkurve %1").arg(k + 1), colors[k]);
  TEEEFarbe::AddRow(registry, QStringLiteral("Rahmenfarbe"), Bind(&T::GetFrameColor, &T::SetFrameColor));
  TEEEIntFeld::AddRow(registry, QStringLiteral("Rahmenbreite"), Bind(&T::GetFrameWidth, &T::SetFrameWidth));
  TEEELinie::AddRow(registry);
  TEEEBeschreibung::AddRow(
      registry, 160,
      QString::fromUtf8("Aufzeichnung in gleicher Weise wie Zeitdiagramm, jedoch mit vier Kurven, die sich aus "
                        "der jeweiligen Formel bestimmen. Die Aufzeichnung erfolgt in Intervallen definiert in "
                        "\"Abtastperiode\" (in Sekunden).\r\nBsp: Eingang \"#5\" führt mit Befehl "
                        "\"#5F12,3;\" zur Aufzeichnung von \"12,3\""));
  TEEELinie::AddRow(registry);
  listing->Box->hide();
}
