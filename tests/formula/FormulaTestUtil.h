/*
 * Test helpers for the formula code. TRecordingSink sends the diagnostic log into its own line
 * list for as long as it exists, and Has and HasPrefix search that list. The describe functions
 * turn a token list, a postfix sequence or a channel list into one space-separated string, so a
 * test can compare a whole result with one expected string.
 */
#pragma once

#include <charconv>
#include <string>
#include <string_view>
#include <vector>

#include "formula/ULexer.h"
#include "protocol/uDiagLog.h"

// Collects the diagnostic log while it lives.
class TRecordingSink : public TDiagSink {
 public:
  // Prepare runs before the sink is installed. The destructor clears the sink, so lines logged
  // after this object is gone are not sent to it.
  TRecordingSink() {
    DiagLog::Prepare();
    DiagLog::SetSink(this);
  }
  ~TRecordingSink() override { DiagLog::SetSink(nullptr); }
  // Copying is disabled because each copy's destructor would clear the log's sink while the
  // original still expected lines.
  TRecordingSink(const TRecordingSink&) = delete;
  TRecordingSink& operator=(const TRecordingSink&) = delete;

  void Line(std::string_view text) override { Lines.emplace_back(text); }

  // Only whole-line equality counts here. Use HasPrefix to match the start of a line.
  bool Has(std::string_view line) const {
    for (const auto& l : Lines)
      if (l == line) return true;
    return false;
  }
  bool HasPrefix(std::string_view prefix) const {
    for (const auto& l : Lines)
      if (std::string_view(l).substr(0, prefix.size()) == prefix) return true;
    return false;
  }

  std::vector<std::string> Lines;
};

// One word per token: i12, r3.25, s'ab', ch5, the operator's or the
// function's name (functions with their argument count after a slash).
inline std::string describeToken(const TToken& t) {
  char buf[32];
  switch (t.Kind) {
    case kIntToken:
      return "i" + std::to_string(static_cast<const TIntToken&>(t).Value);
    case kRealToken: {
      // to_chars without a format writes the shortest text that reads back as the same double, so
      // 3.25 becomes "3.25" and the result is r3.25.
      auto [end, ec] = std::to_chars(buf, buf + sizeof buf, static_cast<const TRealToken&>(t).Value);
      (void)ec;
      return "r" + std::string(buf, end);
    }
    case kStringToken:
      return "s'" + static_cast<const TStringToken&>(t).Text + "'";
    case kOperatorToken:
      return std::string(OperatorEntry(static_cast<const TOperatorToken&>(t).Op).Name);
    case kFunctionToken: {
      const auto& f = static_cast<const TFunctionToken&>(t);
      return std::string(FunctionEntry(f.Func).Name) + "/" + std::to_string(f.ArgCount);
    }
    case kChannelToken:
      return "ch" + std::to_string(static_cast<const TChannelToken&>(t).Channel);
    default:
      return "?";
  }
}

inline std::string describe(const TTokenList& tokens) {
  std::string s;
  // A space is added only once s already holds text, so there is no leading separator; three
  // tokens give, for example, "i1 i2 ch5".
  for (const auto& t : tokens) s += (s.empty() ? "" : " ") + describeToken(*t);
  return s;
}

inline std::string describe(const TPostfix& postfix) {
  std::string s;
  for (const TToken* t : postfix) s += (s.empty() ? "" : " ") + describeToken(*t);
  return s;
}

inline std::string describe(const TIntList& channels) {
  std::string s;
  for (int32_t c : channels.Items()) s += (s.empty() ? "" : " ") + std::to_string(c);
  return s;
}
