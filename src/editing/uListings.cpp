#include "uListings.h"

#include "instruments/uPXFileRec.h"
#include "instruments/uPXNumericDisp.h"
#include "uPropertyEditor.h"
#include "uPropertyRows.h"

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
