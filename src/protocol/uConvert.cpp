#include "uConvert.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

namespace {

std::atomic<char> g_separator{'.'};

constexpr std::size_t kNumberBuffer = 256;

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

inline std::string_view trimBlanks(std::string_view text) {
  std::size_t b = 0;
  std::size_t e = text.size();
  while (b < e && isBlank(text[b])) ++b;
  while (e > b && isBlank(text[e - 1])) --e;
  return text.substr(b, e - b);
}

// Where an out-of-range number lies: below 10^magnitude (and at least a tenth
// of that). Only asked once from_chars has refused a number, so the grammar is
// known to be good.
long decimalMagnitude(std::string_view number, bool& allZero) {
  long intDigits = 0;
  long digits = 0;
  long firstNonZero = -1;
  bool point = false;
  std::size_t i = 0;
  if (i < number.size() && (number[i] == '+' || number[i] == '-')) ++i;
  for (; i < number.size(); ++i) {
    const char c = number[i];
    if (isDigit(c)) {
      if (c != '0' && firstNonZero < 0) firstNonZero = digits;
      ++digits;
      if (!point) ++intDigits;
    } else if (c == '.' || c == ',') {
      point = true;
    } else {
      break;
    }
  }
  long exponent = 0;
  if (i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
    ++i;
    bool negative = false;
    if (i < number.size() && (number[i] == '+' || number[i] == '-')) negative = number[i++] == '-';
    for (; i < number.size() && isDigit(number[i]); ++i)
      if (exponent < 1000000) exponent = exponent * 10 + (number[i] - '0');
    if (negative) exponent = -exponent;
  }
  allZero = firstNonZero < 0;
  return (intDigits - firstNonZero) + exponent;
}

enum class Quick { Done, NotANumber, Slow };

// Reads the common short numbers ("12,3", "-0.5", "1E3") in one pass. When the
// digits make an integer w <= 2^53 and the decimal exponent k has |k| <= 22,
// both w and 10^k are exact doubles, so the one multiplication or division
// rounds correctly: the result is the one from_chars gives. Anything longer
// or larger is left to from_chars (Slow). The grammar is the same as in
// parseNumber below, so NotANumber here is a refusal there too.
Quick quickNumber(std::string_view core, double& value) {
  static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                      1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const char* p = core.data();
  const char* const end = p + core.size();
  bool negative = false;
  if (p != end && (*p == '+' || *p == '-')) negative = *p++ == '-';

  // Digits go into w as they come; leading zeros do not count towards the 19
  // that fit. With more, w has wrapped, but then the slow path reads it.
  uint64_t w = 0;
  const char* const intStart = p;
  while (p != end && *p == '0') ++p;
  const char* sigStart = p;
  for (; p != end && isDigit(*p); ++p) w = w * 10 + static_cast<uint64_t>(*p - '0');
  long digits = p - intStart;
  long significant = p - sigStart;
  long fraction = 0;
  if (p != end && (*p == '.' || *p == ',')) {
    const char* const fracStart = ++p;
    if (w == 0)
      while (p != end && *p == '0') ++p;
    sigStart = p;
    for (; p != end && isDigit(*p); ++p) w = w * 10 + static_cast<uint64_t>(*p - '0');
    fraction = p - fracStart;
    digits += fraction;
    significant += p - sigStart;
    if (p != end && (*p == '.' || *p == ',')) return Quick::NotANumber;
  }
  if (digits == 0) return Quick::NotANumber;
  if (significant > 19) return Quick::Slow;

  long exponent = 0;
  if (p != end && (*p == 'e' || *p == 'E')) {
    ++p;
    bool expNegative = false;
    if (p != end && (*p == '+' || *p == '-')) expNegative = *p++ == '-';
    if (p == end || !isDigit(*p)) return Quick::NotANumber;
    for (; p != end && isDigit(*p); ++p)
      if (exponent < 1000000) exponent = exponent * 10 + (*p - '0');
    if (expNegative) exponent = -exponent;
  }
  if (p != end) return Quick::NotANumber;

  const long k = exponent - fraction;
  if (w == 0) {
    value = negative ? -0.0 : 0.0;
    return Quick::Done;
  }
  if (w > (uint64_t{1} << 53) || k > 22 || k < -22) return Quick::Slow;
  double v = static_cast<double>(w);
  v = k >= 0 ? v * kPow10[k] : v / kPow10[-k];
  value = negative ? -v : v;
  return Quick::Done;
}

// Reads a decimal number. from_chars does the reading; around it this makes
// sure the text is an ordinary decimal number: it must begin (after a sign)
// with a digit or a point, which keeps out "inf", "nan" and the like, and
// from_chars must take all of it, which refuses hexadecimal forms ("0x.."
// stops at the 'x'), a second point, a dangling exponent and trailing junk.
// A ',' point needs a copy with '.', the only point from_chars knows; `buf`
// (of `cap` bytes) takes it.
bool parseNumber(std::string_view text, char* buf, std::size_t cap, double& value) {
  std::string_view core = trimBlanks(text);
  if (core.empty()) return false;
  const bool negative = core[0] == '-';
  // from_chars takes a '-' but no '+'.
  const std::string_view unsignedPart = core[0] == '+' || negative ? core.substr(1) : core;
  if (unsignedPart.empty()) return false;
  const char first = unsignedPart[0];
  if (!isDigit(first) && first != '.' && first != ',') return false;
  if (core[0] == '+') core = unsignedPart;

  const char* begin = core.data();
  const char* end = begin + core.size();
  if (std::memchr(begin, ',', core.size()) != nullptr) {
    if (core.size() > cap) return false;
    for (std::size_t i = 0; i < core.size(); ++i) buf[i] = core[i] == ',' ? '.' : core[i];
    begin = buf;
    end = buf + core.size();
  }

  double v = 0;
  const auto res = std::from_chars(begin, end, v, std::chars_format::general);
  if (res.ptr != end) return false;
  if (res.ec == std::errc::result_out_of_range) {
    // Below 1 a refused number can only have underflowed: it is read as
    // zero, as a decimal-to-double conversion rounds it. Anything else
    // overflowed the double range.
    bool allZero = false;
    if (decimalMagnitude(core, allZero) > 0 || allZero) return false;
    v = negative ? -0.0 : 0.0;
  } else if (res.ec != std::errc()) {
    return false;
  }
  value = v;
  return true;
}

}  // namespace

char DecimalSeparator() { return g_separator.load(std::memory_order_relaxed); }

void SetDecimalSeparator(char separator) {
  g_separator.store(separator == ',' ? ',' : '.', std::memory_order_relaxed);
}

int32_t DigitsToInt(std::string_view text, bool& Ok) {
  Ok = false;
  if (text.empty()) return 0;
  for (char c : text)
    if (!isDigit(c)) return 0;
  int32_t v = 0;
  const auto res = std::from_chars(text.data(), text.data() + text.size(), v);
  if (res.ec != std::errc() || res.ptr != text.data() + text.size()) return 0;
  Ok = true;
  return v;
}

bool ParseReal(std::string_view text, double& value) {
  const std::string_view core = trimBlanks(text);
  switch (quickNumber(core, value)) {
    case Quick::Done: return true;
    case Quick::NotANumber: return false;
    case Quick::Slow: break;
  }
  char buf[kNumberBuffer];
  return parseNumber(core, buf, sizeof buf, value);
}

double TextToReal(std::string_view text, bool& Ok) {
  double v = 0;
  const std::string_view core = trimBlanks(text);
  if (core.size() <= kNumberBuffer) {
    Ok = ParseReal(core, v);
  } else {
    std::string buf(core.size(), '\0');
    Ok = parseNumber(core, buf.data(), buf.size(), v);
  }
  return Ok ? v : 0;
}

int RealToChars(double value, char* buf, bool& Ok) {
  Ok = false;
  if (std::isnan(value)) {
    std::memcpy(buf, "NaN", 3);
    return 3;
  }
  if (std::isinf(value)) {
    if (value < 0) {
      std::memcpy(buf, "-INF", 4);
      return 4;
    }
    std::memcpy(buf, "INF", 3);
    return 3;
  }
  Ok = true;
  if (value == 0) {  // negative zero too
    buf[0] = '0';
    return 1;
  }

  char tmp[40];
  const auto res = std::to_chars(tmp, tmp + sizeof tmp, value, std::chars_format::general, 15);
  const int len = static_cast<int>(res.ptr - tmp);
  const char sep = DecimalSeparator();

  // The largest doubles round up to 1.79769313486232E308 at 15 digits, which
  // no longer fits a double: write the digit below so the text reads back.
  static constexpr char kTop[] = "1.79769313486232e+308";
  const int signLen = tmp[0] == '-' ? 1 : 0;
  if (len - signLen == static_cast<int>(sizeof kTop) - 1 &&
      std::memcmp(tmp + signLen, kTop, sizeof kTop - 1) == 0)
    tmp[signLen + 15] = '1';

  int out = 0;
  int i = 0;
  for (; i < len && tmp[i] != 'e'; ++i) buf[out++] = tmp[i] == '.' ? sep : tmp[i];
  if (i < len) {  // exponent: "E", '-' kept, '+' and leading zeros dropped
    buf[out++] = 'E';
    ++i;
    if (tmp[i] == '-') buf[out++] = '-';
    if (tmp[i] == '-' || tmp[i] == '+') ++i;
    while (i < len - 1 && tmp[i] == '0') ++i;
    for (; i < len; ++i) buf[out++] = tmp[i];
  }
  return out;
}

std::string RealToText(double value, bool& Ok) {
  char buf[40];
  const int len = RealToChars(value, buf, Ok);
  return std::string(buf, static_cast<std::size_t>(len));
}

int32_t TextToInt(std::string_view text, bool& Ok) {
  Ok = false;
  if (text.empty()) return 0;
  if (text[0] == '$') {
    const std::string_view hex = text.substr(1);
    if (hex.empty()) return 0;
    // Leading zeros do not count towards the eight digits that fit, as they
    // do not for decimal digits either.
    uint32_t v = 0;
    std::size_t significant = 0;
    for (char c : hex) {
      const int h = hexValue(c);
      if (h < 0) return 0;
      if (significant == 0 && h == 0) continue;
      if (++significant > 8) return 0;
      v = (v << 4) | static_cast<uint32_t>(h);
    }
    Ok = true;
    return static_cast<int32_t>(v);
  }
  std::size_t start = 0;
  if (text[0] == '+') start = 1;
  else if (text[0] == '-') start = 1;
  if (start >= text.size()) return 0;
  for (std::size_t i = start; i < text.size(); ++i)
    if (!isDigit(text[i])) return 0;
  // from_chars takes the '-' itself but not a '+'.
  const char* first = text.data() + (text[0] == '+' ? 1 : 0);
  const char* last = text.data() + text.size();
  int32_t v = 0;
  const auto res = std::from_chars(first, last, v);
  if (res.ec != std::errc() || res.ptr != last) return 0;
  Ok = true;
  return v;
}

bool TextToBool(std::string_view text, bool& Ok) {
  if (text.starts_with("true")) {
    Ok = true;
    return true;
  }
  Ok = text.starts_with("false");
  return false;
}

std::string BoolToText(bool value) { return value ? "true" : "false"; }

std::string ColorToText(uint32_t color) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string s(9, '0');
  s[0] = '$';
  for (int i = 8; i >= 1; --i) {
    s[static_cast<std::size_t>(i)] = kHex[color & 0xF];
    color >>= 4;
  }
  return s;
}

std::string CutDecimals(std::string_view text, int N, bool Pad) {
  if (N < 0) N = 0;
  const std::size_t n = static_cast<std::size_t>(N);
  const std::size_t sepPos = text.find_first_of(".,");
  std::string result(text);
  if (sepPos == std::string_view::npos) {
    if (Pad && N > 0) {
      result.push_back(DecimalSeparator());
      result.append(n, '0');
    }
    return result;
  }
  // With S the 1-based position of the separator, L - S fraction characters
  // follow it (an exponent, if any, counts among them).
  const std::size_t fraction = text.size() - (sepPos + 1);
  if (fraction <= n) {
    if (Pad) result.append(n - fraction, '0');
    return result;
  }
  result.resize(N > 0 ? sepPos + 1 + n : sepPos);
  return result;
}
