#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Number and text conversions shared by the decoder, the project file and the
// property rows. None of them depends on the C library's locale: the decimal
// separator is the program's own setting, taken from the system locale once
// at start-up. Every conversion that can fail reports it through `Ok` and then
// returns 0, false or an empty text, so that callers keep their old value.

// The separator RealToText writes and CutDecimals pads with ('.' or ',').
char DecimalSeparator();
void SetDecimalSeparator(char separator);

// Non-empty run of '0'..'9' only; more than 32 bits is a failure.
int32_t DigitsToInt(std::string_view text, bool& Ok);

// Both '.' and ',' are decimal points; optional sign and exponent, blanks
// around the number allowed. Infinity/NaN spellings, hexadecimal forms and
// values beyond the double range are failures; numbers too small for a
// double read as zero, the way a decimal-to-double conversion rounds them.
double TextToReal(std::string_view text, bool& Ok);

// Same rules as TextToReal, for a payload of at most 255 characters; never
// allocates (the decoder calls it for every number message).
[[nodiscard]] bool ParseReal(std::string_view text, double& value);

// Shortest form with at most 15 significant digits; exponent form below
// 0.0001 and from 1E15 on ("1,5E-5", "1E15"). NaN and infinities give
// "NaN", "INF" and "-INF" with Ok false.
std::string RealToText(double value, bool& Ok);
// Allocation-free variant: writes into buf (at least 32 bytes), returns length.
int RealToChars(double value, char* buf, bool& Ok);

// Optional sign and decimal digits, or '$' and hexadecimal digits of which at
// most 8 follow the leading zeros ($FFFFFFFF is -1: the full 32-bit range).
int32_t TextToInt(std::string_view text, bool& Ok);

// Text beginning with "true" or "false" (case matters).
bool TextToBool(std::string_view text, bool& Ok);
std::string BoolToText(bool value);

// "$" and exactly eight upper-case hexadecimal digits.
std::string ColorToText(uint32_t color);

// At most N fraction digits, cut without rounding; with Pad, zeros fill up to N.
std::string CutDecimals(std::string_view text, int N, bool Pad);
