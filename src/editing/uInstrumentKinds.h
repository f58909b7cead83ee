#pragma once

#include <span>

class QWidget;
class TFileLoad;
class TFLSet;
class TPXElement;
class TPropertyEditorRegistry;

// One instrument class as the rest of the program sees it: how to make one,
// its project-file section and its property listing. The palette's "+"
// buttons, start-up (listings, then sections) and, through the sections, the
// loader and the clipboard all read this one table, so a new kind is a class,
// a section and a listing plus its row here.
struct TInstrumentKind {
  int KindNumber;
  // The kind as the user calls it (context "TInstrumentKind"), for the
  // names of undo steps.
  const char* Name;
  TPXElement* (*Create)(QWidget* sheet);
  TFLSet& (*BuildSection)(TFileLoad& loader, QWidget* sheet);
  void (*BuildListing)(TPropertyEditorRegistry& registry);
  // The smallest size the mouse may give one: what still shows its parts.
  int MinWidth;
  int MinHeight;
};

// In start-up order: gauge, numeric display, time chart, four-curve chart,
// remote label, string sender, push button, LED, file recorder (those that
// exist).
std::span<const TInstrumentKind> InstrumentKinds();
// The kind with this number, or nullptr.
const TInstrumentKind* FindInstrumentKind(int KindNumber);

// Start-up steps over the whole table, in its order.
void BuildAllListings(TPropertyEditorRegistry& registry);
void BuildAllSections(TFileLoad& loader, QWidget* sheet);

// A new instrument of the kind on the sheet at left 0, top 0, with the
// class's defaults; nullptr for a kind that does not exist.
TPXElement* AddInstrument(int KindNumber, QWidget* sheet);
