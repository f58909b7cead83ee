// Every conversion on arbitrary text, and RealToText on arbitrary doubles
// with the promise that its text reads back to the same number within the
// 15 significant digits it writes.
#include "protocol/uConvert.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// Aborting turns a broken promise into a crash that libFuzzer records along with the input that
// caused it.
void check(bool condition) {
  if (!condition) std::abort();
}

// Strips only spaces and tabs, and only from the ends. The 255-character limit and the from_chars
// reference below are both judged on this core, not on the raw input.
std::string_view trimmed(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
  return t;
}

// RealToText must succeed exactly for finite x, stay under 32 characters and match RealToChars
// byte for byte. Its text must then read back to within a relative 1e-14 of x. For example, 1/3
// written with 15 digits as 0.333333333333333 is off by about 3.3e-16, well under the bound of
// 3.3e-15. A zero x gets a zero bound, so it must read back exactly.
void roundTrip(double x) {
  bool ok = false;
  const std::string text = RealToText(x, ok);
  check(ok == std::isfinite(x));
  check(text.size() < 32);
  char buf[40];
  bool ok2 = false;
  const int len = RealToChars(x, buf, ok2);
  check(ok2 == ok && std::string_view(buf, static_cast<std::size_t>(len)) == text);
  if (!ok) return;
  bool back = false;
  const double y = TextToReal(text, back);
  check(back);
  check(std::fabs(y - x) <= std::fabs(x) * 1e-14);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // The low bit of the first byte picks the separator, so every input is also tried under the
  // other setting.
  const char separator = size > 0 && (data[0] & 1) ? ',' : '.';
  SetDecimalSeparator(separator);

  bool ok = false;
  // When DigitsToInt succeeds, TextToInt must agree and the result must not be negative. A failure
  // must yield 0.
  const int32_t digits = DigitsToInt(text, ok);
  if (ok) {
    bool ok2 = false;
    check(TextToInt(text, ok2) == digits && ok2);
    check(digits >= 0);
  } else {
    check(digits == 0);
  }

  const int32_t integer = TextToInt(text, ok);
  if (!ok) check(integer == 0);

  const double real = TextToReal(text, ok);
  const bool realOk = ok;
  if (ok) {
    check(std::isfinite(real));
  } else {
    check(real == 0);
  }
  // The sentinel shows whether ParseReal touched its output; on failure it must not.
  double parsed = 12345;
  const bool parsedOk = ParseReal(text, parsed);
  // Only cores of up to 255 characters must match TextToReal. memcmp compares bits, so a 0.0
  // against a -0.0 counts as a difference.
  if (trimmed(text).size() <= 255) {
    check(parsedOk == ok);
    if (ok) check(std::memcmp(&parsed, &real, sizeof parsed) == 0);
  }
  if (!parsedOk) check(parsed == 12345);

  // With '.' as the point and no '+', from_chars reads the same text; where it
  // reads a finite number, the result must be the very same double.
  const std::string_view core = trimmed(text);
  if (!core.empty() && core.find_first_of(",+") == std::string_view::npos) {
    double reference = 0;
    const auto res = std::from_chars(core.data(), core.data() + core.size(), reference);
    // Texts holding letters of inf, nan or hex forms are left out, as are numbers from_chars
    // rejects as out of range.
    const bool plain = res.ec == std::errc() && res.ptr == core.data() + core.size() &&
                       core.find_first_of("iInNxXpP") == std::string_view::npos;
    if (plain) {
      check(ok);
      check(std::memcmp(&reference, &real, sizeof real) == 0);
    }
  }

  const bool b = TextToBool(text, ok);
  // On success, the text must begin with BoolToText's spelling, 4 characters for true and 5 for
  // false, whatever follows it.
  if (ok) check(BoolToText(b) == text.substr(0, b ? 4 : 5));

  if (size >= 2) {
    // n is a signed byte in -128..127, and bit 1 of the first byte asks for padding. For text "7"
    // and n = 3, the cut may have at most 1 + 3 + 1 = 5 characters.
    const int n = static_cast<int8_t>(data[1]);
    const bool pad = data[0] & 2;
    const std::string cut = CutDecimals(text, n, pad);
    const std::size_t keep = static_cast<std::size_t>(n < 0 ? 0 : n);
    check(cut.size() <= text.size() + keep + 1);
    check(std::string_view(cut).substr(0, std::min(cut.size(), text.size())) ==
          text.substr(0, std::min(cut.size(), text.size())));
  }

  if (size >= 8) {
    double x = 0;
    // The double comes from the last eight bytes and the colour from the first four, and with
    // exactly eight bytes the two overlap. The cast lets colours above INT32_MAX compare as 32-bit
    // values.
    std::memcpy(&x, data + size - 8, sizeof x);
    roundTrip(x);
    uint32_t color = 0;
    std::memcpy(&color, data, sizeof color);
    bool colorOk = false;
    check(static_cast<uint32_t>(TextToInt(ColorToText(color), colorOk)) == color && colorOk);
  }
  if (realOk) roundTrip(real);
  return 0;
}
