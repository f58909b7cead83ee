#pragma once

#include <atomic>
#include <string>
#include <string_view>

#include "UInterpreter.h"
#include "ULexer.h"
#include "protocol/uLists.h"

// Input kinds of an instrument.
enum : int { kInputNone = 0, kInputFormula = 1, kInputTextChannel = 2, kInputOutputChannel = 3 };

// The part of an instrument that the receive path touches: its input text with
// the compiled forms, and the pending value left for the display. Kept free of
// widgets so the whole receive path can be tested and measured alone.
//
// Threads: Source and the compiled forms are written by the GUI thread during
// the dependency rebuild, under DecodeLock. SetPendingValue/SetPendingText run
// on a receive thread under DecodeLock. PendingValue and Changed are atomics
// because chart sampling threads read them without the lock; PendingText is
// only touched under DecodeLock.
class TElementCore {
 public:
  static constexpr int kMaxSource = 255;

  TElementCore();
  virtual ~TElementCore() = default;
  TElementCore(const TElementCore&) = delete;
  TElementCore& operator=(const TElementCore&) = delete;

  virtual void SetPendingValue(double V);
  void SetPendingText(std::string_view T);

  // Tokenise and (for formulas) parse Source afresh.
  void Compile();

  std::string Source;
  int InputKind = kInputNone;
  TTokenList Tokens;
  TPostfix Postfix;
  // Postfix in the flat form the receive path evaluates.
  TProgram Program;
  TIntList SourceChannels;
  bool SourceValid = false;
  bool SourceEmpty = false;
  bool Displays = false;

  std::atomic<double> PendingValue{0};
  std::string PendingText;
  std::atomic<bool> PendingIsNumber{false};
  std::atomic<bool> Changed{false};
  // Takes the value of every message, not only the last of a batch (a
  // recorder writes each one): recalculated at once on every message.
  bool EveryValue = false;

 private:
  friend class TRecalc;
  // Waiting for the end of the batch in TRecalc's list, which is linked
  // through the instruments so that marking one never allocates. Under
  // DecodeLock; empty whenever the lock is free.
  bool m_dirty = false;
  TElementCore* m_nextDirty = nullptr;
};
