#pragma once

#include <string_view>

// The terminal view as the receive thread of the terminal port sees it.
//
// Threads: both operations are called on a port's receive thread (and may be
// called on the GUI thread). Implementations never touch widgets here:
// AddChar only writes the character buffer under its own lock, AddCommand
// only queues the entry for the GUI thread. Neither may allocate per call.
class TTermEcho {
 public:
  virtual ~TTermEcho() = default;
  // One received character, control characters already turned into blanks.
  virtual void AddChar(char c) = 0;
  // One framed message as "'" + message + "'" (cut to 255 characters) with
  // the decoder's Forwarded flag.
  virtual void AddCommand(std::string_view text, bool forwarded) = 0;
};
