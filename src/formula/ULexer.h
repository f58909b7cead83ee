#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/uLists.h"

// Token kinds; 6 is not used.
enum : int { kIntToken = 1, kRealToken = 2, kStringToken = 3, kOperatorToken = 4, kFunctionToken = 5, kChannelToken = 7 };

// Operator numbers (index into OperatorTable() + 1).
enum : int {
  opEqual = 1, opAssign, opBracketL, opBracketR, opComma, opSemicolon, opNotEqual,
  opLessEqual, opLess, opGreaterEqual, opGreater, opPlus, opMinus, opMul, opDiv, opPower
};
// Function numbers.
enum : int { fnMin = 1, fnMax = 2, fnPi = 3 };

struct TOperatorEntry {
  int Op;
  std::string_view Name;
  int Priority;  // larger binds tighter
  bool Infix;
};

struct TFunctionEntry {
  int Func;
  std::string_view Name;
  bool Variadic;
  int MinArgs;
  int MaxArgs;  // 0: no limit
};

// The fixed tables, in search order.
const std::vector<TOperatorEntry>& OperatorTable();
const std::vector<TFunctionEntry>& FunctionTable();
const TOperatorEntry& OperatorEntry(int op);
const TFunctionEntry& FunctionEntry(int func);

struct TToken {
  explicit TToken(int kind) : Kind(kind) {}
  virtual ~TToken() = default;
  const int Kind;
};

struct TIntToken : TToken {
  explicit TIntToken(int32_t v) : TToken(kIntToken), Value(v) {}
  int32_t Value;
};
struct TRealToken : TToken {
  explicit TRealToken(double v) : TToken(kRealToken), Value(v) {}
  double Value;
};
struct TStringToken : TToken {
  explicit TStringToken(std::string t) : TToken(kStringToken), Text(std::move(t)) {}
  std::string Text;
};
struct TOperatorToken : TToken {
  explicit TOperatorToken(int op) : TToken(kOperatorToken), Op(op) {}
  int Op;
};
struct TFunctionToken : TToken {
  explicit TFunctionToken(int func) : TToken(kFunctionToken), Func(func) {}
  int Func;
  int32_t ArgCount = 0;
};
struct TChannelToken : TToken {
  explicit TChannelToken(int32_t ch) : TToken(kChannelToken), Channel(ch) {}
  int32_t Channel;
};

// Owns its tokens; the parser may insert into it.
using TTokenList = std::vector<std::unique_ptr<TToken>>;
// References into a TTokenList, in evaluation order.
using TPostfix = std::vector<TToken*>;

class TLexer {
 public:
  struct Result {
    bool Ok = false;
    bool Empty = false;
  };
  // Tokens and Channels are expected empty; on an error what was gathered stays.
  static Result Tokenise(std::string_view Source, TTokenList& Tokens, TIntList& Channels);
};
