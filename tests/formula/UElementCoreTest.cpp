/*
 * Checks how TElementCore::Compile turns an input kind and source text into SourceValid,
 * SourceEmpty, the channel list and, for formulas, tokens and a postfix list. The table shows the
 * differences between kinds. Formula inputs must tokenise and parse. Text- and output-channel
 * inputs are valid only as a single channel reference. kInputNone accepted "#5+", which a formula
 * rejects. Further tests show that a second Compile rebuilds the lists, that text past 255
 * characters is ignored, and that the pending-value setters raise Changed.
 */
#include "formula/UElementCore.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "FormulaTestUtil.h"

TEST(TElementCore, compileFollowsTheInputKind) {
  struct Case {
    int kind;
    std::string_view source;
    bool valid;
    bool empty;
    std::string_view channels;
    std::string_view postfix;
  };
  // Channels come from the lexer even when the element is invalid, so "#3+1" as a text channel
  // still lists 3. "#1000" lists nothing because the lexer stops there with its channel-limit
  // error.
  const Case cases[] = {
      {kInputFormula, "#5+1", true, false, "5", "ch5 i1 +"},
      {kInputFormula, "#5+#5", true, false, "5 5", "ch5 ch5 +"},
      {kInputFormula, "2*pi()", true, false, "", "i2 pi/0 *"},
      {kInputFormula, "#5+", false, false, "5", ""},
      {kInputFormula, "#5+a", false, false, "5", ""},
      {kInputFormula, "  ", false, true, "", ""},
      {kInputTextChannel, "#3", true, false, "3", ""},
      {kInputTextChannel, " #3 ", true, false, "3", ""},
      {kInputTextChannel, "#3+1", false, false, "3", ""},
      {kInputTextChannel, "#3 #4", false, false, "3 4", ""},
      {kInputTextChannel, "3", false, false, "", ""},
      {kInputTextChannel, "", false, true, "", ""},
      {kInputOutputChannel, "#25", true, false, "25", ""},
      {kInputOutputChannel, "#1000", false, false, "", ""},
      {kInputNone, "#5+", true, false, "5", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << " " << c.source);
    TElementCore e;
    e.InputKind = c.kind;
    e.Source = c.source;
    e.Compile();
    EXPECT_EQ(e.SourceValid, c.valid);
    EXPECT_EQ(e.SourceEmpty, c.empty);
    EXPECT_EQ(describe(e.SourceChannels), c.channels);
    // The postfix is compared only for valid cases, so whatever an invalid formula leaves in
    // Postfix is not checked.
    if (c.valid) {
      EXPECT_EQ(describe(e.Postfix), c.postfix);
    }
  }
}

// Compiling twice must give the same tokens, postfix and channels as compiling once, so Compile
// replaces the earlier lists rather than appending to them. The unary minus shows as "i-1 *".
TEST(TElementCore, recompileStartsAfresh) {
  TElementCore e;
  e.InputKind = kInputFormula;
  e.Source = "-#1+#2";
  e.Compile();
  e.Compile();
  EXPECT_TRUE(e.SourceValid);
  EXPECT_EQ(describe(e.Tokens), "i-1 * ch1 + ch2");
  EXPECT_EQ(describe(e.Postfix), "i-1 ch1 * ch2 +");
  EXPECT_EQ(describe(e.SourceChannels), "1 2");

  // A postfix list must never outlive the tokens it points to.
  e.InputKind = kInputTextChannel;
  e.Source = "#4";
  e.Compile();
  EXPECT_TRUE(e.SourceValid);
  // A text-channel element keeps its tokens but ends with an empty postfix list.
  EXPECT_TRUE(e.Postfix.empty());
  EXPECT_EQ(describe(e.Tokens), "ch4");
}

// The source is 2 + 253 + 3 = 258 characters. The first 255 end in spaces, so "+#2" is cut off and
// "#1" alone compiles as valid, with channel 1 only.
TEST(TElementCore, compileReadsNoMoreThanTheFirst255Characters) {
  TElementCore e;
  e.InputKind = kInputFormula;
  e.Source = "#1" + std::string(253, ' ') + "+#2";
  e.Compile();
  EXPECT_TRUE(e.SourceValid);
  EXPECT_EQ(describe(e.SourceChannels), "1");
}

// SetPendingValue stores the number and sets PendingIsNumber, and SetPendingText clears that flag.
// Both raise Changed.
TEST(TElementCore, pendingValueAndTextMarkTheInstrumentChanged) {
  TElementCore e;
  EXPECT_FALSE(e.Changed);
  e.SetPendingValue(2.5);
  EXPECT_EQ(e.PendingValue.load(), 2.5);
  EXPECT_TRUE(e.PendingIsNumber);
  EXPECT_TRUE(e.Changed);

  e.Changed = false;
  const char* storage = e.PendingText.data();
  const std::string longest(255, 'x');
  e.SetPendingText(longest);
  EXPECT_EQ(e.PendingText, longest);
  // The buffer address is unchanged after a 255-character text, so PendingText already holds room
  // for that length and this assignment does not reallocate.
  EXPECT_EQ(e.PendingText.data(), storage);
  e.SetPendingText("");
  EXPECT_EQ(e.PendingText, "");
  EXPECT_FALSE(e.PendingIsNumber);
  EXPECT_TRUE(e.Changed);
}
