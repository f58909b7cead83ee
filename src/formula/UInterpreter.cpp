/*
 * Evaluates compiled formulas on a value stack by two routes that give the same numbers. Interpret
 * walks the postfix tokens with checked stack operations and can trace each token. TProgram::Build
 * flattens the postfix list into steps, first proving that the stack never underflows or
 * overflows, so that RunOther can index the stack array without checks. Both routes share power
 * and compare, and both read a channel outside the table as 0.
 */
#include "UInterpreter.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "protocol/uDiagLog.h"
#include "protocol/uTerminal.h"

namespace {

constexpr double kPi = 3.141592653589793;

// Trace output only; called only while a sink listens.
void traceNumber(std::string_view label, double value) {
  char digits[32];
  // Without a format, std::to_chars writes the shortest text that reads back as the same double;
  // on failure the trace shows "?".
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
  std::string_view text = ec == std::errc() ? std::string_view(digits, static_cast<std::size_t>(end - digits)) : "?";
  DiagLog::WriteLine(label, text);
}

void traceToken(const TToken* token, const TTerminal& terminal) {
  char buf[64];
  switch (token->Kind) {
    case kIntToken: {
      auto [end, ec] = std::to_chars(buf, buf + sizeof buf, static_cast<const TIntToken*>(token)->Value);
      (void)ec;
      DiagLog::WriteLine("Int ", std::string_view(buf, static_cast<std::size_t>(end - buf)));
      break;
    }
    case kRealToken:
      traceNumber("Real ", static_cast<const TRealToken*>(token)->Value);
      break;
    case kChannelToken: {
      const int32_t ch = static_cast<const TChannelToken*>(token)->Channel;
      auto [end, ec] = std::to_chars(buf, buf + sizeof buf, ch);
      (void)ec;
      std::size_t len = static_cast<std::size_t>(end - buf);
      // A channel outside the table is traced as 0, the value that step uses for it.
      const double value = ch >= 0 && ch < TTerminal::kChannelCount ? terminal.Channels[ch].Value : 0.0;
      DiagLog::Write("Channel #");
      DiagLog::Write(std::string_view(buf, len));
      traceNumber(" = ", value);
      break;
    }
    case kOperatorToken:
      DiagLog::WriteLine("Operator ", OperatorEntry(static_cast<const TOperatorToken*>(token)->Op).Name);
      break;
    case kFunctionToken: {
      const auto* f = static_cast<const TFunctionToken*>(token);
      auto [end, ec] = std::to_chars(buf, buf + sizeof buf, f->ArgCount);
      (void)ec;
      DiagLog::Write("Function ");
      DiagLog::Write(FunctionEntry(f->Func).Name);
      DiagLog::WriteLine(" ArgCount ", std::string_view(buf, static_cast<std::size_t>(end - buf)));
      break;
    }
    default:
      DiagLog::WriteLine("Token ?");
  }
}

void Add(TUPNStack& s) {
  // The right operand is popped first because postfix pushes it last; e.g. 5 3 - leaves 2.
  const double right = s.Pop();
  const double left = s.Pop();
  s.Push(left + right);
}

void Sub(TUPNStack& s) {
  const double right = s.Pop();
  const double left = s.Pop();
  s.Push(left - right);
}

void Mul(TUPNStack& s) {
  const double right = s.Pop();
  const double left = s.Pop();
  s.Push(left * right);
}

void Div(TUPNStack& s) {
  const double right = s.Pop();
  const double left = s.Pop();
  // A NaN divisor is caught as well, so every unusable divisor gives kDivNaN and one log line.
  if (right == 0 || std::isnan(right)) {
    s.Push(kDivNaN);
    DiagLog::WriteLine("Runtime error: Divide by zero");
    return;
  }
  s.Push(left / right);
}

double power(double base, double exponent) {
  // A zero exponent gives 1 before any other case, even for a zero or NaN base.
  if (exponent == 0) return 1;
  if (base == 0 && exponent > 0) return 0;
  // Integral exponents up to 2147483647 in magnitude use square-and-multiply on the absolute value
  // and are then inverted when negative; e.g. 3^5: n=5 gives result 3 and factor 9, then factor
  // 81, then result 243.
  if (std::trunc(exponent) == exponent && std::fabs(exponent) <= 2147483647.0) {
    uint32_t n = static_cast<uint32_t>(std::fabs(exponent));
    double result = 1;
    double factor = base;
    while (n != 0) {
      if (n & 1u) result *= factor;
      n >>= 1;
      // The squaring after the last bit would go unused, so it is skipped.
      if (n != 0) factor *= factor;
    }
    return exponent < 0 ? 1 / result : result;
  }
  // A positive base with a fractional exponent goes through exp and log.
  if (base > 0) return std::exp(exponent * std::log(base));
  // What is left: a negative base with a non-integral exponent (NaN), 0 to a
  // negative power (an infinity), integral exponents beyond 32 bits, and NaN
  // or infinite operands. The C library's pow gives the IEEE values for all of
  // these and never traps, so the receive thread carries on.
  return std::pow(base, exponent);
}

void Power(TUPNStack& s) {
  // The exponent is on top because it is pushed after the base.
  const double exponent = s.Pop();
  const double base = s.Pop();
  s.Push(power(base, exponent));
}

// A comparison is 1 when it holds and 0 when it does not; NaN on either side
// never holds, "/=" included, so that a failed division never switches an LED on.
double compare(double left, double right, int op) {
  bool holds = false;
  if (!std::isnan(left) && !std::isnan(right)) {
    switch (op) {
      case opEqual: holds = left == right; break;
      case opNotEqual: holds = left != right; break;
      case opLess: holds = left < right; break;
      case opLessEqual: holds = left <= right; break;
      case opGreater: holds = left > right; break;
      case opGreaterEqual: holds = left >= right; break;
      default: break;
    }
  }
  return holds ? 1.0 : 0.0;
}

void Compare(TUPNStack& s, int op) {
  const double right = s.Pop();
  const double left = s.Pop();
  s.Push(compare(left, right, op));
}

// Pops n values and pushes the smallest. Every comparison with NaN is false, so a NaN on top stays
// and a NaN below it is skipped.
void Min(TUPNStack& s, int32_t n) {
  double candidate = s.Pop();
  for (int32_t i = 1; i < n; ++i) {
    const double v = s.Pop();
    if (candidate > v) candidate = v;
  }
  s.Push(candidate);
}

void Max(TUPNStack& s, int32_t n) {
  double candidate = s.Pop();
  for (int32_t i = 1; i < n; ++i) {
    const double v = s.Pop();
    if (candidate < v) candidate = v;
  }
  s.Push(candidate);
}

void Pi(TUPNStack& s) { s.Push(kPi); }

void applyOperator(TUPNStack& s, int op) {
  switch (op) {
    case opPlus: Add(s); break;
    case opMinus: Sub(s); break;
    case opMul: Mul(s); break;
    case opDiv: Div(s); break;
    case opPower: Power(s); break;
    case opEqual:
    case opNotEqual:
    case opLess:
    case opLessEqual:
    case opGreater:
    case opGreaterEqual: Compare(s, op); break;
    default:
      // The parser lets no other operator into a postfix list.
      DiagLog::WriteLine("Unknown Operator ", OperatorEntry(op).Name);
  }
}

}  // namespace

void TUPNStack::Push(double value) {
  // A full stack drops the value and logs it, and the walk carries on with the stack short by that
  // value.
  if (Count >= kSize) {
    DiagLog::WriteLine("Overflow of UPNStack, max 1000 Items");
    return;
  }
  Items[Count++] = value;
}

double TUPNStack::Pop() {
  // An empty stack reads as 0, so a malformed list still yields a number.
  if (Count <= 0) {
    DiagLog::WriteLine("Cant perform pop operation from empty UPNstack!");
    return 0;
  }
  return Items[--Count];
}

namespace {

// One step of the evaluation. Literals, channels and the three cheapest
// operators are the bulk of every formula; they work on the stack directly
// while it has room, and the checked operations take over at its limits.
inline void step(const TToken* token, TUPNStack& Stack, const TTerminal& Terminal) {
  const int kind = token->Kind;
  if (kind == kChannelToken || kind == kIntToken || kind == kRealToken) {
    double v;
    if (kind == kChannelToken) {
      const int32_t ch = static_cast<const TChannelToken*>(token)->Channel;
      v = ch >= 0 && ch < TTerminal::kChannelCount ? Terminal.Channels[ch].Value : 0.0;
    } else if (kind == kIntToken) {
      v = static_cast<double>(static_cast<const TIntToken*>(token)->Value);
    } else {
      v = static_cast<const TRealToken*>(token)->Value;
    }
    // While there is room, the value is stored directly; at the limit, Push drops and logs it.
    if (Stack.Count < TUPNStack::kSize) Stack.Items[Stack.Count++] = v;
    else Stack.Push(v);
    return;
  }
  if (kind == kOperatorToken) {
    const int op = static_cast<const TOperatorToken*>(token)->Op;
    // The fast path folds the top into the slot below it, which leaves the same stack as Add, Sub
    // or Mul would. With fewer than two values, applyOperator pops 0 from the empty stack instead.
    if (Stack.Count >= 2 && (op == opPlus || op == opMinus || op == opMul)) {
      double& left = Stack.Items[Stack.Count - 2];
      const double right = Stack.Items[--Stack.Count];
      left = op == opPlus ? left + right : op == opMinus ? left - right : left * right;
    } else {
      applyOperator(Stack, op);
    }
    return;
  }
  if (kind == kFunctionToken) {
    const auto* f = static_cast<const TFunctionToken*>(token);
    // Functions other than min, max and pi leave the stack untouched.
    switch (f->Func) {
      case fnMin: Min(Stack, f->ArgCount); break;
      case fnMax: Max(Stack, f->ArgCount); break;
      case fnPi: Pi(Stack); break;
      default: break;
    }
  }
}

}  // namespace

double TInterpreter::Interpret(const TPostfix& Postfix, TUPNStack& Stack, const TTerminal& Terminal) {
  // Each run starts from an empty stack. The result is the top value, and anything below it is
  // ignored; an empty list yields 0 from Pop.
  Stack.Clear();
  if (!DiagLog::Active()) {
    // The receive path: no trace, nothing in the loop but the steps.
    for (const TToken* token : Postfix) step(token, Stack, Terminal);
    return Stack.Pop();
  }
  DiagLog::WriteLine("## Interpreting");
  for (const TToken* token : Postfix) {
    traceToken(token, Terminal);
    step(token, Stack, Terminal);
  }
  const double result = Stack.Pop();
  traceNumber("Result = ", result);
  DiagLog::WriteLine("## End Interpreting");
  return result;
}

void TProgram::Build(const TPostfix& Postfix) {
  m_steps.clear();
  m_steps.reserve(Postfix.size());
  // The height of the stack after each step, as the checked walk would leave
  // it; any step that would reach past either end keeps the program empty.
  int32_t depth = 0;
  for (const TToken* token : Postfix) {
    // Literals set only Value and keep the default kind; the merge below takes a step of kind Push
    // to be a literal.
    TStep step;
    int32_t needs = 0;
    int32_t change = 0;
    switch (token->Kind) {
      case kIntToken:
        step.Value = static_cast<double>(static_cast<const TIntToken*>(token)->Value);
        change = 1;
        break;
      case kRealToken:
        step.Value = static_cast<const TRealToken*>(token)->Value;
        change = 1;
        break;
      case kChannelToken: {
        const int32_t ch = static_cast<const TChannelToken*>(token)->Channel;
        // A channel outside the table reads as 0, as in the checked walk.
        if (ch >= 0 && ch < TTerminal::kChannelCount) {
          step.Kind = TStep::Channel;
          step.Arg = ch;
        }
        change = 1;
        break;
      }
      case kOperatorToken: {
        const int op = static_cast<const TOperatorToken*>(token)->Op;
        switch (op) {
          case opPlus: step.Kind = TStep::Add; break;
          case opMinus: step.Kind = TStep::Sub; break;
          case opMul: step.Kind = TStep::Mul; break;
          case opDiv: step.Kind = TStep::Div; break;
          case opPower:
          case opEqual:
          case opNotEqual:
          case opLess:
          case opLessEqual:
          case opGreater:
          case opGreaterEqual:
            step.Kind = TStep::Other;
            step.Arg = kOperatorToken;
            step.Op = op;
            break;
          default:
            m_steps.clear();
            return;
        }
        needs = 2;
        change = -1;
        break;
      }
      case kFunctionToken: {
        const auto* f = static_cast<const TFunctionToken*>(token);
        step.Kind = TStep::Other;
        step.Arg = kFunctionToken;
        step.Op = f->Func;
        step.ArgCount = f->ArgCount;
        if (f->Func == fnPi) {
          change = 1;
        } else if ((f->Func == fnMin || f->Func == fnMax) && f->ArgCount >= 1) {
          needs = f->ArgCount;
          change = 1 - f->ArgCount;
        } else {
          m_steps.clear();
          return;
        }
        break;
      }
      default:
        m_steps.clear();
        return;
    }
    // Underflow or overflow at any step clears the program, and an empty program makes evaluate
    // fall back to the checked token walk.
    if (depth < needs || depth + change > TUPNStack::kSize) {
      m_steps.clear();
      return;
    }
    depth += change;
    // A push that comes straight before +, -, * or / merges into one step that uses the literal as
    // the right operand, mapping Add..Div onto the kinds at the same offset from AddValue. For
    // example, channel 1, literal 2, * becomes Channel then MulValue with Value 2.
    if (step.Kind >= TStep::Add && step.Kind <= TStep::Div && !m_steps.empty() && m_steps.back().Kind == TStep::Push) {
      // The literal pushed last is this operator's right operand.
      m_steps.back().Kind = static_cast<TStep::EKind>(step.Kind - TStep::Add + TStep::AddValue);
      continue;
    }
    m_steps.push_back(step);
  }
  // A list that leaves no value, an empty one for instance, gets no program.
  if (depth < 1) m_steps.clear();
}

// Runs a power, comparison or function step on the raw stack array and returns the new count.
// Build has already checked that Count holds enough values and that pi has room.
int32_t TInterpreter::RunOther(const TStep& Step, double* Items, int32_t Count) {
  if (Step.Arg == kOperatorToken) {
    const double right = Items[Count - 1];
    const double left = Items[Count - 2];
    Items[Count - 2] = Step.Op == opPower ? power(left, right) : compare(left, right, Step.Op);
    return Count - 1;
  }
  switch (Step.Op) {
    case fnPi:
      Items[Count] = kPi;
      return Count + 1;
    case fnMin:
    case fnMax: {
      // Popped from the top down, as the checked walk does.
      double candidate = Items[Count - 1];
      for (int32_t i = 1; i < Step.ArgCount; ++i) {
        const double v = Items[Count - 1 - i];
        // The same strict comparisons as Min and Max, so ties and NaN resolve alike on both
        // routes.
        if (Step.Op == fnMin ? candidate > v : candidate < v) candidate = v;
      }
      // The winner goes to the slot of the lowest argument; e.g. Count 5 and ArgCount 3 read
      // Items[4], [3] and [2], write Items[2] and return 3.
      Items[Count - Step.ArgCount] = candidate;
      return Count - Step.ArgCount + 1;
    }
    default:
      return Count;
  }
}
