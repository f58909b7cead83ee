/*
 * Tests formula evaluation from text to number. Each formula is tokenised, parsed to postfix, then
 * evaluated twice: by TInterpreter::Interpret walking the postfix list, and by TInterpreter::Run
 * executing a TProgram built from the same list. The Evaluator helper demands bit-identical
 * results and equal stack counts from both paths, then returns the walked value. The cases cover
 * precedence, powers at extreme exponents, division by zero yielding a negative quiet NaN with a
 * logged error, comparisons yielding 0 or 1, tracing, and the 1000-cell stack's overflow and
 * underflow.
 */
#include "formula/UInterpreter.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "FormulaTestUtil.h"
#include "formula/UParser.h"
#include "protocol/uTerminal.h"

namespace {

// A channel table with channel 5 = 12.3, 1 = 4 and 2 = 10, and a stack.
// Every formula is evaluated twice: by the walk over the tokens and by its
// flat program, which must give the same bits.
class Evaluator {
 public:
  Evaluator() {
    m_terminal.Channels[5].Value = 12.3;
    m_terminal.Channels[1].Value = 4;
    m_terminal.Channels[2].Value = 10;
  }

  // A lexer or parser failure is recorded as a test failure, but evaluation still runs on whatever
  // postfix was produced.
  double evaluate(std::string_view formula) {
    TTokenList tokens;
    TPostfix postfix;
    TIntList channels;
    EXPECT_TRUE(TLexer::Tokenise(formula, tokens, channels).Ok);
    EXPECT_TRUE(TParser::Parse(tokens, postfix));
    const double walked = TInterpreter::Interpret(postfix, m_stack, m_terminal);
    const int32_t walkedCount = m_stack.Count;
    TProgram program;
    program.Build(postfix);
    // Only a list deeper than the stack is left to the checked walk.
    if (postfix.size() <= static_cast<std::size_t>(TUPNStack::kSize)) {
      // A list no longer than the stack must build into a program. Only deeper lists may give an
      // empty one.
      EXPECT_FALSE(program.Empty());
    }
    if (!program.Empty()) {
      // Seeding a count of 7 means the check below passes only if Run leaves the same count as the
      // walk, whatever the stack held before.
      m_stack.Count = 7;
      const double run = TInterpreter::Run(program, m_stack, m_terminal);
      // Bit patterns are compared instead of values so that NaN results compare at all, and a
      // difference in NaN sign or payload, or in the sign of zero, is caught.
      EXPECT_EQ(std::bit_cast<uint64_t>(run), std::bit_cast<uint64_t>(walked)) << run << " vs " << walked;
      EXPECT_EQ(m_stack.Count, walkedCount);
    }
    return walked;
  }


  TTerminal m_terminal;
  TUPNStack m_stack;
};

// Compared with EXPECT_DOUBLE_EQ, which accepts an infinity equal to itself.
constexpr double kInf = std::numeric_limits<double>::infinity();

}  // namespace

// Negative operands are written as "0-x" because the parser rejects a minus after an operator.
// "#7" reads 0 from an unset channel.
TEST(TInterpreter, evaluatesFormulas) {
  Evaluator e;
  struct Case {
    std::string_view formula;
    double want;
  };
  // Worked examples: "2^3^2" is (2^3)^2 = 64 because ^ groups left to right. "-2^2" is (-1*2)^2 =
  // 4 because the unary minus becomes a multiplication by -1 ahead of the power. "0.5^1000000000"
  // underflows to 0. An exponent of -2147483648 gives 0.
  const Case cases[] = {
      {"#5+1", 13.3},
      {"10-2-3", 5},
      {"2^3^2", 64},
      {"-2^2", 4},
      {"min(#1;#2;7)", 4},
      {"max(#1;#2;7)", 10},
      {"pi()*2", 6.283185307179586},
      {"7/2", 3.5},
      {"#7", 0},
      {"#5", 12.3},
      {"-#5", -12.3},
      {"1+2*3-4", 3},
      {"(1+2)*3", 9},
      {"0^0", 1},
      {"0^2", 0},
      {"2^(0-1)", 0.5},
      {"(0-8)^2", 64},
      {"(0-2)^3", -8},
      {"2^31", 2147483648.0},
      {"2^(0-2)", 0.25},
      {"4^0.5", 2},
      {"0.5^1000000000", 0},
      {"min(5)", 5},
      {"max(3;9;1)", 9},
      {"min(3;9;1)", 1},
      {"max(0-3;0-9)", -3},
      {"2.5*2", 5},
      {"0^(0-1)", kInf},
      {"0^(0-0.5)", kInf},
      {"10^400", kInf},
      {"2^2147483648.0", kInf},
      {"(0-2)^2147483648.0", kInf},
      {"2^(0-2147483647-1)", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.formula);
    EXPECT_DOUBLE_EQ(e.evaluate(c.formula), c.want);
  }
}

// Each of 1/0, 0/0 and the division in "#2/(#1-4)" (10 divided by 4-4) yields the pattern
// 0xFFF8000000000000, not an infinity, and logs the divide-by-zero message. "1/(0/0)" logs it for
// the inner division.
TEST(TInterpreter, divisionByZeroGivesTheNegativeQuietNaN) {
  Evaluator e;
  const uint64_t kBits = 0xFFF8000000000000;
  for (std::string_view formula : {"#2/(#1-4)", "1/0", "0/0", "1/(0/0)"}) {
    SCOPED_TRACE(formula);
    // The sink is created per formula, so each formula's message is checked on its own.
    TRecordingSink sink;
    EXPECT_EQ(std::bit_cast<uint64_t>(e.evaluate(formula)), kBits);
    EXPECT_TRUE(sink.Has("Runtime error: Divide by zero"));
  }
  // The division leaves exactly one value, so the rest of the formula goes on.
  EXPECT_TRUE(std::isnan(e.evaluate("10-1/0")));
  // min picks 3 over the NaN from 1/0, so that NaN does not reach the result here.
  EXPECT_DOUBLE_EQ(e.evaluate("min(1/0;3)"), 3);
}

// A negative base with a fractional exponent gives NaN. So does "(1/0)^2", whose base is the NaN
// from division by zero. A zero exponent still gives 1, even for that NaN.
TEST(TInterpreter, impossiblePowersGiveNaN) {
  Evaluator e;
  for (std::string_view formula : {"(0-8)^(1/3)", "(0-1)^0.5", "(1/0)^2"}) {
    SCOPED_TRACE(formula);
    EXPECT_TRUE(std::isnan(e.evaluate(formula)));
  }
  EXPECT_DOUBLE_EQ(e.evaluate("(1/0)^0"), 1);
}

TEST(TInterpreter, comparisonsGiveOneWhenTheyHold) {
  Evaluator e;
  struct Case {
    std::string_view formula;
    double want;
  };
  // Every comparison involving the NaN from 1/0 gives 0, including /=. So /= is not simply the
  // negation of == for NaN.
  const Case cases[] = {
      {"1<2", 1},      {"2<1", 0},      {"1<1", 0},           {"1<=1", 1},          {"2<=1", 0},
      {"2>1", 1},      {"1>1", 0},      {"1>=1", 1},          {"1>=2", 0},          {"1==1", 1},
      {"1==2", 0},     {"1/=2", 1},     {"1/=1", 0},          {"#1<#2", 1},         {"1+1==2", 1},
      {"2*#1>#2", 0},  {"(1<2)+(3<4)", 2},
      {"1/0==1/0", 0}, {"1/0/=1/0", 0}, {"1/0/=1", 0},         {"1/0<1", 0},          {"1>=1/0", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.formula);
    EXPECT_EQ(e.evaluate(c.formula), c.want);
  }
}

// With a sink present, the walk logs a header, one line per token (a channel line shows its
// value), the result and a footer: six lines for three tokens. The exact count also shows that Run
// adds no lines.
TEST(TInterpreter, tracesEveryTokenOnlyWhileLogged) {
  Evaluator e;
  TRecordingSink sink;
  EXPECT_DOUBLE_EQ(e.evaluate("#5+1"), 13.3);
  ASSERT_EQ(sink.Lines.size(), 6u);
  EXPECT_EQ(sink.Lines.front(), "## Interpreting");
  EXPECT_EQ(sink.Lines[1], "Channel #5 = 12.3");
  EXPECT_EQ(sink.Lines[4], "Result = 13.3");
  EXPECT_EQ(sink.Lines.back(), "## End Interpreting");
}

// The stack holds kSize = 1000 values. The 1001st push is dropped with a logged overflow, leaving
// Count at 1000 and 999 on top. Popping an empty stack logs a message and returns 0, and Count
// stays 0.
TEST(TUPNStack, dropsBeyondThousandAndPopsZeroWhenEmpty) {
  auto stack = std::make_unique<TUPNStack>();
  TRecordingSink sink;
  for (int i = 0; i < TUPNStack::kSize; ++i) stack->Push(i);
  EXPECT_TRUE(sink.Lines.empty());
  stack->Push(-1);
  EXPECT_EQ(stack->Count, 1000);
  EXPECT_TRUE(sink.Has("Overflow of UPNStack, max 1000 Items"));
  EXPECT_EQ(stack->Pop(), 999);

  stack->Clear();
  EXPECT_EQ(stack->Pop(), 0);
  EXPECT_EQ(stack->Count, 0);
  EXPECT_TRUE(sink.Has("Cant perform pop operation from empty UPNstack!"));
}

// "max" with 1501 operands overruns the 1000 cells, so the walk both overflows and pops from an
// empty stack, yet it still returns 2. Build refuses the too-deep list, so only the checked walk
// runs.
TEST(TInterpreter, moreOperandsThanStackCellsStaySafe) {
  Evaluator e;
  // Only an uncut text can hold this many; the stack drops the surplus.
  std::string formula = "max(1";
  for (int i = 0; i < 1500; ++i) formula += ";2";
  formula += ")";
  TRecordingSink sink;
  const double v = e.evaluate(formula);
  EXPECT_EQ(v, 2);
  TTokenList tokens;
  TPostfix postfix;
  TIntList channels;
  ASSERT_TRUE(TLexer::Tokenise(formula, tokens, channels).Ok);
  ASSERT_TRUE(TParser::Parse(tokens, postfix));
  TProgram program;
  program.Build(postfix);
  EXPECT_TRUE(program.Empty()) << "too deep for the unchecked program";
  EXPECT_TRUE(sink.Has("Overflow of UPNStack, max 1000 Items"));
  EXPECT_TRUE(sink.Has("Cant perform pop operation from empty UPNstack!"));
}
