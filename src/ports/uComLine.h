#pragma once

#include <QtGlobal>

#include <cstdint>

// The line settings of a serial port beyond the character format: shared by
// the port, which applies them, and the interface sheet, which offers them.

// Flow control letters in the order the settings page offers them, and the
// names it shows (in the context "uComLine" where they are words).
inline constexpr char kFlowControlLetters[] = {'N', 'R', 'X'};
inline constexpr const char* kFlowControlNames[] = {QT_TRANSLATE_NOOP("uComLine", "Keine"), "RTS/CTS", "XON/XOFF"};

// The name of a flow control letter before translation; "" for a letter that
// has none.
const char* FlowControlName(char letter);

// The bit rate the device runs at, as the system reports it (also a rate that
// has no standard code). False when the device cannot say.
bool ReadLineRate(int fd, int32_t& rate);

// Whether the rate a device runs at is the one asked for: drivers may report
// a rate a little off the asked one (the nearest their clock makes), which a
// line still carries; further off, the device talks at another speed.
bool RateMatches(int32_t wanted, int32_t actual);
