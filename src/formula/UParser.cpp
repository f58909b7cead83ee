#include "UParser.h"

#include <charconv>
#include <cstddef>

#include "protocol/uDiagLog.h"

namespace {

// A text of at most 255 characters nests at most 255 levels deep (every level
// costs at least one "(" token). The bound only stops longer token lists from
// exhausting the stack.
constexpr int kMaxDepth = 256;

// One parse run: the routines share the position and the first error.
class TParseRun {
 public:
  TParseRun(TTokenList& tokens, TPostfix& postfix) : m_tokens(tokens), m_postfix(postfix) {}

  bool Run() {
    Expression();
    return m_ok;
  }

 private:
  void fail(std::string_view text) {
    if (!m_ok) return;
    m_ok = false;
    DiagLog::WriteLine(text);
  }

  bool atEnd() const { return m_pos >= m_tokens.size(); }

  // The token at index; at or past the end the statement is incomplete.
  TToken* fetch(std::size_t index) {
    if (index < m_tokens.size()) return m_tokens[index].get();
    if (m_ok && DiagLog::Active()) {
      char digits[24];
      auto [end, ec] = std::to_chars(digits, digits + sizeof digits, index);
      (void)ec;
      DiagLog::WriteLine("Token:", std::string_view(digits, static_cast<std::size_t>(end - digits)));
    }
    fail("Parser: Statement incomplete");
    return nullptr;
  }

  static TOperatorToken* asOperator(TToken* token) {
    return token && token->Kind == kOperatorToken ? static_cast<TOperatorToken*>(token) : nullptr;
  }

  static bool isOperator(TToken* token, int op) {
    TOperatorToken* o = asOperator(token);
    return o && o->Op == op;
  }

  // Entering a nested expression; false (with an error) when it is too deep.
  bool enter() {
    if (++m_depth > kMaxDepth) {
      fail("Parser: Expression nested too deeply");
      return false;
    }
    return true;
  }

  void Expression() {
    if (!m_ok) return;
    if (!enter()) return;
    TToken* first = fetch(m_pos);
    if (first) {
      if (isOperator(first, opMinus))
        UnaryMinus();
      else
        Operand();
    }
    while (m_ok && !atEnd()) {
      TOperatorToken* op = asOperator(m_tokens[m_pos].get());
      if (!op) {
        fail("Unclassifiable statement, expected operator");
        break;
      }
      if (op->Op == opBracketR || op->Op == opSemicolon) break;
      Operator();
    }
    --m_depth;
  }

  // -x is written as -1, x, "*": the "-" token itself becomes the "*".
  void UnaryMinus() {
    auto* minus = static_cast<TOperatorToken*>(m_tokens[m_pos].get());
    minus->Op = opMul;
    auto inserted = m_tokens.insert(m_tokens.begin() + static_cast<std::ptrdiff_t>(m_pos),
                                    std::make_unique<TIntToken>(-1));
    m_postfix.push_back(inserted->get());
    m_pos += 2;
    Operand();
    if (m_ok) m_postfix.push_back(minus);
  }

  void Operand() {
    if (!m_ok) return;
    TToken* token = fetch(m_pos);
    if (!token) return;
    switch (token->Kind) {
      case kIntToken:
      case kRealToken:
      case kChannelToken:
        m_postfix.push_back(token);
        ++m_pos;
        return;
      case kFunctionToken:
        Function();
        return;
      default:
        if (isOperator(token, opBracketL)) {
          BracketL();
          return;
        }
        fail("Unclassifiable statement, expected operand");
    }
  }

  // Precedence climbing: everything of higher priority that follows is
  // written out first; an equal priority ends the climb (left associativity).
  void Operator() {
    if (!m_ok) return;
    auto* own = static_cast<TOperatorToken*>(m_tokens[m_pos].get());
    const TOperatorEntry& entry = OperatorEntry(own->Op);
    if (!entry.Infix) {
      fail("Unclassifiable statement, missing or wrong operator");
      return;
    }
    if (!enter()) return;
    ++m_pos;
    Operand();
    while (m_ok && !atEnd()) {
      TOperatorToken* next = asOperator(m_tokens[m_pos].get());
      if (!next) {
        fail("Unclassifiable statement, expected operator");
        break;
      }
      if (OperatorEntry(next->Op).Priority <= entry.Priority) break;
      Operator();
    }
    --m_depth;
    if (m_ok) m_postfix.push_back(own);
  }

  void BracketL() {
    ++m_pos;
    Expression();
    if (!m_ok) return;
    if (!atEnd() && isOperator(m_tokens[m_pos].get(), opBracketR)) {
      ++m_pos;
      return;
    }
    fail("Closing bracket expected");
  }

  void Function() {
    auto* name = static_cast<TFunctionToken*>(m_tokens[m_pos].get());
    ++m_pos;
    TToken* token = fetch(m_pos);
    if (!token) return;
    if (!isOperator(token, opBracketL)) {
      fail("Parser: Expected '(' ");
      return;
    }
    ++m_pos;
    token = fetch(m_pos);
    if (!token) return;
    int32_t count = 0;
    if (!isOperator(token, opBracketR)) {
      count = 1;
      for (;;) {
        Expression();
        if (!m_ok) return;
        token = fetch(m_pos);
        if (!token) return;
        if (isOperator(token, opSemicolon)) {
          ++m_pos;
          ++count;
          continue;
        }
        if (isOperator(token, opBracketR)) break;
        // Expression only stops at ")" or ";" or the end, so this is a guard.
        TOperatorToken* other = asOperator(token);
        m_ok = false;
        DiagLog::WriteLine("Parser: expected ')' or ';' found ", other ? OperatorEntry(other->Op).Name : "");
        return;
      }
    }
    ++m_pos;

    const TFunctionEntry& entry = FunctionEntry(name->Func);
    const bool countOk = entry.Variadic ? count >= entry.MinArgs && (entry.MaxArgs == 0 || count <= entry.MaxArgs)
                                        : count == entry.MinArgs;
    if (!countOk) {
      fail("Parser: Wrong number of arguments!");
      return;
    }
    name->ArgCount = count;
    m_postfix.push_back(name);
  }

  TTokenList& m_tokens;
  TPostfix& m_postfix;
  std::size_t m_pos = 0;
  int m_depth = 0;
  bool m_ok = true;
};

}  // namespace

bool TParser::Parse(TTokenList& Tokens, TPostfix& Postfix) {
  TParseRun run(Tokens, Postfix);
  return run.Run();
}
