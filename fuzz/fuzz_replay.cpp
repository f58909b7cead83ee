// The reader of recorder files behind pultora-sim --replay, on arbitrary
// bytes: fed whole and fed in pieces cut where the input says, it must come
// to the same result, stay within its bounds, keep only pauses the replay can
// wait for and only values that Pultora's decoder reads as the recorder
// wrote them.
#include "protocol/uConvert.h"
#include "uReplay.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

struct Result {
  bool ok = false;
  std::string error;
  std::vector<std::string> texts;
  std::vector<double> gaps;
  std::vector<std::string> messages;

  bool operator==(const Result& o) const {
    return ok == o.ok && error == o.error && texts == o.texts && gaps == o.gaps && messages == o.messages;
  }
};

Result read(std::string_view text, std::size_t piece, const ReplayLimits& limits) {
  Result r;
  ReplayValues values;
  ReplayReader reader("f", values, limits, [&r](const std::string& m) { r.messages.push_back(m); });
  if (piece == 0) {
    reader.Feed(text);
  } else {
    for (std::size_t i = 0; i < text.size(); i += piece) reader.Feed(text.substr(i, piece));
  }
  r.ok = reader.Finish();
  r.error = reader.Error();
  for (std::size_t i = 0; i < values.size(); ++i) {
    r.texts.emplace_back(values.Text(i));
    r.gaps.push_back(values.Gap(i));
  }
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte chooses the pieces and the decimal separator.
  const std::size_t piece = data[0] % 17;
  SetDecimalSeparator(data[0] & 0x80 ? ',' : '.');
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

  ReplayLimits limits;
  limits.MaxValues = 200;
  limits.MaxReportedLines = 3;
  const Result whole = read(text, 0, limits);
  const Result pieces = read(text, piece, limits);
  check(whole == pieces);

  check(whole.ok == whole.error.empty());
  check(whole.texts.size() <= limits.MaxValues);
  check(whole.messages.size() <= limits.MaxReportedLines + 1);
  for (const std::string& m : whole.messages) check(m.size() < 200);
  for (std::size_t i = 0; i < whole.texts.size(); ++i) {
    const std::string& t = whole.texts[i];
    check(!t.empty() && t.size() <= ReplayValues::kMaxTextLength);
    // Sent as "#NF" + text + ";": nothing in it may end or break the message.
    check(t.find_first_of("#; \r\n") == std::string::npos);
    if (t != "NaN" && t != "INF" && t != "-INF") {
      bool ok = false;
      (void)TextToReal(t, ok);
      check(ok);
    }
    const double gap = whole.gaps[i];
    check(std::isfinite(gap));
    if (i == 0) check(gap == 0);
    check(gap == -1 || (gap >= 0 && gap <= limits.MaxGapSeconds));
  }
  return 0;
}
