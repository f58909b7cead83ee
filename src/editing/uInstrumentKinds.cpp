/*
 * Keeps one fixed table of the instrument kinds that can be added, each pairing a kind number and
 * a translatable name with its creator, its builder functions and two numbers, and answers every
 * lookup from it. Callers find a kind by number, build every kind's property listing or file
 * section, or add a new instrument of a kind to a sheet. Every loop here visits the kinds in table
 * order.
 */
#include "uInstrumentKinds.h"

#include "instruments/uPXAnalogDisp.h"
#include "instruments/uPXButton.h"
#include "instruments/uPXFileRec.h"
#include "instruments/uPXMultiTimeChart.h"
#include "instruments/uPXNumericDisp.h"
#include "instruments/uPXRemoteLabel.h"
#include "instruments/uPXStringSend.h"
#include "instruments/uPXTimeChart.h"
#include "instruments/uPXled.h"
#include "project/uProjectState.h"
#include "uListings.h"

#include <QtGlobal>

#include <array>

namespace {

// The time chart (3) and four-curve chart (4) follow the numeric display and
// the file recorder (10) the LED, as their classes arrive.
constexpr std::array kKinds{
    TInstrumentKind{TPXAnalogDisp::kKindNumber, QT_TRANSLATE_NOOP("TInstrumentKind", "Analoganzeige"), &CreateAnalogDisp, &BuildAnalogDispSection, &EEInitAnalogDisp, 80, 60},
    TInstrumentKind{TPXNumericDisp::kKindNumber, QT_TRANSLATE_NOOP("TInstrumentKind", "Digitalanzeige"), &CreateNumericDisp, &BuildNumericDispSection, &EEInitNumericDisp, 40, 24},
    TInstrumentKind{TPXTimeChart::kKindNumber, QT_TRANSLATE_NOOP("TInstrumentKind", "Zeitdiagramm"), &CreateTimeChart, &BuildTimeChartSection, &EEInitTimeChart, 120, 80},
    TInstrumentKind{TPXMultiTimeChart::kKindNumber, QT_TRANSLATE_NOOP("TInstrumentKind", "Mehrfachzeitdiagramm"), &CreateMultiTimeChart, &BuildMultiTimeChartSection, &EEInitMultiTimeChart, 120, 80},
    TInstrumentKind{TPXRemoteLabel::kKindNumber, QT_TRANSLATE_NOOP("TInstrumentKind", "Fernanzeige"), &CreateRemoteLabel, &BuildRemoteLabelSection, &EEInitRemoteLabel, 30, 20},
    TInstrumentKind{TPXStringSend::kKindNumber, QT_TRANSLATE_NOOP("TInstrumentKind", "Zeichenausgabe"), &CreateStringSend, &BuildStringSendSection, &EEInitStringSend, 60, 40},
    TInstrumentKind{TPXButton::kKindNumber, QT_TRANSLATE_NOOP("TInstrumentKind", "Taster"), &CreateButton, &BuildButtonSection, &EEInitButton, 30, 20},
    TInstrumentKind{TPXled::kKindNumber, QT_TRANSLATE_NOOP("TInstrumentKind", "Leuchtdiode"), &CreateLed, &BuildLedSection, &EEInitLed, 20, 20},
    TInstrumentKind{TPXFileRec::kKindNumber, QT_TRANSLATE_NOOP("TInstrumentKind", "Dateischreiber"), &CreateFileRec, &BuildFileRecSection, &EEInitFileRec, 60, 40},
};

}  // namespace

// The view points into the static table, so it stays valid for the whole run.
std::span<const TInstrumentKind> InstrumentKinds() { return kKinds; }

// A linear search in table order: the first entry with the number wins, and an unknown number
// gives nullptr.
const TInstrumentKind* FindInstrumentKind(int KindNumber) {
  for (const TInstrumentKind& kind : kKinds)
    if (kind.KindNumber == KindNumber) return &kind;
  return nullptr;
}

// Each kind adds its listing to the same registry, in table order.
void BuildAllListings(TPropertyEditorRegistry& registry) {
  for (const TInstrumentKind& kind : kKinds) kind.BuildListing(registry);
}

// Each kind builds its section for the given sheet through the one shared loader.
void BuildAllSections(TFileLoad& loader, QWidget* sheet) {
  for (const TInstrumentKind& kind : kKinds) kind.BuildSection(loader, sheet);
}

// Returns nullptr for an unknown kind, a null sheet or a failed create.
TPXElement* AddInstrument(int KindNumber, QWidget* sheet) {
  const TInstrumentKind* kind = FindInstrumentKind(KindNumber);
  if (!kind || !sheet) return nullptr;
  TPXElement* e = kind->Create(sheet);
  if (!e) return nullptr;
  // Whatever place the creator gave it, the new instrument starts at the sheet's origin.
  e->SetLeft(0);
  e->SetTop(0);
  // Reached only after a successful create, so a failed add leaves the project's changed state as
  // it was.
  MarkProjectChanged();
  return e;
}
