#include "uFraming.h"

namespace {

// Bytes are unsigned here: 0x80..0xFF are ordinary characters, only 0..31
// are control characters.
char mapControl(char raw) { return static_cast<unsigned char>(raw) < 32 ? ' ' : raw; }

}  // namespace

bool TStreamFramer::Stop() {
  if (!m_collecting) return false;
  // A full buffer has been handed on already, so there is room for the ';'.
  m_buf[m_len++] = ';';
  m_collecting = false;
  return true;
}

void TStreamFramer::Reset() {
  m_len = 0;
  m_collecting = false;
  m_inStray = false;
  m_strayRuns = 0;
}

void TDatagramFramer::Frame(std::string_view datagram, Listener& listener) {
  int len = 0;
  bool collecting = false;
  bool inStray = false;
  for (char raw : datagram) {
    const char c = mapControl(raw);
    listener.Echo(c);
    if (!collecting) {
      if (c == '#') {
        m_buf[0] = c;
        len = 1;
        collecting = true;
        inStray = false;
      } else if (c != ' ' && !inStray) {
        inStray = true;
        ++m_strayRuns;
      }
      continue;
    }
    // Past 255 characters the run is only searched for its end; what is
    // handed on is its first 255 characters.
    if (len < kMaxMessage) m_buf[len++] = c;
    if (c == ';') {
      collecting = false;
      listener.Candidate(std::string_view(m_buf, static_cast<std::size_t>(len)));
    }
  }
  // An unclosed run ends with the datagram: messages never span two.
  if (collecting) ++m_strayRuns;
  listener.DatagramEnd();
}
