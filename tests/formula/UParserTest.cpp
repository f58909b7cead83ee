/*
 * Tests TParser::Parse, which turns a lexed token list into a postfix list of pointers into that
 * same list, in evaluation order. The cases cover precedence and left-to-right grouping, including
 * "^". A leading unary minus is rewritten into -1 and a multiplication. A function call's postfix
 * entry records its argument count, as in "min/3". Each malformed formula leaves a known
 * diagnostic as its last log line, and "Statement incomplete" is preceded by a token index. A
 * depth limit accepts the deepest 255-character text but refuses far deeper input.
 */
#include "formula/UParser.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "FormulaTestUtil.h"

namespace {

struct Parsed {
  bool lexOk = false;
  bool ok = false;
  TTokenList tokens;
  TPostfix postfix;
};

// Parse runs only when lexing succeeded, so a lexer failure leaves ok false.
Parsed parse(std::string_view source) {
  Parsed p;
  TIntList channels;
  p.lexOk = TLexer::Tokenise(source, p.tokens, channels).Ok;
  if (p.lexOk) p.ok = TParser::Parse(p.tokens, p.postfix);
  return p;
}

}  // namespace

TEST(TParser, writesPostfixInEvaluationOrder) {
  struct Case {
    std::string_view formula;
    std::string_view postfix;
  };
  // Worked examples: in "1+2*3^4-5", ^ binds tighter than *, which binds tighter than +, giving
  // "i3 i4 ^" before "*". Comparisons bind loosest. An unmatched ")" or a ";" outside a call ends
  // the parse successfully with what came before, as "#1)" and "#1;#2" show.
  const Case cases[] = {
      {"#5+1", "ch5 i1 +"},
      {"1+2*3-4", "i1 i2 i3 * + i4 -"},
      {"(1+2)*3", "i1 i2 + i3 *"},
      {"2^3^2", "i2 i3 ^ i2 ^"},
      {"10-2-3", "i10 i2 - i3 -"},
      {"1+2*3^4-5", "i1 i2 i3 i4 ^ * + i5 -"},
      {"-#1+2", "i-1 ch1 * i2 +"},
      {"-2^2", "i-1 i2 * i2 ^"},
      {"-(1+2)", "i-1 i1 i2 + *"},
      {"min(#1;#2*2;5)", "ch1 ch2 i2 * i5 min/3"},
      {"min(-1;2)", "i-1 i1 * i2 min/2"},
      {"max(1)", "i1 max/1"},
      {"pi()*2", "pi/0 i2 *"},
      {"#1<#2", "ch1 ch2 <"},
      {"#1==#2", "ch1 ch2 =="},
      {"1+1==2", "i1 i1 + i2 =="},
      {"1<2+3*4", "i1 i2 i3 i4 * + <"},
      {"#1)", "ch1"},
      {"#1;#2", "ch1"},
      {"((1))", "i1"},
      {"max(min(1;2);(3))", "i1 i2 min/2 i3 max/2"},
      {"2.5/#7", "r2.5 ch7 /"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.formula);
    Parsed p = parse(c.formula);
    ASSERT_TRUE(p.lexOk);
    EXPECT_TRUE(p.ok);
    EXPECT_EQ(describe(p.postfix), c.postfix);
  }
}

// The rewrite changes the token list itself: -1 is inserted before the operand and the minus shows
// as "*". The postfix then points at those rewritten tokens, so postfix[2] is tokens[1].
TEST(TParser, unaryMinusInsertsMinusOneAndTurnsTheMinusIntoTimes) {
  Parsed p = parse("-#1+2");
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(describe(p.tokens), "i-1 * ch1 + i2");
  // The postfix list refers to the tokens the list owns.
  EXPECT_EQ(p.postfix[0], p.tokens[0].get());
  EXPECT_EQ(p.postfix[2], p.tokens[1].get());
}

TEST(TParser, rejectsMalformedFormulasWithTheirDiagnostic) {
  struct Case {
    std::string_view formula;
    std::string_view error;
  };
  // A unary minus is accepted only at the start of an expression or argument, so "--1", "2*-3" and
  // "2^-1" fail. Strings lex but are not operands. "," and "=" lex but are rejected where a binary
  // operator is needed, so arguments are separated by ";".
  const Case cases[] = {
      {"(#1+(#2)", "Closing bracket expected"},
      {"(1", "Closing bracket expected"},
      {"()", "Unclassifiable statement, expected operand"},
      {"2(3)", "Unclassifiable statement, missing or wrong operator"},
      {"#1=#2", "Unclassifiable statement, missing or wrong operator"},
      {"1,2", "Unclassifiable statement, missing or wrong operator"},
      {"--1", "Unclassifiable statement, expected operand"},
      {"2*-3", "Unclassifiable statement, expected operand"},
      {"2^-1", "Unclassifiable statement, expected operand"},
      {"'a'", "Unclassifiable statement, expected operand"},
      {"1+'a'", "Unclassifiable statement, expected operand"},
      {")", "Unclassifiable statement, expected operand"},
      {"min(1;)", "Unclassifiable statement, expected operand"},
      {"1 2", "Unclassifiable statement, expected operator"},
      {"#1 'x'", "Unclassifiable statement, expected operator"},
      {"1+2 3", "Unclassifiable statement, expected operator"},
      {"min()", "Parser: Wrong number of arguments!"},
      {"pi(1)", "Parser: Wrong number of arguments!"},
      {"min(#1,#2)", "Unclassifiable statement, missing or wrong operator"},
      {"pi+1", "Parser: Expected '(' "},
      {"min 1", "Parser: Expected '(' "},
      {"pi", "Parser: Statement incomplete"},
      {"min(#1;#2", "Parser: Statement incomplete"},
      {"min(", "Parser: Statement incomplete"},
      {"1+", "Parser: Statement incomplete"},
      {"-", "Parser: Statement incomplete"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.formula);
    TRecordingSink sink;
    Parsed p = parse(c.formula);
    ASSERT_TRUE(p.lexOk);
    EXPECT_FALSE(p.ok);
    ASSERT_FALSE(sink.Lines.empty());
    // Only the last line is compared, because some failures log an earlier line such as the token
    // index.
    EXPECT_EQ(sink.Lines.back(), c.error);
  }
}

// The index logged before the message equals the number of tokens, counted after the unary-minus
// rewrite. "1+" gives 2, and "-" also gives 2 because it became "i-1 *".
TEST(TParser, incompleteStatementNamesTheTokenIndex) {
  struct Case {
    std::string_view formula;
    std::string_view index;
  };
  const Case cases[] = {{"pi", "Token:1"}, {"1+", "Token:2"}, {"min(#1;#2", "Token:5"}, {"-", "Token:2"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.formula);
    TRecordingSink sink;
    Parsed p = parse(c.formula);
    EXPECT_FALSE(p.ok);
    ASSERT_EQ(sink.Lines.size(), 2u);
    EXPECT_EQ(sink.Lines[0], c.index);
    EXPECT_EQ(sink.Lines[1], "Parser: Statement incomplete");
  }
}

// 255 characters is the longest text Compile reads, so these are the deepest nestings a compiled
// source can hold.
TEST(TParser, deepestNestingOfAFullTextParses) {
  // 127 brackets each side and one digit: 255 characters.
  const std::string brackets = std::string(127, '(') + "1" + std::string(127, ')');
  EXPECT_TRUE(parse(brackets).ok);
  // 84 times "-(", a digit and the closing brackets: 253 characters.
  std::string minus;
  for (int i = 0; i < 84; ++i) minus += "-(";
  minus += "1" + std::string(84, ')');
  Parsed m = parse(minus);
  EXPECT_TRUE(m.ok);
  // 84 inserted -1 values, 84 multiplications and the single 1 make 169 entries.
  EXPECT_EQ(m.postfix.size(), 84u * 2 + 1);
}

// 100000 levels of each opening form are refused with "Expression nested too deeply" instead of
// being followed to the bottom. Only uncut text, which Compile never passes, can reach this depth.
TEST(TParser, nestingBeyondAnyTextLengthIsRefusedNotFollowed) {
  for (std::string_view open : {"(", "-(", "min(", "1+("}) {
    SCOPED_TRACE(open);
    std::string formula;
    for (int i = 0; i < 100000; ++i) formula += open;
    formula += "1";
    TRecordingSink sink;
    Parsed p = parse(formula);
    ASSERT_TRUE(p.lexOk);
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(sink.Lines.back(), "Parser: Expression nested too deeply");
  }
}
