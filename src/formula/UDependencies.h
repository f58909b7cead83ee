#pragma once

#include <string_view>
#include <vector>

#include "UInterpreter.h"
#include "protocol/uTerminal.h"

class TElementCore;

// Where channel-0 text goes; the console view implements it later.
class TConsoleWriter {
 public:
  virtual ~TConsoleWriter() = default;
  virtual bool Active() const = 0;
  virtual void Write(std::string_view text) = 0;
};

// Ties the decoder to the instruments: recalculates formulas and hands texts on.
// Within a batch (TDecoderClient) a formula is only marked when its channel
// gets a number, and recalculated once at the batch's end: a display shows
// no more than the last value of a read, so a busy channel costs one
// evaluation per read and not one per message. Instruments that take every
// value (EveryValue) are recalculated at once, as outside a batch.
//
// Threads: everything here runs under DecodeLock, which the batch is held
// within from its beginning to its end.
class TRecalc : public TDecoderClient {
 public:
  TRecalc(TTerminal& terminal, TUPNStack& stack) : m_terminal(terminal), m_stack(stack) {}

  void SetConsole(TConsoleWriter* console) { m_console = console; }

  void Calculate(TElementCore* instrument) override;
  void BeginBatch() override { m_inBatch = true; }
  void EndBatch() override;
  void StringInput(TElementCore* instrument) override;
  bool ConsoleActive() const override;
  void ConsoleWrite(std::string_view text) override;

  // Recompiles every instrument and rebuilds the trigger lists, in the order
  // given (stacking order). Takes DecodeLock itself.
  void Rebuild(const std::vector<TElementCore*>& instruments);

 private:
  void evaluate(TElementCore* instrument);

  TTerminal& m_terminal;
  TUPNStack& m_stack;
  TConsoleWriter* m_console = nullptr;
  bool m_inBatch = false;
  // The instruments marked in this batch, in the order of their first mark.
  TElementCore* m_firstDirty = nullptr;
  TElementCore* m_lastDirty = nullptr;
};
