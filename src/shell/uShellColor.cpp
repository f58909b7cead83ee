/*
 * Takes red from the low byte, green from the next and blue from the third; the top byte is
 * ignored.
 */
#include "uShellColor.h"

QColor BgrColor(uint32_t bgr) {
  return QColor(static_cast<int>(bgr & 0xFFu), static_cast<int>((bgr >> 8) & 0xFFu),
                static_cast<int>((bgr >> 16) & 0xFFu));
}
