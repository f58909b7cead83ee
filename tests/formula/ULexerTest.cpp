/*
 * Tests TLexer::Tokenise, which splits formula text into a token list and gathers every channel
 * number it meets, duplicates included, into a separate list. describe renders tokens as "ch"
 * channels, "i" integers, "r" reals, "s" strings, "name/0" functions, and operator symbols. The
 * tests cover accepted texts, blank texts reported as Empty, errors that log one "Fehler" line and
 * keep the tokens read before the error position, the operator and function tables, and each
 * possible single byte.
 */
#include "formula/ULexer.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "FormulaTestUtil.h"

namespace {

struct Lexed {
  TLexer::Result result;
  TTokenList tokens;
  TIntList channels;
};

Lexed lex(std::string_view source) {
  Lexed l;
  l.result = TLexer::Tokenise(source, l.tokens, l.channels);
  return l;
}

}  // namespace

TEST(TLexer, tokenisesValidTexts) {
  struct Case {
    std::string_view source;
    std::string_view tokens;
    std::string_view channels;
  };
  // Worked rules: "3." is the real 3, and leading zeros drop from numbers and channels.
  // "==/=<=>=<>=" matches two-character operators before single ones. A string may open with
  // either quote and closes at the next quote of either kind, and "/" before a quote puts that
  // quote in the text. Tabs separate tokens, and trailing CR, LF and bytes below 0x20 are dropped.
  const Case cases[] = {
      {"#5+1", "ch5 + i1", "5"},
      {"#5 + 1", "ch5 + i1", "5"},
      {"#5*#5", "ch5 * ch5", "5 5"},
      {"3.25", "r3.25", ""},
      {"3.", "r3", ""},
      {"12", "i12", ""},
      {"007", "i7", ""},
      {"2147483647", "i2147483647", ""},
      {"#0", "ch0", "0"},
      {"#999", "ch999", "999"},
      {"#007", "ch7", "7"},
      {"2<=3", "i2 <= i3", ""},
      {"==/=<=>=<>=", "== /= <= >= < >=", ""},
      {"()=,;+-*/^", "( ) = , ; + - * / ^", ""},
      {"min(#1;#2)", "min/0 ( ch1 ; ch2 )", "1 2"},
      {"max(1)", "max/0 ( i1 )", ""},
      {"pi()", "pi/0 ( )", ""},
      {"\"ab\"", "s'ab'", ""},
      {"'ab/'cd'", "s'ab'cd'", ""},
      {"'ab\"", "s'ab'", ""},
      {"''", "s''", ""},
      {"'/''", "s'''", ""},
      {"'a/b'", "s'a/b'", ""},
      {"'x' \"y\"", "s'x' s'y'", ""},
      {"\t#1\t-\t2", "ch1 - i2", "1"},
      {"#5+1\t", "ch5 + i1", "5"},
      {"#5+1\r\n", "ch5 + i1", "5"},
      {"#5+1 \x01\x1f ", "ch5 + i1", "5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    Lexed l = lex(c.source);
    EXPECT_TRUE(l.result.Ok);
    EXPECT_FALSE(l.result.Empty);
    EXPECT_EQ(describe(l.tokens), c.tokens);
    EXPECT_EQ(describe(l.channels), c.channels);
  }
}

// Text made only of bytes up to 32 gives Empty with Ok false, no tokens and no log line, so a
// caller tells blank text from wrong text by Empty.
TEST(TLexer, blankTextIsEmptyAndNotOk) {
  for (std::string_view source : {std::string_view(""), std::string_view("   "), std::string_view("\t\r\n"),
                                  std::string_view("\x01 \x1f", 3)}) {
    SCOPED_TRACE(testing::PrintToString(std::string(source)));
    TRecordingSink sink;
    Lexed l = lex(source);
    EXPECT_FALSE(l.result.Ok);
    EXPECT_TRUE(l.result.Empty);
    EXPECT_TRUE(l.tokens.empty());
    EXPECT_TRUE(sink.Lines.empty());
  }
}

TEST(TLexer, errorsLogTheirTextAndKeepWhatWasGathered) {
  constexpr std::string_view kUnclassifiable = "Lexer: Unclassifiable statement, ";
  constexpr std::string_view kIncomplete = "Lexer: Unclassifiable statement, Incomplete Source identifier, ";
  constexpr std::string_view kChannel = "Lexer: Highest allowed Channel number #999";
  constexpr std::string_view kNotEnded = "Lexer: Character string started but not ended, ";
  constexpr std::string_view kNumber = "Lexer: Number cannot be converted, ";
  struct Case {
    std::string_view source;
    std::string_view error;
    std::string_view tokensBefore;
  };
  // A function name is matched as a prefix, so "pix" and "minimum" yield the name and then fail on
  // the rest. Names are case-sensitive and a number cannot start with ".". An LF between tokens is
  // an error. Channels above 999, however long, give the channel message, while integers above
  // 2147483647 give the conversion message.
  const Case cases[] = {
      {"a<=b", kUnclassifiable, ""},
      {"#5+a", kUnclassifiable, "ch5 +"},
      {".5", kUnclassifiable, ""},
      {"pix", kUnclassifiable, "pi/0"},
      {"minimum", kUnclassifiable, "min/0"},
      {"MIN(1)", kUnclassifiable, ""},
      {"1!", kUnclassifiable, "i1"},
      {"&", kUnclassifiable, ""},
      {"1\n+2", kUnclassifiable, "i1"},
      {"\xff", kUnclassifiable, ""},
      {"1+\xa0", kUnclassifiable, "i1 +"},
      {"#", kIncomplete, ""},
      {"#5+#", kIncomplete, "ch5 +"},
      {"# 5", kIncomplete, ""},
      {"#x", kIncomplete, ""},
      {"#1000", kChannel, ""},
      {"#5+#1000", kChannel, "ch5 +"},
      {"#99999999999999999999", kChannel, ""},
      {"'ab", kNotEnded, ""},
      {"'ab/'", kNotEnded, ""},
      {"1.5.2", kNumber, ""},
      {"1..2", kNumber, ""},
      {"2147483648", kNumber, ""},
      {"99999999999999999999999", kNumber, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    TRecordingSink sink;
    Lexed l = lex(c.source);
    EXPECT_FALSE(l.result.Ok);
    EXPECT_FALSE(l.result.Empty);
    EXPECT_EQ(describe(l.tokens), c.tokensBefore);
    ASSERT_EQ(sink.Lines.size(), 1u);
    // Each error logs exactly one line: "Fehler " followed by the message.
    EXPECT_TRUE(sink.HasPrefix("Fehler " + std::string(c.error))) << sink.Lines[0];
  }
}

// The message quotes the text before the failing position and the text from it on. For "#5+a b"
// the lexer stops at "a", after already gathering channel 5.
TEST(TLexer, diagnosticShowsTheTextBeforeAndFromTheErrorPosition) {
  TRecordingSink sink;
  Lexed l = lex("#5+a b");
  EXPECT_FALSE(l.result.Ok);
  EXPECT_EQ(describe(l.channels), "5");
  ASSERT_EQ(sink.Lines.size(), 1u);
  EXPECT_EQ(sink.Lines[0], "Fehler Lexer: Unclassifiable statement, \"#5+\" \"a b\"");
}

// The 16 operator entries are stored so that entry i has op code i+1, meaning codes start at 1
// with no gaps. "=" (assignment) is listed with priority 4 but is not infix, while "^" has the
// highest priority shown, 10.
TEST(TLexer, tablesMatchInSearchOrder) {
  const auto& ops = OperatorTable();
  ASSERT_EQ(ops.size(), 16u);
  for (std::size_t i = 0; i < ops.size(); ++i) EXPECT_EQ(ops[i].Op, static_cast<int>(i) + 1);
  EXPECT_EQ(OperatorEntry(opEqual).Name, "==");
  EXPECT_EQ(OperatorEntry(opAssign).Priority, 4);
  EXPECT_FALSE(OperatorEntry(opAssign).Infix);
  EXPECT_EQ(OperatorEntry(opNotEqual).Name, "/=");
  EXPECT_EQ(OperatorEntry(opPower).Priority, 10);
  EXPECT_TRUE(OperatorEntry(opPower).Infix);
  EXPECT_EQ(FunctionEntry(fnPi).Name, "pi");
  EXPECT_FALSE(FunctionEntry(fnPi).Variadic);
  EXPECT_EQ(FunctionEntry(fnMin).MinArgs, 1);
}

// Bytes 0 to 32 alone are blank, and no single byte yields more than one token.
TEST(TLexer, everySingleByteIsHandled) {
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    Lexed l = lex(std::string_view(&c, 1));
    EXPECT_EQ(l.result.Empty, b < 33) << b;
    EXPECT_LE(l.tokens.size(), 1u) << b;
  }
}
