/*
 * Builds the property-editor listing of each instrument class at start-up. Each EEInit function
 * has the registry create a listing, registers it under a kind number, appends rows from top to
 * bottom, and finally hides the listing's box. The rows are a title, separator lines, fields and a
 * translated description. Each field row is tied to the instrument through Bind pairs of a getter
 * and a setter on the class T. Two helper templates add the row blocks that several classes share,
 * so every class they are used with must have the getters and setters they name.
 */
#include "uListings.h"

#include "instruments/uPXAnalogDisp.h"
#include "instruments/uPXButton.h"
#include "instruments/uPXFileRec.h"
#include "instruments/uPXMultiTimeChart.h"
#include "instruments/uPXRemoteLabel.h"
#include "instruments/uPXStringSend.h"
#include "instruments/uPXTimeChart.h"
#include "instruments/uPXled.h"
#include "instruments/uPXNumericDisp.h"
#include "uPropertyEditor.h"
#include "uPropertyRows.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QScrollArea>

// Listing of the numeric display. The rows below name only the registry and never the listing, so
// every EEInit keeps the same order: create the listing, register it, then add rows top to bottom.
void EEInitNumericDisp(TPropertyEditorRegistry& registry) {
  using T = TPXNumericDisp;
  TEEListing* listing = registry.CreateListing();
  // Unlike the other listings, this one is registered under the literal 2 instead of
  // T::kKindNumber, so the registry keys it by that number.
  registry.Register(listing, 2);
  // The title row comes first, and a TEEELinie separator follows it and every later group of rows.
  TEEETitel::AddRow(registry, QCoreApplication::translate("uListings", "Numerische Digitalanzeige"));
  TEEELinie::AddRow(registry);
  // Name and unit use the text-plus-checkbox row: the text goes through GetDenom/SetDenom and
  // GetUnit/SetUnit, and the "Zeigen" checkbox goes through the matching Show getter and setter.
  TEEEZeichenUAuswahl::AddRow(registry, QCoreApplication::translate("uListings", "Name"),
                              QCoreApplication::translate("uListings", "Zeigen"), Bind(&T::GetDenom, &T::SetDenom),
                              Bind(&T::GetShowName, &T::SetShowName));
  // The input row binds the formula that picks the source channel to GetSource/SetSource, and its
  // checkbox to GetShowSource/SetShowSource.
  TEEEEingangUAuswahl::AddRow(registry, Bind(&T::GetSource, &T::SetSource),
                              Bind(&T::GetShowSource, &T::SetShowSource));
  TEEEZeichenUAuswahl::AddRow(registry, QCoreApplication::translate("uListings", "Einheit"),
                              QCoreApplication::translate("uListings", "Zeigen"), Bind(&T::GetUnit, &T::SetUnit),
                              Bind(&T::GetShowUnit, &T::SetShowUnit));
  TEEELinie::AddRow(registry);
  // Position and size are written out here instead of through AddPlaceRows, with the same
  // captions, bindings and Shared flag. AddRow returns the row, so the flag is set in the same
  // expression.
  TEEEIntPaar::AddRow(registry, QCoreApplication::translate("uListings", "Position"),
                      QCoreApplication::translate("uListings", "X ="), QCoreApplication::translate("uListings", "Y ="),
                      Bind(&T::GetLeft, &T::SetLeft), Bind(&T::GetTop, &T::SetTop))->Shared = true;
  TEEEIntPaar::AddRow(registry, QCoreApplication::translate("uListings", "Abmaße"),
                      QCoreApplication::translate("uListings", "Breite"),
                      QCoreApplication::translate("uListings", "Höhe"), Bind(&T::GetWidth, &T::SetWidth),
                      Bind(&T::GetHeight, &T::SetHeight))->Shared = true;
  TEEELinie::AddRow(registry);
  // The number of decimals is a plain integer field. The checkbox below, through
  // GetFixedDecimal/SetFixedDecimal, is a separate bool.
  TEEEIntFeld::AddRow(registry, QCoreApplication::translate("uListings", "Nachkommastellen"),
                      Bind(&T::GetDecimal, &T::SetDecimal));
  TEEEAuswahlFeld::AddRow(registry, QCoreApplication::translate("uListings", "Feste Kommastellen"),
                          QCoreApplication::translate("uListings", "Aktiv"),
                          Bind(&T::GetFixedDecimal, &T::SetFixedDecimal));
  TEEELinie::AddRow(registry);
  TEEEFont::AddRow(registry, QCoreApplication::translate("uListings", "Schriftart"), Bind(&T::GetFont, &T::SetFont));
  TEEEFarbe::AddRow(registry, QCoreApplication::translate("uListings", "Hintergrundfarbe"),
                    Bind(&T::GetBckGndColor, &T::SetBckGndColor));
  TEEEFarbe::AddRow(registry, QCoreApplication::translate("uListings", "Rahmenfarbe"),
                    Bind(&T::GetFrameColor, &T::SetFrameColor));
  TEEEIntFeld::AddRow(registry, QCoreApplication::translate("uListings", "Rahmenbreite"),
                      Bind(&T::GetFrameWidth, &T::SetFrameWidth));
  TEEELinie::AddRow(registry);
  // Worked example in the text: with input "#5+1", the command "#5F12,3;" stores 12,3 on channel
  // 5, and the display shows 12,3 + 1 = 13,3. The value has to arrive as an "F" number.
  TEEEBeschreibung::AddRow(
      registry, 140,
      QCoreApplication::translate("uListings",
                                  "Zeigt Zahlenwert numerisch an, der sich aus der in Eingang definierten "
                                  "Berechnungsvorschrift bestimmt. Eingangswerte müssen als Zahlenwert (\"F\") "
                                  "formatiert sein \r\nBsp: Eingang \"#5+1\" führt mit Befehl \"#5F12,3;\" zur "
                                  "Anzeige \"13,3\""));
  TEEELinie::AddRow(registry);
  // Each listing ends hidden, so building it at start-up does not put it on screen.
  listing->Box->hide();
}

// Listing of the file recorder. It has no colour or font rows: after name, input, position and
// size come the file name and three on/off choices.
void EEInitFileRec(TPropertyEditorRegistry& registry) {
  using T = TPXFileRec;
  TEEListing* listing = registry.CreateListing();
  // From here on, each listing is registered under its class's own kKindNumber.
  registry.Register(listing, T::kKindNumber);
  TEEETitel::AddRow(registry, QCoreApplication::translate("uListings", "Dateirekorder"));
  TEEELinie::AddRow(registry);
  // The file recorder's name row uses GetShowDenom/SetShowDenom, where the displays use
  // GetShowName/SetShowName, so the bound member names differ by class.
  TEEEZeichenUAuswahl::AddRow(registry, QCoreApplication::translate("uListings", "Name"),
                              QCoreApplication::translate("uListings", "Zeigen"), Bind(&T::GetDenom, &T::SetDenom),
                              Bind(&T::GetShowDenom, &T::SetShowDenom));
  TEEEEingangUAuswahl::AddRow(registry, Bind(&T::GetSource, &T::SetSource),
                              Bind(&T::GetShowSource, &T::SetShowSource));
  TEEELinie::AddRow(registry);
  TEEEIntPaar::AddRow(registry, QCoreApplication::translate("uListings", "Position"),
                      QCoreApplication::translate("uListings", "X ="), QCoreApplication::translate("uListings", "Y ="),
                      Bind(&T::GetLeft, &T::SetLeft), Bind(&T::GetTop, &T::SetTop))->Shared = true;
  TEEEIntPaar::AddRow(registry, QCoreApplication::translate("uListings", "Abmaße"),
                      QCoreApplication::translate("uListings", "Breite"),
                      QCoreApplication::translate("uListings", "Höhe"), Bind(&T::GetWidth, &T::SetWidth),
                      Bind(&T::GetHeight, &T::SetHeight))->Shared = true;
  TEEELinie::AddRow(registry);
  // The file name is edited in a file-selection row bound to GetFileName/SetFileName.
  TEEEDateiauswahl::AddRow(registry, QCoreApplication::translate("uListings", "Dateiname"),
                           Bind(&T::GetFileName, &T::SetFileName));
  TEEELinie::AddRow(registry);
  // Numbering and timestamp are separate bool choices, both captioned "Aufzeichnen" (record), so
  // either one can be on without the other.
  TEEEAuswahlFeld::AddRow(registry, QCoreApplication::translate("uListings", "Nummerierung"),
                          QCoreApplication::translate("uListings", "Aufzeichnen"),
                          Bind(&T::GetOrdinal, &T::SetOrdinal));
  TEEEAuswahlFeld::AddRow(registry, QCoreApplication::translate("uListings", "Zeitstempel"),
                          QCoreApplication::translate("uListings", "Aufzeichnen"),
                          Bind(&T::GetTimestamp, &T::SetTimestamp));
  TEEELinie::AddRow(registry);
  // The "csv-kompatibel" checkbox sets the file format through GetCsvFile/SetCsvFile.
  TEEEAuswahlFeld::AddRow(registry, QCoreApplication::translate("uListings", "Dateiformat"),
                          QCoreApplication::translate("uListings", "csv-kompatibel"),
                          Bind(&T::GetCsvFile, &T::SetCsvFile));
  TEEELinie::AddRow(registry);
  // The description text comes from FileRecDescription() and not from a literal, so its
  // translation is handled there.
  TEEEBeschreibung::AddRow(registry, 220, FileRecDescription());
  TEEELinie::AddRow(registry);
  listing->Box->hide();
}

namespace {

// Rows both time charts have from "Position" to "Skalenteilung".
template <class T>
void addChartGeometryRows(TPropertyEditorRegistry& registry) {
  // Rows both chart classes share, starting with a separator. Callers add their curve colours and
  // frame rows after it, so this block ends on the two background colours.
  TEEELinie::AddRow(registry);
  TEEEIntPaar::AddRow(registry, QCoreApplication::translate("uListings", "Position"),
                      QCoreApplication::translate("uListings", "X ="), QCoreApplication::translate("uListings", "Y ="),
                      Bind(&T::GetLeft, &T::SetLeft), Bind(&T::GetTop, &T::SetTop))->Shared = true;
  TEEEIntPaar::AddRow(registry, QCoreApplication::translate("uListings", "Abmaße"),
                      QCoreApplication::translate("uListings", "Breite"),
                      QCoreApplication::translate("uListings", "Höhe"), Bind(&T::GetWidth, &T::SetWidth),
                      Bind(&T::GetHeight, &T::SetHeight))->Shared = true;
  TEEELinie::AddRow(registry);
  // The sampling-period field ("Abtastperiode/Sek", in seconds) is a real number bound to
  // GetDutyCycle/SetDutyCycle.
  TEEERealFeld::AddRow(registry, QCoreApplication::translate("uListings", "Abtastperiode/Sek"),
                       Bind(&T::GetDutyCycle, &T::SetDutyCycle));
  TEEELinie::AddRow(registry);
  // Two min/max pairs of reals: the time range of the X axis and the value range of the Y axis.
  TEEERealPaar::AddRow(registry, QCoreApplication::translate("uListings", "Zeitskala X"),
                       QCoreApplication::translate("uListings", "Min"), QCoreApplication::translate("uListings", "Max"),
                       Bind(&T::GetScaleTMin, &T::SetScaleTMin), Bind(&T::GetScaleTMax, &T::SetScaleTMax));
  TEEERealPaar::AddRow(registry, QCoreApplication::translate("uListings", "Werteskala Y"),
                       QCoreApplication::translate("uListings", "Min"), QCoreApplication::translate("uListings", "Max"),
                       Bind(&T::GetScaleYMin, &T::SetScaleYMin), Bind(&T::GetScaleYMax, &T::SetScaleYMax));
  TEEELinie::AddRow(registry);
  // The scale divisions are an integer pair: the X spacing for time and the Y spacing for value.
  TEEEIntPaar::AddRow(registry, QCoreApplication::translate("uListings", "Skalenteilung"),
                      QCoreApplication::translate("uListings", "Zeit X"),
                      QCoreApplication::translate("uListings", "Wert Y"), Bind(&T::GetSpacingX, &T::SetSpacingX),
                      Bind(&T::GetSpacingY, &T::SetSpacingY));
  TEEELinie::AddRow(registry);
  // Chart background and curve-area background are two separate colours.
  TEEEFarbe::AddRow(registry, QCoreApplication::translate("uListings", "Hintergrundfarbe"),
                    Bind(&T::GetBckGndColor, &T::SetBckGndColor));
  TEEEFarbe::AddRow(registry, QCoreApplication::translate("uListings", "Kurvenhintergrund"),
                    Bind(&T::GetCurveBackColor, &T::SetCurveBackColor));
}

}  // namespace

// Listing of the single-curve time chart: name, input, unit, the shared chart block, then curve
// colour and frame.
void EEInitTimeChart(TPropertyEditorRegistry& registry) {
  using T = TPXTimeChart;
  TEEListing* listing = registry.CreateListing();
  registry.Register(listing, T::kKindNumber);
  TEEETitel::AddRow(registry, QCoreApplication::translate("uListings", "Zeitdiagramm"));
  TEEELinie::AddRow(registry);
  TEEEZeichenUAuswahl::AddRow(registry, QCoreApplication::translate("uListings", "Name"),
                              QCoreApplication::translate("uListings", "Zeigen"), Bind(&T::GetDenom, &T::SetDenom),
                              Bind(&T::GetShowName, &T::SetShowName));
  TEEEEingangUAuswahl::AddRow(registry, Bind(&T::GetSource, &T::SetSource),
                              Bind(&T::GetShowSource, &T::SetShowSource));
  TEEEZeichenUAuswahl::AddRow(registry, QCoreApplication::translate("uListings", "Einheit"),
                              QCoreApplication::translate("uListings", "Zeigen"), Bind(&T::GetUnit, &T::SetUnit),
                              Bind(&T::GetShowUnit, &T::SetShowUnit));
  // T is instantiated as TPXTimeChart, so that class has to have every getter and setter the
  // template names.
  addChartGeometryRows<T>(registry);
  // Its one curve colour comes straight after the shared block's background colours.
  TEEEFarbe::AddRow(registry, QCoreApplication::translate("uListings", "Farbe Messkurve"),
                    Bind(&T::GetCurveColor, &T::SetCurveColor));
  TEEEFarbe::AddRow(registry, QCoreApplication::translate("uListings", "Rahmenfarbe"),
                    Bind(&T::GetFrameColor, &T::SetFrameColor));
  TEEEIntFeld::AddRow(registry, QCoreApplication::translate("uListings", "Rahmenbreite"),
                      Bind(&T::GetFrameWidth, &T::SetFrameWidth));
  TEEELinie::AddRow(registry);
  // Worked example in the text: with input "#5", the command "#5F12,3;" records 12,3. Points are
  // taken from stored values every sampling period, so the input does not have to be updated at
  // that rate.
  TEEEBeschreibung::AddRow(registry, 180,
                           QCoreApplication::translate(
                               "uListings",
                               "Zeichnet Zahlenwerte (\"F\") auf, die sich aus der in Eingang definierten "
                               "Berechnungsvorschrift bestimmen. Die Aufzeichnung erfolgt in Intervallen definiert in "
                               "\"Abtastperiode\" (in Sekunden) aus dem internen Speicher, es ist keine Aktualisierung "
                               "über den Eingang in gleichem Maße erforderlich.\r\nBsp: Eingang \"#5\" führt mit "
                               "Befehl \"#5F12,3;\" zur Aufzeichnung von \"12,3\""));
  TEEELinie::AddRow(registry);
  listing->Box->hide();
}

// Listing of the four-curve chart. Its per-curve rows are built in loops over T::kCurves from
// fixed binding arrays.
void EEInitMultiTimeChart(TPropertyEditorRegistry& registry) {
  using T = TPXMultiTimeChart;
  TEEListing* listing = registry.CreateListing();
  registry.Register(listing, T::kKindNumber);
  TEEETitel::AddRow(registry, QCoreApplication::translate("uListings", "Mehrfach-Zeitdiagramm"));
  TEEELinie::AddRow(registry);
  TEEEZeichenUAuswahl::AddRow(registry, QCoreApplication::translate("uListings", "Name"),
                              QCoreApplication::translate("uListings", "Zeigen"), Bind(&T::GetDenom, &T::SetDenom),
                              Bind(&T::GetShowName, &T::SetShowName));
  // One binding per curve for the source formula. The first entry uses GetSource/SetSource without
  // a number, and the others use Source2 to Source4.
  const TEEBinding<std::string> sources[] = {Bind(&T::GetSource, &T::SetSource), Bind(&T::GetSource2, &T::SetSource2),
                                             Bind(&T::GetSource3, &T::SetSource3),
                                             Bind(&T::GetSource4, &T::SetSource4)};
  // The arrays here and below hold four bindings each and are indexed by k up to T::kCurves, so
  // the count and the array lengths have to agree.
  const TEEBinding<bool> active[] = {
      Bind(&T::GetSource1Active, &T::SetSource1Active), Bind(&T::GetSource2Active, &T::SetSource2Active),
      Bind(&T::GetSource3Active, &T::SetSource3Active), Bind(&T::GetSource4Active, &T::SetSource4Active)};
  // Each pass pairs one source with its active flag. For example, k = 2 binds Source3 and
  // Source3Active.
  for (int k = 0; k < T::kCurves; ++k) {
    TEEEEingangUAuswahl* row = TEEEEingangUAuswahl::AddRow(registry, sources[k], active[k]);
    // The input row's own captions are replaced after AddRow, so that the four rows can be told
    // apart. k = 0 gives "Eingang Kanal 1" and k = 3 gives "Eingang Kanal 4".
    row->Label->setText(QCoreApplication::translate("uListings", "Eingang Kanal %1").arg(k + 1));
    // The checkbox here is captioned "Aktiv" and switches the curve on or off, not the display of
    // the source.
    row->CheckBox->setText(QCoreApplication::translate("uListings", "Aktiv"));
  }
  TEEEZeichenUAuswahl::AddRow(registry, QCoreApplication::translate("uListings", "Einheit"),
                              QCoreApplication::translate("uListings", "Zeigen"), Bind(&T::GetUnit, &T::SetUnit),
                              Bind(&T::GetShowUnit, &T::SetShowUnit));
  // Same shared block as the single chart, instantiated for TPXMultiTimeChart.
  addChartGeometryRows<T>(registry);
  // Curve colours are bound as uint32_t values, one per curve in the same order as the sources.
  const TEEBinding<uint32_t> colors[] = {
      Bind(&T::GetCurve1Color, &T::SetCurve1Color), Bind(&T::GetCurve2Color, &T::SetCurve2Color),
      Bind(&T::GetCurve3Color, &T::SetCurve3Color), Bind(&T::GetCurve4Color, &T::SetCurve4Color)};
  // The captions are numbered from 1: k = 1 gives "Farbe Messkurve 2", bound to
  // GetCurve2Color/SetCurve2Color.
  for (int k = 0; k < T::kCurves; ++k)
    TEEEFarbe::AddRow(registry, QCoreApplication::translate("uListings", "Farbe Messkurve %1").arg(k + 1), colors[k]);
  TEEEFarbe::AddRow(registry, QCoreApplication::translate("uListings", "Rahmenfarbe"),
                    Bind(&T::GetFrameColor, &T::SetFrameColor));
  TEEEIntFeld::AddRow(registry, QCoreApplication::translate("uListings", "Rahmenbreite"),
                      Bind(&T::GetFrameWidth, &T::SetFrameWidth));
  TEEELinie::AddRow(registry);
  // The text describes the same recording as the time chart, with four curves, each computed from
  // its own formula.
  TEEEBeschreibung::AddRow(registry, 160,
                           QCoreApplication::translate(
                               "uListings",
                               "Aufzeichnung in gleicher Weise wie Zeitdiagramm, jedoch mit vier Kurven, die sich aus "
                               "der jeweiligen Formel bestimmen. Die Aufzeichnung erfolgt in Intervallen definiert in "
                               "\"Abtastperiode\" (in Sekunden).\r\nBsp: Eingang \"#5\" führt mit Befehl "
                               "\"#5F12,3;\" zur Aufzeichnung von \"12,3\""));
  TEEELinie::AddRow(registry);
  listing->Box->hide();
}

namespace {

// Rows every instrument listing shares: position and size.
template <class T>
void AddPlaceRows(TPropertyEditorRegistry& registry) {
  // The position row binds X/Y to Left/Top, and the size row binds width/height. Both rows are
  // flagged Shared, as in the listings that write these rows out themselves.
  TEEEIntPaar::AddRow(registry, QCoreApplication::translate("uListings", "Position"),
                      QCoreApplication::translate("uListings", "X ="), QCoreApplication::translate("uListings", "Y ="),
                      Bind(&T::GetLeft, &T::SetLeft), Bind(&T::GetTop, &T::SetTop))->Shared = true;
  TEEEIntPaar::AddRow(registry, QCoreApplication::translate("uListings", "Abmaße"),
                      QCoreApplication::translate("uListings", "Breite"),
                      QCoreApplication::translate("uListings", "Höhe"), Bind(&T::GetWidth, &T::SetWidth),
                      Bind(&T::GetHeight, &T::SetHeight))->Shared = true;
}

// The blue-grey ground of the rows that hold an input or output channel.
void SetChannelRowColour(TEEEintrag* row) {
  // Without auto-fill, Qt does not paint the palette's Window colour behind the row, so the
  // palette change alone would not show.
  row->setAutoFillBackground(true);
  // The row's palette is copied, its Window role is changed to TEEEEingangUAuswahl::kRowColor, and
  // the palette is set back, so the other roles keep their values.
  QPalette pal = row->palette();
  pal.setColor(QPalette::Window, ToQColor(TEEEEingangUAuswahl::kRowColor));
  row->setPalette(pal);
}

}  // namespace

// Listing of the horizontal analogue gauge: name, input and unit, then scale labelling and
// decimals, place, scale range, divisions, line widths and colours.
void EEInitAnalogDisp(TPropertyEditorRegistry& registry) {
  using T = TPXAnalogDisp;
  TEEListing* listing = registry.CreateListing();
  registry.Register(listing, T::kKindNumber);
  TEEETitel::AddRow(registry, QCoreApplication::translate("uListings", "Analoganzeige horizontal"));
  TEEELinie::AddRow(registry);
  TEEEZeichenUAuswahl::AddRow(registry, QCoreApplication::translate("uListings", "Name"),
                              QCoreApplication::translate("uListings", "Zeigen"), Bind(&T::GetDenom, &T::SetDenom),
                              Bind(&T::GetShowName, &T::SetShowName));
  TEEEEingangUAuswahl::AddRow(registry, Bind(&T::GetSource, &T::SetSource),
                              Bind(&T::GetShowSource, &T::SetShowSource));
  TEEEZeichenUAuswahl::AddRow(registry, QCoreApplication::translate("uListings", "Einheit"),
                              QCoreApplication::translate("uListings", "Zeigen"), Bind(&T::GetUnit, &T::SetUnit),
                              Bind(&T::GetShowUnit, &T::SetShowUnit));
  TEEELinie::AddRow(registry);
  // The scale labelling is an on/off choice, and the number of decimals is a separate integer
  // field below it.
  TEEEAuswahlFeld::AddRow(registry, QCoreApplication::translate("uListings", "Skalenbeschriftung"),
                          QCoreApplication::translate("uListings", "Zeigen"),
                          Bind(&T::GetScaleLabeling, &T::SetScaleLabeling));
  TEEEIntFeld::AddRow(registry, QCoreApplication::translate("uListings", "Nachkommastellen"),
                      Bind(&T::GetDecimal, &T::SetDecimal));
  TEEELinie::AddRow(registry);
  // Position and size come from AddPlaceRows, which gives the same rows as the numeric display
  // writes out itself.
  AddPlaceRows<T>(registry);
  TEEELinie::AddRow(registry);
  // The scale range is a min/max pair of reals bound to GetMinScale/GetMaxScale and their setters.
  TEEERealPaar::AddRow(registry, QCoreApplication::translate("uListings", "Skalenbereich"),
                       QCoreApplication::translate("uListings", "Min"), QCoreApplication::translate("uListings", "Max"),
                       Bind(&T::GetMinScale, &T::SetMinScale), Bind(&T::GetMaxScale, &T::SetMaxScale));
  TEEELinie::AddRow(registry);
  // Divisions use an integer double row: main spacing and the finer "Feinteilung" subspacing.
  TEEEIntDoppel::AddRow(registry, QCoreApplication::translate("uListings", "Teilung"),
                        QCoreApplication::translate("uListings", "Feinteilung"), Bind(&T::GetSpacing, &T::SetSpacing),
                        Bind(&T::GetSubspacing, &T::SetSubspacing));
  // Line widths use a real double row: main thickness and the finer sub-thickness.
  TEEERealDoppel::AddRow(registry, QCoreApplication::translate("uListings", "Skalenstärke"),
                         QCoreApplication::translate("uListings", "Fein"), Bind(&T::GetThickness, &T::SetThickness),
                         Bind(&T::GetSubThickness, &T::SetSubThickness));
  TEEELinie::AddRow(registry);
  // Five colours follow: needle, scale, background, scale background and frame.
  TEEEFarbe::AddRow(registry, QCoreApplication::translate("uListings", "Zeigerfarbe"),
                    Bind(&T::GetNeedleColor, &T::SetNeedleColor));
  TEEEFarbe::AddRow(registry, QCoreApplication::translate("uListings", "Skalenfarbe"),
                    Bind(&T::GetScaleColor, &T::SetScaleColor));
  TEEEFarbe::AddRow(registry, QCoreApplication::translate("uListings", "Hintergrundfarbe"),
                    Bind(&T::GetBckGndColor, &T::SetBckGndColor));
  TEEEFarbe::AddRow(registry, QCoreApplication::translate("uListings", "Skalenhintergrund"),
                    Bind(&T::GetScaleBckGndColor, &T::SetScaleBckGndColor));
  TEEEFarbe::AddRow(registry, QCoreApplication::translate("uListings", "Rahmenfarbe"),
                    Bind(&T::GetFrameColor, &T::SetFrameColor));
  TEEEIntFeld::AddRow(registry, QCoreApplication::translate("uListings", "Rahmenbreite"),
                      Bind(&T::GetFrameWidth, &T::SetFrameWidth));
  TEEELinie::AddRow(registry);
  // Worked example in the text: with input "#5", the command "#5F12;" puts the needle at 12 on the
  // scale. The value has to be an "F" number.
  TEEEBeschreibung::AddRow(
      registry, 140,
      QCoreApplication::translate("uListings",
                                  "Zeigt Zahlenwert, der sich aus der in Eingang definierten Berechnungsvorschrift "
                                  "bestimmt, auf einer Analogskala an. Eingangswerte müssen als Zahlenwert (\"F\") "
                                  "formatiert sein \r\nBsp: Eingang \"#5\" führt mit Befehl \"#5F12;\" zur Darstellung "
                                  "des Wertes \"12\" auf der Skala."));
  TEEELinie::AddRow(registry);
  listing->Box->hide();
}

// Listing of the remote label. Name and input are plain rows without the "Zeigen" checkboxes the
// other listings have.
void EEInitRemoteLabel(TPropertyEditorRegistry& registry) {
  using T = TPXRemoteLabel;
  TEEListing* listing = registry.CreateListing();
  registry.Register(listing, T::kKindNumber);
  TEEETitel::AddRow(registry, QCoreApplication::translate("uListings", "Fernanzeige"));
  TEEELinie::AddRow(registry);
  // A text-only row: the name has no show/hide choice here.
  TEEEZeichenfeld::AddRow(registry, QCoreApplication::translate("uListings", "Name"), Bind(&T::GetDenom, &T::SetDenom));
  // The plain input row gets the channel-row ground colour that the checkbox variant names as
  // kRowColor.
  SetChannelRowColour(TEEEEingang::AddRow(registry, Bind(&T::GetSource, &T::SetSource)));
  TEEELinie::AddRow(registry);
  // The two separators after the place rows are added one after the other, so they show as two
  // lines in the listing.
  AddPlaceRows<T>(registry);
  TEEELinie::AddRow(registry);
  TEEELinie::AddRow(registry);
  TEEEFont::AddRow(registry, QCoreApplication::translate("uListings", "Schriftart"), Bind(&T::GetFont, &T::SetFont));
  TEEEFarbe::AddRow(registry, QCoreApplication::translate("uListings", "Hintergrundfarbe"),
                    Bind(&T::GetBckGndColor, &T::SetBckGndColor));
  TEEEFarbe::AddRow(registry, QCoreApplication::translate("uListings", "Rahmenfarbe"),
                    Bind(&T::GetFrameColor, &T::SetFrameColor));
  TEEEIntFeld::AddRow(registry, QCoreApplication::translate("uListings", "Rahmenbreite"),
                      Bind(&T::GetFrameWidth, &T::SetFrameWidth));
  TEEELinie::AddRow(registry);
  // Worked example in the text: with input "#5", the command "#5SEins;" shows "Eins". This
  // instrument takes "S" strings, not "F" numbers.
  TEEEBeschreibung::AddRow(
      registry, 100,
      QCoreApplication::translate("uListings",
                                  "Zeigt Zeichenfolge (\"S\") an, die über den in Signaleingang definierten Kanal "
                                  "eingeht.\r\nBsp: Mit Eingang \"#5\" erscheint die Anzeige \"Eins\" beim Befehl "
                                  "\"#5SEins;\""));
  TEEELinie::AddRow(registry);
  listing->Box->hide();
}

// Listing of the string sender. It uses the output-channel row, yet binds it through
// GetSource/SetSource like the input rows do.
void EEInitStringSend(TPropertyEditorRegistry& registry) {
  using T = TPXStringSend;
  TEEListing* listing = registry.CreateListing();
  registry.Register(listing, T::kKindNumber);
  TEEETitel::AddRow(registry, QCoreApplication::translate("uListings", "Zeichenausgabe"));
  TEEELinie::AddRow(registry);
  TEEEZeichenUAuswahl::AddRow(registry, QCoreApplication::translate("uListings", "Name"),
                              QCoreApplication::translate("uListings", "Zeigen"), Bind(&T::GetDenom, &T::SetDenom),
                              Bind(&T::GetShowName, &T::SetShowName));
  TEEEAusgangUAuswahl::AddRow(registry, Bind(&T::GetSource, &T::SetSource),
                              Bind(&T::GetShowSource, &T::SetShowSource));
  TEEELinie::AddRow(registry);
  AddPlaceRows<T>(registry);
  TEEELinie::AddRow(registry);
  TEEEFont::AddRow(registry, QCoreApplication::translate("uListings", "Schriftart"), Bind(&T::GetFont, &T::SetFont));
  TEEEFarbe::AddRow(registry, QCoreApplication::translate("uListings", "Hintergrundfarbe"),
                    Bind(&T::GetBckGndColor, &T::SetBckGndColor));
  // Besides the background, the sender has its own colour for the text-entry field.
  TEEEFarbe::AddRow(registry, QCoreApplication::translate("uListings", "Farbe Schriftfeld"),
                    Bind(&T::GetEditBackColor, &T::SetEditBackColor));
  TEEEFarbe::AddRow(registry, QCoreApplication::translate("uListings", "Rahmenfarbe"),
                    Bind(&T::GetFrameColor, &T::SetFrameColor));
  TEEEIntFeld::AddRow(registry, QCoreApplication::translate("uListings", "Rahmenbreite"),
                      Bind(&T::GetFrameWidth, &T::SetFrameWidth));
  TEEELinie::AddRow(registry);
  // Worked example in the text: the string "Test12" with output "#5" is sent as "#5STest12;".
  TEEEBeschreibung::AddRow(
      registry, 120,
      QCoreApplication::translate("uListings",
                                  "Sendet beliebige im Textfeld eingegebene Zeichenfolge an den in Signalausgang "
                                  "angegebenen Kanal.\r\nBsp: Zeichenfolge \"Test12\" und Ausgang \"#5\" resultiert in "
                                  "Ausgabe \"#5STest12;\""));
  TEEELinie::AddRow(registry);
  listing->Box->hide();
}

// Listing of the push button: name and output channel, place, the on-off mode, then font and
// frame.
void EEInitButton(TPropertyEditorRegistry& registry) {
  using T = TPXButton;
  TEEListing* listing = registry.CreateListing();
  registry.Register(listing, T::kKindNumber);
  TEEETitel::AddRow(registry, QCoreApplication::translate("uListings", "Taster"));
  TEEELinie::AddRow(registry);
  TEEEZeichenUAuswahl::AddRow(registry, QCoreApplication::translate("uListings", "Name"),
                              QCoreApplication::translate("uListings", "Zeigen"), Bind(&T::GetDenom, &T::SetDenom),
                              Bind(&T::GetShowDenom, &T::SetShowDenom));
  // The output row is bound to GetSource/GetShowSource, the same member names the input
  // instruments use.
  TEEEAusgangUAuswahl::AddRow(registry, Bind(&T::GetSource, &T::SetSource),
                              Bind(&T::GetShowSource, &T::SetShowSource));
  TEEELinie::AddRow(registry);
  AddPlaceRows<T>(registry);
  TEEELinie::AddRow(registry);
  // The "Ein-Aus-Signal" mode is the bool behind GetDoubleNotify/SetDoubleNotify.
  TEEEAuswahlFeld::AddRow(registry, QCoreApplication::translate("uListings", "Ein-Aus-Signal"),
                          QCoreApplication::translate("uListings", "Aktiv"),
                          Bind(&T::GetDoubleNotify, &T::SetDoubleNotify));
  TEEELinie::AddRow(registry);
  TEEEFont::AddRow(registry, QCoreApplication::translate("uListings", "Schriftart"), Bind(&T::GetFont, &T::SetFont));
  TEEEFarbe::AddRow(registry, QCoreApplication::translate("uListings", "Rahmenfarbe"),
                    Bind(&T::GetFrameColor, &T::SetFrameColor));
  TEEEIntFeld::AddRow(registry, QCoreApplication::translate("uListings", "Rahmenbreite"),
                      Bind(&T::GetFrameWidth, &T::SetFrameWidth));
  TEEELinie::AddRow(registry);
  // The text says a press sends 1 as an "F" number, and in on-off mode a release also sends 0.
  // With output "#5", a press gives "#5F1;".
  TEEEBeschreibung::AddRow(
      registry, 140,
      QCoreApplication::translate("uListings",
                                  "Sendet beim Drücken des Tasters den Wert 1 als Zahlenwert (\"F\"). Im Modus "
                                  "\"Ein-Aus-Signal\" wird beim Durchdrücken des Tasters der Wert 1 und beim Loslassen "
                                  "der Wert 0 gesendet.\r\nBsp: Mit Ausgang \"#5\" erzeugt ein Drücken den Befehl "
                                  "\"#5F1;\""));
  TEEELinie::AddRow(registry);
  listing->Box->hide();
}

// Listing of the LED: name and input, place, the light colour in its own group, then font and
// frame.
void EEInitLed(TPropertyEditorRegistry& registry) {
  using T = TPXled;
  TEEListing* listing = registry.CreateListing();
  registry.Register(listing, T::kKindNumber);
  TEEETitel::AddRow(registry, QCoreApplication::translate("uListings", "LED-Anzeige"));
  TEEELinie::AddRow(registry);
  TEEEZeichenUAuswahl::AddRow(registry, QCoreApplication::translate("uListings", "Name"),
                              QCoreApplication::translate("uListings", "Zeigen"), Bind(&T::GetDenom, &T::SetDenom),
                              Bind(&T::GetShowDenom, &T::SetShowDenom));
  TEEEEingangUAuswahl::AddRow(registry, Bind(&T::GetSource, &T::SetSource),
                              Bind(&T::GetShowSource, &T::SetShowSource));
  TEEELinie::AddRow(registry);
  AddPlaceRows<T>(registry);
  TEEELinie::AddRow(registry);
  // "Leuchtfarbe" is the colour of the lit LED, bound to GetLedColor/SetLedColor.
  TEEEFarbe::AddRow(registry, QCoreApplication::translate("uListings", "Leuchtfarbe"),
                    Bind(&T::GetLedColor, &T::SetLedColor));
  TEEELinie::AddRow(registry);
  TEEEFont::AddRow(registry, QCoreApplication::translate("uListings", "Schriftart"), Bind(&T::GetFont, &T::SetFont));
  TEEEFarbe::AddRow(registry, QCoreApplication::translate("uListings", "Rahmenfarbe"),
                    Bind(&T::GetFrameColor, &T::SetFrameColor));
  TEEEIntFeld::AddRow(registry, QCoreApplication::translate("uListings", "Rahmenbreite"),
                      Bind(&T::GetFrameWidth, &T::SetFrameWidth));
  TEEELinie::AddRow(registry);
  // The text tells the user the LED lights above 0,5, so "#5F1;" switches it on and "#5F0;"
  // switches it off. It also says the display is taken over at once and should not be updated too
  // often.
  TEEEBeschreibung::AddRow(
      registry, 120,
      QCoreApplication::translate("uListings",
                                  "Einzelne LED. Leuchtet bei Eingangswerten größer 0,5 und ist sonst dunkel. Beispiel "
                                  "bei Eingang #5: #5F1; bringt LED zum Leuchten, #5F0; schaltet LED aus. Anzeige wird "
                                  "direkt übernommen und sollte daher nicht übertrieben oft aktualisiert werden."));
  TEEELinie::AddRow(registry);
  listing->Box->hide();
}
