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
class TRecalc : public TDecoderClient {
 public:
  TRecalc(TTerminal& terminal, TUPNStack& stack) : m_terminal(terminal), m_stack(stack) {}

  void SetConsole(TConsoleWriter* console) { m_console = console; }

  void Calculate(TElementCore* instrument) override;
  void StringInput(TElementCore* instrument) override;
  bool ConsoleActive() const override;
  void ConsoleWrite(std::string_view text) override;

  // Recompiles every instrument and rebuilds the trigger lists, in the order
  // given (stacking order). Takes DecodeLock itself.
  void Rebuild(const std::vector<TElementCore*>& instruments);

 private:
  TTerminal& m_terminal;
  TUPNStack& m_stack;
  TConsoleWriter* m_console = nullptr;
};
