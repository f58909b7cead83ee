/*
 * Splits formula text into tokens: integer and real literals, channel references of '#' and
 * digits, quoted strings, operators and function names. Tokenise scans left to right, skipping
 * blanks and tabs, and at each position tries a number, a channel, a string, then the operator
 * table and the function table in their stored order, taking the first that fits. Each channel
 * number read is also appended to the caller's channel list. The first text that fits nothing ends
 * the scan with a logged line and Ok left false.
 */
#include "ULexer.h"

#include <charconv>
#include <system_error>

#include "protocol/uDiagLog.h"

namespace {

constexpr std::string_view kErrIncompleteChannel = "Lexer: Unclassifiable statement, Incomplete Source identifier, ";
constexpr std::string_view kErrChannelRange = "Lexer: Highest allowed Channel number #999";
constexpr std::string_view kErrStringNotEnded = "Lexer: Character string started but not ended, ";
constexpr std::string_view kErrUnclassifiable = "Lexer: Unclassifiable statement, ";
// Literals made only of digits and '.' that still are no number: "1.5.2", or
// integers beyond 32 bits.
constexpr std::string_view kErrBadNumber = "Lexer: Number cannot be converted, ";

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Characters below 33 count as blank space at the end of a text. Compared as
// unsigned so that bytes from 128 on are ordinary characters.
bool isSpaceLike(char c) { return static_cast<unsigned char>(c) < 33; }

// "Fehler", the error text, the text before the error position and the text
// from it on, as one line.
void logError(std::string_view error, std::string_view source, std::size_t pos) {
  // Builds nothing when the log is off. For source "#1 ? 2" and pos 3 the line reads: Fehler
  // Lexer: Unclassifiable statement, "#1 " "? 2"
  if (!DiagLog::Active()) return;
  if (pos > source.size()) pos = source.size();
  DiagLog::Write("Fehler ");
  DiagLog::Write(error);
  DiagLog::Write("\"");
  DiagLog::Write(source.substr(0, pos));
  DiagLog::Write("\" \"");
  DiagLog::Write(source.substr(pos));
  DiagLog::Write("\"");
  DiagLog::EndLine();
}

bool startsWithAt(std::string_view source, std::size_t pos, std::string_view name) {
  return !name.empty() && source.size() - pos >= name.size() && source.compare(pos, name.size(), name) == 0;
}

}  // namespace

// Entry order is also the numbering: OperatorEntry(op) reads entry op - 1, so the table must stay
// in step with the op enum. Each two-character name precedes its one-character prefix, so "#1/=2"
// yields opNotEqual and "#1/2" yields opDiv. Brackets, comma and semicolon are not infix; of the
// rest ^ binds tightest, then * and /, then + and -, then the comparisons, then =.
const std::vector<TOperatorEntry>& OperatorTable() {
  // Search order matters: the two-character names come before their prefixes.
  static const std::vector<TOperatorEntry> table = {
      {opEqual, "==", 6, true},       {opAssign, "=", 4, false},     {opBracketL, "(", 3, false},
      {opBracketR, ")", 3, false},    {opComma, ",", 3, false},      {opSemicolon, ";", 3, false},
      {opNotEqual, "/=", 6, true},    {opLessEqual, "<=", 6, true},  {opLess, "<", 6, true},
      {opGreaterEqual, ">=", 6, true}, {opGreater, ">", 6, true},    {opPlus, "+", 8, true},
      {opMinus, "-", 8, true},        {opMul, "*", 9, true},         {opDiv, "/", 9, true},
      {opPower, "^", 10, true},
  };
  return table;
}

// MaxArgs 0 leaves min and max unbounded above; pi takes no argument. Names match as prefixes, so
// "minx" gives min and then an unclassifiable "x".
const std::vector<TFunctionEntry>& FunctionTable() {
  static const std::vector<TFunctionEntry> table = {
      {fnMin, "min", true, 1, 0},
      {fnMax, "max", true, 1, 0},
      {fnPi, "pi", false, 0, 0},
  };
  return table;
}

// Any number outside the table, 0 included, gets a shared "?" entry of priority 0 that is not
// infix.
const TOperatorEntry& OperatorEntry(int op) {
  const auto& table = OperatorTable();
  if (op < 1 || op > static_cast<int>(table.size())) {
    static const TOperatorEntry unknown{0, "?", 0, false};
    return unknown;
  }
  return table[static_cast<std::size_t>(op - 1)];
}

const TFunctionEntry& FunctionEntry(int func) {
  const auto& table = FunctionTable();
  if (func < 1 || func > static_cast<int>(table.size())) {
    static const TFunctionEntry unknown{0, "?", false, 0, 0};
    return unknown;
  }
  return table[static_cast<std::size_t>(func - 1)];
}

// Trailing bytes below 33 are trimmed first; a text that is then empty gives Empty with Ok false
// and no tokens.
TLexer::Result TLexer::Tokenise(std::string_view Source, TTokenList& Tokens, TIntList& Channels) {
  Result result;

  while (!Source.empty() && isSpaceLike(Source.back())) Source.remove_suffix(1);
  if (Source.empty()) {
    result.Empty = true;
    return result;
  }

  const std::size_t n = Source.size();
  const char* const text = Source.data();
  std::size_t next = 0;  // first position not yet consumed (0-based)

  for (;;) {
    std::size_t p = next;
    while (p < n && (text[p] == ' ' || text[p] == '\t')) ++p;
    // Only blanks and tabs are skipped between tokens; any other control character inside the text
    // ends in the unclassifiable error.
    if (p >= n) {
      result.Ok = true;
      return result;
    }
    const char c = text[p];

    // A literal must start with a digit, so ".5" is no number. With a dot it is read as a
    // fixed-notation real, else as a 32-bit integer; "1.5.2" stops after "1.5" and "3000000000" is
    // out of range, both logged as bad numbers.
    if (isDigit(c)) {
      std::size_t end = p;
      bool real = false;
      while (end < n && (isDigit(text[end]) || text[end] == '.')) {
        real = real || text[end] == '.';
        ++end;
      }
      if (real) {
        double value = 0;
        auto [ptr, ec] = std::from_chars(text + p, text + end, value, std::chars_format::fixed);
        if (ec != std::errc() || ptr != text + end) {
          logError(kErrBadNumber, Source, p);
          return result;
        }
        Tokens.push_back(std::make_unique<TRealToken>(value));
      } else {
        int32_t value = 0;
        auto [ptr, ec] = std::from_chars(text + p, text + end, value);
        if (ec != std::errc() || ptr != text + end) {
          logError(kErrBadNumber, Source, p);
          return result;
        }
        Tokens.push_back(std::make_unique<TIntToken>(value));
      }
      next = end;
      continue;
    }

    if (c == '#') {
      // The digits must follow '#' directly; "#12" gives channel 12, and only 0 to 999 pass.
      if (p + 1 >= n || !isDigit(text[p + 1])) {
        logError(kErrIncompleteChannel, Source, p);
        return result;
      }
      std::size_t end = p + 1;
      while (end < n && isDigit(text[end])) ++end;
      int32_t channel = 0;
      auto [ptr, ec] = std::from_chars(text + p + 1, text + end, channel);
      // Too many digits for 32 bits is simply a channel beyond the last one.
      if (ec != std::errc() || ptr != text + end || channel >= 1000) {
        logError(kErrChannelRange, Source, p);
        return result;
      }
      Tokens.push_back(std::make_unique<TChannelToken>(channel));
      Channels.Append(channel);
      next = end;
      continue;
    }

    // Either quote ends a string opened by either, so 'ab" is the text ab. A '/' before a quote
    // keeps that quote: "a/"b" yields a"b. A string whose last character is '/' therefore never
    // closes on the quote after it and runs on to the not-ended error unless a later quote
    // follows.
    if (c == '\'' || c == '"') {
      std::string value;
      std::size_t from = p + 1;  // start of the part not yet copied
      std::size_t q = from;
      for (;;) {
        while (q < n && text[q] != '\'' && text[q] != '"') ++q;
        if (q >= n) {
          logError(kErrStringNotEnded, Source, p);
          return result;
        }
        // "/" right before a quote makes the quote part of the text. The
        // opening quote itself never counts as that "/".
        if (q > p + 1 && text[q - 1] == '/') {
          value.append(text + from, q - 1 - from);
          value.push_back(text[q]);
          from = q + 1;
          q = from;
          continue;
        }
        value.append(text + from, q - from);
        break;
      }
      Tokens.push_back(std::make_unique<TStringToken>(std::move(value)));
      next = q + 1;
      continue;
    }

    bool matched = false;
    for (const auto& entry : OperatorTable()) {
      if (startsWithAt(Source, p, entry.Name)) {
        Tokens.push_back(std::make_unique<TOperatorToken>(entry.Op));
        next = p + entry.Name.size();
        matched = true;
        break;
      }
    }
    if (matched) continue;

    for (const auto& entry : FunctionTable()) {
      if (startsWithAt(Source, p, entry.Name)) {
        Tokens.push_back(std::make_unique<TFunctionToken>(entry.Func));
        next = p + entry.Name.size();
        matched = true;
        break;
      }
    }
    if (matched) continue;

    logError(kErrUnclassifiable, Source, p);
    return result;
  }
}
