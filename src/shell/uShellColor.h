#pragma once

#include <QColor>

#include <cstdint>

// Colours of the program are 32-bit values $00BBGGRR (red in the lowest byte),
// the form they have in project files; Qt wants them the other way round.
QColor BgrColor(uint32_t bgr);
