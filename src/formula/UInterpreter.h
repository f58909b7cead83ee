#pragma once

#include "ULexer.h"

class TTerminal;

// The one evaluation stack; fixed size so that evaluating allocates nothing.
class TUPNStack {
 public:
  static constexpr int kSize = 1000;
  void Push(double value);
  double Pop();
  void Clear() { Count = 0; }

  double Items[kSize];
  int32_t Count = 0;
};

// Evaluates a postfix list against the channel table. Callers hold the
// terminal's DecodeLock, which also guards the shared stack.
class TInterpreter {
 public:
  static double Interpret(const TPostfix& Postfix, TUPNStack& Stack, const TTerminal& Terminal);
};
