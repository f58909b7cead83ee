#include "uComLine.h"

// The kernel's own termios2 (with the speeds as numbers); the C library's
// <termios.h> must stay out of this file, since both define struct termios.
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cstddef>
#include <cstdlib>
#include <iterator>

const char* FlowControlName(char letter) {
  for (std::size_t i = 0; i < std::size(kFlowControlLetters); ++i)
    if (kFlowControlLetters[i] == letter) return kFlowControlNames[i];
  return "";
}

bool ReadLineRate(int fd, int32_t& rate) {
  struct termios2 t {};
  if (::ioctl(fd, TCGETS2, &t) != 0) return false;
  rate = static_cast<int32_t>(t.c_ospeed);
  return rate > 0;
}

bool RateMatches(int32_t wanted, int32_t actual) {
  // Within 2 %: what a UART's divider rounds to and a line still carries.
  return std::llabs(static_cast<long long>(actual) - wanted) * 50 <= wanted;
}
