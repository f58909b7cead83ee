#pragma once

#include "ULexer.h"

// Checks a token list and writes it in postfix order (precedence climbing).
class TParser {
 public:
  // Postfix is expected empty. Tokens may gain the -1 tokens of unary minus.
  [[nodiscard]] static bool Parse(TTokenList& Tokens, TPostfix& Postfix);
};
