#pragma once

#include "ULexer.h"
#include "protocol/uTerminal.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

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

// One step of a compiled formula: the postfix list laid out flat, so that an
// evaluation walks one contiguous array instead of following a pointer per
// token. A literal right operand of + - * / is folded into the operator's
// step (AddValue ...), the commonest shape of a formula ("#5*2+1").
struct TStep {
  enum EKind : uint8_t { Push, Channel, Add, Sub, Mul, Div, AddValue, SubValue, MulValue, DivValue, Other };
  EKind Kind = Push;
  int32_t Arg = 0;        // Channel: the channel; Other: the token kind
  int32_t Op = 0;         // Other: operator or function number
  int32_t ArgCount = 0;   // Other: a function's argument count
  double Value = 0;       // Push: the literal
};

// A postfix list in the form the receive path evaluates. Built only when the
// stack depth of every step is known to stay within 1 .. TUPNStack::kSize:
// then the evaluation needs no bounds checks and gives exactly what the
// checked walk over the tokens gives. A list that is not so (no parsed
// formula is) leaves the program empty, and the checked walk evaluates it.
class TProgram {
 public:
  void Build(const TPostfix& Postfix);
  void Clear() { m_steps.clear(); }
  bool Empty() const { return m_steps.empty(); }
  const std::vector<TStep>& Steps() const { return m_steps; }

 private:
  std::vector<TStep> m_steps;
};

// Evaluates a postfix list against the channel table. Callers hold the
// terminal's DecodeLock, which also guards the shared stack.
class TInterpreter {
 public:
  static double Interpret(const TPostfix& Postfix, TUPNStack& Stack, const TTerminal& Terminal);
  // The same result from the compiled form, without a trace; the program must
  // not be empty. Allocates nothing.
  static double Run(const TProgram& Program, TUPNStack& Stack, const TTerminal& Terminal);
  // The rarer steps of Run: comparisons, powers, functions. Returns the new
  // stack height.
  static int32_t RunOther(const TStep& Step, double* Items, int32_t Count);
};

// Quiet NaN with the sign bit set, the value of a division by zero.
inline const double kDivNaN = std::bit_cast<double>(uint64_t{0xFFF8000000000000});

inline double TInterpreter::Run(const TProgram& Program, TUPNStack& Stack, const TTerminal& Terminal) {
  double* const s = Stack.Items;
  int32_t n = 0;
  for (const TStep& step : Program.Steps()) {
    switch (step.Kind) {
      case TStep::Push: s[n++] = step.Value; break;
      case TStep::Channel: s[n++] = Terminal.Channels[step.Arg].Value; break;
      case TStep::Add: --n; s[n - 1] = s[n - 1] + s[n]; break;
      case TStep::Sub: --n; s[n - 1] = s[n - 1] - s[n]; break;
      case TStep::Mul: --n; s[n - 1] = s[n - 1] * s[n]; break;
      case TStep::Div: {
        --n;
        const double right = s[n];
        s[n - 1] = right == 0 || std::isnan(right) ? kDivNaN : s[n - 1] / right;
        break;
      }
      case TStep::AddValue: s[n - 1] = s[n - 1] + step.Value; break;
      case TStep::SubValue: s[n - 1] = s[n - 1] - step.Value; break;
      case TStep::MulValue: s[n - 1] = s[n - 1] * step.Value; break;
      case TStep::DivValue:
        s[n - 1] = step.Value == 0 || std::isnan(step.Value) ? kDivNaN : s[n - 1] / step.Value;
        break;
      default: n = RunOther(step, s, n); break;
    }
  }
  // What Pop leaves: the result taken off the stack.
  Stack.Count = n - 1;
  return s[n - 1];
}
