#include "uInstrumentKinds.h"

#include "instruments/uPXFileRec.h"
#include "instruments/uPXMultiTimeChart.h"
#include "instruments/uPXNumericDisp.h"
#include "instruments/uPXTimeChart.h"
#include "uListings.h"

#include <array>

namespace {

// The analog gauge (1) comes first and the time chart (3), four-curve chart
// (4), remote label (5), string sender (6), push button (8), LED (9) and file
// recorder (10) follow the numeric display, as their classes arrive.
constexpr std::array kKinds{
    TInstrumentKind{TPXNumericDisp::kKindNumber, &CreateNumericDisp, &BuildNumericDispSection, &EEInitNumericDisp},
    TInstrumentKind{TPXTimeChart::kKindNumber, &CreateTimeChart, &BuildTimeChartSection, &EEInitTimeChart},
    TInstrumentKind{TPXMultiTimeChart::kKindNumber, &CreateMultiTimeChart, &BuildMultiTimeChartSection,
                    &EEInitMultiTimeChart},
    TInstrumentKind{TPXFileRec::kKindNumber, &CreateFileRec, &BuildFileRecSection, &EEInitFileRec},
};

}  // namespace

std::span<const TInstrumentKind> InstrumentKinds() { return kKinds; }

const TInstrumentKind* FindInstrumentKind(int KindNumber) {
  for (const TInstrumentKind& kind : kKinds)
    if (kind.KindNumber == KindNumber) return &kind;
  return nullptr;
}

void BuildAllListings(TPropertyEditorRegistry& registry) {
  for (const TInstrumentKind& kind : kKinds) kind.BuildListing(registry);
}

void BuildAllSections(TFileLoad& loader, QWidget* sheet) {
  for (const TInstrumentKind& kind : kKinds) kind.BuildSection(loader, sheet);
}

TPXElement* AddInstrument(int KindNumber, QWidget* sheet) {
  const TInstrumentKind* kind = FindInstrumentKind(KindNumber);
  if (!kind || !sheet) return nullptr;
  TPXElement* e = kind->Create(sheet);
  if (!e) return nullptr;
  e->SetLeft(0);
  e->SetTop(0);
  return e;
}
